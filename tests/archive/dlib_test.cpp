// Opening data files by name: loose files, the ten index/data pairs, the name rule and the archive's boxes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "engine/archive/dlib.h"

namespace tavro::test {
namespace {

using archive::ArchiveFile;

class DLibOpenTest : public GameDirFixture {
  protected:
    // What DLibOpen gives for the name: the first `count` bytes from the handle, or nullopt.
    std::optional<std::string> Open(std::string_view name, std::size_t count = 64) {
        auto file = DLibOpen(engine_, name);
        if (!file) return std::nullopt;
        std::string bytes(count, '\0');
        auto got = file->Read(bytes.data(), bytes.size());
        EXPECT_TRUE(got.has_value());
        bytes.resize(got.value_or(0));
        return bytes;
    }

    std::vector<std::string> Boxes() const { return platform_.BoxTexts(); }
};

TEST_F(DLibOpenTest, LooseFileTakesPrecedenceOverTheMember) {
    WritePair(0, {{"A.G", "member"}});
    WriteFile(gameDir_ / "A.G", "loose");
    EXPECT_EQ(Open("A.G"), "loose");
    // Found without regard to case, with '\' between names.
    std::filesystem::create_directory(gameDir_ / "End");
    WriteFile(gameDir_ / "End" / "Last.g", "deep");
    EXPECT_EQ(Open("end\\LAST.G"), "deep");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, MemberOfTheSecondIndexIsFoundWithoutOpeningTheFirstDataFile) {
    WritePair(0, {{"other.g", "zero"}});
    WritePair(1, {{"x.g", "xx"}, {"b.g", "second"}, {"c.g", "third"}});
    // If LIB0.DAT were opened its absence would show the data box.
    std::filesystem::remove(gameDir_ / "LIB0.DAT");
    EXPECT_EQ(Open("b.g", 6), "second");
    EXPECT_EQ(Open("c.g"), "third");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, NameInNoIndexReportsTheFirstMissingIndexOnce) {
    WritePair(0, {{"a.g", "a"}});
    WritePair(1, {{"b.g", "b"}});
    EXPECT_EQ(Open("none.g"), std::nullopt);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_EQ(platform_.boxes[0].text, kCannotOpenIndex);
    EXPECT_EQ(platform_.boxes[0].caption, "TAVRO");
    EXPECT_EQ(platform_.boxes[0].flags, platform::MB_ICONEXCLAMATION | platform::MB_OK);
}

TEST_F(DLibOpenTest, NameInNoneOfTenIndexesFailsWithoutABox) {
    WritePair(0, {{"a.g", "a"}});
    WriteEmptyIndexesFrom(1);
    EXPECT_EQ(Open("none.g"), std::nullopt);
    // Longer than a name field: found in no index.
    WritePair(9, {{"ABCDEFGH.IJK", "twelve"}});
    EXPECT_EQ(Open("ABCDEFGH.IJKL"), std::nullopt);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, MissingDataFileOfTheMatchingIndexIsReported) {
    WritePair(0, {{"a.g", "a"}});
    WritePair(1, {{"b.g", "b"}});
    std::filesystem::remove(gameDir_ / "LIB1.DAT");
    EXPECT_EQ(Open("b.g"), std::nullopt);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kCannotOpenData});
    // The first pair is still whole.
    EXPECT_EQ(Open("a.g"), "a");
}

TEST_F(DLibOpenTest, NameRule) {
    struct Case {
        std::string stored;
        std::string requested;
        bool found;
    };
    const std::vector<Case> cases = {
        {"kabe001.bmp", "KABE001.BMP", true},
        {"KABE001.BMP", "kabe001.bmp", true},
        {"End\\Name.g", "end\\name.G", true},
        // Exactly 12 characters fill the field with no terminator.
        {"abcdefgh.ijk", "ABCDEFGH.IJK", true},
        // The requested name may be the beginning of a stored one, never the other way round.
        {"A.GX", "A.G", true},
        {"A.G", "A.GX", false},
        {"abcdefgh.ijk", "abcdefgh.ijkl", false},
        // Only A-Z are folded: '@' and '`', '[' and '{' differ by the same 32.
        {"@.g", "`.g", false},
        {"[.g", "{.g", false},
        // Double-byte letters match only the same bytes: full-width A (82 60) is not full-width a (82 81),
        // and the second byte 0x41 is not folded to 0x61.
        {"\x82\x60.g", "\x82\x60.G", true},
        {"\x82\x60.g", "\x82\x81.g", false},
        {"\x83\x41.g", "\x83\x61.g", false},
        // The name ends at its first zero.
        {"a.g", std::string("a.g\0zzz", 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " <- " + c.requested);
        // Each case rewrites the index in place, which a run does not look for once the index is old
        // enough to be kept: every case starts from a fresh engine's archive.
        engine_.archive = {};
        WritePair(0, {{c.stored, "hit"}});
        WriteEmptyIndexesFrom(1);
        EXPECT_EQ(Open(c.requested), c.found ? std::optional<std::string>("hit") : std::nullopt);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, FirstMatchWins) {
    WritePair(0, {{"A.GX", "prefix"}, {"A.G", "exact"}, {"dup.g", "first"}, {"DUP.G", "second"}});
    WritePair(1, {{"dup.g", "later file"}, {"A.G", "later exact"}});
    EXPECT_EQ(Open("A.G", 6), "prefix");
    EXPECT_EQ(Open("dup.g", 5), "first");
}

TEST_F(DLibOpenTest, EmptyIndexIsSkipped) {
    WritePair(0, {});
    WritePair(1, {{"a.g", "in one"}});
    EXPECT_EQ(Open("a.g"), "in one");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, ConfiguredIndexNameGivesTheOtherPairs) {
    engine_.config.indexName = "VEL0.LST";
    WritePair(0, {{"a.g", "a"}});
    WritePair(1, {{"b.g", "vel one"}});
    EXPECT_TRUE(std::filesystem::exists(gameDir_ / "VEL1.LST"));
    EXPECT_TRUE(std::filesystem::exists(gameDir_ / "VEL1.DAT"));
    EXPECT_EQ(Open("b.g"), "vel one");
    // The configuration keeps its own text.
    EXPECT_EQ(engine_.config.indexName, "VEL0.LST");
    // Index and data files are found without regard to case.
    std::filesystem::rename(gameDir_ / "VEL1.LST", gameDir_ / "vel1.lst");
    std::filesystem::rename(gameDir_ / "VEL1.DAT", gameDir_ / "Vel1.Dat");
    EXPECT_EQ(Open("b.g"), "vel one");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DLibOpenTest, IndexNameTooShortForThePatternNamesNoFile) {
    for (const std::string name : {"", "L0.LST", "LIB0.LS"}) {
        SCOPED_TRACE(name);
        platform_.boxes.clear();
        engine_.config.indexName = name;
        EXPECT_EQ(Open("a.g"), std::nullopt);
        EXPECT_EQ(Boxes(), std::vector<std::string>{kCannotOpenIndex});
    }
}

// A member past the end of its data file was cut off: it is reported and not opened. One that starts at
// the very end is an empty member.
TEST_F(DLibOpenTest, OffsetPastTheEndOfTheDataIsReportedAsDamaged) {
    WritePair(0, {{"a.g", "abc"}});
    std::vector<archive::MemberSpec> specs = {{"a.g", 0}, {"far.g", 1000}, {"edge.g", 3}};
    auto index = archive::BuildIndex(specs);
    WriteIndexBytes(0, std::string(index->begin(), index->end()));
    EXPECT_EQ(Open("edge.g"), "");
    EXPECT_EQ(Open("a.g"), "abc");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Open("far.g"), std::nullopt);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"DLib:LIB0.DAT is damaged: far.g starts at byte 1000, past its "
                                       "end at byte 3. Reinstall the game to restore it."});
    EXPECT_EQ(platform_.boxes[0].caption, "TAVRO");
}

// Index files whose count does not fit what they hold: the entries read are still searched, nothing
// beyond them is compared, and each damaged file is reported once in a run.
class DamagedIndexTest : public DLibOpenTest {
  protected:
    // An index file with the given count and entries, cut to `keep` bytes.
    std::string IndexBytes(int16_t count, const std::vector<archive::MemberSpec>& specs,
                           std::size_t keep = std::string::npos) {
        auto index = archive::BuildIndex(specs);
        std::string bytes(index->begin(), index->end());
        bytes[11] = static_cast<char>(count & 0xFF);
        bytes[12] = static_cast<char>((count >> 8) & 0xFF);
        return bytes.substr(0, keep);
    }
};

TEST_F(DamagedIndexTest, CountBeyondWhatWasReadSearchesTheEntriesRead) {
    struct Case {
        std::string label;
        std::string index;
        std::string box;
    };
    const std::vector<archive::MemberSpec> two = {{"a.g", 0}, {"b.g", 1}};
    const std::vector<Case> cases = {
        {"count too large", IndexBytes(5, two), "DLib:LIB0.LST is damaged: it lists 5 entries but holds 2."},
        // Cut inside the third entry's offset: that entry is not compared.
        {"cut entry", IndexBytes(3, {{"a.g", 0}, {"b.g", 1}, {"c.g", 2}}, 16 + 2 * 16 + 14),
         "DLib:LIB0.LST is damaged: it lists 3 entries but holds 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine_.archive = {};
        platform_.boxes.clear();
        WriteIndexBytes(0, c.index);
        WriteFile(gameDir_ / "LIB0.DAT", "ABC");
        WriteEmptyIndexesFrom(1);
        EXPECT_EQ(Open("a.g"), "ABC");
        EXPECT_EQ(Open("b.g"), "BC");
        EXPECT_EQ(Open("c.g"), std::nullopt);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(platform_.boxes[0].caption, "TAVRO");
    }
}

TEST_F(DamagedIndexTest, NegativeCountMatchesNothingAndTheScanGoesOn) {
    const std::vector<archive::MemberSpec> two = {{"a.g", 0}, {"b.g", 1}};
    for (int16_t count : {int16_t{-1}, int16_t{-3}, int16_t{-32768}}) {
        SCOPED_TRACE(count);
        engine_.archive = {};
        platform_.boxes.clear();
        WriteIndexBytes(0, IndexBytes(count, two));
        WriteFile(gameDir_ / "LIB0.DAT", "ABC");
        // The same name in the next index is the one found.
        WritePair(1, {{"a.g", "next"}});
        WriteEmptyIndexesFrom(2);
        EXPECT_EQ(Open("a.g"), "next");
        EXPECT_EQ(Open("b.g"), std::nullopt);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"DLib:LIB0.LST is damaged: it lists " +
                                                    std::to_string(count) + " entries but holds 2."});
    }
}

TEST_F(DamagedIndexTest, FileTooShortForACountIsReportedAndTheScanGoesOn) {
    for (const std::string& bytes : {std::string(), std::string("TAVRO DLIB\0\x01", 12)}) {
        SCOPED_TRACE(bytes.size());
        engine_.archive = {};
        platform_.boxes.clear();
        WriteIndexBytes(0, bytes);
        WritePair(1, {{"a.g", "one"}});
        EXPECT_EQ(Open("a.g"), "one");
        EXPECT_EQ(Boxes(),
                  std::vector<std::string>{"DLib:LIB0.LST is damaged: it is too short to hold an index."});
    }
}

TEST_F(DamagedIndexTest, OnlyTheFirst16KBytesAreRead) {
    std::vector<Member> members;
    for (int i = 0; i < 1100; ++i)
        members.push_back({std::string("m").append(std::to_string(i)).append(".g"),
                           std::string("<").append(std::to_string(i))});
    std::vector<archive::MemberSpec> specs;
    std::string data;
    for (const Member& m : members) {
        specs.push_back({m.name, static_cast<uint32_t>(data.size())});
        data += m.bytes;
    }
    // Built in two halves: one block holds at most 1023 entries.
    auto first = archive::BuildIndex(std::span(specs).first(1000));
    auto rest = archive::BuildIndex(std::span(specs).subspan(1000));
    std::string bytes(first->begin(), first->end());
    bytes.append(rest->begin() + 16, rest->end());
    bytes[11] = static_cast<char>(1100 & 0xFF);
    bytes[12] = static_cast<char>(1100 >> 8);
    WriteIndexBytes(0, bytes);
    WriteFile(gameDir_ / "LIB0.DAT", data);
    WriteEmptyIndexesFrom(1);

    EXPECT_EQ(Open("m1022.g", 5), "<1022");
    EXPECT_EQ(Open("m1023.g"), std::nullopt);
    EXPECT_EQ(Open("m1099.g"), std::nullopt);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"DLib:LIB0.LST is damaged: it lists 1100 entries but holds 1023."});
}

TEST_F(DamagedIndexTest, EachDamagedFileIsReportedOnce) {
    WriteIndexBytes(0, IndexBytes(9, {{"a.g", 0}}));
    WriteFile(gameDir_ / "LIB0.DAT", "A");
    WriteIndexBytes(1, IndexBytes(12, {{"b.g", 0}}));
    WriteFile(gameDir_ / "LIB1.DAT", "B");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Open("b.g"), "B");
        EXPECT_EQ(Open("a.g"), "A");
    }
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"DLib:LIB0.LST is damaged: it lists 9 entries but holds 1.",
                                        "DLib:LIB1.LST is damaged: it lists 12 entries but holds 1."}));
}

// Lookups after the first, in a folder whose files carry old times (an installed game) or fresh ones (a
// game just being written): what the archive keeps between lookups must never hide a change.
class KeptLookupTest : public DLibOpenTest {
  protected:
    // Gives every file of the game folder, and the folder, a time an hour back.
    void AgeGameFolder() {
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry : std::filesystem::directory_iterator(gameDir_))
            std::filesystem::last_write_time(entry.path(), old);
        std::filesystem::last_write_time(gameDir_, old);
    }

    // Gives the same a time ahead of the clock: one the archive cannot yet trust, however long the
    // machine takes between the writes and the lookups.
    void FreshenGameFolder() {
        const auto ahead = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
        for (const auto& entry : std::filesystem::directory_iterator(gameDir_))
            std::filesystem::last_write_time(entry.path(), ahead);
        std::filesystem::last_write_time(gameDir_, ahead);
    }
};

TEST_F(KeptLookupTest, LaterLookupsFindWhatTheFirstFound) {
    WritePair(0, {{"A.GX", "prefix"}, {"dup.g", "first"}, {"Kabe.bmp", "kabe"}});
    WritePair(1, {{"DUP.G", "later file"}, {"a.g", "later exact"}, {"b.g", "in one"}});
    WritePair(2, {{"c.g", "in two"}, {"B.G", "later b"}});
    WriteEmptyIndexesFrom(3);
    WriteFile(gameDir_ / "Loose.G", "loose");
    AgeGameFolder();
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"A.G", "prefix"},    {"a.gx", "prefix"},       {"dup.g", "first"},
        {"KABE.BMP", "kabe"}, {"b.G", "in one"},        {"c.g", "in two"},
        {"loose.g", "loose"}, {"none.g", std::nullopt}, {"A.GXY", std::nullopt},
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& [name, expected] : cases) {
            SCOPED_TRACE(name + " pass " + std::to_string(pass));
            EXPECT_EQ(Open(name, expected ? expected->size() : 64), expected);
        }
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(KeptLookupTest, ChangesAfterTheFirstLookupAreSeen) {
    namespace fs = std::filesystem;
    struct Case {
        std::string label;
        bool aged;                     // the folder carries old times before the first lookup
        std::function<void()> change;  // made after the first lookup
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {"loose file added", true, [&] { WriteFile(gameDir_ / "a.G", "loose"); }, "loose"},
        {"loose file removed", true, [&] { fs::remove(gameDir_ / "A.G"); }, "member"},
        {"index replaced by renaming", true,
         [&] {
             WritePair(5, {{"a.g", "renamed"}});
             fs::rename(gameDir_ / "LIB5.LST", gameDir_ / "LIB0.LST");
             fs::rename(gameDir_ / "LIB5.DAT", gameDir_ / "LIB0.DAT");
             WritePair(5, {});
         },
         "renamed"},
        // A change within the same tick of the file system's clock leaves the folder's time as it was: a
        // listing taken while that time was fresh is not trusted for a name it lacks.
        {"loose file added, folder time kept", false,
         [&] {
             const auto stamp = fs::last_write_time(gameDir_);
             WriteFile(gameDir_ / "a.G", "loose");
             fs::last_write_time(gameDir_, stamp);
         },
         "loose"},
        // The same for an index rewritten in place while its time was fresh.
        {"fresh index rewritten, time kept", false,
         [&] {
             const auto stamp = fs::last_write_time(gameDir_ / "LIB0.LST");
             WritePair(0, {{"x.g", "xxxx"}, {"a.g", "rewritten"}});
             fs::last_write_time(gameDir_ / "LIB0.LST", stamp);
         },
         "rewritten"},
        {"index missing", true, [&] { fs::remove(gameDir_ / "LIB0.LST"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(gameDir_)) fs::remove(entry.path());
        engine_.archive = {};
        platform_.boxes.clear();
        WritePair(0, {{"a.g", "member"}});
        WriteEmptyIndexesFrom(1);
        const bool loose = c.label == "loose file removed";
        if (loose) WriteFile(gameDir_ / "A.G", "loose");
        if (c.aged)
            AgeGameFolder();
        else
            FreshenGameFolder();
        EXPECT_EQ(Open("a.g"), loose ? "loose" : "member");
        c.change();
        EXPECT_EQ(Open("a.g"), c.after);
        EXPECT_EQ(Boxes(), c.after ? std::vector<std::string>{} : std::vector<std::string>{kCannotOpenIndex});
    }
}

// A name with a folder part is a member while that folder is not in the game folder, and the loose file
// once the folder is made.
TEST_F(KeptLookupTest, LooseFileInAFolderMadeAfterTheFirstLookupIsFound) {
    WritePair(0, {{"End\\X.g", "member"}});
    WriteEmptyIndexesFrom(1);
    AgeGameFolder();
    EXPECT_EQ(Open("end\\x.G"), "member");
    std::filesystem::create_directory(gameDir_ / "END");
    WriteFile(gameDir_ / "END" / "x.g", "loose");
    EXPECT_EQ(Open("end\\x.G"), "loose");
    EXPECT_EQ(Open("end/X.g"), "loose");
    EXPECT_TRUE(Boxes().empty());
}

// A missing index is looked for again at every lookup: the box comes each time until it is there.
TEST_F(KeptLookupTest, MissingIndexIsReportedAtEveryLookupUntilItIsThere) {
    WritePair(0, {{"a.g", "a"}});
    WritePair(1, {{"b.g", "b"}});
    AgeGameFolder();
    EXPECT_EQ(Open("none.g"), std::nullopt);
    EXPECT_EQ(Open("b.g"), "b");
    EXPECT_EQ(Open("none.g"), std::nullopt);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kCannotOpenIndex, kCannotOpenIndex}));
    WriteEmptyIndexesFrom(2);
    WritePair(9, {{"none.g", "nine"}});
    EXPECT_EQ(Open("none.g"), "nine");
    EXPECT_EQ(Boxes().size(), 2u);
}

}  // namespace
}  // namespace tavro::test

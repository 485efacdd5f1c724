// The index block: its layout as the builder writes it, the parser's bounds, and the rule for names
// that must stay inside a directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/archive/index.h"

namespace tavro::archive {
namespace {

TEST(IndexBlock, BuilderWritesTheLayoutByteForByte) {
    const std::vector<MemberSpec> specs = {{"a.g", 0x04030201}, {"abcdefgh.ijk", 7}};
    auto block = BuildIndex(specs);
    ASSERT_TRUE(block.has_value());
    const std::string expected = std::string("TAVRO DLIB\0", 11) + std::string("\x02\x00", 2) +
                                 std::string(3, '\0') + std::string("a.g") + std::string(9, '\0') +
                                 "\x01\x02\x03\x04" + "abcdefgh.ijk" + std::string("\x07\0\0\0", 4);
    EXPECT_EQ(std::string(block->begin(), block->end()), expected);

    ParsedIndex parsed = ParseIndex(*block);
    EXPECT_FALSE(parsed.damaged);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].Name(), "a.g");
    EXPECT_EQ(parsed.entries[0].offset, 0x04030201u);
    EXPECT_EQ(parsed.entries[1].Name(), "abcdefgh.ijk");
    EXPECT_EQ(parsed.entries[1].offset, 7u);
}

TEST(IndexBlock, BuilderRefusesWhatNoIndexCanHold) {
    std::vector<MemberSpec> full(kMaxIndexEntries, MemberSpec{"x", 0});
    EXPECT_TRUE(BuildIndex(full).has_value());
    EXPECT_EQ(BuildIndex(full)->size(), kIndexBlockSize);
    full.push_back({"x", 0});
    EXPECT_FALSE(BuildIndex(full).has_value());
    for (const std::string& name : {std::string(), std::string("abcdefghi.jkl"), std::string("a\0b", 3)}) {
        const std::vector<MemberSpec> one = {{name, 0}};
        EXPECT_FALSE(BuildIndex(one).has_value()) << name.size();
    }
}

TEST(IndexBlock, ParserKeepsToTheBytesItIsGiven) {
    struct Case {
        std::string label;
        std::size_t size;  // bytes of a three-entry block given to the parser
        int16_t count;     // the count written into it
        std::optional<int16_t> declared;
        std::size_t compared;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"whole", 64, 3, 3, 3, false},
        {"fewer than held", 64, 1, 1, 1, false},
        {"none", 64, 0, 0, 0, false},
        {"more than held", 64, 4, 4, 3, true},
        {"negative", 64, -1, -1, 0, true},
        {"largest negative", 64, -32768, -32768, 0, true},
        {"cut in the last entry", 63, 3, 3, 2, true},
        {"header only", 16, 0, 0, 0, false},
        {"count but no header end", 13, 0, 0, 0, false},
        {"cut in the count", 12, 3, std::nullopt, 0, true},
        {"empty", 0, 3, std::nullopt, 0, true},
    };
    const std::vector<MemberSpec> specs = {{"a", 1}, {"b", 2}, {"c", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> block = *BuildIndex(specs);
        block[11] = static_cast<uint8_t>(c.count & 0xFF);
        block[12] = static_cast<uint8_t>((c.count >> 8) & 0xFF);
        // Exactly the bytes given, so that a read past them shows under the sanitizers.
        std::vector<uint8_t> given(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.size));
        ParsedIndex parsed = ParseIndex(given);
        EXPECT_EQ(parsed.declaredCount, c.declared);
        EXPECT_EQ(parsed.entries.size(), c.compared);
        EXPECT_EQ(parsed.damaged, c.damaged);
        for (std::size_t i = 0; i < parsed.entries.size(); ++i) EXPECT_EQ(parsed.entries[i].offset, i + 1);
    }
}

TEST(IndexBlock, ParserReadsNoMoreThanOneBlock) {
    std::vector<MemberSpec> specs(kMaxIndexEntries, MemberSpec{"x", 0});
    std::vector<uint8_t> block = *BuildIndex(specs);
    // A further entry and a count that claims it.
    block.insert(block.end(), {'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0});
    block[11] = static_cast<uint8_t>((kMaxIndexEntries + 1) & 0xFF);
    block[12] = static_cast<uint8_t>((kMaxIndexEntries + 1) >> 8);
    ParsedIndex parsed = ParseIndex(block);
    EXPECT_TRUE(parsed.damaged);
    EXPECT_EQ(parsed.entriesHeld, kMaxIndexEntries);
    EXPECT_EQ(parsed.entries.back().Name(), "x");
}

// The lookup's own table of names is in dlib_test.cpp; these are the corners it cannot reach.
TEST(NameRule, EmptyNameAndLettersAfterADoubleByteCharacter) {
    auto field = [](const std::string& stored) {
        std::array<uint8_t, kMemberNameSize> f{};
        std::copy(stored.begin(), stored.end(), f.begin());
        return f;
    };
    // The terminator is reached at once.
    EXPECT_TRUE(NameMatches("", field("any.g")));
    // The second byte 0x41 is not folded, but the letter after the character is.
    EXPECT_FALSE(NameMatches("\x83\x61X", field("\x83\x41x")));
    EXPECT_TRUE(NameMatches("\x83\x41X", field("\x83\x41x")));
    // A lead byte cut off by the end of the requested name still ends the comparison there.
    EXPECT_TRUE(NameMatches("\x83", field("\x83\x41")));
}

// The member table must find, for every request, the entry the scan with NameMatches reaches first.
TEST(MemberTable, FindsWhatTheScanFindsFirst) {
    const std::vector<std::string> stored = {
        "kabe001.bmp", "KABE001.BMP",   // the same name in two cases: the first wins
        "A.GX",        "A.G",           // a longer name before its own beginning
        "a.g",         "abcdefgh.ijk",  // a name that fills the field
        "End\\Name.g", "end\\name.g",   // a directory part
        "\x83\x41.g",  "\x83\x61.g",    // second bytes that look like letters are not folded
        "\x82\x60X.g", "@.g",          "`.g", "[.g", "{.g", "z",
    };
    std::vector<MemberSpec> specs;
    for (const std::string& name : stored) specs.push_back({name, 0});
    const auto block = BuildIndex(specs);
    ASSERT_TRUE(block.has_value());
    const ParsedIndex parsed = ParseIndex(*block);
    const MemberTable table = BuildMemberTable(parsed.entries);

    // Every beginning of every stored name, as stored and with its letters in either case, and names
    // no entry holds.
    std::vector<std::string> requests = {"",   "abcdefgh.ijkl", "kabe002.bmp", "\x83\x61", "\x82\x81", "Z",
                                         "zz", "A.GXY",         "end/name.g"};
    auto cased = [](std::string name, bool upper) {
        for (char& c : name) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return name;
    };
    for (const std::string& name : stored) {
        for (std::size_t length = 1; length <= name.size(); ++length) {
            requests.push_back(name.substr(0, length));
            requests.push_back(cased(name.substr(0, length), true));
            requests.push_back(cased(name.substr(0, length), false));
        }
    }
    for (const std::string& request : requests) {
        std::optional<std::size_t> scanned;
        for (std::size_t i = 0; i < parsed.entries.size() && !scanned; ++i) {
            if (NameMatches(request, parsed.entries[i].nameField)) scanned = i;
        }
        EXPECT_EQ(FindMember(table, request), scanned) << request;
    }
    // A few answers spelled out, so that the scan itself is pinned too.
    EXPECT_EQ(FindMember(table, "KABE001.bmp"), 0u);
    EXPECT_EQ(FindMember(table, "a.g"), 2u);
    EXPECT_EQ(FindMember(table, "ABCDEFGH.IJK"), 5u);
    EXPECT_EQ(FindMember(table, "\x83\x61.G"), 9u);
    EXPECT_EQ(FindMember(table, "\x82\x60x"), 10u);
    EXPECT_EQ(FindMember(table, "`"), 12u);
    EXPECT_EQ(FindMember(table, ""), 0u);
    EXPECT_EQ(FindMember(table, "abcdefgh.ijkl"), std::nullopt);
    EXPECT_EQ(FindMember(MemberTable{}, "a.g"), std::nullopt);
}

TEST(ArchiveFileNames, DigitAndExtensionAreWrittenIntoTheName) {
    EXPECT_EQ(ArchiveFileName("LIB0.LST", 0, ArchiveFile::kIndex), "LIB0.LST");
    EXPECT_EQ(ArchiveFileName("LIB0.LST", 7, ArchiveFile::kData), "LIB7.DAT");
    EXPECT_EQ(ArchiveFileName("vel0.lst", 9, ArchiveFile::kIndex), "vel9.LSt");
    // Only positions 3, 5 and 6 change; what follows the eighth character stays.
    EXPECT_EQ(ArchiveFileName("ABCDEFGHIJKLM", 2, ArchiveFile::kData), "ABC2EDAHIJKLM");
    EXPECT_EQ(ArchiveFileName("LIB0.LS", 0, ArchiveFile::kIndex), std::nullopt);
    EXPECT_EQ(ArchiveFileName("LIB0.LST", 10, ArchiveFile::kIndex), std::nullopt);
}

TEST(ContainedNames, OnlyNamesThatStayBelowTheirDirectory) {
    struct Case {
        std::string name;
        bool contained;
    };
    const std::vector<Case> cases = {
        {"savedataF", true},
        {"sub\\file", true},
        {"sub/file", true},
        {"a..b", true},
        {".\\file", true},
        {"...", true},
        // The second byte of a double-byte character is no separator: 83 5C is one character.
        {"\x83\x5C..", true},
        {"", false},
        {"..", false},
        {"..\\file", false},
        {"sub\\..\\..\\file", false},
        {"sub/../file", false},
        {"sub\\..", false},
        {"\\file", false},
        {"/etc/passwd", false},
        {"C:file", false},
        {"C:\\file", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsContainedRelativeName(c.name), c.contained) << c.name;
}

}  // namespace
}  // namespace tavro::archive

/*
 * Checks an INI reader and writer that follows the Windows profile calls while working on raw
 * bytes. Writes are checked by comparing the whole file and then reading the value back, so text
 * that an edit does not concern has to survive byte for byte. Later tests cover the cache, which
 * hands out a parsed document until the file appears changed, and edits applied as one
 * replacement. The last ones feed the parser junk and oversized input.
 */
#include "platform/host/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavro::host {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

namespace fs = std::filesystem;
using namespace std::string_literals;

// Shift-JIS: "吾輩" (0x8CE1 0x9479) and two katakana whose trail bytes are 'A' and 'a' (0x8341, 0x8361).
const std::string kKanji = "\x8c\xe1\x94\x79";
// The trail bytes differ just as 'A' and 'a' do, so comparing byte by byte without regard to case
// would wrongly take the two characters for the same name.
const std::string kTrailUpper = "\x83\x41";
const std::string kTrailLower = "\x83\x61";
// A katakana whose trail byte is ']' (0x835D).
const std::string kTrailBracket = "\x83\x5d";

class ProfileTest : public ::testing::Test {
  protected:
    TempDir dir_;
    // Declared after dir_ because its initializer uses dir_, and members are initialized in the
    // order of declaration. The file itself is not made here, so a test that writes nothing runs
    // against a missing file.
    fs::path file_ = dir_ / "game.ini";
};

// ---- Reading ----

const std::string kReadFile =
    "; settings\r\n"
    "Orphan=before any section\r\n"
    "[Game]\r\n"
    "Title = " +
    kKanji +
    "  \r\n"
    "\tPath\t=\tC:\\GAME\\ \r\n"
    "Quoted=  \"  spaced  \"  \r\n"
    "Single='x'\r\n"
    "Mixed=\"abc'\r\n"
    "Lone=\"\r\n"
    "Bare\r\n"
    "  ;Hidden=1\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "Eq=a=b\r\n"
    "[ Other\t]  trailing text\r\n"
    "Key=other\r\n"
    "[" +
    kTrailUpper +
    "]\r\n"
    "Kana=upper\r\n"
    "[" +
    kTrailBracket +
    "]\r\n"
    "Kana=bracket\r\n"
    "[game]\r\n"
    "Late=hidden by the first [Game]\r\n";

struct ReadCase {
    const char* name;
    std::string section;
    std::string key;
    std::string defaultValue;
    // Counts the terminating NUL as the Windows call does, so at most one byte less comes back: 4
    // cuts "other" to "oth", 6 holds it whole, and both 1 and 0 give an empty string.
    std::size_t bufferSize;
    std::string expected;
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

// All cases read the same text, so a case is decided by its query alone. Duplicates, comments and
// odd headers stay in the file for the plain lookups too, which have to get past them.
TEST_P(ProfileReadTest, ReadsLikeGetPrivateProfileString) {
    WriteFile(file_, kReadFile);
    const ReadCase& c = GetParam();
    EXPECT_EQ(GetProfileString(file_, c.section, c.key, c.defaultValue, c.bufferSize), c.expected);
}

// A key without '=' counts as having no value and gives the default, while "Empty=" gives an empty
// string. Quotes go only as a matching pair: "abc' and a lone quote stay. The name in the ']'
// section runs to the last bracket of the line, since the first 0x5D is the second half of a
// character. Truncation counts bytes, so a buffer of 2 leaves just the first half of a kanji.
// Defaults lose trailing blanks but keep leading ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(ReadCase{"Exact", "Game", "Title", "-", 256, kKanji},
                      ReadCase{"AnyCase", "gAME", "tITLE", "-", 256, kKanji},
                      ReadCase{"QueryTrimmed", " \tGame ", "  Title\t", "-", 256, kKanji},
                      ReadCase{"ValueAndNameTrimmed", "Game", "path", "-", 256, "C:\\GAME\\"},
                      ReadCase{"DoubleQuotesStripped", "Game", "Quoted", "-", 256, "  spaced  "},
                      ReadCase{"SingleQuotesStripped", "Game", "Single", "-", 256, "x"},
                      ReadCase{"MismatchedQuotesKept", "Game", "Mixed", "-", 256, "\"abc'"},
                      ReadCase{"LoneQuoteKept", "Game", "Lone", "-", 256, "\""},
                      ReadCase{"KeyWithoutEqualsGivesDefault", "Game", "Bare", "dflt", 256, "dflt"},
                      ReadCase{"CommentIsNoKey", "Game", ";Hidden", "dflt", 256, "dflt"},
                      ReadCase{"EmptyValueIsNotDefault", "Game", "Empty", "dflt", 256, ""},
                      ReadCase{"FirstDuplicateKeyWins", "Game", "dup", "-", 256, "first"},
                      ReadCase{"ValueKeepsLaterEquals", "Game", "Eq", "-", 256, "a=b"},
                      ReadCase{"SectionNameTrimmedInsideBrackets", "other", "KEY", "-", 256, "other"},
                      ReadCase{"FirstDuplicateSectionWins", "GAME", "Late", "dflt", 256, "dflt"},
                      ReadCase{"KeysBeforeFirstSectionUnreachable", "", "Orphan", "dflt", 256, "dflt"},
                      ReadCase{"DoubleByteTrailNotCaseFolded", kTrailLower, "Kana", "dflt", 256, "dflt"},
                      ReadCase{"DoubleByteExact", kTrailUpper, "KANA", "dflt", 256, "upper"},
                      ReadCase{"SectionNameRunsToLastBracket", kTrailBracket, "Kana", "dflt", 256, "bracket"},
                      ReadCase{"MissingKeyDefaultTrailingBlanksTrimmed", "Game", "Nope", "  dflt \t ", 256,
                               "  dflt"},
                      ReadCase{"MissingSectionGivesDefault", "Nope", "Title", "dflt", 256, "dflt"},
                      ReadCase{"EmptyKeyGivesDefault", "Game", "", "dflt", 256, "dflt"},
                      ReadCase{"TruncatedToBufferMinusOne", "Game", "Single", "-", 1, ""},
                      ReadCase{"TruncatedValue", "other", "Key", "-", 4, "oth"},
                      ReadCase{"ExactFit", "other", "Key", "-", 6, "other"},
                      ReadCase{"DoubleByteCut", "Game", "Title", "-", 2, kKanji.substr(0, 1)},
                      ReadCase{"TruncatedDefault", "Game", "Nope", "default", 4, "def"},
                      ReadCase{"ZeroBuffer", "Game", "Title", "-", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    // The default passes through the same trimming as for a missing key in a file that exists, so
    // its trailing blank goes.
    EXPECT_EQ(GetProfileString(file_, "Game", "Title", "dflt ", 16), "dflt");
    EXPECT_EQ(GetProfileInt(file_, "Game", "Count", -9), -9);
    EXPECT_TRUE(GetProfileKeys(file_, "Game").empty());
    EXPECT_TRUE(GetProfileSections(file_).empty());
    // A directory in the file's place reads as missing too.
    EXPECT_EQ(GetProfileString(dir_.path(), "Game", "Title", "dflt", 16), "dflt");
}

class ProfileLineEndingTest : public ProfileTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ProfileLineEndingTest, SplitsLinesOnAnyEnding) {
    const std::string& nl = GetParam();
    // The doubled ending makes a blank line between the sections, and the last line has no ending
    // at all; its value must be read just the same.
    WriteFile(file_, "[A]" + nl + "x=1" + nl + nl + "[B]" + nl + "y=2" + nl + "z=3");
    EXPECT_EQ(GetProfileString(file_, "A", "x", "-", 16), "1");
    EXPECT_EQ(GetProfileString(file_, "B", "y", "-", 16), "2");
    EXPECT_EQ(GetProfileString(file_, "B", "z", "-", 16), "3");
    // Were the header of B missed under some ending, its keys would show up in A.
    EXPECT_EQ(GetProfileString(file_, "A", "y", "-", 16), "-");
    EXPECT_EQ(GetProfileSections(file_), (std::vector<std::string>{"A", "B"}));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProfileLineEndingTest, ::testing::Values("\r\n", "\n", "\r"), [](const auto& info) {
        // Test names may hold only letters and digits, so the endings are spelled out.
        return std::string(info.param == "\r\n" ? "CRLF" : info.param == "\n" ? "LF" : "CR");
    });

TEST_F(ProfileTest, EnumeratesKeysAndSections) {
    WriteFile(
        file_,
        "Orphan=1\n[A]\nx=1\n;hidden=2\n  Bare  \n=anonymous\n  Y = 2\nx=dup\n[B]\n\n[a]\nz=1\n[]\nq=1\n[" +
            kKanji + "]\n");
    // The name is trimmed and matches the first section, A, so z from the later [a] is absent. A
    // bare key is listed and a repeated one appears twice; the comment and the line with nothing
    // before '=' are left out.
    EXPECT_EQ(GetProfileKeys(file_, " a "), (std::vector<std::string>{"x", "Bare", "Y", "x"}));
    EXPECT_TRUE(GetProfileKeys(file_, "B").empty());
    EXPECT_TRUE(GetProfileKeys(file_, "Missing").empty());
    // The listing, unlike a lookup, shows both A and a. The empty header [] is not listed.
    EXPECT_EQ(GetProfileSections(file_), (std::vector<std::string>{"A", "B", "a", kKanji}));
}

// ---- Integers ----

struct IntCase {
    const char* name;
    std::string value;
    int32_t expected;
};

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

// No case expects this number, so a wrong fall back to the default cannot pass for a converted
// value.
constexpr int32_t kIntDefault = 77;

TEST_P(ProfileIntTest, ReadsLikeGetPrivateProfileInt) {
    WriteFile(file_, "[S]\r\nk=" + GetParam().value + "\r\n");
    EXPECT_EQ(GetProfileInt(file_, "S", "k", kIntDefault), GetParam().expected);
}

// Conversion stops at the first byte that is no digit, so 0x10 gives 0, and a value with no digits
// gives 0, not the default. Numbers too large keep their low 32 bits: 4294967297 is 2^32 + 1 and
// gives 1, and 99999999999 less 23 times 2^32 gives 1215752191. Quotes are stripped before the
// conversion.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntTest,
    ::testing::Values(IntCase{"Plain", "123", 123}, IntCase{"DigitsThenText", "12abc", 12},
                      IntCase{"NoDigits", "abc", 0}, IntCase{"Empty", "", 0}, IntCase{"BlankOnly", "   ", 0},
                      IntCase{"Negative", "-3", -3}, IntCase{"LeadingBlank", " 7", 7},
                      IntCase{"Plus", "+4", 4}, IntCase{"LeadingZeros", "007", 7},
                      IntCase{"BlankAfterSign", "- 5", 0}, IntCase{"NoHex", "0x10", 0},
                      IntCase{"Quoted", "\"42\"", 42}, IntCase{"Max", "2147483647", 2147483647},
                      IntCase{"Min", "-2147483648", std::numeric_limits<int32_t>::min()},
                      IntCase{"WrapsPastMax", "2147483648", std::numeric_limits<int32_t>::min()},
                      IntCase{"WrapsPastMin", "-2147483649", 2147483647},
                      IntCase{"WrapsModulo", "4294967297", 1}, IntCase{"Huge", "99999999999", 1215752191},
                      // Only the first 29 bytes are converted, so the 1 after them is never seen.
                      IntCase{"ReadThroughBuffer", std::string(29, '0') + "1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, IntDefaultsForMissingAndBareKeys) {
    WriteFile(file_, "[S]\nBare\n");
    // A bare key gives the default here, whereas "k=" with nothing after it gives 0.
    EXPECT_EQ(GetProfileInt(file_, "S", "Bare", 5), 5);
    EXPECT_EQ(GetProfileInt(file_, "S", "Missing", -5), -5);
    EXPECT_EQ(GetProfileInt(file_, "T", "Bare", 6), 6);
}

// ---- Writing ----

struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    // Without a key the whole section is deleted; the cases that do so leave the value out too.
    std::optional<std::string> key;
    // A key without a value deletes that key. This differs from an empty string, which would be a
    // value.
    std::optional<std::string> value;
    std::string after;
};

class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWriteTest, EditsOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    WriteFile(file_, c.before);
    // Built by hand as optional views because nullopt has to stay apart from an empty string. The
    // views point into the test parameter, which outlives the call.
    const std::optional<std::string_view> key =
        c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
    const std::optional<std::string_view> value =
        c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    ASSERT_TRUE(WriteProfileString(file_, c.section, key, value));
    EXPECT_EQ(ReadFile(file_), c.after);
    if (c.key) {
        // Reads the edit back through the reader; after a delete the key has to be gone, which the
        // fallback "(none)" shows.
        EXPECT_EQ(GetProfileString(file_, c.section, *c.key, "(none)", 256), c.value.value_or("(none)"));
    } else {
        EXPECT_TRUE(GetProfileKeys(file_, c.section).empty());
    }
}

// A replaced line keeps its place, the spelling of its key and its own ending, but loses blanks
// around the key and '='. A new key goes after the section's last key, ahead of trailing blanks
// and comments, which may belong to the next section. A file that shows no line ending gets CRLF,
// and an unterminated last line is ended before anything is added. Deleting a key clears its
// duplicates in the first matching section only; deleting a section removes every copy, with the
// comments and blank lines inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"ReplaceKeepsPlaceAndSpelling", "; c\r\n[Game]\r\n\r\n  TiTle = Old \r\nNext=1\r\n",
                  "  GAME ", "title", "New", "; c\r\n[Game]\r\n\r\nTiTle=New\r\nNext=1\r\n"},
        WriteCase{"ReplaceFirstOfDuplicates", "[A]\nx=1\nX=2\n", "a", "x", "3", "[A]\nx=3\nX=2\n"},
        WriteCase{"ReplaceBareKey", "[A]\nflag\n", "A", "FLAG", "1", "[A]\nflag=1\n"},
        WriteCase{"ReplaceKeepsMixedEndings", "[A]\r\nx=1\ny=2\r", "A", "x", "9", "[A]\r\nx=9\ny=2\r"},
        WriteCase{"ReplaceLastLineWithoutEnding", "[A]\nx=1", "A", "x", "22", "[A]\nx=22"},
        WriteCase{"NewKeyBeforeTrailingBlanks", "[A]\nx=1\n\n\n[B]\ny=2\n", "A", "z", "3",
                  "[A]\nx=1\nz=3\n\n\n[B]\ny=2\n"},
        WriteCase{"NewKeyBeforeTrailingComment", "[A]\nx=1\n; about B\n[B]\n", "A", "z", "3",
                  "[A]\nx=1\nz=3\n; about B\n[B]\n"},
        WriteCase{"NewKeyInEmptySection", "[A]\r\n\r\n[B]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        WriteCase{"NewKeyAtEndWithoutEnding", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
        WriteCase{"NewKeyGoesToFirstDuplicateSection", "[A]\nx=1\n[a]\ny=2\n", "a", "y", "3",
                  "[A]\nx=1\ny=3\n[a]\ny=2\n"},
        WriteCase{"NewSectionCrlf", "[A]\r\nx=1\r\n\r\n", "New", "k", "v",
                  "[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"},
        WriteCase{"NewSectionLf", "; top\n[A]\nx=1\n", "New", "k", "v", "; top\n[A]\nx=1\n[New]\nk=v\n"},
        WriteCase{"NewSectionAfterUnterminatedLine", "; only", "S", "k", "v", "; only\r\n[S]\r\nk=v\r\n"},
        WriteCase{"NewSectionInEmptyFile", "", " S ", " k\t", "v", "[S]\r\nk=v\r\n"},
        WriteCase{"RawBytesKept", "[" + kKanji + "]\n", kKanji, kTrailUpper, kKanji,
                  "[" + kKanji + "]\n" + kTrailUpper + "=" + kKanji + "\n"},
        WriteCase{"DeleteKeyKeepsComments", "[A]\r\nx=1\r\n;keep\r\ny=2\r\n", "a", "X", std::nullopt,
                  "[A]\r\n;keep\r\ny=2\r\n"},
        WriteCase{"DeleteKeyRemovesDuplicatesInFirstSection", "[A]\nx=1\nX=2\n[B]\nx=3\n", "A", "x",
                  std::nullopt, "[A]\n[B]\nx=3\n"},
        WriteCase{"DeleteMissingKeyChangesNothing", "[A]\nx=1\n", "A", "nope", std::nullopt, "[A]\nx=1\n"},
        WriteCase{"DeleteSectionEveryCopy", "; top\n[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3", "a", std::nullopt,
                  std::nullopt, "; top\n[B]\ny=2\n"},
        WriteCase{"DeleteMissingSectionChangesNothing", "[A]\nx=1\n", "B", std::nullopt, std::nullopt,
                  "[A]\nx=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

class ProfileRefusedWriteTest : public ProfileTest, public ::testing::WithParamInterface<RefusedCase> {};

// The file is compared as well as the result, because a refusal must come before anything is
// written.
TEST_P(ProfileRefusedWriteTest, LeavesFileUntouched) {
    const std::string before = "[A]\r\nx=1\r\n";
    WriteFile(file_, before);
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(WriteProfileString(file_, c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(file_), before);
}

// Each of these would read back as something else. Key "[k" and value "v]" are harmless apart, but
// together form the line [k=v], a section header. The value "1\r\n[B]" would open a new section,
// and a key starting with ';' would become a comment.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRefusedWriteTest,
                         ::testing::Values(RefusedCase{"EmptyKey", "A", " ", "v"},
                                           RefusedCase{"KeyWithEquals", "A", "a=b", "v"},
                                           RefusedCase{"KeyLikeComment", "A", ";k", "v"},
                                           RefusedCase{"KeyLikeSection", "A", "[k]", "v"},
                                           RefusedCase{"KeyAndValueFormHeader", "A", "[k", "v]"},
                                           RefusedCase{"ValueWithLineBreak", "A", "x", "1\r\n[B]"},
                                           RefusedCase{"KeyWithLineBreak", "A", "x\ny", "v"},
                                           RefusedCase{"SectionWithLineBreak", "A\rB", "x", "v"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, ValueWrittenAsGivenAndReadTrimmedAndUnquoted) {
    WriteFile(file_, "[A]\n");
    ASSERT_TRUE(WriteProfileString(file_, "A", "k", " \"q \" "));
    // Blanks and quotes go to the file as given. Reading trims the outer blanks first and strips
    // the quotes second, so the blank inside them survives: "q ".
    EXPECT_EQ(ReadFile(file_), "[A]\nk= \"q \" \n");
    EXPECT_EQ(GetProfileString(file_, "A", "k", "", 16), "q ");
}

TEST_F(ProfileTest, CreatesMissingFileButNotForDeletes) {
    // Deleting from a missing file counts as success, since there is nothing to remove, and must
    // not leave an empty file behind.
    EXPECT_TRUE(WriteProfileString(file_, "S", "k", std::nullopt));
    EXPECT_TRUE(WriteProfileString(file_, "S", std::nullopt, std::nullopt));
    EXPECT_FALSE(fs::exists(file_));
    ASSERT_TRUE(WriteProfileString(file_, "S", "k", "v"));
    EXPECT_EQ(ReadFile(file_), "[S]\r\nk=v\r\n");
}

TEST_F(ProfileTest, SuccessiveWritesBuildAFile) {
    ASSERT_TRUE(WriteProfileString(file_, "Setup", "Dir", "C:\\TAVRO"));
    ASSERT_TRUE(WriteProfileString(file_, "Setup", "Drive", "Q"));
    ASSERT_TRUE(WriteProfileString(file_, "Sound", "Volume", "80"));
    // The section and key differ in case from what was written first, so this changes the existing
    // line, and Dir keeps its first spelling and its place before Drive.
    ASSERT_TRUE(WriteProfileString(file_, "SETUP", "dir", "D:\\TAVRO"));
    EXPECT_EQ(ReadFile(file_), "[Setup]\r\nDir=D:\\TAVRO\r\nDrive=Q\r\n[Sound]\r\nVolume=80\r\n");
    EXPECT_EQ(GetProfileInt(file_, "sound", "VOLUME", 0), 80);
}

TEST_F(ProfileTest, MissingDirectoryFails) {
    const fs::path file = dir_ / "missing" / "game.ini";
    EXPECT_FALSE(WriteProfileString(file, "S", "k", "v"));
    // The missing parent must not be made as a side effect of the failed write.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(ProfileTest, UnwritableDirectoryFails) {
    // Root passes permission checks, so the write would succeed and the test would fail for no
    // fault in the code.
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    WriteFile(file_, "[S]\nk=old\n");
    // The file itself stays writable; what is taken away is the right to make or rename entries in
    // the directory. A fallback to writing in place would succeed here, and the test forbids it.
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteProfileString(file_, "S", "k", "new"));
    // Given back so that the scratch directory can be cleaned up.
    fs::permissions(dir_.path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(file_), "[S]\nk=old\n");
}

TEST_F(ProfileTest, DirectoryInPlaceOfFileFails) {
    fs::create_directory(file_);
    EXPECT_FALSE(WriteProfileString(file_, "S", "k", "v"));
    // A rename onto an empty directory is what might go wrong here, so the directory has to be
    // there still.
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(ProfileTest, UnreadableFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    WriteFile(file_, "[S]\nk=old\n");
    // The directory still allows a replacement, so the write must stop because the old text cannot
    // be read. Treating an unreadable file like a missing one would replace it with the new key
    // alone and lose k=old.
    fs::permissions(file_, fs::perms::none);
    EXPECT_FALSE(WriteProfileString(file_, "S", "other", "new"));
    // Reading is allowed again so that the check below can see the content.
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_EQ(ReadFile(file_), "[S]\nk=old\n");
}

TEST_F(ProfileTest, ReplacesByRenameKeepingPermissions) {
    WriteFile(file_, "[S]\nk=old\n");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A second name for the old file: a rewrite in place would change what it shows.
    const fs::path snapshot = dir_ / "snapshot";
    // Both names share one file until the write; a rename then moves game.ini to a new file and
    // leaves snapshot with the old bytes.
    fs::create_hard_link(file_, snapshot);

    ASSERT_TRUE(WriteProfileString(file_, "S", "k", "new"));
    EXPECT_EQ(ReadFile(file_), "[S]\nk=new\n");
    EXPECT_EQ(ReadFile(snapshot), "[S]\nk=old\n");
    EXPECT_EQ(fs::status(file_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Exactly two names may be left; a third would be a temporary file from the replacement.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"game.ini", "snapshot"}));
}

TEST_F(ProfileTest, WritesThroughSymbolicLink) {
    const fs::path real = dir_ / "real.ini";
    WriteFile(real, "[S]\nk=old\n");
    // A rename onto the link would turn game.ini into a plain file and leave real.ini old, so the
    // write has to follow the link first.
    fs::create_symlink(real, file_);
    ASSERT_TRUE(WriteProfileString(file_, "S", "k", "new"));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(ReadFile(real), "[S]\nk=new\n");
}

// ---- Reading once ----

// Rewrites the file in place with bytes of the same length and gives it back its modification time: the
// file the cache read, as far as anything but its bytes tells.
void RewriteKeepingStamp(const fs::path& file, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // A different size would give the change away. A failed assertion in here ends this helper
    // only, not the test that called it.
    ASSERT_EQ(static_cast<std::size_t>(before.st_size), bytes.size());
    {
        // Opens the existing file without emptying it or making a new one, so its inode number
        // stays the same.
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        // Closing writes out the buffered bytes. It must come before the times are set, since a
        // later write would move the modification time again.
        std::fclose(f);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // This restores the access and modification times but not the status-change time, which cannot
    // be set this way. The cache test that uses the helper therefore also requires that a change
    // in that time alone causes no new read.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(ProfileTest, CacheParsesOnceAndAgainOnlyWhenTheFileChanges) {
    WriteFile(file_, "[S]\r\nk=old\r\nn=5\r\n");
    ProfileCache cache;
    const ProfileCache::Result first = cache.Get(file_);
    ASSERT_EQ(first.status, ProfileLoad::kOk);
    EXPECT_EQ(ProfileString(first.document, "s", "K", "", 64), "old");

    // Not read again while nothing about the file says it changed.
    RewriteKeepingStamp(file_, "[S]\r\nk=new\r\nn=6\r\n");
    const ProfileCache::Result again = cache.Get(file_);
    // The same pointer shows that nothing was parsed again, and the old values below show that the
    // new bytes were not seen. The documents belong to the cache; the test does not touch this one
    // after the next change to the file.
    EXPECT_EQ(again.document, first.document);
    EXPECT_EQ(ProfileString(again.document, "S", "k", "", 64), "old");
    EXPECT_EQ(ProfileInt(again.document, "S", "n", 0), 5);

    // A file written anew (as a writer that replaces it does) is read again.
    ASSERT_TRUE(WriteProfileString(file_, "S", "k", "newer"));
    EXPECT_EQ(ProfileString(cache.Get(file_).document, "S", "k", "", 64), "newer");

    fs::remove(file_);
    // The cache must notice the removal and not answer from its last good document. Lookups in
    // what it returns give the caller's defaults.
    const ProfileCache::Result gone = cache.Get(file_);
    EXPECT_EQ(gone.status, ProfileLoad::kMissing);
    EXPECT_EQ(ProfileString(gone.document, "S", "k", "dflt", 64), "dflt");
    EXPECT_EQ(ProfileInt(gone.document, "S", "n", 9), 9);
}

TEST_F(ProfileTest, FileTooLargeToReadIsToldApart) {
    WriteFile(file_, "[S]\r\nk=v\r\n");
    // Growing the file fills it with NUL bytes and leaves the section at its start intact, so size
    // is the sole reason for refusing it.
    fs::resize_file(file_, ProfileDocument::kMaxBytes + 1);
    ProfileCache cache;
    const ProfileCache::Result read = cache.Get(file_);
    EXPECT_EQ(read.status, ProfileLoad::kTooLarge);
    EXPECT_EQ(read.size, ProfileDocument::kMaxBytes + 1);
    // There is no document in this case, so callers need the status to tell a file that is too
    // large from one that is absent.
    EXPECT_EQ(read.document, nullptr);
    // A file of exactly the limit is read.
    fs::resize_file(file_, ProfileDocument::kMaxBytes);
    // The same cache object is used again: an earlier refusal must not stick once the file has
    // shrunk. The NULs after the last line ending do not disturb the value.
    EXPECT_EQ(ProfileString(cache.Get(file_).document, "S", "k", "", 64), "v");
}

TEST_F(ProfileTest, LookupsInALargeFileFindTheFirstOfEachName) {
    std::string text = "[A]\r\n";
    for (int i = 0; i < 20000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // Everything added here is a trap for an index that lets later entries overwrite earlier ones:
    // key7 comes again in [a], and key3 and the section A come again in capitals. In B, key5 must
    // stay apart from the one in A.
    text += "[B]\r\nkey5=b\r\n[a]\r\nkey7=later\r\nextra=x\r\n[A]\r\nKEY3=dup\r\n";
    WriteFile(file_, text);
    ProfileCache cache;
    // The document outlives the Result it came in because the cache keeps it, so cache has to stay
    // in scope for the lookups.
    const ProfileDocument* document = cache.Get(file_).document;
    ASSERT_NE(document, nullptr);
    // The last of the 20000 keys, asked for in another case, needs the whole section to have been
    // taken in.
    EXPECT_EQ(ProfileString(document, "a", "KEY19999", "", 64), "19999");
    EXPECT_EQ(ProfileString(document, "A", "key7", "", 64), "7");
    EXPECT_EQ(ProfileString(document, "A", "key3", "", 64), "3");
    EXPECT_EQ(ProfileString(document, "b", "key5", "", 64), "b");
    // A later section of the same name is never looked in.
    EXPECT_EQ(ProfileString(document, "A", "extra", "none", 64), "none");
}

TEST_F(ProfileTest, SeveralEditsAreOneReplacementOrNone) {
    WriteFile(file_, "[TAVRO]\r\nGame=KWOJ\r\n");
    // The edits are applied in order to one document: the first changes an existing key and the
    // second adds a section behind it.
    const std::vector<ProfileEdit> edits = {{"TAVRO", "Game", "VELE"}, {"VELE", "Moji", "1"}};
    ASSERT_TRUE(WriteProfileStrings(file_, edits));
    EXPECT_EQ(ReadFile(file_), "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nMoji=1\r\n");
    // One refused edit and none is written.
    const std::vector<ProfileEdit> refused = {{"TAVRO", "Game", "KWOE"}, {"KWOE", "", "1"}};
    EXPECT_FALSE(WriteProfileStrings(file_, refused));
    EXPECT_EQ(ReadFile(file_), "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nMoji=1\r\n");
}

// ---- Binary junk ----

struct JunkCase {
    const char* name;
    std::string bytes;
};

std::string RandomJunk(std::size_t size) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Weighted towards the bytes the parser looks at.
    const std::string special = "\r\n[]=;\"' \t";
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        const uint32_t r = random();
        // The two lowest bits pick a special byte in one draw of four, and the bits above them
        // pick which one, so the two choices do not share bits. Otherwise bits 8 to 15 give an
        // arbitrary byte, which may be special as well.
        c = (r & 3) == 0 ? special[(r >> 2) % special.size()] : static_cast<char>(r >> 8);
    }
    return bytes;
}

class ProfileJunkTest : public ProfileTest, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(ProfileJunkTest, ReadsAndWritesAsText) {
    const std::string& junk = GetParam().bytes;
    WriteFile(file_, junk);
    EXPECT_EQ(GetProfileString(file_, "NoSuchSection", "k", "dflt", 64), "dflt");
    EXPECT_EQ(GetProfileInt(file_, "NoSuchSection", "k", 3), 3);
    // A few of whatever sections and keys the junk happens to hold.
    const std::vector<std::string> sections = GetProfileSections(file_);
    // Capped at four sections of four keys, since random junk can hold very many and each lookup
    // names the file anew.
    for (std::size_t s = 0; s < sections.size() && s < 4; ++s) {
        const std::vector<std::string> keys = GetProfileKeys(file_, sections[s]);
        for (std::size_t k = 0; k < keys.size() && k < 4; ++k) {
            // A size of 64 includes the NUL, so 63 bytes is the most that may come back.
            EXPECT_LE(GetProfileString(file_, sections[s], keys[k], "", 64).size(), 63u);
        }
    }
    ASSERT_TRUE(WriteProfileString(file_, "NoSuchSection", "k", "v"));
    const std::string after = ReadFile(file_);
    // Adding a section may append but must not alter the bytes already there, however little they
    // look like a profile.
    EXPECT_EQ(after.substr(0, junk.size()), junk);
    EXPECT_EQ(GetProfileString(file_, "NoSuchSection", "k", "dflt", 64), "v");
    ASSERT_TRUE(WriteProfileString(file_, "NoSuchSection", std::nullopt, std::nullopt));
    // Only the front is compared: if the junk had no final line ending, the write added one, and
    // the delete need not take it back.
    EXPECT_EQ(ReadFile(file_).substr(0, junk.size()), junk);
}

// The large cases are about one megabyte each and stress different paths: one huge line, a header
// that is never closed, and a million empty lines. Work that grows with the square of the input
// would show up as a very slow test.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileJunkTest,
                         ::testing::Values(JunkCase{"Nuls", std::string(1 << 20, '\0')},
                                           JunkCase{"OneLongLine", std::string("[S]\n").append(1 << 20, 'A')},
                                           JunkCase{"LongSectionHeader",
                                                    std::string("[").append(1 << 20, '=')},
                                           JunkCase{"ManyEmptyLines", std::string(1 << 20, '\n')},
                                           JunkCase{"Random", RandomJunk(1 << 18)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileDocumentTest, RoundTripsAndRefusesOversizedInput) {
    // The s suffix keeps the NUL bytes, which a plain literal would lose along with everything
    // after the first. The text mixes a byte order mark, CRLF, a lone LF and a lone CR right
    // before a CRLF; all of it must come back unchanged.
    const std::string bytes = "\xef\xbb\xbf; bom\r\n[A]\n\0x=\0\r\r\n"s;
    const auto document = ProfileDocument::Parse(bytes);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Serialize(), bytes);
    // Parse enforces the limit itself, so bytes that do not come from a file are bound by it too.
    EXPECT_FALSE(ProfileDocument::Parse(std::string(ProfileDocument::kMaxBytes + 1, ' ')));
}

}  // namespace
}  // namespace tavro::host

// The setup description reader and the expanding copy.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "installer/errors.h"
#include "installer/file_copy.h"
#include "installer/installer_harness.h"
#include "installer/setup_ini.h"

namespace fs = std::filesystem;
using namespace tavro::installer;

namespace {

TEST(SetupInteger, DecimalAndTheThreeHexadecimalPrefixes) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // An empty value means the text is refused. Hexadecimal fills 32 bits and may turn negative,
    // so 0xFFFFFFFF is -1, while 0x100000000 needs a 33rd bit. Decimal stops at the signed range:
    // 2147483647 is read and 2147483648 is not.
    const Case cases[] = {{"12", 12},         {" 7", 7},     {"-3", -3},          {"0x1F", 31},
                          {"0X1f", 31},       {"$ff", 255},  {"0xFFFFFFFF", -1},  {"2147483647", 2147483647},
                          {"2147483648", {}}, {"12abc", {}}, {"abc", {}},         {"", {}},
                          {"0x", {}},         {"$", {}},     {"0x100000000", {}}, {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(ParseSetupInteger(c.text), c.value) << c.text;
}

TEST(SetupDescription, EntriesDefaultsAndCuts) {
    installer_test::Medium m;
    // The sections and keys are written in another case than they are asked for below, since
    // lookups ignore case. SIZE holds no number, so reading it gives the caller's default of 5.
    m.SetupIni("[general]\nnumdisks=$2\nSIZE=junk\nlong=" + std::string(2000, 'v') +
               "\n[DISK1]\nA.TXT=i\nEMPTY=\nB.TXT=s\na.txt=w\nNOEQUALS\n");
    SetupIni ini(m.med() / "SETUP.INI");
    EXPECT_EQ(ini.ReadInteger("GENERAL", "NUMDISKS", 1), 2);
    EXPECT_EQ(ini.ReadInteger("GENERAL", "SIZE", 5), 5);
    EXPECT_EQ(ini.ReadInteger("GENERAL", "MISSING", 1), 1);
    // The 2000 characters are cut to 1023.
    EXPECT_EQ(ini.ReadString("GENERAL", "long").size(), 1023u);
    const std::vector<SetupEntry> entries = ini.ReadSectionValues("disk1");
    // Two of the five lines remain: EMPTY has no value, NOEQUALS has no equals sign, and a.txt is
    // A.TXT again. The others keep their order.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "A.TXT");
    EXPECT_EQ(entries[0].value, "i");  // the first value of a key that occurs twice
    EXPECT_EQ(entries[1].key, "B.TXT");
    // A changed file is read again.
    m.SetupIni("[GENERAL]\nNUMDISKS=7\n");
    EXPECT_EQ(ini.ReadInteger("GENERAL", "NUMDISKS", 1), 7);
}

TEST(PathHelpers, SeparatorsAndPlainNames) {
    EXPECT_EQ(AddDirSeparator("/a"), "/a/");
    // A text of 255 characters is returned without a separator, as there is no room for one more.
    EXPECT_EQ(AddDirSeparator(std::string(255, 'x')), std::string(255, 'x'));
    EXPECT_EQ(DropDirSeparator("/a/"), "/a");
    EXPECT_EQ(DropDirSeparator("c:\\a\\"), "c:\\a");
    EXPECT_EQ(DropDirSeparator("/a"), "/a");
    // These would name a folder, climb out of one or carry a path, so none of them passes as a
    // file name.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/abs"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("README.TXT"));
}

class Copy : public ::testing::Test {
  protected:
    void SetUp() override {
        // Six characters repeat, shifted by 0, 1 or 2 in stretches of 997, so the data packs well
        // without being uniform. At i = 997 the pattern gives 'b' and the shift 1, which makes
        // 'c'.
        for (int i = 0; i < 20000; ++i) data += static_cast<char>("abcab\n"[i % 6] + (i / 997) % 3);
        m.Write("plain.bin", data);
        m.Write("packed.bin", data);
        // mscompress must be installed. It writes packed.bin_ beside the file, and a failure here
        // keeps the test body from running.
        ASSERT_EQ(
            std::system(("mscompress " + (m.root() / "packed.bin").string() + " >/dev/null 2>&1").c_str()),
            0);
        packed = m.Read("packed.bin_");
    }
    std::string P(const char* name) const { return (m.root() / name).string(); }
    installer_test::Medium m;
    std::string data;
    std::string packed;
};

TEST_F(Copy, PlainAndCompressedFiles) {
    CopyFileExpanded(P("plain.bin"), P("out1"));
    EXPECT_EQ(m.Read("out1"), data);
    // Makes sure the packed file really is smaller, so that the copy below has something to
    // expand.
    ASSERT_LT(packed.size(), data.size());
    CopyFileExpanded(P("packed.bin_"), P("out2"));
    EXPECT_EQ(m.Read("out2"), data);
}

TEST_F(Copy, ProgressReachesTheExpandedSize) {
    for (const char* name : {"plain.bin", "packed.bin_"}) {
        uint64_t last = 0, total = 0;
        // Progress counts expanded bytes, so a packed file reports the same total as the plain
        // one. The count may not fall, and since last starts at 0, a copy that reports nothing
        // fails below.
        CopyFileExpanded(P(name), P("out"), [&](uint64_t bytes, uint64_t size) {
            EXPECT_GE(bytes, last);
            last = bytes;
            total = size;
        });
        EXPECT_EQ(last, data.size()) << name;
        EXPECT_EQ(total, data.size()) << name;
    }
}

TEST_F(Copy, FailuresNameTheirPathAndLeaveNoPartialFile) {
    // Turns the outcome into text: the error's message, or "copied". Another kind of exception
    // passes through and fails the test.
    auto message = [&](const std::string& from, const std::string& to) {
        try {
            CopyFileExpanded(from, to);
        } catch (const EInOutError& e) {
            return std::string(e.what());
        }
        return std::string("copied");
    };
    EXPECT_EQ(message(P("nothing"), P("o")), "Error opening source file \"" + P("nothing") + "\"");
    EXPECT_EQ(message(P("plain.bin"), P("no/dir/o")),
              "Error opening destination file \"" + P("no/dir/o") + "\"");
    // A truncated and a corrupt compressed file.
    m.Write("short.bi_", packed.substr(0, packed.size() / 2));
    // The damage is in the data, so the message names the source and not the target.
    EXPECT_EQ(message(P("short.bi_"), P("o3")), "Error copying file \"" + P("short.bi_") + "\"");
    EXPECT_FALSE(fs::exists(m.root() / "o3"));
    // Ten bytes end inside the header, so the failure comes before there is anything to expand.
    m.Write("header.bi_", packed.substr(0, 10));
    EXPECT_EQ(message(P("header.bi_"), P("o4")), "Error copying file \"" + P("header.bi_") + "\"");
    // A failed copy leaves the old target as it was and no temporary file.
    m.Write("o5", "old");
    // The new content is gathered in a temporary file and takes the target's name when complete,
    // so a failure partway doesn't reach the old file.
    EXPECT_EQ(message(P("short.bi_"), P("o5")), "Error copying file \"" + P("short.bi_") + "\"");
    EXPECT_EQ(m.Read("o5"), "old");
    for (const auto& entry : fs::directory_iterator(m.root()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tavro-")) << entry.path();
    // A link under the target's name, symbolic or hard, is replaced, never written through.
    m.Write("victim", "keep");
    fs::create_symlink(m.root() / "victim", m.root() / "link");
    fs::create_hard_link(m.root() / "victim", m.root() / "hard");
    // Both names lead to victim. After the copies they hold the new data in files of their own,
    // and victim still reads "keep".
    EXPECT_EQ(message(P("plain.bin"), P("link")), "copied");
    EXPECT_EQ(message(P("plain.bin"), P("hard")), "copied");
    EXPECT_EQ(m.Read("victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(m.root() / "link"));
    EXPECT_EQ(m.Read("link"), data);
    EXPECT_EQ(m.Read("hard"), data);
    // A directory under the target's name is not replaced.
    fs::create_directories(m.root() / "adir");
    EXPECT_EQ(message(P("plain.bin"), P("adir")), "Error opening destination file \"" + P("adir") + "\"");
    // A read-only target directory.
    fs::create_directories(m.root() / "ro");
    fs::permissions(m.root() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits don't hold back root, so the refusal can be expected just for other users.
    if (geteuid() != 0) {
        EXPECT_EQ(message(P("plain.bin"), P("ro/x")), "Error opening destination file \"" + P("ro/x") + "\"");
    }
}

// Debian's mscompress ends an empty file with one stray literal; the file is the length its header says.
TEST_F(Copy, CompressedFilesAreTheLengthTheirHeaderGives) {
    // An empty file, and 37 characters with no repeats to pack, so the length has to come from the
    // header.
    for (const std::string& content :
         {std::string(), std::string("abcdefghijklmnopqrstuvwxyz0123456789\n")}) {
        m.Write("small.txt", content);
        // Clears the packed file of the round before, so mscompress doesn't meet an existing one.
        fs::remove(m.root() / "small.txt_");
        ASSERT_EQ(
            std::system(("mscompress " + (m.root() / "small.txt").string() + " >/dev/null 2>&1").c_str()), 0);
        CopyFileExpanded(P("small.txt_"), P("small.out"));
        EXPECT_EQ(m.Read("small.out"), content);
    }
}

TEST(SetupPaths, ShiftJisNamesBecomeUtf8AndOnlyRealSeparatorsSplit) {
    struct Case {
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x83\x5C\x83\x74\x83\x67\\\x83\x51\x81\x5B\x83\x80", "ソフト/ゲーム"},
        {"Games\\Quorvane", "Games/Quorvane"},
        {"\x90\xE0\x96\xBE.TXT", "説明.TXT"},
        {"ゲーム\\data", "ゲーム/data"},  // a medium written in UTF-8 already
        {"", ""},
    };
    // The second byte of the first character has the value of a backslash. Splitting byte by byte
    // would cut the name there, but the result has one slash, from the real separator.
    for (const Case& c : cases) EXPECT_EQ(SetupPathText(c.cp932), c.utf8) << c.utf8;
    // A UTF-8 path is a path of this machine whatever its bytes.
    EXPECT_EQ(HostPath("/tmp/ゲーム\\ソフト"), fs::path("/tmp/ゲーム/ソフト"));
}

TEST(DriveTypes, ForcedTypesApplyBelowTheirPath) {
    DriveInfo drives;
    drives.Force("/mnt/cd", DriveType::kCdRom);
    drives.Force("/mnt/cd/inner", DriveType::kFixed);
    // Both forced paths cover /mnt/cd/inner, and the deeper one decides: x/y is a CD-ROM path,
    // inner/z a fixed one.
    EXPECT_EQ(drives.TypeOf("/mnt/cd/x/y"), DriveType::kCdRom);
    EXPECT_EQ(drives.TypeOf("/mnt/cd/inner/z"), DriveType::kFixed);
    EXPECT_EQ(drives.TypeOf("/proc/self"), DriveType::kFixed);
    EXPECT_EQ(ParseDriveType("ramdisk"), DriveType::kRamDisk);
    // A type can be given by number as well as by name; an unknown name gives no value.
    EXPECT_EQ(ParseDriveType("4"), DriveType::kRemote);
    EXPECT_EQ(ParseDriveType("floppy"), std::nullopt);
    // A path that doesn't exist still gives a size of zero or more, not a negative error value.
    EXPECT_GT(drives.FreeBytes("/definitely/not/there"), -1);
}

}  // namespace

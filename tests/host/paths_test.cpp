/*
 * Checks how stored Windows names become host paths and how those are then matched to what is on
 * disk. The two steps are separate: mapping works on the text and the drive table, and the
 * existing-file lookup afterwards finds the real spelling. The drive table is shared by the whole
 * process, so tests set or clear the letters they depend on before using them.
 */
#include "platform/host/paths.h"

#include <gtest/gtest.h>

#include "host/scoped_env.h"
#include "support/test_support.h"

namespace tavro::host {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

TEST(WindowsDirectoryTest, TakesTheFirstSourceThatIsSet) {
    // The sources differ in what is added: the option and TAVRO_WINDIR are used as they are,
    // XDG_CONFIG_HOME gets /tavro and HOME gets /.config/tavro. An empty or relative value falls
    // through to the next source instead of failing.
    const struct {
        const char* name;
        std::optional<fs::path> overrideDir;
        std::optional<std::string> windir;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    } cases[] = {
        {"option first", fs::path("/opt/win"), "/env/win", "/xdg", "/home/u", "/opt/win"},
        {"then TAVRO_WINDIR", std::nullopt, "/env/win", "/xdg", "/home/u", "/env/win"},
        {"empty TAVRO_WINDIR is not set", std::nullopt, "", "/xdg", "/home/u", "/xdg/tavro"},
        {"then XDG_CONFIG_HOME", std::nullopt, std::nullopt, "/xdg", "/home/u", "/xdg/tavro"},
        {"relative XDG_CONFIG_HOME ignored", std::nullopt, std::nullopt, "xdg", "/home/u",
         "/home/u/.config/tavro"},
        {"then HOME", std::nullopt, std::nullopt, std::nullopt, "/home/u", "/home/u/.config/tavro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv windir("TAVRO_WINDIR", c.windir);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(WindowsDirectory(c.overrideDir), c.expected);
    }
    EXPECT_EQ(SystemDirectory("/w"), fs::path("/w/system"));
}

TEST(MapWindowsPathTest, MapsStoredNamesToHostPaths) {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    ASSERT_TRUE(SetDriveMap('c', "/mnt/cdrom"));
    // An empty path removes a mapping, so A falls back to the user's own folder whatever another
    // test left behind.
    ASSERT_TRUE(SetDriveMap('A', {}));
    // In Shift-JIS the second byte of ソ (0x83 0x5C) and of 表 (0x95 0x5C) equals a backslash, so
    // splitting byte by byte would cut these names in two. The NUL case passes its length, 11,
    // because a plain literal would end at the NUL before the mapping ever saw the rest.
    const struct {
        const char* name;
        std::string windows;
        fs::path expected;
    } cases[] = {
        {"relative with backslashes", "DATA\\FILE.DAT", "/base/DATA/FILE.DAT"},
        {"relative with slashes", "data/file.dat", "/base/data/file.dat"},
        {"doubled separators", "DATA\\\\FILE.DAT", "/base/DATA/FILE.DAT"},
        {"rooted", "\\SAVE\\S1.DAT", "/SAVE/S1.DAT"},
        {"unmapped drive in the user's folder", "A:\\9999\\", "/data/tavro/drives/a/9999/"},
        {"mapped drive", "C:\\GAME\\X.DAT", "/mnt/cdrom/GAME/X.DAT"},
        {"drive letter in any case", "c:\\game", "/mnt/cdrom/game"},
        {"drive alone", "C:", "/mnt/cdrom"},
        {"drive root", "C:\\", "/mnt/cdrom/"},
        {"drive-relative name", "C:X.DAT", "/mnt/cdrom/X.DAT"},
        {"trailing separator kept", "SAVE\\", "/base/SAVE/"},
        {"dot names kept", ".\\a\\..\\b", "/base/./a/../b"},
        {"Shift-JIS names become UTF-8", "\x83\x5C\x83\x74\x83\x67\\\x95\x5C.txt", "/base/ソフト/表.txt"},
        {"name that does not convert keeps its bytes", "X\\\x80\xFF.DAT", "/base/X/\x80\xFF.DAT"},
        {"ends at NUL", std::string("A.DAT\0\\..\\B", 11), "/base/A.DAT"},
        {"empty is the base", "", "/base"},
        {"native path unchanged", "/home/u/ゲーム/a.dat", "/home/u/ゲーム/a.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as strings because path equality ignores doubled separators, and the exact
        // separators are part of what is checked here.
        EXPECT_EQ(MapWindowsPath(c.windows, "/base").string(), c.expected.string());
    }
    // Set as 'c' above and cleared as 'C': both cases share one entry, and the path falls back to
    // the user's folder at once.
    SetDriveMap('C', {});
    EXPECT_EQ(MapWindowsPath("C:\\GAME", "/base"), fs::path("/data/tavro/drives/c/GAME"));
    EXPECT_FALSE(SetDriveMap('1', "/x"));
}

// Every drive letter lands in a folder: the one set for it, else the user's own, and no name of the path
// leads out of it.
TEST(MapWindowsPathTest, DriveLettersStayInTheirFolders) {
    ASSERT_TRUE(SetDriveMap('D', "/srv/d"));
    ASSERT_TRUE(SetDriveMap('A', {}));
    ASSERT_TRUE(SetDriveMap('z', {}));
    // Behind a drive letter the dot names are worked out, unlike in relative names, which keep
    // them. In A:\9999\..\..\x the first '..' takes away 9999 and the second finds nothing left to
    // take, so x lands directly in the drive's folder. The same holds for a mapped drive.
    const struct {
        const char* name;
        std::optional<std::string> xdg;
        std::string windows;
        std::string expected;
    } cases[] = {
        {"unmapped letter, lower-case folder", "/data", "A:\\9999\\", "/data/tavro/drives/a/9999/"},
        {"a small letter is the same drive", "/data", "a:\\9999\\S1", "/data/tavro/drives/a/9999/S1"},
        {"the last letter", "/data", "Z:\\X", "/data/tavro/drives/z/X"},
        {"drive-relative name", "/data", "A:SAVE", "/data/tavro/drives/a/SAVE"},
        {"drive alone", "/data", "A:", "/data/tavro/drives/a"},
        {"no XDG_DATA_HOME: the home's share folder", std::nullopt, "A:\\9999\\",
         "/home/u/.local/share/tavro/drives/a/9999/"},
        {"a relative XDG_DATA_HOME is ignored", "rel", "A:\\X", "/home/u/.local/share/tavro/drives/a/X"},
        {"mapped letter in either case", "/data", "d:\\GAME\\X", "/srv/d/GAME/X"},
        {"dot names are taken by name", "/data", "A:\\.\\b\\..\\c", "/data/tavro/drives/a/c"},
        {"'..' at the drive's root stays there", "/data", "A:\\..\\..\\etc\\passwd",
         "/data/tavro/drives/a/etc/passwd"},
        {"'..' below the root goes up one name", "/data", "A:\\9999\\..\\..\\x", "/data/tavro/drives/a/x"},
        {"on a mapped drive too", "/data", "D:..\\..\\x", "/srv/d/x"},
        {"trailing '..' keeps the separator", "/data", "A:\\9999\\..\\", "/data/tavro/drives/a/"},
        {"slashes work as backslashes", "/data", "A:/../x/", "/data/tavro/drives/a/x/"},
    };
    // Set for the whole test, since the cases with a missing or relative XDG_DATA_HOME fall back
    // to it.
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv data("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(MapWindowsPath(c.windows, "/base").string(), c.expected);
    }
    ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(DriveFolderOf("a:\\9999\\"), fs::path("/data/tavro/drives/a"));
    EXPECT_EQ(DriveFolderOf("D:x"), fs::path("/srv/d"));
    // A rooted name without a letter belongs to no drive, and a digit is no drive letter; both
    // give nullopt, not a default folder.
    EXPECT_EQ(DriveFolderOf("\\9999\\"), std::nullopt);
    EXPECT_EQ(DriveFolderOf("1:\\x"), std::nullopt);
    EXPECT_TRUE(IsMappedDrive('d'));
    // Having a folder is not the same as being mapped: A has its fallback folder, yet no entry was
    // set for it.
    EXPECT_FALSE(IsMappedDrive('A'));
    SetDriveMap('D', {});
}

TEST(MapWindowsPathTest, ParsesTheDriveList) {
    using Entries = std::vector<std::pair<char, fs::path>>;
    EXPECT_EQ(ParseDriveList("C=/some/dir;d=/other"), (Entries{{'C', "/some/dir"}, {'D', "/other"}}));
    // Bad entries are skipped one by one and do not spoil the rest: C has no '=', 1 is no letter
    // and E has no path, which leaves F. Empty entries between semicolons do no harm.
    EXPECT_EQ(ParseDriveList(";;C;1=/x;E=;F=/f;"), (Entries{{'F', "/f"}}));
    EXPECT_EQ(ParseDriveList(""), Entries{});
}

// Gives each test a fresh tree with one file, Data/Sub/File.TXT. The names mix upper and lower
// case so that an all-lower or all-upper request has to be matched at each level. The tests need a
// file system that tells case apart.
class FindExistingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "Data" / "Sub");
        WriteFile(dir_ / "Data" / "Sub" / "File.TXT", "x");
    }
    fs::path At(const std::string& relative) const { return dir_.path() / relative; }

    TempDir dir_;
};

TEST_F(FindExistingTest, MatchesEveryNameWithoutRegardToCase) {
    // Dot names and a trailing slash are kept in the answer, while the real names around them take
    // their spelling on disk, so Sub is corrected on both sides of '..'. A path that goes on below
    // a file finds nothing.
    const struct {
        const char* asked;
        std::optional<const char*> found;
    } cases[] = {
        {"Data/Sub/File.TXT", "Data/Sub/File.TXT"},
        {"data/sub/file.txt", "Data/Sub/File.TXT"},
        {"DATA/SUB/FILE.TXT", "Data/Sub/File.TXT"},
        {"dAtA/Sub/fILE.txt", "Data/Sub/File.TXT"},
        {"data/sub/", "Data/Sub/"},
        {"data/./sub/../SUB/file.txt", "Data/./Sub/../Sub/File.TXT"},
        {"data/sub/missing.txt", std::nullopt},
        {"data/nosub/file.txt", std::nullopt},
        {"data/sub/file.txt/more", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto found = FindExisting(At(c.asked));
        if (c.found) {
            EXPECT_EQ(found, At(*c.found));
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
    EXPECT_EQ(FindExisting(fs::path()), std::nullopt);
}

TEST_F(FindExistingTest, PrefersAnExactMatch) {
    WriteFile(At("Data/Sub/FILE.TXT"), "upper");
    WriteFile(At("Data/Sub/file.txt"), "lower");
    EXPECT_EQ(FindExisting(At("Data/Sub/FILE.TXT")), At("Data/Sub/FILE.TXT"));
    EXPECT_EQ(FindExisting(At("data/sub/file.txt")), At("Data/Sub/file.txt"));
    EXPECT_EQ(FindExisting(At("data/sub/File.TXT")), At("Data/Sub/File.TXT"));
    // No exact match: the same one every time, whatever the directory's order.
    EXPECT_EQ(FindExisting(At("data/sub/FiLe.TxT")), At("Data/Sub/FILE.TXT"));
}

TEST_F(FindExistingTest, ResolvesRelativePaths) {
    fs::path old = fs::current_path();
    fs::current_path(dir_.path());
    auto found = FindExisting("data/sub/file.txt");
    auto created = ResolveForCreate("data/new.txt");
    // The old directory is restored before the checks, so a failed one cannot leave the process
    // inside a scratch directory that is about to go. The results stay relative to the directory
    // in force at the call.
    fs::current_path(old);
    EXPECT_EQ(found, fs::path("Data/Sub/File.TXT"));
    EXPECT_EQ(created, fs::path("Data/new.txt"));
}

TEST_F(FindExistingTest, ResolveForCreateKeepsTheNewNames) {
    // Names that exist take their spelling on disk; from the first missing name on, the asked
    // spelling is kept. DATA/NewDir/Deeper/new.txt therefore changes in its first name only.
    const struct {
        const char* asked;
        const char* resolved;
    } cases[] = {
        {"data/sub/new.txt", "Data/Sub/new.txt"},
        {"DATA/NewDir/Deeper/new.txt", "Data/NewDir/Deeper/new.txt"},
        {"data/sub/file.txt", "Data/Sub/File.TXT"},
        {"data/sub/newdir/", "Data/Sub/newdir/"},
        {"other/data/x", "other/data/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(ResolveForCreate(At(c.asked)), At(c.resolved));
    }
}

TEST_F(FindExistingTest, FindsAMappedShiftJisName) {
    fs::create_directories(At("セーブ"));
    WriteFile(At("セーブ/Slot1.DAT"), "s");
    // Mapping turns the bytes into UTF-8 but leaves SLOT1.DAT in capitals; FindExisting then
    // supplies Slot1.DAT. Neither step alone would reach the file.
    auto mapped = MapWindowsPath("\x83\x5A\x81\x5B\x83\x75\\SLOT1.DAT", dir_.path());
    EXPECT_EQ(FindExisting(mapped), At("セーブ/Slot1.DAT"));
}

}  // namespace
}  // namespace tavro::host

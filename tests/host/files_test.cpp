/*
 * Checks file access, atomic replacement, folder making and file times against real files in
 * scratch directories. Most tests make a name in one case and ask for it in another, then read the
 * bytes or list the directory independently of the code under test. The listings show both a
 * leftover temporary file and a second file made under the asked spelling.
 */
#include "platform/host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>

#include "host/scoped_env.h"
#include "support/test_support.h"

namespace tavro::host {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Sorted because directory iteration has no fixed order. It lists one level only, so what lies in
// subfolders does not show.
std::vector<std::string> Names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The span only views the text, so the text must outlive the call it is passed to; the string
// literals used here do.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(FileTest, ReadsFoundWithoutRegardToCase) {
    TempDir dir;
    fs::create_directories(dir / "Data");
    WriteFile(dir / "Data" / "Scene.DAT", "0123456789");
    auto file = File::OpenRead(dir / "data" / "scene.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_TRUE(file->Seek(7));
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 3u);  // stops at the end
    EXPECT_EQ(std::string(buffer, 3), "789");
    // At the end a read gives 0 bytes and leaves the position at 10, the size of the file.
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file->Tell(), 10u);
    EXPECT_FALSE(File::OpenRead(dir / "data" / "missing.dat"));
}

TEST(FileTest, OpensOnlyRegularFiles) {
    TempDir dir;
    fs::create_directories(dir / "Folder");
    ASSERT_EQ(mkfifo((dir / "Pipe").c_str(), 0600), 0);
    // A FIFO with no writer would block an ordinary open.
    EXPECT_FALSE(File::OpenRead(dir / "pipe"));
    // On Linux a read-write open of a FIFO succeeds without a partner, so the refusal has to come
    // from a check of the file type.
    EXPECT_FALSE(File::OpenReadWrite(dir / "pipe"));
    EXPECT_FALSE(File::Create(dir / "pipe"));
    EXPECT_FALSE(File::OpenRead(dir / "folder"));
    EXPECT_FALSE(File::Create(dir / "folder"));
}

TEST(FileTest, ReadWriteKeepsAndCreateEmpties) {
    TempDir dir;
    WriteFile(dir / "SAVE.DAT", "abcdef");
    {
        // The inner scope destroys the File before the content is read back by another route. Two
        // bytes written at offset 2 turn abcdef into abXYef; the other four must survive, which
        // shows that opening did not truncate.
        auto file = File::OpenReadWrite(dir / "save.dat");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Seek(2));
        EXPECT_TRUE(file->Write("XY", 2));
    }
    EXPECT_EQ(ReadFile(dir / "SAVE.DAT"), "abXYef");
    // Opening for read and write does not create; the listing further down would show a stray
    // new.dat.
    EXPECT_FALSE(File::OpenReadWrite(dir / "new.dat"));
    {
        // The existing file in another case is the one made empty, as on a FAT disk.
        auto file = File::Create(dir / "save.dat");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->Write("1", 1));
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SAVE.DAT"});
    EXPECT_EQ(ReadFile(dir / "SAVE.DAT"), "1");
}

TEST(FileTest, ReadsWholeFilesWithinALimit) {
    TempDir dir;
    const std::string content(200000, 'q');
    WriteFile(dir / "Big.bin", content);
    auto bytes = ReadWholeFile(dir / "big.bin");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    // The limit is inclusive: 199999 refuses the 200000 bytes outright instead of giving a
    // shortened result, and 200000 accepts them.
    EXPECT_FALSE(ReadWholeFile(dir / "big.bin", content.size() - 1));
    EXPECT_TRUE(ReadWholeFile(dir / "big.bin", content.size()));
    WriteFile(dir / "empty", "");
    // An empty file gives an empty vector, not nullopt, so callers can tell it from a failure.
    EXPECT_EQ(ReadWholeFile(dir / "empty"), std::vector<uint8_t>{});
}

TEST(WriteFileAtomicTest, ReplacesContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir / "new.ini", Bytes("first")));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "first");

    // The old content is longer than the new, so an overwrite without truncation would leave a
    // tail. The mode differs from owner-only, so a replacement file has to be given the old file's
    // permissions.
    WriteFile(dir / "Game.INI", "old content that is longer");
    fs::permissions(dir / "Game.INI", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomic(dir / "game.ini", Bytes("new")));
    EXPECT_EQ(ReadFile(dir / "Game.INI"), "new");
    EXPECT_EQ(fs::status(dir / "Game.INI").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Game.INI", "new.ini"}));
}

TEST(WriteFileAtomicTest, WritesThroughASymbolicLink) {
    TempDir dir;
    fs::create_directories(dir / "real");
    WriteFile(dir / "real" / "game.ini", "old");
    fs::create_symlink(dir / "real" / "game.ini", dir / "link.ini");
    // A rename onto link.ini would replace the link itself, so the write has to go to the link's
    // target. The last check looks in the target's directory for leftovers.
    ASSERT_TRUE(WriteFileAtomic(dir / "link.ini", Bytes("new")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real" / "game.ini"), "new");
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"game.ini"});
}

TEST(WriteFileAtomicTest, FailsWithoutTouchingWhatIsThere) {
    TempDir dir;
    fs::create_directories(dir / "Folder");
    EXPECT_FALSE(WriteFileAtomic(dir / "folder", Bytes("x")));
    // The parent directory is not made on the way; MakeFolders is what makes folders.
    EXPECT_FALSE(WriteFileAtomic(dir / "missing" / "a.ini", Bytes("x")));
    EXPECT_TRUE(fs::is_empty(dir / "Folder"));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Folder"});
}

TEST(MakeFoldersTest, MakesWhatIsMissingOnlyForTheUserAndUsesWhatIsThere) {
    // Dot names are resolved before anything is made: a/./b/../c makes a and a/c but no a/b. A
    // file in the way gives the same error whether it stands in the middle of the path or at its
    // end.
    const struct {
        const char* name;
        const char* asked;
        std::vector<std::string> existing;  // folders, or "name=" for a file
        bool made;
        std::string error;
        std::vector<std::string> after;  // folders below the scratch folder afterwards
    } cases[] = {
        {"all missing", "a/b/c", {}, true, "", {"a", "a/b", "a/b/c"}},
        {"there already", "a/b", {"a", "a/b"}, true, "", {"a", "a/b"}},
        {"an existing folder in another case", "SAVE/New/", {"save"}, true, "", {"save", "save/New"}},
        {"dot names", "a/./b/../c", {}, true, "", {"a", "a/c"}},
        {"a file in a folder's place", "a/file/c", {"a", "a/file="}, false, "Not a directory", {"a"}},
        {"a file in the folder's own place", "a/file", {"a", "a/file="}, false, "Not a directory", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& e : c.existing) {
            // The mark is cut off before use, so "a/file=" makes a file a/file. The list is worked
            // through in order, so the folder a must come before it.
            if (e.back() == '=') {
                WriteFile(dir / e.substr(0, e.size() - 1), "x");
            } else {
                fs::create_directories(dir / e);
            }
        }
        std::error_code ec;
        EXPECT_EQ(MakeFolders(dir / c.asked, 0700, ec), c.made);
        EXPECT_EQ(ec ? ec.message() : "", c.error);
        std::vector<std::string> folders;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (!entry.is_directory()) continue;
            folders.push_back(entry.path().lexically_relative(dir.path()).string());
            struct stat st {};
            ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
            // Only the folders made here are the user's alone.
            if (std::find(c.existing.begin(), c.existing.end(), folders.back()) == c.existing.end()) {
                // Folders set up by the test get their mode from the umask and are left out. For
                // the others no group or other bit may be set, parents included and not just the
                // last folder.
                EXPECT_EQ(st.st_mode & 077, 0u) << folders.back();
            }
        }
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.after);
    }
}

TEST(FileTimeTest, TellsTheModificationTime) {
    TempDir dir;
    WriteFile(dir / "Stamp.DAT", "x");
    // The first entry is the access time and the second the modification time.
    const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes((dir / "Stamp.DAT").c_str(), times), 0);
    EXPECT_EQ(ModificationTimeUnix(dir / "stamp.dat"), 1000000000);
    EXPECT_EQ(ModificationTimeUnix(dir / "missing.dat"), std::nullopt);
}

TEST(FileTimeTest, GivesDosDateAndTimeInLocalTime) {
    // The date packs years since 1980, month and day as 7, 4 and 5 bits; the time packs hours,
    // minutes and half seconds as 5, 6 and 5 bits. So 2001 gives 21, and both 40 and 41 seconds
    // give 20. In TZ strings the sign is reversed: JST-9 is nine hours east of UTC. The last value
    // is the start of 2108, one day past the range, and is held at 2107-12-31 with time 0.
    const struct {
        const char* tz;
        int64_t unixTime;
        uint16_t date;
        uint16_t time;
    } cases[] = {
        // 2001-09-09 01:46:40 UTC; odd seconds round down.
        {"UTC", 1000000000, (21 << 9) | (9 << 5) | 9, (1 << 11) | (46 << 5) | 20},
        {"UTC", 1000000001, (21 << 9) | (9 << 5) | 9, (1 << 11) | (46 << 5) | 20},
        {"JST-9", 1000000000, (21 << 9) | (9 << 5) | 9, (10 << 11) | (46 << 5) | 20},
        // 1999-12-31 15:00 UTC is already 2000 in Japan.
        {"UTC", 946652400, (19 << 9) | (12 << 5) | 31, 15 << 11},
        {"JST-9", 946652400, (20 << 9) | (1 << 5) | 1, 0},
        {"UTC", 315532800, (0 << 9) | (1 << 5) | 1, 0},
        // Outside what DOS holds: the first or last day.
        {"UTC", 0, (0 << 9) | (1 << 5) | 1, 0},
        {"UTC", 4354819200, (127 << 9) | (12 << 5) | 31, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.unixTime));
        ScopedEnv tz("TZ", c.tz);
        // The C library may keep the zone it read earlier, so it is told to read TZ again after
        // each change.
        tzset();
        EXPECT_EQ(DosDate(c.unixTime), c.date);
        EXPECT_EQ(DosTime(c.unixTime), c.time);
    }
    // The last case's ScopedEnv is gone here, so the library must read TZ once more or later tests
    // could run in that case's zone.
    tzset();
}

}  // namespace
}  // namespace tavro::host

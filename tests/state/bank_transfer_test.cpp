// Bank files of the save and load commands: their bytes, the kept tail, the other bank numbers, and the
// save directory that a name can never leave.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "engine/state/startup_data.h"
#include "platform/host/paths.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const std::string kCannotOpen = "Can't Open File : savedataF/R";

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether this process can make a file in a directory (a privileged user ignores permission bits).
bool CanCreateIn(const fs::path& directory) {
    const fs::path probe = directory / "probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe);
    return true;
}

class BankTransferTest : public GameDirFixture {
  protected:
    BankTransferTest() {
        fs::create_directory(saveDir_);
        // A Windows-style directory relative to the game directory, with its trailing backslash.
        engine_.config.saveDir = "Save\\";
        for (int v = 0; v < kVariableCount; ++v)
            engine_.script.vars[v] = static_cast<int16_t>(v * 37 - 20000);
    }

    // The bank's bytes as they are in memory now: 2 bytes a variable, low byte first.
    std::string Image(int first, int count) const {
        std::string bytes;
        for (int v = first; v < first + count; ++v) {
            const auto value = static_cast<uint16_t>(engine_.script.vars[v]);
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>(value >> 8);
        }
        return bytes;
    }

    void Save(int bank, std::string_view name) { TransferBank(engine_, bank, name, BankDirection::kWrite); }
    void Load(int bank, std::string_view name) { TransferBank(engine_, bank, name, BankDirection::kRead); }

    fs::path saveDir_ = gameDir_ / "Save";
};

struct BankCase {
    int bank;
    int first;
    int count;
};
const std::vector<BankCase> kBanks = {{0, 0, 512}, {1, 512, 512}, {2, 1024, 8}};

TEST_F(BankTransferTest, SaveWritesTheBankImageAndLoadRestoresIt) {
    for (const BankCase& b : kBanks) {
        SCOPED_TRACE(b.bank);
        const std::string name = "bank" + std::to_string(b.bank);
        const std::string image = Image(b.first, b.count);
        Save(b.bank, name);
        EXPECT_EQ(ReadFile(saveDir_ / name), image);

        for (int v = b.first; v < b.first + b.count; ++v) engine_.script.vars[v] = 0;
        Load(b.bank, name);
        EXPECT_EQ(Image(b.first, b.count), image);
    }
    EXPECT_TRUE(platform_.boxes.empty());
    // Nothing is left beside the files but the files.
    EXPECT_EQ(Entries(saveDir_), (std::vector<std::string>{"bank0", "bank1", "bank2"}));
}

TEST_F(BankTransferTest, SaveIntoALongerFileKeepsItsTail) {
    for (const BankCase& b : kBanks) {
        SCOPED_TRACE(b.bank);
        const std::string old = std::string(1000, 'a') + std::string(1000, 'z');
        WriteFile(saveDir_ / "savedataF", old);
        Save(b.bank, "savedataF");
        const std::string image = Image(b.first, b.count);
        EXPECT_EQ(ReadFile(saveDir_ / "savedataF"), image + old.substr(image.size()));
    }
    // A shorter file grows to the bank's size.
    WriteFile(saveDir_ / "savedataF", "0123456789");
    Save(0, "savedataF");
    EXPECT_EQ(ReadFile(saveDir_ / "savedataF"), Image(0, 512));
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(BankTransferTest, ExistingFileIsFoundWithoutRegardToCase) {
    WriteFile(saveDir_ / "SaveDataR", std::string(20, 'x'));
    Save(2, "SAVEDATAR");
    EXPECT_EQ(Entries(saveDir_), std::vector<std::string>{"SaveDataR"});
    EXPECT_EQ(ReadFile(saveDir_ / "SaveDataR"), Image(1024, 8) + std::string(4, 'x'));
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(BankTransferTest, OtherBankNumbersOpenOrCreateAndTransferNothing) {
    for (int bank : {3, -1, 255}) {
        SCOPED_TRACE(bank);
        fs::remove(saveDir_ / "none");
        Save(bank, "none");
        EXPECT_TRUE(fs::exists(saveDir_ / "none"));
        EXPECT_EQ(ReadFile(saveDir_ / "none"), "");

        WriteFile(saveDir_ / "kept", "old bytes");
        Save(bank, "kept");
        EXPECT_EQ(ReadFile(saveDir_ / "kept"), "old bytes");

        const auto before = engine_.script.vars;
        Load(bank, "kept");
        EXPECT_EQ(engine_.script.vars, before);
    }
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(BankTransferTest, LoadOfAShortFileFillsWhatItGot) {
    WriteFile(saveDir_ / "short", std::string("\x01\x00\x02\x00\xFF", 5));
    const auto before = engine_.script.vars;
    Load(1, "short");
    EXPECT_EQ(engine_.script.vars[512], 1);
    EXPECT_EQ(engine_.script.vars[513], 2);
    // An odd last byte replaces only the low byte.
    EXPECT_EQ(static_cast<uint16_t>(engine_.script.vars[514]),
              (static_cast<uint16_t>(before[514]) & 0xFF00) | 0xFF);
    EXPECT_EQ(engine_.script.vars[515], before[515]);
    EXPECT_EQ(engine_.script.vars[511], before[511]);
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(BankTransferTest, MissingFileOnLoadShowsTheArchiveBoxThenTheOpenMessage) {
    Load(0, "absent");
    EXPECT_EQ(platform_.BoxTexts(), (std::vector<std::string>{kCannotOpenIndex, kCannotOpen}));
    // With all ten index files present the archive has nothing to say.
    platform_.boxes.clear();
    WriteEmptyIndexesFrom(0);
    Load(0, "absent");
    EXPECT_EQ(platform_.BoxTexts(), std::vector<std::string>{kCannotOpen});
}

TEST_F(BankTransferTest, SaveDirectoryThatDoesNotExist) {
    for (const std::string dir : {"NoSuchDir\\", "Save\\NoSuchDir\\", "Save\\plain\\"}) {
        SCOPED_TRACE(dir);
        platform_.boxes.clear();
        WriteFile(saveDir_ / "plain", "a file, not a directory");
        engine_.config.saveDir = dir;
        Save(0, "savedataF");
        EXPECT_EQ(platform_.BoxTexts(), std::vector<std::string>{kCannotOpen});
    }
    EXPECT_FALSE(fs::exists(gameDir_ / "NoSuchDir"));
}

TEST_F(BankTransferTest, ReadOnlyFileOrDirectoryIsNotWritten) {
    fs::permissions(saveDir_, fs::perms::owner_read | fs::perms::owner_exec);
    const bool bitsBind = !CanCreateIn(saveDir_);
    fs::permissions(saveDir_, fs::perms::owner_all);
    if (!bitsBind) GTEST_SKIP() << "permission bits do not bind this user";

    // A read-only file in a writable directory could be renamed over; it is refused instead.
    WriteFile(saveDir_ / "locked", "locked");
    fs::permissions(saveDir_ / "locked", fs::perms::owner_read);
    Save(0, "locked");
    EXPECT_EQ(ReadFile(saveDir_ / "locked"), "locked");

    fs::permissions(saveDir_, fs::perms::owner_read | fs::perms::owner_exec);
    Save(0, "savedataF");
    fs::permissions(saveDir_, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(saveDir_ / "savedataF"));
    EXPECT_EQ(platform_.BoxTexts(), (std::vector<std::string>{kCannotOpen, kCannotOpen}));
}

TEST_F(BankTransferTest, NamesThatWouldLeaveTheSaveDirectoryAreRefused) {
    const std::vector<std::string> names = {
        "..\\escaped", "../escaped",   "sub\\..\\..\\escaped",
        "\\escaped",   "/tmp/escaped", "C:escaped",
        "C:\\escaped", "..",           "",
    };
    fs::create_directory(saveDir_ / "sub");
    const auto before = Entries(gameDir_);
    for (const std::string& name : names) {
        for (BankDirection direction : {BankDirection::kWrite, BankDirection::kRead}) {
            SCOPED_TRACE(name);
            platform_.boxes.clear();
            TransferBank(engine_, 0, name, direction);
            EXPECT_EQ(platform_.BoxTexts(), std::vector<std::string>{kCannotOpen});
        }
    }
    EXPECT_EQ(Entries(gameDir_), before);
    EXPECT_EQ(Entries(saveDir_), std::vector<std::string>{"sub"});
    // A name that goes down and stays inside is a plain file name.
    platform_.boxes.clear();
    Save(2, "sub\\inner");
    EXPECT_EQ(ReadFile(saveDir_ / "sub" / "inner"), Image(1024, 8));
    EXPECT_TRUE(platform_.boxes.empty());
}

// Runs `body` where the save directory takes no new file but `file` in it can still be written: as an
// ordinary user with the directory's write bit off; as the superuser (whom permission bits do not stop),
// in a child process that has become an unprivileged user, with the directory still the superuser's and
// the file given to that user. `body` returns whether what it checked held.
template <typename Body>
void WithDirectoryTakingNoNewFile(const fs::path& directory, const fs::path& file, Body body) {
    if (::geteuid() != 0) {
        fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
        const bool held = body();
        fs::permissions(directory, fs::perms::owner_all);
        EXPECT_TRUE(held);
        return;
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    // The folders above must let that user through.
    for (fs::path up = directory.parent_path(); up.has_relative_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        // Make sure the directory really takes no new file for this user.
        if (CanCreateIn(directory)) ::_exit(4);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(BankTransferTest, DirectoryThatTakesNoNewFileStillSavesAnExistingFile) {
    const std::string old = std::string(1000, 'a') + std::string(1000, 'z');
    WriteFile(saveDir_ / "savedataF", old);
    const std::string expected = Image(0, 512) + old.substr(1024);
    WithDirectoryTakingNoNewFile(saveDir_, saveDir_ / "savedataF", [&] {
        Save(0, "savedataF");
        return platform_.boxes.empty() && ReadFile(saveDir_ / "savedataF") == expected;
    });
    EXPECT_EQ(ReadFile(saveDir_ / "savedataF"), expected);
    EXPECT_EQ(Entries(saveDir_), std::vector<std::string>{"savedataF"});
}

// A save normally replaces the file by a new one: another hard link to the old file keeps the old bytes.
// Where the file would have to be written in place, one with other names is not written at all, since
// that would change what they show too.
TEST_F(BankTransferTest, HardLinkedSaveIsNeverChangedThroughItsOtherName) {
    const std::string old(1024, 'o');
    WriteFile(saveDir_ / "savedataF", old);
    fs::create_hard_link(saveDir_ / "savedataF", gameDir_ / "elsewhere");
    Save(0, "savedataF");
    EXPECT_EQ(ReadFile(saveDir_ / "savedataF"), Image(0, 512));
    EXPECT_EQ(ReadFile(gameDir_ / "elsewhere"), old);
    EXPECT_TRUE(platform_.boxes.empty());

    WriteFile(saveDir_ / "savedataR", old);
    fs::create_hard_link(saveDir_ / "savedataR", gameDir_ / "elsewhereR");
    WithDirectoryTakingNoNewFile(saveDir_, saveDir_ / "savedataR", [&] {
        Save(1, "savedataR");
        return platform_.BoxTexts() == std::vector<std::string>{"Can't Read/Write File : savedataR"};
    });
    EXPECT_EQ(ReadFile(saveDir_ / "savedataR"), old);
    EXPECT_EQ(ReadFile(gameDir_ / "elsewhereR"), old);
}

TEST_F(BankTransferTest, NamesNearTheFileNameLimitSave) {
    for (std::size_t length : {200u, 240u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        fs::remove(saveDir_ / name);
        Save(2, name);
        EXPECT_EQ(ReadFile(saveDir_ / name), Image(1024, 8));
        // And again over the file that is there now.
        engine_.script.vars[1024] = static_cast<int16_t>(length);
        Save(2, name);
        EXPECT_EQ(ReadFile(saveDir_ / name), Image(1024, 8));
    }
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_EQ(Entries(saveDir_).size(), 3u);
}

// A symbolic link inside the save directory, to a directory or to a file elsewhere, never lets a save
// make or change a file outside: the save is refused and nothing outside changes.
TEST_F(BankTransferTest, LinksInTheSaveDirectoryAreNeverFollowedByASave) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "victim", "outside bytes");
    fs::create_directory_symlink(outside, saveDir_ / "outdir");
    fs::create_symlink(outside / "victim", saveDir_ / "outfile");
    fs::create_symlink(outside / "new", saveDir_ / "dangling");
    fs::create_directory(saveDir_ / "sub");
    fs::create_directory_symlink(outside, saveDir_ / "sub" / "deeper");

    for (const std::string name : {"outdir\\victim", "outdir\\made", "OUTDIR\\made", "outfile", "OutFile",
                                   "dangling", "sub\\deeper\\victim", "sub/deeper/made"}) {
        for (int bank : {0, 2, 3}) {
            SCOPED_TRACE(name + " bank " + std::to_string(bank));
            platform_.boxes.clear();
            Save(bank, name);
            EXPECT_EQ(platform_.BoxTexts(), std::vector<std::string>{kCannotOpen});
        }
    }
    EXPECT_EQ(Entries(outside), std::vector<std::string>{"victim"});
    EXPECT_EQ(ReadFile(outside / "victim"), "outside bytes");
    EXPECT_TRUE(fs::is_symlink(saveDir_ / "outfile"));
    EXPECT_TRUE(fs::is_symlink(saveDir_ / "dangling"));
    // A save directory that is itself reached through a link is the player's choice and works.
    engine_.config.saveDir = "Save\\outdir\\";
    platform_.boxes.clear();
    Save(2, "inside");
    EXPECT_EQ(ReadFile(outside / "inside"), Image(1024, 8));
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(BankTransferTest, DriveLetterSaveDirectory) {
    // C: taken below the test's own directory for the length of this test.
    ASSERT_TRUE(host::SetDriveMap('C', temp_.path()));
    struct Unmap {
        ~Unmap() { host::SetDriveMap('C', {}); }
    } unmap;
    fs::create_directories(temp_ / "GAME" / "SAVE");
    engine_.config.saveDir = "C:\\GAME\\SAVE\\";
    Save(0, "savedataF");
    EXPECT_EQ(ReadFile(temp_ / "GAME" / "SAVE" / "savedataF"), Image(0, 512));
    EXPECT_TRUE(platform_.boxes.empty());
}

}  // namespace
}  // namespace tavro::test

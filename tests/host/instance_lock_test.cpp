/*
 * Checks that one lock file admits one holder at a time, and that TryAcquire tells three results
 * apart: an empty optional when another holder exists, a value that holds the lock, and a value
 * that holds nothing because the file could not be used. HolderProcess is checked beside it: it
 * reads the number from the file's text, even while the lock is held. Each test works in a TempDir
 * of its own, so the tests share no lock file.
 */
#include "platform/host/instance_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace tavro::host {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(InstanceLockTest, ASecondAcquireSeesTheFirst) {
    TempDir dir;
    const fs::path file = dir / "tavro.lock";
    auto first = InstanceLock::TryAcquire(file);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Holds());
    EXPECT_FALSE(InstanceLock::TryAcquire(file));

    // A move hands the lock on; it stays held.
    InstanceLock moved = std::move(*first);
    // Destroys the moved-from object; if it still released the lock, both checks below would fail.
    first.reset();
    EXPECT_TRUE(moved.Holds());
    EXPECT_FALSE(InstanceLock::TryAcquire(file));
}

TEST(InstanceLockTest, IsFreeAgainWhenReleased) {
    TempDir dir;
    const fs::path file = dir / "tavro.lock";
    { auto first = InstanceLock::TryAcquire(file); }
    auto again = InstanceLock::TryAcquire(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Holds());
}

TEST(InstanceLockTest, MakesTheMissingDirectories) {
    TempDir dir;
    auto lock = InstanceLock::TryAcquire(dir / "a" / "b" / "tavro.lock");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->Holds());
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "tavro.lock"));
}

TEST(InstanceLockTest, HoldsNothingWhenTheFileCannotBeMade) {
    TempDir dir;
    WriteFile(dir / "plain", "x");
    fs::create_directories(dir / "folder");
    // The first path needs a directory where a plain file stands; the second is itself a
    // directory.
    for (const fs::path& file : {dir / "plain" / "tavro.lock", dir / "folder"}) {
        SCOPED_TRACE(file.string());
        auto lock = InstanceLock::TryAcquire(file);
        ASSERT_TRUE(lock);  // not a sign of another copy
        EXPECT_FALSE(lock->Holds());
    }
}

TEST(InstanceLockTest, TheHolderLeavesItsProcessNumber) {
    TempDir dir;
    const fs::path file = dir / "tavro.lock";
    // What a holder killed long ago left is replaced whole.
    WriteFile(file, "123456789012\n");
    auto lock = InstanceLock::TryAcquire(file);
    ASSERT_TRUE(lock && lock->Holds());
    // The old text has twelve digits, more than a process number takes, so leftover digits would
    // spoil this value.
    EXPECT_EQ(InstanceLock::HolderProcess(file), static_cast<long>(::getpid()));
    // Digits with a tail, as in "12x", count as junk too.
    for (const char* junk : {"", "abc", "-5\n", "12x"}) {
        WriteFile(dir / "other.lock", junk);
        EXPECT_EQ(InstanceLock::HolderProcess(dir / "other.lock"), std::nullopt) << junk;
    }
    EXPECT_EQ(InstanceLock::HolderProcess(dir / "missing.lock"), std::nullopt);
}

TEST(InstanceLockTest, NeverWritesThroughALink) {
    TempDir dir;
    WriteFile(dir / "precious", "keep me");
    fs::create_symlink(dir / "precious", dir / "tavro.lock");
    auto lock = InstanceLock::TryAcquire(dir / "tavro.lock");
    ASSERT_TRUE(lock);  // not a sign of another copy
    EXPECT_FALSE(lock->Holds());
    EXPECT_EQ(test::ReadFile(dir / "precious"), "keep me");
    EXPECT_EQ(InstanceLock::HolderProcess(dir / "tavro.lock"), std::nullopt);
}

}  // namespace
}  // namespace tavro::host

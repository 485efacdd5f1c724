/*
 * Runs the command-line splitter on fixed strings and starts real programs from scratch
 * directories. The programs are small shell scripts that make a marker file, so a test first
 * checks the returned number and then polls for the marker. After that it polls /proc until this
 * process has no zombie child left.
 */
#include "platform/host/exec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/scoped_env.h"
#include "support/test_support.h"

namespace tavro::host {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
    using Args = std::vector<std::string>;
    const struct {
        const char* name;
        std::string line;
        Args arguments;
    } cases[] = {
        {"blanks separate", "  gamesetup.exe  /a\t/b ", {"gamesetup.exe", "/a", "/b"}},
        {"quotes group", "run \"C:\\Program Files\\x\" y", {"run", "C:\\Program Files\\x", "y"}},
        {"quotes inside an argument", "a\"b c\"d e", {"ab cd", "e"}},
        {"escaped quote inside quotes", "a \"say \\\"hi\\\"\"", {"a", "say \"hi\""}},
        {"backslashes elsewhere are themselves", "C:\\DIR\\ \\\\x", {"C:\\DIR\\", "\\\\x"}},
        {"empty quotes are an argument", "a \"\" b", {"a", "", "b"}},
        {"unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
        {"second byte 0x5C before a quote", "x \"\x83\x5C\" y", {"x", "\x83\x5C", "y"}},
        {"empty", "", {}},
        {"only blanks", " \t ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
    }
}

// A program that makes the file named by its first argument.
void WriteTouchScript(const fs::path& path) {
    WriteFile(path, "#!/bin/sh\n: > \"$1\"\n");
    fs::permissions(path, fs::perms::owner_all);
}

// The script runs as a separate process and may not have reached its redirection when StartProgram
// returns. 1000 tries of 10 ms give it about ten seconds.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// How many children of this process are zombies.
int ZombieChildren() {
    int zombies = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process can end between the listing and this open; the text is then empty, no ')' is
        // found and the entry is skipped.
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program name in parentheses may itself hold blanks or ')', so the fields are counted
        // from the last one: "42 (a) b) Z 7" gives state Z and parent 7.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        if (state == "Z" && parent == self) ++zombies;
    }
    return zombies;
}

bool WaitForNoZombies() {
    for (int i = 0; i < 1000; ++i) {
        if (ZombieChildren() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartProgramTest, FindsTheProgramBesideWithoutRegardToCase) {
    TempDir dir;
    WriteTouchScript(dir / "GAMESETUP");
    const char* names[] = {"gamesetup.exe", "GAMESETUP.EXE", "A:\\SETUP\\GameSetup.Exe", "gamesetup"};
    int n = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name gets its own marker, done0 to done3; a shared one would still be there from
        // the name before.
        fs::path done = dir / ("done" + std::to_string(n++));
        EXPECT_GE(StartProgram(std::string(name) + " \"" + done.string() + "\"", dir.path()), 32);
        EXPECT_TRUE(WaitForFile(done));
    }
    // The programs ended; none is left for this process to wait for.
    EXPECT_TRUE(WaitForNoZombies());
}

TEST(StartProgramTest, LooksOnThePathAfterTheDirectoryBeside) {
    TempDir beside;
    TempDir onPath;
    WriteTouchScript(onPath / "crtset");
    // The search has to get past an entry that does not exist before it reaches the script.
    ScopedEnv path("PATH", "/nonexistent:" + onPath.path().string());
    fs::path done = beside / "done";
    EXPECT_GE(StartProgram("CRTSET.EXE " + done.string(), beside.path()), 32);
    EXPECT_TRUE(WaitForFile(done));
    EXPECT_TRUE(WaitForNoZombies());
}

TEST(StartProgramTest, ReportsWhatWindowsReports) {
    TempDir dir;
    WriteFile(dir / "notexec", "#!/bin/sh\n");
    // Without an execute bit the file is found but cannot be run, which must give a different code
    // from a name that is not found.
    fs::permissions(dir / "notexec", fs::perms::owner_read | fs::perms::owner_write);
    ScopedEnv path("PATH", dir.path().string());
    EXPECT_EQ(StartProgram("nosuchprogram.exe", dir.path()), kExecFileNotFound);
    EXPECT_EQ(StartProgram("", dir.path()), kExecFileNotFound);
    EXPECT_EQ(StartProgram("C:\\", dir.path()), kExecFileNotFound);
    EXPECT_EQ(StartProgram("notexec.exe", dir.path()), kExecFailed);
}

TEST(StartProgramTest, KnowsItsOwnDirectory) {
    EXPECT_EQ(OwnProgramDirectory(), fs::canonical(fs::path(TAVRO_BINARY_DIR) / "tests"));
}

}  // namespace
}  // namespace tavro::host

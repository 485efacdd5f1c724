// Start-up, the memory rule, the single-instance rule, the display-mode program and shutdown.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/host/instance_lock.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

// A start script that waits for ever: Wait V[0] with V[0] = 0x7FFF, then Jump 0.
const std::vector<uint16_t> kIdleScript = {24, 0, 0x7FFF, 33, 0, 10, 6};

// Pulls the text of each message box out of the trace, in the order shown. The search string
// "text":" is 8 characters long, so adding 8 lands on the first character of the text, which then
// runs to the next double quote. Each msgbox line must therefore have a text field, and an escaped
// quote inside it would cut the result short.
std::vector<std::string> Boxes(const RunResult& r) {
    std::vector<std::string> texts;
    for (const std::string& line : EventsOf(r.trace, "msgbox")) {
        auto start = line.find("\"text\":\"") + 8;
        texts.push_back(line.substr(start, line.find('"', start) - start));
    }
    return texts;
}

// The lower edge of the memory rule: exactly 2000000 still starts, and one less, in the next test,
// does not.
TEST(Memory, TwoMillionBytesIsEnough) {
    SampleGame game(kIdleScript);
    RunResult r = game.Run({"--free-memory", "2000000", "--until", "100"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Boxes(r).empty());
    EXPECT_EQ(EventsOf(r.trace, "window").size(), 1u);
}

TEST(Memory, OneByteLessShowsTwoBoxes) {
    SampleGame game(kIdleScript);
    RunResult r = game.Run({"--free-memory", "1999999", "--until", "100"});
    // The engine's own code is 0; the program's status says the game could not start.
    EXPECT_EQ(r.exitCode, 1);
    // Comparing whole vectors checks the order of the boxes as well as their number.
    EXPECT_EQ(Boxes(r), (std::vector<std::string>{"Not enough Memory...", "Cannot Execute."}));
    EXPECT_TRUE(EventsOf(r.trace, "window").empty());
    for (const std::string& line : EventsOf(r.trace, "msgbox")) {
        // One unbroken string is matched, so the trace must write caption, icon and buttons next
        // to each other and in this order.
        EXPECT_NE(line.find("\"caption\":\"TAVRO\",\"icon\":\"exclamation\",\"buttons\":\"ok\""),
                  std::string::npos);
    }
}

TEST(Startup, WindowOpensAndClosingEndsTheEngine) {
    SampleGame game(kIdleScript);
    RunResult r = game.Run({"--until", "500"});
    EXPECT_EQ(r.exitCode, 0);
    auto windows = EventsOf(r.trace, "window");
    // An ASSERT, because windows[0] below is undefined on an empty list.
    ASSERT_EQ(windows.size(), 1u);
    // The default title, "ＴＡＶＲＯ Ver.0.00".
    EXPECT_NE(windows[0].find(
                  "\"title\":\"\xEF\xBC\xB4\xEF\xBC\xA1\xEF\xBC\xB6\xEF\xBC\xB2\xEF\xBC\xAF Ver.0.00\""),
              std::string::npos);
    auto exits = EventsOf(r.trace, "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0].find("\"code\":0"), std::string::npos);
}

TEST(Startup, SecondCopyEndsAfterTheConfiguration) {
    SampleGame game(kIdleScript);
    std::filesystem::remove(game.configFile());
    // The test process itself takes the lock and keeps it in scope during the run, which is why
    // the message expected below carries this process's own id.
    auto held = host::InstanceLock::TryAcquire(game.windir() / "TAVRO.LCK");
    ASSERT_TRUE(held.has_value());
    // The capture has to begin before the run. The text is later compared whole, so one extra line
    // on stderr fails the test.
    testing::internal::CaptureStderr();
    RunResult r = game.Run({"--until", "100", "/VELE"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exitCode, 0);
    // Headless there is no window of the first copy to show.
    EXPECT_EQ(err, "tavro: the game already runs (process " + std::to_string(::getpid()) +
                       "); switch to its window\n");
    // The switch was applied, but no window opened.
    EXPECT_EQ(EventsOf(r.trace, "profile").size(), 2u);
    EXPECT_TRUE(EventsOf(r.trace, "window").empty());
}

// The program runs only when both the build switch and Gamen are on; each of the other two cases
// turns one of them off.
TEST(DisplayModeProgram, StartedAroundTheRunOnlyWhenSwitchedOn) {
    struct Case {
        bool buildSwitch;
        int gamen;
        bool started;
    };
    for (const Case& c : {Case{true, 1, true}, Case{true, 0, false}, Case{false, 1, false}}) {
        SampleGame game(kIdleScript);
        game.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nGamen=" + std::to_string(c.gamen) +
                       "\r\n");
        RunResult r = game.Run({"--until", "100"}, c.buildSwitch);
        std::vector<std::string> order;
        // Walks the raw trace instead of calling EventsOf for each kind, because what matters is
        // how events of different kinds follow one another.
        for (const std::string& line : r.trace) {
            if (line.find("\"ev\":\"exec\"") != std::string::npos) {
                // An exec line without "crtset.exe set" counts as a reset, so an unexpected
                // command would also show up in the order and fail the comparison.
                order.push_back(line.find("crtset.exe set") != std::string::npos ? "set" : "reset");
                EXPECT_NE(line.find("\"show\":\"SW_SHOWNORMAL\""), std::string::npos);
            } else if (line.find("\"ev\":\"window\"") != std::string::npos) {
                order.push_back("window");
            } else if (line.find("\"ev\":\"exit\"") != std::string::npos) {
                order.push_back("exit");
            }
        }
        if (c.started) {
            // The mode is set before the window opens and reset before the exit event.
            EXPECT_EQ(order, (std::vector<std::string>{"set", "window", "reset", "exit"}));
        } else {
            EXPECT_EQ(order, (std::vector<std::string>{"window", "exit"}));
        }
    }
}

// A default palette whose read fails (the memory file of a process reads as an input/output error past
// its first page) is reported, and start-up goes on to the normal shutdown, which resets the display.
TEST(DisplayModeProgram, ResetAfterADefaultPaletteThatCannotBeRead) {
    SampleGame game(kIdleScript);
    game.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nGamen=1\r\nDef_Pal=/proc/self/mem\r\n");
    RunResult r = game.Run({"--until", "100"}, true);
    EXPECT_EQ(r.exitCode, 1);
    // Window events are not collected here, so the expected order says nothing about whether one
    // opened.
    std::vector<std::string> order;
    for (const std::string& line : r.trace) {
        if (line.find("\"ev\":\"exec\"") != std::string::npos) {
            order.push_back(line.find("crtset.exe set") != std::string::npos ? "set" : "reset");
        } else if (line.find("\"ev\":\"msgbox\"") != std::string::npos) {
            EXPECT_NE(line.find("\"text\":\"Cannot Read File : Default Palette\""), std::string::npos)
                << line;
            order.push_back("box");
        } else if (line.find("\"ev\":\"exit\"") != std::string::npos) {
            order.push_back("exit");
        }
    }
    // The box falls between set and reset: the failed read does not skip the reset, though the
    // exit code is 1.
    EXPECT_EQ(order, (std::vector<std::string>{"set", "box", "reset", "exit"}));
}

TEST(FatalError, BoxThenOrderlyShutdown) {
    // Code 22 has no command: the warning, then the run ends.
    SampleGame game({22});
    RunResult r = game.Run({"--until", "1000"}, true);
    EXPECT_EQ(r.exitCode, 1);
    auto debug = EventsOf(r.trace, "debug");
    ASSERT_FALSE(debug.empty());
    EXPECT_NE(debug[0].find("\"text\":\"FatalErrMsg!\""), std::string::npos);
    EXPECT_FALSE(Boxes(r).empty());
    // Exactly one exit event shows that the fatal error still passes through shutdown, and only
    // once.
    EXPECT_EQ(EventsOf(r.trace, "exit").size(), 1u);
}

TEST(FatalError, MissingStartupFileEndsStartup) {
    SampleGame game(kIdleScript);
    std::filesystem::remove(game.gameDir() / "save1.dat");
    RunResult r = game.Run({"--until", "100"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(EventsOf(r.trace, "window").empty());
    auto boxes = Boxes(r);
    ASSERT_FALSE(boxes.empty());
    // Only the last box is checked, so others may come before it. The text names the file without
    // its .dat ending.
    EXPECT_EQ(boxes.back(), "Cannot Open File : save1");
}

}  // namespace
}  // namespace tavro::test

// The engine in a real window on the display (Xvfb in CI): the window appears at the game's size with the
// game's title, shows the picture, and the engine ends cleanly when the window is closed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/sample_game.h"

namespace tavro::test {
namespace {

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(RealWindow, OpensAtTheGameSizeAndClosesCleanly) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo or import missing";
    }
    // A script that waits for ever.
    SampleGame game({24, 0, 0x7FFF, 33, 0, 10, 6});
    game.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nTitle=RealWindowTest\r\n");
    auto dir = game.gameDir();
    auto trace = dir / "trace.jsonl";
    auto shot = dir / "shot.png";
    std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    std::string script = "cd '" + dir.string() + "' && ('" + engine + "' --windir '" + game.windir().string() +
                         "' --scale 1 --until 6000 --trace '" + trace.string() +
                         "' & pid=$!; "
                         "for i in $(seq 1 50); do xwininfo -name RealWindowTest >/dev/null 2>&1 && break; sleep 0.1; "
                         "done; sleep 0.5; "
                         "xwininfo -name RealWindowTest; import -window root '" +
                         shot.string() + "'; wait $pid; echo exit=$?)";
    std::string out = Capture(script);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(Width: (\d+)\s+Height: (\d+))"))) << out;
    EXPECT_EQ(m[1], "640");
    EXPECT_EQ(m[2], "400");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;

    // The picture: the engine clears its surface to index 0, the static black.
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")));
    std::string crop = "640x400+" + m[1].str() + "+" + m[2].str();
    std::string colours = Capture("convert '" + shot.string() + "' -crop " + crop + " -unique-colors txt:- 2>&1");
    EXPECT_NE(colours.find("#000000"), std::string::npos) << colours;
    EXPECT_EQ(std::count(colours.begin(), colours.end(), '\n'), 2) << colours;

    auto lines = ReadLines(trace);
    EXPECT_EQ(EventsOf(lines, "window").size(), 1u);
    EXPECT_EQ(EventsOf(lines, "exit").size(), 1u);
}

}  // namespace
}  // namespace tavro::test

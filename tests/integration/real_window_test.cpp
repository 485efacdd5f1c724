// The engine in a real window on the display (Xvfb in CI): the window appears at the game's size with the
// game's title, shows the picture, and the engine ends cleanly when the window is closed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/sdl/sdl_images.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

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
    std::string script =
        "cd '" + dir.string() + "' && ('" + engine + "' --windir '" + game.windir().string() +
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
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")));
    std::string crop = "640x400+" + m[1].str() + "+" + m[2].str();
    std::string colours =
        Capture("convert '" + shot.string() + "' -crop " + crop + " -unique-colors txt:- 2>&1");
    EXPECT_NE(colours.find("#000000"), std::string::npos) << colours;
    EXPECT_EQ(std::count(colours.begin(), colours.end(), '\n'), 2) << colours;

    auto lines = ReadLines(trace);
    EXPECT_EQ(EventsOf(lines, "window").size(), 1u);
    EXPECT_EQ(EventsOf(lines, "exit").size(), 1u);
}

// The window shows the icon of the game's kind, one of the engine's own: kind 4 (VELE) has its own
// icon, the other kinds another.
TEST(RealWindow, ShowsTheIconOfTheGameKind) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xprop >/dev/null") != 0) GTEST_SKIP() << "xprop missing";
    std::vector<std::string> icons;
    for (const char* id : {"VELE", "KWOJ", "VELJ"}) {
        SCOPED_TRACE(id);
        SampleGame game({24, 0, 0x7FFF, 33, 0, 10, 6});
        const std::string title = std::string("IconTest") + id;
        game.SetConfig("[TAVRO]\r\nGame=" + std::string(id) + "\r\n[" + id +
                       "]\r\nAngou=0\r\nTitle=" + title + "\r\n");
        std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
        std::string script =
            "cd '" + game.gameDir().string() + "' && ('" + engine + "' --windir '" + game.windir().string() +
            "' --scale 1 --until 10000 & pid=$!; "
            "for i in $(seq 1 100); do xprop -name " +
            title +
            " -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | grep -q '= 32, 32' && break; sleep 0.1; done; "
            "xprop -name " +
            title + " -f _NET_WM_ICON 32c _NET_WM_ICON; kill $pid 2>/dev/null; wait $pid)";
        const std::string out = Capture(script);
        // Exactly the pixels of the engine's own icon for that kind.
        const auto icon = platform::sdl::BuiltInImage(std::string(id) == "KWOJ" ? "MYICON1" : "MYICON4");
        ASSERT_TRUE(icon);
        std::string expected = "_NET_WM_ICON(CARDINAL) = 32, 32";
        for (uint32_t pixel : icon->argb) expected += ", " + std::to_string(pixel);
        EXPECT_NE(out.find(expected), std::string::npos) << out.substr(0, 300);
        icons.push_back(out);
    }
    EXPECT_NE(icons[0], icons[1]);
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// The sample game in a real window shows exactly the colours the headless run dumps at the same moments,
// and its fade visibly changes the picture.
TEST(RealWindow, ShowsThePictureAndItsFade) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo or import missing";
    }
    std::filesystem::path game = std::filesystem::path(TAVRO_BINARY_DIR) / "games" / "sample";
    ASSERT_TRUE(std::filesystem::exists(game / "LIB0.LST")) << "the sample game is not built";
    TempDir temp;
    std::filesystem::copy(game / "win", temp / "win");

    // Headless: the picture at 2.2 s (the character shown) and at 4.2 s (faded to near black).
    WriteFile(temp / "input", "2200 dump " + (temp / "a.png").string() + "\n4200 dump " +
                                  (temp / "b.png").string() + "\n4300 close\n");
    ASSERT_EQ(
        RunEngineMain(
            {"--headless", "--windir", (temp / "win").string(), "--input", (temp / "input").string()}, game),
        0);

    std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    std::string title = "TAVRO sample game";
    std::string script =
        "cd '" + game.string() + "' && ('" + engine + "' --windir '" + (temp / "win").string() +
        "' --scale 1 --until 6000 & pid=$!; "
        "for i in $(seq 1 50); do xwininfo -name '" +
        title +
        "' >/dev/null 2>&1 && break; sleep 0.1; done; "
        "xwininfo -name '" +
        title + "'; sleep 1.9; import -window root '" + (temp / "ra.png").string() +
        "'; sleep 2; import -window root '" + (temp / "rb.png").string() + "'; wait $pid; echo exit=$?)";
    std::string out = Capture(script);
    ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << out;
    std::string crop = "640x400+" + m[1].str() + "+" + m[2].str();

    auto differs = [&](const std::filesystem::path& a, const std::filesystem::path& b, bool cropA) {
        std::string command = "convert ";
        if (cropA) {
            command.append("\\( '").append(a.string()).append("' -crop ").append(crop).append(" +repage \\)");
        } else {
            command.append("'").append(a.string()).append("'");
        }
        command.append(" '")
            .append(b.string())
            .append("' -compose difference -composite -format '%[fx:maxima]' info: 2>&1");
        std::string result = Capture(command);
        return result;
    };
    // The real window shows the headless picture colour for colour, before and after the fade.
    EXPECT_EQ(differs(temp / "ra.png", temp / "a.png", true), "0");
    EXPECT_EQ(differs(temp / "rb.png", temp / "b.png", true), "0");
    // And the fade changed what is shown.
    EXPECT_NE(differs(temp / "a.png", temp / "b.png", false), "0");
}

}  // namespace
}  // namespace tavro::test

// Japanese text in a real window on the display (Xvfb in CI) in the pinned 16-dot Mincho, pixel for pixel
// what the headless run dumps once the text has been typed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "integration/golden_screen.h"

using namespace std::string_literals;

namespace tavro::test::golden {
namespace {

TEST(RealWindow, ShowsJapaneseTextAsTheHeadlessRunDoes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo or import missing";
    }
    Script s;
    s.Set(1026, 20);
    s.Set(100, 0);
    s(Op::SetTextSpeed, {100});
    s(Op::OpenWindow, {0, 1, 1, 38, 10, 0});
    // 吾輩は猫である。 / 名前はまだ無い。 / Tavro 1997 ｱｲｳ
    s(Op::ShowText, {0, s.Text("\x8c\xe1\x94\x79\x82\xcd\x94\x4c\x82\xc5\x82\xa0\x82\xe9\x81\x42\x0d"
                               "\x03\x0c\x96\xbc\x91\x4f\x82\xcd\x82\xdc\x82\xbe\x96\xb3\x82\xa2\x81\x42\x0d"
                               "\x03\x0eTavro 1997 \xb1\xb2\xb3")});
    // Then it waits for ever.
    s.Set(1, 0x7FFF);
    s(Op::Wait, {1});
    s(Op::Jump, {2 * 21});

    SampleGame game(s.Words());
    game.SetConfig("[TAVRO]\r\nGame=VELJ\r\n[VELJ]\r\nMoji=0\r\nAngou=0\r\nTitle=RealWindowText\r\n");
    const auto dir = game.gameDir();
    WriteFile(dir / "input", "1000 dump " + (dir / "headless.png").string() + "\n1100 close\n");
    ASSERT_EQ(
        RunEngineMain({"--headless", "--windir", game.windir().string(), "--input", (dir / "input").string()},
                      dir),
        0);

    const std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    const auto shot = dir / "shot.png";
    const std::string script =
        "cd '" + dir.string() + "' && ('" + engine + "' --windir '" + game.windir().string() +
        "' --scale 1 --until 5000 & pid=$!; "
        "for i in $(seq 1 50); do xwininfo -name RealWindowText >/dev/null 2>&1 && break; sleep 0.1; done; "
        "sleep 1.5; xwininfo -name RealWindowText; import -window root '" +
        shot.string() + "'; wait $pid; echo exit=$?)";
    const std::string out = Capture(script);
    ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << out;
    const std::string crop = "640x400+" + m[1].str() + "+" + m[2].str();
    const std::string difference =
        Capture("convert \\( '" + shot.string() + "' -crop " + crop + " +repage \\) '" +
                (dir / "headless.png").string() +
                "' -compose difference -composite -format '%[fx:maxima]' info: 2>&1");
    EXPECT_EQ(difference, "0");
    // And there is text to compare: more than the black of the cleared surface.
    const std::string colours =
        Capture("convert '" + (dir / "headless.png").string() + "' -unique-colors txt:- 2>&1");
    EXPECT_GE(std::count(colours.begin(), colours.end(), '\n'), 4) << colours;
}

}  // namespace
}  // namespace tavro::test::golden

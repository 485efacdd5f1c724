// The player's layer in a real window on the display (Xvfb in CI): the text history (F2), the state
// browser (Shift+F4) and the menu (F1) drawn over the demo's title picture, pixel for pixel what a headless
// run of the same keys dumps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/sample_game.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

// The largest difference between a part of the screenshot and a part of the expected picture: "0" when
// they are the same.
std::string Difference(const fs::path& shot, const std::string& crop, const fs::path& expected,
                       const std::string& expectedCrop = "640x400+0+0") {
    // Each side is cropped and its canvas offset dropped by +repage, so both pictures start at 0,0
    // and are compared pixel on pixel. The difference composite leaves how far each channel is
    // apart, and fx:maxima gives the largest of these, so one pixel that is off is enough to make
    // the answer something other than "0". With stderr joined in, an error text from convert comes
    // back as the result and fails a comparison with "0".
    return Capture("convert \\( '" + shot.string() + "' -crop " + crop + " +repage \\) \\( '" +
                   expected.string() + "' -crop " + expectedCrop +
                   " +repage \\) -compose difference -composite -format '%[fx:maxima]' info: 2>&1");
}

// The demo's archive, sounds and configuration, in a game folder and a Windows folder of their own.
void CopyDemo(const fs::path& built, const fs::path& game, const fs::path& windir) {
    fs::create_directories(game);
    fs::create_directories(windir);
    // Only the archive files and the sounds are taken, and folders inside the build are not
    // walked. copy_file throws when its target is already there, so the game folder has to be a
    // fresh one for each test.
    for (const auto& entry : fs::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("LIB0.") || name.ends_with(".wav") || name.ends_with(".mid"))
            fs::copy_file(entry.path(), game / name);
    }
    // The configuration goes where --windir will point. Being a copy, it can be edited by a test
    // without touching the built demo.
    fs::copy_file(built / "win-VELE" / "VELE.INI", windir / "VELE.INI");
}

TEST(RealWindow, ShowsTheHistoryTheStateBrowserAndTheMenuOverThePicture) {
    // The headless half needs no display, but it has nothing to be compared with when there is
    // none, so the test is skipped before any folder is made.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null && "
                    "command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo, import or xdotool missing";
    }
    const fs::path built = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
    // A missing tool skips the test, but a demo that was not built fails it.
    ASSERT_TRUE(fs::exists(built / "LIB0.LST")) << "the demo game is not built (target demo_game)";
    TempDir temp;
    const fs::path game = temp / "game";
    const fs::path windir = temp / "win";
    const fs::path data = temp / "data";
    fs::create_directories(data);
    CopyDemo(built, game, windir);

    // Headless: the title's menu waits for a choice; the history (nothing said yet), then the browser.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // The old value is copied before setenv, which may overwrite or free the text that getenv
    // pointed to. After that the pointer is used only to tell a variable that was not set from one
    // that was.
    const std::string savedData = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The title has been typed well before 3.5 s, and stays as it is while the menu waits.
    WriteFile(temp / "in.input",
              "5900 dump " + (temp / "title.png").string() +
                  "\n6000 key F2 down\n6010 key F2 up\n6100 dump " + (temp / "history.png").string() +
                  "\n6200 key Escape down\n6210 key Escape up\n6300 key Shift down\n"
                  "6310 key F4 down\n6320 key F4 up\n6330 key Shift up\n6400 dump " +
                  (temp / "browser.png").string() +
                  "\n6450 key Escape down\n6460 key Escape up\n6500 key F1 down\n"
                  "6510 key F1 up\n6600 dump " +
                  (temp / "menu.png").string() + "\n6700 key Escape down\n6710 key Escape up\n");
    // The engine stops at 6800, after the last key at 6710. Each view is dumped 90 ms or more
    // after its key goes up, and Escape is sent before the next view is asked for, so that every
    // dump holds one view. Shift is held from 6300 to 6330, around the whole press of F4.
    const int headless = RunEngineMain({"--headless", "--windir", windir.string(), "--input",
                                        (temp / "in.input").string(), "--until", "6800"},
                                       game);
    // The environment belongs to the test process and outlives this test, so it is put back as it
    // was: a variable that was not set is removed again, not left empty.
    if (oldData) {
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    // Checked only now, because a failed ASSERT leaves the function at once and would skip the
    // restoring above.
    ASSERT_EQ(headless, 0);

    const std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    const std::string title = "The Keeper";
    // The engine runs in the background while the shell looks for its window by title, up to 100
    // times 0.1 s apart. The 4 s after that let the title finish typing, as it had in the headless
    // run. The same keys follow, with pauses for the engine to handle and draw them. import takes
    // the whole root window, so xwininfo has to print where the window lies. The size stays
    // 640x400 through --scale 1, without which the pixels could not match one for one.
    const std::string script =
        "cd '" + game.string() + "' && (XDG_DATA_HOME='" + data.string() + "' '" + engine + "' --windir '" +
        windir.string() +
        "' --scale 1 & pid=$!; "
        "for i in $(seq 1 100); do w=$(xdotool search --name \"" +
        title +
        "\" 2>/dev/null | tail -1); [ -n \"$w\" ] && break; sleep 0.1; done; "
        "sleep 4; xdotool windowfocus --sync $w 2>/dev/null; "
        "xdotool key --window $w F2; sleep 0.8; xwininfo -id $w; import -window root '" +
        (temp / "history-shot.png").string() +
        "'; xdotool key --window $w Escape; sleep 0.5; xdotool key --window $w shift+F4; sleep 0.8; import "
        "-window root '" +
        (temp / "browser-shot.png").string() +
        "'; xdotool key --window $w Escape; sleep 0.5; xdotool key --window $w F1; sleep 0.8; import "
        "-window root '" +
        (temp / "menu-shot.png").string() +
        "'; xdotool key --window $w Escape; sleep 0.5; xdotool key --window $w F11; sleep 0.8; import "
        "-window root '" +
        (temp / "auto-shot.png").string() + "'; kill $pid; wait $pid; echo done)";
    const std::string out = Capture(script);
    std::smatch m;
    // The match keeps iterators into the output text, so that text must live as long as the match
    // is read. ASSERT is used since the position is needed for every comparison below.
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << out;
    // With the window's corner at 5,10 this gives "640x400+5+10", the part of the root picture
    // that the game covers.
    const std::string crop = "640x400+" + m[1].str() + "+" + m[2].str();
    EXPECT_EQ(Difference(temp / "history-shot.png", crop, temp / "history.png"), "0");
    EXPECT_EQ(Difference(temp / "browser-shot.png", crop, temp / "browser.png"), "0");
    EXPECT_EQ(Difference(temp / "menu-shot.png", crop, temp / "menu.png"), "0");
    // Auto-advance on: its sign in the top-right corner over the title, which is as it was elsewhere.
    const int x = std::stoi(m[1]);
    // The corner is needed as numbers here, as the sign's part of the picture begins 520 pixels to
    // the right of it.
    const int y = std::stoi(m[2]);
    // The left 520 of the 640 columns must equal the title dumped before any key, which also shows
    // that the three views closed without leaving a trace there.
    EXPECT_EQ(Difference(temp / "auto-shot.png", "520x400+" + std::to_string(x) + "+" + std::to_string(y),
                         temp / "title.png", "520x400+0+0"),
              "0");
    // The remaining 120 columns, top 40 rows: with the window at x 5 the crop begins at 525 in the
    // screenshot and at 520 in the dump.
    EXPECT_NE(
        Difference(temp / "auto-shot.png", "120x40+" + std::to_string(x + 520) + "+" + std::to_string(y),
                   temp / "title.png", "120x40+520+0"),
        "0");
    // The two are not the same picture: each view drew its own.
    EXPECT_NE(Difference(temp / "history.png", "640x400+0+0", temp / "browser.png"), "0");
    // Comparing the headless dumps is enough, since each has been matched with its screenshot
    // above.
    EXPECT_NE(Difference(temp / "menu.png", "640x400+0+0", temp / "browser.png"), "0");
}

TEST(RealWindow, ShowsTheMenuInJapaneseAsTheHeadlessRunDoes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null && "
                    "command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo, import or xdotool missing";
    }
    const fs::path built = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
    ASSERT_TRUE(fs::exists(built / "LIB0.LST")) << "the demo game is not built (target demo_game)";
    TempDir temp;
    const fs::path game = temp / "game";
    const fs::path windir = temp / "win";
    const fs::path data = temp / "data";
    CopyDemo(built, game, windir);
    // What the runs keep in the data folder goes to the test's own.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedData = oldData ? oldData : "";
    // This time the variable stays set through both runs: the shell started below inherits it, so
    // its command line does not name the folder again.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::string ini = ReadFile(windir / "VELE.INI");
    const std::size_t moji = ini.find("Moji=1");
    // Must hold before the replace, which throws when given npos as its position.
    ASSERT_NE(moji, std::string::npos);
    ini.replace(moji, 6, "Moji=0");
    // Written once, before either run, so the headless engine and the window read the same
    // setting.
    WriteFile(windir / "VELE.INI", ini);
    WriteFile(temp / "in.input", "6000 key F1 down\n6010 key F1 up\n6100 dump " +
                                     (temp / "menu.png").string() +
                                     "\n6200 key Escape down\n6210 key Escape up\n");
    // EXPECT and not ASSERT, so that a failed run still goes on to the restoring of the
    // environment below.
    EXPECT_EQ(RunEngineMain({"--headless", "--windir", windir.string(), "--input",
                             (temp / "in.input").string(), "--until", "6300"},
                            game),
              0);
    // The window is looked for by the process number instead of its title. F1 is the only key
    // sent, and the engine is ended with the menu still open.
    const std::string script =
        "cd '" + game.string() + "' && ('" + std::string(TAVRO_BINARY_DIR) + "/tavro' --windir '" +
        windir.string() +
        "' --scale 1 & pid=$!; "
        "for i in $(seq 1 100); do w=$(xdotool search --pid $pid 2>/dev/null | tail -1); "
        "[ -n \"$w\" ] && break; sleep 0.1; done; "
        "sleep 4; xdotool windowfocus --sync $w 2>/dev/null; "
        "xdotool key --window $w F1; sleep 0.8; xwininfo -id $w; import -window root '" +
        (temp / "menu-shot.png").string() + "'; kill $pid; wait $pid; echo done)";
    const std::string out = Capture(script);
    // Only after Capture has returned, when the window's engine has been waited for and no longer
    // needs the folder.
    if (oldData) {
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << out;
    EXPECT_EQ(
        Difference(temp / "menu-shot.png", "640x400+" + m[1].str() + "+" + m[2].str(), temp / "menu.png"),
        "0");
}

TEST(RealWindow, F12WritesThePictureAtTheSizeTheWindowShowsIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null && "
                    "command -v xdotool >/dev/null && command -v identify >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo, import, identify or xdotool missing";
    }
    const fs::path built = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
    ASSERT_TRUE(fs::exists(built / "LIB0.LST")) << "the demo game is not built (target demo_game)";
    TempDir temp;
    const fs::path game = temp / "game";
    const fs::path windir = temp / "win";
    const fs::path pictures = temp / "pictures";
    CopyDemo(built, game, windir);
    // At 4:3, the window made twice as large: the picture shows at 1280×960, and so is it written.
    const std::string script =
        "cd '" + game.string() + "' && (XDG_DATA_HOME='" + (temp / "data").string() + "' XDG_PICTURES_DIR='" +
        pictures.string() + "' '" + std::string(TAVRO_BINARY_DIR) + "/tavro' --windir '" + windir.string() +
        "' --scale 1 --aspect & pid=$!; "
        "for i in $(seq 1 100); do w=$(xdotool search --pid $pid 2>/dev/null | tail -1); "
        "[ -n \"$w\" ] && break; sleep 0.1; done; "
        "sleep 4; xdotool windowsize --sync $w 1280 960; xdotool windowmove --sync $w 0 0; sleep 1; "
        "xdotool windowfocus --sync $w 2>/dev/null; xdotool key --window $w F12; sleep 0.8; xwininfo -id $w; "
        "import -window root '" +
        (temp / "shot.png").string() + "'; kill $pid; wait $pid; echo done)";
    const std::string out = Capture(script);
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code given, a folder that was never made yields an empty list instead of an
    // exception, and the count below then fails with the shell's output.
    for (const auto& entry : fs::directory_iterator(pictures / "tavro", ec)) files.push_back(entry.path());
    // One press has to give exactly one file. ASSERT guards the use of files[0] below.
    ASSERT_EQ(files.size(), 1u) << out;
    EXPECT_EQ(Capture("identify -format '%wx%h' '" + files[0].string() + "'"), "1280x960");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << out;
    // The notice of the screenshot shows over the bottom of the window, not in the file.
    EXPECT_EQ(
        Difference(temp / "shot.png", "1280x880+" + m[1].str() + "+" + m[2].str(), files[0], "1280x880+0+0"),
        "0");
}

}  // namespace
}  // namespace tavro::test

// The FLTK main form under a display, compared with golden pictures. TAVRO_UPDATE_GOLDEN=1 writes the
// pictures into tests/installer/golden/ instead of comparing.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/installer_harness.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

std::optional<Picture> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
    return p;
}

bool UpdatingGoldens() {
    const char* update = std::getenv("TAVRO_UPDATE_GOLDEN");
    return update != nullptr && update[0] == '1';
}

bool WritePng(const fs::path& file, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

// The part of a picture inside the rectangle.
Picture Crop(const Picture& p, int x, int y, int w, int h) {
    Picture out;
    out.width = w;
    out.height = h;
    for (int row = y; row < y + h; ++row) {
        const auto start = p.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * p.width + x) * 3;
        out.rgb.insert(out.rgb.end(), start, start + static_cast<std::ptrdiff_t>(w) * 3);
    }
    return out;
}

// Compares a picture with its golden file, or writes the golden file when TAVRO_UPDATE_GOLDEN=1.
void ExpectGolden(const Picture& taken, const std::string& golden, const std::string& context) {
    const fs::path goldenFile = fs::path(TAVRO_SOURCE_DIR) / "tests/installer/golden" / golden;
    if (UpdatingGoldens()) {
        fs::create_directories(goldenFile.parent_path());
        ASSERT_TRUE(WritePng(goldenFile, taken)) << goldenFile;
        return;
    }
    const std::optional<Picture> expected = ReadPng(goldenFile);
    ASSERT_TRUE(expected) << goldenFile;
    EXPECT_EQ(taken.width, expected->width) << golden << " " << context;
    EXPECT_EQ(taken.height, expected->height) << golden << " " << context;
    EXPECT_TRUE(taken.rgb == expected->rgb) << context << ": the picture differs from " << goldenFile;
}

void CheckMainForm(const char* golden, bool installed) {
    installer_test::Medium m;
    m.SetupIni("[GENERAL]\nDEFAULTDIR=Quorvane\n");
    if (installed) m.Write("win/VelE.ini", "[TAVRO]\nGAME=VELE\n");
    const fs::path shot = m.root() / "shot.png";
    const std::string cmd = "cd '" + m.root().string() + "' && '" + (m.med() / "gamesetup").string() +
                            "' --windir '" + m.win().string() + "' --screenshot '" + shot.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::optional<Picture> taken = ReadPng(shot);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->width, 458);
    EXPECT_EQ(taken->height, 280);
    ExpectGolden(*taken, golden, "--screenshot");
}

TEST(InstallerWindow, MainFormNotInstalled) {
    CheckMainForm("main_not_installed.png", false);
}

TEST(InstallerWindow, MainFormInstalled) {
    CheckMainForm("main_installed.png", true);
}

}  // namespace

namespace {

// The real window answers the pointer: "Install" opens the directory panel with the proposed path and
// "Exit" ends the program, as the trace of the running program shows.
TEST(InstallerWindow, InstallThenExitWithThePointer) {
    installer_test::Medium m;
    m.SetupIni("[GENERAL]\nDEFAULTDIR=Quorvane\n");
    const fs::path trace = m.root() / "trace.jsonl";
    m.Write("drive.sh",
            "cd '" + m.root().string() +
                "'\n"
                "XDG_DATA_HOME='" +
                (m.root() / "data").string() + "' '" + (m.med() / "gamesetup").string() + "' --windir '" +
                m.win().string() + "' --trace '" + trace.string() +
                "' &\n"
                "pid=$!\n"
                "for i in $(seq 1 100); do w=$(xdotool search --class gamesetup 2>/dev/null | tail -1); "
                "[ -n \"$w\" ] && grep -q SetUpForm '" +
                trace.string() +
                "' 2>/dev/null && break; sleep 0.1; done\n"
                "sleep 0.5\n"
                // The form's own coordinates: Install at 376,104 and Exit at 376,176, each 73x20.
                "xdotool mousemove --window \"$w\" 410 114 click 1\n"
                "sleep 0.5\n"
                "xdotool mousemove --window \"$w\" 410 186 click 1\n"
                "for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || exit 0; sleep 0.1; done\n"
                "kill $pid; exit 1\n");
    ASSERT_EQ(std::system(("bash '" + (m.root() / "drive.sh").string() + "' >/dev/null 2>&1").c_str()), 0)
        << installer_test::Slurp(trace);
    const std::string text = installer_test::Slurp(trace);
    EXPECT_NE(
        text.find(
            R"("instBut":false,"Back":false,"Next":false,"Cancel":"Cancel","height":350,"DirPanel":true)"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("ev":"exit","code":0)"), std::string::npos) << text;
}

}  // namespace

namespace {

// A program the desktop runs need, when it is not installed; empty when all are there.
std::string MissingTool() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl", "import"}) {
        const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) return tool;
    }
    return std::string();
}

// A medium whose DEFAULTDIR is Shift-JIS (ソフト\ゲーム\日本語のフォルダ\データ, where ソ ends in the byte of
// a backslash) and a home with a Japanese folder name for the chooser to list.
void JapaneseMedium(const installer_test::Medium& m, bool missingFile) {
    m.SetupIni(
        "[GENERAL]\r\nDEFAULTDIR=\x83\x5c\x83\x74\x83\x67\\\x83\x51\x81\x5b\x83\x80\\\x93\xfa\x96\x7b"
        "\x8c\xea\x82\xcc\x83\x74\x83\x48\x83\x8b\x83\x5f\\\x83\x66\x81\x5b\x83\x5e\r\nNUMDISKS=1\r\n"
        "[DISK1]\r\nA.TXT=i\r\n" +
        std::string(missingFile ? "GONE.TXT=i\r\nB.TXT=i\r\n" : "") +
        "[GAME]\r\nGAME=" + (missingFile ? "no-such-game-program" : "true") + "\r\n");
    m.Write("med/A.TXT", "a");
    m.Write("med/B.TXT", "b");
    fs::create_directories(m.root() / "日本語のフォルダ");
}

struct DesktopRun {
    fs::path out;
    std::string failure;
    std::optional<Picture> Shot(const std::string& name) const { return ReadPng(out / (name + ".png")); }
    std::string Text(const std::string& name) const { return installer_test::Slurp(out / name); }
};

// Runs desktop_flow.sh; `variant` is "", "errors" or "installed".
DesktopRun RunDesktop(const installer_test::Medium& m, const std::string& mode, const std::string& variant) {
    DesktopRun run;
    run.out = m.root() / "desktop";
    const std::string cmd = "timeout 60 bash '" + std::string(TAVRO_SOURCE_DIR) +
                            "/tests/installer/desktop_flow.sh' " + mode + " '" + m.root().string() + "' '" +
                            run.out.string() + "' " + variant + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        run.failure = "the desktop run failed: " + run.Text("failure.txt") + run.Text("stderr.txt");
    }
    return run;
}

// Where the main form stands on the 1280x1024 screen: centred, 458x280.
constexpr int kFormLeft = (1280 - 458) / 2, kFormTop = (1024 - 280) / 2;

std::array<uint8_t, 3> PixelAt(const Picture& p, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 3;
    return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

class InstallerDesktop : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (const std::string tool = MissingTool(); !tool.empty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
    }
};

// Install, Browse, OK, the copy and "Play now?", clicked and typed on the real windows: the forms stand above
// the backdrop and take the keyboard, a click on the backdrop changes nothing, the main form has its own
// entry in the window manager's list, and every window draws the same with and without a window manager,
// Japanese included.
TEST_P(InstallerDesktop, InstallByPointerAndKeys) {
    const std::string mode = GetParam();
    installer_test::Medium m;
    JapaneseMedium(m, false);
    const DesktopRun run = RunDesktop(m, mode, "");
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.Text("status.txt"), "0\n");
    // Browse → OK chose the home folder, so the game went to "Quorvane" there.
    EXPECT_EQ(m.Read("Quorvane/A.TXT"), "a");

    // The form's picture, its text box and its buttons are on screen where the form stands, also after a
    // click on the backdrop; with "Play now?" and the question over its middle, its picture still is.
    struct Look {
        const char* screen;
        std::vector<std::pair<int, int>> points;
    };
    const Look looks[] = {
        {"desktop", {{60, 60}, {270, 120}, {412, 186}}},
        {"desktop_after_click", {{60, 60}, {270, 120}, {412, 186}}},
        {"desktop_play_now", {{20, 20}, {30, 150}}},
    };
    const std::optional<Picture> form = run.Shot("main");
    ASSERT_TRUE(form);
    for (const Look& look : looks) {
        const std::optional<Picture> screen = run.Shot(look.screen);
        ASSERT_TRUE(screen) << look.screen;
        for (const auto& [x, y] : look.points) {
            EXPECT_EQ(PixelAt(*screen, kFormLeft + x, kFormTop + y), PixelAt(*form, x, y))
                << mode << " " << look.screen << " at " << x << "," << y;
        }
    }
    const std::string stateOfForm = run.Text("main_state.txt");
    EXPECT_EQ(stateOfForm.find("SKIP_TASKBAR"), std::string::npos) << stateOfForm;
    if (mode == "wm") {
        EXPECT_NE(run.Text("window_list.txt").find(" tallowin Installer\n"), std::string::npos)
            << run.Text("window_list.txt");
        const std::string backdrop = run.Text("backdrop_state.txt");
        EXPECT_NE(backdrop.find("_NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos) << backdrop;
        EXPECT_NE(backdrop.find("_NET_WM_STATE_BELOW"), std::string::npos) << backdrop;
        EXPECT_NE(backdrop.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << backdrop;
    }

    const std::pair<const char*, const char*> windows[] = {
        {"main", "main_not_installed.png"},           {"main_panel", "desktop_main_japanese_edit.png"},
        {"confirmation", "desktop_confirmation.png"}, {"question", "desktop_question.png"},
        {"play_now", "desktop_play_now.png"},         {"main_installed", "desktop_main_after_install.png"},
    };
    for (const auto& [shot, golden] : windows) {
        const std::optional<Picture> taken = run.Shot(shot);
        ASSERT_TRUE(taken) << shot;
        ExpectGolden(*taken, golden, mode + " " + shot);
    }
    // The chooser's list of folders (its label above shows the temporary folder's own name).
    const std::optional<Picture> chooser = run.Shot("chooser");
    ASSERT_TRUE(chooser);
    ExpectGolden(Crop(*chooser, 6, 22, 150, 136), "desktop_chooser_japanese_list.png", mode + " chooser");
}

// A missing file asks, in an error box with Yes and No, whether to go on; a game that cannot be started is
// reported in the error dialog. Both texts fit their boxes beside the picture.
TEST_P(InstallerDesktop, CopyFailureAndErrorDialog) {
    const std::string mode = GetParam();
    installer_test::Medium m;
    JapaneseMedium(m, true);
    const DesktopRun run = RunDesktop(m, mode, "errors");
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.Text("status.txt"), "0\n");
    // Yes went on past the missing file.
    EXPECT_EQ(m.Read("Quorvane/B.TXT"), "b");
    for (const auto& [shot, golden] : {std::pair{"copy_failure", "desktop_copy_failure.png"},
                                       std::pair{"error_dialog", "desktop_error_dialog.png"}}) {
        const std::optional<Picture> taken = run.Shot(shot);
        ASSERT_TRUE(taken) << shot;
        // The copy-failure text names a temporary folder; only its box's picture and buttons are compared.
        ExpectGolden(std::string(shot) == "copy_failure" ? Crop(*taken, 0, 0, 52, taken->height) : *taken,
                     golden, mode + " " + shot);
    }
}

// An installed game: Uninstall asks first and Esc cancels it; "Start game" without a program warns and
// ends the installer. Nothing is removed.
TEST_P(InstallerDesktop, UninstallCancelledAndStartWithoutAProgram) {
    const std::string mode = GetParam();
    installer_test::Medium m;
    m.SetupIni("[GENERAL]\nDEFAULTDIR=Quorvane\n[GAME]\nGAME=\n");
    m.Write("win/VelE.ini", "[VELE]\nSAVEDIR=" + (m.root() / "Quorvane").string() + "/\n");
    m.Write("Quorvane/SAVE01.DAT", "saved");
    const DesktopRun run = RunDesktop(m, mode, "installed");
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.Text("status.txt"), "0\n");
    EXPECT_EQ(m.Read("Quorvane/SAVE01.DAT"), "saved");
    EXPECT_TRUE(fs::exists(m.win() / "VelE.ini"));
    for (const auto& [shot, golden] :
         {std::pair{"main", "main_installed.png"}, std::pair{"uninstall", "desktop_uninstall.png"},
          std::pair{"warning", "desktop_warning.png"}}) {
        const std::optional<Picture> taken = run.Shot(shot);
        ASSERT_TRUE(taken) << shot;
        ExpectGolden(*taken, golden, mode + " " + shot);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, InstallerDesktop, ::testing::Values("wm", "bare"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "wm" ? "Openbox" : "NoWindowManager";
                         });

}  // namespace

// The installer's real windows on virtual displays of their own, under openbox and with no window manager,
// driven by tests/installer/desktop_flow.sh with clicks and keys, and compared with golden pictures
// (TAVRO_UPDATE_GOLDEN=1 writes them). Each run has its own display, so these need no shared one.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/golden_picture.h"
#include "installer/installer_harness.h"

namespace fs = std::filesystem;
using installer_test::Crop;
using installer_test::ExpectGolden;
using installer_test::Picture;
using installer_test::ReadPng;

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

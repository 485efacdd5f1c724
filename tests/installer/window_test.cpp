// The FLTK main form under a display, compared with golden pictures. TAVRO_UPDATE_GOLDEN=1 writes the
// pictures into tests/installer/golden/ instead of comparing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/golden_picture.h"
#include "installer/installer_harness.h"

namespace fs = std::filesystem;
using installer_test::ExpectGolden;
using installer_test::Picture;
using installer_test::ReadPng;

namespace {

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
    // The script starts the program in the background and polls for about ten seconds until its
    // window exists and the trace mentions SetUpForm. Each click lands inside its button: 410,114
    // is within Install, which spans 376 to 449 across and 104 to 124 down. kill -0 sends no
    // signal and only asks whether the process still exists. The script succeeds once it is gone;
    // after about five seconds it kills the program and fails.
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
    // The raw trace will do here, since the fragments sought contain neither a time nor a path.
    const std::string text = installer_test::Slurp(trace);
    // The first click must disable the buttons and open the panel, with a height of 350 against
    // 280 in the pictures taken before any click.
    EXPECT_NE(
        text.find(
            R"("instBut":false,"Back":false,"Next":false,"Cancel":"Cancel","height":350,"DirPanel":true)"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("ev":"exit","code":0)"), std::string::npos) << text;
}

}  // namespace

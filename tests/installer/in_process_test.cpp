// Flows that need the machine to be otherwise than it is: a full drive, a missing home, a configuration
// removed by another program. The installer runs in this process with the scripted front end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "installer/installer.h"
#include "installer/installer_harness.h"
#include "installer/script_ui.h"

namespace fs = std::filesystem;
using namespace tavro::installer;

namespace {

// Each test here runs the installer inside the test process on a temporary medium. InProcess
// writes the setup description, builds the Installer and opens its trace. The test then bends one
// condition, such as the free space or the chooser's home, before it calls Start, and ScriptUi's
// Run works through the script, one command per line. Results are read back from the trace, the
// form's fields and the files left on the medium.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Members are destroyed in reverse order, so the Installer is gone before Medium deletes the
// folder that holds its trace.
struct InProcess {
    installer_test::Medium m;
    std::unique_ptr<Installer> app;
    fs::path trace;

    explicit InProcess(const std::string& setup) {
        m.SetupIni(setup);
        InstallerOptions options;
        options.windir = m.win();
        options.argument0 = (m.med() / "gamesetup").string();
        options.arguments = {"x", m.med().string() + "/"};
        // Fixes the drive type of the test folder, as the harness does with --drive-type, so the
        // result does not hang on the disk that holds the temporary folder.
        options.driveTypes.emplace_back(m.root(), DriveType::kFixed);
        app = std::make_unique<Installer>(options);
        trace = m.root() / "trace.jsonl";
        app->trace().Open(trace);
    }
    // The trace without its times.
    std::string Trace() {
        // Has no line anchor because it runs over the whole file at once: {"t":12,"ev":"form"
        // becomes {"ev":"form".
        static const std::regex time(R"(\{"t":\d+,)");
        return m.Rooted(std::regex_replace(installer_test::Slurp(trace), time, "{"));
    }
};

TEST(InstallerInProcess, TooLittleSpaceAndUnreadableSpace) {
    // 99 is one short of SIZE=100. -1 stands for space that could not be read and must be refused
    // even with SIZE=0, where any real amount would do.
    for (int64_t free : {int64_t{99}, int64_t{-1}}) {
        InProcess p(free < 0 ? "[GENERAL]\nSIZE=0\n" : "[GENERAL]\nSIZE=100\n");
        p.app->drives().ForceFree(p.m.root(), free);
        ScriptUi ui(*p.app,
                    Lines("click instBut\nset Edit " + (p.m.root() / "t").string() + "\nclick OKButton\n"));
        p.app->Start(ui);
        EXPECT_EQ(ui.Run(), 0);
        EXPECT_NE(
            p.Trace().find(
                R"({"ev":"form","name":"InfoDlg","caption":"Infomation","lines":["Not enough space on hard drive to install.","",""]})"),
            std::string::npos)
            << free;
        EXPECT_FALSE(fs::exists(p.m.win() / "VelE.ini"));
    }
}

TEST(InstallerInProcess, ChooserWithoutAHomeReportsThePathAndKeepsThePanelClosed) {
    InProcess p("[GENERAL]\nDEFAULTDIR=Q\n");
    // This folder is never created. It lies under the root, so the trace shows it as $ROOT/no-home
    // on every machine.
    p.app->chooserHome = p.m.root() / "no-home";
    ScriptUi ui(*p.app, Lines("click instBut\n"));
    p.app->Start(ui);
    ui.Run();
    const std::string trace = p.Trace();
    EXPECT_NE(
        trace.find(
            R"({"ev":"msgbox","text":"The directory \"$ROOT/no-home\" could not be found.","caption":"tallowin Installer","icon":"none","buttons":"ok","answer":"ok"})"),
        std::string::npos)
        << trace;
    EXPECT_TRUE(p.app->SetUpForm->instBut.enabled);
    EXPECT_FALSE(p.app->SetUpForm->dirPanelVisible);
    EXPECT_EQ(p.app->SetUpForm->Cancel.caption, "Cancel");
}

// Removes the configuration just before "Play now?" is shown, as another program might.
class RemovingUi : public ScriptUi {
  public:
    using ScriptUi::ScriptUi;
    fs::path config;
    void ShowModal(TForm& form) override {
        // The file goes before the base class handles the form, so it is already missing when the
        // scripted OK takes effect. An absent file is no error for fs::remove.
        if (form.name == "GameForm") fs::remove(config);
        ScriptUi::ShowModal(form);
    }
};

TEST(InstallerInProcess, PlayNowAfterTheConfigurationWentStaysOpen) {
    InProcess p("[GENERAL]\nNUMDISKS=0\n[GAME]\nGAME=play\n");
    fs::create_directories(p.m.root() / "t");
    RemovingUi ui(*p.app, Lines("click instBut\nset Edit " + (p.m.root() / "t").string() +
                                "\nclick OKButton\nanswer GameForm OK\n"));
    ui.config = p.m.win() / "VelE.ini";
    p.app->Start(ui);
    ui.Run();
    EXPECT_NE(
        p.Trace().find(
            R"({"ev":"form","name":"ErrorDlg","caption":"Error","lines":["","\"VelE.ini\" file does not exist.",""]})"),
        std::string::npos);
    // OK on GameForm must neither end the installer nor start the game, hence no exec event
    // either.
    EXPECT_FALSE(p.app->terminated());
    EXPECT_EQ(p.Trace().find("\"ev\":\"exec\""), std::string::npos);
    // NUMDISKS=0 still makes an empty list and reaches the Installed buttons.
    EXPECT_EQ(p.m.Read("t/inst.lst"), "");
    EXPECT_TRUE(p.app->SetUpForm->Back.enabled);
}

// While the copy runs the window keeps handling input; every press that could start a second installation
// (the dialogs' OK, the main form's Install and OK) is refused, and the progress panel is shown whichever
// dialog runs the installation.
class PressingUi : public ScriptUi {
  public:
    using ScriptUi::ScriptUi;
    Installer* app = nullptr;
    int pumps = 0;
    int accepted = 0;
    bool panelHidden = false;
    void ProcessMessages() override {
        ++pumps;
        if (!app->SetUpForm->panel5Visible) panelHidden = true;
        accepted += app->Click(*app->KakuDlg, "OKBtn") + app->Click(*app->InfoDlg2, "OKBtn") +
                    app->Click(*app->InfoDlg2, "CancelBtn") + ClickMainControl(*app, "OKButton") +
                    ClickMainControl(*app, "instBut") + ClickMainControl(*app, "Cancel");
    }
};

TEST(InstallerInProcess, NoSecondInstallationWhileTheCopyRuns) {
    for (const bool exists : {true, false}) {
        InProcess p("[GENERAL]\nNUMDISKS=1\n[DISK1]\nA.TXT=i\nB.TXT=i\n[GAME]\nGAME=play\n");
        p.m.Write("med/A.TXT", "a");
        p.m.Write("med/B.TXT", "b");
        if (exists) fs::create_directories(p.m.root() / "t");
        PressingUi ui(*p.app, Lines("click instBut\nset Edit " + (p.m.root() / "t").string() +
                                    "\nclick OKButton\nanswer GameForm Cancel\n"));
        ui.app = p.app.get();
        p.app->Start(ui);
        ui.Run();
        EXPECT_GE(ui.pumps, 2) << exists;
        EXPECT_EQ(ui.accepted, 0) << exists;
        EXPECT_FALSE(ui.panelHidden) << exists;
        EXPECT_FALSE(p.app->installing());
        // One installation: each file listed once, the configuration kept, the installed state reached.
        EXPECT_EQ(p.m.Read("t/inst.lst"),
                  (p.m.root() / "t/A.TXT").string() + "\r\n" + (p.m.root() / "t/B.TXT").string() + "\r\n")
            << exists;
        EXPECT_TRUE(fs::exists(p.m.win() / "VelE.ini")) << exists;
        EXPECT_TRUE(p.app->SetUpForm->Back.enabled) << exists;
    }
}

}  // namespace

#pragma once

// The installer's forms: each one a class holding its controls' state and its event handlers. All of
// them are made once at start-up by the Installer and live until it ends; dialogs are shown modally
// through the front end's UiPort and hidden again, never destroyed in between.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/file_copy.h"
#include "installer/setup_ini.h"

namespace tavro::installer {

class Installer;
class TProgMan;

struct Button {
    std::string name;
    std::string caption;
    bool enabled = true;
    bool isDefault = false;  // Enter
    bool isCancel = false;   // Esc
    bool closes = false;     // the dialog closes after the handler
    std::function<void()> onClick = {};
};

class TForm {
  public:
    TForm(Installer& app, std::string name, std::string caption, int width, int height);
    virtual ~TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    Button* FindButton(std::string_view buttonName);
    Button* DefaultButton();
    Button* CancelButton();
    // Asks a modal dialog to close once the running handler has returned.
    void Close() { closeRequested = true; }

    Installer& app;
    std::string name;
    std::string caption;
    int width;
    int height;
    // The text box of a dialog, top to bottom.
    std::array<std::string, 3> lines;
    std::vector<Button> buttons;
    bool closeRequested = false;
    bool modal = false;
};

// The full-screen backdrop.
class TBackForm : public TForm {
  public:
    explicit TBackForm(Installer& app);
    std::string label;
};

class TSetUpForm : public TForm {
  public:
    explicit TSetUpForm(Installer& app);

    void FormCreate();
    void instButClick();
    void ShowButtonClick();
    void OKButtonClick();
    void BackClick();
    void NextClick();
    void CancelClick();
    void FormClose();
    void FormDestroy();
    // The title box of the Not installed state.
    void WelcomeTitle() { title = {"Welcome to the Quorvane Mirethal", "setup!", ""}; }

    Button instBut{"instBut", "Install"};
    Button Back{"Back", "Uninstall"};
    Button Next{"Next", "Start game"};
    Button Cancel{"Cancel", "Exit"};
    Button ShowButton{"ShowButton", "Browse"};
    Button OKButton{"OKButton", "OK"};
    std::string label1 = "Specify installation directory.";
    std::string edit;
    std::array<std::string, 3> title;
    std::vector<std::string> memo1;
    bool dirPanelVisible = false;
    bool panel5Visible = true;
    int pbarPosition = 0;
    // How far the file being copied is (0-1), so that the bar moves during a long file too.
    double pbarFraction = 0;
    int pbarMax = 100;
    std::string windowsDir;  // with its separator
    SetupIni setup;
};

// The directory chooser; it also owns the application failure handler.
class TShowDir : public TForm {
  public:
    explicit TShowDir(Installer& app);
    void FormCreate();
    void OButtonClick();
    void CancelBtnClick();
    void HandleAppError(const std::exception& failure);

    // The directory the list shows, with its separator; empty until one is set.
    std::string directory;
    std::string label1;
    SetupIni setup;
};

class TKakuDlg : public TForm {
  public:
    explicit TKakuDlg(Installer& app, std::string formName = "KakuDlg", std::string formCaption = "Install");
    virtual void FormCreate();
    virtual void OKBtnClick();
    virtual void CancelBtnClick();
};

class TGameForm : public TKakuDlg {
  public:
    explicit TGameForm(Installer& app);
    void FormCreate() override;
    void OKBtnClick() override;
    void CancelBtnClick() override;
};

class TInfoDlg2 : public TForm {
  public:
    explicit TInfoDlg2(Installer& app);
    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();
    void Install();
    void CreateGroup();
    // The target directory of a directory code, with its separator.
    std::string DirectoryForCode(char code);

    SetupIni setup;
    int numDisks = 0;
    uint16_t entryTotal = 0;
    std::string sourceDir;
    std::string installDir;
    std::string windowsDir;
    std::string systemDir;
    // The folders made for the installation that its record does not hold yet.
    std::vector<std::string> madeDirs;
    // The install directory of an installation that has begun and not completed, which "Cancel" takes
    // back.
    std::optional<std::filesystem::path> begun;
};

class TUnInstForm : public TForm {
  public:
    explicit TUnInstForm(Installer& app);
    void FormCreate();
    void OKBtnClick();
    void Delete();
};

// The three message dialogs: OK only.
class TMessageDlg : public TForm {
  public:
    TMessageDlg(Installer& app, std::string formName, std::string formCaption);
    void OKBtnClick();
};

// The message a refused drive type is reported with; nullptr for a type that is accepted.
const char* DriveRefusal(DriveType type);

// Starts the game that section GAME of the setup description names, from the engine directory on the
// medium, reporting a program that cannot be started in the given dialog and line; then ends the program.
void LaunchGame(Installer& app, SetupIni& setup, TMessageDlg& notFound, int notFoundLine);

// Makes the missing folders of a path from the top down; the ones made, each with its separator.
std::vector<std::string> MakeDirectories(const std::filesystem::path& path);
// Whether a folder below root is reached through a symbolic link (links in root's own path are the
// user's choice of folder and do not count).
bool LinkOnTheWay(const std::filesystem::path& root, const std::filesystem::path& dir);

// The entries directly inside a save directory that are no directories, each once.
std::vector<std::string> CollectSaveFiles(const std::string& saveDir);

// Why a folder is no place for a game of its own (the root, a home, a desktop folder, the Windows
// directory); empty when it may be one.
std::string ProtectedFolder(const std::filesystem::path& folder, const std::filesystem::path& windowsDir);

// Takes back what the record in the install directory says an installation that was given up made
// (its files, what came into the directory after it, its menu group and files, the folders it made).
void TakeBackInstallation(Installer& app, const std::filesystem::path& installDir, const std::string& group);

// Why a save directory must not be swept; empty when it may be.
std::string SaveDirRefusal(const std::string& saveDir, const std::string& windowsDir);

}  // namespace tavro::installer

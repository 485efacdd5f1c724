// The main form SetUpForm and the backdrop BackForm.

#include <cstdlib>

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/cp932.h"
#include "platform/host/exec.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

// Where "c:\" of the proposed install path lies on this machine: $XDG_DATA_HOME, else ~/.local/share.
std::string DataHome() {
    // Relative values are passed over, as the XDG base directory rules ask. The last resort "." is
    // itself relative, and OKButtonClick later puts the current directory in front of it.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share";
    }
    return ".";
}

}  // namespace

TForm::TForm(Installer& owner, std::string formName, std::string formCaption, int w, int h)
    : app(owner), name(std::move(formName)), caption(std::move(formCaption)), width(w), height(h) {}

Button* TForm::FindButton(std::string_view buttonName) {
    for (Button& b : buttons) {
        if (b.name == buttonName) return &b;
    }
    return nullptr;
}

// The first marked button wins, whether or not it is enabled. Null is a normal result, on which
// ScriptUi::ShowModal gives the form up.
Button* TForm::DefaultButton() {
    for (Button& b : buttons) {
        if (b.isDefault) return &b;
    }
    return nullptr;
}

Button* TForm::CancelButton() {
    for (Button& b : buttons) {
        if (b.isCancel) return &b;
    }
    return nullptr;
}

TBackForm::TBackForm(Installer& owner) : TForm(owner, "BackForm", "Quorvane Mirethal for Windows95", 0, 0) {
    label = "Quorvane Mirethal for Windows95";
}

TSetUpForm::TSetUpForm(Installer& owner) : TForm(owner, "SetUpForm", "Quorvane Mirethal setup!", 458, 280) {
    panel5Visible = false;
}

void TSetUpForm::FormCreate() {
    height = 280;
    instBut.enabled = true;
    Back.enabled = false;
    Next.enabled = false;
    // Has to come before the ReadString below, which takes DEFAULTDIR from this description.
    setup = SetupIni(app.SetupPath());
    windowsDir = AddDirSeparator(app.WindowsDirectoryPath().string());
    // The setup description is Shift-JIS text; the form holds what it shows.
    edit = host::Cp932ToUtf8(setup.ReadString("GENERAL", "DEFAULTDIR"));
    instBut.caption = "Install";
    Back.caption = "Uninstall";
    Next.caption = "Start game";
    Cancel.caption = "Exit";
    ShowButton.caption = "Browse";
    label1 = "Specify installation directory.";
    memo1 = {"Select \"Install\" for the initial setup. Setup creates directory for save data.", "", "NOTE:",
             " CD-ROM is required when playing \"Quorvane Mirethal\" every time. Select \"Uninstall\" if you "
             "would like to delete save data and directory."};
    WelcomeTitle();
    // An existing configuration counts as an installed game: Install goes off, while Uninstall and
    // Start game go on. Otherwise the button states set at the top stand.
    if (app.ConfigExists()) {
        title = {"Quorvane Mirethal", "for Windows95", ""};
        instBut.enabled = false;
        Back.enabled = true;
        Next.enabled = true;
    }
}

// Only opens the directory panel with a proposed path; the checks come in OKButtonClick. Disabling
// instBut at the end prevents a second click from overwriting what was typed meanwhile. For other
// drive types the edit box keeps the text from FormCreate.
void TSetUpForm::instButClick() {
    const DriveType type = app.DriveAType();
    Cancel.caption = "Cancel";
    // Converted first, so that a Shift-JIS character whose second byte is a backslash stays whole.
    const std::string defaultDir = SetupPathText(setup.ReadString("GENERAL", "DEFAULTDIR"));
    if (type == DriveType::kRemovable || type == DriveType::kFixed) {
        const std::optional<fs::path> folderA = app.DriveAFolder();
        // Only a fixed drive A with a known folder serves as the root. With a removable drive,
        // HOME=/home/u and no XDG_DATA_HOME, a DEFAULTDIR of "GAME" gives
        // "/home/u/.local/share/GAME".
        const std::string root =
            type == DriveType::kFixed && folderA ? DropDirSeparator(folderA->string()) : DataHome();
        edit = AddDirSeparator(root) + defaultDir;
        // The chooser starts in the user's home, this machine's "\Program Files".
        std::error_code ec;
        // The error code keeps is_directory from throwing, so a missing and an unreadable
        // directory end in the same exception. It leaves before the panel is shown and with
        // instBut still enabled, though edit has already changed.
        if (app.chooserHome.empty() || !fs::is_directory(app.chooserHome, ec)) {
            throw EInOutError("The directory \"" + app.chooserHome.string() + "\" could not be found.",
                              kPathNotFound);
        }
        app.ShowDir->directory = AddDirSeparator(app.chooserHome.string());
        app.ShowDir->label1 = app.ShowDir->directory;
    }
    height = 350;
    dirPanelVisible = true;
    instBut.enabled = false;
}

void TSetUpForm::ShowButtonClick() {
    app.ShowModal(*app.ShowDir);
}

// Null means the drive is acceptable; the default case covers fixed drives and every type not
// named here.
const char* DriveRefusal(DriveType type) {
    switch (type) {
        case DriveType::kRemovable:
            return "Cannot install to removable media.";
        case DriveType::kRemote:
            return "Cannot install to network drive.";
        case DriveType::kCdRom:
            return "Cannot install to CD-ROM drive.";
        case DriveType::kRamDisk:
            return "Cannot install to RAM drive.";
        default:
            return nullptr;
    }
}

// The checks run from the text itself to the place it names, and each failure reports and returns
// with the panel still open, so the path can be corrected. KakuDlg is shown only when all of them
// pass.
void TSetUpForm::OKButtonClick() {
    // A SIZE that is missing or no number reads as 0, and the space check below then refuses
    // nothing but a negative count.
    const int32_t size = setup.ReadInteger("GENERAL", "SIZE", 0);
    // Nothing is written for a directory that is not given, or that is a folder of the user's own.
    if (edit.find_first_not_of(" \t") == std::string::npos) {
        app.Report(*app.InfoDlg, 1, "Enter the directory to install to.");
        return;
    }
    // A relative directory is taken from where the installer runs, and stored as the whole path.
    const bool absolute = edit[0] == '/' || edit[0] == '\\' || (edit.size() >= 2 && edit[1] == ':');
    // "C:\GAME" counts as absolute by its colon and stays as it is; "GAME" entered while running
    // in /home/u becomes "/home/u/GAME". This must come before HostPath, so that the checks below
    // judge the full path.
    if (!absolute) {
        std::error_code ec;
        edit = AddDirSeparator(DropDirSeparator(fs::current_path(ec).string())) + edit;
    }
    const fs::path target = HostPath(edit);
    // An empty result means no objection. Uninstallation asks the same function before it sweeps a
    // save directory, so a folder accepted here against its answer could not be cleared later.
    if (const std::string folder = ProtectedFolder(target, app.WindowsDirectoryPath()); !folder.empty()) {
        app.Report(*app.InfoDlg, 1, "Cannot install to " + folder + ".");
        return;
    }
    if (const char* refusal = DriveRefusal(app.drives().TypeOf(target))) {
        app.Report(*app.InfoDlg, 1, refusal);
        return;
    }
    // Exactly enough space passes: 1000 bytes free for a SIZE of 1000 goes on.
    if (app.drives().FreeBytes(target) < size) {
        app.Report(*app.InfoDlg, 1, "Not enough space on hard drive to install.");
        return;
    }
    app.ShowModal(*app.KakuDlg);
}

// Back carries the caption "Uninstall". A complete removal ends the program from within that form;
// an incomplete one returns here with Install enabled again.
void TSetUpForm::BackClick() {
    app.ShowModal(*app.UnInstForm);
}

// Every path ends in Terminate, so setup closes even when the game could not be started. The
// caller chooses the form and line for the message about a missing program.
void LaunchGame(Installer& app, SetupIni& setup, TMessageDlg& notFound, int notFoundLine) {
    const std::string command = setup.ReadString("GAME", "GAME");
    if (command.empty()) {
        app.Report(*app.WarDlg, 2, "Executable file is not specified.");
    } else {
        // The engine directory on the medium; when it is missing the current directory stays.
        std::error_code ec;
        if (auto engineDir = host::FindExisting(HostPath(app.OwnDirectory() + "VELE"))) {
            fs::current_path(*engineDir, ec);
        }
        // Read back rather than taken from engineDir, so that it is right also when the directory
        // is missing or the change failed.
        const fs::path here = fs::current_path(ec);
        app.trace().Event("exec", "\"cmd\":" + JsonString(command) + ",\"show\":\"SW_SHOW\"");
        // As with WinExec, results above 31 mean the program was started. The trace event is
        // written before the attempt and so records failed starts too.
        if (host::StartProgram(command, here, host::ProgramSearch::kFileThenName) < 32)
            app.Report(notFound, notFoundLine, "Executable file could not be found.");
    }
    app.Terminate();
}

void TSetUpForm::NextClick() {
    LaunchGame(app, setup, *app.InfoDlg, 1);
}

void TSetUpForm::CancelClick() {
    FormClose();
    app.Terminate();
}

void TSetUpForm::FormClose() {
    app.BackForm.reset();
}

// Replaces the description with an empty one that names no file; FormCreate has to run again
// before setup is read.
void TSetUpForm::FormDestroy() {
    setup = SetupIni();
}

}  // namespace tavro::installer

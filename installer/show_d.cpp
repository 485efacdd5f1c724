// The directory chooser ShowDir and the application failure handler.

#include "installer/errors.h"
#include "installer/installer.h"

namespace fs = std::filesystem;

namespace tavro::installer {

TShowDir::TShowDir(Installer& owner) : TForm(owner, "ShowDir", "Serach Directory", 247, 192) {
    buttons.push_back({"OButton", "OK", true, true, false, false, [this] { OButtonClick(); }});
    buttons.push_back({"CancelBtn", "Cancel", true, false, true, true, [this] { CancelBtnClick(); }});
}

void TShowDir::FormCreate() {
    app.failureHandlerInstalled = true;
    FindButton("CancelBtn")->caption = "Cancel";
    caption = "Serach Directory";
    setup = SetupIni(app.SetupPath());
    // With an error code, an unreadable current directory gives an empty path instead of an
    // exception.
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    directory = AddDirSeparator(DropDirSeparator(here.string()));
    label1 = directory;
}

// Applies the same two tests as the main form's OKButtonClick. A refusal returns before Close, so
// the chooser stays open for another choice.
void TShowDir::OButtonClick() {
    const int32_t size = setup.ReadInteger("GENERAL", "SIZE", 0);
    const fs::path chosen = HostPath(directory);
    if (const char* refusal = DriveRefusal(app.drives().TypeOf(chosen))) {
        app.Report(*app.ErrorDlg, 2, refusal);
        return;
    }
    if (app.drives().FreeBytes(chosen) < size) {
        app.Report(*app.ErrorDlg, 2, "Not enough space on hard drive to install.");
        return;
    }
    // The program's own folder is added to the choice: "/games/" puts "/games/Quorvane" in the
    // edit box.
    app.SetUpForm->edit = DropDirSeparator(directory) + "/Quorvane";
    Close();
}

void TShowDir::CancelBtnClick() {
    // instButClick turned Install off; turning it on again lets the user ask for a new proposed
    // path.
    app.SetUpForm->instBut.enabled = true;
    Close();
}

// Turns a failed file operation into a message. A path-not-found error shows its own text, such as
// the missing chooser directory reported by instButClick; exceptions other than EInOutError pass
// without a message.
void TShowDir::HandleAppError(const std::exception& failure) {
    const auto* io = dynamic_cast<const EInOutError*>(&failure);
    if (io == nullptr) return;
    if (io->Code() == kPathNotFound) {
        app.MessageBox(io->what(), app.applicationTitle, MsgIcon::kNone, MsgButtons::kOk);
        // The drive box follows the list again; on this machine the list's directory is the drive.
        label1 = directory;
        return;
    }
    app.Report(*app.ErrorDlg, 2, "Cannot install to removable media.");
}

}  // namespace tavro::installer

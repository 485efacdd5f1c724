// The "Play now?" question GameForm.

#include "installer/installer.h"

namespace tavro::installer {

TGameForm::TGameForm(Installer& owner) : TKakuDlg(owner, "GameForm", "Quorvane Mirethal for Windows95") {}

void TGameForm::FormCreate() {
    lines = {"", "Play now?", ""};
}

void TGameForm::OKBtnClick() {
    // Returning here leaves the program running, whereas LaunchGame ends it even when the start
    // fails.
    if (!app.ConfigExists()) {
        app.Report(*app.ErrorDlg, 2, "\"VelE.ini\" file does not exist.");
        return;
    }
    LaunchGame(app, app.SetUpForm->setup, *app.ErrorDlg, 2);
}

void TGameForm::CancelBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    Close();
    // Same button state that TSetUpForm::FormCreate gives when a configuration exists: Install
    // off, Uninstall and Start game on.
    main.Cancel.caption = "Exit";
    main.Next.enabled = true;
    main.Back.enabled = true;
    main.instBut.enabled = false;
}

}  // namespace tavro::installer

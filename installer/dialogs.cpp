// The message dialogs InfoDlg, ErrorDlg and WarDlg.

#include "installer/installer.h"

namespace tavro::installer {

TMessageDlg::TMessageDlg(Installer& owner, std::string formName, std::string formCaption)
    : TForm(owner, std::move(formName), std::move(formCaption), 222, 90) {
    buttons.push_back({"OKBtn", "OK", true, true, false, true, [this] { OKBtnClick(); }});
}

void TMessageDlg::OKBtnClick() {
    Close();
}

}  // namespace tavro::installer

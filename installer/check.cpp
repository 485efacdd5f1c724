// The installation confirmation KakuDlg.

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/paths.h"
#include "platform/host/profile.h"

namespace fs = std::filesystem;

namespace tavro::installer {

TKakuDlg::TKakuDlg(Installer& owner, std::string formName, std::string formCaption)
    : TForm(owner, std::move(formName), std::move(formCaption), 250, 130) {
    buttons.push_back({"OKBtn", "OK", true, true, false, true, [this] { OKBtnClick(); }});
    buttons.push_back({"CancelBtn", "Cancel", true, false, true, true, [this] { CancelBtnClick(); }});
}

void TKakuDlg::FormCreate() {
    lines = {"Setup will start installation.", "", " OK?"};
}

namespace {

// The game's configuration, key by key in this order; false at the first key that cannot be written.
bool WriteConfiguration(Installer& app, const std::string& installDir) {
    std::error_code ec;
    fs::create_directories(app.WindowsDirectoryPath(), ec);
    const fs::path file = app.ConfigPath();
    const std::pair<const char*, const char*> tavro[] = {{"GAME", "VELE"}, {"DEBUG", "8"}};
    const std::string instlst = installDir + "inst.lst";
    const std::pair<const char*, std::string> vele[] = {
        {"TITLE", "Quorvane Mirethal for Windows95"},
        {"STARTSCRIPT", "Run.s"},
        {"GAIJI", "G_VELAN.G"},
        {"SAVEDIR", installDir},
        {"INDEX", "VEL0.LST"},
        {"Instlst", instlst},
        {"Name", "Kasumaro"},
        {"GAMEN", "1"},
        {"MOJI", "1"},
        {"WRAP", "1"},
    };
    // All keys in one replacement of the file, under the lock the engine takes too, so that neither
    // program's keys are lost when both write at once; a link at the file is replaced, not written through.
    std::vector<host::ProfileEdit> edits;
    for (const auto& [key, value] : vele) edits.push_back({"VELE", key, value});
    for (const auto& [key, value] : tavro) edits.push_back({"TAVRO", key, value});
    return host::WriteProfileStrings(file, edits, host::ProfileLinks::kReplace);
}

}  // namespace

void TKakuDlg::OKBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    const std::string installDir = AddDirSeparator(DropDirSeparator(main.edit));
    if (!WriteConfiguration(app, installDir)) return;
    try {
        // The existence test: the hidden directory list is set to the directory.
        const std::optional<fs::path> found = host::FindExisting(HostPath(DropDirSeparator(main.edit)));
        std::error_code ec;
        if (main.edit.empty() || !found || !fs::is_directory(*found, ec)) {
            throw EInOutError("Directory not found.", kPathNotFound);
        }
        lines = {"", "Install...", ""};
        main.instBut.enabled = false;
        Close();
        main.panel5Visible = true;
        {
            // From here to the end of the copy no button starts a second installation.
            const Installer::Installing installing(app);
            app.ProcessMessages();
            app.InfoDlg2->Install();
        }
        app.ShowModal(*app.GameForm);
        main.Next.enabled = true;
    } catch (const std::exception&) {
        // A missing directory, and any failure of the installation itself, come here: the question
        // offers to make the directory and run the installation again, or to take the configuration back.
        app.ShowModal(*app.InfoDlg2);
    }
}

void TKakuDlg::CancelBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    main.Cancel.caption = "Exit";
    main.instBut.enabled = true;
    main.height = 280;
    main.dirPanelVisible = false;
    main.pbarPosition = 0;
    Close();
}

}  // namespace tavro::installer

// The create-directory question InfoDlg2, which also carries out the installation and the group step.

#include <algorithm>
#include <chrono>
#include <fstream>

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

TInfoDlg2::TInfoDlg2(Installer& owner) : TForm(owner, "InfoDlg2", "Question", 250, 130) {
    lines = {"Specified directory does not exist. ", "", "Create it?"};
    buttons.push_back({"OKBtn", "OK", true, true, false, true, [this] { OKBtnClick(); }});
    buttons.push_back({"CancelBtn", "Cancel", true, false, true, true, [this] { CancelBtnClick(); }});
}

void TInfoDlg2::FormCreate() {
    setup = SetupIni(app.SetupPath());
    // NUMDISKS and the entry total are 16-bit counts.
    numDisks = static_cast<uint16_t>(setup.ReadInteger("GENERAL", "NUMDISKS", 1));
    entryTotal = 0;
    for (int n = 1; n <= numDisks; ++n) {
        entryTotal =
            static_cast<uint16_t>(entryTotal + setup.ReadSectionValues("DISK" + std::to_string(n)).size());
    }
    app.SetUpForm->pbarMax = entryTotal;
    sourceDir = app.Argument(2);
    windowsDir = AddDirSeparator(app.WindowsDirectoryPath().string());
    systemDir = AddDirSeparator(host::SystemDirectory(app.WindowsDirectoryPath()).string());
}

void TInfoDlg2::OKBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    std::error_code ec;
    fs::create_directories(HostPath(DropDirSeparator(main.edit)), ec);
    // The progress panel shows this installation too; it is hidden again when the copy is done.
    main.panel5Visible = true;
    {
        const Installer::Installing installing(app);
        app.ProcessMessages();
        Install();
    }
    main.instBut.enabled = false;
    main.panel5Visible = false;
    main.height = 280;
    main.Next.enabled = true;
    main.dirPanelVisible = false;
    main.pbarPosition = 0;
    app.ShowModal(*app.GameForm);
}

void TInfoDlg2::CancelBtnClick() {
    std::error_code ec;
    if (auto config = host::FindExisting(app.ConfigPath())) fs::remove(*config, ec);
    Close();
}

namespace {

// A SUBDIR value must name a directory inside the install directory.
bool StaysInside(std::string_view relative) {
    if (relative.empty()) return true;
    if (relative[0] == '/' || relative[0] == '\\' || (relative.size() >= 2 && relative[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string TInfoDlg2::DirectoryForCode(char code) {
    switch (code) {
        case 'i':
            return installDir;
        case 's':
            return systemDir;
        case 'w':
            return windowsDir;
        default: {
            const std::string sub = setup.ReadString("SUBDIR", std::string(1, code));
            if (!StaysInside(sub)) return std::string();
            return AddDirSeparator(DropDirSeparator(installDir + sub));
        }
    }
}

void TInfoDlg2::Install() {
    TSetUpForm& main = *app.SetUpForm;
    installDir = AddDirSeparator(DropDirSeparator(main.edit));
    main.pbarPosition = 0;

    // The system directory is where the PC this stands for keeps it: made with the Windows directory.
    std::error_code ec;
    fs::create_directories(HostPath(systemDir), ec);

    const std::string listName = installDir + "inst.lst";
    const fs::path listPath = host::ResolveForCreate(HostPath(listName));
    {
        std::ofstream list(listPath, std::ios::binary | std::ios::trunc);
        if (!list) throw EInOutError("Cannot create file \"" + listName + "\"");
    }

    auto lastPaint = std::chrono::steady_clock::now();
    for (int n = 1; n <= numDisks; ++n) {
        for (const SetupEntry& entry : setup.ReadSectionValues("DISK" + std::to_string(n))) {
            std::ofstream list(listPath, std::ios::binary | std::ios::app);
            const std::string directory = DirectoryForCode(entry.value[0]);
            const std::string target = directory + entry.key;
            const std::string source = (sourceDir.empty() ? app.OwnDirectory() : sourceDir) + entry.key;
            try {
                // A name that would leave its directory is refused like a target that cannot be made.
                if (!IsPlainFileName(entry.key) || directory.empty()) {
                    throw EInOutError("Error opening destination file \"" + target + "\"");
                }
                CopyFileExpanded(source, target, [&](uint64_t bytes, uint64_t total) {
                    main.pbarFraction = total > 0 ? std::min(1.0, static_cast<double>(bytes) / total) : 0;
                    // Let the window move during a long file, some twenty times a second.
                    const auto now = std::chrono::steady_clock::now();
                    if (now - lastPaint >= std::chrono::milliseconds(50)) {
                        lastPaint = now;
                        app.ProcessMessages();
                    }
                });
                list << target << "\r\n";
                list.flush();
                if (!list) throw EInOutError("Error writing file \"" + listName + "\"");
                app.trace().Event("copy", "\"source\":" + JsonString(source) +
                                              ",\"target\":" + JsonString(target) + ",\"ok\":true");
            } catch (const EInOutError& failure) {
                if (std::string_view(failure.what()).starts_with("Error writing file")) throw;
                app.trace().Event("copy", "\"source\":" + JsonString(source) +
                                              ",\"target\":" + JsonString(target) + ",\"ok\":false");
                const MsgAnswer answer = app.MessageBox(std::string(failure.what()) + ".Continue?", "Error",
                                                        MsgIcon::kError, MsgButtons::kYesNo);
                if (answer != MsgAnswer::kYes) throw;
            }
            ++main.pbarPosition;
            main.pbarFraction = 0;
            app.ProcessMessages();
        }
    }
    main.instBut.enabled = false;
    main.Back.enabled = true;
    main.Next.enabled = true;
    CreateGroup();
}

void TInfoDlg2::CreateGroup() {
    const std::string groupName = setup.ReadString("GENERAL", "PMGROUP");
    if (groupName.empty()) return;
    TSetUpForm& main = *app.SetUpForm;
    struct Finally {
        TSetUpForm& main;
        ~Finally() {
            main.height = 280;
            main.pbarPosition = 0;
        }
    } finally{main};
    const std::vector<SetupEntry> items = setup.ReadSectionValues("PMGROUP");
    TProgMan progMan(app);
    progMan.NewGroup(groupName);
    for (const SetupEntry& item : items) {
        progMan.AddProgramItem(DirectoryForCode(item.value[0]) + item.key, item.key);
    }
}

}  // namespace tavro::installer

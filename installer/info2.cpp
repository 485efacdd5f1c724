// The create-directory question InfoDlg2, which also carries out the installation and the group step.

#include <algorithm>
#include <chrono>
#include <fstream>

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

TInfoDlg2::TInfoDlg2(Installer& owner) : TForm(owner, "InfoDlg2", "Question", 250, 130) {
    lines = {"Specified directory does not exist. ", "", "Create it?"};
    // The four flags are enabled, isDefault, isCancel and closes: OK answers Enter, Cancel answers
    // Esc, and both close the dialog after their handler.
    buttons.push_back({"OKBtn", "OK", true, true, false, true, [this] { OKBtnClick(); }});
    buttons.push_back({"CancelBtn", "Cancel", true, false, true, true, [this] { CancelBtnClick(); }});
}

void TInfoDlg2::FormCreate() {
    setup = SetupIni(app.SetupPath());
    // NUMDISKS and the entry total are 16-bit counts.
    numDisks = static_cast<uint16_t>(setup.ReadInteger("GENERAL", "NUMDISKS", 1));
    entryTotal = 0;
    // Counts the entries of sections DISK1 to DISKn, the same ones Install walks through, so the
    // bar's maximum is the number of files and each file is one step.
    for (int n = 1; n <= numDisks; ++n) {
        entryTotal =
            static_cast<uint16_t>(entryTotal + setup.ReadSectionValues("DISK" + std::to_string(n)).size());
    }
    app.SetUpForm->pbarMax = entryTotal;
    // When this is empty, Install copies from the program's own directory. It is joined to file
    // names as it stands, with no separator added.
    sourceDir = app.Argument(2);
    windowsDir = AddDirSeparator(app.WindowsDirectoryPath().string());
    systemDir = AddDirSeparator(host::SystemDirectory(app.WindowsDirectoryPath()).string());
}

void TInfoDlg2::OKBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    // Every folder made here is recorded, so that the uninstaller takes away these and no others.
    for (const std::string& made : MakeDirectories(HostPath(DropDirSeparator(main.edit)))) {
        if (std::find(madeDirs.begin(), madeDirs.end(), made) == madeDirs.end()) madeDirs.push_back(made);
    }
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
    // After a stopped installation, what it had made so far goes too, so that nothing is left that no
    // uninstallation would find.
    if (begun) TakeBackInstallation(app, *begun, setup.ReadString("GENERAL", "PMGROUP"));
    begun.reset();
    app.DeleteConfig();
    Close();
}

namespace {

// A SUBDIR value must name a directory inside the install directory.
bool StaysInside(std::string_view relative) {
    if (relative.empty()) return true;
    // Refuses a path from the root and one with a drive letter, such as "c:data".
    if (relative[0] == '/' || relative[0] == '\\' || (relative.size() >= 2 && relative[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        // Compares whole parts, so "data\..\x" is refused at its second part while "a..b" passes.
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> MakeDirectories(const fs::path& path) {
    std::vector<std::string> made;
    const fs::path target = host::ResolveForCreate(path.lexically_normal());
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = target; !p.empty(); p = p.parent_path()) {
        if (fs::exists(fs::symlink_status(p, ec)) || p == p.parent_path()) break;
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code error;
        if (!fs::create_directory(*it, error) || error) break;
        made.push_back(AddDirSeparator(DropDirSeparator(it->string())));
    }
    return made;
}

bool LinkOnTheWay(const fs::path& root, const fs::path& dir) {
    const fs::path base = root.lexically_normal();
    const fs::path relative = dir.lexically_normal().lexically_relative(base);
    fs::path at = base;
    std::error_code ec;
    for (const fs::path& name : relative) {
        if (name.empty() || name == ".") continue;
        at /= name;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    }
    return false;
}

std::string TInfoDlg2::DirectoryForCode(char code) {
    switch (code) {
        case 'i':
            return installDir;
        case 's':
            return systemDir;
        case 'w':
            return windowsDir;
        default: {
            const std::string sub = SetupPathText(setup.ReadString("SUBDIR", std::string(1, code)));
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
    const fs::path systemPath = HostPath(DropDirSeparator(systemDir));
    for (const std::string& made : MakeDirectories(systemPath)) madeDirs.push_back(made);

    const std::string listName = installDir + "inst.lst";
    const std::optional<fs::path> installPath = host::FindExisting(HostPath(DropDirSeparator(installDir)));
    std::error_code ec;
    if (!installPath || !fs::is_directory(*installPath, ec)) {
        throw EInOutError("Cannot create file \"" + listName + "\"");
    }
    // Temporary files that a killed installation left in the folders it writes into go first.
    host::RemoveLeftoverTemporaryFiles(*installPath, 4);
    host::RemoveLeftoverTemporaryFiles(systemPath, 0);
    // The record first, then the list, both new files of the installer's own. The record stays open
    // for the group step's menu files.
    struct StopRecord {
        RecordWriter& record;
        ~StopRecord() { record.Stop(); }
    } stopRecord{app.record};
    const std::string installText =
        AddDirSeparator(DropDirSeparator(installPath->lexically_normal().string()));
    if (!app.record.Start(*installPath, installText, madeDirs)) {
        throw EInOutError("Cannot create file \"" + installDir + kRecordName + "\"");
    }
    madeDirs.clear();
    begun = *installPath;
    std::optional<OwnFile> list = OwnFile::Create(*installPath / "inst.lst", "");
    if (!list) throw EInOutError("Cannot create file \"" + listName + "\"");
    app.record.File((*installPath / "inst.lst").string(), list->identity());

    auto lastPaint = std::chrono::steady_clock::now();
    for (int n = 1; n <= numDisks; ++n) {
        for (const SetupEntry& entry : setup.ReadSectionValues("DISK" + std::to_string(n))) {
            const std::string directory = DirectoryForCode(entry.value[0]);
            const std::string name = SetupPathText(entry.key);
            const std::string target = directory + name;
            const std::string source = (sourceDir.empty() ? app.OwnDirectory() : sourceDir) + name;
            try {
                // A name that would leave its directory, or a link where a folder of the installation
                // stands, is refused like a target that cannot be made.
                const char code = entry.value[0];
                const fs::path folder = host::ResolveForCreate(HostPath(DropDirSeparator(directory)));
                const bool linked = code == 's'   ? LinkOnTheWay(app.WindowsDirectoryPath(), folder)
                                    : code == 'i' ? false
                                    : code == 'w' ? false
                                                  : LinkOnTheWay(*installPath, folder);
                if (!IsPlainFileName(name) || directory.empty() || linked) {
                    throw EInOutError("Error opening destination file \"" + target + "\"");
                }
                const CopiedFile made = CopyFileExpanded(source, target, [&](uint64_t bytes, uint64_t total) {
                    main.pbarFraction = total > 0 ? std::min(1.0, static_cast<double>(bytes) / total) : 0;
                    // Let the window move during a long file, some twenty times a second.
                    const auto now = std::chrono::steady_clock::now();
                    if (now - lastPaint >= std::chrono::milliseconds(50)) {
                        lastPaint = now;
                        app.ProcessMessages();
                    }
                });
                app.record.File(host::ResolveForCreate(HostPath(target)).lexically_normal().string(), made);
                if (!list->Append(target + "\r\n"))
                    throw EInOutError("Error writing file \"" + listName + "\"");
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
    begun.reset();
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
        progMan.AddProgramItem(DirectoryForCode(item.value[0]) + SetupPathText(item.key), item.key);
    }
}

}  // namespace tavro::installer

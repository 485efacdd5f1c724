// The uninstallation UnInstForm.

#include <pwd.h>

#include <algorithm>
#include <fstream>

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/ascii.h"
#include "platform/host/instance_lock.h"
#include "platform/host/paths.h"
#include "platform/host/profile.h"

namespace fs = std::filesystem;

namespace tavro::installer {

TUnInstForm::TUnInstForm(Installer& owner) : TForm(owner, "UnInstForm", "Uninstall", 206, 111) {
    buttons.push_back({"OKBtn", "OK", true, true, false, true, [this] { OKBtnClick(); }});
    buttons.push_back({"CancelBtn", "Cancel", true, false, true, true, {}});
}

void TUnInstForm::FormCreate() {
    lines = {"Setup will delete save data.", "", " Are you sure?"};
}

namespace {

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    if (ec) result = path.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
        result = result.parent_path();
    }
    return result;
}

// Compares whole components, so "/a/bc" is not below "/a/b", while "/a/b" itself counts as below.
// Both paths must already be canonical, since ".." and links are not resolved here.
bool IsBelow(const fs::path& path, const fs::path& dir) {
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d) {
        // A trailing slash yields an empty last component, which must not count as a mismatch.
        if (d->empty()) continue;
        if (p == path.end() || *p != *d) return false;
        ++p;
    }
    return true;
}

// Takes both host and Windows spellings: "/x", "\x" and "C:\x" are absolute, but "C:x" is not.
bool IsAbsoluteText(const std::string& text) {
    return (!text.empty() && (text[0] == '/' || text[0] == '\\')) ||
           (text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/'));
}

// The user's desktop folders (Documents, Music, ...) as ~/.config/user-dirs.dirs names them, with the
// usual names where it does not.
std::vector<fs::path> DesktopFolders(const fs::path& home) {
    std::vector<fs::path> folders;
    for (const char* name :
         {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"}) {
        folders.push_back(home / name);
    }
    std::ifstream dirs(MenuConfigHome() / "user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        const std::size_t eq = line.find("=\"");
        if (!line.starts_with("XDG_") || eq == std::string::npos || line.back() != '"') continue;
        std::string value = line.substr(eq + 2, line.size() - eq - 3);
        if (value.starts_with("$HOME")) value = home.string() + value.substr(5);
        if (!value.empty() && value[0] == '/') folders.emplace_back(value);
    }
    return folders;
}

// The directories an installation may have written into; an inst.lst line elsewhere is passed over.
std::vector<fs::path> ListedPlaces(Installer& app, const std::string& saveDir, bool saveDirUsable) {
    std::vector<fs::path> places;
    if (saveDirUsable) places.push_back(Canonical(HostPath(saveDir)));
    places.push_back(Canonical(app.WindowsDirectoryPath()));
    places.push_back(Canonical(host::SystemDirectory(app.WindowsDirectoryPath())));
    return places;
}

// The engine's own files in the Windows directory, which no list of an installation may name.
bool IsEngineFile(const fs::path& file, const fs::path& windowsDir) {
    if (Canonical(file.parent_path()) != Canonical(windowsDir)) return false;
    const std::string name = host::LowerAscii(file.filename().string());
    return name == "vele.ini" || name == "tavro.lck" || name == "tavro.ini";
}

// What an uninstallation could not take away, for the closing message.
struct Leftovers {
    std::vector<std::string> notRemoved;  // made by the installation, still there
    std::vector<std::string> kept;        // not known to be the installation's, left alone
    std::vector<std::string> changed;     // copied by the installation, but replaced since
    std::vector<std::string> notes;       // what could not be read
    bool empty() const { return notRemoved.empty() && kept.empty() && changed.empty() && notes.empty(); }
};

void RemoveFile(const fs::path& file, Leftovers& left) {
    std::error_code ec;
    if (!fs::remove(file, ec) && ec) left.notRemoved.push_back(file.string());
}

// Deletes a file that an installation without a record listed, never a directory, and only inside the
// given places; a link is removed itself, never what it points to.
void DeleteListed(const std::string& line, const std::vector<fs::path>& places, const fs::path& windowsDir,
                  Leftovers& left) {
    if (!IsAbsoluteText(line)) return;
    const std::optional<fs::path> found = host::FindExisting(HostPath(line));
    if (!found) return;
    const fs::path parent = Canonical(found->parent_path());
    bool inside = false;
    for (const fs::path& place : places) inside = inside || IsBelow(parent, place);
    if (!inside || IsEngineFile(parent / found->filename(), windowsDir)) return;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(*found, ec);
    if (ec || fs::is_directory(status)) return;
    RemoveFile(parent / found->filename(), left);
}

// The files an installation recorded, each only while it is still the file that was made and only
// inside the given places.
void RemoveRecordedFiles(Installer& app, const InstallRecord& record, const std::vector<fs::path>& places,
                         const fs::path& saveDir, Leftovers& left) {
    for (const RecordedFile& file : record.files) {
        if (file.menu) continue;
        const fs::path path(file.path);
        bool inside = false;
        for (const fs::path& place : places) inside = inside || IsBelow(Canonical(path.parent_path()), place);
        std::error_code ec;
        if (inside && IsRecordedFile(file)) {
            RemoveFile(path, left);
        } else if (inside && fs::exists(fs::symlink_status(path, ec)) &&
                   Canonical(path.parent_path()) != Canonical(saveDir)) {
            // Another file (or a link) stands under the name now: it is not the installation's to remove.
            // (What stands directly in the save directory is the sweep's to judge.)
            left.changed.push_back(path.string());
        }
        ++app.SetUpForm->pbarPosition;
        app.ProcessMessages();
    }
}

// The entries directly in the save directory that are no folders: with a record, those that came after
// the installation began are removed; without one, they are kept and named.
void SweepSaveDir(const fs::path& saveDir, const InstallRecord* record, Leftovers& left) {
    std::error_code ec;
    for (fs::directory_iterator it(saveDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (fs::is_directory(it->symlink_status(statusError))) continue;
        const fs::path& path = it->path();
        if (record == nullptr) {
            left.kept.push_back(path.string());
        } else if (!record->had.contains(path.filename().string())) {
            RemoveFile(path, left);
        }
    }
}

// The menu files an installation recorded that are still there, in the menu folders only.
void RemoveRecordedMenus(const InstallRecord& record, Leftovers& left) {
    for (const RecordedFile& file : record.files) {
        if (!file.menu || !IsRecordedFile(file)) continue;
        const fs::path path(file.path);
        const fs::path parent = Canonical(path.parent_path());
        if (parent == Canonical(MenuDataHome() / "applications") ||
            parent == Canonical(MenuDataHome() / "desktop-directories") ||
            parent == Canonical(MenuConfigHome() / "menus/applications-merged")) {
            RemoveFile(path, left);
        }
    }
}

// The folders the installation made, the deepest first, each only when it is empty; the system folder
// under the Windows directory also for an installation without a record, and then the save directory
// itself. Whether the save directory is still there.
bool RemoveMadeDirs(Installer& app, std::vector<std::string> dirs, const std::optional<fs::path>& saveFound,
                    bool legacy, Leftovers& left) {
    const std::string systemDir = AddDirSeparator(host::SystemDirectory(app.WindowsDirectoryPath()).string());
    if (std::find(dirs.begin(), dirs.end(), systemDir) == dirs.end()) dirs.insert(dirs.begin(), systemDir);
    if (legacy && saveFound) dirs.push_back(AddDirSeparator(saveFound->string()));
    bool saveDirLeft = saveFound && legacy;
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const fs::path dir = fs::path(DropDirSeparator(*it));
        std::error_code ec;
        // Only the install directory, the folders above it that were made for it, and the system folder;
        // never a folder of the user's own, whatever a record says.
        const bool ours = *it == systemDir || (saveFound && IsBelow(Canonical(*saveFound), Canonical(dir)));
        if (*it != systemDir && (!ours || !ProtectedFolder(dir, app.WindowsDirectoryPath()).empty()))
            continue;
        const bool isSave = saveFound && Canonical(dir) == Canonical(*saveFound);
        if (!fs::is_directory(fs::symlink_status(dir, ec))) {
            if (isSave) saveDirLeft = false;
            continue;
        }
        if (fs::remove(dir, ec) && !ec) {
            if (isSave) saveDirLeft = false;
        } else if (isSave || *it != systemDir) {
            if (isSave) saveDirLeft = true;
            // A folder that stays because one below it stays is not named again.
            const bool holdsLeftover =
                std::any_of(left.notRemoved.begin(), left.notRemoved.end(),
                            [&](const std::string& p) { return IsBelow(fs::path(p), dir); });
            if ((!legacy || !isSave) && !holdsLeftover) left.notRemoved.push_back(dir.string());
        }
    }
    return saveDirLeft;
}

// The record of a save directory when it is the record of that directory.
std::optional<InstallRecord> RecordOf(const fs::path& saveDir) {
    std::optional<InstallRecord> record = ReadInstallRecord(saveDir);
    if (record &&
        record->installDir != AddDirSeparator(DropDirSeparator(saveDir.lexically_normal().string())))
        record.reset();
    return record;
}

std::string Listing(const std::vector<std::string>& paths) {
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) text += "\n" + paths[i];
    if (paths.size() > kShown) text += "\n(and " + std::to_string(paths.size() - kShown) + " more)";
    return text;
}

}  // namespace

std::string ProtectedFolder(const fs::path& folder, const fs::path& windowsDir) {
    const fs::path dir = Canonical(folder);
    if (std::distance(dir.begin(), dir.end()) <= 1) return "the root directory";
    if (dir.parent_path() == dir.root_path()) return "a top-level directory";
    if (IsBelow(dir, Canonical(windowsDir))) return "the Windows directory";
    const fs::path home = [] {
        const char* h = std::getenv("HOME");
        return h != nullptr && h[0] == '/' ? fs::path(h) : fs::path();
    }();
    if (!home.empty()) {
        if (dir == Canonical(home)) return "a home directory";
        for (const fs::path& desktop : DesktopFolders(home)) {
            if (dir == Canonical(desktop)) return "a folder of the desktop";
        }
    }
    for (const fs::path& own : {host::DataHomeDirectory(), host::CacheHomeDirectory(), MenuConfigHome()}) {
        if (!own.empty() && dir == Canonical(own)) return "a folder of the desktop";
    }
    setpwent();
    std::string refusal;
    while (const passwd* user = getpwent()) {
        if (user->pw_dir != nullptr && user->pw_dir[0] == '/' && dir == Canonical(user->pw_dir)) {
            refusal = "a home directory";
            break;
        }
    }
    endpwent();
    return refusal;
}

std::string SaveDirRefusal(const std::string& saveDir, const std::string& windowsDir) {
    if (saveDir.empty()) return "empty";
    if (!IsAbsoluteText(saveDir)) return "relative";
    const fs::path mapped = HostPath(DropDirSeparator(saveDir)).lexically_normal();
    std::error_code ec;
    if (fs::is_symlink(mapped, ec)) return "a link";
    return ProtectedFolder(mapped, HostPath(DropDirSeparator(windowsDir)));
}

// Gathers the names before anything is deleted, so the directory does not change while it is being
// read. Subdirectories are left out and not entered, but a link to a directory is listed, since
// the entry's own type is tested.
std::vector<std::string> CollectSaveFiles(const std::string& saveDir) {
    std::vector<std::string> files;
    const std::optional<fs::path> dir = host::FindExisting(HostPath(DropDirSeparator(saveDir)));
    if (!dir) return files;
    std::error_code ec;
    // A read error ends the loop, and the names gathered so far are returned.
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (fs::is_directory(it->symlink_status(statusError))) continue;
        files.push_back(AddDirSeparator(DropDirSeparator(saveDir)) + it->path().filename().string());
    }
    return files;
}

void TUnInstForm::OKBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    main.pbarPosition = 0;
    const fs::path config = app.ConfigPath();
    const std::string saveDir = host::GetProfileString(config, "VELE", "SAVEDIR", "", 1024);
    const std::string instlst = host::GetProfileString(config, "VELE", "Instlst", "", 1024);
    main.panel5Visible = true;
    Leftovers left;

    // A save directory that is no game's own (the root, a home, the Windows directory...) is neither
    // swept nor taken as a place the listed files may be deleted from.
    const std::string refusal = SaveDirRefusal(saveDir, main.windowsDir);
    const std::optional<fs::path> saveFound =
        refusal.empty() ? host::FindExisting(HostPath(DropDirSeparator(saveDir))) : std::nullopt;
    const std::optional<InstallRecord> record = saveFound ? RecordOf(*saveFound) : std::nullopt;
    const std::vector<fs::path> places = ListedPlaces(app, saveDir, refusal.empty());

    if (record) {
        RemoveRecordedFiles(app, *record, places, *saveFound, left);
    } else {
        const std::optional<fs::path> listPath = host::FindExisting(HostPath(instlst));
        std::ifstream list;
        if (listPath && !instlst.empty()) list.open(*listPath, std::ios::binary);
        if (instlst.empty()) {
            left.notes.push_back("The configuration names no list of installed files (Instlst).");
        } else if (!list.is_open()) {
            left.notes.push_back("The list of installed files \"" + instlst + "\" could not be opened.");
        } else {
            std::string line;
            while (std::getline(list, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                DeleteListed(line, places, app.WindowsDirectoryPath(), left);
                ++main.pbarPosition;
                app.ProcessMessages();
            }
            if (list.bad())
                left.notes.push_back("The list of installed files \"" + instlst + "\" could not be read.");
            list.close();
            // The list itself, when it lies in the save directory.
            if (saveFound && Canonical(listPath->parent_path()) == Canonical(*saveFound))
                RemoveFile(*listPath, left);
        }
    }

    // The saved games: what came into the save directory after the installation began. An installation
    // without a record keeps the rest of its save directory and names it.
    {
        struct HidePanel {
            TSetUpForm& main;
            ~HidePanel() { main.panel5Visible = false; }
        } hide{main};
        if (saveFound) SweepSaveDir(*saveFound, record ? &*record : nullptr, left);
    }

    const std::string group = main.setup.ReadString("GENERAL", "PMGROUP");
    if (!group.empty()) {
        main.instBut.enabled = true;
        main.Back.enabled = false;
        main.Next.enabled = false;
        try {
            TProgMan progMan(app);
            progMan.RemoveGroup(group);
        } catch (const EProgManError&) {
            // A group that is gone already leaves nothing to remove; what the record holds of it goes below.
        }
    }
    if (record) RemoveRecordedMenus(*record, left);

    Delete();
    // The engine's lock file, when no engine holds it.
    {
        const fs::path lockFile = app.WindowsDirectoryPath() / "TAVRO.LCK";
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(lockFile, ec))) {
            if (std::optional<host::InstanceLock> lock = host::InstanceLock::TryAcquire(lockFile);
                lock && lock->Holds()) {
                fs::remove(lockFile, ec);
            }
        }
    }

    const bool saveDirLeft = RemoveMadeDirs(app, record ? record->madeDirs : std::vector<std::string>{},
                                            saveFound, !record.has_value(), left);
    if (!refusal.empty() && !saveDir.empty()) {
        left.notes.push_back("The save directory \"" + saveDir + "\" is " + refusal +
                             ", not a folder of the game's own: nothing in it was deleted.");
    }

    if (left.empty() && !saveDirLeft && refusal.empty()) {
        app.Report(*app.InfoDlg, 2, "Uninstall has been completed.");
        app.Terminate();
        return;
    }
    // Back to the Not installed state, so the game can be installed again.
    main.instBut.enabled = true;
    main.Back.enabled = false;
    main.Next.enabled = false;
    main.WelcomeTitle();
    if (saveDirLeft || !refusal.empty()) app.Report(*app.ErrorDlg, 2, "Could not delete the directory.");
    std::string text;
    for (const std::string& note : left.notes) text += note + "\n";
    if (!left.notRemoved.empty()) {
        text += "These could not be deleted; delete them by hand:" + Listing(left.notRemoved) + "\n";
    }
    if (!left.changed.empty()) {
        text +=
            "These files were replaced since the installation and were kept:" + Listing(left.changed) + "\n";
    }
    if (!left.kept.empty()) {
        text += "These files in the save directory were not made by this installer and were kept:" +
                Listing(left.kept) + "\n";
    }
    if (!text.empty()) {
        text.pop_back();
        app.MessageBox(text, app.applicationTitle, MsgIcon::kError, MsgButtons::kOk);
    }
}

void TakeBackInstallation(Installer& app, const fs::path& installDir, const std::string& group) {
    const std::optional<InstallRecord> record = RecordOf(installDir);
    if (!record) return;
    Leftovers left;
    const std::vector<fs::path> places = {Canonical(installDir), Canonical(app.WindowsDirectoryPath()),
                                          Canonical(host::SystemDirectory(app.WindowsDirectoryPath()))};
    RemoveRecordedFiles(app, *record, places, installDir, left);
    SweepSaveDir(installDir, &*record, left);
    const bool madeMenus =
        std::any_of(record->files.begin(), record->files.end(), [](const RecordedFile& f) { return f.menu; });
    if (!group.empty() && madeMenus) {
        try {
            TProgMan progMan(app);
            progMan.RemoveGroup(group);
        } catch (const EProgManError&) {
            // What the record holds of the group goes below.
        }
    }
    RemoveRecordedMenus(*record, left);
    RemoveMadeDirs(app, record->madeDirs, installDir, false, left);
}

void TUnInstForm::Delete() {
    app.DeleteConfig();
}

}  // namespace tavro::installer

// The uninstallation UnInstForm.

#include <pwd.h>

#include <fstream>

#include "installer/errors.h"
#include "installer/installer.h"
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

// Resolves links in the part of the path that exists and keeps the rest, so two spellings of one
// place compare equal. If that fails, the path is only tidied as text.
fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : result;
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

// The directories an installation may have written into; an inst.lst line elsewhere is passed over.
std::vector<fs::path> ListedPlaces(Installer& app, const std::string& saveDir, bool saveDirUsable) {
    std::vector<fs::path> places;
    if (saveDirUsable && IsAbsoluteText(saveDir)) {
        const fs::path save = Canonical(HostPath(saveDir));
        // Every absolute path is below the root, so admitting it would let the list delete
        // anywhere.
        if (save != save.root_path()) places.push_back(save);
    }
    places.push_back(Canonical(app.WindowsDirectoryPath()));
    places.push_back(Canonical(host::SystemDirectory(app.WindowsDirectoryPath())));
    return places;
}

// Deletes a file that an installation listed, never a directory, and only inside the given places; a
// link is removed itself, never what it points to.
void DeleteListed(const std::string& line, const std::vector<fs::path>& places) {
    if (!IsAbsoluteText(line)) return;
    const std::optional<fs::path> found = host::FindExisting(HostPath(line));
    if (!found) return;
    // Only the parent is resolved. Resolving the whole path would follow a link in the last
    // component and test, then delete, its target.
    const fs::path parent = Canonical(found->parent_path());
    bool inside = false;
    for (const fs::path& place : places) inside = inside || IsBelow(parent, place);
    if (!inside) return;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(*found, ec);
    if (ec || fs::is_directory(status)) return;
    // Built from the resolved parent, so the deletion uses the same directory that was tested
    // against the places.
    fs::remove(parent / found->filename(), ec);
}

}  // namespace

// Returns an empty string when the directory may be swept and removed, otherwise the reason
// against it. OKBtnClick tests only whether the result is empty.
std::string SaveDirRefusal(const std::string& saveDir, const std::string& windowsDir) {
    if (saveDir.empty()) return "empty";
    if (!IsAbsoluteText(saveDir)) return "relative";
    const fs::path mapped = HostPath(DropDirSeparator(saveDir)).lexically_normal();
    std::error_code ec;
    // Must come before Canonical, which would replace the link with its target. The trailing
    // separator is dropped first because "dir/" would make the test follow the link.
    if (fs::is_symlink(mapped, ec)) return "a link";
    const fs::path save = Canonical(mapped);
    if (save == save.root_path()) return "the root";
    if (save == Canonical(HostPath(DropDirSeparator(windowsDir)))) return "the Windows directory";
    if (const char* home = std::getenv("HOME");
        home != nullptr && home[0] != '\0' && save == Canonical(home)) {
        return "a home directory";
    }
    // HOME can differ from the account database, so the home directories listed there are compared
    // as well. The loop leaves by break, not return, so that endpwent still closes the database.
    setpwent();
    std::string refusal;
    while (const passwd* user = getpwent()) {
        if (user->pw_dir != nullptr && user->pw_dir[0] == '/' && save == Canonical(user->pw_dir)) {
            refusal = "a home directory";
            break;
        }
    }
    endpwent();
    return refusal;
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

// The order matters: the configuration names the save directory and the file list, so both are
// read before Delete removes it. Listed files go first, then saved games, the program group, the
// configuration and last the save directory, which must be empty by then.
void TUnInstForm::OKBtnClick() {
    TSetUpForm& main = *app.SetUpForm;
    main.pbarPosition = 0;
    const fs::path config = app.ConfigPath();
    const std::string saveDir = host::GetProfileString(config, "VELE", "SAVEDIR", "", 1024);
    const std::string instlst = host::GetProfileString(config, "VELE", "Instlst", "", 1024);
    main.panel5Visible = true;

    // A save directory that is no game's own (the root, a home, the Windows directory...) is neither
    // swept nor taken as a place the listed files may be deleted from.
    const std::string refusal = SaveDirRefusal(saveDir, main.windowsDir);
    const std::vector<fs::path> places = ListedPlaces(app, saveDir, refusal.empty());
    {
        const std::optional<fs::path> listPath = host::FindExisting(HostPath(instlst));
        std::ifstream list;
        if (listPath && !instlst.empty()) list.open(*listPath, std::ios::binary);
        // Thrown before any deletion, so the configuration and saved games remain and the
        // uninstallation can be tried again.
        if (!list.is_open()) {
            throw EInOutError("The list of installed files \"" + instlst + "\" could not be opened.",
                              kPathNotFound);
        }
        std::string line;
        while (std::getline(list, line)) {
            // The list is opened in binary, so a line ending in CR LF still carries its CR, which
            // would become part of the file name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            DeleteListed(line, places);
            // Counts lines read, including those that DeleteListed passed over.
            ++main.pbarPosition;
            app.ProcessMessages();
        }
        if (list.bad())
            throw EInOutError("The list of installed files \"" + instlst + "\" could not be read.");
    }

    // The saved games: everything directly in the save directory.
    {
        // A guard object, so the panel is hidden on leaving the block even if collecting or
        // deleting throws.
        struct HidePanel {
            TSetUpForm& main;
            ~HidePanel() { main.panel5Visible = false; }
        } hide{main};
        if (refusal.empty()) {
            std::error_code ec;
            // The error code keeps one undeletable file from stopping the others; the file left
            // behind makes the removal of the directory fail below.
            for (const std::string& file : CollectSaveFiles(saveDir)) fs::remove(HostPath(file), ec);
        }
    }

    const std::string group = main.setup.ReadString("GENERAL", "PMGROUP");
    if (!group.empty()) {
        // Runs on leaving the block, also when RemoveGroup throws, and puts the buttons in the
        // state of a machine with no installation. Without a group name the buttons are not
        // touched.
        struct Buttons {
            TSetUpForm& main;
            ~Buttons() {
                main.instBut.enabled = true;
                main.Back.enabled = false;
                main.Next.enabled = false;
            }
        } buttonsAfter{main};
        TProgMan progMan(app);
        progMan.RemoveGroup(group);
    }

    Delete();

    std::error_code ec;
    // fs::remove takes only an empty directory, so a remaining file or subdirectory makes it fail.
    // A refused or already missing directory also ends in the error message, and the installer
    // then keeps running.
    const bool removed = refusal.empty() && fs::remove(HostPath(DropDirSeparator(saveDir)), ec) && !ec;
    if (!removed) {
        app.Report(*app.ErrorDlg, 2, "Could not delete the directory.");
        return;
    }
    app.Report(*app.InfoDlg, 2, "Uninstall has been completed.");
    app.Terminate();
}

void TUnInstForm::Delete() {
    std::error_code ec;
    if (auto config = host::FindExisting(app.ConfigPath())) fs::remove(*config, ec);
}

}  // namespace tavro::installer

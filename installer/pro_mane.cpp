// The Program Manager component TProgMan. The shell's group service is stood for by this machine's
// freedesktop menus: a group is a menu directory entry with a merged menu file, an item a desktop entry.
// The command texts are formed exactly as the service expects them and interpreted here.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "installer/errors.h"
#include "installer/installer.h"
#include "platform/host/cp932.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

// Relative values are ignored, as if the variable were unset. The empty path returned at the end
// is the signal the TProgMan constructor checks for.
fs::path MenuDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return fs::path(home) / ".local/share";
    return {};
}

// Follows the same steps as MenuDataHome, but each variable is judged separately, so the two can
// come from different sources.
fs::path MenuConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return fs::path(home) / ".config";
    return {};
}

namespace {

// A file-name-safe id for a group or item name: its letters and digits, then a hash of the whole name so
// that names differing only in other characters stay apart.
std::string Slug(std::string_view name) {
    std::string out;
    // The hash must give the same result in every run, because existing files are found again by
    // computing their names afresh. Unsigned arithmetic wraps round by definition, so overflow is
    // harmless.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash = (hash ^ c) * 16777619u;
        // Only the readable part stops at 40 characters, while the hash goes on over the whole
        // name. "My Game!" becomes "MyGame-" and eight hex digits, and a name without ASCII
        // letters or digits becomes the dash and digits alone.
        if (out.size() < 40 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            out.push_back(static_cast<char>(c));
        }
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", hash);
    return out + suffix;
}

// A group or item name of the setup description (code page 932) as the desktop shows it, in UTF-8; a
// medium written in UTF-8 already keeps its names.
std::string ShownName(std::string_view name) {
    return host::IsValidUtf8(name) ? std::string(name) : host::Cp932ToUtf8(name);
}

// A value of a desktop entry: one line, backslashes and control characters escaped.
std::string EntryValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Backslashes need escaping too, or a name holding a backslash and an "n" would be read
        // back as a line break.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A program path as one quoted argument of an Exec key.
std::string ExecArgument(std::string_view path) {
    std::string quoted = "\"";
    for (char c : path) {
        // These four characters stay special inside double quotes, so each gets a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') {
            // A single percent sign would start a field code in an Exec key, and doubling makes it
            // literal.
            quoted += "%%";
            continue;
        }
        quoted.push_back(c);
    }
    // Two layers of escaping apply, and the quoting has to come first because a reader undoes the
    // entry's escapes before the quotes. A "$" becomes "\$" in the loop and "\\$" in the file.
    return EntryValue(quoted + "\"");
}

// Quotes are left as they are, so the result suits the text of an element but not an attribute
// value.
std::string XmlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct GroupFiles {
    fs::path directoryEntry;  // the group's name and look
    fs::path menu;            // the merged menu that shows it
    std::string id;
};

// The paths depend only on the group's name and the environment, so creating, showing and deleting
// a group reach the same files without any stored list of groups.
GroupFiles FilesOf(const std::string& group) {
    const std::string id = "tavro-" + Slug(group);
    return {MenuDataHome() / "desktop-directories" / (id + ".directory"),
            MenuConfigHome() / "menus/applications-merged" / (id + ".menu"), id};
}

// A menu file of the installation's own: made new under its name (a link there is replaced, never
// written through) and added to the installation's record.
bool WriteText(RecordWriter& record, const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::optional<OwnFile> made = OwnFile::Create(file, text);
    if (!made) return false;
    record.File(file.lexically_normal().string(), made->identity(), true);
    return true;
}

// An item file the group's menu lists, as the group step names them: a plain name with the group's
// prefix. Any other name in a menu file (one leading out of the applications folder, say) is no item of
// this installation.
bool IsItemName(const GroupFiles& files, const std::string& name) {
    return IsPlainFileName(name) && name.starts_with(files.id + "-") && name.ends_with(".desktop");
}

fs::path ItemFile(const GroupFiles& files, const std::string& item) {
    // The group's id is part of the file name, so items of the same name in two groups do not
    // overwrite each other.
    return MenuDataHome() / "applications" / (files.id + "-" + Slug(item) + ".desktop");
}

// The item files of a group, in the order they were added (the menu file lists them).
std::vector<std::string> MenuItems(const GroupFiles& files) {
    std::vector<std::string> items;
    std::ifstream in(files.menu);
    std::string line;
    while (std::getline(in, line)) {
        const std::string open = "<Filename>", close = "</Filename>";
        const std::size_t a = line.find(open), b = line.find(close);
        // This reads line by line and takes one entry from each, so it relies on WriteMenu putting
        // every Filename element on a line of its own.
        if (a != std::string::npos && b != std::string::npos && b > a) {
            items.push_back(line.substr(a + open.size(), b - a - open.size()));
        }
    }
    return items;
}

bool WriteMenu(RecordWriter& record, const GroupFiles& files, const std::string& group,
               const std::vector<std::string>& items) {
    std::string text = "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
                       XmlText(ShownName(group)) + "</Name>\n    <Directory>" + files.id +
                       ".directory</Directory>\n    <Include>\n";
    for (const std::string& item : items) text += "      <Filename>" + item + "</Filename>\n";
    text += "    </Include>\n    <Layout>\n";
    for (const std::string& item : items) text += "      <Filename>" + item + "</Filename>\n";
    text += "    </Layout>\n  </Menu>\n</Menu>\n";
    return WriteText(record, files.menu, text);
}

bool CreateGroupFiles(RecordWriter& record, const std::string& group) {
    const GroupFiles files = FilesOf(group);
    std::error_code ec;
    if (fs::exists(files.menu, ec)) return true;  // an existing group is taken as it is
    return WriteText(record, files.directoryEntry,
                     "[Desktop Entry]\nType=Directory\nName=" + EntryValue(ShownName(group)) + "\n") &&
           WriteMenu(record, files, group, {});
}

bool DeleteGroupFiles(const std::string& group) {
    const GroupFiles files = FilesOf(group);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(files.menu, ec))) return false;
    for (const std::string& item : MenuItems(files)) {
        // Only the group's own item files, each removed itself, never what a link there points to.
        if (!IsItemName(files, item)) continue;
        const fs::path file = MenuDataHome() / "applications" / item;
        const fs::file_status status = fs::symlink_status(file, ec);
        if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(file, ec);
    }
    if (!fs::is_directory(fs::symlink_status(files.directoryEntry, ec))) fs::remove(files.directoryEntry, ec);
    return fs::remove(files.menu, ec);
}

bool AddItemFile(RecordWriter& record, const std::string& group, const std::string& commandLine,
                 const std::string& item) {
    const GroupFiles files = FilesOf(group);
    std::error_code ec;
    if (!fs::exists(files.menu, ec)) return false;
    const fs::path file = ItemFile(files, item);
    // A program is started itself; any other file (a text to read) is opened with the desktop's own
    // program for its kind.
    const fs::path program = HostPath(commandLine);
    const bool runnable = access(program.c_str(), X_OK) == 0 && fs::is_regular_file(program, ec);
    const std::string exec =
        runnable ? ExecArgument(program.string()) : "xdg-open " + ExecArgument(program.string());
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(ShownName(item)) +
                             "\nExec=" + exec + "\nPath=" + EntryValue(program.parent_path().string()) +
                             "\nTerminal=false\n";
    if (!WriteText(record, file, text)) return false;
    std::vector<std::string> items = MenuItems(files);
    const std::string name = file.filename().string();
    if (std::find(items.begin(), items.end(), name) == items.end()) items.push_back(name);
    return WriteMenu(record, files, group, items);
}

bool StripCommand(std::string_view text, std::string_view head, std::string_view& body) {
    // The length test keeps the head and the closing ")]" from sharing characters. For
    // "[CreateGroup(Games)]" the head takes 13 of 20 characters and the end 2, which leaves the 5
    // of "Games".
    if (!text.starts_with(head) || !text.ends_with(")]") || text.size() < head.size() + 2) return false;
    // The body is a view into the text, so it must not outlive it. On failure it is left
    // untouched.
    body = text.substr(head.size(), text.size() - head.size() - 2);
    return true;
}

}  // namespace

TProgMan::TProgMan(Installer& owner) : owner_(owner) {
    // Checking both folders up front means a missing one is reported before any command is sent,
    // not halfway through making a group.
    if (MenuDataHome().empty() || MenuConfigHome().empty()) throw EProgManError("DDE link failed.");
}

TProgMan::~TProgMan() = default;

bool TProgMan::SendCommand(const std::string& text) {
    owner_.trace().Event("dde", "\"cmd\":" + JsonString(text));
    std::string_view body;
    if (StripCommand(text, "[CreateGroup(", body)) {
        if (!CreateGroupFiles(owner_.record, std::string(body))) return false;
        currentGroup_ = body;
        return true;
    }
    if (StripCommand(text, "[ShowGroup(", body) && body.ends_with(",1")) {
        const std::string group(body.substr(0, body.size() - 2));
        std::error_code ec;
        if (!fs::exists(FilesOf(group).menu, ec)) return false;
        currentGroup_ = group;
        return true;
    }
    if (StripCommand(text, "[DeleteGroup(", body)) return DeleteGroupFiles(std::string(body));
    if (StripCommand(text, "[AddItem(", body)) {
        // The body is X,"Y",X: find the split where both ends are the same command line.
        for (std::size_t at = body.find(",\""); at != std::string_view::npos; at = body.find(",\"", at + 1)) {
            const std::string_view command = body.substr(0, at);
            const std::string_view tail = body.substr(at + 2);
            const std::string suffix = "\"," + std::string(command);
            if (tail.size() >= suffix.size() && tail.ends_with(suffix)) {
                const std::string item(tail.substr(0, tail.size() - suffix.size()));
                return !currentGroup_.empty() &&
                       AddItemFile(owner_.record, currentGroup_, std::string(command), item);
            }
        }
        return false;
    }
    return false;
}

namespace {

// Group texts are formatted into 255 characters; longer ones are cut.
std::string GroupText(const char* head, const std::string& name, const char* tail) {
    std::string text = head + name + tail;
    // The fixed parts take 15 characters in each of the three commands, so names of up to 240
    // bytes fit. A longer one loses the closing ")]", and SendCommand then refuses the text unless
    // the cut name happens to end that way itself.
    if (text.size() > 255) text.resize(255);
    return text;
}

}  // namespace

void TProgMan::NewGroup(const std::string& name) {
    if (!SendCommand(GroupText("[CreateGroup(", name, ")]")))
        throw EProgManError("Cannot create group." + name);
    // Showing comes second because it looks for the menu file that creating has written. A group
    // that already exists passes both steps and keeps its items.
    if (!SendCommand(GroupText("[ShowGroup(", name, ",1)]")))
        throw EProgManError("Cannot find group." + name);
}

void TProgMan::RemoveGroup(const std::string& name) {
    if (!SendCommand(GroupText("[DeleteGroup(", name, ")]")))
        throw EProgManError("Cannot delete group." + name);
}

void TProgMan::AddProgramItem(const std::string& commandLine, const std::string& itemName) {
    // The command line is repeated at both ends because SendCommand finds the item's name by
    // matching them. This text is not cut to 255 characters as the group texts are.
    const std::string text = "[AddItem(" + commandLine + ",\"" + itemName + "\"," + commandLine + ")]";
    if (!SendCommand(text)) throw EProgManError("Cannot append." + itemName);
}

}  // namespace tavro::installer

/*
 * Turns CP932 names written the Windows way into host paths, and matches those paths to what is on
 * disk without regard to ASCII case. MapWindowsPath chooses a starting folder, splits the rest
 * into names and appends them in UTF-8; it never looks at the disk, so its result still needs
 * FindExisting or ResolveForCreate, which walk the real folders name by name. Drive letters go
 * through one process-wide table, filled from the environment on first use, changed by SetDriveMap
 * and guarded by a mutex.
 */
#include "platform/host/paths.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/host/cp932.h"

namespace tavro::host {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so a caller's fallback covers both cases. The value is copied
// because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

fs::path HomeDirectory() {
    if (auto home = Env("HOME")) return *home;
    // No $HOME (a service or a stripped environment): the account's entry says where home is.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the account has no entry and then leaves result null, so both
    // are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && *result->pw_dir != '\0') {
        // pw_dir points into the local buffer; the returned path copies it before the buffer goes
        // away.
        return result->pw_dir;
    }
    return ".";
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDriveLetter(char c) {
    char upper = UpperAscii(c);
    return upper >= 'A' && upper <= 'Z';
}

// Folds a-z only and compares other bytes exactly, so accented or full-width letters in UTF-8
// names must match in case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

// The names between separators, walked character by character: the second byte of a two-byte character
// may be '\'.
struct SplitName {
    // Views into the text given to SplitWindowsPath, valid only while that text lives.
    std::vector<std::string_view> names;
    bool trailingSeparator = false;
};

// Runs of separators give no empty names: "\A\\B\" gives "A" and "B" with trailingSeparator set.
SplitName SplitWindowsPath(std::string_view text) {
    SplitName split;
    std::size_t start = 0;
    std::size_t i = 0;
    bool lastWasSeparator = false;
    while (i < text.size()) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (IsSeparator(text[i])) {
            if (i > start) split.names.push_back(text.substr(start, i - start));
            ++i;
            start = i;
            lastWasSeparator = true;
            continue;
        }
        lastWasSeparator = false;
        // The pair 0x83 0x5C stays inside its name although 0x5C is '\'. A lead byte without a
        // valid trail byte advances by one, so a separator after it still splits.
        if (IsCp932LeadByte(byte) && i + 1 < text.size() &&
            IsCp932TrailByte(static_cast<uint8_t>(text[i + 1]))) {
            i += 2;
        } else {
            ++i;
        }
    }
    if (start < text.size()) split.names.push_back(text.substr(start));
    split.trailingSeparator = lastWasSeparator;
    return split;
}

class DriveTable {
  public:
    DriveTable() {
        if (auto list = Env("TAVRO_DRIVES")) {
            // A letter listed twice keeps its last folder. ParseDriveList has already made the
            // letters upper case, which keeps the index within 0-25.
            for (auto& [letter, root] : ParseDriveList(*list)) roots_[letter - 'A'] = root;
        }
    }

    // The letter must be 'A' to 'Z'; callers check and fold it first. An empty root removes the
    // mapping.
    void Set(char letter, const fs::path& root) {
        std::lock_guard lock(mutex_);
        if (root.empty()) {
            roots_[letter - 'A'].reset();
        } else {
            roots_[letter - 'A'] = root;
        }
    }

    // Returns a copy made under the lock, so a later Set cannot change what the caller holds.
    std::optional<fs::path> Get(char letter) {
        std::lock_guard lock(mutex_);
        return roots_[letter - 'A'];
    }

  private:
    std::mutex mutex_;
    std::array<std::optional<fs::path>, 26> roots_;
};

DriveTable& Drives() {
    static DriveTable table;
    return table;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    // The link itself is examined, so a dangling symbolic link exists. An entry that cannot be
    // examined counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of `directory` that `name` stands for: the entry of exactly that name, else the first (in
// byte order, so that the choice does not depend on the directory's order) that differs only in case.
std::optional<fs::path> MatchEntry(const fs::path& directory, const fs::path& name) {
    // An empty directory is the start of a relative path: the current directory is scanned, but
    // only the name is returned, so the path stays relative.
    const fs::path scanned = directory.empty() ? fs::path(".") : directory;
    if (Exists(scanned / name)) return name;
    std::error_code ec;
    fs::directory_iterator it(scanned, ec);
    if (ec) return std::nullopt;
    const std::string wanted = name.string();
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        // For "data.txt" beside "Data.txt" and "DATA.TXT", the latter wins, since 'A' sorts before
        // 'a'.
        if (EqualsIgnoringAsciiCase(entry, wanted) && (!best || entry < *best)) best = std::move(entry);
    }
    if (!best) return std::nullopt;
    return fs::path(*best);
}

struct Resolved {
    fs::path path;
    bool complete = true;  // every name was found
};

Resolved ResolveNames(const fs::path& path) {
    Resolved resolved;
    resolved.path = path.root_path();
    for (const fs::path& element : path.relative_path()) {
        const std::string name = element.string();
        // Below a missing name nothing can be matched, so the rest is appended as given. The empty
        // element of a trailing slash is kept too.
        if (!resolved.complete || name.empty() || name == "." || name == "..") {
            resolved.path /= element;
            continue;
        }
        if (auto match = MatchEntry(resolved.path, element)) {
            resolved.path /= *match;
        } else {
            resolved.complete = false;
            resolved.path /= element;
        }
    }
    return resolved;
}

// One of the user's base directories: the variable's value when it is an absolute path (a relative one
// is ignored, as the desktop's base directory rules say), else `belowHome` in the home directory.
fs::path UserDirectory(const char* variable, const char* belowHome) {
    if (auto value = Env(variable)) {
        fs::path directory(*value);
        if (directory.is_absolute()) return directory;
    }
    return HomeDirectory() / belowHome;
}

}  // namespace

fs::path WindowsDirectory(const std::optional<fs::path>& overrideDir) {
    // The override comes first, then TAVRO_WINDIR, which may be relative, then the user's
    // configuration directory.
    if (overrideDir && !overrideDir->empty()) return *overrideDir;
    if (auto windir = Env("TAVRO_WINDIR")) return *windir;
    return UserDirectory("XDG_CONFIG_HOME", ".config") / "tavro";
}

fs::path SystemDirectory(const fs::path& windowsDirectory) {
    return windowsDirectory / "system";
}

fs::path DataHomeDirectory() {
    return UserDirectory("XDG_DATA_HOME", ".local/share");
}

fs::path CacheHomeDirectory() {
    return UserDirectory("XDG_CACHE_HOME", ".cache");
}

fs::path PicturesDirectory() {
    return UserDirectory("XDG_PICTURES_DIR", "Pictures");
}

namespace {

// The user's own folder for a letter no folder is set for.
fs::path UnmappedDriveFolder(char letter) {
    const char lower = static_cast<char>(UpperAscii(letter) - 'A' + 'a');
    return DataHomeDirectory() / "tavro" / "drives" / std::string(1, lower);
}

}  // namespace

fs::path DriveFolder(char letter) {
    if (!IsDriveLetter(letter)) return {};
    if (auto mapped = Drives().Get(UpperAscii(letter))) return *mapped;
    return UnmappedDriveFolder(letter);
}

// The fallback folder that DriveFolder gives an unset letter does not count as mapped.
bool IsMappedDrive(char letter) {
    return IsDriveLetter(letter) && Drives().Get(UpperAscii(letter)).has_value();
}

bool SetDriveMap(char letter, const fs::path& root) {
    if (!IsDriveLetter(letter)) return false;
    Drives().Set(UpperAscii(letter), root);
    return true;
}

std::vector<std::pair<char, fs::path>> ParseDriveList(std::string_view list) {
    std::vector<std::pair<char, fs::path>> entries;
    while (!list.empty()) {
        std::size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // At least one character must follow '='. "c=/games;D=;x" gives only 'C' with "/games";
        // bad entries are skipped without spoiling the others.
        if (entry.size() >= 3 && IsDriveLetter(entry[0]) && entry[1] == '=') {
            entries.emplace_back(UpperAscii(entry[0]), fs::path(std::string(entry.substr(2))));
        }
    }
    return entries;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<uint8_t>(text[i]);
        std::size_t length = 0;
        uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule out overlong forms, surrogates or values above
        // 0x10FFFF, so the finished code is checked.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

fs::path MapWindowsPath(std::string_view cp932Path, const fs::path& base) {
    // Windows takes the name as a C string.
    cp932Path = cp932Path.substr(0, cp932Path.find('\0'));
    if (cp932Path.empty()) return base;
    // A host path passes through unchanged. One backslash byte, even as the second half of a
    // character, or invalid UTF-8 sends the name through the CP932 route instead.
    if (cp932Path.front() == '/' && cp932Path.find('\\') == std::string_view::npos &&
        IsValidUtf8(cp932Path)) {
        return fs::path(std::string(cp932Path));
    }

    fs::path result;
    std::string_view rest = cp932Path;
    // "C:FOO" and "C:\FOO" give the same path, as the leading separator yields no name.
    const bool onDrive = rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':';
    if (onDrive) {
        result = DriveFolder(rest[0]);
        rest.remove_prefix(2);
    } else if (IsSeparator(rest.front())) {
        result = "/";
    } else {
        result = base;
    }

    SplitName split = SplitWindowsPath(rest);
    // On a drive, "." and ".." are taken by name, as Windows takes them, and ".." at the drive's root
    // stays there: a drive-letter path never leads out of its drive's folder.
    std::size_t depth = 0;
    // "C:\A\..\..\B" ends at B in the drive's folder: the first ".." removes A, the second finds
    // depth 0 and is dropped. Off a drive, both dot names are appended as they are.
    for (std::string_view name : split.names) {
        if (onDrive && name == ".") continue;
        if (onDrive && name == "..") {
            if (depth > 0) {
                result = result.parent_path();
                --depth;
            }
            continue;
        }
        // A name without an exact conversion keeps its original bytes.
        result /= Cp932ToUtf8Exact(name).value_or(std::string(name));
        ++depth;
    }
    if (split.trailingSeparator && result.has_filename()) result /= "";
    return result;
}

std::optional<fs::path> DriveFolderOf(std::string_view cp932Path) {
    cp932Path = cp932Path.substr(0, cp932Path.find('\0'));
    if (cp932Path.size() < 2 || !IsDriveLetter(cp932Path[0]) || cp932Path[1] != ':') return std::nullopt;
    return DriveFolder(cp932Path[0]);
}

std::optional<fs::path> FindExisting(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    if (Exists(path)) return path;
    Resolved resolved = ResolveNames(path);
    // The second check is needed because dot names and a trailing slash were appended without
    // being looked up.
    if (!resolved.complete || !Exists(resolved.path)) return std::nullopt;
    return resolved.path;
}

// Creates nothing. An existing entry's spelling is used, so that creating "SAVE.DAT" reaches an
// existing "save.dat" rather than adding a second file.
fs::path ResolveForCreate(const fs::path& path) {
    if (path.empty()) return path;
    return ResolveNames(path).path;
}

}  // namespace tavro::host

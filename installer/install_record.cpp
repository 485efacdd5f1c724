/*
 * Writes and reads back the text log of what an installation put on disk, and checks whether a
 * logged file is still the same one. RecordWriter::Start has to come before File and Dir, which do
 * nothing while no record is open. It merges what ReadInstallRecord finds of an earlier record and
 * has OwnFile::Create put the new text in its place; the descriptor kept there then takes later
 * entries as appended lines. ReadInstallRecord parses the line format that Start, Dir and FileLine
 * write, so both sides have to change together.
 */
#include "installer/install_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/host/files.h"

namespace fs = std::filesystem;

namespace tavro::installer {

namespace {

// Compared as a whole line, so a record whose first line differs in any character is not read at
// all.
constexpr char kHeader[] = "tavro-install-record 1";
constexpr std::size_t kMaxRecordBytes = std::size_t{8} << 20;

// write may take fewer bytes than asked, so the rest is offered again until none is left; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name or path that a line can hold.
bool Recordable(std::string_view text) {
    // A line break inside a path would split its entry in two, and the reader passes over an entry
    // with an empty value.
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

template <typename T = uint64_t>
std::optional<T> Number(std::string_view text) {
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12x", an empty field and a value too large for T all
    // give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The path goes last because it may hold blanks; the reader cuts four numbers off the front and
// takes the remainder as the path.
std::string FileLine(const RecordedFile& file) {
    return std::string(file.menu ? "menu " : "file ") + std::to_string(file.identity.device) + " " +
           std::to_string(file.identity.inode) + " " + std::to_string(file.identity.size) + " " +
           std::to_string(file.identity.modifiedNs) + " " + file.path + "\n";
}

}  // namespace

std::optional<OwnFile> OwnFile::Create(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = path.filename().string();
    if (name.empty()) return std::nullopt;
    // Both names are resolved against this one descriptor, so the temporary file and the final
    // name stay in the same folder and the rename never crosses file systems.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::nullopt;
    std::optional<OwnFile> result;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = host::TemporaryFileName();
        // O_EXCL makes the call fail if the name exists, even as a link; that case alone is worth
        // another name, up to 16 times.
        const int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        struct stat made {};
        // The identity is taken after the first bytes are written, so its size includes them. The
        // rename comes last: if a step fails, whatever stood under the name is still there and the
        // temporary file is removed.
        if (WriteAll(fd, bytes) && fstat(fd, &made) == 0 &&
            renameat(dir, temp.c_str(), dir, name.c_str()) == 0) {
            result = OwnFile(fd, IdentityOf(made));
        } else {
            unlinkat(dir, temp.c_str(), 0);
            close(fd);
        }
        break;
    }
    close(dir);
    return result;
}

OwnFile::OwnFile(OwnFile&& other) noexcept : fd_(other.fd_), identity_(other.identity_) {
    // The moved-from object gives up the descriptor, or its destructor would close the file under
    // the new owner.
    other.fd_ = -1;
}

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        identity_ = other.identity_;
        other.fd_ = -1;
    }
    return *this;
}

OwnFile::~OwnFile() {
    if (fd_ >= 0) close(fd_);
}

bool OwnFile::Append(std::string_view bytes) {
    // The descriptor still stands after the last byte written, so new bytes land at the end; a
    // moved-from object returns false.
    return fd_ >= 0 && WriteAll(fd_, bytes);
}

std::optional<InstallRecord> ReadInstallRecord(const fs::path& installDir) {
    const std::optional<std::vector<uint8_t>> bytes =
        host::ReadWholeFile(installDir / kRecordName, kMaxRecordBytes);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    InstallRecord record;
    bool first = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != kHeader) return std::nullopt;
            first = false;
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string_view kind = line.substr(0, blank);
        const std::string_view rest = line.substr(blank + 1);
        if (rest.empty()) continue;
        if (kind == "install") {
            record.installDir = rest;
        } else if (kind == "dir") {
            record.madeDirs.emplace_back(rest);
        } else if (kind == "had") {
            record.had.emplace(rest);
        } else if (kind == "file" || kind == "menu") {
            // DEVICE INODE SIZE MODIFIED PATH
            std::string_view fields[4];
            // For "file 5 77 120 9000 /g/a b.txt" the fields become 5, 77, 120 and 9000, and the
            // tail left over is "/g/a b.txt", blank included.
            std::string_view tail = rest;
            bool whole = true;
            for (std::string_view& field : fields) {
                const std::size_t blank = tail.find(' ');
                if (blank == std::string_view::npos) {
                    whole = false;
                    break;
                }
                field = tail.substr(0, blank);
                tail.remove_prefix(blank + 1);
            }
            if (!whole || tail.empty()) continue;
            const std::optional<uint64_t> device = Number(fields[0]);
            const std::optional<uint64_t> inode = Number(fields[1]);
            const std::optional<uint64_t> size = Number(fields[2]);
            // Signed, unlike the others, since a time before 1970 is negative.
            const std::optional<int64_t> modified = Number<int64_t>(fields[3]);
            if (!device || !inode || !size || !modified) continue;
            RecordedFile file{std::string(tail), {*device, *inode, *size, *modified}, kind == "menu"};
            bool replaced = false;
            // A path written again by a later run replaces its earlier entry, keeping its position
            // in the list.
            for (RecordedFile& kept : record.files) {
                if (kept.path == file.path) {
                    kept = file;
                    replaced = true;
                }
            }
            if (!replaced) record.files.push_back(std::move(file));
        }
    }
    // An empty file never reaches the header check, so it is refused here, as is a record without
    // an install line.
    if (first || record.installDir.empty()) return std::nullopt;
    return record;
}

bool IsRecordedFile(const RecordedFile& file) {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link put under the recorded name does not
    // count as the file.
    if (lstat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const CopiedFile now = IdentityOf(st);
    // Size and modification time count as well, so a file rewritten in place since its entry was
    // made no longer matches.
    return now.device == file.identity.device && now.inode == file.identity.inode &&
           now.size == file.identity.size && now.modifiedNs == file.identity.modifiedNs;
}

bool RecordWriter::Start(const fs::path& installDir, const std::string& installText,
                         const std::vector<std::string>& madeDirs) {
    std::vector<std::string> dirs;
    std::vector<RecordedFile> files;
    had_.clear();
    // This has to be read before Create below replaces the file of the same name.
    const std::optional<InstallRecord> earlier = ReadInstallRecord(installDir);
    // With an earlier record for the same directory text, its list of names is kept: scanning now
    // would count files of the earlier run as having been there before.
    if (earlier && earlier->installDir == installText) {
        dirs = earlier->madeDirs;
        had_ = earlier->had;
        for (const RecordedFile& file : earlier->files) {
            // Entries whose file was since replaced, changed or removed are dropped here.
            if (IsRecordedFile(file)) files.push_back(file);
        }
    } else {
        std::error_code ec;
        for (fs::directory_iterator it(installDir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The installation's own lists are made anew, and temporary files are its own.
            if (name == "inst.lst" || name == kRecordName || host::IsTemporaryFileName(name)) continue;
            had_.insert(name);
        }
    }
    for (const std::string& dir : madeDirs) {
        // A folder known from the earlier record is not listed twice; new ones follow in the order
        // given.
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }

    std::string text = std::string(kHeader) + "\ninstall " + installText + "\n";
    for (const std::string& dir : dirs) {
        if (Recordable(dir)) text += "dir " + dir + "\n";
    }
    for (const std::string& name : had_) {
        if (Recordable(name)) text += "had " + name + "\n";
    }
    for (const RecordedFile& file : files) {
        if (Recordable(file.path)) text += FileLine(file);
    }
    file_ = OwnFile::Create(installDir / kRecordName, text);
    return file_.has_value();
}

void RecordWriter::File(const std::string& path, CopiedFile identity, bool menu) {
    // Start writes its entries in one go, while this adds a line as soon as a file is made.
    if (file_ && Recordable(path)) file_->Append(FileLine({path, identity, menu}));
}

void RecordWriter::Dir(const std::string& path) {
    if (file_ && Recordable(path)) file_->Append("dir " + path + "\n");
}

}  // namespace tavro::installer

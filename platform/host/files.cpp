/*
 * Reads and writes files on a POSIX system, with whole-file writes going to a temporary file that
 * is synced and then renamed over the target. WriteFileAtomic does this by path and follows a link
 * at the target. WriteFileBelow and UpdateFileBelow instead walk down from a root through open
 * folder descriptors, refuse links on the way and end in ReplaceAt. File wraps one descriptor of a
 * regular file for reading and writing piece by piece. The remaining functions make folders, name
 * and clear away temporary files, word system errors and pack times into the DOS format.
 */
#include "platform/host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "platform/host/paths.h"

namespace tavro::host {

namespace fs = std::filesystem;

namespace {

// One read or write call moves at most this much; larger counts are not portable.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Opens without blocking (a FIFO would wait for its other end), then keeps only regular files.
// Opened without blocking, so that a pipe or a device under the name cannot hang the opening, and kept
// only when it is a regular file, on which O_NONBLOCK has no effect: it stays set. `size` (when given)
// gets the file's size as it was opened.
int OpenRegular(const fs::path& path, int flags, mode_t mode = 0, uint64_t* size = nullptr) {
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // under this name from becoming the controlling one before fstat rejects it.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return -1;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// write may take fewer bytes than it was given, so the loop goes on from where the last call
// stopped. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, std::min(size, kMaxTransfer));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Taking 0 bytes again and again would keep the loop running for ever, so it counts as a
        // failure.
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// TemporaryFileName builds its names with these two and IsTemporaryFileName checks for them; names
// left on disk under other values would no longer be recognised.
constexpr std::string_view kTemporaryPrefix = ".tavro-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Owns both the descriptor and the name on disk. Until RenameOver succeeds the destructor deletes
// the file, so every early return in WriteFileAtomic cleans up by itself. The order of use is
// Open, writing through fd(), Close, RenameOver.
class TemporaryFile {
  public:
    explicit TemporaryFile(fs::path directory) : directory_(std::move(directory)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Open() {
        // O_EXCL makes the open fail when the name is taken, so no other file is overwritten. Only
        // that failure is worth another name; any other would come back with the next one too.
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = directory_ / TemporaryFileName();
            // 0666 lets the umask decide, as for any new file.
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    int fd() const { return fd_; }

    bool Close() {
        int fd = fd_;
        // Cleared whatever close returns, because the number may soon belong to another file and
        // the destructor must not close it again.
        fd_ = -1;
        return ::close(fd) == 0;
    }

    bool RenameOver(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        // The empty path tells the destructor that there is no temporary file left to delete.
        path_.clear();
        return true;
    }

  private:
    fs::path directory_;
    fs::path path_;
    int fd_ = -1;
};

// Syncing the folder makes the rename itself last through a power failure. No result is reported,
// since the new content is already in place under its name by then.
void SyncDirectory(const fs::path& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace {

// The single owner of a descriptor, with -1 for none. Move assignment closes what was held before,
// which lets OpenParent step from folder to folder while holding one open.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Having nothing to close counts as success. The member is emptied first, so a failed close is
    // not tried again by the destructor.
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Every name must be a single component: a "/" or ".." would let openat leave the folder reached
// so far, and a null byte would cut the name short in the system call.
bool IsSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The entry of the open directory that `name` stands for: exactly that name, else the first in byte order
// that differs only in ASCII case; nullopt when none does.
std::optional<std::string> MatchEntryAt(int directory, const std::string& name) {
    struct stat st {};
    // Links are not followed here, so a link under the exact name is a match too, and OpenParent
    // then deals with it.
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // closedir will close the descriptor that fdopendir takes over, so the listing gets one of its
    // own. Opening "." rather than duplicating the descriptor also gives it a separate read
    // position.
    const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return std::nullopt;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view found = entry->d_name;
        if (EqualsIgnoringAsciiCase(found, name) && (!best || found < *best)) best = std::string(found);
    }
    ::closedir(listing);
    return best;
}

// What OpenParent hands to ReplaceAt and UpdateAt. The folder is held open, so later steps act on
// that same folder even if its path is renamed meanwhile. `info` has a meaning only when `exists`
// is true.
struct Parent {
    BelowStatus status = BelowStatus::kDone;
    int error = 0;  // the system's reason for the status, when it gave one
    Descriptor directory;
    std::string fileName;  // as it is on disk when the file exists, else as given
    bool exists = false;
    struct stat info {};
};

// Opens the folder that holds the file, one name at a time, refusing links.
Parent OpenParent(const fs::path& root, std::span<const std::string> names, bool makeFolders) {
    Parent parent;
    const auto fail = [&parent](BelowStatus status, int error) {
        parent.status = status;
        parent.error = error;
        return std::move(parent);
    };
    // All names are checked before a folder is opened or made, so a bad last name leaves no new
    // folders behind.
    if (names.empty() || !std::all_of(names.begin(), names.end(), IsSingleName))
        return fail(BelowStatus::kCannotOpen, EINVAL);
    // The root may itself be reached through links; the ban on links holds for the names below it.
    const auto foundRoot = FindExisting(root);
    if (!foundRoot) return fail(BelowStatus::kNoFolder, ENOENT);
    parent.directory = Descriptor(::open(foundRoot->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.directory.ok()) return fail(BelowStatus::kNoFolder, errno);
    // The last name is the file and is not entered. For {"save", "slot", "a.dat"} the loop steps
    // into "save" and "slot" and leaves "a.dat" to the match below.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto match = MatchEntryAt(parent.directory.get(), names[i]);
        if (!match) {
            if (!makeFolders) return fail(BelowStatus::kNoFolder, ENOENT);
            if (::mkdirat(parent.directory.get(), names[i].c_str(), 0777) != 0)
                return fail(BelowStatus::kNoFolder, errno);
            match = names[i];
        }
        Descriptor next(::openat(parent.directory.get(), match->c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) return fail(errno == ELOOP ? BelowStatus::kLink : BelowStatus::kNoFolder, errno);
        parent.directory = std::move(next);
    }
    parent.fileName = names.back();
    // Finding no match is no failure: `exists` stays false, the name stays as given, and ReplaceAt
    // then makes a new file.
    if (auto match = MatchEntryAt(parent.directory.get(), names.back())) {
        parent.fileName = *match;
        if (::fstatat(parent.directory.get(), match->c_str(), &parent.info, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(BelowStatus::kCannotOpen, errno);
        if (S_ISLNK(parent.info.st_mode)) return fail(BelowStatus::kLink, ELOOP);
        if (!S_ISREG(parent.info.st_mode))
            return fail(BelowStatus::kCannotOpen, S_ISDIR(parent.info.st_mode) ? EISDIR : 0);
        parent.exists = true;
    }
    return parent;
}

// An existing plain file of the folder, opened without following a link and without blocking.
Descriptor OpenExistingAt(int directory, const std::string& name, int access) {
    Descriptor fd(::openat(directory, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) return fd;
    struct stat st {};
    // The check is made on the open descriptor, not on the name, so the file checked is the one
    // that is used.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Descriptor();
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Works as WriteAll does, but at a given offset, so the descriptor's own position neither matters
// nor moves.
bool WriteAllAt(int fd, const uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, std::min(size, kMaxTransfer), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// The crash-safe replacement inside the open folder; when no temporary file can be made there, an
// existing file with a single name is rewritten in place (the one write that can still be done).
BelowStatus ReplaceAt(Parent& parent, std::span<const uint8_t> data) {
    const int directory = parent.directory.get();
    const auto fail = [&parent](BelowStatus status, int error) {
        parent.error = error;
        return status;
    };
    int noTemporary = 0;  // why no temporary file could be made
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = TemporaryFileName();
        Descriptor fd(::openat(directory, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.ok()) {
            if (errno == EEXIST) continue;
            noTemporary = errno;
            break;
        }
        // The order matters: content and permissions are complete and synced before the rename, so
        // the name leads either to the whole old file or to the whole new one. The permissions are
        // copied because the new file would otherwise get 0666 less the umask.
        const bool written =
            WriteAll(fd.get(), data.data(), data.size()) &&
            (!parent.exists || ::fchmod(fd.get(), parent.info.st_mode & 07777) == 0) &&
            ::fsync(fd.get()) == 0 && fd.Close() &&
            ::renameat(directory, temporary.c_str(), directory, parent.fileName.c_str()) == 0;
        if (!written) {
            // errno is saved first, since unlinkat may overwrite it. The function then returns
            // instead of going on to the rewrite in place, so an existing file keeps its old
            // content when, say, the disk is full.
            const int error = errno;
            ::unlinkat(directory, temporary.c_str(), 0);
            return fail(BelowStatus::kWriteFailed, error);
        }
        ::fsync(directory);
        return BelowStatus::kDone;
    }
    // Still 0 only when all 100 names were taken; every other failure to make the file has left
    // its errno here.
    if (noTemporary == 0) return fail(BelowStatus::kWriteFailed, EEXIST);
    // A new file cannot be made where no temporary file can.
    if (!parent.exists) return fail(BelowStatus::kCannotOpen, noTemporary);
    // Writing in place would change every other name of the file too.
    if (parent.info.st_nlink != 1) return fail(BelowStatus::kWriteFailed, noTemporary);
    Descriptor fd = OpenExistingAt(directory, parent.fileName, O_WRONLY);
    if (!fd.ok()) return fail(BelowStatus::kCannotOpen, errno);
    // The new bytes go over the old ones and the length is set afterwards: when a file of 100
    // bytes gets 60, the first 60 are overwritten and ftruncate drops the last 40.
    if (!WriteAllAt(fd.get(), data.data(), data.size(), 0) ||
        ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0 || ::fsync(fd.get()) != 0 ||
        !fd.Close()) {
        return fail(BelowStatus::kWriteFailed, errno);
    }
    return BelowStatus::kDone;
}

}  // namespace

// The file is touched only when OpenParent has reached its folder. `error` may be null; it gets 0
// on success.
BelowStatus WriteFileBelow(const fs::path& root, std::span<const std::string> names,
                           std::span<const uint8_t> data, bool makeFolders, int* error) {
    Parent parent = OpenParent(root, names, makeFolders);
    const BelowStatus status = parent.status == BelowStatus::kDone ? ReplaceAt(parent, data) : parent.status;
    if (error) *error = status == BelowStatus::kDone ? 0 : parent.error;
    return status;
}

namespace {

// Reads the old content, passes it to `update` and replaces the file with what comes back.
// `update` gets nullopt when there is no file, but an empty vector when the file is empty.
BelowStatus UpdateAt(Parent& parent, const FileUpdate& update, std::size_t maxOld) {
    std::optional<std::vector<uint8_t>> old;
    if (parent.exists) {
        // An existing file that cannot be opened for writing (read-only) is not replaced either.
        Descriptor fd = OpenExistingAt(parent.directory.get(), parent.fileName, O_RDWR);
        if (!fd.ok()) {
            parent.error = errno;
            return BelowStatus::kCannotOpen;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[8192];
        for (;;) {
            const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
            if (got < 0) {
                if (errno == EINTR) continue;
                parent.error = errno;
                return BelowStatus::kReadFailed;
            }
            if (got == 0) break;
            // The content never grows past maxOld, so this subtraction cannot wrap around, as
            // adding to the size might. With maxOld 10000 and 8192 bytes read, 1808 more are
            // accepted and 1809 are refused.
            if (static_cast<std::size_t>(got) > maxOld - bytes.size()) {
                parent.error = EFBIG;
                return BelowStatus::kReadFailed;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        old = std::move(bytes);
    }
    const auto content = update(old);
    // By returning nullopt `update` declines to write. An existing file then stays as it is and
    // counts as done; without a file the answer is kCannotOpen with error 0.
    if (!content) return parent.exists ? BelowStatus::kDone : BelowStatus::kCannotOpen;
    return ReplaceAt(parent, *content);
}

}  // namespace

// Folders are not made here, so a missing one ends in kNoFolder without `update` being called.
BelowStatus UpdateFileBelow(const fs::path& root, std::span<const std::string> names,
                            const FileUpdate& update, std::size_t maxOld, int* error) {
    Parent parent = OpenParent(root, names, false);
    const BelowStatus status =
        parent.status == BelowStatus::kDone ? UpdateAt(parent, update, maxOld) : parent.status;
    if (error) *error = status == BelowStatus::kDone ? 0 : parent.error;
    return status;
}

std::string SystemReason(int error) {
    if (error == 0) return {};
    // A message whose second letter is a capital as well, such as one that begins with an acronym,
    // keeps its first letter.
    std::string text = std::generic_category().message(error);
    // "Permission denied" reads as part of a sentence.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string BelowErrorSuffix(BelowStatus status, int error) {
    const std::string why = SystemReason(error);
    if (why.empty() || status == BelowStatus::kLink || status == BelowStatus::kDone) return {};
    return " (" + why + ")";
}

// Goes down the path from its start and makes each folder that is missing; a path that exists
// already is a success. Folders made before a failure stay.
bool MakeFolders(const fs::path& path, unsigned mode, std::error_code& error) {
    error.clear();
    const fs::path wanted = ResolveForCreate(path.lexically_normal());
    fs::path folder;
    for (const fs::path& element : wanted) {
        if (element.empty()) continue;
        folder /= element;
        // The root and dot elements become part of the path but are nothing that could be made.
        if (element == "." || element == ".." || element == folder.root_path()) continue;
        struct stat st {};
        // stat follows links, so a link that leads to a folder is accepted as one.
        if (::stat(folder.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            error = std::make_error_code(std::errc::not_a_directory);
            return false;
        }
        if (errno != ENOENT) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
        // Another program may make the same folder at the same moment.
        if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
            const int failure = errno;
            // EEXIST is fine when a folder is there by now. Anything else under the name, such as
            // a link that leads nowhere, is reported as ENOTDIR.
            if (failure == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            error = std::error_code(failure == EEXIST ? ENOTDIR : failure, std::generic_category());
            return false;
        }
    }
    return true;
}

// Gives names such as ".tavro-4321-0-00ab3f.tmp". The process number separates running programs,
// the atomic counter separates the threads and calls of one program, and the random part helps
// against files left by an earlier process with the same number.
std::string TemporaryFileName() {
    static std::atomic<uint32_t> counter{0};
    // A generator changes its state with each number and is not safe to share, so every thread has
    // its own.
    thread_local std::mt19937 random{std::random_device{}()};
    char part[16];
    std::snprintf(part, sizeof part, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           "-" + part + std::string(kTemporarySuffix);
}

// Accepts exactly the form TemporaryFileName makes, because RemoveLeftoverTemporaryFiles deletes
// files on the strength of the answer. From ".tavro-4321-0-00ab3f.tmp" `process` gets 4321; it may
// be null, and is left alone when the answer is false.
bool IsTemporaryFileName(std::string_view name, long* process) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    // <decimal process>-<decimal count>-<six hex digits>
    const auto digits = [](std::string_view text, bool hex) {
        // Ten digits are enough for any unsigned 32-bit number, the largest being 4294967295.
        if (text.empty() || text.size() > 10) return false;
        for (char c : text) {
            const bool ok = (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
            if (!ok) return false;
        }
        return true;
    };
    const std::size_t first = name.find('-');
    if (first == std::string_view::npos) return false;
    const std::size_t second = name.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view pid = name.substr(0, first);
    const std::string_view count = name.substr(first + 1, second - first - 1);
    const std::string_view random = name.substr(second + 1);
    if (!digits(pid, false) || !digits(count, false) || random.size() != 6 || !digits(random, true))
        return false;
    if (process) *process = std::stol(std::string(pid));
    return true;
}

// Returns how many files were deleted, those in subfolders included. With depth 0 only the folder
// itself is searched, and each level down uses up one.
int RemoveLeftoverTemporaryFiles(const fs::path& directory, int depth) {
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) return 0;
    int removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Links are not followed: one that leads to a folder is not entered, and one with a
        // temporary file's name is not deleted.
        const fs::file_status status = it->symlink_status(ec);
        if (ec) continue;
        const std::string name = it->path().filename().string();
        long process = 0;
        if (fs::is_regular_file(status) && IsTemporaryFileName(name, &process)) {
            // A process of that number that still runs may be writing it (or be another program that got
            // the number since): its file stays.
            const bool running = process > 0 && process != ::getpid() &&
                                 (::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
            // Signal 0 is not delivered and only tests whether the process exists; EPERM means
            // that it does but belongs to another user. This process's own files stay too, as
            // another thread may be writing one.
            if (!running && process != ::getpid() && ::unlink(it->path().c_str()) == 0) ++removed;
        } else if (fs::is_directory(status) && depth > 0) {
            removed += RemoveLeftoverTemporaryFiles(it->path(), depth - 1);
        }
    }
    return removed;
}

std::optional<File> File::OpenRead(const fs::path& path) {
    auto found = FindExisting(path);
    if (!found) return std::nullopt;
    int fd = OpenRegular(*found, O_RDONLY);
    if (fd < 0) return std::nullopt;
    return File(fd);
}

// Takes the path exactly as spelled, without the search OpenRead makes, and keeps the size that
// was seen while the file was checked.
std::optional<File> File::OpenFound(const fs::path& path) {
    uint64_t size = 0;
    int fd = OpenRegular(path, O_RDONLY, 0, &size);
    if (fd < 0) return std::nullopt;
    File file(fd);
    file.sizeAtOpen_ = size;
    return file;
}

std::optional<File> File::OpenReadWrite(const fs::path& path) {
    auto found = FindExisting(path);
    if (!found) return std::nullopt;
    int fd = OpenRegular(*found, O_RDWR);
    if (fd < 0) return std::nullopt;
    return File(fd);
}

// An existing file that FindExisting turns up is emptied and used again, under the name it has on
// disk; otherwise a new one is made at the resolved path.
std::optional<File> File::Create(const fs::path& path) {
    fs::path target = FindExisting(path).value_or(ResolveForCreate(path));
    int fd = OpenRegular(target, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return std::nullopt;
    return File(fd);
}

// The source gives up its descriptor, or both destructors would close the same number.
File::File(File&& other) noexcept : fd_(other.fd_), sizeAtOpen_(other.sizeAtOpen_) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        sizeAtOpen_ = other.sizeAtOpen_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    Close();
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Reads on until `size` bytes have come or the file ends, so a smaller count means the end was
// reached. An error gives nullopt even when part of the buffer is already filled.
std::optional<std::size_t> File::Read(void* buffer, std::size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd_, out + done, std::min(size - done, kMaxTransfer));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool File::Write(const void* data, std::size_t size) {
    return WriteAll(fd_, static_cast<const uint8_t*>(data), size);
}

bool File::Seek(uint64_t offset) {
    // off_t is signed, and an offset beyond its largest value would not survive the cast.
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<uint64_t> File::Tell() {
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) return std::nullopt;
    return static_cast<uint64_t>(position);
}

// Asks the system afresh, so the answer can differ from sizeAtOpen_ when the file has changed
// since.
std::optional<uint64_t> File::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool File::Sync() {
    return ::fsync(fd_) == 0;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
    auto file = File::OpenRead(path);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    // The size is only a hint: the file may grow or shrink while it is read.
    if (auto size = file->Size(); size && *size <= maxBytes) bytes.reserve(static_cast<std::size_t>(*size));
    uint8_t chunk[65536];
    for (;;) {
        auto got = file->Read(chunk, sizeof(chunk));
        if (!got) return std::nullopt;
        // A file of exactly maxBytes is still accepted. The content never exceeds maxBytes, so the
        // subtraction cannot wrap around.
        if (*got > maxBytes - bytes.size()) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + *got);
        // File::Read gives a short count only at the end of the file. A file of exactly 65536
        // bytes therefore takes a second read, which brings 0.
        if (*got < sizeof(chunk)) break;
    }
    return bytes;
}

bool WriteFileAtomic(const fs::path& path, std::span<const uint8_t> data) {
    fs::path target = FindExisting(path).value_or(ResolveForCreate(path));
    std::error_code ec;
    // rename would put a plain file in the link's place, so the file that the link leads to
    // becomes the target. When canonical fails, as for a link that leads nowhere, the target stays
    // as it was.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    if (!target.has_filename()) return false;

    std::optional<mode_t> oldMode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        oldMode = st.st_mode & 07777;
    }

    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    // The temporary file has to lie in the target's own folder, because rename does not work from
    // one file system to another.
    TemporaryFile temporary(directory);
    if (!temporary.Open()) return false;
    if (!WriteAll(temporary.fd(), data.data(), data.size())) return false;
    if (oldMode && ::fchmod(temporary.fd(), *oldMode) != 0) return false;
    if (::fsync(temporary.fd()) != 0) return false;
    // Closing comes before the rename because close can still report a write error, and the old
    // file must be in place then.
    if (!temporary.Close()) return false;
    if (!temporary.RenameOver(target)) return false;
    SyncDirectory(directory);
    return true;
}

std::optional<int64_t> ModificationTimeUnix(const fs::path& path) {
    auto found = FindExisting(path);
    if (!found) return std::nullopt;
    struct stat st {};
    if (::stat(found->c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
}

namespace {

// localtime_r fills a structure of the caller's, so threads do not share a buffer. nullopt means
// that the time does not fit time_t or has no calendar form.
std::optional<std::tm> LocalTime(int64_t unixTime) {
    if (unixTime < std::numeric_limits<time_t>::min() || unixTime > std::numeric_limits<time_t>::max()) {
        return std::nullopt;
    }
    time_t t = static_cast<time_t>(unixTime);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return std::nullopt;
    return local;
}

}  // namespace

// The format holds the years 1980 to 2107; earlier and later times are moved to the nearest end of
// that range.
uint16_t DosDate(int64_t unixTime) {
    constexpr uint16_t kFirst = (0 << 9) | (1 << 5) | 1;     // 1980-01-01
    constexpr uint16_t kLast = (127 << 9) | (12 << 5) | 31;  // 2107-12-31
    auto local = LocalTime(unixTime);
    if (!local) return unixTime < 0 ? kFirst : kLast;
    int year = local->tm_year + 1900;
    if (year < 1980) return kFirst;
    if (year > 2107) return kLast;
    // The year from 1980 takes the upper 7 bits, the month 4 and the day 5. 2024-03-15 gives 44 <<
    // 9 | 3 << 5 | 15, which is 0x586F.
    return static_cast<uint16_t>(((year - 1980) << 9) | ((local->tm_mon + 1) << 5) | local->tm_mday);
}

uint16_t DosTime(int64_t unixTime) {
    auto local = LocalTime(unixTime);
    if (!local) return 0;
    // A leap second (60) is kept within the 5 bits.
    int second = std::min(local->tm_sec, 59);
    // Seconds are stored halved to fit 5 bits, so odd ones are rounded down. 13:45:31 gives 13 <<
    // 11 | 45 << 5 | 15, which is 0x6DAF and reads back as 13:45:30.
    return static_cast<uint16_t>((local->tm_hour << 11) | (local->tm_min << 5) | (second / 2));
}

}  // namespace tavro::host

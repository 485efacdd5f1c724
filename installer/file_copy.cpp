#include "installer/file_copy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <mspack.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "installer/errors.h"
#include "platform/host/cp932.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace fs = std::filesystem;

namespace tavro::installer {

CopiedFile IdentityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// Adds a separator without looking for one already there, so callers such as KakuDlg pass the text
// through DropDirSeparator first. Text that has already reached kMaxPath comes back unchanged.
std::string AddDirSeparator(std::string text) {
    if (text.size() < kMaxPath) text.push_back(kDirSeparator);
    return text;
}

// Removes at most one trailing separator of either kind: "C:\GAME\" becomes "C:\GAME", and "A\\"
// with two backslashes keeps one. Empty text stays empty.
std::string DropDirSeparator(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

fs::path HostPath(std::string_view text) {
    std::error_code ec;
    fs::path base = fs::current_path(ec);
    if (ec) base = "/";
    text = text.substr(0, text.find('\0'));
    const bool wide = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (!wide || !host::IsValidUtf8(text)) return host::MapWindowsPath(text, base);
    // A UTF-8 text (what the installer holds once it has read the setup description, and what the user
    // types) is taken as it is: a byte 0x5C is always a separator there.
    std::string rest(text);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    fs::path start = base;
    if (rest.size() >= 2 && rest[1] == ':' && host::DriveFolderOf(rest)) {
        start = *host::DriveFolderOf(rest);
        rest.erase(0, 2);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    } else if (rest.front() == '/') {
        return fs::path(rest);
    }
    return rest.empty() ? start : start / rest;
}

std::string SetupPathText(std::string_view cp932) {
    std::string out;
    std::size_t i = 0;
    while (i < cp932.size()) {
        const auto byte = static_cast<uint8_t>(cp932[i]);
        if (host::IsCp932LeadByte(byte) && i + 1 < cp932.size() &&
            host::IsCp932TrailByte(static_cast<uint8_t>(cp932[i + 1]))) {
            out.append(cp932.substr(i, 2));
            i += 2;
            continue;
        }
        out.push_back(cp932[i] == '\\' ? '/' : cp932[i]);
        ++i;
    }
    // A medium prepared on a machine of today may hold UTF-8 names; those stay as they are.
    if (host::IsValidUtf8(cp932)) {
        std::string utf8(cp932);
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
        return utf8;
    }
    return host::Cp932ToUtf8Exact(out).value_or(host::Cp932ToUtf8(out));
}

// True only for a bare name that cannot lead out of its directory or name a drive: "A:X" and ".."
// fail, while "a..b" passes. An embedded zero byte is refused because a C string would end there.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

// Accepts a name or its single digit, so "cdrom" and "5" both give the value 5. The position in
// kNames is cast straight to DriveType, so the order here must match the enumerators. Other text,
// such as "7" or "05", gives nullopt.
std::optional<DriveType> ParseDriveType(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kNames = {"unknown", "noroot", "removable", "fixed",
                                                               "network", "cdrom",  "ramdisk"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i] || (text.size() == 1 && text[0] == static_cast<char>('0' + i))) {
            return static_cast<DriveType>(i);
        }
    }
    return std::nullopt;
}

// Walks up until something exists, so a directory that is yet to be made can be judged by the file
// system it would land on: with only /a present, /a/b/c gives /a. A relative path of which no part
// exists runs out of parents and gives ".".
fs::path NearestExisting(const fs::path& path) {
    fs::path p = path.lexically_normal();
    std::error_code ec;
    while (!p.empty()) {
        if (fs::exists(p, ec)) return p;
        fs::path parent = p.parent_path();
        // The root is its own parent; without this test the loop would not end there.
        if (parent == p) break;
        p = parent;
    }
    return p.empty() ? fs::path(".") : p;
}

// Stored absolute and normalized, the same form TypeOf gives its argument, because the two are
// compared name by name.
void DriveInfo::Force(const fs::path& path, DriveType type) {
    forced_.emplace_back(fs::absolute(path).lexically_normal(), type);
}

namespace {

// Compares whole path components, not characters: /mnt/cdrom is not below /mnt/cd, since "cdrom"
// differs from "cd". A path counts as below itself.
bool IsBelow(const fs::path& path, const fs::path& dir) {
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
        if (d->empty()) continue;  // the empty name after a trailing separator
        if (p == path.end() || *p != *d) return false;
    }
    return true;
}

// A block device's "removable" flag, or its whole disk's when the device is a partition.
bool IsRemovableDevice(dev_t device) {
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    // The sysfs entry is a link into the device tree. A partition's directory has no such flag, so
    // its first open fails and the parent directory, that of the whole disk, is tried. The first
    // number that can be read decides.
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream in(base + rel);
        int flag = 0;
        if (in >> flag) return flag == 1;
    }
    return false;
}

}  // namespace

// Forced entries win over the system. Otherwise the file system's type is examined before the
// block device, and a path matching neither test counts as fixed.
DriveType DriveInfo::TypeOf(const fs::path& path) const {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    const DriveType* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [forcedPath, type] : forced_) {
        const std::size_t length = std::distance(forcedPath.begin(), forcedPath.end());
        // The deepest forced directory wins, and on equal depth the one added last. With /mnt (2
        // components) and /mnt/cd (3) forced, /mnt/cd/x takes the type of /mnt/cd.
        if (IsBelow(absolute, forcedPath) && (best == nullptr || length >= bestLength)) {
            best = &type;
            bestLength = length;
        }
    }
    if (best != nullptr) return *best;

    const fs::path existing = NearestExisting(absolute);
    struct statfs fsInfo {};
    if (statfs(existing.c_str(), &fsInfo) != 0) return DriveType::kUnknown;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE: sshfs and the other remote file systems in user space
        case CODA_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
            return DriveType::kRemote;
        case ISOFS_SUPER_MAGIC:
        case 0x15013346UL:  // UDF
            return DriveType::kCdRom;
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
            return DriveType::kRamDisk;
        default:
            break;
    }
    struct stat st {};
    if (stat(existing.c_str(), &st) == 0 && IsRemovableDevice(st.st_dev)) return DriveType::kRemovable;
    return DriveType::kFixed;
}

void DriveInfo::ForceFree(const fs::path& path, int64_t bytes) {
    forcedFree_.emplace_back(fs::absolute(path).lexically_normal(), bytes);
}

// Returns -1 when the system cannot answer, so callers must tell that apart from a full disk,
// which gives 0.
int64_t DriveInfo::FreeBytes(const fs::path& path) const {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    // Searched from the newest entry backwards, and the first match ends the search. Unlike in
    // TypeOf, depth does not count: a later entry for /mnt overrides an earlier one for /mnt/cd.
    for (auto it = forcedFree_.rbegin(); it != forcedFree_.rend(); ++it) {
        if (IsBelow(absolute, it->first)) return it->second;
    }
    const fs::path existing = NearestExisting(fs::absolute(path));
    struct statvfs info {};
    if (statvfs(existing.c_str(), &info) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. The product is formed in 128 bits so that it cannot wrap before it
    // is capped at INT64_MAX.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    constexpr int64_t kMax = INT64_MAX;
    return bytes > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<int64_t>(bytes);
}

// The size is tested first, so fewer than eight bytes are never compared and a very short file
// counts as not compressed.
bool IsSzdd(const uint8_t* data, std::size_t size) {
    static constexpr uint8_t kNormal[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
    static constexpr uint8_t kQBasic[8] = {'S', 'Z', ' ', 0x88, 0xF0, 0x27, 0x33, 0xD1};
    return size >= 8 && (std::memcmp(data, kNormal, 8) == 0 || std::memcmp(data, kQBasic, 8) == 0);
}

namespace {

// An owned descriptor.
struct Fd {
    // -1 means nothing to close. Copying is deleted because two owners would close the same number
    // twice.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// write may take only part of the data, so the loop goes on with the rest: of 100 bytes, 60 may go
// first and 40 next. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// libmspack reaches files only through this table; its "file names" are our open descriptors, so that
// it never opens anything by name itself. It asks for small pieces at a time, so both sides are buffered
// here: one system call per 256 KiB, not per piece.
struct MsFile {
    int fd;
    uint64_t written = 0;
    uint64_t total = 0;
    // Writing: bytes past `total` are dropped. A stream may hold more than its header's length (Debian's
    // mscompress ends an empty file with one stray literal); the file is the length the header gives.
    bool capped = false;
    // Also marks the direction. MsSeek and MsTell treat a non-null pointer as the target, so
    // ExpandSzdd sets it even when the function it points to is empty.
    const CopyProgress* progress = nullptr;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(std::size_t{256} << 10);
    std::size_t begin = 0;  // reading: the next unread byte; writing: unused
    std::size_t end = 0;    // reading: the end of what was read; writing: the bytes waiting
    // Stays set once a write has failed, so later writes and flushes fail too.
    bool failed = false;
};

// Empties the write buffer and then reports progress. With nothing waiting it only returns whether
// earlier writes succeeded.
bool Flush(MsFile* f) {
    if (f->end == 0) return !f->failed;
    if (!WriteAll(f->fd, f->buffer.data(), f->end)) f->failed = true;
    f->written += f->end;
    f->end = 0;
    if (f->progress != nullptr && *f->progress) (*f->progress)(f->written, f->total);
    return !f->failed;
}

struct MsSystem {
    // Must stay the first member: libmspack passes back a pointer to it, and MsOpen casts that
    // pointer to the whole MsSystem.
    mspack_system sys{};
    MsFile* files[2] = {nullptr, nullptr};  // source, target
};

mspack_file* MsOpen(mspack_system* self, const char* name, int /*mode*/) {
    auto* owner = reinterpret_cast<MsSystem*>(self);
    // The name is "0" for the source and "1" for the target.
    if (name == nullptr || (name[0] != '0' && name[0] != '1') || name[1] != '\0') return nullptr;
    return reinterpret_cast<mspack_file*>(owner->files[name[0] - '0']);
}
void MsClose(mspack_file*) {}
int MsRead(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (bytes < 0) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(bytes)) {
        if (f->begin == f->end) {
            ssize_t n;
            do {
                n = read(f->fd, f->buffer.data(), f->buffer.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return -1;
            if (n == 0) break;
            f->begin = 0;
            f->end = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(static_cast<std::size_t>(bytes) - done, f->end - f->begin);
        std::memcpy(out + done, f->buffer.data() + f->begin, take);
        f->begin += take;
        done += take;
    }
    return static_cast<int>(done);
}
int MsWrite(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (bytes < 0 || f->failed) return -1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::size_t wanted = static_cast<std::size_t>(bytes);
    if (f->capped) {
        const uint64_t held = f->written + f->end;
        wanted = held >= f->total ? 0 : static_cast<std::size_t>(std::min<uint64_t>(wanted, f->total - held));
    }
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t take = std::min(wanted - done, f->buffer.size() - f->end);
        std::memcpy(f->buffer.data() + f->end, in + done, take);
        f->end += take;
        done += take;
        if (f->end == f->buffer.size() && !Flush(f)) return -1;
    }
    return bytes;
}
int MsSeek(mspack_file* file, off_t offset, int mode) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (f->progress != nullptr) {
        if (!Flush(f)) return -1;
    } else if (mode == MSPACK_SYS_SEEK_CUR) {
        offset -= static_cast<off_t>(f->end - f->begin);  // what was read ahead is not yet consumed
    }
    f->begin = f->end = 0;
    const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET
                       : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR
                                                     : SEEK_END;
    return lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}
off_t MsTell(mspack_file* file) {
    auto* f = reinterpret_cast<MsFile*>(file);
    const off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0) return at;
    return f->progress != nullptr ? at + static_cast<off_t>(f->end)
                                  : at - static_cast<off_t>(f->end - f->begin);
}
void MsMessage(mspack_file*, const char*, ...) {}
void* MsAlloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}
void MsFree(void* p) {
    std::free(p);
}
void MsCopy(void* src, void* dest, size_t bytes) {
    std::memmove(dest, src, bytes);
}

// Expands an SZDD stream from one descriptor into another; false on any failure, including a stream
// that ends before the length its header gives.
bool ExpandSzdd(int in, int out, const CopyProgress& progress) {
    MsFile source{in};
    MsFile target{out};
    target.progress = &progress;
    MsSystem system;
    system.sys.open = MsOpen;
    system.sys.close = MsClose;
    system.sys.read = MsRead;
    system.sys.write = MsWrite;
    system.sys.seek = MsSeek;
    system.sys.tell = MsTell;
    system.sys.message = MsMessage;
    system.sys.alloc = MsAlloc;
    system.sys.free = MsFree;
    system.sys.copy = MsCopy;
    system.files[0] = &source;
    system.files[1] = &target;

    msszdd_decompressor* d = mspack_create_szdd_decompressor(&system.sys);
    if (d == nullptr) return false;
    bool ok = false;
    if (msszddd_header* header = d->open(d, "0")) {
        target.total = header->length > 0 ? static_cast<uint64_t>(header->length) : 0;
        target.capped = true;
        ok = d->extract(d, header, "1") == MSPACK_ERR_OK && Flush(&target) && header->length >= 0 &&
             target.written == static_cast<uint64_t>(header->length);
        d->close(d, header);
    }
    mspack_destroy_szdd_decompressor(d);
    return ok;
}

bool CopyPlain(int in, int out, const uint8_t* head, std::size_t headSize, uint64_t total,
               const CopyProgress& progress) {
    if (!WriteAll(out, head, headSize)) return false;
    uint64_t written = headSize;
    // A buffer of the file's size up to 1 MiB: a small file makes no large buffer (a page at least, as
    // the file may have grown since it was measured).
    std::vector<uint8_t> buffer(
        static_cast<std::size_t>(std::clamp<uint64_t>(total, 4096, uint64_t{1} << 20)));
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
        written += static_cast<uint64_t>(n);
        if (progress) progress(written, total);
    }
}

std::string Quoted(const char* what, const std::string& path) {
    return std::string(what) + " \"" + path + "\"";
}

}  // namespace

CopiedFile CopyFileExpanded(const std::string& source, const std::string& target,
                            const CopyProgress& progress) {
    const std::string sourceMessage = Quoted("Error opening source file", source);
    if (source.size() > kMaxPath) throw EInOutError(sourceMessage);
    const std::optional<fs::path> sourcePath = host::FindExisting(HostPath(source));
    if (!sourcePath) throw EInOutError(sourceMessage);
    // Only regular files: a device or a pipe under a file's name would hang the copy.
    Fd in(open(sourcePath->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EInOutError(sourceMessage);
    fcntl(in.fd, F_SETFL, fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);

    const std::string targetMessage = Quoted("Error opening destination file", target);
    if (target.size() > kMaxPath) throw EInOutError(targetMessage);
    const fs::path targetPath = host::ResolveForCreate(HostPath(target));
    const std::string name = targetPath.filename().string();
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || name.empty()) throw EInOutError(targetMessage);
    struct stat old {};
    if (fstatat(dir.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode))
        throw EInOutError(targetMessage);
    // The copy goes to a new file of the installer's own that is renamed over the target once it is
    // whole: a killed copy leaves no half file under the target's name, and a link (symbolic or hard) at
    // the target is replaced, never written through.
    std::string temp;
    Fd out(-1);
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        temp = host::TemporaryFileName();
        // The source's permission bits, so that a program stays one; always writable by its owner.
        out.fd = openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        (st.st_mode & 0777) | 0600);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) throw EInOutError(targetMessage);
    struct Unlink {
        int dir;
        const std::string& name;
        bool armed = true;
        ~Unlink() {
            if (armed) unlinkat(dir, name.c_str(), 0);
        }
    } unlinkTemp{dir.fd, temp};

    std::array<uint8_t, 8> head{};
    std::size_t headSize = 0;
    bool ok = true;
    while (headSize < head.size()) {
        const ssize_t n = read(in.fd, head.data() + headSize, head.size() - headSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        headSize += static_cast<std::size_t>(n);
    }
    if (ok) {
        if (IsSzdd(head.data(), headSize)) {
            ok = lseek(in.fd, 0, SEEK_SET) == 0 && ExpandSzdd(in.fd, out.fd, progress);
        } else {
            ok = CopyPlain(in.fd, out.fd, head.data(), headSize, static_cast<uint64_t>(st.st_size), progress);
        }
    }
    struct stat made {};
    if (!ok || fstat(out.fd, &made) != 0) throw EInOutError(Quoted("Error copying file", source));
    if (renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) throw EInOutError(targetMessage);
    unlinkTemp.armed = false;
    return IdentityOf(made);
}

}  // namespace tavro::installer

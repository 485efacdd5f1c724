#pragma once

// Data files: an owned descriptor with whole-buffer reads and writes, replacement by rename, and the
// DOS date and time forms the engine stores.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavro::host {

class File {
  public:
    // Names are found without regard to case (see FindExisting). Only regular files are opened, so that a
    // device or a pipe under a data file's name cannot hang a read.
    static std::optional<File> OpenRead(const std::filesystem::path& path);
    // A file whose name on disk is known already (a folder listing gave it): opened as it is, without
    // looking for it again; a regular file only, as OpenRead. Its size at the opening is kept.
    static std::optional<File> OpenFound(const std::filesystem::path& path);
    // An existing file for reading and writing; its content is kept.
    static std::optional<File> OpenReadWrite(const std::filesystem::path& path);
    // Made empty; an existing file of that name in another case is the one emptied.
    static std::optional<File> Create(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads until `size` bytes are in or the file ends; the count read, nullopt on an error.
    std::optional<std::size_t> Read(void* buffer, std::size_t size);
    // Writes all of it or fails.
    bool Write(const void* data, std::size_t size);
    bool Seek(uint64_t offset);
    std::optional<uint64_t> Tell();
    std::optional<uint64_t> Size();
    // The size the file had when OpenFound opened it (nullopt for a file opened otherwise), which costs
    // no question to the system.
    std::optional<uint64_t> SizeAtOpen() const { return sizeAtOpen_; }
    // Waits until what was written is on the disk.
    bool Sync();

  private:
    explicit File(int fd) : fd_(fd) {}

    void Close();

    int fd_ = -1;
    std::optional<uint64_t> sizeAtOpen_;
};

// The whole content of a file (found without regard to case); nullopt when it cannot be read or is
// longer than maxBytes.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::size_t maxBytes = std::size_t{1} << 30);

// Writes a temporary file beside the target, syncs it and renames it over the target, so that the old
// content stays whole until the new one is. An existing target (found without regard to case) keeps its
// permission bits; one reached through a symbolic link is replaced where the link points.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> data);

// Writing below a folder without ever leaving it. `names` are the folders below `root`, then the file's
// own name, each a single name (no separator, not "." or ".."); each is found without regard to case,
// and no symbolic link below root is followed: a link in the place of a folder or of the file is refused,
// so nothing outside root is made or changed. (Links in root's own path are the caller's choice of folder
// and are followed.) The new bytes go to a temporary file beside the target that is synced and renamed
// over it; an existing target keeps its permission bits.
enum class BelowStatus {
    kDone,
    kNoFolder,     // root or a folder is missing or is not a directory (and folders are not to be made)
    kLink,         // a symbolic link is in the place of a folder or of the file
    kCannotOpen,   // the file is not a plain file, cannot be opened for writing, or cannot be made
    kReadFailed,   // the existing content could not be read (or is larger than allowed)
    kWriteFailed,  // the new content could not be written
};

// The whole content of the file; missing folders are made when makeFolders is set. On failure `error`
// (when given) gets the system's reason (an errno value such as EACCES, EROFS or ENOSPC), or 0 when it
// gave none.
BelowStatus WriteFileBelow(const std::filesystem::path& root, std::span<const std::string> names,
                           std::span<const uint8_t> data, bool makeFolders, int* error = nullptr);

// Reads the existing file (nullopt when there is none; at most maxOld bytes) and writes what `update`
// makes of it; an `update` result of nullopt leaves an existing file as it is. When the folder takes no
// new file (no temporary file can be made in it), an existing file that has no other name (one hard link)
// is rewritten in place instead; one with several names is not, since that would change what the other
// names show.
using FileUpdate =
    std::function<std::optional<std::vector<uint8_t>>(const std::optional<std::vector<uint8_t>>& old)>;
BelowStatus UpdateFileBelow(const std::filesystem::path& root, std::span<const std::string> names,
                            const FileUpdate& update, std::size_t maxOld, int* error = nullptr);

// The system's reason for an errno value as a player reads it ("permission denied", "read-only file
// system", "no space left on device"); empty for 0.
std::string SystemReason(int error);
// " (<the system's reason>)" to follow what a failed write below a folder says, or nothing when the
// system gave none or the status says it all (a link in the way).
std::string BelowErrorSuffix(BelowStatus status, int error);

// Makes the folders of `path` that are missing, from the top down, each with the permission bits `mode`
// (less the umask); the folders that exist are found without regard to case, and links among them are
// followed. Nothing is made when `path` is a folder already. On failure `error` says why (a name in the
// way that is no folder is ENOTDIR); the folders made before it stay.
bool MakeFolders(const std::filesystem::path& path, unsigned mode, std::error_code& error);

// A name for a temporary file of a crash-safe write: ".tavro-<process>-<count>-<random>.tmp", short
// whatever the target's name, and never the same twice in a run.
std::string TemporaryFileName();
// Whether the name has that form; the process number it holds goes to *process.
bool IsTemporaryFileName(std::string_view name, long* process = nullptr);
// Removes the temporary files of that form that a program killed during a write left in the directory
// and in the folders below it (down to `depth` levels, never through a symbolic link). A file whose
// process is still running is left alone. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::filesystem::path& directory, int depth = 4);

// Seconds since 1970 (UTC) of the last change; nullopt when the file cannot be found.
std::optional<int64_t> ModificationTimeUnix(const std::filesystem::path& path);

// The DOS forms of a moment in local time: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2. Dates outside 1980-2107 are clamped to the first or
// last day DOS can hold.
uint16_t DosDate(int64_t unixTime);
uint16_t DosTime(int64_t unixTime);

}  // namespace tavro::host

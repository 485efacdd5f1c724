#pragma once

// The path helpers and the file copy every part of the installer uses, and what the installer asks
// the machine about a target: its drive type and its free space.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::installer {

// Paths handled by the installer are at most this long.
inline constexpr std::size_t kMaxPath = 255;

// The separator the installer appends: a directory is held with exactly one at its end.
inline constexpr char kDirSeparator = '/';

// Appends one separator to any text shorter than 255 characters; longer text is left as it is.
std::string AddDirSeparator(std::string text);
// Removes one trailing separator ('/' or '\') if there is one.
std::string DropDirSeparator(std::string text);

// A path text of the installer (native, or Windows-style with '\' and a drive letter) as a path of this
// machine; relative texts are taken from the current directory.
std::filesystem::path HostPath(std::string_view text);

// A name or path of the setup description (code page 932, '\\' between names) as the installer holds
// it: UTF-8 with '/' between names. A second byte 0x5C of a two-byte character is no separator.
std::string SetupPathText(std::string_view cp932);

// Whether a file name from the setup description stays inside the directory it is copied to: no
// separator, no drive, not "." or "..", not empty.
bool IsPlainFileName(std::string_view name);

// Drive types as the platform numbers them.
enum class DriveType : int {
    kUnknown = 0,
    kNoRoot = 1,
    kRemovable = 2,
    kFixed = 3,
    kRemote = 4,
    kCdRom = 5,
    kRamDisk = 6,
};

// "removable", "3", ... -> the type; nullopt for anything else.
std::optional<DriveType> ParseDriveType(std::string_view text);

// The machine as the installer sees it. Types can be forced for a path and everything below it, so
// that tests can stand for floppies, CD-ROMs and network drives.
class DriveInfo {
  public:
    void Force(const std::filesystem::path& path, DriveType type);
    // Free space as it is told for the path and everything below it (-1: cannot be read), for tests that
    // need a drive fuller than any at hand.
    void ForceFree(const std::filesystem::path& path, int64_t bytes);
    // The forced type of the nearest forced ancestor, else the type of the file system that holds the
    // path's nearest existing ancestor.
    DriveType TypeOf(const std::filesystem::path& path) const;
    // Bytes free to an ordinary user on the file system of the nearest existing ancestor; -1 when that
    // cannot be read.
    int64_t FreeBytes(const std::filesystem::path& path) const;

  private:
    std::vector<std::pair<std::filesystem::path, DriveType>> forced_;
    std::vector<std::pair<std::filesystem::path, int64_t>> forcedFree_;
};

// The nearest ancestor of a path (the path itself included) that exists.
std::filesystem::path NearestExisting(const std::filesystem::path& path);

// Called while a file is copied, with the bytes written so far and the size the target will have, so
// that the window keeps moving and the bar can show how far the file is.
using CopyProgress = std::function<void(uint64_t bytes, uint64_t total)>;

// The identity of a file the installer made, so that the uninstaller removes that file and no other
// that came to stand under its name: its device and inode (which a file made after it may get again),
// with its size and the time of its last write.
struct CopiedFile {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
};

// The identity of the file a status describes.
CopiedFile IdentityOf(const struct stat& st);

// Copies one file, expanding it when it is in the LZ compressed-file format (SZDD) and byte for byte
// otherwise. The content goes to a temporary file in the target's folder that is renamed over the target
// when it is whole, so a link at the target (symbolic or hard) is replaced, never written through, and a
// failed or killed copy leaves no partial file under the target's name. Throws EInOutError with "Error
// opening source file "..."", "Error opening destination file "..."" or "Error copying file "..."".
CopiedFile CopyFileExpanded(const std::string& source, const std::string& target,
                            const CopyProgress& progress = {});

// Whether the bytes start with an SZDD header (either variant).
bool IsSzdd(const uint8_t* data, std::size_t size);

}  // namespace tavro::installer

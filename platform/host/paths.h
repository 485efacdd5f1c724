#pragma once

// Where the engine's Windows-style names live on this machine: the Windows directory, drive letters,
// and names found without regard to case, as on the FAT disks and CD-ROMs the games were made for.

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::host {

// The directory that holds the profile files: the override (the --windir option) if given, else
// $TAVRO_WINDIR if set and not empty, else $XDG_CONFIG_HOME/tavro when that is absolute, else
// $HOME/.config/tavro. The directory is not created here.
std::filesystem::path WindowsDirectory(const std::optional<std::filesystem::path>& overrideDir);
std::filesystem::path SystemDirectory(const std::filesystem::path& windowsDirectory);

// The user's data directory: $XDG_DATA_HOME when that is absolute, else $HOME/.local/share.
std::filesystem::path DataHomeDirectory();
// The user's cache directory: $XDG_CACHE_HOME when that is absolute, else $HOME/.cache.
std::filesystem::path CacheHomeDirectory();
// The user's pictures folder: $XDG_PICTURES_DIR when that is absolute, else $HOME/Pictures.
std::filesystem::path PicturesDirectory();

// Drive letters: "X:\..." is taken below the directory set for X. A letter with no directory set is a
// folder of the user's own, <DataHomeDirectory()>/tavro/drives/<letter in lower case>, never the root of
// the machine. The table starts from $TAVRO_DRIVES ("C=/some/dir;D=/other"), read at its first use.
// An empty directory removes the letter; false when the letter is not A-Z or a-z.
bool SetDriveMap(char letter, const std::filesystem::path& root);
// The folder a drive letter stands for (empty for a character that is no letter), and whether the table
// sets one for it.
std::filesystem::path DriveFolder(char letter);
bool IsMappedDrive(char letter);
// The folder of the drive a stored path starts with ("X:..."); nullopt for a path with no drive letter.
std::optional<std::filesystem::path> DriveFolderOf(std::string_view cp932Path);
// The entries of a $TAVRO_DRIVES value, letters in upper case; malformed entries are skipped.
std::vector<std::pair<char, std::filesystem::path>> ParseDriveList(std::string_view list);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// A stored Windows-style name (code page 932, '\' or '/' between names, perhaps a drive letter) as a
// path of this machine. "\..." and "/..." start at the root, "X:" at the drive's directory (also for
// "X:name"), anything else at `base`. Below a drive "." and ".." are taken by name and ".." never goes
// above the drive's directory; elsewhere they are kept as they are. Each name is converted to UTF-8;
// one that does not convert keeps its bytes. A trailing separator is kept, so a directory prefix stays
// one. The text ends at a NUL. A name starting with '/' that holds no '\' and is valid UTF-8 is a path
// of this machine already and is taken unchanged.
std::filesystem::path MapWindowsPath(std::string_view cp932Path, const std::filesystem::path& base);

// The path as it is on disk, each name matched against its directory's entries without regard to ASCII
// case (an entry of exactly that name preferred); nullopt when a name matches nothing. "." and ".." are
// kept as they are.
std::optional<std::filesystem::path> FindExisting(const std::filesystem::path& path);

// For a file about to be made: the leading names that exist resolved as FindExisting does, the rest
// (the new names) kept as given.
std::filesystem::path ResolveForCreate(const std::filesystem::path& path);

}  // namespace tavro::host

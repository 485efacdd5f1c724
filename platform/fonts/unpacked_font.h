#pragma once

// FreeType reads a gzip-compressed font by unpacking the whole file at every opening: for a bitmap face
// of the JIS X 0208 set that is milliseconds of every start. The unpacked bytes are kept in the user's
// cache folder instead ($XDG_CACHE_HOME/tavro/fonts), named after the file and a hash of its path, size
// and time, so that later openings read a plain file. A copy whose size is not the one the compressed
// file records is made again.

#include <filesystem>
#include <optional>

namespace tavro::platform::fonts {

// The plain copy of a ".gz" font file, made now when there is none yet; nullopt for a file that is not
// compressed, one that does not unpack whole, and when no copy can be written.
std::optional<std::filesystem::path> UnpackedCopy(const std::filesystem::path& file);

// The folder the copies are kept in; not absolute when the user has no home folder of their own.
std::filesystem::path UnpackedCopyFolder();

// Forgets a copy that FreeType could not read, so that the next opening makes it again.
void ForgetUnpackedCopy(const std::filesystem::path& copy);

}  // namespace tavro::platform::fonts

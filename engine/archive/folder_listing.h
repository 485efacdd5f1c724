#pragma once

// The game folder's names, kept between lookups so that a name that is not a loose file costs no search
// of the folder, and the rule that says when a file's or the folder's modification time can be trusted to
// show every later change.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/archive/archive_state.h"

namespace tavro::archive {

// Whether a modification time that was `stamp` when the clock read `now` is old enough that any change
// made from then on gives a different time.
bool StampSettled(std::filesystem::file_time_type stamp, std::filesystem::file_time_type now);

// Lists the current folder again when it is another folder or its modification time changed since the
// last listing, or always when `force`. Listing it again forgets the index files read, since an index
// may have been replaced under its name. False when the folder cannot be listed; callers then ask the
// platform for each name.
bool UpdateFolderListing(ArchiveState& state, bool force = false);

// The name on disk that a single name (UTF-8, no separator) stands for in the listed folder: the entry
// of exactly that name, else the first in byte order that differs only in ASCII case (the platform's own
// choice). A name not found while the listing is not settled lists the folder again first.
std::optional<std::string> FindInFolder(ArchiveState& state, std::string_view utf8Name);

}  // namespace tavro::archive

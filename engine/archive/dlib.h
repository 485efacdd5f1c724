#pragma once

// Opening any data file by name: a loose file first, then the members of up to ten index/data pairs.
// The index tables and the current folder's names are kept in ArchiveState between lookups, and read
// again when the folder changes (folder_listing.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/files.h"

namespace tavro {

class Engine;

// An open file positioned at the named member's first byte, or nullopt after the archive's own box (if it
// has one for the case). The caller reads what it needs; the file closes when the object goes.
std::optional<host::File> DLibOpen(Engine& engine, std::string_view name);

// What to tell the player about a file that the last DLibOpen gave and that ended after `held` of the
// `needed` bytes its reader must have: its name, the data file that holds it if it is a member, and what
// to do.
// Where DLibOpen looked for a data file, for the player (system code page): the game's folder (the
// current one) and its archive.
std::string LookedForText(const Engine& engine, std::string_view name);

std::string ShortFileText(const Engine& engine, std::string_view name, std::size_t held, std::size_t needed);

}  // namespace tavro

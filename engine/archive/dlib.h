#pragma once

// Opening any data file by name: a loose file first, then the members of up to ten index/data pairs.

#include <optional>
#include <string_view>

#include "platform/host/files.h"

namespace tavro {

class Engine;

// An open file positioned at the named member's first byte, or nullopt after the archive's own box (if it
// has one for the case). The caller reads what it needs; the file closes when the object goes.
std::optional<host::File> DLibOpen(Engine& engine, std::string_view name);

}  // namespace tavro

#pragma once

// What the engine asks about the machine.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavro::host {

// Memory that programs can still have without the machine swapping: MemAvailable of /proc/meminfo,
// else the free pages the C library reports; 0 when neither can be told.
uint64_t AvailableMemoryBytes();

// The MemAvailable line of a /proc/meminfo text, in bytes; nullopt when missing or malformed.
std::optional<uint64_t> MemAvailableFromMeminfo(std::string_view meminfo);

}  // namespace tavro::host

#pragma once

#include <cstdint>

namespace tavro {

// What the archive keeps between lookups: only which damaged index files it has already reported, so
// that a broken index costs the player one box per run and not one per lookup.
struct ArchiveState {
    uint16_t damagedIndexReported = 0;  // bit d: index file number d
};

}  // namespace tavro

#pragma once

#include <cstdint>
#include <string>

namespace tavro {

// What the archive keeps between lookups: which damaged index files it has already reported, so that a
// broken index costs the player one box per run and not one per lookup, and where the last file it
// opened came from, so that a reader that finds it cut short can name the file that is.
struct ArchiveState {
    uint16_t damagedIndexReported = 0;  // bit d: index file number d
    std::string lastDataFile;           // the data file of the last member opened; empty for a loose file
};

}  // namespace tavro

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/archive/index.h"

namespace tavro {

// The current folder's names as last listed: for the loose-file rule and for finding the archive's own
// files without regard to case.
struct FolderListing {
    bool listed = false;                      // false until listed, and when the folder cannot be listed
    std::filesystem::file_time_type stamp{};  // the folder's modification time when it was listed
    // The stamp was old enough when the folder was listed that any later change moves it (see
    // folder_listing.cpp); until then a name not found makes the folder be listed again.
    bool settled = false;
    // Each name in ASCII small letters, to the names on disk that it stands for, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
};

// One index file as last read.
struct CachedIndex {
    bool read = false;
    // Its modification time was settled when it was read (as for FolderListing), so the table is kept
    // while the folder is unchanged; else the file is read again at the next lookup.
    bool settled = false;
    std::vector<archive::IndexEntry> entries;
    archive::MemberTable table;
};

// What the archive keeps between lookups: which damaged index files it has already reported, so that a
// broken index costs the player one box per run and not one per lookup, where the last file it opened
// came from, so that a reader that finds it cut short can name the file that is, and the index files and
// the folder's names as last read, so that a lookup reads neither again while they have not changed.
struct ArchiveState {
    uint16_t damagedIndexReported = 0;  // bit d: index file number d
    std::string lastDataFile;           // the data file of the last member opened; empty for a loose file

    std::string indexName;  // the configured first index name that `indexes` were read for
    FolderListing folder;
    std::array<CachedIndex, archive::kMaxArchivePairs> indexes;
};

}  // namespace tavro

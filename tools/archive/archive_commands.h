#pragma once

// The three commands of tavro-archive. Each writes its report to `out`, its errors to `err`, and returns
// the process exit code: 0 done, 1 failed.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavro::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct PackOptions {
    std::filesystem::path folder;
    std::filesystem::path output = ".";
    // The first index file's name; the number at position 3 and "LS"/"DA" at 5-6 are written per pair.
    std::string indexName = "LIB0.LST";
};

// Packs every file below the folder (subfolders as "dir\name") into index/data pairs, 1023 members a
// pair, numbered from the index name's digit on.
int Pack(const PackOptions& options, std::ostream& out, std::ostream& err);

struct ListOptions {
    std::filesystem::path index;
    // The data file; by default the index file's name with "DA" at positions 5-6, in the same folder.
    std::optional<std::filesystem::path> data;
};

// Prints offset, size and name of each entry the engine would compare.
int List(const ListOptions& options, std::ostream& out, std::ostream& err);

struct ExtractOptions {
    std::filesystem::path index;
    std::optional<std::filesystem::path> data;
    std::filesystem::path output = ".";
    // Names to extract (UTF-8, matched without regard to ASCII case); all members when empty.
    std::vector<std::string> members;
    // The one named member's bytes go to `out` instead of a file (and no names are listed).
    bool toOut = false;
};

// Writes members below the output directory; a stored name that would leave it is refused.
int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tavro::tools

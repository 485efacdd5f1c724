#include "engine/archive/folder_listing.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/host/ascii.h"

namespace tavro::archive {

namespace fs = std::filesystem;
using host::LowerAscii;

namespace {

// How far a file system's stamps may trail the change they record. Linux stamps files from a clock that
// moves in ticks of at most 10 ms; a time with no fraction of a second comes from a file system that
// keeps whole seconds or two (FAT and the like), or happens to fall on a second.
constexpr auto kFineStampStep = std::chrono::milliseconds(100);
constexpr auto kCoarseStampStep = std::chrono::seconds(3);

}  // namespace

// Every lookup reads the folder's modification time (to the nanosecond) and lists the folder again when
// it differs from the time of the listing: making, removing or renaming a name changes it. But an
// unchanged time proves nothing until it has settled: two changes within one tick of the file system's
// clock leave the same time, to the nanosecond, so a folder listed (or a file read) between two such
// changes would look unchanged afterwards and miss the second one for the rest of the run. So the clock
// is read before the stamp: when the stamp is then already more than one tick old, every change made
// after that moment is stamped at a later tick and shows as a changed time. A listing taken while its
// stamp was still fresh is not trusted for what it lacks: a name not found in it lists the folder again
// (a name found in it is opened, and one that has gone since fails to open and counts as absent). That
// re-listing happens only in the moments after a change; a listing taken once the stamp has settled
// ends it.
bool StampSettled(fs::file_time_type stamp, fs::file_time_type now) {
    const bool fraction =
        stamp.time_since_epoch() % std::chrono::seconds(1) != fs::file_time_type::duration::zero();
    const auto step = fraction ? fs::file_time_type::duration(kFineStampStep)
                               : fs::file_time_type::duration(kCoarseStampStep);
    return now - stamp > step;
}

bool UpdateFolderListing(ArchiveState& state, bool force) {
    FolderListing& folder = state.folder;
    const fs::file_time_type now = fs::file_time_type::clock::now();
    // The current folder is taken as "." and its names are opened as relative ones, so that no lookup
    // pays for asking where it is. The engine never changes its current folder; one that an embedding
    // program changes is seen by its different time.
    const fs::path here(".");
    std::error_code ec;
    const fs::file_time_type stamp = fs::last_write_time(here, ec);
    if (ec) {
        folder.listed = false;
        return false;
    }
    if (!force && folder.listed && folder.stamp == stamp) return true;

    // Files replaced by renaming change the folder but may keep their own times.
    for (CachedIndex& index : state.indexes) index = CachedIndex{};
    folder.listed = false;
    folder.names.clear();
    fs::directory_iterator it(here, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        folder.names[LowerAscii(name)].push_back(std::move(name));
    }
    if (ec) {
        folder.names.clear();
        return false;
    }
    for (auto& [lower, names] : folder.names) std::sort(names.begin(), names.end());
    folder.stamp = stamp;
    folder.settled = StampSettled(stamp, now);
    folder.listed = true;
    return true;
}

std::optional<std::string> FindInFolder(ArchiveState& state, std::string_view utf8Name) {
    for (int pass = 0; pass < 2; ++pass) {
        if (!state.folder.listed) return std::nullopt;
        const auto found = state.folder.names.find(LowerAscii(utf8Name));
        if (found != state.folder.names.end()) {
            const std::vector<std::string>& names = found->second;
            const auto exact = std::find(names.begin(), names.end(), utf8Name);
            return exact != names.end() ? *exact : names.front();
        }
        if (pass == 1 || state.folder.settled || !UpdateFolderListing(state, true)) break;
    }
    return std::nullopt;
}

}  // namespace tavro::archive

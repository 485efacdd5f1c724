/*
 * Builds a table from CD track numbers to sound files in one directory and looks numbers up in it.
 * Scan first takes the files whose names carry a number, then lets a playlist override them line
 * by line, so the order of the two passes decides which file wins. Failures are not reported: Scan
 * returns what it has found, and a number without a file gives nullopt.
 */
#include "platform/sound/cd_tracks.h"

#include <string>
#include <system_error>

#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro::platform::sound {

namespace {

// Track numbers beyond the 99 a CD can hold are no tracks.
constexpr int kMaxTrack = 99;
constexpr std::size_t kMaxPlaylistBytes = 1 << 16;

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// Track_07.OGG is lowered, loses its ending, the word and one underscore, and gives 7. At most two
// digits are taken, which keeps the result within 99; track00 and track100 give nullopt.
std::optional<int> TrackNumberOfName(const std::string& fileName) {
    const std::string name = Lower(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = name.substr(dot + 1);
    if (extension != "ogg" && extension != "flac" && extension != "mp3" && extension != "wav")
        return std::nullopt;
    // A view into `name`, which therefore has to stay unchanged until the return.
    std::string_view stem(name.data(), dot);
    if (!stem.starts_with("track")) return std::nullopt;
    stem.remove_prefix(5);
    if (stem.starts_with("_")) stem.remove_prefix(1);
    if (stem.empty() || stem.size() > 2) return std::nullopt;
    int number = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1) return std::nullopt;
    return number;
}

CdTracks CdTracks::Scan(const std::filesystem::path& directory) {
    CdTracks result;
    const std::optional<std::filesystem::path> dir = host::FindExisting(directory);
    if (!dir) return result;
    std::error_code ec;
    std::optional<std::filesystem::path> playlist;
    // The error_code forms keep the walk from throwing; an error ends it and the tracks found so
    // far stay.
    for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (Lower(name) == "playlist.txt") {
            // The exact lower-case name wins over other spellings, in whatever order the directory
            // lists them.
            if (!playlist || name == "playlist.txt") playlist = entry.path();
            continue;
        }
        std::optional<int> number = TrackNumberOfName(name);
        // Kept apart from `ec`, where an error over one entry would end the whole loop.
        std::error_code kindError;
        if (!number || !entry.is_regular_file(kindError)) continue;
        // Of two spellings of one number (track3 and track03), the one that sorts first is kept.
        auto [slot, inserted] = result.tracks_.emplace(*number, entry.path());
        if (!inserted && entry.path() < slot->second) slot->second = entry.path();
    }
    if (playlist) {
        std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(*playlist, kMaxPlaylistBytes);
        if (bytes) {
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // A line's position is its track number, and blank lines count: a.ogg, an empty line
            // and b.ogg set tracks 1 and 3, while track 2 keeps the file found by name, if there
            // is one.
            int number = 1;
            while (!text.empty() && number <= kMaxTrack) {
                const std::size_t end = text.find('\n');
                const std::string line = Trim(text.substr(0, end));
                // The last line may lack its newline; then all the text is removed, which ends the
                // loop.
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
                if (!line.empty()) {
                    // The names are this machine's own (UTF-8); a '\\' between names works too.
                    std::string name = line;
                    for (char& c : name) {
                        if (c == '\\') c = '/';
                    }
                    if (auto file = host::FindExisting(*dir / name)) {
                        // A line that leads to no regular file leaves the track found by name in
                        // place.
                        if (std::filesystem::is_regular_file(*file, ec)) result.tracks_[number] = *file;
                    }
                }
                ++number;
            }
        }
    }
    return result;
}

std::optional<std::filesystem::path> CdTracks::Track(int number) const {
    auto it = tracks_.find(number);
    if (it == tracks_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tavro::platform::sound

/*
 * Finds the audio files that stand for a CD's tracks and maps track numbers to their paths. Find
 * tries a few folders below a base directory and keeps the first whose Scan yields a track. Scan
 * numbers files by their names through TrackNumberOfName, then lets a playlist in the same folder
 * override those numbers. Track and Table read the finished result, and Table shows paths relative
 * to the folder that was scanned.
 */
#include "platform/sound/cd_tracks.h"

#include <cstdio>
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

// Reads the number from the start of a name. "Track03 - Intro.OGG" is lowered, loses its extension
// and the word "track", and leaves "03 - intro"; the two digits are followed by a blank, so the
// result is 3.
std::optional<int> TrackNumberOfName(const std::string& fileName) {
    const std::string name = Lower(fileName);
    // The last dot separates the extension, so "03.title.ogg" keeps "03.title" as its stem and
    // still gives track 3.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = name.substr(dot + 1);
    if (extension != "ogg" && extension != "flac" && extension != "mp3" && extension != "wav" &&
        extension != "opus")
        return std::nullopt;
    // The view points into `name`, which therefore has to stay alive and unchanged until the
    // number has been read.
    std::string_view stem(name.data(), dot);
    // cdparanoia names its tracks track01.cdda.wav.
    if (stem.ends_with(".cdda")) stem.remove_suffix(5);
    const bool named = stem.starts_with("track");
    if (named) {
        stem.remove_prefix(5);
        if (stem.starts_with("_") || stem.starts_with(" ")) stem.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
    // Two digits at most also keeps the number within 99, so no separate upper limit is needed;
    // "100.ogg" is refused.
    if (digits == 0 || digits > 2) return std::nullopt;
    const std::string_view rest = stem.substr(digits);
    // A title may follow the number after a blank, a dash, an underscore or a dot ("03 - Title");
    // anything else (2nd theme, track3b) is no track's name.
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '-' && rest.front() != '_' &&
        rest.front() != '.')
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 0; i < digits; ++i) number = number * 10 + (stem[i] - '0');
    // Tracks count from 1, so "00.ogg" is refused.
    if (number < 1) return std::nullopt;
    return number;
}

CdTracks CdTracks::Scan(const std::filesystem::path& directory) {
    CdTracks result;
    const std::optional<std::filesystem::path> dir = host::FindExisting(directory);
    if (!dir) return result;
    std::error_code dirError;
    if (!std::filesystem::is_directory(*dir, dirError)) return result;
    std::error_code ec;
    std::optional<std::filesystem::path> playlist;
    // Errors are collected in `ec` instead of thrown. A folder that cannot be opened or read
    // further ends the loop, and the tracks found until then are kept.
    for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (Lower(name) == "playlist.txt") {
            // Where the file system tells case apart, several spellings may exist side by side;
            // the all-lower-case one wins in whatever order the entries come.
            if (!playlist || name == "playlist.txt") playlist = entry.path();
            continue;
        }
        std::optional<int> number = TrackNumberOfName(name);
        std::error_code kindError;
        if (!number || !entry.is_regular_file(kindError)) continue;
        // Of two spellings of one number (track3 and track03), the one that sorts first is kept.
        auto [slot, inserted] = result.tracks_.emplace(*number, entry.path());
        if (!inserted && entry.path() < slot->second) slot->second = entry.path();
    }
    // This runs after the whole folder has been read, so that an entry of the list replaces a
    // track found by name whatever the directory order.
    if (playlist) {
        std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(*playlist, kMaxPlaylistBytes);
        if (bytes) {
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            // The line's position is the track number. A list of "a.ogg", an empty line and
            // "b.ogg" sets tracks 1 and 3, and track 2 stays as the scan left it.
            int number = 1;
            while (!text.empty() && number <= kMaxTrack) {
                const std::size_t end = text.find('\n');
                const std::string line = Trim(text.substr(0, end));
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
                if (!line.empty()) {
                    // The names are this machine's own (UTF-8); a '\\' between names works too.
                    std::string name = line;
                    for (char& c : name) {
                        if (c == '\\') c = '/';
                    }
                    // A listed file needs no number or known extension in its name, as
                    // TrackNumberOfName is not asked. A name that leads to no regular file leaves
                    // the earlier entry in place.
                    if (auto file = host::FindExisting(*dir / name)) {
                        if (std::filesystem::is_regular_file(*file, ec)) result.tracks_[number] = *file;
                    }
                }
                // Counts blank and unusable lines too, otherwise every later track would move down
                // by one.
                ++number;
            }
        }
    }
    if (!result.tracks_.empty()) result.folder_ = *dir;
    return result;
}

std::vector<std::filesystem::path> CdTracks::Folders(const std::filesystem::path& base) {
    return {base, base / "CD", base / "cdda", base / "music"};
}

// Folders are not merged: one track in the base directory is enough for the others to be passed
// over, so the order in Folders is the order of preference.
CdTracks CdTracks::Find(const std::filesystem::path& base) {
    for (const std::filesystem::path& folder : Folders(base)) {
        CdTracks tracks = Scan(folder);
        if (!tracks.empty()) return tracks;
    }
    return {};
}

std::string CdTracks::Table() const {
    std::string table;
    for (const auto& [number, file] : tracks_) {
        std::error_code ec;
        std::filesystem::path shown = std::filesystem::relative(file, folder_, ec);
        // The full path is shown when no relative one can be formed, so that no track drops out of
        // the table.
        if (ec || shown.empty()) shown = file;
        // Track numbers have at most two digits, so the text takes 6 characters and its end mark,
        // well within the buffer.
        char line[16];
        std::snprintf(line, sizeof(line), "  %2d  ", number);
        table += line;
        table += shown.string();
        table += '\n';
    }
    return table;
}

std::optional<std::filesystem::path> CdTracks::Track(int number) const {
    auto it = tracks_.find(number);
    if (it == tracks_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tavro::platform::sound

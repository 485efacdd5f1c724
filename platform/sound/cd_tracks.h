#pragma once

// The audio tracks of the game's CD, as a player ripped them into a directory: files named as rippers
// name them (track3, track03, track_3, track_03 in any case, with .ogg, .flac, .mp3 or .wav), or listed one
// per line in a playlist.txt (line n is track n, a name relative to the directory, found without regard
// to case). A track the playlist names wins over a track file of the same number.

#include <filesystem>
#include <map>
#include <optional>

namespace tavro::platform::sound {

class CdTracks {
  public:
    // Looks at the directory as it is now; a missing directory has no tracks.
    static CdTracks Scan(const std::filesystem::path& directory);

    std::optional<std::filesystem::path> Track(int number) const;
    bool empty() const { return tracks_.empty(); }
    // The highest track number there is a file for; 0 for none.
    int LastTrack() const { return tracks_.empty() ? 0 : tracks_.rbegin()->first; }

  private:
    std::map<int, std::filesystem::path> tracks_;
};

// The track number a file name gives (track3.ogg, TRACK_03.FLAC), if it is one.
std::optional<int> TrackNumberOfName(const std::string& fileName);

}  // namespace tavro::platform::sound

#pragma once

// The audio tracks of the game's CD, as a player ripped them into a directory: files named as rippers
// name them, in any case, with one or two digits of track number and a .wav, .flac, .ogg, .opus or .mp3
// ending: track3, track03, track_03, Track 03 (a ripper's "track03.cdda.wav" too), 03, or 03 followed by
// a title (03 - Title, 03_title, 03.Title); or listed one per line in a playlist.txt (line n is track n,
// a name relative to the directory, found without regard to case). A track the playlist names wins over
// a track file of the same number; of two files of one number the one whose name sorts first is taken.
//
// The rip is looked for in the folder given (the game folder, or the player's --cd-dir) and then in a CD,
// cdda or music folder inside it: the first of these that holds a track or a playlist is the rip.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform::sound {

class CdTracks {
  public:
    // Looks at the directory as it is now; a missing directory has no tracks.
    static CdTracks Scan(const std::filesystem::path& directory);
    // Looks for the rip in `base` and the CD, cdda and music folders in it (see above).
    static CdTracks Find(const std::filesystem::path& base);
    // The folders Find looks in, in order.
    static std::vector<std::filesystem::path> Folders(const std::filesystem::path& base);

    std::optional<std::filesystem::path> Track(int number) const;
    bool empty() const { return tracks_.empty(); }
    // The highest track number there is a file for; 0 for none.
    int LastTrack() const { return tracks_.empty() ? 0 : tracks_.rbegin()->first; }
    const std::map<int, std::filesystem::path>& tracks() const { return tracks_; }
    // The folder the tracks were found in (empty when there are none).
    const std::filesystem::path& folder() const { return folder_; }
    // Which file plays for which track, one line a track ("  2  Track 02.flac"), names relative to the
    // folder.
    std::string Table() const;
    bool operator==(const CdTracks&) const = default;

  private:
    std::map<int, std::filesystem::path> tracks_;
    std::filesystem::path folder_;
};

// The track number a file name gives (track3.ogg, TRACK_03.FLAC, 03 - Title.mp3), if it is one.
std::optional<int> TrackNumberOfName(const std::string& fileName);

}  // namespace tavro::platform::sound

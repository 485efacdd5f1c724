#pragma once

// A game CD as a disc image: a cue sheet (with BIN files of raw sectors, or one WAVE/FLAC/... file per
// audio track) or a single ISO 9660 image (.iso, of 2048- or raw 2352-byte sectors). The data track's
// ISO 9660 file system is read through libiso9660; its files are unpacked, once for each state of the
// image, into a folder of the user's cache, where the game's files are found as in a game folder (names
// as the disc holds them, ";1" version suffixes dropped; every lookup is without regard to case). The
// CD-audio tracks become a track folder there: the raw tracks of a BIN file as WAV files, per-track audio
// files named by a playlist.txt (a track that shares its audio file with others is decoded into a WAV file of
// its own), so that the CD checks find the disc and track n plays track n of the image.
//
// Nothing of the image is trusted: names the cue sheet gives are looked for in the sheet's own folder
// only (by their last component), the ISO's names are single components, no longer than 255 bytes, a
// directory that is its own ancestor is refused, and every read is checked against the image's length.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro::host {

struct DiscDataTrack {
    std::filesystem::path file;
    uint32_t sectorSize = 2048;  // 2048, or 2352 for raw sectors
};

struct DiscAudioTrack {
    int number = 0;
    std::filesystem::path file;
    bool raw = true;         // 16-bit stereo samples at 44100 a second in a BIN file
    bool bigEndian = false;  // raw samples high byte first (MOTOROLA)
    uint64_t offset = 0;     // raw: where the track's samples begin in the file
    uint64_t length = 0;     // raw: their bytes
    // An audio file that holds several tracks (a rip of the whole disc's sound in one WAVE or FLAC
    // file): the track's part of it, in CD frames of 1/75 s from the file's start; 0 frames: to its end.
    bool part = false;
    uint32_t firstFrame = 0;
    uint32_t frames = 0;
};

struct DiscImage {
    std::filesystem::path image;  // the .cue or .iso as given
    std::optional<DiscDataTrack> data;
    std::vector<DiscAudioTrack> audio;
};

// Reads the cue sheet or looks at the ISO image; nullopt with the reason (which names the image's file)
// in `why`.
std::optional<DiscImage> OpenDiscImage(const std::filesystem::path& image, std::string* why);

// Where an image is unpacked: a folder whose name follows from the image's path, sizes and times, so that
// a changed image is unpacked afresh.
struct UnpackedDisc {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> data;  // the data track's files
    std::optional<std::filesystem::path> cdda;  // the audio tracks, with their playlist.txt
};
// Unpacks the image below `cacheRoot` (made when missing), or finds it unpacked there already. nullopt
// with the reason in `why`. `progress` (may be empty) hears of each file as it is unpacked.
std::optional<UnpackedDisc> UnpackDiscImage(const DiscImage& image, const std::filesystem::path& cacheRoot,
                                            std::string* why,
                                            const std::function<void(const std::string&)>& progress = {});

// An entry of an ISO 9660 tree as the unpacking sees it.
struct IsoEntry {
    std::string path;  // "/" separated, from the root, in the names the unpacking gives the files
    bool directory = false;
    uint32_t lsn = 0;
    uint32_t size = 0;
};
// Walks the file system of an ISO 9660 image file (of 2048- or 2352-byte sectors); `visit` sees every
// entry, directories before what they hold. False, with the reason in `why`, when the image or one of its
// directories cannot be read, a directory is its own ancestor, or a name is no usable name.
bool WalkIsoImage(const std::filesystem::path& file, const std::function<bool(const IsoEntry&)>& visit,
                  std::string* why);

// The cache folder disc images are unpacked into: $XDG_CACHE_HOME/tavro/images.
std::filesystem::path DiscCacheFolder();

// Whether a file name ends as a disc image does (.cue, .iso), without regard to case.
bool LooksLikeDiscImage(const std::filesystem::path& file);

}  // namespace tavro::host

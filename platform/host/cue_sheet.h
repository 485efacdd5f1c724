#pragma once

// A disc image's cue sheet, read by a reader of our own: the common preservation layout names one FILE
// per track, and per-track WAVE files, which the cue reader of the libcdio we build against does not take.
// What it knows:
//
//   FILE "name" BINARY|MOTOROLA|WAVE|MP3|AIFF|FLAC|OGG     the file the next tracks are in
//   TRACK nn AUDIO|MODE1/2048|MODE1/2352|MODE2/2336|MODE2/2352|CDG
//   INDEX nn mm:ss:ff, PREGAP mm:ss:ff, POSTGAP mm:ss:ff    75 frames a second
//   REM, TITLE, PERFORMER, SONGWRITER, CATALOG, ISRC, FLAGS, CDTEXTFILE  (read past)
//
// Every track needs an INDEX 01; tracks are numbered 1 to 99, each one more than the one before; indexes
// of a file only go forward. Anything else is refused with the line it is on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::host {

struct CueFile {
    std::string name;        // as the sheet writes it
    bool binary = true;      // raw sectors (BINARY or MOTOROLA); otherwise an encoded audio file (WAVE, ...)
    bool bigEndian = false;  // MOTOROLA: audio samples high byte first
};

struct CueTrack {
    int number = 0;
    bool audio = false;
    uint32_t sectorSize = 2352;      // bytes a sector in a binary file
    std::size_t file = 0;            // into CueSheet::files
    std::optional<uint32_t> index0;  // frames from the file's start
    uint32_t index1 = 0;             // where the track's own sound or data begins
    bool hasIndex1 = false;
};

struct CueSheet {
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
};

// nullopt, with "line N: what is wrong" in `why`, for a sheet that cannot be read.
std::optional<CueSheet> ReadCueSheet(std::string_view text, std::string* why);

}  // namespace tavro::host

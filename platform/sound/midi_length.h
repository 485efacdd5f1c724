#pragma once

// How long a Standard MIDI File plays: the latest end of any of its tracks, turned into time through the
// whole tempo map (tempo changes may sit in any track of a format-1 file). A RIFF "RMID" file is read
// through its data chunk. The reader takes time in proportion to the file's size, whatever it holds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavro::platform::sound {

struct MidiLength {
    uint16_t format = 0;
    uint16_t tracks = 0;        // the track chunks found
    uint64_t ticks = 0;         // of the longest track (format 2: all tracks one after another)
    uint64_t microseconds = 0;  // capped at kMaxMidiMicroseconds
};

// Longer than anything a game plays (a day): a file with absurd deltas reads as this long.
inline constexpr uint64_t kMaxMidiMicroseconds = uint64_t{24} * 3600 * 1000000;

// nullopt, with the reason in `why`, when the bytes are no MIDI file: no header, division 0, no track.
// A track cut short or broken inside ends where the damage begins.
std::optional<MidiLength> ReadMidiLength(std::span<const uint8_t> bytes, std::string* why = nullptr);

}  // namespace tavro::platform::sound

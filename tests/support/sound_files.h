#pragma once

// MIDI and wave files for tests, made from code: Standard MIDI Files of any format, division and tempo
// map, and PCM wave files of a tone.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tavro::test {

struct MidiEvent {
    uint32_t delta = 0;
    std::vector<uint8_t> bytes;  // status and data, or a whole meta or system-exclusive event
};

inline void PutBe(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutVarLen(std::string& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0)));
}

inline MidiEvent Tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
    return {
        delta,
        {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
         static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)}};
}
inline MidiEvent NoteOn(uint32_t delta, uint8_t key, uint8_t velocity = 100) {
    return {delta, {0x90, key, velocity}};
}
inline MidiEvent NoteOff(uint32_t delta, uint8_t key) {
    return {delta, {0x80, key, 0}};
}
inline MidiEvent EndOfTrack(uint32_t delta = 0) {
    return {delta, {0xFF, 0x2F, 0x00}};
}

// A Standard MIDI File with these tracks.
inline std::string MidiFile(uint16_t format, uint16_t division,
                            const std::vector<std::vector<MidiEvent>>& tracks) {
    std::string out = "MThd";
    PutBe(out, 6, 4);
    PutBe(out, format, 2);
    PutBe(out, static_cast<uint32_t>(tracks.size()), 2);
    PutBe(out, division, 2);
    for (const std::vector<MidiEvent>& track : tracks) {
        std::string body;
        for (const MidiEvent& e : track) {
            PutVarLen(body, e.delta);
            body.append(e.bytes.begin(), e.bytes.end());
        }
        out += "MTrk";
        PutBe(out, static_cast<uint32_t>(body.size()), 4);
        out += body;
    }
    return out;
}

// A piece of one held note that lasts `ms` milliseconds at the default tempo (120 a minute, division
// 500: a tick a millisecond).
inline std::string MidiPiece(uint32_t ms) {
    return MidiFile(0, 500, {{{0, {0xC0, 0x00}}, NoteOn(0, 60), NoteOff(ms, 60), EndOfTrack()}});
}

// A 16-bit PCM wave of a 440 Hz tone (silence when `amplitude` is 0).
inline std::string WaveFileBytes(uint32_t rate, uint16_t channels, uint32_t frames, int amplitude = 8000) {
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample =
            static_cast<int16_t>(amplitude * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));
        for (uint16_t c = 0; c < channels; ++c) PutLe(data, static_cast<uint16_t>(sample), 2);
    }
    std::string out = "RIFF";
    PutLe(out, static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2u, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, static_cast<uint32_t>(data.size()), 4);
    return out + data;
}

// A wave of `ms` milliseconds at 8000 frames a second, mono.
inline std::string WaveOfMs(uint32_t ms) {
    return WaveFileBytes(8000, 1, ms * 8);
}

}  // namespace tavro::test

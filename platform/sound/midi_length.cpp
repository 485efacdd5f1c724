/*
 * Walks the chunks of a MIDI file, takes the end tick and tempo changes of its tracks, and turns
 * the total ticks into microseconds. ReadTrack counts ticks from the track's own start;
 * ReadMidiLength puts the tracks on one time line, sorts the changes and adds up the stretches
 * between them, or leaves the tempos aside when the header gives time code. Chunk lengths are cut
 * to the bytes present, so a shortened file is measured as far as it goes.
 */
#include "platform/sound/midi_length.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavro::platform::sound {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds a quarter note: 120 beats a minute

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

struct TempoChange {
    uint64_t tick;
    uint32_t tempo;
};

// Reads the events of one track: its end tick and its tempo changes. A variable-length number of more
// than four bytes, a data byte with no running status or an event cut off ends the track there.
uint64_t ReadTrack(std::span<const uint8_t> track, std::vector<TempoChange>& tempos) {
    std::size_t pos = 0;
    uint64_t tick = 0;
    uint8_t running = 0;
    // Seven bits a byte, the top bit meaning that more follow: 0x81 0x48 gives 1 * 128 + 72 = 200.
    // Four bytes hold at most 0x0FFFFFFF.
    auto varLen = [&](uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= track.size()) return false;
            const uint8_t b = track[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    while (pos < track.size()) {
        uint32_t delta = 0;
        if (!varLen(delta)) break;
        if (pos >= track.size()) break;
        // Kept apart from tick until the event has been read whole, so an event cut off adds no
        // time.
        const uint64_t eventTick = tick + delta;
        uint8_t status = track[pos];
        if (status & 0x80) {
            ++pos;
        } else if (running != 0) {
            // The byte at pos is already the event's first data byte, so pos stays on it. Status
            // bytes have the top bit set, which leaves 0 free to mean no running status.
            status = running;
        } else {
            break;
        }
        if (status < 0xF0) {
            running = status;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte: both give
            // 0xC0 under the mask, while 0x93 gives 0x80 and takes two.
            const std::size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (track.size() - pos < dataBytes) break;
            pos += dataBytes;
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t length = 0;
            if (!varLen(length) || track.size() - pos < length) break;
            pos += length;
        } else if (status == 0xFF) {
            running = 0;
            if (pos >= track.size()) break;
            const uint8_t type = track[pos++];
            uint32_t length = 0;
            if (!varLen(length) || track.size() - pos < length) break;
            // The bytes 07 A1 20 give 500000. Bytes past the third are skipped with the length.
            if (type == 0x51 && length >= 3) {
                const uint32_t tempo =
                    uint32_t{track[pos]} << 16 | uint32_t{track[pos + 1]} << 8 | track[pos + 2];
                tempos.push_back({eventTick, tempo});
            }
            pos += length;
            // Set before the end-of-track test, so the silence written ahead of that event is part
            // of the length.
            tick = eventTick;
            if (type == 0x2F) break;
            continue;
        } else {
            // System common and real-time bytes have no place in a file; the track cannot be read on.
            break;
        }
        tick = eventTick;
    }
    return tick;
}

}  // namespace

std::optional<MidiLength> ReadMidiLength(std::span<const uint8_t> bytes, std::string* why) {
    // A RIFF MIDI file holds the standard file in its "data" chunk.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
        std::size_t pos = 12;
        std::span<const uint8_t> inner;
        while (bytes.size() - pos >= 8) {
            const uint32_t length = Le32(bytes.data() + pos + 4);
            const std::size_t available = std::min<std::size_t>(length, bytes.size() - pos - 8);
            if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
                inner = bytes.subspan(pos + 8, available);
                break;
            }
            // RIFF pads chunks to an even size: a length of 5 takes 8 + 5 + 1 = 14 bytes. The pad
            // may lie past the end, and the check below then keeps the loop's unsigned subtraction
            // from wrapping.
            pos += 8 + available + (available & 1);
            if (pos > bytes.size()) break;
        }
        if (inner.empty()) {
            Fail(why, "a RIFF MIDI file without a data chunk");
            return std::nullopt;
        }
        bytes = inner;
    }
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
        Fail(why, "no MIDI header");
        return std::nullopt;
    }
    const uint32_t headerLength = Be32(bytes.data() + 4);
    if (headerLength < 6) {
        Fail(why, "a MIDI header shorter than 6 bytes");
        return std::nullopt;
    }
    MidiLength result;
    result.format = Be16(bytes.data() + 8);
    const uint16_t declaredTracks = Be16(bytes.data() + 10);
    const uint16_t division = Be16(bytes.data() + 12);
    if (division == 0) {
        Fail(why, "a MIDI division of 0");
        return std::nullopt;
    }
    // Time code division: frames a second (29 stands for 29.97) and ticks a frame.
    uint64_t smpteTicksPerSecondTimes100 = 0;
    if (division & 0x8000) {
        // The high byte is the negative frame rate: 0xE728 means 25 frames of 40 ticks, 1000 ticks
        // a second, stored as 100000 so that 29.97 needs no fraction.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (fps <= 0 || ticksPerFrame == 0) {
            Fail(why, "a MIDI time-code division without frames or ticks");
            return std::nullopt;
        }
        smpteTicksPerSecondTimes100 = static_cast<uint64_t>(fps == 29 ? 2997 : fps * 100) * ticksPerFrame;
    }

    std::vector<TempoChange> tempos;
    uint64_t endTick = 0;
    std::size_t pos = 8 + std::min<std::size_t>(headerLength, bytes.size() - 8);
    // Chunks of other kinds are passed over without being counted. The position cannot pass the
    // end, as the available length is cut to what is left.
    while (result.tracks < declaredTracks && bytes.size() - pos >= 8) {
        const uint32_t length = Be32(bytes.data() + pos + 4);
        const std::size_t available = std::min<std::size_t>(length, bytes.size() - pos - 8);
        const bool isTrack = std::memcmp(bytes.data() + pos, "MTrk", 4) == 0;
        if (isTrack) {
            // Tempo changes of the tracks after the first of a format-2 file follow one another in time.
            const uint64_t offset = result.format == 2 ? endTick : 0;
            std::vector<TempoChange> trackTempos;
            const uint64_t trackEnd = ReadTrack(bytes.subspan(pos + 8, available), trackTempos);
            for (TempoChange& t : trackTempos) tempos.push_back({t.tick + offset, t.tempo});
            // Tracks of 480 and 960 ticks make 1440 in format 2, where the second begins at 480,
            // and 960 in the other formats, where they run together.
            endTick = result.format == 2 ? endTick + trackEnd : std::max(endTick, trackEnd);
            ++result.tracks;
        }
        pos += 8 + available;
    }
    if (result.tracks == 0) {
        Fail(why, "a MIDI file without tracks");
        return std::nullopt;
    }
    result.ticks = endTick;

    if (smpteTicksPerSecondTimes100 != 0) {
        // The factor is a million microseconds times the 100 in the divisor: 2000 ticks at 100000
        // give 2000000, two seconds. Enough long deltas would overflow this product in 64 bits.
        const unsigned __int128 us =
            static_cast<unsigned __int128>(endTick) * 100000000u / smpteTicksPerSecondTimes100;
        result.microseconds = us > kMaxMidiMicroseconds ? kMaxMidiMicroseconds : static_cast<uint64_t>(us);
        return result;
    }
    // Changes at the same tick take effect in file order, the last one winning.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // Dividing once at the end avoids a rounding loss at each change. With division 480, 960 ticks
    // at 500000 and 480 at 250000 add up to 600000000, which is 1250000 microseconds.
    unsigned __int128 scaled = 0;  // microseconds times the division
    uint64_t at = 0;
    uint32_t tempo = kDefaultTempo;
    const unsigned __int128 cap = static_cast<unsigned __int128>(kMaxMidiMicroseconds) * division;
    for (const TempoChange& change : tempos) {
        if (change.tick >= endTick) break;
        scaled += static_cast<unsigned __int128>(change.tick - at) * tempo;
        at = change.tick;
        tempo = change.tempo;
        // Past the cap the answer is settled, so the last stretch is left out as well and the
        // result is clamped.
        if (scaled > cap) break;
    }
    if (scaled <= cap) scaled += static_cast<unsigned __int128>(endTick - at) * tempo;
    const unsigned __int128 us = scaled / division;
    result.microseconds = us > kMaxMidiMicroseconds ? kMaxMidiMicroseconds : static_cast<uint64_t>(us);
    return result;
}

}  // namespace tavro::platform::sound

/*
 * Reads a RIFF WAVE image held in memory by walking its chunks until a format and a data chunk are
 * found, in either order, and then checking the format. The checks run after the walk, so chunk
 * order does not matter to them. The result's `data` is a view into the caller's bytes, which must
 * outlive it.
 */
#include "platform/sound/wave_file.h"

#include <algorithm>
#include <cstring>

namespace tavro::platform::sound {

namespace {

// Building the value byte by byte works at any alignment and on any host byte order. Each byte is
// widened first, as shifting a promoted int by 24 could reach its sign bit.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

// `why` may be null, and is written on failure only.
std::optional<WaveFile> Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace

std::optional<WaveFile> ReadWave(std::span<const uint8_t> bytes, std::string* why) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return Fail(why, "not a RIFF WAVE file");
    }
    // The RIFF length is often wrong in files written by hand; the file's own end counts.
    WaveFile wave;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t pos = 12;
    // `pos` never passes the end, so the subtraction cannot wrap; fewer than 8 bytes left cannot
    // hold a chunk header.
    while (bytes.size() - pos >= 8 && !(haveFormat && haveData)) {
        const uint8_t* id = bytes.data() + pos;
        const uint32_t length = Le32(bytes.data() + pos + 4);
        // In a 100-byte file, a chunk at 36 that claims 1000 bytes gets min(1000, 100 - 36 - 8) =
        // 56.
        const std::size_t available = std::min<std::size_t>(length, bytes.size() - pos - 8);
        const uint8_t* body = bytes.data() + pos + 8;
        if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
            if (available < 16) return Fail(why, "a wave format chunk shorter than 16 bytes");
            wave.formatTag = Le16(body);
            wave.channels = Le16(body + 2);
            wave.sampleRate = Le32(body + 4);
            wave.blockAlign = Le16(body + 12);
            wave.bitsPerSample = Le16(body + 14);
            if (wave.formatTag == kWaveExtensible) {
                if (available < 40) return Fail(why, "an extensible wave format chunk shorter than 40 bytes");
                // The sub-format identifier starts at offset 24, and its first two bytes carry the
                // real format tag, which the switch below then judges.
                wave.formatTag = Le16(body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !haveData) {
            wave.data = bytes.subspan(pos + 8, available);
            haveData = true;
        }
        // Chunks are padded to an even length.
        const std::size_t next = pos + 8 + available + (available & 1);
        // When the last chunk is odd and its padding byte is absent, `next` lies one past the end;
        // stopping here keeps the loop's subtraction valid.
        if (next > bytes.size()) break;
        pos = next;
    }
    if (!haveFormat) return Fail(why, "a wave file without a format chunk");
    if (!haveData) return Fail(why, "a wave file without a data chunk");
    switch (wave.formatTag) {
        case kWavePcm:
            if (wave.bitsPerSample != 8 && wave.bitsPerSample != 16 && wave.bitsPerSample != 24 &&
                wave.bitsPerSample != 32)
                return Fail(why, "PCM samples of a size other than 8, 16, 24 or 32 bits");
            break;
        case kWaveFloat:
            if (wave.bitsPerSample != 32 && wave.bitsPerSample != 64)
                return Fail(why, "float samples of a size other than 32 or 64 bits");
            break;
        case kWaveALaw:
        case kWaveMuLaw:
            if (wave.bitsPerSample != 8) return Fail(why, "companded samples of a size other than 8 bits");
            break;
        default:
            return Fail(why, "a wave sample format other than PCM, float, A-law or mu-law");
    }
    if (wave.channels == 0 || wave.channels > 8)
        return Fail(why, "a wave file with 0 or more than 8 channels");
    if (wave.sampleRate == 0 || wave.sampleRate > 384000)
        return Fail(why, "a wave sample rate of 0 or above 384000");
    // For 16-bit stereo this is 2 * (16 / 8) = 4. Channels and sample size are already known to be
    // nonzero, so a match also rules out a zero divisor in the remainder below.
    if (wave.blockAlign != wave.channels * (wave.bitsPerSample / 8))
        return Fail(why, "a wave frame size that does not match its channels and samples");
    // With 4-byte frames, 1003 bytes of data are cut to 1000.
    wave.data = wave.data.first(wave.data.size() - wave.data.size() % wave.blockAlign);
    return wave;
}

}  // namespace tavro::platform::sound

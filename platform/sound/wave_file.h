#pragma once

// The RIFF WAVE files that sound effects and ripped CD tracks come in: the format chunk and the sample
// data. Data cut short is taken as far as whole frames go; a chunk length past the end of the file is
// taken as reaching the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavro::platform::sound {

inline constexpr uint16_t kWavePcm = 1;
inline constexpr uint16_t kWaveFloat = 3;
inline constexpr uint16_t kWaveALaw = 6;
inline constexpr uint16_t kWaveMuLaw = 7;
inline constexpr uint16_t kWaveExtensible = 0xFFFE;

struct WaveFile {
    uint16_t formatTag = 0;  // PCM, float, A-law or mu-law (an extensible file's sub-format)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;        // bytes a frame
    std::span<const uint8_t> data;  // whole frames only
    uint64_t frames() const { return blockAlign ? data.size() / blockAlign : 0; }
    uint64_t Milliseconds() const { return sampleRate ? frames() * 1000 / sampleRate : 0; }
};

// nullopt, with the reason in `why`, when the bytes are no playable wave: not RIFF WAVE, no format or data
// chunk, a sample format other than the four above, no channels, a rate of 0, a frame size that does not
// fit the samples.
std::optional<WaveFile> ReadWave(std::span<const uint8_t> bytes, std::string* why = nullptr);

}  // namespace tavro::platform::sound

#pragma once

// What makes the sound behind the media control stand-in: two players of whole pieces (the sequencer's
// MIDI piece and the CD's track), each loaded, played from its start and stopped, with a gain for the
// left and the right channel; and the wave player for sound effects. A back end either mixes real audio
// or only keeps time (the simulated player that headless runs and tests use).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavro::platform::sound {

enum class Source : uint8_t { kMusic = 0, kCd = 1 };

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;

    // Loads the piece or track, replacing what the source held. False, after one line on stderr, when the
    // file cannot be played.
    virtual bool Load(Source source, const std::filesystem::path& file) = 0;
    virtual void Unload(Source source) = 0;
    // Plays the loaded piece from its start; `nowMs` is the tick count of the moment.
    virtual void Play(Source source, uint32_t nowMs) = 0;
    virtual void Stop(Source source) = 0;
    // True once, when the play that was started last has come to its end by `nowMs`.
    virtual bool TakeEnded(Source source, uint32_t nowMs) = 0;
    // The tick count at which the current play ends, when the player knows it beforehand.
    virtual std::optional<uint32_t> EndsAt(Source) const { return std::nullopt; }
    // 0x0000 silent ... 0xFFFF full, as the system's device volumes.
    virtual void SetGain(Source source, uint16_t left, uint16_t right) = 0;

    // A wave file, once or repeating without end; a new one replaces the one that plays.
    virtual void PlayWave(const std::filesystem::path& file, bool loop) = 0;
    virtual void StopWave() = 0;
};

}  // namespace tavro::platform::sound

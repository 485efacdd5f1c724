#pragma once

// The player that only keeps time: a piece or a track "plays" for its real length, read from the file
// (a MIDI file's through its tempo map, a wave track's from its frames, any other track's from the
// decoder the back end offers), and then reports its end. Headless runs and tests play through it, and
// the desktop back end falls back to it when there is no audio device, so that music still loops.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/sound/audio_output.h"

namespace tavro::platform::sound {

// The length in milliseconds of an audio file the wave reader does not read (OGG, FLAC, MP3).
using TrackDecoder = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;

// The largest sound file read whole to learn its length.
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t{1} << 28;

// The length of a MIDI file in milliseconds, rounded up; nullopt after one line on stderr.
std::optional<uint64_t> MidiFileMilliseconds(const std::filesystem::path& file);
// The length of a ripped track: a wave file's frames, else the decoder's answer.
std::optional<uint64_t> TrackFileMilliseconds(const std::filesystem::path& file, const TrackDecoder& decoder);

class SimulatedAudio : public AudioOutput {
  public:
    explicit SimulatedAudio(TrackDecoder decoder = {}) : decoder_(std::move(decoder)) {}
    void SetDecoder(TrackDecoder decoder) { decoder_ = std::move(decoder); }

    bool Load(Source source, const std::filesystem::path& file) override;
    void Unload(Source source) override;
    void Play(Source source, uint32_t nowMs) override;
    void Stop(Source source) override;
    bool TakeEnded(Source source, uint32_t nowMs) override;
    std::optional<uint32_t> EndsAt(Source source) const override;
    void SetGain(Source source, uint16_t left, uint16_t right) override;
    // A wave is read to tell a broken one (one line on stderr for each file), and sounds nowhere.
    void PlayWave(const std::filesystem::path& file, bool loop) override;
    void StopWave() override {}

    // For tests: the gains as last set, left and right.
    std::array<uint16_t, 2> Gain(Source source) const { return Of(source).gain; }

  private:
    struct Player {
        std::optional<std::filesystem::path> file;
        uint32_t lengthMs = 0;
        bool playing = false;
        uint32_t startMs = 0;
        std::array<uint16_t, 2> gain{0xFFFF, 0xFFFF};
    };
    Player& Of(Source source) { return players_[static_cast<std::size_t>(source)]; }
    const Player& Of(Source source) const { return players_[static_cast<std::size_t>(source)]; }

    TrackDecoder decoder_;
    std::array<Player, 2> players_;
    std::set<std::filesystem::path> brokenWaves_;
};

}  // namespace tavro::platform::sound

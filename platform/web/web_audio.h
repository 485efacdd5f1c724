#pragma once

// The page's sound: Web Audio plays the CD's tracks and the waves with the browser's own decoders (WAV,
// OGG, FLAC, MP3) and the MIDI pieces through FluidSynth compiled for the web (js-synthesizer) with the
// SoundFont, each source through a gain for its left and right channel. The time a piece or track plays,
// and so its end notice, is kept by the simulated player from the file's real length, as on the desktop
// without a device; a track the wave reader cannot measure is measured by the browser's decoder.
//
// Browsers let a page start its sound only after the player's first click or key: until then everything
// keeps its time in silence, and what should be playing then starts from its beginning.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/sound/audio_output.h"
#include "platform/sound/simulated_audio.h"

namespace tavro::platform::web {

// The length in milliseconds of an audio file, by the browser's decoder; nullopt when it cannot decode it.
std::optional<uint64_t> PageTrackMilliseconds(const std::filesystem::path& file);

class WebAudio : public sound::AudioOutput {
  public:
    WebAudio();

    bool Load(sound::Source source, const std::filesystem::path& file) override;
    void Unload(sound::Source source) override;
    void Play(sound::Source source, uint32_t nowMs) override;
    void Stop(sound::Source source) override;
    bool TakeEnded(sound::Source source, uint32_t nowMs) override;
    std::optional<uint32_t> EndsAt(sound::Source source) const override;
    void SetGain(sound::Source source, uint16_t left, uint16_t right) override;
    void PlayWave(const std::filesystem::path& file, bool loop) override;
    void StopWave() override;

  private:
    sound::SimulatedAudio timing_;
};

}  // namespace tavro::platform::web

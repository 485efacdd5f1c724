#pragma once

// The desktop's sound, opened on a thread of its own while the window and the game start: finding and
// opening an audio device can take a tenth of a second (every sound server and driver is tried in
// turn). The first call that needs the sound waits until the opening is over, and from then on every
// call goes to the device's player, or, when there is no device, to the player that only keeps time,
// as if the opening had been done before the game started. That player learns the length of a CD track
// that is not a wave file from the mixer's decoders.

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "platform/sdl/sdl_audio.h"
#include "platform/sound/audio_output.h"
#include "platform/sound/player_settings.h"

namespace tavro::platform::sdl {

class DeferredAudio : public sound::AudioOutput {
  public:
    // Starts opening the device with the SoundFont and the player's settings.
    DeferredAudio(std::optional<std::filesystem::path> soundFont, sound::PlayerSettings settings);
    // Waits for the opening before closing the device.
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    // Waits for the opening; the device's player, or nullptr when there is no device.
    SdlAudio* Device() const;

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
    // Waits for the opening; the player that takes the calls.
    sound::AudioOutput& Output() const;

    mutable std::future<std::unique_ptr<SdlAudio>> opening_;
    mutable std::unique_ptr<SdlAudio> device_;
    mutable std::unique_ptr<sound::AudioOutput> timeKeeper_;
    mutable bool opened_ = false;
};

}  // namespace tavro::platform::sdl

#pragma once

// The desktop's sound, opened on a thread of its own while the window and the game start: finding and
// opening an audio device can take a tenth of a second (every sound server and driver is tried in
// turn), and so can failing to find one. It starts once the first picture is shown, and no call waits
// for it: until the opening is over, the player
// that only keeps time answers, and what was asked of it is kept; then the device's player takes over,
// asked the same again with the same times, or, when there is no device, the time keeper simply goes
// on. So neither the first picture nor the music's start waits for the device. The time keeper learns
// the length of a CD track that is not a wave file from the mixer's decoders.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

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
    // What the player changed: given to the device now when it is open, else when it opens (the
    // opening is not waited for).
    void SetPlayerSettings(const sound::PlayerSettings& settings);
    void SetInBackground(bool background);
    // Starts the opening: once the first picture is shown, so that nothing the opening does (loading the
    // sound libraries holds up every other thread's loading of a library) stands before it.
    void Start() const;
    // Lets the device take over as soon as it is open, without waiting (called at every pump, with the
    // program's milliseconds), so that what was asked meanwhile plays at once; starts the opening of a
    // game that has shown no picture by kLatestStartMs.
    void Poll(uint64_t nowMs);
    static constexpr uint64_t kLatestStartMs = 1000;
    // Waits for an opening that has started to be over (one never started is left so).
    void WaitForOpening() const;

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
    // The player that takes the calls now: the device once the opening is over (asked without waiting),
    // the time keeper before it and when there is no device.
    sound::AudioOutput& Output() const;
    // The opening is over (waited for): the device, if there is one, is asked what the time keeper was.
    void TakeOver() const;
    // A call that changes what plays: to the player of now, and kept for the device until it takes over.
    void Forward(std::function<void(sound::AudioOutput&)> call);

    std::optional<std::filesystem::path> soundFont_;
    sound::PlayerSettings settings_;
    mutable bool started_ = false;
    mutable std::future<std::unique_ptr<SdlAudio>> opening_;
    mutable std::unique_ptr<SdlAudio> device_;
    std::unique_ptr<sound::AudioOutput> timeKeeper_;
    mutable std::vector<std::function<void(sound::AudioOutput&)>> pending_;
    mutable bool opened_ = false;
};

}  // namespace tavro::platform::sdl

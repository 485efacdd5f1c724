#include "platform/sdl/sdl_deferred_audio.h"

#include <SDL_thread.h>

#include <utility>

#include "platform/sound/simulated_audio.h"

namespace tavro::platform::sdl {

DeferredAudio::DeferredAudio(std::optional<std::filesystem::path> soundFont, sound::PlayerSettings settings)
    : opening_(
          std::async(std::launch::async, [soundFont = std::move(soundFont), settings = std::move(settings)] {
              std::unique_ptr<SdlAudio> audio = SdlAudio::Open(soundFont);
              if (audio) audio->SetPlayerSettings(settings);
              // SDL keeps this thread's error text in storage of its own, freed only when asked on a
              // thread SDL did not start.
              SDL_TLSCleanup();
              return audio;
          })) {}

DeferredAudio::~DeferredAudio() {
    Device();
    // The device closes before the time keeper goes, as a player that closes first would.
    device_.reset();
}

SdlAudio* DeferredAudio::Device() const {
    if (!opened_) {
        device_ = opening_.get();
        if (!device_) {
            // A CD track that is not a wave file learns its length from the mixer's decoders.
            auto decoder = std::make_shared<SdlTrackDecoder>();
            timeKeeper_ = std::make_unique<sound::SimulatedAudio>(
                [decoder](const std::filesystem::path& file) { return decoder->Milliseconds(file); });
        }
        opened_ = true;
    }
    return device_.get();
}

sound::AudioOutput& DeferredAudio::Output() const {
    if (SdlAudio* device = Device()) return *device;
    return *timeKeeper_;
}

bool DeferredAudio::Load(sound::Source source, const std::filesystem::path& file) {
    return Output().Load(source, file);
}

void DeferredAudio::Unload(sound::Source source) {
    Output().Unload(source);
}

void DeferredAudio::Play(sound::Source source, uint32_t nowMs) {
    Output().Play(source, nowMs);
}

void DeferredAudio::Stop(sound::Source source) {
    Output().Stop(source);
}

bool DeferredAudio::TakeEnded(sound::Source source, uint32_t nowMs) {
    return Output().TakeEnded(source, nowMs);
}

std::optional<uint32_t> DeferredAudio::EndsAt(sound::Source source) const {
    return Output().EndsAt(source);
}

void DeferredAudio::SetGain(sound::Source source, uint16_t left, uint16_t right) {
    Output().SetGain(source, left, right);
}

void DeferredAudio::PlayWave(const std::filesystem::path& file, bool loop) {
    Output().PlayWave(file, loop);
}

void DeferredAudio::StopWave() {
    Output().StopWave();
}

}  // namespace tavro::platform::sdl

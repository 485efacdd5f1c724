#include "platform/sdl/sdl_deferred_audio.h"

#include <SDL_thread.h>

#include <chrono>
#include <utility>

#include "platform/sound/simulated_audio.h"

namespace tavro::platform::sdl {

DeferredAudio::DeferredAudio(std::optional<std::filesystem::path> soundFont, sound::PlayerSettings settings)
    : soundFont_(std::move(soundFont)), settings_(std::move(settings)) {
    // A CD track that is not a wave file learns its length from the mixer's decoders.
    auto decoder = std::make_shared<SdlTrackDecoder>();
    timeKeeper_ = std::make_unique<sound::SimulatedAudio>(
        [decoder](const std::filesystem::path& file) { return decoder->Milliseconds(file); });
}

DeferredAudio::~DeferredAudio() {
    WaitForOpening();
    // The device closes before the time keeper goes, as a player that closes first would.
    device_.reset();
}

void DeferredAudio::Start() const {
    if (started_) return;
    started_ = true;
    opening_ = std::async(std::launch::async, [soundFont = soundFont_, settings = settings_] {
        std::unique_ptr<SdlAudio> audio = SdlAudio::Open(soundFont);
        if (audio) audio->SetPlayerSettings(settings);
        // SDL keeps this thread's error text in storage of its own, freed only when asked on a thread
        // SDL did not start.
        SDL_TLSCleanup();
        return audio;
    });
}

void DeferredAudio::Poll(uint64_t nowMs) {
    // A game that shows no picture for a while still gets its sound.
    if (!started_ && nowMs >= kLatestStartMs) Start();
    if (started_) Output();
}

void DeferredAudio::TakeOver() const {
    Start();
    device_ = opening_.get();
    // The device starts where the time keeper is: what was asked meanwhile is asked of it again, with
    // the times it was asked at, so the music it plays ends when the game was told it would.
    if (device_) {
        for (const auto& call : pending_) call(*device_);
    }
    pending_.clear();
    opened_ = true;
}

void DeferredAudio::SetPlayerSettings(const sound::PlayerSettings& settings) {
    settings_ = settings;
    if (opened_) {
        if (device_) device_->SetPlayerSettings(settings);
    } else {
        pending_.push_back(
            [settings](sound::AudioOutput& out) { static_cast<SdlAudio&>(out).SetPlayerSettings(settings); });
    }
}

void DeferredAudio::SetInBackground(bool background) {
    if (opened_) {
        if (device_) device_->SetInBackground(background);
    } else {
        pending_.push_back([background](sound::AudioOutput& out) {
            static_cast<SdlAudio&>(out).SetInBackground(background);
        });
    }
}

void DeferredAudio::WaitForOpening() const {
    if (started_ && !opened_) TakeOver();
}

SdlAudio* DeferredAudio::Device() const {
    if (!opened_) TakeOver();
    return device_.get();
}

sound::AudioOutput& DeferredAudio::Output() const {
    if (!opened_ && started_ && opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        TakeOver();
    if (device_) return *device_;
    return *timeKeeper_;
}

void DeferredAudio::Forward(std::function<void(sound::AudioOutput&)> call) {
    call(Output());
    if (!opened_) pending_.push_back(std::move(call));
}

bool DeferredAudio::Load(sound::Source source, const std::filesystem::path& file) {
    sound::AudioOutput& output = Output();
    const bool loaded = output.Load(source, file);
    if (!opened_) pending_.push_back([source, file](sound::AudioOutput& o) { o.Load(source, file); });
    return loaded;
}

void DeferredAudio::Unload(sound::Source source) {
    Forward([source](sound::AudioOutput& o) { o.Unload(source); });
}

void DeferredAudio::Play(sound::Source source, uint32_t nowMs) {
    Forward([source, nowMs](sound::AudioOutput& o) { o.Play(source, nowMs); });
}

void DeferredAudio::Stop(sound::Source source) {
    Forward([source](sound::AudioOutput& o) { o.Stop(source); });
}

bool DeferredAudio::TakeEnded(sound::Source source, uint32_t nowMs) {
    return Output().TakeEnded(source, nowMs);
}

std::optional<uint32_t> DeferredAudio::EndsAt(sound::Source source) const {
    return Output().EndsAt(source);
}

void DeferredAudio::SetGain(sound::Source source, uint16_t left, uint16_t right) {
    Forward([source, left, right](sound::AudioOutput& o) { o.SetGain(source, left, right); });
}

void DeferredAudio::PlayWave(const std::filesystem::path& file, bool loop) {
    Forward([file, loop](sound::AudioOutput& o) { o.PlayWave(file, loop); });
}

void DeferredAudio::StopWave() {
    Forward([](sound::AudioOutput& o) { o.StopWave(); });
}

}  // namespace tavro::platform::sdl

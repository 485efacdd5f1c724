#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/sound/simulated_audio.h"

namespace tavro::platform::sdl {

namespace {

constexpr int kWaveChannel = 0;

// The mixer calls back from its own thread with no way to say for whom: this is the one mixer's.
std::atomic<bool> musicEnded{false};

// Raises a flag and does nothing more, because SDL_mixer functions must not be called from its
// callbacks; TakeEnded reads the flag later.
void OnMusicFinished() {
    musicEnded.store(true);
}

// A device gain (0..FFFF) times the player's per cent, as a fraction of full.
double GainFactor(uint16_t gain, int percent, bool muted) {
    if (muted) return 0;
    return (gain / 65535.0) * (std::clamp(percent, 0, 100) / 100.0);
}

// The same on the mixer's 0..128 scale.
int MixerVolume(uint16_t gain, int percent, bool muted) {
    return static_cast<int>(std::lround(MIX_MAX_VOLUME * GainFactor(gain, percent, muted)));
}

// The CD's track over everything the mixer has mixed.
void MixCdTrack(void* stream, Uint8* samples, int bytes) {
    static_cast<CdStream*>(stream)->MixInto(reinterpret_cast<int16_t*>(samples),
                                            static_cast<std::size_t>(bytes) / (2 * sizeof(int16_t)));
}

// ALSA's library prints its own lines on stderr while SDL looks for a device (on a machine without a sound
// card, nine of them before ours); the one line below says what happened. SDL links the library, so
// its handler is set where it is loaded, and nothing happens where it is not.
extern "C" void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaLibrary() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* set = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        reinterpret_cast<SetHandler>(set)(&IgnoreAlsaMessage);
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(const std::optional<std::filesystem::path>& soundFont,
                                         AudioFormat format) {
    if (!mix::Load()) {
        std::fprintf(stderr, "tavro: no sound (SDL2_mixer): %s; the game goes on in silence\n",
                     SDL_GetError());
        return nullptr;
    }
    QuietAlsaLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tavro: no sound (SDL audio): %s; the game goes on in silence\n",
                     SDL_GetError());
        return nullptr;
    }
    mix::Init(MIX_INIT_MID | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3);
    if (mix::OpenAudioDevice(format.rate, AUDIO_S16SYS, 2, format.bufferFrames, nullptr, 0) != 0) {
        std::fprintf(stderr,
                     "tavro: no sound (no audio device: %s); the game goes on in silence. Check that the "
                     "desktop has a sound output (PulseAudio, PipeWire or ALSA)\n",
                     Mix_GetError());
        mix::Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    if (soundFont) {
        mix::SetSoundFonts(soundFont->c_str());
        audio->haveSoundFont_ = true;
    }
    mix::AllocateChannels(1);
    musicEnded.store(false);
    mix::HookMusicFinished(&OnMusicFinished);
    // The device was opened allowing no changes: it mixes 16-bit stereo at the rate asked for.
    audio->cd_ = std::make_unique<CdStream>(format.rate);
    mix::SetPostMix(&MixCdTrack, audio->cd_.get());
    audio->ApplyGains();
    return audio;
}

SdlAudio::~SdlAudio() {
    mix::HookMusicFinished(nullptr);
    // Once this returns the mixer's thread no longer reaches the track.
    mix::SetPostMix(nullptr, nullptr);
    mix::HaltChannel(-1);
    mix::HaltMusic();
    cd_.reset();
    music_.reset();
    wave_.reset();
    mix::CloseAudio();
    mix::Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Load(sound::Source source, const std::filesystem::path& file) {
    if (source == sound::Source::kMusic) {
        mix::HaltMusic();
        music_.reset();
        musicPlaying_ = false;
        const std::optional<uint64_t> length = sound::MidiFileMilliseconds(file);
        if (!length) return false;
        musicLengthMs_ = *length;
        music_.reset(mix::LoadMUS(file.c_str()));
        if (!music_) {
            std::fprintf(stderr, "tavro: the music file %s cannot be played: %s\n", file.c_str(),
                         Mix_GetError());
            if (!haveSoundFont_ && !toldNoSoundFont_) {
                std::fprintf(stderr, "tavro: no SoundFont was found for MIDI music (see --sound-font)\n");
                toldNoSoundFont_ = true;
            }
            return false;
        }
        return true;
    }
    std::string why;
    if (!cd_->Load(file, &why)) {
        std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.c_str(), why.c_str());
        return false;
    }
    return true;
}

void SdlAudio::Unload(sound::Source source) {
    Stop(source);
    if (source == sound::Source::kMusic) {
        music_.reset();
    } else {
        cd_->Unload();
    }
}

void SdlAudio::Play(sound::Source source, uint32_t nowMs) {
    if (source == sound::Source::kMusic) {
        if (!music_) return;
        musicEnded.store(false);
        musicPlaying_ = true;
        musicStartMs_ = nowMs;
        if (mix::PlayMusic(music_.get(), 1) != 0) {
            std::fprintf(stderr, "tavro: the music cannot start: %s\n", Mix_GetError());
        }
        ApplyGains();
        return;
    }
    cd_->Play();
}

void SdlAudio::Stop(sound::Source source) {
    if (source == sound::Source::kMusic) {
        mix::HaltMusic();
        musicEnded.store(false);
        musicPlaying_ = false;
    } else {
        cd_->Stop();
    }
}

bool SdlAudio::TakeEnded(sound::Source source, uint32_t nowMs) {
    if (source == sound::Source::kCd) return cd_->TakeEnded();
    if (!musicPlaying_) return false;
    // The last notes ring on; a repeat cuts them short, as the system's sequencer did.
    if (!musicEnded.exchange(false) && nowMs - musicStartMs_ < musicLengthMs_) return false;
    musicPlaying_ = false;
    return true;
}

void SdlAudio::SetGain(sound::Source source, uint16_t left, uint16_t right) {
    gains_[static_cast<std::size_t>(source)] = {left, right};
    ApplyGains();
}

void SdlAudio::SetPlayerSettings(const sound::PlayerSettings& settings) {
    player_ = settings;
    ApplyGains();
}

void SdlAudio::SetInBackground(bool background) {
    background_ = background;
    ApplyGains();
}

void SdlAudio::ApplyGains() {
    // The player's volumes come above the game's gains, so the game's own fades still fade.
    const bool silent = background_ && player_.muteInBackground;
    const auto& music = gains_[static_cast<std::size_t>(sound::Source::kMusic)];
    mix::VolumeMusic(
        MixerVolume(std::max(music[0], music[1]), player_.musicVolume, player_.musicMuted || silent));
    // The CD: the device's two gains times the player's CD volume, held by the track's own player; the
    // music's mute silences it too.
    const auto& cd = gains_[static_cast<std::size_t>(sound::Source::kCd)];
    const auto cdGain = [&](uint16_t gain) {
        return static_cast<uint32_t>(
            std::lround(65536 * GainFactor(gain, player_.cdVolume, player_.musicMuted || silent)));
    };
    cd_->SetGain(cdGain(cd[0]), cdGain(cd[1]));
    mix::Volume(kWaveChannel, MixerVolume(0xFFFF, player_.effectsVolume, player_.effectsMuted || silent));
}

// Keeps the last wave, so playing the same path again does not read the file. A failed load clears
// waveFile_.
void SdlAudio::PlayWave(const std::filesystem::path& file, bool loop) {
    mix::HaltChannel(kWaveChannel);
    if (!wave_ || waveFile_ != file) {
        wave_.reset(mix::LoadWAV(file.c_str()));
        waveFile_ = wave_ ? file : std::filesystem::path();
        if (!wave_) {
            std::fprintf(stderr, "tavro: the wave file %s cannot be played: %s\n", file.c_str(),
                         Mix_GetError());
            return;
        }
    }
    mix::PlayChannel(kWaveChannel, wave_.get(), loop ? -1 : 0);
}

void SdlAudio::StopWave() {
    mix::HaltChannel(kWaveChannel);
}

// ---- Lengths for the player that keeps time ----

SdlTrackDecoder::~SdlTrackDecoder() {
    // If neither flag is set, Milliseconds never set the driver hint, and there is nothing to
    // undo.
    if (!started_ && !failed_) return;
    if (started_) {
        mix::CloseAudio();
        mix::Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // The hint holds for the whole process; left in place, it would send audio opened later to the
    // silent driver.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

std::optional<uint64_t> SdlTrackDecoder::Milliseconds(const std::filesystem::path& file) {
    // One failed start is final for this object, so the error line is printed once and not for
    // each file.
    if (failed_) return std::nullopt;
    if (!started_) {
        // Decoding needs an open mixer, but nothing may sound: SDL's driver that plays nowhere.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!mix::Load()) {
            std::fprintf(stderr, "tavro: cannot start the decoders for CD tracks: %s\n", SDL_GetError());
            failed_ = true;
            return std::nullopt;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
            mix::OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
            std::fprintf(stderr, "tavro: cannot start the decoders for CD tracks: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            failed_ = true;
            return std::nullopt;
        }
        mix::Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3);
        started_ = true;
    }
    Mix_Music* music = mix::LoadMUS(file.c_str());
    if (!music) return std::nullopt;
    const double seconds = mix::MusicDuration(music);
    mix::FreeMusic(music);
    // Written as a negation so that NaN is refused too, along with the mixer's -1 for an unknown
    // length. Anything over a day is also refused; 1.2346 seconds comes out as 1235.
    if (!(seconds >= 0) || seconds > 86400) return std::nullopt;
    return static_cast<uint64_t>(std::llround(seconds * 1000));
}

}  // namespace tavro::platform::sdl

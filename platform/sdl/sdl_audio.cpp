/*
 * Plays MIDI music, one CD track and short waves through SDL_mixer, and measures track lengths for
 * a player without sound. Load prepares a source, Play starts it, and TakeEnded, called again and
 * again, hands out each end once. The mixer's callbacks only raise two process-wide atomic flags,
 * which the member functions clear and consume. CD tracks are decoded on a worker thread; its
 * result enters the object only through TakeDecodedTrack, on the caller's thread. SdlTrackDecoder
 * shares no state with SdlAudio's members but opens the same process-wide mixer.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/host/files.h"
#include "platform/sound/simulated_audio.h"
#include "platform/sound/wave_file.h"

namespace tavro::platform::sdl {

namespace {

constexpr int kWaveChannel = 0;
constexpr int kCdChannel = 1;

// The mixer calls back from its own thread with no way to say for whom: these are the one mixer's.
std::atomic<bool> musicEnded{false};
std::atomic<bool> cdEnded{false};

// Raises a flag and does nothing more, because SDL_mixer functions must not be called from its
// callbacks; TakeEnded reads the flag later.
void OnMusicFinished() {
    musicEnded.store(true);
}

void OnChannelFinished(int channel) {
    // The end of a wave on channel 0 is ignored, as nobody asks for it.
    if (channel == kCdChannel) cdEnded.store(true);
}

// A device gain (0..FFFF) times the player's per cent, on the mixer's 0..128 scale.
int MixerVolume(uint16_t gain, int percent, bool muted) {
    if (muted) return 0;
    // For example, gain 0x8000 at 50 per cent gives 128 * 0.5 * 0.5, rounded to 32; full gain at
    // 70 per cent gives 89.6, rounded to 90.
    return static_cast<int>(
        std::lround(MIX_MAX_VOLUME * (gain / 65535.0) * (std::clamp(percent, 0, 100) / 100.0)));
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

// Each early return undoes what was started before it, so a nullptr leaves SDL's audio subsystem
// closed.
std::unique_ptr<SdlAudio> SdlAudio::Open(const std::optional<std::filesystem::path>& soundFont,
                                         AudioFormat format) {
    if (!mix::Load()) {
        std::fprintf(stderr, "tavro: no sound (SDL2_mixer): %s; the game goes on in silence\n",
                     SDL_GetError());
        return nullptr;
    }
    // This has to come before the audio subsystem starts, since that is when SDL looks for a
    // device.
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
    // Two channels give exactly the numbers 0 and 1 that kWaveChannel and kCdChannel use.
    mix::AllocateChannels(2);
    // The flags outlive any one SdlAudio, so an end left over from an earlier one is dropped
    // before the hooks go in.
    musicEnded.store(false);
    cdEnded.store(false);
    mix::HookMusicFinished(&OnMusicFinished);
    mix::ChannelFinished(&OnChannelFinished);
    audio->ApplyGains();
    return audio;
}

// Unhooks the callbacks first, so that the halts below report no ends. The chunks and the music
// are released by hand because the members' own destructors would run only after the mixer is
// closed.
SdlAudio::~SdlAudio() {
    mix::HookMusicFinished(nullptr);
    mix::ChannelFinished(nullptr);
    mix::HaltChannel(-1);
    mix::HaltMusic();
    // The worker thread uses the mixer, so it must have finished before CloseAudio.
    TakeDecodedTrack(true);
    music_.reset();
    track_.reset();
    wave_.reset();
    mix::CloseAudio();
    mix::Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Music gives up its old piece before the new file is looked at, so a failure leaves none loaded.
// A CD file that is refused here leaves the earlier track as it was. True for a CD track means
// only that decoding has begun or is done; a decoding error shows up later, in TakeDecodedTrack.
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
    // A track that loops is decoded once.
    if ((track_ && trackFile_ == file) || (decoding_ && decoding_->file == file)) return true;
    std::string extension = file.extension().string();
    // ".WAV" and ".wav" take the same path. The cast to unsigned char is needed because tolower is
    // undefined for negative values.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string why = "it is not there";
    if (extension == ".wav") {
        const auto bytes = host::ReadWholeFile(file, sound::kMaxSoundFileBytes);
        if (bytes) why = "it cannot be read";
        if (!bytes || !sound::ReadWave(*bytes, &why)) {
            std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.c_str(), why.c_str());
            return false;
        }
    } else if (!host::File::OpenRead(file)) {
        std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.c_str(), why.c_str());
        return false;
    }
    // Stop comes first because it clears playWhenDecoded_; otherwise taking the old track below
    // could start it.
    Stop(sound::Source::kCd);
    // Decoded holds a bare pointer, so an unfinished decoding is waited for and its chunk given to
    // track_, which frees it, rather than dropped with the future.
    TakeDecodedTrack(true);
    track_.reset();
    trackFile_.clear();
    decoding_ = Decoding{file, std::async(std::launch::async, [file] {
                             Decoded decoded;
                             decoded.chunk = mix::LoadWAV(file.c_str());
                             // SDL keeps its error text per thread, so it is copied here, on the
                             // thread where the decoding failed.
                             if (!decoded.chunk) decoded.error = Mix_GetError();
                             return decoded;
                         })};
    return true;
}

void SdlAudio::TakeDecodedTrack(bool wait) {
    if (!decoding_) return;
    // A wait of zero seconds only asks whether the thread is done and does not block.
    if (!wait && decoding_->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    Decoded decoded = decoding_->result.get();
    // The path is copied out because the reset below destroys the Decoding that holds it.
    const std::filesystem::path file = decoding_->file;
    decoding_.reset();
    if (!decoded.chunk) {
        std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.c_str(),
                     decoded.error.c_str());
        playWhenDecoded_ = false;
        return;
    }
    track_.reset(decoded.chunk);
    trackFile_ = file;
    if (playWhenDecoded_) StartTrack();
    playWhenDecoded_ = false;
}

void SdlAudio::StartTrack() {
    // Halting the channel reports its end at once; the new play starts after that.
    mix::HaltChannel(kCdChannel);
    // Clearing after the halt drops the end of the play that was cut off, which TakeEnded would
    // otherwise report as the end of the new one.
    cdEnded.store(false);
    if (mix::PlayChannel(kCdChannel, track_.get(), 0) < 0) {
        std::fprintf(stderr, "tavro: the CD track cannot start: %s\n", Mix_GetError());
    }
}

void SdlAudio::Unload(sound::Source source) {
    Stop(source);
    if (source == sound::Source::kMusic) {
        music_.reset();
    } else {
        TakeDecodedTrack(true);
        track_.reset();
        trackFile_.clear();
    }
}

// A source with nothing loaded is passed over silently. A CD track still being decoded only notes
// the wish in playWhenDecoded_.
void SdlAudio::Play(sound::Source source, uint32_t nowMs) {
    if (source == sound::Source::kMusic) {
        if (!music_) return;
        musicEnded.store(false);
        // This stays set even if PlayMusic fails, so TakeEnded still reports an end once the
        // piece's length has passed.
        musicPlaying_ = true;
        musicStartMs_ = nowMs;
        if (mix::PlayMusic(music_.get(), 1) != 0) {
            std::fprintf(stderr, "tavro: the music cannot start: %s\n", Mix_GetError());
        }
        ApplyGains();
        return;
    }
    TakeDecodedTrack(false);
    if (track_) {
        StartTrack();
    } else if (decoding_) {
        playWhenDecoded_ = true;
    }
}

void SdlAudio::Stop(sound::Source source) {
    if (source == sound::Source::kMusic) {
        mix::HaltMusic();
        // Halting can itself call the finished hook, so the flag is cleared after the halt: a
        // stopped piece does not count as ended.
        musicEnded.store(false);
        musicPlaying_ = false;
    } else {
        mix::HaltChannel(kCdChannel);
        cdEnded.store(false);
        playWhenDecoded_ = false;
    }
}

bool SdlAudio::TakeEnded(sound::Source source, uint32_t nowMs) {
    if (source == sound::Source::kCd) {
        // This is also where a track that was asked for too early starts to sound: without regular
        // calls here, a finished decoding would wait for the next Play, Load or Unload.
        TakeDecodedTrack(false);
        return cdEnded.exchange(false);
    }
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

// Sets every volume anew from gains_ and player_, so each setter just stores its value and calls
// this.
void SdlAudio::ApplyGains() {
    const auto& music = gains_[static_cast<std::size_t>(sound::Source::kMusic)];
    mix::VolumeMusic(MixerVolume(std::max(music[0], music[1]), player_.musicVolume, player_.musicMuted));
    // The CD's channel: the player's music volume, and the device's two gains as the channel's panning.
    const auto& cd = gains_[static_cast<std::size_t>(sound::Source::kCd)];
    // The gain is full here because the device's gains go into the panning below; using them in
    // both places would apply them twice.
    mix::Volume(kCdChannel, MixerVolume(0xFFFF, player_.musicVolume, player_.musicMuted));
    // Scales 0..65535 to the mixer's 0..255, rounding down: 0x8000 becomes 127 and 0xFFFF becomes
    // 255.
    mix::SetPanning(kCdChannel, static_cast<uint8_t>(cd[0] * 255 / 65535),
                    static_cast<uint8_t>(cd[1] * 255 / 65535));
    mix::Volume(kWaveChannel, MixerVolume(0xFFFF, player_.effectsVolume, player_.effectsMuted));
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

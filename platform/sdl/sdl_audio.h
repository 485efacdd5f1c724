#pragma once

// The desktop's sound through SDL2_mixer: MIDI pieces as the mixer's music (FluidSynth with the
// SoundFont found for it), CD tracks streamed from their files (WAV, FLAC, Ogg Vorbis, Opus or MP3, see
// CdStream) and added over what the mixer has mixed, so that music and CD can sound together, and waves
// on a channel. A track file that is not there or cannot be read does not load. The device
// volumes the engine sets are gains in this mixer, times the player's own volume for music (which
// also covers the CD) and for effects; the desktop's volume is never touched. The CD's left and right
// gains are kept apart; the MIDI music takes the louder of the two, as the mixer's music has one gain.
//
// A piece ends, for the notice that makes it loop, when its last event has played, which the MIDI
// reader tells from the file: the synthesizer itself reports its end only once the last notes have rung
// out, seconds later, which would leave a gap at every repeat. Files the reader refuses are not given to
// the synthesizer.
//
// The mixer is one per process: at most one SdlAudio lives at a time.

#include "platform/sdl/sdl_cd_stream.h"
#include "platform/sdl/sdl_mixer_library.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/sound/audio_output.h"
#include "platform/sound/player_settings.h"

namespace tavro::platform::sdl {

struct AudioFormat {
    int rate = 44100;
    int bufferFrames = 512;  // about 12 ms
};

class SdlAudio : public sound::AudioOutput {
  public:
    // Starts SDL's audio and the mixer on the device; nullptr, after one line on stderr, when there is
    // none. Without a SoundFont MIDI pieces cannot load (one line on stderr when the first does not).
    static std::unique_ptr<SdlAudio> Open(const std::optional<std::filesystem::path>& soundFont,
                                          AudioFormat format = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool Load(sound::Source source, const std::filesystem::path& file) override;
    void Unload(sound::Source source) override;
    void Play(sound::Source source, uint32_t nowMs) override;
    void Stop(sound::Source source) override;
    bool TakeEnded(sound::Source source, uint32_t nowMs) override;
    void SetGain(sound::Source source, uint16_t left, uint16_t right) override;
    void PlayWave(const std::filesystem::path& file, bool loop) override;
    void StopWave() override;

    void SetPlayerSettings(const sound::PlayerSettings& settings);
    // The window is not the one in front: silent when the player's settings say so.
    void SetInBackground(bool background);
    // For tests and benchmarks: the player of the CD's track.
    const CdStream& cdStream() const { return *cd_; }
    const sound::PlayerSettings& playerSettings() const { return player_; }

  private:
    struct MusicDeleter {
        void operator()(Mix_Music* music) const { mix::FreeMusic(music); }
    };
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const { mix::FreeChunk(chunk); }
    };

    SdlAudio() = default;
    void ApplyGains();

    std::unique_ptr<Mix_Music, MusicDeleter> music_;
    uint64_t musicLengthMs_ = 0;
    uint32_t musicStartMs_ = 0;
    bool musicPlaying_ = false;
    std::unique_ptr<CdStream> cd_;
    std::unique_ptr<Mix_Chunk, ChunkDeleter> wave_;
    std::filesystem::path waveFile_;
    std::array<std::array<uint16_t, 2>, 2> gains_{{{0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}}};
    sound::PlayerSettings player_;
    bool background_ = false;
    bool haveSoundFont_ = false;
    bool toldNoSoundFont_ = false;
};

// How long an audio file plays, through the mixer's decoders, for the player that only keeps time. The
// mixer is started on SDL's silent "dummy" driver the first time and stopped with this object.
class SdlTrackDecoder {
  public:
    SdlTrackDecoder() = default;
    ~SdlTrackDecoder();
    SdlTrackDecoder(const SdlTrackDecoder&) = delete;
    SdlTrackDecoder& operator=(const SdlTrackDecoder&) = delete;
    std::optional<uint64_t> Milliseconds(const std::filesystem::path& file);

  private:
    bool started_ = false;
    bool failed_ = false;
};

}  // namespace tavro::platform::sdl

#include "engine/sound/sound.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"

namespace tavro {

namespace p = platform;

namespace {

// The command texts, exactly as the media control interface is sent them.
constexpr char kOpenMusic[] = "open %s type sequencer alias music";
constexpr char kPlayMusic[] = "play music from 0 notify";
constexpr char kStopMusic[] = "stop music";
constexpr char kCloseMusic[] = "close music";
constexpr char kOpenCd[] = "open CDAudio";
// Two blanks after "set", as the engine always sent it.
constexpr char kCdTimeFormat[] = "set  CDAudio time format tmsf";
constexpr char kPlayCd[] = "play CDAudio from %d to %d notify";
constexpr char kCdMediaPresent[] = "status CDAudio media present";
constexpr char kStopCd[] = "stop CDAudio";
constexpr char kCloseCd[] = "close CDAudio";
constexpr char kPleaseSetCd[] = "Please Set CD.";
constexpr int kDiscChecks = 5;

void Send(Engine& engine, std::string_view command, p::WindowId callback = 0) {
    engine.platform.MciSendString(command, nullptr, callback);
}

// Opens the file as the music. The name goes where the text has %s; built by appending (GCC 12 at -O3
// sees a false overlap in a replace).
void OpenMusic(Engine& engine, std::string_view name) {
    const std::string_view format = kOpenMusic;
    const std::size_t at = format.find("%s");
    std::string command;
    command.reserve(format.size() + name.size());
    command.append(format.substr(0, at)).append(name).append(format.substr(at + 2));
    Send(engine, command);
    engine.sound.musicName = name;
}

void OpenCd(Engine& engine) {
    Send(engine, kOpenCd);
    Send(engine, kCdTimeFormat);
}

}  // namespace

void SetVolumeAll(Engine& engine, uint32_t volume) {
    p::Platform& platform = engine.platform;
    char value[9];
    std::snprintf(value, sizeof(value), "%08X", static_cast<unsigned>(volume));
    platform.trace().Event("volume").Utf8("value", value);
    for (int d = 0; d < engine.config.auxDevices; ++d) platform.AuxSetVolume(d, volume);
    for (int d = 0; d < engine.config.midiDevices; ++d) platform.MidiOutSetVolume(d, volume);
}

void PlayMusic(Engine& engine, std::string_view name) {
    StopMusic(engine);
    OpenMusic(engine, name);
    ReplayMusic(engine);
}

void ReplayMusic(Engine& engine) {
    Send(engine, kPlayMusic, engine.shell.mainWindow);
    engine.sound.musicFlag = true;
}

void StopMusic(Engine& engine) {
    Send(engine, kStopMusic);
    Send(engine, kCloseMusic);
    engine.sound.musicName.clear();
    engine.sound.currentVolume = kNormalVolume;
    SetVolumeAll(engine, engine.sound.currentVolume);
    engine.sound.musicFlag = false;
}

void PlayCdTrack(Engine& engine, int16_t track) {
    OpenCd(engine);
    char command[64];
    std::snprintf(command, sizeof(command), kPlayCd, static_cast<int>(track),
                  static_cast<int>(static_cast<int16_t>(track + 1)));
    engine.sound.cdPlayCommand = command;
    engine.sound.cdOpen = true;
    ReplayCd(engine);
}

void ReplayCd(Engine& engine) {
    // A notice that comes after the CD was stopped (the stop itself causes one) starts nothing.
    if (!engine.sound.cdOpen) return;
    p::Platform& platform = engine.platform;
    for (int i = 0; i < kDiscChecks; ++i) {
        std::string reply;
        platform.MciSendString(kCdMediaPresent, &reply, 0);
        if (reply == "false") platform.MessageBox(kPleaseSetCd, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
    }
    // After the fifth question the track is played whatever the answers were.
    Send(engine, engine.sound.cdPlayCommand, engine.shell.cdWindow);
}

void HaltCdAudio(Engine& engine) {
    Send(engine, kStopCd);
    Send(engine, kCloseCd);
    engine.sound.cdOpen = false;
}

void StopCd(Engine& engine) {
    HaltCdAudio(engine);
    engine.sound.currentVolume = kNormalVolume;
    SetVolumeAll(engine, engine.sound.currentVolume);
}

void FadeStep(Engine& engine) {
    SoundState& s = engine.sound;
    SetVolumeAll(engine, s.currentVolume);
    // Each channel on its own, as two 16-bit numbers.
    const auto left = static_cast<uint16_t>((s.currentVolume & 0xFFFF) - (kFadeStepVolume & 0xFFFF));
    const auto right = static_cast<uint16_t>((s.currentVolume >> 16) - (kFadeStepVolume >> 16));
    s.currentVolume = uint32_t{right} << 16 | left;
    if (s.currentVolume == 0) ++engine.script.volumeFadePhase;
}

void SoundEffect(Engine& engine, uint16_t effect, uint16_t mode) {
    p::Platform& platform = engine.platform;
    engine.sound.loopingWave = effect != 0 && mode > 1 ? effect : 0;
    if (effect == 0 || mode == 0) {
        platform.PlaySound(std::nullopt, 0);
        return;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "se%01d%04u.wav",
                  static_cast<int>(static_cast<int16_t>(engine.config.se)), static_cast<unsigned>(effect));
    // The name is the engine's latest formatted text, which the box of a code without a command shows.
    engine.script.scratchMessage = name;
    const uint32_t flags = p::SND_ASYNC | p::SND_NODEFAULT | (mode == 1 ? 0 : p::SND_LOOP);
    platform.PlaySound(name, flags);
}

void RestartSound(Engine& engine, const SoundState& moment) {
    SoundState& s = engine.sound;
    const uint32_t volumeNow = s.currentVolume;
    if (!s.musicName.empty()) {
        Send(engine, kStopMusic);
        Send(engine, kCloseMusic);
    }
    if (s.cdOpen) HaltCdAudio(engine);
    if (s.loopingWave != 0) engine.platform.PlaySound(std::nullopt, 0);
    s = moment;
    if (!s.musicName.empty()) {
        // Not PlayMusic, which would set the normal volume that the moment may not have had.
        OpenMusic(engine, std::string(s.musicName));
        if (moment.musicFlag) ReplayMusic(engine);
    }
    if (s.cdOpen) {
        OpenCd(engine);
        ReplayCd(engine);
    }
    if (s.loopingWave != 0) SoundEffect(engine, s.loopingWave, 2);
    if (s.currentVolume != volumeNow) SetVolumeAll(engine, s.currentVolume);
}

}  // namespace tavro

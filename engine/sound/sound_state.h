#pragma once

#include <cstdint>
#include <string>

namespace tavro {

// The normal volume of every device: E000 in each channel, low word left, high word right.
inline constexpr uint32_t kNormalVolume = 0xE000E000;
// What a fade starts from before any stop or fade has set the volume.
inline constexpr uint32_t kInitialVolume = 0xF000F000;
// What one fade step takes from each channel.
inline constexpr uint32_t kFadeStepVolume = 0x08000800;

// The sound's state. The fade state is the script's volume-fade phase (ScriptState::volumeFadePhase):
// 0 idle, 1 fading, 2 faded.
struct SoundState {
    // 1 while MIDI music is to be repeated.
    bool musicFlag = false;
    // The volume the next fade step sets. The volume is not touched at start-up.
    uint32_t currentVolume = kInitialVolume;
    // The last CD play command, kept for repeating.
    std::string cdPlayCommand;
    // From a CD play to the CD stop: the CD window's notices start the track again only meanwhile.
    bool cdOpen = false;
    // The MIDI file opened as the music, from its opening to its stop; empty while none is.
    std::string musicName;
    // The sound effect that plays in a loop, 0 for none: a wave played once or the stop ends it.
    uint16_t loopingWave = 0;
};

}  // namespace tavro

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavro {

inline constexpr int kVariableCount = 1032;
inline constexpr int kSlotCount = 50;
inline constexpr int kSlotSize = 80;
inline constexpr int kCallDepth = 8;

// The interpreter's state. The script buffers and the string slots live in the WorkBlock.
struct ScriptState {
    uint16_t scriptPos = 0;
    std::array<int16_t, kVariableCount> vars{};
    int16_t compareResult = 0;
    std::array<uint16_t, kCallDepth> callStack{};
    uint8_t callDepth = 0;
    // Phase bytes, one per family of multi-pass commands; 0 when idle.
    uint8_t fadePhase = 0;
    uint8_t textPhase = 0;
    uint8_t volumeFadePhase = 0;
    uint8_t inputWaitPhase = 0;
    uint8_t waitPhase = 0;
    uint8_t dissolvePhase = 0;
    uint8_t nameEntryPhase = 0;
    uint8_t sequencePhase = 0;
    // 1 once ErrorEnd has shown its box, so that the box is not shown again at each step while the End
    // part waits for the music to stop. A selection that moves the script away clears it: the box is
    // shown once per visit of the command.
    uint8_t errorEndPhase = 0;
    // What the fade and dissolve commands count from pass to pass: the fade steps still to make and the
    // dissolve's frame number.
    uint8_t fadeSteps = 0;
    uint16_t dissolveFrame = 0;
    // The copy mode that the last rectangle copy or dissolve frame left (1 is transparent); the backdrop
    // tile is copied with it.
    uint16_t copyMode = 0;
    // The amount scripts are descrambled with while Angou is 1: found from the start script when it is
    // loaded, or given by the player (--scramble), then kept for every script of the run.
    std::optional<uint8_t> scrambleAmount;
    // The text most recently formatted by the engine, shown by the warning for a code without a command.
    std::string scratchMessage;
    // The name each script buffer was last loaded from, as the script gave it (for the debugger).
    std::array<std::string, 2> bufferScripts;
    // The script file each buffer was last loaded from (with its archive's data file), for the player's
    // line about a script error.
    std::array<std::string, 2> loadedFrom;
};

}  // namespace tavro

#pragma once

// The engine's entry, its main loop and its one fatal-error report.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/engine.h"

namespace tavro {

// Free memory the engine needs to start.
inline constexpr uint64_t kMinimumFreeMemory = 2000000;
// A gap between passes longer than this (a box left open, a suspended machine) is credited as this many
// ticks: enough to end any wait a script can mean, without a counter wrapping past its limit in one pass.
inline constexpr uint32_t kMaxCreditedTicks = 1875;

struct StartOptions {
    std::string_view commandLine;
    int showCommand = 1;  // SW_SHOWNORMAL
    // Another copy of the engine is running.
    bool previousInstance = false;
    // Called once the configuration has been read, before the engine changes anything on disk: takes the
    // single-instance lock, false when another copy holds it.
    std::function<bool()> claimInstance;
    // The scramble amount of the game's scripts when the player knows it; found from the start script
    // otherwise.
    std::optional<uint8_t> scrambleAmount;
};

// The program entry: start-up, the main loop and shutdown. Returns the exit code; a run that ended on an
// error the player was told about also leaves shell.failed set.
int RunEngine(Engine& engine, const StartOptions& options);

bool CheckMemoryAndDisplay(Engine& engine);
void FreeBlocks(Engine& engine);

// Adds the whole 16-ms ticks elapsed since the reference time to the six counters.
inline void CreditTicks(Engine& engine, uint32_t now) {
    ShellState& s = engine.shell;
    const uint32_t n = (now - s.tickReference) / 16;
    if (n == 0) return;
    // The part below a whole tick is dropped, not carried.
    s.tickReference = now;
    const auto add = static_cast<uint16_t>(n < kMaxCreditedTicks ? n : kMaxCreditedTicks);
    TickCounters& t = s.ticks;
    const auto bump = [add](int16_t& counter) {
        counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + add);
    };
    bump(t.effectTicks);
    bump(t.textTicks);
    bump(t.waitTicks);
    bump(t.markerTicks);
    bump(t.timerTicks);
    bump(t.fadeTicks);
}

// One pass of the main loop: one message, or the ticks and one script step. Returns false once the quit
// message has been taken; its code is then in exitCode. RunEngine runs the same pass in line.
bool MainLoopPass(Engine& engine, int& exitCode);

}  // namespace tavro

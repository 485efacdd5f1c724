#pragma once

// The engine's entry, its main loop and its one fatal-error report.

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/engine.h"
#include "engine/script/interpreter.h"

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
};

// The program entry: start-up, the main loop and shutdown. Returns the exit code; a run that ended on an
// error the player was told about also leaves shell.failed set.
int RunEngine(Engine& engine, const StartOptions& options);

bool CheckMemoryAndDisplay(Engine& engine);
void FreeBlocks(Engine& engine);

// Adds the whole 16-ms ticks elapsed since the reference time to the six counters.
void CreditTicks(Engine& engine, uint32_t now);

// One pass of the main loop. Returns false once the quit message has been taken; its code is then in
// exitCode. In line, because immediate commands run one a pass and the pass costs as much as the command.
inline bool MainLoopPass(Engine& engine, int& exitCode) {
    platform::Platform& platform = engine.platform;
    ShellState& s = engine.shell;
    platform::Message message;
    if (platform.PeekMessage(message)) {
        if (message.message == platform::WM_QUIT) {
            exitCode = static_cast<int>(static_cast<int32_t>(message.wParam));
            return false;
        }
        platform.DispatchMessage(message);
        return true;
    }
    uint32_t now = platform.GetTickCount();
    if (s.activeFlag == 0) [[unlikely]] {
        // Nothing counts while another program is active; the time away is not credited later.
        s.tickReference = now;
        platform.Idle(now + 100);
        return true;
    }
    if (now - s.tickReference >= 16) CreditTicks(engine, now);
    if (!ScriptStep(engine)) platform.Idle(s.tickReference + 16);
    return true;
}

}  // namespace tavro

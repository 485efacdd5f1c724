#include "engine/shell/shell.h"

#include <new>
#include <string>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/player/player.h"
#include "engine/script/dispatch.h"
#include "engine/script/interpreter.h"
#include "engine/shell/config.h"
#include "engine/shell/windows.h"
#include "engine/state/startup_data.h"

namespace tavro {

namespace p = platform;

bool CheckMemoryAndDisplay(Engine& engine) {
    p::Platform& platform = engine.platform;
    ResetSystemPalette(engine);
    if (const uint64_t free = platform.FreeMemory(); free < kMinimumFreeMemory) {
        platform.ReportError("Not enough Memory... (" + std::to_string(free) + " bytes free, " +
                             std::to_string(kMinimumFreeMemory) + " needed)");
        platform.MessageBox("Not enough Memory...", kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
        return false;
    }
    MemoryBlocks& blocks = engine.blocks;
    try {
        blocks.pageBlock.assign(kPageBlockSize, 0);
        blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        blocks.workBlock.assign(kWorkBlockSize, 0);
    } catch (const std::bad_alloc&) {
        FreeBlocks(engine);
        platform.ReportError("Not enough Memory... (the engine's memory blocks cannot be allocated)");
        return false;
    }
    if (!platform.HasPaletteDevice()) engine.screen.noPaletteDevice = 1;
    // Wait is read and has no effect.
    platform.GetPrivateProfileInt(kEngineSection, "Wait", 17, kConfigFile);
    WindowRecord& highlight = engine.text.windows[kHighlightWindow];
    highlight.frameMode = 2;
    highlight.frameStyle = 6;
    return true;
}

void SizeMainWindow(Engine& engine, bool fullScreen) {
    p::Size screen = engine.platform.ScreenSize();
    uint32_t style = fullScreen ? p::WS_BORDER : (p::WS_CAPTION | p::WS_SYSMENU | p::WS_MINIMIZEBOX);
    p::Rect r = engine.platform.AdjustWindowRect({0, 0, 640, 400}, style);
    MainWindowRect& m = engine.shell.mainRect;
    m.width = static_cast<int16_t>(r.right - r.left);
    m.height = static_cast<int16_t>(r.bottom - r.top);
    // Signed 16-bit divisions; the frame is not taken into account in the centring.
    m.x = static_cast<int16_t>(static_cast<int16_t>(screen.width - 640) / 2);
    m.y = static_cast<int16_t>(static_cast<int16_t>(screen.height - 400) / 2);
}

void FreeBlocks(Engine& engine) {
    engine.blocks.workBlock = {};
    engine.blocks.pageBlock = {};
    engine.blocks.frameTileBlock = {};
}

namespace {

// Immediate commands run one a pass, so the pass costs as much as the command: it is written once, in
// line in both of its callers. The platform is engine.platform, handed in so that a loop of passes looks
// it up once; kBlocksAllocated: the caller has allocated the WorkBlock (see InlineScriptStep).
// `pos` is ScriptPos as the caller keeps it between passes: read back from the engine after anything
// that may have moved it, so that it is ScriptPos again at the next pass.
template <bool kBlocksAllocated>
[[gnu::always_inline]] inline bool Pass(Engine& engine, p::Platform& platform, int& exitCode, uint16_t& pos) {
    ShellState& s = engine.shell;
    if (platform.AdvancePass()) [[unlikely]] {
        p::Message message;
        const bool taken = platform.TakeMessage(message);
        // The back end's events may have reached a window procedure.
        pos = engine.script.scriptPos;
        if (taken) {
            if (message.message == p::WM_QUIT) {
                exitCode = static_cast<int>(static_cast<int32_t>(message.wParam));
                return false;
            }
            // The player's layer sees its keys before any window of the game does.
            if (PlayerMessage(engine, message)) {
                pos = engine.script.scriptPos;
                return true;
            }
            platform.DispatchMessage(message);
            pos = engine.script.scriptPos;
            return true;
        }
    }
    const uint32_t now = platform.GetTickCount();
    if (s.activeFlag == 0 || engine.player.view != kViewNone) [[unlikely]] {
        // Nothing counts while another program is active, or while the player's layer shows its own
        // picture over the held game; the time away is not credited later.
        s.tickReference = now;
        platform.Idle(now + 100);
        pos = engine.script.scriptPos;
        return true;
    }
    if (now - s.tickReference >= 16) [[unlikely]] {
        CreditTicks(engine, now);
        pos = engine.script.scriptPos;
    }
    const bool changed = InlineScriptStepFrom<kBlocksAllocated>(engine, pos);
    pos = engine.script.scriptPos;
    if (!changed) [[unlikely]] {
        // A step that changed nothing waits: for ticks, or for the player, whose layer may keep the moment.
        PlayerAtRest(engine);
        platform.Idle(s.tickReference + 16);
        pos = engine.script.scriptPos;
    } else if (engine.player.inWait) [[unlikely]] {
        PlayerAfterChange(engine);
    }
    return true;
}

}  // namespace

bool MainLoopPass(Engine& engine, int& exitCode) {
    uint16_t pos = engine.script.scriptPos;
    return Pass<false>(engine, engine.platform, exitCode, pos);
}

int RunEngine(Engine& engine, const StartOptions& options) {
    p::Platform& platform = engine.platform;
    const PadConnection pad(engine);
    if (!ReadConfiguration(engine, options.commandLine)) return 0;
    bool displayMode = engine.shell.displayModeSwitch && engine.config.gamen == 1;
    if (displayMode) platform.WinExec("crtset.exe set", p::SW_SHOWNORMAL);
    if (options.previousInstance) return 0;
    if (options.claimInstance && !options.claimInstance()) return 0;
    // Only the copy that runs tidies: what a write killed half-way left beside the configuration file and
    // the saves goes now.
    platform.RemoveLeftoverTemporaryFiles(engine.config.saveDir);

    if (options.scrambleAmount) engine.script.scrambleAmount = options.scrambleAmount;
    engine.shell.tickReference = platform.GetTickCount();
    if (!CheckMemoryAndDisplay(engine)) {
        engine.shell.failed = true;
        platform.ReportError("Cannot Execute.");
        platform.MessageBox("Cannot Execute.", kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
        return 0;
    }
    if (!LoadStartupData(engine)) {
        engine.shell.failed = true;
        return 0;
    }
    SizeMainWindow(engine, false);
    if (!CreateMainWindow(engine, options.showCommand)) {
        if (!engine.shell.failed) platform.ReportError("the main window cannot be made");
        engine.shell.failed = true;
        return 0;
    }

    int exitCode = 0;
    uint16_t pos = engine.script.scriptPos;
    while (Pass<true>(engine, platform, exitCode, pos)) {
    }

    PlayerShutdown(engine);
    FreeBlocks(engine);
    DeleteEnginePalette(engine);
    platform.ClipCursor(nullptr);
    if (displayMode) platform.WinExec("crtset.exe reset", p::SW_SHOWNORMAL);
    return exitCode;
}

}  // namespace tavro

// The control commands that end the run or load scripts.

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/script/commands_control.h"
#include "engine/script/interpreter.h"

namespace tavro::command {

namespace p = platform;

namespace {

// WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU: the main window's style while it goes.
constexpr uint32_t kClipSiblings = 0x04000000;
constexpr uint32_t kClosingStyle = p::WS_VISIBLE | kClipSiblings | p::WS_CAPTION | p::WS_SYSMENU;
static_assert(kClosingStyle == 0x14C80000);

// "エラーリターンします．(@err=%x)" and "行き止まり．(@halt)" in the system code page.
constexpr char kErrorReturnFormat[] =
    "\x83\x47\x83\x89\x81\x5b\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xb5\x82\xdc\x82\xb7\x81\x44(@err=%x)";
constexpr char kDeadEndText[] = "\x8d\x73\x82\xab\x8e\x7e\x82\xdc\x82\xe8\x81\x44(@halt)";

}  // namespace

// While music plays, End stays: a script stops or fades its music before it ends.
bool End(CommandContext c) {
    if (c.engine.sound.musicFlag) return false;
    p::Platform& platform = c.engine.platform;
    const p::WindowId main = c.engine.shell.mainWindow;
    const p::WindowId backdrop = c.engine.shell.backdropWindow;
    // Once the windows are gone there is nothing left to do until the quit message is taken.
    if (!platform.IsWindow(main) && !platform.IsWindow(backdrop)) return false;
    if (platform.IsWindow(main)) platform.SetWindowStyle(main, kClosingStyle);
    platform.DestroyWindow(backdrop);
    platform.DestroyWindow(main);
    return true;
}

// The box is shown once per visit, even while End goes on waiting for the music to stop; a selection can
// take the script away and back, and then it is shown again.
bool ErrorEnd(CommandContext c) {
    ScriptState& s = c.script();
    bool shown = false;
    if (s.errorEndPhase == 0) {
        char text[64];
        std::snprintf(text, sizeof(text), kErrorReturnFormat, static_cast<unsigned>(c.Word(1)));
        s.scratchMessage = text;
        c.engine.platform.MessageBox(s.scratchMessage, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
        s.errorEndPhase = 1;
        shown = true;
    }
    return End(c) || shown;
}

// Execution goes on at offset 0 of the new script; a script that fails to load has ended the run.
bool RunScript(CommandContext c) {
    const auto name = c.Name(1);
    if (!name) return true;
    LoadScript(c.engine, std::string(*name), 2);
    return true;
}

// Six bytes on from wherever the loading left the position: offset 6 of a new script of kind 2, the
// next command in the new contents otherwise.
bool LoadScriptKind(CommandContext c) {
    const auto name = c.Name(2);
    if (!name) return true;
    if (LoadScript(c.engine, std::string(*name), c.Signed(1))) {
        c.script().scriptPos = static_cast<uint16_t>(c.script().scriptPos + 6);
    }
    return true;
}

// The range is compared as signed numbers; an empty range touches nothing and is not checked.
bool ClearVars(CommandContext c) {
    const int16_t first = c.Signed(1);
    const int16_t last = c.Signed(2);
    if (last >= first) {
        if (U(first) >= kVariableCount || U(last) >= kVariableCount) [[unlikely]] {
            return c.Fail("variable %u out of range",
                          static_cast<unsigned>(U(first) >= kVariableCount ? U(first) : U(last)));
        }
        std::fill(&c.V(1), &c.V(2) + 1, int16_t{0});
    }
    return c.Advance(3);
}

// Retry shows the box again at the next step; Cancel ends the engine. A box that cannot be shown ends it
// too, as a failure: showing it again at every step would fail as often.
bool Halt(CommandContext c) {
    p::Platform& platform = c.engine.platform;
    const int answer = platform.MessageBox(kDeadEndText, kCaption, p::MB_RETRYCANCEL);
    if (answer == 0) {
        platform.ReportError(std::string("the box \"") + kDeadEndText +
                             "\" could not be shown; the game ends");
        c.engine.shell.failed = true;
    }
    if (answer == p::IDCANCEL || answer == 0) platform.DestroyWindow(c.engine.shell.mainWindow);
    return true;
}

}  // namespace tavro::command

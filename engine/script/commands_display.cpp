#include "engine/script/commands_display.h"

#include <array>
#include <cstdint>

#include "engine/engine.h"
#include "engine/graphics/effects.h"
#include "engine/graphics/image_load.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "engine/graphics/sequences.h"
#include "engine/text/write_win.h"

namespace tavro::command {

namespace p = platform;

namespace {

// The main window's styles: captioned and centred, or bordered over the full-screen backdrop.
constexpr uint32_t kClipSiblings = 0x04000000;
constexpr uint32_t kWindowedStyle = p::WS_CAPTION | p::WS_SYSMENU | p::WS_MINIMIZEBOX;
constexpr uint32_t kFullScreenStyle = p::WS_VISIBLE | kClipSiblings | p::WS_BORDER | p::WS_SYSMENU;
static_assert(kWindowedStyle == 0x00CA0000);
static_assert(kFullScreenStyle == 0x14880000);

// Eight pixels per unit, wrapping at 16 bits: positions are 16-bit numbers throughout.
uint16_t Times8(uint16_t units) {
    return static_cast<uint16_t>(units * 8u);
}

// The eight operands of a rectangle copy: source page, x, y, width, height, destination page, x, y.
using CopyOperands = std::array<uint16_t, 8>;

CopyOperands Immediates(CommandContext c) {
    CopyOperands w;
    for (int i = 0; i < 8; ++i) w[static_cast<std::size_t>(i)] = c.Word(i + 1);
    return w;
}

CopyOperands VariableValues(CommandContext c) {
    CopyOperands w;
    for (int i = 0; i < 8; ++i) w[static_cast<std::size_t>(i)] = static_cast<uint16_t>(c.V(i + 1));
    return w;
}

// The mode stays behind for the backdrop-tile command, which has none of its own.
bool CopyWith(CommandContext c, const CopyOperands& w, uint16_t mode) {
    tavro::CopyRect(c.engine, w[0], Times8(w[1]), w[2], Times8(w[3]), w[4], w[5], Times8(w[6]), w[7], mode);
    c.script().copyMode = mode;
    return c.Advance(9);
}

// Fade phase 0 prepares, phase 1 makes the 17 steps, each once EffectTicks has reached w2, and phase 2
// finishes a pass later. The mouse is captured meanwhile, so that a click during the fade is not lost.
bool Fade(CommandContext c, uint16_t code) {
    Engine& engine = c.engine;
    ScriptState& s = c.script();
    int16_t& ticks = engine.shell.ticks.effectTicks;
    const uint16_t direction = c.Word(1);
    switch (s.fadePhase) {
        case 0:
            engine.platform.SetCapture(engine.shell.mainWindow);
            PrepareTextFade(engine, code, direction);
            s.fadeSteps = kFadeSteps;
            ticks = 0;
            s.fadePhase = 1;
            return true;
        case 1:
            if (ticks < c.Signed(2)) return false;
            if (code == kFadeInCode) {
                FadeTextStepIn(engine, direction);
            } else {
                FadeTextStepOut(engine, direction);
            }
            RepaintIfNoPalette(engine);
            ticks = 0;
            if (s.fadeSteps > 0) --s.fadeSteps;
            if (s.fadeSteps == 0) s.fadePhase = 2;
            return true;
        default:
            s.fadePhase = 0;
            // The unmasked entries, which the steps left alone, take their target colours too.
            if (code == kFadeInCode) tavro::ApplyTextColours(engine);
            engine.platform.ReleaseCapture();
            return c.Advance(3);
    }
}

}  // namespace

bool LoadImage(CommandContext c) {
    const auto name = c.Name(5);
    if (!name) return true;
    // A picture that cannot be loaded has been reported; the script moves on all the same.
    tavro::LoadImage(c.engine, c.Word(1), c.Word(2), c.Word(3), c.Word(4), *name, c.Word(6), c.Word(7));
    return c.Advance(8);
}

bool OpenWindow(CommandContext c) {
    OpenMessageWindow(c.engine, c.Word(1), c.Word(2), c.Word(3), c.Word(4), c.Word(5), c.Word(6));
    return c.Advance(7);
}

bool CloseWindow(CommandContext c) {
    CloseMessageWindow(c.engine, c.Word(1));
    return c.Advance(2);
}

bool ClearWindow(CommandContext c) {
    ClearMessageWindow(c.engine, c.Word(1));
    return c.Advance(2);
}

bool ApplyTextColours(CommandContext c) {
    tavro::ApplyTextColours(c.engine);
    return c.Advance(2);
}

bool FadeIn(CommandContext c) {
    return Fade(c, kFadeInCode);
}

bool FadeOut(CommandContext c) {
    return Fade(c, kFadeOutCode);
}

bool ToggleFadeEntry(CommandContext c) {
    tavro::ToggleFadeEntry(c.engine, c.Word(1));
    return c.Advance(2);
}

// The entry is a text colour counted from 16; the levels are 4-bit, taken modulo 16.
bool SetTextColour(CommandContext c) {
    const auto entry = static_cast<int16_t>(static_cast<uint16_t>(c.V(1)) + 16u);
    SetTextLevels(c.engine, entry, static_cast<uint16_t>(c.V(2)), static_cast<uint16_t>(c.V(3)),
                  static_cast<uint16_t>(c.V(4)));
    return c.Advance(5);
}

bool ClearPage(CommandContext c) {
    tavro::ClearPage(c.engine);
    return c.Advance(1);
}

bool CopyRect(CommandContext c) {
    return CopyWith(c, Immediates(c), 0);
}

bool ShowPage(CommandContext c) {
    tavro::ShowPage(c.engine, static_cast<uint16_t>(c.V(1)));
    return c.Advance(2);
}

bool GetShownPage(CommandContext c) {
    c.V(1) = static_cast<int16_t>(c.engine.screen.shownPage);
    return c.Advance(2);
}

bool CaptureFrameStyles(CommandContext c) {
    tavro::CaptureFrameStyles(c.engine);
    return c.Advance(1);
}

bool CopyRectVars(CommandContext c) {
    return CopyWith(c, VariableValues(c), 0);
}

bool FillRect(CommandContext c) {
    tavro::FillRect(c.engine, c.Word(1), Times8(c.Word(2)), c.Word(3), Times8(c.Word(4)), c.Word(5));
    return c.Advance(6);
}

bool ShowShifted(CommandContext c) {
    ShakeStep(c.engine, static_cast<uint16_t>(c.V(1)), static_cast<uint16_t>(c.V(2)));
    return c.Advance(3);
}

bool CopyRectTransparent(CommandContext c) {
    return CopyWith(c, Immediates(c), kTransparentMode);
}

bool CopyRectTransparentVars(CommandContext c) {
    return CopyWith(c, VariableValues(c), kTransparentMode);
}

// The dissolve phase counts the frames and the wait phase spaces them w8 ticks of WaitTicks apart: frames
// 0 ... PatternCounts[w7] are drawn, the last one with the cell after the set's last built cell.
bool Dissolve(CommandContext c) {
    Engine& engine = c.engine;
    ScriptState& s = c.script();
    int16_t& ticks = engine.shell.ticks.waitTicks;
    bool changed = false;
    if (s.dissolvePhase == 0) {
        s.dissolveFrame = 0;
        s.dissolvePhase = 1;
        ticks = 0;
        changed = true;
    }
    const uint16_t set = c.Word(7);
    if (s.dissolvePhase == 1 && s.dissolveFrame >= PatternCount(engine, set)) {
        s.dissolvePhase = 2;
        changed = true;
    }
    if (s.waitPhase == 0) {
        s.waitPhase = 1;
        ticks = 0;
        return true;
    }
    if (ticks < c.Signed(8)) return changed;
    DissolveStep(engine, c.Word(1), c.Word(2), c.Word(3), c.Word(4), c.Word(5), c.Word(6), set,
                 s.dissolveFrame);
    // The frame number is what the copy routine was last given as its mode.
    s.copyMode = s.dissolveFrame;
    if (s.dissolvePhase == 2) {
        s.dissolvePhase = 0;
        s.waitPhase = 0;
        return c.Advance(9);
    }
    ticks = 0;
    ++s.dissolveFrame;
    return true;
}

bool SetPatternSet(CommandContext c) {
    LoadPatternSet(c.engine, c.Word(1), c.Word(2));
    return c.Advance(3);
}

// With the mode the last rectangle copy or dissolve frame left (see the header).
bool SetBackdropTile(CommandContext c) {
    tavro::SetBackdropTile(c.engine, c.Word(1), c.script().copyMode);
    return c.Advance(2);
}

bool SetFullScreen(CommandContext c) {
    Engine& engine = c.engine;
    p::Platform& platform = engine.platform;
    const p::WindowId main = engine.shell.mainWindow;
    const p::WindowId backdrop = engine.shell.backdropWindow;
    engine.screen.fullScreenFlag = static_cast<uint8_t>(c.Word(1) & 0xFF);
    if (engine.screen.fullScreenFlag == 0) {
        platform.SetWindowStyle(main, kWindowedStyle);
        SizeMainWindow(engine, false);
        platform.ShowWindow(backdrop, p::SW_HIDE);
    } else {
        platform.SetWindowStyle(main, kFullScreenStyle);
        SizeMainWindow(engine, true);
        // The backdrop comes up behind the game without taking the focus from it.
        platform.ShowWindow(backdrop, p::SW_SHOWNA);
        platform.BringWindowToTop(main);
        platform.InvalidateRect(backdrop, nullptr);
        platform.UpdateWindow(backdrop);
    }
    platform.ShowWindow(main, p::SW_SHOW);
    const MainWindowRect& r = engine.shell.mainRect;
    platform.MoveWindow(main, r.x, r.y, r.width, r.height);
    RepaintMainWindow(engine);
    return c.Advance(2);
}

// A game kind without a closing sequence gets the warning of a code without a command, once, and the run
// ends, as at such a code: staying would show the box at every pass.
bool PlaySequence(CommandContext c) {
    Engine& engine = c.engine;
    SequenceStep step;
    switch (engine.config.gameKind) {
        case kGameKindVel:
            step = EndingRollA(engine);
            break;
        case kGameKindKwo:
        case kGameKindI:
            step = EndingRollB(engine, static_cast<uint8_t>(engine.script.vars[336] & 0xFF),
                               static_cast<uint8_t>(engine.script.vars[337] & 0xFF));
            break;
        default:
            engine.platform.MessageBox(engine.script.scratchMessage, kCaption,
                                       p::MB_ICONEXCLAMATION | p::MB_OK);
            return c.Fail("game kind %u has no closing sequence",
                          static_cast<unsigned>(engine.config.gameKind));
    }
    if (step == SequenceStep::kEnded) return c.Advance(1);
    return step == SequenceStep::kChanged;
}

}  // namespace tavro::command

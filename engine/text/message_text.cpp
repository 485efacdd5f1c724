#include "engine/text/message_text.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "engine/script/script_state.h"
#include "engine/text/glyphs.h"
#include "engine/text/write_win.h"

namespace tavro {

namespace p = platform;

namespace {

constexpr int kLinePitchVariable = 1026;
// The first character of a line is drawn one frame tile in from the window's left edge.
constexpr int kTextInset = 16;
constexpr uint8_t kStateRunning = 1;
constexpr uint8_t kStateFinished = 2;
// The log is at most 255 bytes with one slot of 80 inserted, and a number takes seven steps a digit
// group: a redisplay that takes more steps than this is drawing a text that does not end.
constexpr int kMaxRedisplaySteps = 1 << 16;
// The index of the log never passes this byte; later bytes overwrite it.
constexpr uint16_t kLastLogIndex = 254;

// A byte of the WorkBlock; 0 (the end of a text) past its end, so that no text runs out of it.
uint8_t ByteAt(const Engine& engine, uint32_t pos) {
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    return pos < work.size() ? work[pos] : 0;
}

void SetByte(Engine& engine, uint32_t pos, uint8_t value) {
    std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (pos < work.size()) work[pos] = value;
}

WindowRecord& CurrentWindow(Engine& engine) {
    return engine.text.windows[engine.text.currentWindow];
}

int LinePitch(const Engine& engine) {
    return engine.script.vars[kLinePitchVariable];
}

bool ControlHeld(const Engine& engine) {
    return (engine.platform.GetKeyState(p::VK_CONTROL) & 0x8000) != 0;
}

bool CapsLockOn(const Engine& engine) {
    return (engine.platform.GetKeyState(p::VK_CAPITAL) & 1) != 0;
}

// The width of a slot's text: the widths of its bytes above 1F.
int SlotWidth(Engine& engine, uint8_t slot) {
    if (slot >= kSlotCount) return 0;
    int width = 0;
    for (uint32_t pos = kStringSlotsOffset + uint32_t{slot} * kSlotSize;; ++pos) {
        const uint8_t b = ByteAt(engine, pos);
        if (b == 0) break;
        if (b > 0x1F) width += CharWidth(engine, b);
    }
    return width;
}

void MoveTo(Engine& engine, uint32_t pos) {
    engine.text.textPosition = static_cast<uint16_t>(pos);
}

// The key-wait marker: saved cell, frames, and the advance input or Ctrl to end it. Ends one pass after
// the input.
bool WaitCursor(Engine& engine, bool& changed) {
    TextState& t = engine.text;
    WaitMarker& m = t.marker;
    int16_t& ticks = engine.shell.ticks.markerTicks;
    switch (t.waitState) {
        case 0: {
            m.frame = 0;
            ticks = -10;
            const WindowRecord& w = CurrentWindow(engine);
            m.x = static_cast<int16_t>(w.x + w.width - 16 * m.offsetX - 32);
            m.y = static_cast<int16_t>(w.y + w.height - 16 * m.offsetY - 32);
            SaveRestoreCell(engine, m.x, m.y, 0);
            changed = true;
            [[fallthrough]];
        }
        case 1:
            engine.shell.buttonState = 0;
            t.waitState = 2;
            changed = true;
            [[fallthrough]];
        case 2:
            if (ticks >= static_cast<int16_t>(m.durations[m.frame])) {
                ticks = 0;
                m.frame = static_cast<uint8_t>((m.frame + 1) % kMarkerFrames);
                SaveRestoreCell(engine, m.x, m.y, 1);
                // The marker is drawn in colour 15 without moving the text's cursor or changing its colour.
                const int16_t x = t.cursorX;
                const int16_t y = t.cursorY;
                const uint8_t colour = t.textColour;
                t.cursorX = m.x;
                t.cursorY = m.y;
                t.textColour = 15;
                const uint16_t code = m.codes[m.frame];
                t.charBuffer = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
                DrawChar(engine, kDoubleByteChar);
                t.cursorX = x;
                t.cursorY = y;
                t.textColour = colour;
                PresentRect(engine, m.x, m.y, 16, 16);
                changed = true;
            }
            if (engine.shell.buttonState != 0 || ControlHeld(engine)) {
                t.waitState = 3;
                changed = true;
            }
            SaveScreenKey(engine);
            return false;
        default:
            t.waitState = 0;
            engine.shell.screenshotTaken = 0;
            SaveRestoreCell(engine, m.x, m.y, 1);
            PresentRect(engine, m.x, m.y, 16, 16);
            MoveTo(engine, uint32_t{t.textPosition} + 1);
            changed = true;
            return true;
    }
}

// The page toggle: the cancel input flips between pages 0 and 1, the advance input (or Ctrl) goes back
// to page 0 and ends the wait.
bool WaitToggle(Engine& engine, bool& changed) {
    TextState& t = engine.text;
    ShellState& s = engine.shell;
    uint16_t& shown = engine.screen.shownPage;
    switch (t.waitState) {
        case 0:
            s.buttonState = 0;
            t.waitState = 1;
            changed = true;
            [[fallthrough]];
        case 1:
            if (s.buttonState == 1) {
                s.buttonState = 0;
                shown = shown == 0 ? 1 : 0;
                PresentPage(engine);
                changed = true;
            }
            SaveScreenKey(engine);
            if (s.buttonState != 2 && !ControlHeld(engine)) return false;
            if (shown != 0) {
                shown = 0;
                PresentPage(engine);
            }
            [[fallthrough]];
        default:
            t.waitState = 0;
            s.screenshotTaken = 0;
            MoveTo(engine, uint32_t{t.textPosition} + 1);
            changed = true;
            return true;
    }
}

// One step of the current wait style; true once the wait has ended and the position has moved on.
bool WaitStep(Engine& engine, bool& changed) {
    return engine.text.waitStyle == 1 ? WaitToggle(engine, changed) : WaitCursor(engine, changed);
}

// A page break: wait, then rewrite the code as `after` and clear the window.
bool PageBreak(Engine& engine, uint32_t pos, uint8_t after) {
    bool changed = false;
    if (!WaitStep(engine, changed)) return changed;
    SetByte(engine, pos, after);
    WriteWin(engine, engine.text.currentWindow, kWriteWinClear);
    return true;
}

// The new-line code: the next line, and a page break instead when wrapping finds the window full.
void NewLine(Engine& engine, uint32_t pos) {
    TextState& t = engine.text;
    const WindowRecord& w = CurrentWindow(engine);
    const int pitch = LinePitch(engine);
    t.cursorX = static_cast<int16_t>(w.x + kTextInset);
    t.cursorY = static_cast<int16_t>(t.cursorY + pitch);
    if (t.wrapFlag == 1) {
        t.cursorX = static_cast<int16_t>(t.cursorX + t.hangingIndent);
        if (t.cursorY > w.y + w.height - pitch) {
            SetByte(engine, pos, 0x1A);
            return;
        }
    }
    MoveTo(engine, pos + 1);
}

// Inserting a slot's text. There is one return position, so an insert code met inside an inserted text,
// like one naming a slot past the last, is passed over.
void Insert(Engine& engine, uint32_t pos, bool indent) {
    TextState& t = engine.text;
    const uint8_t slot = ByteAt(engine, pos + 1);
    if (slot >= kSlotCount || t.insertFlag != 0) {
        MoveTo(engine, pos + 2);
        return;
    }
    t.insertReturn = static_cast<uint16_t>(pos);
    MoveTo(engine, kStringSlotsOffset + uint32_t{slot} * kSlotSize);
    if (indent && t.wrapFlag == 1) {
        t.hangingIndent = static_cast<int16_t>(SlotWidth(engine, slot));
        t.cursorX = static_cast<int16_t>(CurrentWindow(engine).x + kTextInset);
    }
    t.insertFlag = static_cast<uint8_t>(t.insertFlag + 1);
}

// Digit number (digit index) of a value, from the ten-thousands down. A negative value shows each digit's
// size, with a minus sign in the place of a leading zero: -42 shows as -0042.
void NextDigit(Engine& engine, int16_t value) {
    TextState& t = engine.text;
    static constexpr int kPlaces[5] = {10000, 1000, 100, 10, 1};
    const int i = t.digitIndex;
    if (i < 5) {
        const int v = value;
        int digit = (i == 0 ? v : v % (kPlaces[i - 1])) / kPlaces[i];
        if (v < 0) {
            digit = -digit;
            if (i == 0 && digit == 0) {
                t.charBuffer[0] = '-';
                DrawChar(engine, kSingleByteChar);
                digit = -1;
            }
        }
        if (digit >= 0) DrawDigit(engine, digit);
    }
    t.digitIndex = static_cast<uint8_t>(t.digitIndex + 1);
    PresentRect(engine, t.cursorX - 16, t.cursorY, 16, 16);
}

// The number code: a first step that starts, one step a digit, and a last step that moves on.
void Number(Engine& engine, uint32_t pos) {
    TextState& t = engine.text;
    switch (t.numberState) {
        case 0:
            t.digitIndex = 0;
            t.numberState = 1;
            break;
        case 1:
            NextDigit(engine, engine.script.vars[ByteAt(engine, pos + 1)]);
            if (t.digitIndex >= 5) t.numberState = 2;
            break;
        default:
            t.numberState = 0;
            MoveTo(engine, pos + 2);
            break;
    }
}

void Options(Engine& engine, uint32_t pos) {
    TextState& t = engine.text;
    uint8_t option = ByteAt(engine, pos + 1);
    uint32_t next = pos + 2;
    if (option == 0) {
        option = ByteAt(engine, pos + 2);
        t.windows[kHighlightWindow].frameStyle = static_cast<int16_t>(option + 1);
        next = pos + 3;
    }
    switch (option) {
        case 0x01:
            t.fastTextPermission ^= 1;
            break;
        case 0x02:
            t.waitStyle = 1;
            break;
        case 0x03:
            t.waitStyle = 0;
            break;
        case 0x0A:
            t.wrapFlag &= static_cast<uint8_t>(~0x08);
            break;
        case 0x0B:
            t.wrapFlag |= 0x08;
            break;
        default:
            break;
    }
    MoveTo(engine, next);
}

// Whether the word after this space reaches the right margin; if so the space becomes a line break, or a
// page break on the last line.
bool WordCheck(Engine& engine, uint32_t pos) {
    TextState& t = engine.text;
    int width = t.cursorX;
    for (uint32_t scan = pos + 1;; ++scan) {
        const uint8_t b = ByteAt(engine, scan);
        if (b == 0x20 || b == 0x0D || b == 0x01 || b == 0x00) break;
        if (b == 0x1B) {
            width += SlotWidth(engine, ByteAt(engine, ++scan));
        } else if (b > 0x1F) {
            width += CharWidth(engine, b);
        }
    }
    const WindowRecord& w = CurrentWindow(engine);
    if (width < w.x + w.width - 16) return false;
    const bool lastLine = t.cursorY > w.y + w.height - LinePitch(engine);
    SetByte(engine, pos, lastLine ? 0x1D : 0x1C);
    return true;
}

void Character(Engine& engine, uint32_t pos, uint8_t b) {
    TextState& t = engine.text;
    if (t.wrapFlag == 1 && b == 0x20 && WordCheck(engine, pos)) return;
    const int16_t x = t.cursorX;
    const int16_t y = t.cursorY;
    t.charBuffer = {b, ByteAt(engine, pos + 1)};
    if (IsSingleByte(b)) {
        DrawChar(engine, kSingleByteChar);
        MoveTo(engine, pos + 1);
        PresentRect(engine, x, y, 16, 24);
    } else {
        if (engine.config.moji == 1) engine.platform.OutputDebugString("include 2byte font\n");
        DrawChar(engine, kDoubleByteChar);
        MoveTo(engine, pos + 2);
        PresentRect(engine, x, y, 16, 16);
    }
}

bool IsWaitCode(uint8_t b) {
    return b == 0x01 || b == 0x02 || b == 0x1A || b == 0x1D || b == 0x1E;
}

// What a running text needs to go on where it was, kept while its page is drawn again.
struct WriterPosition {
    uint16_t textPosition;
    int16_t cursorX;
    int16_t cursorY;
    uint8_t textColour;
    int16_t hangingIndent;
    uint16_t insertReturn;
    uint8_t insertFlag;
    uint8_t numberState;
    uint8_t digitIndex;
    uint8_t textPhase;
};

WriterPosition SaveWriter(const Engine& engine) {
    const TextState& t = engine.text;
    return {t.textPosition, t.cursorX,    t.cursorY,     t.textColour, t.hangingIndent,
            t.insertReturn, t.insertFlag, t.numberState, t.digitIndex, engine.script.textPhase};
}

void RestoreWriter(Engine& engine, const WriterPosition& w) {
    TextState& t = engine.text;
    t.textPosition = w.textPosition;
    t.cursorX = w.cursorX;
    t.cursorY = w.cursorY;
    t.textColour = w.textColour;
    t.hangingIndent = w.hangingIndent;
    t.insertReturn = w.insertReturn;
    t.insertFlag = w.insertFlag;
    t.numberState = w.numberState;
    t.digitIndex = w.digitIndex;
    engine.script.textPhase = w.textPhase;
}

}  // namespace

bool TextWriter(Engine& engine) {
    TextState& t = engine.text;
    const uint32_t pos = t.textPosition;
    const uint8_t b = ByteAt(engine, pos);
    // A redisplay draws at once: nothing in it waits for the player.
    if (t.redisplaying != 0 && IsWaitCode(b)) {
        MoveTo(engine, pos + 1);
        return true;
    }
    switch (b) {
        case 0x00:
            if (t.insertFlag != 0) {
                t.insertFlag = 0;
                MoveTo(engine, uint32_t{t.insertReturn} + 2);
            } else {
                t.hangingIndent = 0;
                engine.script.textPhase = kStateFinished;
            }
            return true;
        case 0x01:
            t.hangingIndent = 0;
            SetByte(engine, pos, 0x1D);
            PageBreak(engine, pos, 0x01);
            return true;
        case 0x02: {
            bool changed = false;
            WaitStep(engine, changed);
            return changed;
        }
        case 0x03:
            t.textColour = ByteAt(engine, pos + 1);
            MoveTo(engine, pos + 2);
            return true;
        case 0x04:
        case 0x1B:
            Insert(engine, pos, b == 0x04);
            return true;
        case 0x05:
            Number(engine, pos);
            return true;
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x0B:
        case 0x0C:
        case 0x0E:
            MoveTo(engine, pos + 2);
            return true;
        case 0x09:
            t.cursorX = static_cast<int16_t>((t.cursorX + 63) & ~63);
            MoveTo(engine, pos + 1);
            return true;
        case 0x0A:
            MoveTo(engine, pos + 1);
            return true;
        case 0x0D:
            NewLine(engine, pos);
            return true;
        case 0x0F:
            Options(engine, pos);
            return true;
        case 0x1A:
            return PageBreak(engine, pos, 0x0D);
        case 0x1C:
            SetByte(engine, pos, 0x20);
            NewLine(engine, pos);
            return true;
        case 0x1D:
            return PageBreak(engine, pos, 0x01);
        case 0x1E:
            return PageBreak(engine, pos, 0x20);
        default:
            Character(engine, pos, b);
            return true;
    }
}

void TextLogClear(Engine& engine) {
    std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (work.size() >= kTextLogOffset + kTextLogSize) {
        std::fill_n(work.begin() + kTextLogOffset, kTextLogSize, uint8_t{0});
    }
    engine.text.textLogIndex = 0;
}

void TextLogAppend(Engine& engine, uint16_t offset) {
    std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (work.size() < kTextLogOffset + kTextLogSize) return;
    uint16_t& index = engine.text.textLogIndex;
    uint8_t previous = 0;
    for (uint32_t pos = offset; pos < work.size(); ++pos) {
        const uint8_t b = work[pos];
        // The option code 0F 00 v carries a zero that is not the end.
        if (b == 0 && previous != 0x0F) break;
        work[kTextLogOffset + index] = b;
        if (index < kLastLogIndex) ++index;
        previous = b;
    }
}

void TextLogRedisplay(Engine& engine) {
    TextState& t = engine.text;
    // A text that is being typed while its page is drawn again goes on afterwards where it was.
    const bool running = engine.script.textPhase != 0;
    const WriterPosition saved = SaveWriter(engine);
    const uint16_t current = t.currentWindow;
    t.currentWindow = t.logWindow;
    MoveTo(engine, kTextLogOffset);
    const bool raised = t.wrapFlag == 1;
    if (raised) t.wrapFlag = 2;
    const WindowRecord& w = CurrentWindow(engine);
    t.cursorX = static_cast<int16_t>(w.x + kTextInset);
    t.cursorY = static_cast<int16_t>(w.y + kTextInset);
    t.insertFlag = 0;
    t.numberState = 0;
    t.redisplaying = 1;
    engine.script.textPhase = kStateRunning;
    for (int step = 0; engine.script.textPhase != kStateFinished && step < kMaxRedisplaySteps; ++step) {
        TextWriter(engine);
    }
    t.redisplaying = 0;
    t.currentWindow = current;
    engine.script.textPhase = 0;
    if (raised) t.wrapFlag = 1;
    if (running) RestoreWriter(engine, saved);
}

TextStep ShowText(Engine& engine, uint16_t window, uint16_t offset) {
    TextState& t = engine.text;
    uint8_t& state = engine.script.textPhase;
    int16_t& ticks = engine.shell.ticks.textTicks;
    bool changed = false;
    if (state == 0) {
        state = kStateRunning;
        t.currentWindow = window & 7;
        t.textStart = offset;
        MoveTo(engine, offset);
        const WindowRecord& r = CurrentWindow(engine);
        t.cursorX = r.cursorX;
        t.cursorY = r.cursorY;
        if (t.currentWindow == t.logWindow) TextLogAppend(engine, offset);
        ticks = 0;
        changed = true;
    }
    if (state == kStateRunning) {
        if (t.fastTextPermission == 1 && CapsLockOn(engine)) ticks = 1000;
        if (ticks < t.textSpeed) return changed ? TextStep::kChanged : TextStep::kWaited;
        changed = TextWriter(engine) || changed;
        if (state != kStateFinished) {
            ticks = 0;
            return changed ? TextStep::kChanged : TextStep::kWaited;
        }
    }
    WindowRecord& r = CurrentWindow(engine);
    r.cursorX = t.cursorX;
    r.cursorY = t.cursorY;
    state = 0;
    return TextStep::kDone;
}

TextStep ShowNumber(Engine& engine, uint16_t window, int16_t value) {
    TextState& t = engine.text;
    uint8_t& state = engine.script.textPhase;
    int16_t& ticks = engine.shell.ticks.textTicks;
    switch (state) {
        case 0: {
            state = kStateRunning;
            t.currentWindow = window;
            t.numberValue = value;
            const WindowRecord& r = CurrentWindow(engine);
            t.cursorX = static_cast<int16_t>(r.x + kTextInset);
            t.cursorY = static_cast<int16_t>(r.y + kTextInset);
            t.digitIndex = 0;
            ticks = 0;
            return TextStep::kChanged;
        }
        case kStateRunning:
            // The show-number command reads the Caps Lock key too, but its digits always wait.
            if (ticks < t.textSpeed) return TextStep::kWaited;
            if (t.digitIndex == 5) state = kStateFinished;
            NextDigit(engine, t.numberValue);
            ticks = 0;
            return TextStep::kChanged;
        default:
            state = 0;
            return TextStep::kDone;
    }
}

}  // namespace tavro

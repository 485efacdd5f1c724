#pragma once

// The text writer: one step of a window's text stream per call, with its control codes, the text log
// that lets a page's text be drawn again over a selection highlight, and the two ways of waiting for the
// player.

#include <cstdint>

namespace tavro {

class Engine;

// What one pass of a text command did.
enum class TextStep : uint8_t {
    kWaited,   // nothing changed: the pass may sleep
    kChanged,  // something was drawn or moved on; the command stays
    kDone,     // the command may advance
};

// One step of the stream at the text position. The text command state (ScriptState::textPhase) becomes
// 2 when the text has ended. False when the step changed nothing (a wait that goes on).
bool TextWriter(Engine& engine);

void TextLogClear(Engine& engine);
void TextLogAppend(Engine& engine, uint16_t offset);
// Draws the logged text of the log window again, all at once, passing over its waits and page breaks.
void TextLogRedisplay(Engine& engine);

// One pass of the show-text command: types the text at `offset` into window (window AND 7) at the text
// speed, continuing where the window's last text stopped.
TextStep ShowText(Engine& engine, uint16_t window, uint16_t offset);
// One pass of the show-number command: types `value` as five digits from 16 pixels right of and below the
// window's corner, one digit a text-speed interval. The window is a record number below 17.
TextStep ShowNumber(Engine& engine, uint16_t window, int16_t value);

}  // namespace tavro

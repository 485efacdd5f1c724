#pragma once

// The text writer: one step of a window's text stream per call, with its control codes, the text log
// that lets a page's text be drawn again over a selection highlight, and the two ways of waiting for the
// player.

#include <cstdint>

namespace tavro {

class Engine;

// One step of the stream at the text position. The text command state (ScriptState::textPhase) becomes
// 2 when the text has ended.
void TextWriter(Engine& engine);

void TextLogClear(Engine& engine);
void TextLogAppend(Engine& engine, uint16_t offset);
// Draws the logged text of the log window again, all at once, without waiting at its wait codes.
void TextLogRedisplay(Engine& engine);

// What the show-text and show-number commands do at each pass; true when the command may advance.
bool ShowText(Engine& engine, uint16_t window, uint16_t offset);
bool ShowNumber(Engine& engine, uint16_t window, int16_t value);

}  // namespace tavro

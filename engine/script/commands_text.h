#pragma once

// The text commands: typing a text or a number into a message window, the text speed, glyph
// definitions and the key-wait marker. The writer, the windows and the glyphs are the text subsystem's;
// these commands pick its operands out of the script.

#include "engine/script/command_context.h"

namespace tavro::command {

bool ShowText(CommandContext c);
bool SetTextSpeed(CommandContext c);
bool ShowNumber(CommandContext c);
bool DefineGlyph(CommandContext c);
bool SetMarkerGlyphs(CommandContext c);
bool SetMarkerTimes(CommandContext c);
bool SetMarkerOffset(CommandContext c);

}  // namespace tavro::command

#pragma once

// The input commands: the button wait, the input poll, moving, reading and confining the mouse cursor,
// arming the pointer selections, and the player's name (reading it into slots, writing a slot back, the
// name-entry screen). Cursor positions are the main window's client coordinates, turned into screen
// coordinates and back through the platform.
//
// As every command, each returns true when its step changed something and false when it only waited, so
// that the main loop sleeps while the player is awaited.

#include "engine/script/command_context.h"

namespace tavro::command {

bool WaitButton(CommandContext c);
bool SetCursorVars(CommandContext c);
bool ArmAreaSelect(CommandContext c);
bool ArmClick(CommandContext c);
bool SetArmed(CommandContext c);
bool GetCursor(CommandContext c);
bool SetCursorImm(CommandContext c);
bool ConfineCursor(CommandContext c);
bool ConfineCursorVars(CommandContext c);
bool LoadName(CommandContext c);
bool StoreName(CommandContext c);
bool NameEntry(CommandContext c);
bool GetInputNow(CommandContext c);

}  // namespace tavro::command

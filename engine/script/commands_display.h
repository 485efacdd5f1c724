#pragma once

// The display and effect commands: pictures, rectangle copies and fills, the shown page, the message
// windows, the text colours and their fades, the shifted page, the pattern dissolve, the backdrop tiles
// and the full-screen switch. The pixel and palette work is the graphics subsystem's; these commands
// pick its operands out of the script and keep the phases of the multi-pass effects.
//
// As every command, each returns true when its step changed something and false when it only waited.
// Positions and sizes are 16-bit numbers, as the graphics routines take them; x positions and widths of
// the rectangle commands are in units of 8 pixels and wrap at 16 bits when they are multiplied out. What
// falls outside a page or the surface is clipped away.
//
// The copy routine keeps its mode: the backdrop-tile command, which sets none, copies with the mode that
// the last rectangle copy (0 opaque, 1 transparent) or dissolve frame (its frame number, so only frame 1
// is transparent) left, and opaquely before any copy.

#include "engine/script/command_context.h"

namespace tavro::command {

bool LoadImage(CommandContext c);
bool OpenWindow(CommandContext c);
bool CloseWindow(CommandContext c);
bool ClearWindow(CommandContext c);
bool ApplyTextColours(CommandContext c);
bool FadeIn(CommandContext c);
bool FadeOut(CommandContext c);
bool ToggleFadeEntry(CommandContext c);
bool SetTextColour(CommandContext c);
bool ClearPage(CommandContext c);
bool CopyRect(CommandContext c);
bool ShowPage(CommandContext c);
bool GetShownPage(CommandContext c);
bool CaptureFrameStyles(CommandContext c);
bool CopyRectVars(CommandContext c);
bool FillRect(CommandContext c);
bool ShowShifted(CommandContext c);
bool CopyRectTransparent(CommandContext c);
bool CopyRectTransparentVars(CommandContext c);
bool Dissolve(CommandContext c);
bool SetPatternSet(CommandContext c);
bool SetBackdropTile(CommandContext c);
bool SetFullScreen(CommandContext c);
bool PlaySequence(CommandContext c);

}  // namespace tavro::command

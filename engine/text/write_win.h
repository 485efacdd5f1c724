#pragma once

// Opening, clearing and closing the message windows: the area under a window is kept in its record's
// saved background while the window is open, and the window is framed with one of the eight frame tile
// sets.

#include <cstdint>
#include <string_view>

namespace tavro {

class Engine;
struct WindowRecord;

// The modes of WriteWin.
inline constexpr uint16_t kWriteWinOpen = 0;   // save the area under the window, draw the frame
inline constexpr uint16_t kWriteWinClear = 1;  // put the saved area back, draw the frame again
inline constexpr uint16_t kWriteWinClose = 2;  // put the saved area back

// The largest moveable block the system hands out (16 MB less 64 KB).
inline constexpr uint32_t kLargestMoveableBlock = 0xFF0000;

// Gives the record a saved background of width x height bytes. A size the system cannot give (negative
// or past the largest block) is reported through FatalErrMsg with `failureText`; the record stays closed
// and the result is false. A size of 0 gives a block that cannot be locked, so the record stays closed
// and WriteWin reports it.
bool AllocateSavedBackground(Engine& engine, WindowRecord& record, std::string_view failureText);

// Window record `window` (0-7 or 16) in mode 0, 1 or 2: saves or restores the area of page 0 under it,
// draws its frame unless the mode is 2, and presents the window's rectangle. Opening or clearing a message
// window empties the text log and makes it the window logged. The record's cursor and the text cursor go to
// the window's first character cell (the text cursor indented while wrapping). A record without a saved
// background (a closed window) cannot be locked: "MEMORY ALLOCATION ERROR(WriteWin)." through
// FatalErrMsg, and false.
bool WriteWin(Engine& engine, int window, uint16_t mode);

// The window commands. The operand's low 3 bits choose the window; an open with an operand of 8 or more
// (signed) draws the transparent variant of the frame. Position and size are in units of 16 pixels.
// Opening a window that is open and closing one that is closed do nothing.
void OpenMessageWindow(Engine& engine, uint16_t window, uint16_t x16, uint16_t y16, uint16_t width16,
                       uint16_t height16, uint16_t style);
void CloseMessageWindow(Engine& engine, uint16_t window);
void ClearMessageWindow(Engine& engine, uint16_t window);

}  // namespace tavro

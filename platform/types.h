#pragma once

// The window-system vocabulary the engine was written against. The numbers are the ones the engine's
// messages, keys and boxes always had, so traces and recorded inputs read the same on every back end.

#include <cstddef>
#include <cstdint>

namespace tavro::platform {

using WindowId = uint32_t;   // 0 is no window
using PaletteId = uint32_t;  // 0 is no palette

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

// The right and bottom edges lie outside: left 10 and right 30 give a width of 20, covering 10 to
// 29. An inverted rectangle counts as empty but has a negative width or height, so test Empty()
// before using either as a size.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// The meaning of both parameters depends on `message`. They are 32 bits wide on every host, so a
// 64-bit pointer does not fit in them.
struct Message {
    WindowId window = 0;
    uint32_t message = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0;
};

// Messages.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
// The high word of wParam: the wheel's turn, 120 a notch, positive away from the player.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
// Tells windows that the system palette has changed, whereas WM_QUERYNEWPALETTE lets a window
// realize its own palette as it gains focus.
inline constexpr uint32_t WM_PALETTECHANGED = 0x0311;
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;

// Window styles.
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Two bits, one of them WS_BORDER: test with (style & WS_CAPTION) == WS_CAPTION, since a window
// with just a border also gives a nonzero result.
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
// A window class style, not a window style, so it must not be mixed into the WS_ bits.
inline constexpr uint32_t CS_BYTEALIGNWINDOW = 0x2000;

// Show commands.
inline constexpr int SW_HIDE = 0;
// These are not flags: SW_SHOWMAXIMIZED is 3, yet it does not mean 1 and 2 together.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Message boxes.
inline constexpr uint32_t MB_OK = 0x0000;
// The low four bits pick one button set and the next four one icon: MB_YESNO | MB_ICONQUESTION is
// 0x24, and 0x24 & 0x0F gives back 4.
inline constexpr uint32_t MB_OKCANCEL = 0x0001;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr uint32_t MB_YESNO = 0x0004;
inline constexpr uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr uint32_t MB_ICONHAND = 0x0010;
inline constexpr uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x0030;
inline constexpr uint32_t MB_ICONASTERISK = 0x0040;
// The button results start at 1, which leaves 0 free for kMessageBoxNotShown.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
// What a message box gives when it could not be shown at all: no button was chosen.
inline constexpr int kMessageBoxNotShown = 0;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_PRIOR = 0x21;  // Page Up
inline constexpr int VK_NEXT = 0x22;   // Page Down
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_NUMPAD0 = 0x60;  // VK_NUMPAD1 ... VK_NUMPAD9 follow
inline constexpr int VK_F1 = 0x70;       // VK_F2 ... VK_F12 follow
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F12 = 0x7B;
// '0'..'9' and 'A'..'Z' are their ASCII codes.

// A gamepad's buttons, in the layout of the common controllers, and its left stick's two axes.
enum class PadButton : uint8_t { kA, kB, kX, kY, kLb, kRb, kStart, kBack, kDpUp, kDpDown, kDpLeft, kDpRight };
inline constexpr std::size_t kPadButtonCount = 12;
enum class PadAxis : uint8_t { kLeftX, kLeftY };

// The simple wave player's flags.
inline constexpr uint32_t SND_SYNC = 0x0000;
// SND_SYNC is 0 and cannot be tested as a bit; a synchronous call is one without this flag.
inline constexpr uint32_t SND_ASYNC = 0x0001;
inline constexpr uint32_t SND_NODEFAULT = 0x0002;
// Goes together with SND_ASYNC, giving 0x0009.
inline constexpr uint32_t SND_LOOP = 0x0008;

// Palette entry flags.
inline constexpr uint8_t PC_RESERVED = 0x01;
// Asks for a separate system palette slot instead of sharing one that already has the same colour.
inline constexpr uint8_t PC_NOCOLLAPSE = 0x04;

}  // namespace tavro::platform

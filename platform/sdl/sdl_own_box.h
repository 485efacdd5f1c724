#pragma once

// A message box the back end draws itself with the engine's own font, so that every text of the system's
// code page shows as the engine's screen shows it: the desktop's boxes (SDL's X11 box draws with the
// server's core fonts) cannot draw most Japanese. It has a title bar, the text wrapped over as many lines
// as it needs, and the buttons of its kind; Return or Space presses the button with the focus (at first
// the default one), Escape the Cancel button (or OK when it is the only one), Tab, Shift+Tab and the
// arrows move the focus, and each button's underlined first letter presses it. A click presses the
// button it began and ended on.
//
// Layout, drawing and the keys are plain functions over pixels; RunOwnBox takes SDL's events until the
// box is answered, sleeping between them.

#include <SDL_keycode.h>
#include <SDL_video.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/sdl/sdl_message_box.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

// The box never grows wider or taller than this many pixels of the picture.
inline constexpr Size kOwnBoxMaxSize{600, 392};
inline constexpr int32_t kOwnBoxLineHeight = 18;
inline constexpr uint32_t kOwnBoxFace = 0xC0C0C0;
inline constexpr uint32_t kOwnBoxTitleBar = 0x000080;
inline constexpr uint32_t kOwnBoxTitleText = 0xFFFFFF;
inline constexpr uint32_t kOwnBoxText = 0x000000;

struct OwnBoxLayout {
    Size size;
    Rect titleBar;
    std::string title;               // system code page, cut to fit the title bar
    std::vector<std::string> lines;  // system code page
    Point textAt;                    // the first line's top-left corner
    std::vector<Rect> buttons;       // in the plan's order
};

// The width in pixels of a text of the system code page (8 a byte without a font).
int32_t BoxTextWidth(std::string_view text, Font* font);

// The text (lines ended by LF) broken into lines of at most `width` pixels: between words, or between any
// two double-byte characters, never before a closing mark ("、", "。", "．", ...); a word wider than a
// line is broken where it must.
std::vector<std::string> WrapBoxText(std::string_view text, Font* font, int32_t width);

// Where everything of a box goes. The text's line ends may be CR LF, LF or CR.
OwnBoxLayout LayoutOwnBox(std::string_view text, std::string_view caption, const MessageBoxPlan& plan,
                          Font* font, Size maxSize = kOwnBoxMaxSize);

// The button with the focus, and the one the pointer holds down.
struct OwnBoxState {
    std::size_t focus = 0;
    std::optional<std::size_t> pressed;
};
OwnBoxState StartOwnBox(const MessageBoxPlan& plan);

// The box's pixels (0x00RRGGBB, layout.size).
std::vector<uint32_t> RenderOwnBox(const OwnBoxLayout& layout, const MessageBoxPlan& plan,
                                   const OwnBoxState& state, Font* font);

// A key pressed in the box: the answer it gives, or 0 while the box stays (the focus may have moved).
int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, SDL_Keycode key, uint16_t mod);

// The left button pressed or let go of at a pixel of the box: the answer, or 0.
int OwnBoxPointer(const OwnBoxLayout& layout, const MessageBoxPlan& plan, OwnBoxState& state, Point at,
                  bool down);

// What a box is shown in: the SDL window whose events it takes, how its pixels are shown (false when they
// cannot be), and where a point of that window lies on the box.
struct OwnBoxHost {
    uint32_t windowId = 0;
    std::function<bool(std::span<const uint32_t> pixels, Size size)> show;
    std::function<Point(int32_t x, int32_t y)> toBox;
    // Called whenever the box wakes; true when it should wake again soon (a sound plays whose end is due).
    std::function<bool()> idle;
};

// Shows the box and takes the events until it is answered; nullopt when it cannot be shown. The window's
// close box answers as Escape does. A quit asked for meanwhile is put back for the program afterwards.
std::optional<int> RunOwnBox(const OwnBoxHost& host, const OwnBoxLayout& layout, const MessageBoxPlan& plan,
                             Font* font);

// The box in a window of its own, `scale` screen pixels a box pixel, over `parent` (may be null) or in the
// middle of the desktop. The text and caption are in the system code page.
std::optional<int> ShowOwnBoxWindow(SDL_Window* parent, std::string_view text, std::string_view caption,
                                    uint32_t flags, Font* font, int scale, std::function<bool()> idle = {});

}  // namespace tavro::platform::sdl

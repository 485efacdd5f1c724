#pragma once

// A message box the back end draws itself with the engine's own font, so that every text of the system's
// code page shows as the engine's screen shows it. It has a title bar, the text wrapped over as many lines
// as it needs, and the buttons of its kind; Return or Space presses the button with the focus (at first
// the default one), Escape the Cancel button (or OK when it is the only one), Tab, Shift+Tab and the
// arrows move the focus, and each button's underlined first letter presses it. A click presses the
// button it began and ended on.
//
// Layout, drawing, the keys and the pointer are plain functions over pixels; each back end shows the
// pixels and brings the player's keys and clicks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/types.h"

namespace tavro::platform {

struct MessageBoxButton {
    int answer = 0;  // IDOK, IDCANCEL, ...
    std::string_view label;
    char accessKey = 0;  // the letter (lower case) that presses the button: its label's first
};

struct MessageBoxPlan {
    std::vector<MessageBoxButton> buttons;  // left to right
    int returnAnswer = 0;                   // the button Return presses
    int escapeAnswer = 0;  // the button Escape and the close box press; 0 when the box has none
    uint32_t flags = 0;    // the MB_* flags it was made from (the icon)
};

// The buttons and keys of a box with the MB_* flags. The labels are the system's own, in English
// whatever the desktop's language.
MessageBoxPlan PlanBox(uint32_t flags);

// Windows line ends (CR LF) as the single LF the box breaks lines at.
std::string BoxText(std::string_view text);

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

// The keys a box knows: Return, Space or Enter (kPress), Escape, Tab (with Shift backwards), the right
// and down arrows (kNext), the left and up ones (kPrevious), and a letter (lower case) without Control.
enum class OwnBoxKeyName : uint8_t { kPress, kEscape, kTab, kNext, kPrevious, kLetter };

// A key pressed in the box: the answer it gives, or 0 while the box stays (the focus may have moved).
int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, OwnBoxKeyName key, char letter, bool shift);

// The left button pressed or let go of at a pixel of the box: the answer, or 0.
int OwnBoxPointer(const OwnBoxLayout& layout, const MessageBoxPlan& plan, OwnBoxState& state, Point at,
                  bool down);

}  // namespace tavro::platform

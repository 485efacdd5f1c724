#pragma once

// The engine's own message box (platform/own_box.h) in the SDL back end, drawn by itself with the
// engine's font because the desktop's boxes (SDL's X11 box draws with the server's core fonts) cannot
// draw most Japanese. RunOwnBox takes SDL's events until the box is answered, sleeping between them.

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
#include "platform/own_box.h"
#include "platform/sdl/sdl_message_box.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

using platform::BoxTextWidth;
using platform::kOwnBoxFace;
using platform::kOwnBoxLineHeight;
using platform::kOwnBoxMaxSize;
using platform::kOwnBoxText;
using platform::kOwnBoxTitleBar;
using platform::kOwnBoxTitleText;
using platform::LayoutOwnBox;
using platform::OwnBoxKeyName;
using platform::OwnBoxLayout;
using platform::OwnBoxPointer;
using platform::OwnBoxState;
using platform::RenderOwnBox;
using platform::StartOwnBox;
using platform::WrapBoxText;

// A key pressed in the box: the answer it gives, or 0 while the box stays (the focus may have moved).
int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, SDL_Keycode key, uint16_t mod);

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

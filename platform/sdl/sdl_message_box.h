#pragma once

// The engine's message boxes as SDL message boxes.

#include <SDL_video.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/own_box.h"

namespace tavro::platform::sdl {

// The plan of a box with SDL's flags for its icon and button order.
struct MessageBoxPlan : platform::MessageBoxPlan {
    uint32_t sdlFlags = 0;  // icon and button order
};

// The buttons, keys and icon of a box with the MB_* flags.
MessageBoxPlan PlanMessageBox(uint32_t flags);

// Shows SDL's own box (UTF-8 text and caption) over `parent`, which may be null, and waits for an answer.
// Like the system's own boxes, one without a Cancel button cannot be closed without choosing a button.
// kMessageBoxNotShown when no box can be shown.
int ShowSdlMessageBox(SDL_Window* parent, std::string_view text, std::string_view caption, uint32_t flags);

using platform::BoxText;
using platform::MessageBoxButton;

}  // namespace tavro::platform::sdl

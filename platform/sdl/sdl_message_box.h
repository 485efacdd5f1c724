#pragma once

// The engine's message boxes as SDL message boxes.

#include <SDL_video.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform::sdl {

struct MessageBoxButton {
    int answer = 0;  // IDOK, IDCANCEL, ...
    std::string_view label;
};

struct MessageBoxPlan {
    std::vector<MessageBoxButton> buttons;  // left to right
    int returnAnswer = 0;                   // the button Return presses
    int escapeAnswer = 0;   // the button Escape and the close box press; 0 when the box has none
    uint32_t sdlFlags = 0;  // icon and button order
};

// The buttons, keys and icon of a box with the MB_* flags. Labels are Japanese when `japanese`.
MessageBoxPlan PlanMessageBox(uint32_t flags, bool japanese);

// Shows a box (UTF-8 text and caption) over `parent`, which may be null, and waits for an answer. Like
// the system's own boxes, one without a Cancel button cannot be closed without choosing a button. When
// no box can be shown the Return button is the answer.
int ShowSdlMessageBox(SDL_Window* parent, std::string_view text, std::string_view caption, uint32_t flags);

// Windows line ends (CR LF) as the single LF the box breaks lines at.
std::string BoxText(std::string_view text);

}  // namespace tavro::platform::sdl

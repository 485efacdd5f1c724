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
    char accessKey = 0;  // the letter (lower case) that presses the button: its label's first
};

struct MessageBoxPlan {
    std::vector<MessageBoxButton> buttons;  // left to right
    int returnAnswer = 0;                   // the button Return presses
    int escapeAnswer = 0;   // the button Escape and the close box press; 0 when the box has none
    uint32_t sdlFlags = 0;  // icon and button order
};

// The buttons, keys and icon of a box with the MB_* flags. The labels are the system's own, in English
// whatever the desktop's language.
MessageBoxPlan PlanMessageBox(uint32_t flags);

// Shows SDL's own box (UTF-8 text and caption) over `parent`, which may be null, and waits for an answer.
// Like the system's own boxes, one without a Cancel button cannot be closed without choosing a button.
// kMessageBoxNotShown when no box can be shown.
int ShowSdlMessageBox(SDL_Window* parent, std::string_view text, std::string_view caption, uint32_t flags);

// Windows line ends (CR LF) as the single LF the box breaks lines at.
std::string BoxText(std::string_view text);

}  // namespace tavro::platform::sdl

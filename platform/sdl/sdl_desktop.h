#pragma once

// What the desktop offers a window beyond what SDL tells.

#include <SDL_video.h>

namespace tavro::platform::sdl {

// Whether a window manager looks after the window's display: on X, one that announces itself on the root
// window. Without one, nothing answers a window's request for full screen (or for being minimized).
// Displays other than X always have one.
bool HasWindowManager(SDL_Window* window);

}  // namespace tavro::platform::sdl

#pragma once

// What the desktop offers a window beyond what SDL tells.

#include <SDL_video.h>

namespace tavro::platform::sdl {

// Whether a window manager looks after the window's display: on X, one that announces itself on the root
// window. Without one, nothing answers a window's request for full screen (or for being minimized).
// Displays other than X always have one.
bool HasWindowManager(SDL_Window* window);

// Raises the top-level window that the process of this number on this machine shows on the X display
// and gives it the focus: through the window manager when one runs (which also restores a minimized
// window), else by itself. False when there is no X display or no such window.
bool ActivateWindowOfProcess(long process);

}  // namespace tavro::platform::sdl

#pragma once

// SDL's keys as the engine's virtual-key codes.

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>

namespace tavro::platform::sdl {

// The virtual key for an SDL key: letters by the layout's meaning (by position when the layout has a
// non-Latin letter there), the digit row and keypad digits by position whatever the layout and Num Lock
// say. nullopt for keys the engine has no code for.
std::optional<int> VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode);

}  // namespace tavro::platform::sdl

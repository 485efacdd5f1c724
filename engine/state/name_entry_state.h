#pragma once

// What the name-entry screen keeps between its steps; its phase is ScriptState::nameEntryPhase (0 idle,
// 1 waiting for a button, 2 accept, 3 close).

#include <cstdint>

#include "engine/graphics/image_load.h"

namespace tavro {

struct NameEntryState {
    // The text colour before the screen opened, given back when it closes.
    uint8_t savedTextColour = 0;
    // The panel's picture, held from the screen's opening to its closing.
    LoadedPicture picture;
};

}  // namespace tavro

#pragma once

// Drawing into the back end's own 32-bit pictures (the edit field, the volume indicator, the box).

#include "platform/picture32.h"

namespace tavro::platform::sdl {

using platform::FillRect;

}  // namespace tavro::platform::sdl

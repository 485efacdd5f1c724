#pragma once

// Drawing into the back ends' own 32-bit pictures (the edit field, the volume indicator, the box).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace tavro::platform {

// Fills the part of `r` inside a picture of `size` with `colour`.
inline void FillRect(std::vector<uint32_t>& pixels, Size size, Rect r, uint32_t colour) {
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, size.width),
         std::min(r.bottom, size.height)};
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::fill_n(
            pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * size.width + r.left),
            std::max(r.right - r.left, 0), colour);
}

}  // namespace tavro::platform

#pragma once

#include <cstdint>

namespace tavro {

// What the picture loading keeps between loads: only the size of the last picture, which the image-load
// command presents. No picture is cached.
struct ImageState {
    uint16_t lastImageWidth = 0;
    uint16_t lastImageHeight = 0;
};

}  // namespace tavro

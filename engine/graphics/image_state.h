#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace tavro {

// What the picture loading keeps between loads: only the size of the last picture, which the image-load
// command presents. No picture is cached.
struct ImageState {
    uint16_t lastImageWidth = 0;
    uint16_t lastImageHeight = 0;
    // The picture files already said on stderr to be damaged: each is said once a run.
    std::set<std::string> damagedReported;
};

}  // namespace tavro

#pragma once

// Colours as 0x00RRGGBB, the form the platform reports what a window shows in, from the engine's tables.

#include <cstdint>

#include "engine/graphics/palette.h"
#include "platform/platform.h"

namespace tavro::test {

inline uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint32_t>(red << 16 | green << 8 | blue);
}
inline uint32_t Rgb(const platform::PaletteEntry& e) {
    return Rgb(e.red, e.green, e.blue);
}
inline uint32_t Rgb(const platform::RgbQuad& q) {
    return Rgb(q.red, q.green, q.blue);
}
inline uint32_t Rgb(const TextColour& c) {
    return Rgb(c.red, c.green, c.blue);
}

}  // namespace tavro::test

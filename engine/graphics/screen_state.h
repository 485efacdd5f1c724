#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace tavro {

// Pages, the display surface and the palette tables.
struct ScreenState {
    std::unique_ptr<platform::Surface> displaySurface;  // 640 x 704, rows 0-399 shown
    platform::PaletteId enginePalette = 0;
    uint16_t shownPage = 0;
    uint8_t noPaletteDevice = 0;
    uint8_t fullScreenFlag = 0;
    uint16_t captureCounter = 0;  // number of the next KABE%03d.BMP
    std::array<platform::PaletteEntry, 256> livePalette{};      // red, green, blue, flags
    std::array<platform::RgbQuad, 256> surfaceColours{};        // blue, green, red, 0
    std::array<platform::RgbQuad, 256> targetPalette{};         // blue, green, red, 0
    std::array<platform::PaletteEntry, 256> creationPalette{};  // red, green, blue, flags
    std::array<platform::RgbQuad, 256> initialSurfaceColours{};
};

}  // namespace tavro

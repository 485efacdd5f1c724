#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/graphics/image_state.h"
#include "platform/platform.h"

namespace tavro {

// What PresentPage copies: bytes from the start of the shown page, bytes from the start of the surface
// and a count of 32-bit words. Normally the whole page.
struct PresentSpan {
    uint32_t sourceOffset = 0;
    uint32_t destinationOffset = 0;
    uint16_t length = 64000;
};

inline constexpr std::size_t kPatternStoreSize = 2560;
inline constexpr int kPatternSetCount = 4;
inline constexpr std::size_t kCellSaveSize = 256;

// The stores of the pixel routines.
struct PixelState {
    // 8x8 one-bit cells of 8 bytes; cell j of set s at byte s * 80 + j * 8.
    std::array<uint8_t, kPatternStoreSize> patternStore{};
    // Cells built for each of the dissolve's pattern sets 0-3.
    std::array<uint16_t, kPatternSetCount> patternCounts{};
    // One 16x16 cell of page 0 under the wait cursor.
    std::array<uint8_t, kCellSaveSize> cellSave{};
};

// Pages, the display surface and the palette tables.
struct ScreenState {
    std::unique_ptr<platform::Surface> displaySurface;  // 640 x 704, rows 0-399 shown
    platform::PaletteId enginePalette = 0;
    uint16_t shownPage = 0;
    uint8_t noPaletteDevice = 0;
    uint8_t fullScreenFlag = 0;
    uint16_t captureCounter = 0;                                // number of the next KABE%03d.BMP
    std::array<platform::PaletteEntry, 256> livePalette{};      // red, green, blue, flags
    std::array<platform::RgbQuad, 256> surfaceColours{};        // blue, green, red, 0
    std::array<platform::RgbQuad, 256> targetPalette{};         // blue, green, red, 0
    std::array<platform::PaletteEntry, 256> creationPalette{};  // red, green, blue, flags
    std::array<platform::RgbQuad, 256> initialSurfaceColours{};
    PresentSpan presentSpan;
    // One byte for each text colour 16-31: 1 while the entry takes part in the text-colour fades.
    std::array<uint8_t, 16> fadeMask = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    PixelState pixels;
    ImageState image;
};

}  // namespace tavro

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

// A rectangle of the closing sequences' tables.
struct SequenceRect {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// The closing sequences between passes. Their stage is ScriptState::sequencePhase and their fade-step count
// the fade commands' phase byte.
struct SequenceState {
    uint8_t rollState = 0;  // the phase of the running stage's animation; 0 not started
    uint16_t rollRows = 0;  // rows moved so far in the running stage
    // Rows moved since the last fade step (the first sequence), or rows cut off at the top (the second).
    uint16_t fadeGap = 0;
    // The name DrawSeqImage loads; the sequences change single characters of it.
    std::array<char, 16> seqName = {'0', '0', '.', 'g'};
    SequenceRect caption;  // where the first sequence's caption stands in the running stage
    // The second sequence's picture set and no-hurry flag, taken when it starts, and the block's last row.
    uint8_t pictureSet = 0;
    uint8_t noHurry = 0;
    int16_t blockY = 0;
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
    SequenceState sequence;
};

}  // namespace tavro

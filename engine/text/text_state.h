#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavro {

// One message window (records 0-7) or the highlight window (record 16).
struct WindowRecord {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t frameMode = 0;                 // 0 opaque tiles, 1 and 2 transparent variants
    int16_t frameStyle = 0;                // 0 no frame, 1-8 a frame tile set
    std::vector<uint8_t> savedBackground;  // empty while the window is closed
    int16_t cursorX = 0;
    int16_t cursorY = 0;
};

inline constexpr int kWindowRecordCount = 17;
inline constexpr int kGaijiSize = 7168;
inline constexpr int kHighlightWindow = 16;

struct TextState {
    std::array<WindowRecord, kWindowRecordCount> windows;
    // The external-glyph table: two banks of 6 x 16 glyphs of 16 x 16 pixels, then 1024 bytes not drawn.
    std::array<uint8_t, kGaijiSize> gaiji{};
};

}  // namespace tavro

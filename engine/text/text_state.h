#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fonts/font.h"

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
inline constexpr int kTextLogSize = 256;
inline constexpr int kMarkerFrames = 8;

// The key-wait marker: eight glyph codes shown in turn, each for its number of ticks.
struct WaitMarker {
    // Shift-JIS codes, first byte high: the full-width digits 0 to 7.
    std::array<uint16_t, kMarkerFrames> codes{0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256};
    std::array<uint16_t, kMarkerFrames> durations{1, 1, 1, 1, 1, 1, 1, 1};
    // Offsets of the marker from the window's bottom-right corner, in units of 16 pixels.
    int16_t offsetX = -2;
    int16_t offsetY = -2;
    uint8_t frame = 0;
    int16_t x = 0;
    int16_t y = 0;
};

// A character as the writer drew it: its cell's corner, its width and its bytes (Shift-JIS).
struct ShownChar {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    std::array<uint8_t, 2> bytes{};
    uint8_t length = 1;
};
inline constexpr std::size_t kMaxShownChars = 4096;

struct TextState {
    std::array<WindowRecord, kWindowRecordCount> windows = [] {
        std::array<WindowRecord, kWindowRecordCount> records{};
        records[kHighlightWindow].frameMode = 2;
        records[kHighlightWindow].frameStyle = 6;
        return records;
    }();
    // The external-glyph table: two banks of 6 x 16 glyphs of 16 x 16 pixels, then 1024 bytes not drawn.
    // The scratch cell (the character rendered last) lives in bank 1 at the place of glyph 79.
    std::array<uint8_t, kGaijiSize> gaiji{};

    // The two fonts made with the main window (null until then, or when none could be made) and the one
    // the glyph context has selected (TextFont but while the name entry draws the stored name).
    std::unique_ptr<platform::Font> editFont;
    std::unique_ptr<platform::Font> textFont;
    platform::Font* glyphFont = nullptr;

    // The character being drawn: its first byte and the byte after it in the text.
    std::array<uint8_t, 2> charBuffer{};
    uint8_t textColour = 15;
    int16_t cursorX = 0;
    int16_t cursorY = 0;

    uint16_t textPosition = 0;  // WorkBlock offset of the current byte
    uint16_t textStart = 0;     // WorkBlock offset of the first byte of the text being typed
    uint16_t currentWindow = 0;
    uint16_t logWindow = 0;
    uint8_t textSpeed = 1;
    uint8_t fastTextPermission = 1;
    uint8_t waitStyle = 0;  // 0 the animated marker, 1 the page toggle
    uint8_t waitState = 0;  // the step of the current wait
    uint8_t wrapFlag = 0;   // wrapping is on only while it is exactly 1
    int16_t hangingIndent = 0;
    uint16_t insertReturn = 0;
    uint8_t insertFlag = 0;
    uint8_t numberState = 0;
    uint8_t digitIndex = 0;
    int16_t numberValue = 0;  // the value the show-number command types
    // 1 while the log is drawn again: its waits and page breaks are passed over.
    uint8_t redisplaying = 0;
    uint16_t textLogIndex = 0;
    WaitMarker marker;
    // The characters drawn since their windows were last opened, cleared or closed, newest last: what a
    // choice says is read from those inside its rectangle. No part of the game's own state.
    std::vector<ShownChar> shownChars;
};

// The pointer selection that scripts arm.
inline constexpr uint8_t kSelectAreas = 1;
inline constexpr uint8_t kSelectAreasShown = 2;
inline constexpr uint8_t kSelectPosition = 4;

struct SelectionState {
    uint8_t active = 0;
    uint8_t mode = kSelectAreas;
    uint16_t resultVariable = 0;    // the area id, or the pointer x
    uint16_t tableOrYVariable = 0;  // the area table's offset, or the variable for the pointer y
    uint16_t inputVariable = 0;
    uint16_t continuation = 0;
    int16_t highlightedId = 0;
    // WorkBlock offset of the area record the last hit test found; kParkedRecord for none.
    int32_t hitRecord = -1;
};

}  // namespace tavro

#pragma once

// The system font as the engine sees it: one face at one weight, which draws a character (one or two
// bytes of the system code page) into a 16 x 24 one-bit cell and reports the width of a byte. Every back
// end draws with the same renderer, so a headless run shows the pixels a window shows.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavro::platform {

inline constexpr int kGlyphCellWidth = 16;
inline constexpr int kGlyphCellHeight = 24;
inline constexpr int kGlyphCellRowBytes = 2;
inline constexpr int kGlyphCellBytes = kGlyphCellRowBytes * kGlyphCellHeight;

// 24 rows of 2 bytes; the most significant bit of a row's first byte is its leftmost pixel.
using GlyphCell = std::array<uint8_t, kGlyphCellBytes>;

// What the engine asks for: the description of a logical font.
struct FontDesc {
    int height = 16;       // cell height in pixels
    int weight = 400;      // 400 normal, 700 bold
    std::string faceName;  // system code page, as the configuration gives it
};

class Font {
  public:
    virtual ~Font() = default;
    // Draws one character (1 byte, or a lead byte and its second byte) with its character cell's top-left
    // corner at (x, y) of the cell, setting the bits of its pixels; what falls outside the cell is cut and
    // the other bits are left as they are.
    virtual void DrawText(GlyphCell& cell, int x, int y, std::string_view text) = 0;
    // The advance of one byte in pixels, as the system's character-width query reports it (a lead byte
    // counts half of its double-byte character).
    virtual int CharWidth(uint8_t byte) = 0;
    // What the face name was resolved to, for messages and tests ("Shinonome Mincho 16", a file name).
    virtual std::string Describe() const = 0;
};

}  // namespace tavro::platform

#pragma once

// Glyph files: a font's characters drawn beforehand, for a back end that has no font renderer of its
// own (the web page). The desktop's font code draws every character the engine can ask for, at the two
// places the engine draws them (the cell's corner, and one pixel to its left for the Japanese face),
// together with the width of every byte; a GlyphFileFont then draws exactly what that font drew.
//
// Layout (integers little-endian):
//   8 bytes   "TVGLYPH1"
//   256 bytes the width of each byte
//   u16       length of the description, then its bytes
//   u32       number of characters, then for each, in ascending code order:
//     u16     the code (the byte, or the lead byte high and the second byte low)
//     u8      1: one cell, drawn at x = 0 (the cell at x = -1 is that one moved left); 2: two cells,
//             at x = 0 and at x = -1
//     48 bytes per cell (GlyphCell)
// A character that is not listed draws nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font.h"

namespace tavro::platform::fonts {

// The name of the glyph file of a font: "<height>-<weight>-<face name's bytes in hex>.tgf".
std::string GlyphFileName(const FontDesc& desc);

// Every character of the system code page the engine can draw: the printable single bytes and every
// double-byte code of the lead and second-byte ranges.
std::vector<uint16_t> DrawableCodes();

// Draws the given font's characters into a glyph file's bytes.
std::vector<uint8_t> MakeGlyphFile(Font& font);

class GlyphFileFont : public Font {
  public:
    // nullptr when the bytes are not a whole glyph file.
    static std::unique_ptr<GlyphFileFont> Read(std::span<const uint8_t> bytes);

    void DrawText(GlyphCell& cell, int x, int y, std::string_view text) override;
    int CharWidth(uint8_t byte) override { return widths_[byte]; }
    std::string Describe() const override { return description_; }

  private:
    struct Glyph {
        GlyphCell atZero{};
        std::optional<GlyphCell> atMinusOne;
    };
    std::array<uint8_t, 256> widths_{};
    std::string description_;
    std::map<uint16_t, Glyph> glyphs_;
};

}  // namespace tavro::platform::fonts

#pragma once

// Drawing characters into page 0 at the text cursor: rendered by the system font into the scratch cell,
// or taken from the external-glyph table for the reserved double-byte codes.

#include <cstdint>

namespace tavro {

class Engine;

// The kinds DrawChar takes.
inline constexpr int kSingleByteChar = 0;
inline constexpr int kDoubleByteChar = 0x80;

// 0 for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFF), else 1.
constexpr int IsSingleByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 0 : 1;
}

// A JIS X 0208 code (row and cell each 0x21-0x7E, row high) in Shift-JIS; 0 for any other code.
uint16_t JisToShiftJis(uint16_t jis);

// Makes the two fonts and the glyph context's selection when the main window is created, and drops them
// when it is destroyed.
void CreateTextFonts(Engine& engine);
void DeleteTextFonts(Engine& engine);

// Draws the character in the character buffer at the text cursor and advances the cursor: by the byte's
// width for kind 0 (a single-byte character), by 16 for kind 0x80 (a double-byte character or a marker
// glyph). The caller presents the changed rectangle.
void DrawChar(Engine& engine, int kind);
// Draws the character '0' + d with DrawChar(0).
void DrawDigit(Engine& engine, int d);
// The TextFont width of a byte (what the word check and the hanging indent add up).
int CharWidth(Engine& engine, uint8_t byte);
// Replaces the 16 x 16 cell of a Shift-JIS code (its external cell, or the scratch cell for any other
// code) with 32 bytes of the WorkBlock from `offset`, two bytes a row. Draws nothing.
void DefineGlyph(Engine& engine, uint16_t shiftJis, uint16_t offset);

}  // namespace tavro

/*
 * Checks drawn text pixel by pixel, and the code lookups behind it. Draw sets the language, cursor
 * and character bytes in the shared engine, calls DrawChar and returns the cursor's advance; the
 * drawing tests then compare rows of the page. External glyphs get their bits from FillCell or the
 * DefineGlyph operation, and the scratch cell carries over from one draw to the next.
 */
#include <gtest/gtest.h>

#include "engine/text/glyphs.h"
#include "text/text_fixture.h"

namespace tavro::test {
namespace {

class GlyphTest : public TextTest {
  protected:
    // Draws one character at (100, 50) and returns how far the cursor moved.
    int Draw(uint8_t moji, uint8_t first, uint8_t second, int kind) {
        engine.config.moji = moji;
        engine.text.cursorX = 100;
        engine.text.cursorY = 50;
        engine.text.charBuffer = {first, second};
        DrawChar(engine, kind);
        return engine.text.cursorX - 100;
    }
    // Sets every pixel of the 16 x 16 cell at `offset` of the external-glyph table to the pattern of one row.
    void FillCell(int offset, uint8_t left, uint8_t right) {
        // Cells lie side by side in the table, so a cell's next row is kGaijiRowBytes further on,
        // not two bytes. The first byte holds the left 8 pixels.
        for (int row = 0; row < 16; ++row) {
            engine.text.gaiji[static_cast<std::size_t>(offset + row * kGaijiRowBytes)] = left;
            engine.text.gaiji[static_cast<std::size_t>(offset + row * kGaijiRowBytes + 1)] = right;
        }
    }
};

struct DrawCase {
    const char* what;
    uint8_t moji;
    uint8_t first;
    uint8_t second;
    int kind;
    const char* row;  // row 10 of the cell, columns 100-115
    int lastRow;      // the last row with pixels
    // Pixels the cursor moves, which can differ from the width drawn: the Japanese W shows 8
    // columns but moves 12.
    int advance;
};

TEST_F(GlyphTest, DrawsRenderedCharactersAtTheOffsetsOfEachLanguage) {
    const DrawCase cases[] = {
        {"Japanese half-width: one pixel left", 0, 'A', 0, kSingleByteChar, "#######.........", 19, 8},
        {"Japanese half-width: cut to 8 pixels", 0, 'W', 0, kSingleByteChar, "########........", 19, 12},
        {"English: the whole width", 1, 'W', 0, kSingleByteChar, "############....", 19, 12},
        {"narrow English letter", 1, 'i', 0, kSingleByteChar, "####............", 19, 4},
        {"double-byte: top 16 rows", 0, 0x82, 0x4F, kDoubleByteChar, "###############.", 15, 16},
        {"marker glyph of a single byte", 1, 'A', 0, kDoubleByteChar, "########........", 19, 16},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawing leaves clear bits untouched, so without this the 12-pixel W would still show
        // beside the 4-pixel i that follows.
        std::fill(engine.blocks.pageBlock.begin(), engine.blocks.pageBlock.end(), uint8_t{0});
        EXPECT_EQ(c.advance, Draw(c.moji, c.first, c.second, c.kind));
        EXPECT_EQ(c.row, Row(60, 100, 16));
        EXPECT_NE(0, Pixel(100 + (c.moji == 0 ? 0 : 1), 50 + c.lastRow));
        EXPECT_EQ(0, Pixel(101, 50 + c.lastRow + 1));
    }
}

TEST_F(GlyphTest, TextColourPicksTheIndexFromBankOne) {
    // Colours 3 and 15 are raised by 16 into indices 16-31; 18 already lies there and stays.
    for (auto [colour, index] : {std::pair{3, 19}, {18, 18}, {15, 31}}) {
        engine.text.textColour = static_cast<uint8_t>(colour);
        Draw(1, 'A', 0, kSingleByteChar);
        EXPECT_EQ(index, Pixel(101, 55)) << "text colour " << colour;
    }
    // Clear bits leave the picture.
    Pixel(110, 55) = 7;
    Draw(1, 'A', 0, kSingleByteChar);
    EXPECT_EQ(7, Pixel(110, 55));
}

TEST_F(GlyphTest, ExternalCodesFindTheirCells) {
    struct Code {
        uint16_t code;
        int offset;
    };
    // Sixteen 2-byte cells stand side by side, so a row of cells takes 512 bytes; bank 1 starts at
    // 3072. Glyph 94 is 5 * 16 + 14, hence 5 * 512 + 14 * 2 = 2588. EC80 is glyph 64, not 65,
    // because EC7F is skipped. -1 means no cell.
    const Code codes[] = {
        {0xEB9F, 2},                        // bank 0 glyph 1
        {0xEBFC, 5 * 512 + 14 * 2},         // bank 0 glyph 94
        {0xEC40, 3072 + 2},                 // bank 1 glyph 1
        {0xEC80, 3072 + 4 * 512},           // bank 1 glyph 64
        {0xEC9E, 3072 + 5 * 512 + 14 * 2},  // bank 1 glyph 94
        {0xEC8F, kScratchCellOffset},       // bank 1 glyph 79: the scratch cell
        {0xEBFD, -1},
        {0xEC00, -1},
        {0xEC3F, -1},
        {0xEC7F, -1},
        {0x824F, kScratchCellOffset},  // not external
        {0xEB9E, kScratchCellOffset},
        {0xEC9F, kScratchCellOffset},
    };
    for (const Code& c : codes) EXPECT_EQ(c.offset, GlyphCellOffset(c.code)) << std::hex << c.code;
}

TEST_F(GlyphTest, ExternalCodesShowTheTableAndEC8FTheLastCharacter) {
    FillCell(GlyphCellOffset(0xEB9F), 0xF0, 0x0F);
    Draw(0, 0xEB, 0x9F, kDoubleByteChar);
    EXPECT_EQ("####........####", Row(50, 100, 16));
    EXPECT_EQ("####........####", Row(65, 100, 16));
    EXPECT_EQ("................", Row(66, 100, 16));

    // A code without a cell shows nothing.
    std::fill(engine.blocks.pageBlock.begin(), engine.blocks.pageBlock.end(), uint8_t{0});
    // This draw also fills the scratch cell, so it has to come before EC8F. As it leaves the page
    // blank, no clearing is needed between them.
    Draw(0, 0xEC, 0x00, kDoubleByteChar);
    EXPECT_EQ("................", Row(55, 100, 16));

    // The scratch cell holds the character rendered last: here the code EC00, rendered as a block.
    Draw(0, 0xEC, 0x8F, kDoubleByteChar);
    EXPECT_EQ("###############.", Row(55, 100, 16));
}

TEST_F(GlyphTest, JisCodesBecomeShiftJis) {
    // Two JIS rows share a Shift-JIS lead byte: 0x76 is an even row, so 0x21 + 0x7E gives the
    // trail byte 0x9F. Lead bytes jump from 0x9F to 0xE0, which 0x5F21 checks. A byte outside
    // 0x21-0x7E gives 0.
    const std::pair<uint16_t, uint16_t> codes[] = {
        {0x2330, 0x824F}, {0x7621, 0xEB9F}, {0x2121, 0x8140}, {0x2460, 0x82DE}, {0x5F21, 0xE040},
        {0x7E7E, 0xEFFC}, {0x2020, 0},      {0x217F, 0},      {0x7F21, 0},      {0x0041, 0},
    };
    for (auto [jis, sjis] : codes) EXPECT_EQ(sjis, JisToShiftJis(jis)) << std::hex << jis;
}

TEST_F(GlyphTest, DefineGlyphReplacesAnExternalCellFromScriptData) {
    std::vector<uint8_t> data(32);
    // Two bytes make a row: 0xAA is #.#.#.#. and 0x01 is .......# after it.
    for (int i = 0; i < 32; ++i) data[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0xAA : 0x01;
    PutBytes(0x300, data);
    RunOne(Op::DefineGlyph, {0x7621, 0x300});
    EXPECT_EQ(6, Pos());
    Draw(0, 0xEB, 0x9F, kDoubleByteChar);
    EXPECT_EQ("#.#.#.#........#", Row(50, 100, 16));
    EXPECT_EQ("#.#.#.#........#", Row(65, 100, 16));
}

TEST_F(GlyphTest, DefineGlyphKeepsItsDataInsideTheScriptArea) {
    // The 32 bytes would run from 0x7FF0 to 0x800F; the report names where they start.
    RunOne(Op::DefineGlyph, {0x7621, 0x7FF0});
    EXPECT_TRUE(platform.QuitPosted());
    ASSERT_EQ(1u, platform.boxes.size());
    EXPECT_EQ("Script error at 0x0000: glyph data at 0x7FF0 runs past the script area",
              platform.boxes[0].text);
}

}  // namespace
}  // namespace tavro::test

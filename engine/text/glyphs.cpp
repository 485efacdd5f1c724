/*
 * Turns the bytes in the character buffer into a glyph at the text cursor. Each character is
 * rendered into the scratch cell of the external-glyph table, then put on the page from there or,
 * for a double-byte code, by the double-byte path. The cursor then moves on, so successive calls
 * lay out a line. The fonts must exist first, or characters come out blank.
 */
#include "engine/text/glyphs.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/engine.h"
#include "engine/graphics/pixels.h"

namespace tavro {

namespace {

constexpr int kMessageFontHeight = 16;
constexpr int kEditFontWeight = 400;
constexpr int kTextFontWeight = 700;

// With no font at all, characters draw nothing and every byte is half a cell wide.
constexpr int kWidthWithoutFont = 8;

}  // namespace

// Two JIS rows share one lead byte, the odd row taking the lower trail bytes and the even row the
// upper. For 0x2422 the lead is 0x12 + 0x70 = 0x82 and the trail 0x22 + 0x7E = 0xA0, giving
// 0x82A0.
uint16_t JisToShiftJis(uint16_t jis) {
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    // Rows above 0x5E jump from lead 0x9F to 0xE0, over the single-byte range between.
    const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    unsigned trail;
    if (row & 1) {
        // The extra one from cell 0x60 up skips trail byte 0x7F.
        trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
    } else {
        trail = cell + 0x7E;
    }
    return static_cast<uint16_t>(lead << 8 | trail);
}

void CreateTextFonts(Engine& engine) {
    TextState& t = engine.text;
    platform::FontDesc desc{kMessageFontHeight, kEditFontWeight, engine.config.faceName};
    t.editFont = engine.platform.CreateFont(desc);
    desc.weight = kTextFontWeight;
    t.textFont = engine.platform.CreateFont(desc);
    // A borrowed pointer: textFont keeps the ownership.
    t.glyphFont = t.textFont.get();
}

void DeleteTextFonts(Engine& engine) {
    TextState& t = engine.text;
    // Cleared before the font goes, so that it never dangles.
    t.glyphFont = nullptr;
    t.textFont.reset();
    t.editFont.reset();
}

int CharWidth(Engine& engine, uint8_t byte) {
    platform::Font* font = engine.text.glyphFont;
    return font ? font->CharWidth(byte) : kWidthWithoutFont;
}

void DrawChar(Engine& engine, int kind) {
    TextState& t = engine.text;
    // 1 for a single byte and 0 for a lead byte, so 2 - n is the character's length in bytes.
    const int n = IsSingleByte(t.charBuffer[0]);
    const bool japanese = engine.config.moji == 0;

    // Zeroed, so that without a font the scratch cell is blanked instead of keeping the last
    // character.
    platform::GlyphCell cell{};
    if (t.glyphFont) {
        std::string_view bytes(reinterpret_cast<const char*>(t.charBuffer.data()),
                               static_cast<std::size_t>(2 - n));
        // The Japanese face is drawn one pixel to the left, so that its half-width forms fit in 8 columns.
        t.glyphFont->DrawText(cell, japanese ? -1 : 0, 0, bytes);
    }
    uint8_t* scratch = t.gaiji.data() + kScratchCellOffset;
    for (int row = 0; row < platform::kGlyphCellHeight; ++row) {
        scratch[row * kGaijiRowBytes] = cell[static_cast<std::size_t>(2 * row)];
        // A half-width Japanese character is at most 8 pixels wide.
        scratch[row * kGaijiRowBytes + 1] =
            n == 1 && japanese ? 0 : cell[static_cast<std::size_t>(2 * row + 1)];
    }

    // A page drawn again over a highlight is the same text in the same places.
    if (!t.redisplaying) {
        // A full list loses its older half.
        if (t.shownChars.size() >= kMaxShownChars)
            t.shownChars.erase(t.shownChars.begin(), t.shownChars.begin() + kMaxShownChars / 2);
        const int16_t width =
            kind == kDoubleByteChar ? 16 : static_cast<int16_t>(CharWidth(engine, t.charBuffer[0]));
        // Recorded before the cursor advances, so the position is the character's own.
        t.shownChars.push_back({t.cursorX, t.cursorY, width, t.charBuffer, static_cast<uint8_t>(2 - n)});
    }
    if (kind == kDoubleByteChar) {
        // A single byte drawn with the double-byte kind comes from the scratch cell but still
        // advances 16.
        PutGlyph(engine, n == 1 ? kGlyphScratch : kGlyphDoubleByte);
        t.cursorX = static_cast<int16_t>(t.cursorX + 16);
    } else {
        PutGlyph(engine, kGlyphScratch);
        t.cursorX = static_cast<int16_t>(t.cursorX + CharWidth(engine, t.charBuffer[0]));
    }
}

void DrawDigit(Engine& engine, int d) {
    engine.text.charBuffer[0] = static_cast<uint8_t>('0' + d);
    DrawChar(engine, kSingleByteChar);
}

void DefineGlyph(Engine& engine, uint16_t shiftJis, uint16_t offset) {
    const int cell = GlyphCellOffset(shiftJis);
    if (cell < 0) return;
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    uint8_t* table = engine.text.gaiji.data();
    for (int row = 0; row < 16; ++row) {
        for (int half = 0; half < 2; ++half) {
            const std::size_t from = std::size_t{offset} + 2 * row + half;
            // Bytes past the end of the WorkBlock become blank pixels.
            table[cell + row * kGaijiRowBytes + half] = from < work.size() ? work[from] : 0;
        }
    }
}

}  // namespace tavro

#include "platform/fonts/glyph_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::platform::fonts {
namespace {

// A font whose every character is a pattern made from its code, some reaching one column past the cell's
// right edge (which shows only when the character is drawn one pixel to the left), widths by byte.
class PatternFont : public Font {
  public:
    void DrawText(GlyphCell& cell, int x, int y, std::string_view text) override {
        unsigned code = static_cast<uint8_t>(text[0]);
        if (text.size() == 2) code = code << 8 | static_cast<uint8_t>(text[1]);
        if (code % 7 == 0) return;  // blank
        for (int row = 0; row < kGlyphCellHeight; ++row) {
            for (int col = 0; col < 17; ++col) {
                const bool set =
                    col == 16 ? code % 3 == 0 && row == 5 : ((code >> (row % 12)) ^ col) % 5 == 0;
                const int px = col + x;
                const int py = row + y;
                if (!set || px < 0 || px >= kGlyphCellWidth || py < 0 || py >= kGlyphCellHeight) continue;
                cell[static_cast<std::size_t>(py * 2 + px / 8)] |= static_cast<uint8_t>(0x80 >> (px % 8));
            }
        }
    }
    int CharWidth(uint8_t byte) override { return byte % 11 + 3; }
    std::string Describe() const override { return "pattern"; }
};

TEST(GlyphFile, DrawsWhatTheFontDrewAtBothPlacesAndKeepsWidths) {
    PatternFont source;
    const std::vector<uint8_t> bytes = MakeGlyphFile(source);
    auto font = GlyphFileFont::Read(bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Describe(), "pattern");
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(font->CharWidth(static_cast<uint8_t>(b)), source.CharWidth(b));
    int compared = 0;
    for (uint16_t code : DrawableCodes()) {
        char raw[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
        std::string_view text = code > 0xFF ? std::string_view(raw, 2) : std::string_view(raw + 1, 1);
        for (int x : {0, -1}) {
            GlyphCell want{};
            GlyphCell got{};
            source.DrawText(want, x, 0, text);
            font->DrawText(got, x, 0, text);
            ASSERT_EQ(got, want) << "code " << std::hex << code << " at x = " << std::dec << x;
            ++compared;
        }
    }
    EXPECT_GT(compared, 20000);
}

TEST(GlyphFile, NamesFilesByHeightWeightAndFaceBytes) {
    EXPECT_EQ(GlyphFileName({16, 700, "Helv"}), "16-700-48656c76.tgf");
    EXPECT_EQ(GlyphFileName({16, 400, ""}), "16-400-.tgf");
    EXPECT_EQ(GlyphFileName({16, 400, "\x82\x6c"}), "16-400-826c.tgf");
}

TEST(GlyphFile, RefusesEveryCutAndDamagedFile) {
    PatternFont source;
    std::vector<uint8_t> bytes = MakeGlyphFile(source);
    // Every length short of the whole (in steps, the file being long) is refused, never read past its end.
    for (std::size_t n = 0; n < bytes.size(); n += n < 400 ? 1 : 997) {
        EXPECT_EQ(GlyphFileFont::Read(std::span(bytes.data(), n)), nullptr) << n;
    }
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[0] = 'X';
    EXPECT_EQ(GlyphFileFont::Read(wrongMagic), nullptr);
    // A cell count other than 1 or 2 in the first character.
    std::vector<uint8_t> badCells = bytes;
    const std::size_t first = 8 + 256 + 2 + std::string("pattern").size() + 4;
    badCells[first + 2] = 3;
    EXPECT_EQ(GlyphFileFont::Read(badCells), nullptr);
    // A count far beyond the characters there.
    std::vector<uint8_t> bigCount = bytes;
    bigCount[first - 1] = 0xFF;
    EXPECT_EQ(GlyphFileFont::Read(bigCount), nullptr);
}

}  // namespace
}  // namespace tavro::platform::fonts

/*
 * Checks the conversion between a 256 x 192 picture, one byte a pixel, and the packed glyph file
 * of one bit a pixel. Single pixels pin the layout first, because a round trip alone would also
 * pass if both directions shared the same wrong order. The later tests then go through pixels and
 * through PNG.
 */
#include "tools/gaiji/gaiji_file.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/picture/png_file.h"

namespace tavro::tools {
namespace {

TEST(GaijiFile, GlyphRowsSitWhereTheEngineReadsThem) {
    // Glyph g of bank b has its top row at b * 3072 + (g / 16) * 512 + (g % 16) * 2, rows 32 bytes apart.
    struct Case {
        int bank;
        int glyph;
        int row;
        int column;  // 0-15 within the glyph
    };
    // The cases reach the first and last columns and both banks. Bank 1, glyph 79, row 3, column 8
    // is pixel (248, 163) and byte 3072 + 2048 + 30 + 96 + 1 = 5247, bit 0x80.
    for (const Case& c : {Case{0, 1, 0, 0}, Case{0, 94, 15, 15}, Case{1, 79, 3, 8}, Case{1, 17, 7, 7}}) {
        std::vector<uint8_t> pixels(kGaijiPictureWidth * kGaijiPictureHeight, 0);
        int x = (c.glyph % 16) * 16 + c.column;
        int y = c.bank * 96 + (c.glyph / 16) * 16 + c.row;
        pixels[static_cast<std::size_t>(y) * kGaijiPictureWidth + x] = 1;
        std::vector<uint8_t> file = GaijiFromPixels(pixels);
        ASSERT_EQ(file.size(), 7168u);
        std::size_t byte = static_cast<std::size_t>(c.bank * 3072 + (c.glyph / 16) * 512 +
                                                    (c.glyph % 16) * 2 + c.row * 32 + c.column / 8);
        // The whole file is scanned, so a stray bit elsewhere fails as well.
        for (std::size_t i = 0; i < file.size(); ++i) {
            EXPECT_EQ(file[i], i == byte ? (0x80 >> (c.column % 8)) : 0) << i;
        }
    }
}

TEST(GaijiFile, PictureRoundTripAndShortFiles) {
    // The fixed seed gives the same picture on each run.
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(kGaijiPictureWidth * kGaijiPictureHeight);
    for (auto& p : pixels) p = random() & 1;
    std::vector<uint8_t> file = GaijiFromPixels(pixels);
    EXPECT_EQ(GaijiToPixels(file), pixels);
    // The bytes after the two banks are not drawn.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 6144, file.end()), std::vector<uint8_t>(1024, 0));
    // 100 bytes hold three full pixel rows of 32 bytes and part of a fourth. Row 10 would start at
    // byte 320, so it must read as 0.
    std::vector<uint8_t> shortFile(file.begin(), file.begin() + 100);
    std::vector<uint8_t> shown = GaijiToPixels(shortFile);
    EXPECT_EQ(shown[0], pixels[0]);
    EXPECT_EQ(shown[kGaijiPictureWidth * 10], 0);
}

TEST(GaijiFile, PngRoundTripAndWrongSize) {
    std::vector<uint8_t> pixels(kGaijiPictureWidth * kGaijiPictureHeight, 0);
    // The pixels lie in rows 0, 3 and 156, so both banks take part.
    pixels[5] = pixels[1000] = pixels[40000] = 1;
    std::vector<uint8_t> file = GaijiFromPixels(pixels);
    std::string error;
    auto png = GaijiToPng(file, &error);
    ASSERT_TRUE(png) << error;
    auto back = GaijiFromPng(*png, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, file);
    // One colour is enough, since the small picture uses index 0 throughout.
    const PngColour palette[] = {{255, 255, 255, 255}};
    std::vector<uint8_t> small(16 * 16, 0);
    auto wrong = EncodeIndexedPng(16, 16, small, palette, &error);
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(GaijiFromPng(*wrong, &error));
    EXPECT_NE(error.find("256 x 192"), std::string::npos);
}

}  // namespace
}  // namespace tavro::tools

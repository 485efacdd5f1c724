// The compressed-picture decoder on streams written by hand, code by code: the colour model, the
// position and length codes, literal mode, the header forms, the palette, transparency and banks, and
// what it does with data that ends early or pictures that do not fit.

#include <gtest/gtest.h>

#include "engine/graphics/image_load.h"
#include "engine/graphics/pi_decoder.h"
#include "graphics/image_fixture.h"

namespace tavro::test {
namespace {

// Decodes into a buffer exactly the picture's size (opaque, bank 0).
Bytes DecodeAlone(const Bytes& file) {
    const PiHeader header = ReadPiHeader(file);
    Bytes out(static_cast<std::size_t>(header.width) * header.height, 0xEE);
    DecodePiPixels(file, header, PixelTarget{out, header.width, 0, 0}, {});
    return out;
}

// Colour codes by rank: 1x for 0-1, 00x for 2-3, 010xx for 4-7, 011xxx for 8-15. Initially the list of
// colour a is a, a - 1, a - 2, ... (modulo 16).
struct StreamCase {
    const char* name;
    uint16_t width;
    uint16_t height;
    const char* bits;
    Bytes expected;
};

class PiStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PiStreamTest, DecodesAsWritten) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(DecodeAlone(HeaderlessPi(c.width, c.height, BitsFromText(c.bits))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PiStreamTest,
    ::testing::Values(
        // First unit 15 (rank 1 of list 0), 14 (rank 1 of list 15) fills the virtual rows. Position 1 for
        // 3 units copies the row above throughout; the first row copies the second virtual row.
        StreamCase{"RowAboveFromVirtualRows", 2, 3, "11 11  01 101", {15, 14, 15, 14, 15, 14}},
        // Position 2 (two rows up) from the first row reaches the first virtual row; position 4 (one up,
        // one left) on a 3-wide picture: 4 back.
        StreamCase{"TwoRowsUpAndUpLeft", 3, 2, "11 11  10 0  111 100", {15, 14, 15, 14, 15, 14}},
        // A length of 1 1 0 1 1 is 7 units: 14 pixels of the virtual pattern (0, 15), then position 1 again
        // is literal mode: 14 (rank 1 of list 15), 13 (rank 1 of list 14), end.
        StreamCase{"LengthSevenThenLiteral",
                   16,
                   1,
                   "10 11  01 11011  01 11 11 0",
                   {0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 14, 13}},
        // Literal (14, 14), (13, 12); then position 0 sees two different pixels before it and copies from
        // 4 back (14, 14); a second position 0 is literal mode although its distance would now be 2.
        StreamCase{"RepeatedPositionZeroIsLiteral",
                   10,
                   1,
                   "11 11  01 0  01 10 10 1 11 11 0  00 0  00 11 11 0",
                   {15, 14, 14, 14, 13, 12, 14, 14, 14, 13}},
        // Position 0 after two equal pixels copies from 2 back (from 4 back it would bring 15, 14 again).
        StreamCase{"PositionZeroAfterEqualPixels",
                   8,
                   1,
                   "11 11  01 0  01 10 10 0  00 100",
                   {15, 14, 14, 14, 14, 14, 14, 14}},
        // Position 3 (one up, one right) on a 4-wide picture is 3 back: the pattern 15 14 15 shifts.
        StreamCase{"UpRightRepeatsAtThreeBack", 4, 2, "11 11  110 110 00", {14, 15, 14, 14, 15, 14, 14, 15}},
        // Ranks 4-7 and 8-15: rank 5 of list 0 (0 15 14 13 12 11 ...) is 11, rank 9 of list 11 is 2; the
        // literal unit after the copy takes rank 4 of list 2 (2 1 0 15 14 ...), 14, and rank 8 of list 14, 6.
        StreamCase{"LongRankCodes", 4, 1, "01001 011001  01 0  01 01000 011000 0", {11, 2, 14, 6}},
        // A unit may straddle two rows of an odd width; the spare pixel after the last row is dropped.
        StreamCase{
            "OddWidthUnitsStraddleRows", 3, 3, "10 11  10 11000  00 0", {0, 15, 0, 15, 0, 15, 0, 15, 0}},
        // Copies no encoder of ours writes, read pixel after pixel: one back on a 2-wide picture (position
        // 3) and on a 1-wide one (position 1) repeat the pixel before; position 0 at the first unit of a
        // 1-wide picture reaches 4 back, before the rows ahead of the picture, where the pattern of those
        // rows goes on.
        StreamCase{"OneBackTwoWide", 2, 2, "11 11  110 0  01 0", {14, 14, 14, 14}},
        StreamCase{"OneBackOneWide", 1, 2, "11 11  01 0", {14, 14}},
        StreamCase{"BeforeTheStreamOneWide", 1, 2, "11 11  00 0", {15, 14}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(PiHeaderTest, MagicCommentFixedHeaderAndExtensionAreSkipped) {
    const Bytes plain = HeaderlessPi(16, 1, BitsFromText("10 11  01 11011  01 11 11 0"), 0x35);
    const Bytes full = WithPiHeader(plain, "a comment", Bytes(300, 'x'));
    const PiHeader header = ReadPiHeader(full);
    EXPECT_TRUE(header.hasMagic);
    EXPECT_EQ(header.commentLength, 9u);
    EXPECT_EQ(header.width, 16);
    EXPECT_EQ(header.height, 1);
    EXPECT_EQ(header.fileColours[15][2], 0x35);
    EXPECT_EQ(DecodeAlone(full), DecodeAlone(plain));
    EXPECT_FALSE(ReadPiHeader(plain).hasMagic);
}

TEST(PiHeaderTest, WithoutMagicTheFirstBytesAreTheWidth) {
    // "Pj" is not the magic: 0x506A is the width.
    Bytes file = HeaderlessPi(0x506A, 2, {});
    const PiHeader header = ReadPiHeader(file);
    EXPECT_FALSE(header.hasMagic);
    EXPECT_EQ(header.width, 0x506A);
    EXPECT_EQ(header.dataOffset, 52u);
}

TEST(PiHeaderTest, ShortFilesReadAsZeros) {
    for (const Bytes& file :
         {Bytes{}, Bytes{'P'}, Bytes{'P', 'i'}, Bytes{'P', 'i', 'x', 'y'}, Bytes{0, 7, 0}}) {
        const PiHeader header = ReadPiHeader(file);
        EXPECT_LE(header.dataOffset, file.size());
        EXPECT_EQ(header.height, 0);
    }
}

struct ColourCase {
    int entry;
    uint8_t red, green, blue;  // file bytes
    uint8_t r, g, b;           // bank colour
};

TEST(PiPaletteTest, UpperFourBitsSpreadAndNudged) {
    const ColourCase cases[] = {
        {0, 0xF0, 0xF0, 0xF0, 254, 254, 255}, {15, 0xF0, 0xF0, 0xF0, 254, 255, 253},
        {8, 0x00, 0x00, 0x00, 0, 1, 1},       {9, 0x0F, 0x8C, 0xFF, 1, 128, 253},
        {3, 0x10, 0x20, 0x3F, 17, 34, 50},    {12, 0xE7, 0x71, 0x00, 225, 112, 2},
    };
    for (const ColourCase& c : cases) {
        Bytes file = HeaderlessPi(1, 1, {});
        file[4 + 3 * c.entry] = c.red;
        file[5 + 3 * c.entry] = c.green;
        file[6 + 3 * c.entry] = c.blue;
        const platform::RgbQuad q = PiBankColour(ReadPiHeader(file), c.entry);
        EXPECT_EQ(q, (platform::RgbQuad{c.b, c.g, c.r, 0})) << "entry " << c.entry;
    }
}

// Data that ends early decodes as if zero bytes followed, and nothing past the bytes is read (the
// sanitizers see to that).
TEST(PiTruncationTest, MissingBitsAreZero) {
    const Bytes full =
        HeaderlessPi(64, 64, BitsFromText("10 11  01 11011  01 11 11 1 011001 01000 0 10 1101"));
    for (std::size_t cut = 0; cut <= full.size(); cut += 3) {
        Bytes shortFile(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes padded = shortFile;
        padded.resize(std::max<std::size_t>(cut, 52) + 5000, 0);
        // The header fields past the end read as 0 too, so compare only where the size survived.
        if (cut < 4) {
            EXPECT_EQ(ReadPiHeader(shortFile).width * ReadPiHeader(shortFile).height, 0);
            continue;
        }
        EXPECT_EQ(DecodeAlone(shortFile), DecodeAlone(padded)) << "cut at " << cut;
    }
}

TEST(PiTruncationTest, EndlessLengthPrefixStopsAtTheLastRow) {
    // Position 1 and a length prefix of a thousand 1 bits: the copy is cut at the picture's end.
    std::string bits = "11 11  01 ";
    bits += std::string(1000, '1');
    const Bytes out = DecodeAlone(HeaderlessPi(6, 3, BitsFromText(bits)));
    EXPECT_EQ(out, (Bytes{15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14}));
}

// The engine's DecodePi: banks, transparency, the palette and the clipping at the page edges.
class DecodePiTest : public ImageFixture {
  protected:
    // 16 x 1: colours 0, 15 seven times, then 14, 13.
    const Bytes picture_ = HeaderlessPi(16, 1, BitsFromText("10 11  01 11011  01 11 11 0"), 0x70);
    const Bytes expected_ = {0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 14, 13};
};

TEST_F(DecodePiTest, TransparentIntoBankTwoKeepsColourZeroPixels) {
    Fill();
    DecodePi(engine_, picture_, PagePos(engine_, 100, 50, 1), 1, 2);
    for (int x = 0; x < 16; ++x) {
        const uint8_t want =
            expected_[x] == 0 ? Filled(1, 100 + x, 50) : static_cast<uint8_t>(32 + expected_[x]);
        EXPECT_EQ(Pixel(1, 100 + x, 50), want) << x;
    }
    EXPECT_EQ(Pixel(1, 99, 50), Filled(1, 99, 50));
    EXPECT_EQ(Pixel(1, 116, 50), Filled(1, 116, 50));
    EXPECT_EQ(Pixel(1, 100, 51), Filled(1, 100, 51));
}

TEST_F(DecodePiTest, OpaqueWritesColourZeroAndUsesOnlyTheLowBankBits) {
    Fill();
    DecodePi(engine_, picture_, PagePos(engine_, 0, 399, 2), 0, 0x13);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(2, x, 399), 48 + expected_[x]) << x;
    // Bank 3's entries got the colours; the others kept theirs.
    EXPECT_EQ(engine_.screen.targetPalette[48], PiBankColour(ReadPiHeader(picture_), 0));
    EXPECT_EQ(engine_.screen.targetPalette[63], PiBankColour(ReadPiHeader(picture_), 15));
    EXPECT_EQ(engine_.screen.targetPalette[47], platform::RgbQuad{});
    EXPECT_EQ(engine_.screen.targetPalette[64], platform::RgbQuad{});
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 16);
    EXPECT_EQ(engine_.screen.image.lastImageHeight, 1);
}

struct ClipCase {
    const char* name;
    uint16_t x, y;
    int firstVisible;  // picture columns 0 .. that are drawn, from the left
    int visibleCount;
};

TEST_F(DecodePiTest, ClipsAtThePageEdges) {
    const ClipCase cases[] = {
        {"RightEdge", 630, 10, 0, 10},
        {"PastTheRight", 640, 10, 0, 0},
        {"BelowTheLastRow", 0, 400, 0, 0},
        {"FarAway", 65535, 65535, 0, 0},
    };
    for (const ClipCase& c : cases) {
        Fill();
        DecodePi(engine_, picture_, PagePos(engine_, c.x, c.y, 0), 0, 1);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < engine_.blocks.pageBlock.size(); ++i) {
            if (engine_.blocks.pageBlock[i] != static_cast<uint8_t>(250 + i % 6)) ++changed;
        }
        EXPECT_EQ(changed, static_cast<std::size_t>(c.visibleCount)) << c.name;
        for (int k = 0; k < c.visibleCount; ++k) {
            EXPECT_EQ(Pixel(0, c.x + k, c.y), 16 + expected_[c.firstVisible + k]) << c.name << " " << k;
        }
        // The size is the picture's, not the drawn part's.
        EXPECT_EQ(engine_.screen.image.lastImageWidth, 16) << c.name;
    }
}

// Far wider than the format's 640: the page shows the first 640 columns of each row, and nothing else
// changes. One copy of the row above (the second virtual row) fills the whole picture.
TEST_F(DecodePiTest, APictureOf65535ColumnsIsClippedToThePage) {
    const Bytes file = HeaderlessPi(65535, 2, BitsFromText("11 11  01 111111111111111 0 111111111111111"));
    Fill();
    DecodePi(engine_, file, PagePos(engine_, 0, 0, 0), 0, 1);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Row 0 copies the second virtual row, whose colours alternate from its start at W (odd);
            // row 1 copies row 0.
            const uint8_t want =
                y < 2 ? static_cast<uint8_t>(16 + ((1 + x) % 2 == 0 ? 15 : 14)) : Filled(0, x, y);
            ASSERT_EQ(Pixel(0, x, y), want) << x << "," << y;
        }
    }
    for (int page = 1; page < 3; ++page) EXPECT_EQ(Pixel(page, 0, 0), Filled(page, 0, 0));
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 65535);
}

TEST_F(DecodePiTest, EmptyAndZeroSizedPicturesDrawNothingButSetTheirColours) {
    for (const Bytes& file :
         {Bytes{}, HeaderlessPi(0, 5, BitsFromText("1111")), HeaderlessPi(5, 0, {}, 0xF0)}) {
        Fill();
        DecodePi(engine_, file, PagePos(engine_, 0, 0, 0), 0, 4);
        EXPECT_EQ(Pixel(0, 0, 0), Filled(0, 0, 0));
        EXPECT_EQ(engine_.screen.image.lastImageWidth * engine_.screen.image.lastImageHeight, 0);
        EXPECT_EQ(engine_.screen.targetPalette[64], PiBankColour(ReadPiHeader(file), 0));
    }
}

TEST_F(DecodePiTest, NoPageBlockNoWrites) {
    engine_.blocks.pageBlock.clear();
    DecodePi(engine_, picture_, PagePos(engine_, 0, 0, 0), 0, 1);
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 16);
}

}  // namespace
}  // namespace tavro::test

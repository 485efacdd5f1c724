// The picture converter's encoder against the engine's decoder: every picture comes back exactly, at
// every size from one pixel to a full screen, with and without the header, drawn opaque or transparent
// into any bank and any place of a page; and the encoder finds what each position code is for.

#include <gtest/gtest.h>

#include <random>

#include "engine/graphics/image_load.h"
#include "engine/graphics/pi_decoder.h"
#include "graphics/image_fixture.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test {
namespace {

using tools::EncodePi;
using tools::IndexedPicture;
using tools::PiEncodeOptions;

IndexedPicture MakePicture(int width, int height, Pattern pattern, uint32_t seed) {
    IndexedPicture p;
    p.width = static_cast<uint16_t>(width);
    p.height = static_cast<uint16_t>(height);
    p.pixels = MakePixels(width, height, pattern, seed);
    for (int e = 0; e < 16; ++e)
        p.colours[e] = {static_cast<uint8_t>(e * 16), static_cast<uint8_t>(255 - e), 0x40};
    return p;
}

Bytes Encode(const IndexedPicture& p, bool magic = true) {
    PiEncodeOptions options;
    options.magic = magic;
    options.comment = magic ? "round trip" : "";
    std::string error;
    auto file = EncodePi(p, options, &error);
    EXPECT_TRUE(file) << error;
    return file.value_or(Bytes{});
}

Bytes Decode(const Bytes& file) {
    const PiHeader header = ReadPiHeader(file);
    Bytes out(static_cast<std::size_t>(header.width) * header.height, 0xEE);
    DecodePiPixels(file, header, PixelTarget{out, header.width, 0, 0}, {});
    return out;
}

struct SizeCase {
    int width;
    int height;
    Pattern pattern;
};

class PiRoundTripTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PiRoundTripTest, DecodesToTheSamePixels) {
    const SizeCase& c = GetParam();
    const IndexedPicture p =
        MakePicture(c.width, c.height, c.pattern, static_cast<uint32_t>(c.width * 7919 + c.height));
    for (bool magic : {true, false}) {
        const Bytes file = Encode(p, magic);
        const PiHeader header = ReadPiHeader(file);
        ASSERT_EQ(header.hasMagic, magic);
        ASSERT_EQ(header.width, c.width);
        ASSERT_EQ(header.height, c.height);
        EXPECT_EQ(header.fileColours, p.colours);
        EXPECT_EQ(Decode(file), p.pixels)
            << c.width << "x" << c.height << (magic ? " with" : " without") << " magic";
    }
}

std::vector<SizeCase> SizeCases() {
    std::vector<SizeCase> cases = {
        {1, 1, Pattern::kNoise},        {2, 1, Pattern::kNoise},        {1, 2, Pattern::kNoise},
        {1, 400, Pattern::kNoise},      {1, 37, Pattern::kFewColours},  {640, 1, Pattern::kNoise},
        {3, 3, Pattern::kNoise},        {2, 2, Pattern::kFlat},         {5, 9, Pattern::kDiagonal},
        {640, 400, Pattern::kNoise},    {640, 400, Pattern::kDithered}, {640, 400, Pattern::kFlat},
        {639, 399, Pattern::kSparse},   {641, 3, Pattern::kStripes},    {17, 33, Pattern::kFewColours},
        {320, 200, Pattern::kDiagonal}, {4, 100, Pattern::kStripes},    {100, 4, Pattern::kDithered},
    };
    // Sizes drawn at random from a fixed seed, over every pattern.
    std::mt19937 rng(20240611);
    const Pattern patterns[] = {Pattern::kNoise,    Pattern::kFewColours, Pattern::kStripes,
                                Pattern::kDithered, Pattern::kDiagonal,   Pattern::kFlat,
                                Pattern::kSparse};
    for (int i = 0; i < 42; ++i) {
        const int w = 1 + static_cast<int>(rng() % (i % 3 == 0 ? 640 : 48));
        const int h = 1 + static_cast<int>(rng() % (i % 3 == 0 ? 120 : 40));
        cases.push_back({w, h, patterns[i % 7]});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PiRoundTripTest, ::testing::ValuesIn(SizeCases()));

// Into the engine: a bank, transparency and a place on a page, clipped at its edges.
class PiEngineRoundTripTest : public ImageFixture {};

TEST_F(PiEngineRoundTripTest, DrawsIntoBanksOpaqueOrTransparentAndClips) {
    struct Place {
        uint16_t x, y, page, bank, transparent;
        int width, height;
    };
    const Place places[] = {
        {0, 0, 0, 1, 0, 640, 400},  {13, 7, 1, 2, 1, 100, 50}, {600, 380, 2, 15, 0, 100, 50},
        {0, 390, 1, 0, 1, 640, 30}, {639, 0, 0, 5, 1, 3, 400}, {0, 0, 2, 7, 0, 700, 10},
    };
    for (const Place& at : places) {
        const IndexedPicture p = MakePicture(at.width, at.height, Pattern::kSparse, at.x + at.y);
        const Bytes file = Encode(p);
        Fill();
        DecodePi(engine_, file, PagePos(engine_, at.x, at.y, at.page), at.transparent, at.bank);
        std::size_t written = 0;
        for (int y = 0; y < at.height; ++y) {
            for (int x = 0; x < at.width; ++x) {
                if (at.x + x >= 640 || at.y + y >= 400) continue;
                const uint8_t colour = p.pixels[static_cast<std::size_t>(y) * at.width + x];
                const uint8_t want = at.transparent && colour == 0
                                         ? Filled(at.page, at.x + x, at.y + y)
                                         : static_cast<uint8_t>(16 * at.bank + colour);
                ASSERT_EQ(Pixel(at.page, at.x + x, at.y + y), want) << x << "," << y;
                ++written;
            }
        }
        // Nothing else on any page changed.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < engine_.blocks.pageBlock.size(); ++i) {
            if (engine_.blocks.pageBlock[i] != static_cast<uint8_t>(250 + i % 6)) ++changed;
        }
        EXPECT_LE(changed, written);
        EXPECT_EQ(engine_.screen.image.lastImageWidth, at.width);
        EXPECT_EQ(engine_.screen.image.lastImageHeight, at.height);
    }
}

// Pictures that only one kind of copy makes small: an encoder that left a position code, long lengths or
// literal mode out would need several times the bytes.
struct PositionCase {
    const char* name;
    int width, height;
    std::size_t maxBytes;
};

Bytes StructuredPixels(const std::string& name, int w, int h) {
    std::mt19937 rng(7);
    Bytes p(static_cast<std::size_t>(w) * h);
    Bytes rowA(w), rowB(w);
    for (int x = 0; x < w; ++x) {
        rowA[x] = static_cast<uint8_t>(rng() & 15);
        rowB[x] = static_cast<uint8_t>(rng() & 15);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v = 0;
            if (name == "RowAbove") v = rowA[x];                    // position 1
            if (name == "TwoRowsUp") v = (y & 1 ? rowB : rowA)[x];  // position 2
            if (name == "UpRight") v = rowA[(x + y) % w];           // position 3
            if (name == "UpLeft") v = rowA[(x + w - y % w) % w];    // position 4
            // Rows of a 4-pixel pattern whose neighbours differ, so position 0 copies from 4 back.
            if (name == "FourBack") {
                const uint8_t pattern[4] = {static_cast<uint8_t>(y % 16), static_cast<uint8_t>((y + 1) % 16),
                                            static_cast<uint8_t>((3 * y) % 16),
                                            static_cast<uint8_t>((3 * y + 5) % 16)};
                v = pattern[x % 4];
            }
            // Rows of one colour each, so position 0 copies from 2 back.
            if (name == "TwoBack") v = static_cast<uint8_t>((5 * y) % 16);
            p[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    return p;
}

TEST(PiEncoderTest, UsesEveryPositionWhereItPays) {
    const PositionCase cases[] = {
        // Each row of the diagonal ones and the position-0 ones needs a few codes of its own: at its ends
        // the copy that serves the rest of the row does not match.
        {"RowAbove", 640, 400, 600}, {"TwoRowsUp", 640, 400, 1100}, {"UpRight", 640, 400, 4000},
        {"UpLeft", 640, 400, 4000},  {"FourBack", 640, 400, 4000},  {"TwoBack", 640, 400, 4000},
    };
    for (const PositionCase& c : cases) {
        IndexedPicture p;
        p.width = static_cast<uint16_t>(c.width);
        p.height = static_cast<uint16_t>(c.height);
        p.pixels = StructuredPixels(c.name, c.width, c.height);
        const Bytes file = Encode(p, false);
        EXPECT_EQ(Decode(file), p.pixels) << c.name;
        // Header (52 bytes), the first rows as literals (about 5 bits a pixel) and then little more; as
        // literals throughout they would take some 150000 bytes.
        EXPECT_LE(file.size(), 52 + c.maxBytes) << c.name;
    }
}

TEST(PiEncoderTest, RefusesWhatTheFormatCannotHold) {
    std::string error;
    IndexedPicture empty;
    EXPECT_FALSE(EncodePi(empty, {}, &error));
    EXPECT_FALSE(error.empty());

    IndexedPicture wrongCount = MakePicture(4, 4, Pattern::kNoise, 1);
    wrongCount.pixels.pop_back();
    EXPECT_FALSE(EncodePi(wrongCount, {}, &error));

    IndexedPicture tooManyColours = MakePicture(4, 4, Pattern::kNoise, 1);
    tooManyColours.pixels[5] = 16;
    EXPECT_FALSE(EncodePi(tooManyColours, {}, &error));

    PiEncodeOptions zeroInComment;
    zeroInComment.comment = std::string("a\0b", 3);
    EXPECT_FALSE(EncodePi(MakePicture(4, 4, Pattern::kNoise, 1), zeroInComment, &error));
}

TEST(PiEncoderTest, CommentGoesIntoTheHeader) {
    PiEncodeOptions options;
    options.comment = "made by hand";
    auto file = EncodePi(MakePicture(8, 8, Pattern::kStripes, 2), options);
    ASSERT_TRUE(file);
    const PiHeader header = ReadPiHeader(*file);
    EXPECT_EQ(
        std::string(file->begin() + static_cast<std::ptrdiff_t>(header.commentOffset),
                    file->begin() + static_cast<std::ptrdiff_t>(header.commentOffset + header.commentLength)),
        "made by hand");
}

}  // namespace
}  // namespace tavro::test

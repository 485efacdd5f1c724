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

// A plain decoder of the format that notes every copy: how far back it reads and where its source begins,
// counted from the first pixel of the two rows before the picture. A pixel that a copy takes from before
// that start is unknown (-1), so such a file need not decode right here.
struct StrictDecode {
    std::vector<int> pixels;
    std::vector<std::pair<int64_t, int64_t>> copies;  // distance, first source pixel
};

StrictDecode DecodeStrictly(const Bytes& file) {
    const PiHeader header = ReadPiHeader(file);
    const int64_t w = header.width;
    const int64_t total = w * header.height;
    std::size_t bit = 8 * header.dataOffset;
    auto next = [&]() -> int {
        const std::size_t byte = bit / 8;
        const int v = byte < file.size() ? (file[byte] >> (7 - bit % 8)) & 1 : 0;
        ++bit;
        return v;
    };
    auto bits = [&](int count) {
        int v = 0;
        for (int i = 0; i < count; ++i) v = 2 * v + next();
        return v;
    };
    pi::ColourLists lists;
    auto colour = [&](int a) {
        int i;
        if (next()) {
            i = next();
        } else if (!next()) {
            i = 2 + next();
        } else {
            i = next() ? 8 + bits(3) : 4 + bits(2);
        }
        return static_cast<int>(lists.Take(a, i));
    };
    const int64_t end = 2 * w + total + (total & 1);
    std::vector<int> s(static_cast<std::size_t>(end), -1);
    const int first = colour(0);
    const int second = colour(first);
    for (int64_t i = 0; i < 2 * w; ++i) s[i] = i & 1 ? second : first;
    StrictDecode out;
    int64_t cur = 2 * w;
    int previous = -1;
    while (cur < end) {
        int position;
        if (!next()) {
            position = next();
        } else {
            position = next() ? 3 + next() : 2;
        }
        if (position == previous) {
            do {
                s[cur] = colour(s[cur - 1] & 15);
                s[cur + 1] = colour(s[cur]);
                cur += 2;
            } while (next() && cur < end);
            previous = -1;
            continue;
        }
        previous = position;
        const int64_t distances[] = {s[cur - 1] == s[cur - 2] ? 2 : 4, w, 2 * w, w - 1, w + 1};
        const int64_t distance = distances[position];
        int64_t units = 1;
        if (next()) {
            int k = 1;
            while (next() && k < 30) ++k;
            units = (int64_t{1} << k) + bits(k);
        }
        out.copies.push_back({distance, cur - distance});
        for (int64_t j = 0; j < 2 * units && cur < end; ++j, ++cur)
            s[cur] = distance > 0 && cur - distance >= 0 ? s[cur - distance] : -1;
    }
    out.pixels.assign(s.begin() + 2 * w, s.begin() + 2 * w + total);
    return out;
}

// Pictures one or two pixels wide are where a copy could come from one pixel back (position 1 of the
// first, position 3 of the second) or from before the rows ahead of the picture (4 back at the first unit
// of a one-wide picture). Decoders differ there, so the encoder uses neither.
TEST(PiEncoderTest, WritesOnlyCopiesEveryDecoderReadsAlike) {
    const Pattern patterns[] = {Pattern::kNoise,    Pattern::kFewColours, Pattern::kStripes,
                                Pattern::kDithered, Pattern::kDiagonal,   Pattern::kFlat,
                                Pattern::kSparse};
    for (const int width : {1, 2, 3, 5, 16}) {
        for (const int height : {1, 2, 3, 7, 64, 301}) {
            for (const Pattern pattern : patterns) {
                IndexedPicture p = MakePicture(width, height, pattern, static_cast<uint32_t>(width + height));
                const Bytes file = Encode(p);
                const StrictDecode strict = DecodeStrictly(file);
                for (const auto& [distance, source] : strict.copies) {
                    ASSERT_GE(distance, 2)
                        << width << "x" << height << " pattern " << static_cast<int>(pattern);
                    ASSERT_GE(source, 0)
                        << width << "x" << height << " pattern " << static_cast<int>(pattern);
                }
                const std::vector<int> want(p.pixels.begin(), p.pixels.end());
                EXPECT_EQ(strict.pixels, want) << width << "x" << height;
                EXPECT_EQ(Decode(file), p.pixels) << width << "x" << height;
            }
        }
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

    for (const std::string& comment : {std::string("a\0b", 3), std::string("a\x1A"
                                                                           "b")}) {
        PiEncodeOptions options;
        options.comment = comment;
        EXPECT_FALSE(EncodePi(MakePicture(4, 4, Pattern::kNoise, 1), options, &error));
    }
}

// The comment ends with 0x1A, where other readers of the format stop, and then the 0 byte where the
// engine's reader stops.
TEST(PiEncoderTest, CommentGoesIntoTheHeaderWithItsTerminator) {
    PiEncodeOptions options;
    options.comment = "made by hand";
    auto file = EncodePi(MakePicture(8, 8, Pattern::kStripes, 2), options);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->begin(), file->begin() + 16), std::string("Pimade by hand\x1A\0", 16));
    const PiHeader header = ReadPiHeader(*file);
    EXPECT_EQ(header.width, 8);
    EXPECT_EQ(header.height, 8);
}

}  // namespace
}  // namespace tavro::test

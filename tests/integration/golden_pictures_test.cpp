// Golden screens of the image-load command: 8-bit BMP pictures stored either way up, taller than the
// page, with their colours shown (mode 3) or only kept (mode 2); compressed pictures with and without the
// "Pi" magic in several colour banks, opaque and transparent, with their colours shown (mode 1) or only
// kept (mode 0).

#include <gtest/gtest.h>

#include <cmath>

#include "integration/golden_screen.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test::golden {
namespace {

// A picture whose way up is plain to see: a light triangle in the top-left corner over bands that grow
// brighter downwards, each band of 16 rows in one colour bank after another.
Bytes Oriented(int width, int height) {
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool triangle = x + 2 * y < width / 2;
            const int bank = 2 + (y / 16) % 8;
            const int low = triangle ? 15 : 1 + (y % 16) * 10 / 15 + (x / 8) % 2;
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(16 * bank + low);
        }
    }
    return pixels;
}

// The same colours with red and blue swapped: a picture loaded in mode 2 keeps them without showing them.
Rgb Swapped(int i) {
    const Rgb c = BankColour(i);
    return {c.blue, c.green, c.red};
}

TEST(GoldenScreen, BmpPictures) {
    Script s;
    s(Op::ClearPage);
    // The same 240 x 192 picture stored top row first and bottom row first: both show it the right way up.
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("topdown.bmp"), 0, 0});
    s(Op::LoadImage, {240, 0, 2, 0, s.Name("bottomup.bmp"), 0, 0});
    // 480 rows stored bottom row first: only the bottom 400 are shown.
    s(Op::LoadImage, {480, 0, 2, 0, s.Name("tall.bmp"), 0, 0});
    // 300 rows stored top row first at y 200: the page ends after 200 of them.
    s(Op::LoadImage, {0, 200, 2, 0, s.Name("deep.bmp"), 0, 0});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "topdown.bmp", BmpFile(240, 192, Oriented(240, 192), BankColour, false));
    Place(game, "bottomup.bmp", BmpFile(240, 192, Oriented(240, 192), Swapped, true));
    Place(game, "tall.bmp", BmpFile(160, 480, Oriented(160, 480), Swapped, true));
    Place(game, "deep.bmp", BmpFile(480, 300, Oriented(480, 300), Swapped, false));
    ExpectGoldenScreen("bmp", RunAndDump(game, "bmp"));
}

// Rings of the sixteen colours, colour 0 among them.
Bytes Rings(int width, int height) {
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - width / 2.0, y - height / 2.0);
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<uint8_t>(static_cast<int>(d / 5) % 16);
        }
    }
    return pixels;
}

// Sixteen colours from dark to light in one hue; only the upper 4 bits of each byte count.
std::array<Rgb, 16> Ramp(int red, int green, int blue) {
    std::array<Rgb, 16> palette;
    for (int e = 0; e < 16; ++e) {
        palette[static_cast<std::size_t>(e)] = {static_cast<uint8_t>(red * e / 15 << 4),
                                                static_cast<uint8_t>(green * e / 15 << 4),
                                                static_cast<uint8_t>(blue * e / 15 << 4)};
    }
    return palette;
}

// The picture tool's encoder, which copies wherever it can; PiFile spells every pixel out instead.
std::string Encoded(int width, int height, const Bytes& pixels, const std::array<Rgb, 16>& palette) {
    tools::IndexedPicture picture;
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.pixels = pixels;
    for (std::size_t e = 0; e < 16; ++e)
        picture.colours[e] = {palette[e].red, palette[e].green, palette[e].blue};
    tools::PiEncodeOptions options;
    options.comment = "golden";
    const auto file = tools::EncodePi(picture, options);
    EXPECT_TRUE(file.has_value());
    return file ? std::string(file->begin(), file->end()) : std::string();
}

TEST(GoldenScreen, CompressedPictures) {
    const Bytes rings = Rings(192, 144);
    Script s;
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("back.bmp"), 0, 0});
    // Opaque into bank 2, its colours shown.
    s(Op::LoadImage, {16, 16, 1, 0, s.Name("magic.g"), 0, 2});
    // Without the magic, transparent into bank 3: colour 0 lets the background through.
    s(Op::LoadImage, {224, 16, 1, 0, s.Name("bare.g"), 1, 3});
    // Into bank 4 in mode 0: the colours are kept, the screen shows what bank 4 had.
    s(Op::LoadImage, {432, 16, 0, 0, s.Name("magic.g"), 0, 4});
    // Into bank 1, the text colours, transparently; into bank 14 at an odd position; into bank 13 across
    // the page's right and bottom edges.
    s(Op::LoadImage, {16, 200, 1, 0, s.Name("text.g"), 1, 1});
    s(Op::LoadImage, {221, 203, 1, 0, s.Name("bare.g"), 0, 14});
    s(Op::LoadImage, {520, 300, 1, 0, s.Name("text.g"), 0, 13});
    s(Op::End);

    SampleGame game(s.Words());
    const Bytes back = [] {
        Bytes pixels(640 * 400);
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                pixels[static_cast<std::size_t>(y) * 640 + x] =
                    static_cast<uint8_t>(16 * 11 + 1 + (x / 16 + y / 16) % 2 * 6);
            }
        }
        return pixels;
    }();
    Place(game, "back.bmp", BmpFile(640, 400, back, BankColour, true));
    Place(game, "magic.g", Encoded(192, 144, rings, Ramp(15, 9, 3)));
    Place(game, "bare.g", PiFile(192, 144, rings, Ramp(4, 10, 15), false));
    Place(game, "text.g", Encoded(192, 144, rings, Ramp(15, 4, 12)));
    ExpectGoldenScreen("pi", RunAndDump(game, "pi"));
}

}  // namespace
}  // namespace tavro::test::golden

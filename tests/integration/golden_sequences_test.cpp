// Golden screens of the two closing sequences, from pictures made here: the first with its band of
// picture rising under the caption, partly in and at the top, and the last stage's picture left on the
// screen at the end; the second with a stage's picture beside the rising block, and the last picture with
// its narrow block stopped part of the way up.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "integration/golden_screen.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test::golden {
namespace {

// The pictures are compressed by the picture tool's encoder: the sequences read at most a buffer's worth of
// a file, which a picture spelt out pixel by pixel would pass.
std::string Encoded(int width, int height, const Bytes& pixels, const std::array<Rgb, 16>& palette) {
    tools::IndexedPicture picture;
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.pixels = pixels;
    for (int i = 0; i < 16; ++i) {
        const Rgb& c = palette[static_cast<std::size_t>(i)];
        picture.colours[static_cast<std::size_t>(i)] = {c.red, c.green, c.blue};
    }
    auto bytes = tools::EncodePi(picture, {});
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A picture of 16 colours: rings around a centre that moves with `seed`, over diagonal bands.
std::string Rings(int width, int height, int seed) {
    Bytes pixels(static_cast<std::size_t>(width) * height);
    const int cx = width / 2 + (seed * 37) % (width / 3 + 1) - width / 6;
    const int cy = height / 2 + (seed * 23) % (height / 3 + 1) - height / 6;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int d = static_cast<int>(std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy))));
            const int band = ((x + y + seed * 8) / 24) % 4;
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<uint8_t>(d < height / 3 ? 8 + (d / 6) % 8 : 1 + band);
        }
    }
    std::array<Rgb, 16> palette{};
    for (int i = 0; i < 16; ++i) {
        palette[static_cast<std::size_t>(i)] = {static_cast<uint8_t>((i * 50 + seed * 30) % 256),
                                                static_cast<uint8_t>((i * 90 + 40) % 256),
                                                static_cast<uint8_t>((255 - i * 16 + seed * 20) % 256)};
    }
    return Encoded(width, height, pixels, palette);
}

// A caption: a bright block with a dark border and colour 0 (left out) around its rounded corners.
std::string Caption(int width, int height) {
    Bytes pixels(static_cast<std::size_t>(width) * height, 15);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
            uint8_t& p = pixels[static_cast<std::size_t>(y) * width + x];
            if (edge < 3) p = 2;
            if ((x < 6 || x >= width - 6) && (y < 6 || y >= height - 6) && edge < 2) p = 0;
            if (edge >= 8 && (x / 8 + y / 8) % 3 == 0) p = 9;
        }
    }
    std::array<Rgb, 16> palette{};
    for (int i = 0; i < 16; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17),
                                                200};
    return PiFile(width, height, pixels, palette, true);
}

std::string Config(const SampleGame& game, const std::string& id) {
    return "[TAVRO]\r\nGame=" + id + "\r\n[" + id +
           "]\r\nMoji=1\r\nAngou=0\r\nSaveDir=" + (game.gameDir() / "save").string() + "/\r\n";
}

TEST(GoldenScreen, FirstClosingSequence) {
    Script s;
    s(Op::PlaySequence);
    s(Op::End);
    SampleGame game(s.Words());
    game.SetConfig(Config(game, "VELE"));
    std::filesystem::create_directories(game.gameDir() / "end");
    const int widths[11] = {176, 128, 200, 112, 144, 168, 216, 216, 128, 216, 8};
    const int heights[11] = {64, 72, 96, 104, 96, 104, 72, 96, 96, 64, 8};
    for (int k = 0; k < 11; ++k) {
        const std::string letter(1, static_cast<char>('A' + k));
        Place(game, "end/0" + letter + ".g", Caption(widths[k], heights[k]));
        Place(game, "end/1" + letter + ".g", Rings(640, 320, k));
    }
    // A stage takes 360 steps of 2 ticks (11.5 s): stage 1 partly in, at the top, and stage 2 leaving.
    Place(game, "input.txt", "4000 dump rising.bmp\n9000 dump top.bmp\n21000 dump leaving.bmp\n");
    const auto dump =
        RunAndDump(game, "sequence_a", {"--input", (game.gameDir() / "input.txt").string()}, 200000);
    ExpectGoldenScreen("sequence_a_rising", game.gameDir() / "rising.bmp");
    ExpectGoldenScreen("sequence_a_top", game.gameDir() / "top.bmp");
    ExpectGoldenScreen("sequence_a_leaving", game.gameDir() / "leaving.bmp");
    ExpectGoldenScreen("sequence_a_end", dump);
}

TEST(GoldenScreen, SecondClosingSequence) {
    Script s;
    s.Set(336, 3);
    s(Op::PlaySequence);
    s(Op::End);
    SampleGame game(s.Words());
    game.SetConfig(Config(game, "KWOE"));
    Place(game, "91.g", Rings(640, 400, 20));
    for (int k = 0; k < 5; ++k) Place(game, "3" + std::to_string(k) + ".g", Rings(272, 300, 30 + k));
    Place(game, "90.g", Rings(640, 400, 40));
    // A stage: 16 fade steps, then the block's 400 rows and its 208 leaving, a step each 2 ticks.
    Place(game, "input.txt", "5000 dump rising.bmp\n");
    const auto dump =
        RunAndDump(game, "sequence_b", {"--input", (game.gameDir() / "input.txt").string()}, 200000);
    ExpectGoldenScreen("sequence_b_rising", game.gameDir() / "rising.bmp");
    ExpectGoldenScreen("sequence_b_end", dump);
}

}  // namespace
}  // namespace tavro::test::golden

// Golden screens of the pattern dissolve and of the text-colour fades.

#include <gtest/gtest.h>

#include <cmath>

#include "integration/golden_screen.h"

namespace tavro::test::golden {
namespace {

Bytes Picture(int width, int height, const std::function<uint8_t(int x, int y)>& index) {
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = index(x, y);
    }
    return pixels;
}

// ---- Dissolve ----

TEST(GoldenScreen, DissolveToItsLastFrame) {
    // Five pattern cells: cell j selects the pixels on the diagonal (k + r) mod 8 = j, so the frames
    // together copy five diagonals of every eight. Odd indices mark the pixels to copy.
    const Bytes cells =
        Picture(40, 8, [](int x, int y) { return static_cast<uint8_t>((x % 8 + y) % 8 == x / 8 ? 33 : 34); });
    // The picture dissolved in: rings; the one under it: the bands of the background.
    const Bytes rings = Picture(640, 400, [](int x, int y) {
        const double d = std::hypot(x - 320.0, y - 200.0);
        return static_cast<uint8_t>(16 * (6 + static_cast<int>(d / 24) % 4) + 1 +
                                    static_cast<int>(d) % 24 * 14 / 23);
    });
    const Bytes bands =
        Picture(640, 400, [](int x, int y) { return static_cast<uint8_t>(16 * (2 + x / 160) + 1 + y / 27); });

    Script s;
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("bands.bmp"), 0, 0});
    s(Op::LoadImage, {0, 0, 2, 1, s.Name("cells.bmp"), 0, 0});
    // Five cells built, four counted: the last of the frames 0-4 uses the fifth cell.
    s(Op::SetPatternSet, {0, 5});
    s(Op::SetPatternSet, {0, 4});
    s(Op::LoadImage, {0, 0, 2, 1, s.Name("rings.bmp"), 0, 0});
    // 320 x 240 pixels from (32, 40) of page 1 to (80, 80) of page 0, a frame every 2 ticks.
    s(Op::Dissolve, {4, 40, 40, 240, 10, 80, 0, 2});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "bands.bmp", BmpFile(640, 400, bands, BankColour, true));
    Place(game, "cells.bmp", BmpFile(40, 8, cells, BankColour, true));
    Place(game, "rings.bmp", BmpFile(640, 400, rings, BankColour, false));
    ExpectGoldenScreen("dissolve", RunAndDump(game, "dissolve"));
}

// ---- Fades of the text colours ----

// Sixteen bands of the text colours 16-31 above sixteen bands of 32-47, which the fades leave alone.
Bytes TextColourBands() {
    return Picture(640, 400, [](int x, int y) { return static_cast<uint8_t>((y < 200 ? 16 : 32) + x / 40); });
}

// Colours 16-31 and 32-47 go round the colour circle; `shift` turns the circle.
Rgb Rainbow(int i, double shift) {
    if (i < 16 || i >= 48) return BankColour(i);
    const double hue = std::fmod((i % 16) / 16.0 + shift, 1.0) * 6.0;
    const double f = hue - std::floor(hue);
    double r = 0;
    double g = 0;
    double b = 0;
    switch (static_cast<int>(hue)) {
        case 0:
            r = 1, g = f;
            break;
        case 1:
            r = 1 - f, g = 1;
            break;
        case 2:
            g = 1, b = f;
            break;
        case 3:
            g = 1 - f, b = 1;
            break;
        case 4:
            r = f, b = 1;
            break;
        default:
            r = 1, b = 1 - f;
            break;
    }
    auto level = [](double v) { return static_cast<uint8_t>(40 + v * 215); };
    return {level(r), level(g), level(b)};
}

std::string BandsFile(double shift) {
    return BmpFile(
        640, 400, TextColourBands(), [shift](int i) { return Rainbow(i, shift); }, true);
}

struct FadeCase {
    const char* golden;
    int direction;
};

class GoldenFadeOut : public ::testing::TestWithParam<FadeCase> {};

// Entries 18 and 25 are taken out of the fade: they keep their colours.
TEST_P(GoldenFadeOut, BringsTheMaskedTextColoursToTheirEnd) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("bands.bmp"), 0, 0});
    s(Op::ToggleFadeEntry, {2});
    s(Op::ToggleFadeEntry, {9});
    s(Op::FadeOut, {GetParam().direction, 1});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "bands.bmp", BandsFile(0));
    ExpectGoldenScreen(GetParam().golden, RunAndDump(game, GetParam().golden));
}

INSTANTIATE_TEST_SUITE_P(GoldenScreen, GoldenFadeOut,
                         ::testing::Values(FadeCase{"fade_out_dark", 0}, FadeCase{"fade_out_light", 1}),
                         [](const auto& info) { return std::string(info.param.golden); });

// Out to black, then in to colours that a second picture left in the target palette without showing
// them. Entry 19 is taken out of the fade-in: it stays black during the steps and takes its target only
// with the others at the end. Entries 32-47 are not text colours: they keep the first picture's colours.
Script FadeInScript(int ticksPerStep) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("bands.bmp"), 0, 0});
    s(Op::FadeOut, {0, 0});
    s(Op::ToggleFadeEntry, {3});
    s(Op::LoadImage, {0, 0, 2, 2, s.Name("turned.bmp"), 0, 0});
    s(Op::FadeIn, {0, ticksPerStep});
    s(Op::End);
    return s;
}

TEST(GoldenScreen, FadeInEndsWithEveryTextColourAtItsTarget) {
    SampleGame game(FadeInScript(1).Words());
    Place(game, "bands.bmp", BandsFile(0));
    Place(game, "turned.bmp", BandsFile(0.5));
    ExpectGoldenScreen("fade_in", RunAndDump(game, "fade_in"));
}

// Seven and a half steps of 20 ticks into the fade-in, which starts a few passes into the run.
TEST(GoldenScreen, FadeInHalfWay) {
    SampleGame game(FadeInScript(20).Words());
    Place(game, "bands.bmp", BandsFile(0));
    Place(game, "turned.bmp", BandsFile(0.5));
    const std::filesystem::path half = game.gameDir() / "fade_half.bmp";
    WriteFile(game.gameDir() / "input.txt", "2450 dump " + half.string() + "\n");
    RunAndDump(game, "fade_in_end", {"--input", (game.gameDir() / "input.txt").string()});
    ExpectGoldenScreen("fade_half", half);
}

}  // namespace
}  // namespace tavro::test::golden

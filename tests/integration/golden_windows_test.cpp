// Golden screen of the message windows: frames drawn opaquely (frame mode 0) and with the transparent
// variants (frame mode 1), windows cleared (the saved area back, the frame again) and closed (the saved
// area back), also where windows overlap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "integration/golden_screen.h"

namespace tavro::test::golden {
namespace {

// Eight 48 x 48 frame styles side by side. Style k is drawn in colour bank 2 + k mod 4, so that styles
// k and k + 4 look alike; k + 4 is the transparent variant: its rounded corners and every other 2 x 2
// block of its interior are the bank's first colour, which a transparent frame does not draw.
Bytes FrameStyles() {
    Bytes pixels(384 * 48);
    for (int k = 0; k < 8; ++k) {
        const int bank = 2 + k % 4;
        const bool transparent = k >= 4;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const int edge = std::min({x, y, 47 - x, 47 - y});
                int low = 0;
                if (edge < 2) {
                    low = 15;
                } else if (edge < 3) {
                    low = 3;
                } else if (edge < 5) {
                    low = 11;
                } else {
                    low = transparent ? ((x / 2 + y / 2) % 2 ? 7 : 0) : 6 + (x + y) % 2;
                }
                // Rounded corners: what lies outside a quarter circle of radius 6 at each corner.
                const int cx = x < 6 ? 6 - x : x > 41 ? x - 41 : 0;
                const int cy = y < 6 ? 6 - y : y > 41 ? y - 41 : 0;
                if (transparent && cx * cx + cy * cy > 36) low = 0;
                pixels[static_cast<std::size_t>(y) * 384 + 48 * k + x] =
                    static_cast<uint8_t>(16 * bank + low);
            }
        }
    }
    return pixels;
}

Bytes Background() {
    Bytes pixels(640 * 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int bank = 6 + ((x / 40 + y / 40) % 2) * 2 + (y / 200);
            pixels[static_cast<std::size_t>(y) * 640 + x] =
                static_cast<uint8_t>(16 * bank + 1 + (x + y) % 64 / 5);
        }
    }
    return pixels;
}

TEST(GoldenScreen, MessageWindowFrames) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 1, s.Name("frames.bmp"), 0, 0});
    s(Op::CaptureFrameStyles);
    s(Op::LoadImage, {0, 0, 2, 0, s.Name("back.bmp"), 0, 0});
    // Style 1 opaque, and style 2 with its transparent variant (window 9 is window 1 in frame mode 1).
    s(Op::OpenWindow, {0, 1, 1, 12, 6, 1});
    s(Op::OpenWindow, {9, 14, 1, 12, 6, 2});
    // A clear of a transparent frame: the fill goes, the saved picture and the frame come back.
    s(Op::FillRect, {0, 30, 40, 20, 40});
    s(Op::ClearWindow, {1});
    // Opened, scribbled in and closed: nothing of it is left.
    s(Op::OpenWindow, {2, 27, 1, 12, 6, 3});
    s(Op::FillRect, {0, 55, 30, 20, 60});
    s(Op::CloseWindow, {2});
    // An opaque frame cleared after a fill.
    s(Op::OpenWindow, {3, 1, 8, 12, 8, 4});
    s(Op::FillRect, {0, 4, 150, 10, 40});
    s(Op::ClearWindow, {3});
    // Style 1's transparent variant, then a window over both that is closed again.
    s(Op::OpenWindow, {12, 14, 8, 12, 8, 1});
    s(Op::OpenWindow, {5, 10, 12, 12, 6, 2});
    s(Op::CloseWindow, {5});
    // A transparent frame inside an opaque one, and a window without a frame.
    s(Op::OpenWindow, {6, 27, 9, 12, 14, 3});
    s(Op::OpenWindow, {15, 30, 13, 6, 6, 3});
    s(Op::OpenWindow, {5, 1, 18, 24, 6, 0});
    s(Op::FillRect, {0, 4, 300, 40, 4});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "frames.bmp", BmpFile(384, 48, FrameStyles(), BankColour, true));
    Place(game, "back.bmp", BmpFile(640, 400, Background(), BankColour, true));
    ExpectGoldenScreen("windows", RunAndDump(game, "windows"));
}

// The sample game the build makes, once its message window is open: the frame shows on all four sides.
TEST(GoldenScreen, SampleGameWindow) {
    const std::filesystem::path game = std::filesystem::path(TAVRO_BINARY_DIR) / "games" / "sample";
    ASSERT_TRUE(std::filesystem::exists(game / "LIB0.LST")) << "the sample game is not built";
    TempDir temp;
    std::filesystem::copy(game / "win", temp / "win");
    const std::filesystem::path dump = temp / "sample_window.bmp";
    ASSERT_EQ(RunEngineMain({"--headless", "--windir", (temp / "win").string(), "--until", "1500",
                             "--dump-screen", dump.string()},
                            game),
              0);
    ExpectGoldenScreen("sample_window", dump);
}

}  // namespace
}  // namespace tavro::test::golden

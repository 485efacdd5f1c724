// Golden screens of the rectangle commands, the page switch and the shifted page.

#include <gtest/gtest.h>

#include "integration/golden_screen.h"

namespace tavro::test::golden {
namespace {

// The source picture: eight bands of one colour bank each, darker to brighter downwards, with a grid of
// squares of each bank's first entry (transparent to the transparent copies), and stripes of 32 and 33.
std::string SourcePicture() {
    Bytes pixels(640 * 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int bank = 2 + x / 80;
            int low = 1 + (y / 27) % 15;
            if (x % 32 < 8 && y % 32 < 8) low = 0;
            uint8_t index = static_cast<uint8_t>(16 * bank + low);
            if (y >= 360 && x < 320) index = x % 4 < 2 ? 32 : 33;
            pixels[static_cast<std::size_t>(y) * 640 + x] = index;
        }
    }
    return BmpFile(640, 400, pixels, BankColour, true);
}

TEST(GoldenScreen, RectangleCopiesAndFills) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 1, s.Name("src.bmp"), 0, 0});
    s(Op::ClearPage);
    // Opaque and transparent copies of the same 160 x 120 pixels.
    s(Op::CopyRect, {1, 0, 0, 20, 120, 0, 1, 8});
    s(Op::CopyRectTransparent, {1, 0, 0, 20, 120, 0, 22, 8});
    // Through page 2, with the operands in variables.
    for (int i = 0; const int v : {1, 10, 120, 20, 100, 2, 0, 0}) s.Set(10 + i++, v);
    s(Op::CopyRectVars, {10, 11, 12, 13, 14, 15, 16, 17});
    for (int i = 0; const int v : {2, 0, 0, 20, 100, 0, 43, 8}) s.Set(20 + i++, v);
    s(Op::CopyRectTransparentVars, {20, 21, 22, 23, 24, 25, 26, 27});
    // Stripes of 32 and 33: only the 33s come through the transparent copy.
    s(Op::CopyRect, {1, 0, 360, 20, 20, 0, 1, 136});
    s(Op::CopyRectTransparent, {1, 0, 360, 20, 20, 0, 22, 136});
    // Fills with index 16, one of them on page 1 and copied from there.
    s(Op::FillRect, {0, 43, 120, 20, 12});
    s(Op::FillRect, {1, 0, 0, 10, 10});
    s(Op::CopyRect, {1, 0, 0, 20, 20, 0, 43, 140});
    // Straight into the surface: seen only where a later repaint covers it.
    s(Op::CopyRect, {1, 40, 200, 20, 40, 3, 60, 8});
    s(Op::FillRect, {0, 60, 60, 4, 4});
    // Within one row, 8 pixels to the right: each word is read after the ones before it were written, so the
    // first 8 pixels repeat along the copy.
    s(Op::CopyRect, {1, 8, 192, 30, 20, 0, 1, 180});
    s(Op::CopyRect, {0, 1, 180, 29, 20, 0, 2, 180});
    s(Op::CopyRect, {1, 8, 192, 30, 20, 0, 1, 200});
    // Clipped at the right and bottom edges.
    s(Op::CopyRect, {1, 0, 0, 20, 100, 0, 75, 350});
    // Straight into the surface at the end: no present follows, so the window never shows it.
    s(Op::CopyRect, {1, 40, 200, 20, 40, 3, 40, 250});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "src.bmp", SourcePicture());
    ExpectGoldenScreen("rects", RunAndDump(game, "rects"));
}

TEST(GoldenScreen, ShowPage) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 1, s.Name("src.bmp"), 0, 0});
    s(Op::ClearPage);
    s(Op::FillRect, {0, 10, 10, 20, 20});
    s.Set(1, 1);
    s(Op::ShowPage, {1});
    // Page 1 is shown now: a fill there is presented, a copy into page 0 is not.
    s(Op::FillRect, {1, 50, 300, 20, 40});
    s(Op::CopyRect, {1, 0, 0, 10, 100, 0, 0, 0});
    s(Op::GetShownPage, {2});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "src.bmp", SourcePicture());
    ExpectGoldenScreen("show_page", RunAndDump(game, "show_page"));
}

TEST(GoldenScreen, ShowShifted) {
    Script s;
    s(Op::LoadImage, {0, 0, 3, 0, s.Name("src.bmp"), 0, 0});
    // Up 50 rows and left 48 pixels, the page wrapping around.
    s.Set(1, 3);
    s.Set(2, 50);
    s(Op::ShowShifted, {1, 2});
    s(Op::End);

    SampleGame game(s.Words());
    Place(game, "src.bmp", SourcePicture());
    ExpectGoldenScreen("show_shifted", RunAndDump(game, "show_shifted"));
}

}  // namespace
}  // namespace tavro::test::golden

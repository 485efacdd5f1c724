// Presenting the shown page: rectangles, the present span, and what the main window shows afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graphics/present.h"
#include "graphics/graphics_fixture.h"

namespace tavro::test {
namespace {

class PresentTest : public GraphicsFixture {
  protected:
    // Rows are kPitch bytes apart, so row 400 begins at byte 256000 of the surface. The
    // multiplication is done in ptrdiff_t, and the result is a copy that later presents don't
    // change.
    std::vector<uint8_t> SurfaceRows(int first, int count) const {
        const auto& pixels = engine_.screen.displaySurface->pixels;
        auto start = pixels.begin() + static_cast<std::ptrdiff_t>(first) * kPitch;
        return {start, start + static_cast<std::ptrdiff_t>(count) * kPitch};
    }
    // Counts over the whole surface, including the rows below the 400 of a page, so a byte written
    // in the wrong place still changes the total.
    int SurfaceCount(uint8_t value) const {
        const auto& pixels = engine_.screen.displaySurface->pixels;
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), value));
    }
};

TEST_F(PresentTest, PresentRectOfTheWholeScreenShowsTheShownPage) {
    OpenWindow();
    Paint(0, 1);
    Paint(1, 9);
    engine_.screen.shownPage = 1;
    PresentRect(engine_, 0, 0, 640, 400);
    EXPECT_EQ(SurfaceRows(0, 400), PageCopy(1));
    EXPECT_EQ(platform_.ShownIndices(Main()), PageCopy(1));
}

TEST_F(PresentTest, PresentRectCopiesWholeWordsButRepaintsTheRectangleAsAsked) {
    // A hidden window keeps what was marked for repainting, so the rectangle can be read back.
    OpenWindow(platform::SW_HIDE);
    // Takes whatever opening the window had marked, so that the BeginPaint at the end reports the
    // rectangle of PresentRect alone.
    platform_.BeginPaint(Main());
    Paint(0, 1);
    PresentRect(engine_, 8, 8, 6, 2);
    for (int y = 7; y < 11; ++y) {
        for (int x = 6; x < 16; ++x) {
            // A width of 6 holds one whole four-byte word, so columns 8-11 are copied and 12-13
            // stay 0. The repaint rectangle still runs to 8 + 6 = 14.
            bool copied = x >= 8 && x < 12 && y >= 8 && y < 10;
            EXPECT_EQ(SurfacePixel(x, y), copied ? Pixel(0, x, y) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(platform_.BeginPaint(Main()), (platform::Rect{8, 8, 14, 10}));
}

TEST_F(PresentTest, PresentRectRepaintsAVisibleWindowBeforeReturning) {
    OpenWindow();
    Pixel(0, 100, 50) = 0x33;
    PresentRect(engine_, 96, 48, 8, 4);
    EXPECT_EQ(Shown(100, 50), 0x33);
}

TEST_F(PresentTest, PresentRectClipsToThePage) {
    OpenWindow();
    std::fill_n(engine_.blocks.pageBlock.begin(), kPageBlockSize, uint8_t{5});
    struct Case {
        int x, y, w, h;
        int copied;
    };
    // The last number is the area left after clipping to 640 x 400: 8 columns by 4 rows from 632,
    // 396, and 8 by 8 from -8, -8. Row 400 exists on the surface but not on the page, so that case
    // copies nothing.
    const Case cases[] = {
        {632, 396, 16, 16, 8 * 4}, {0, 399, 8, 400, 8},     {640, 0, 8, 8, 0},
        {0, 400, 640, 304, 0},     {-8, -8, 16, 16, 8 * 8}, {65535, 65535, 65535, 65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        // Without this, pixels of the previous case would be counted again.
        std::fill(engine_.screen.displaySurface->pixels.begin(), engine_.screen.displaySurface->pixels.end(),
                  0);
        PresentRect(engine_, c.x, c.y, c.w, c.h);
        EXPECT_EQ(SurfaceCount(5), c.copied);
    }
}

TEST_F(PresentTest, PresentPageCopiesTheSpanAndShowsIt) {
    OpenWindow();
    Paint(0, 1);
    Paint(2, 7);
    PresentPage(engine_);
    EXPECT_EQ(platform_.ShownIndices(Main()), PageCopy(0));
    // The span is left as it was: changing shownPage alone moves the source to the other page.
    engine_.screen.shownPage = 2;
    PresentPage(engine_);
    EXPECT_EQ(platform_.ShownIndices(Main()), PageCopy(2));
}

TEST_F(PresentTest, ThePresentSpanCountsFromTheShownPageIntoTheNext) {
    OpenWindow();
    Paint(1, 4);
    // A marker directly below the two rows, to catch a copy that runs too long.
    SurfacePixel(0, 402) = 99;
    // Page 1's top two rows into surface rows 400-401, as the first closing sequence starts its roll.
    engine_.screen.presentSpan = {256000, 256000, 320};
    // The length counts four-byte words: 320 * 4 = 1280 bytes, two rows. With page 0 shown, source
    // offset 256000 is the first byte of page 1.
    PresentPage(engine_);
    std::vector<uint8_t> page1 = PageCopy(1);
    EXPECT_EQ(SurfaceRows(400, 2), std::vector<uint8_t>(page1.begin(), page1.begin() + 2 * kPitch));
    EXPECT_EQ(SurfacePixel(0, 402), 99);
    EXPECT_EQ(SurfaceRows(0, 400), std::vector<uint8_t>(kPageBytes, 0));
}

TEST_F(PresentTest, ThePresentSpanNeverLeavesThePageBlockOrTheSurface) {
    OpenWindow();
    std::fill_n(engine_.blocks.pageBlock.begin(), kPageBlockSize, uint8_t{5});
    struct Case {
        uint16_t shownPage;
        PresentSpan span;
        int copied;
    };
    // A copy ends at whichever comes first, its own length, the end of the block or the end of the
    // surface. From page 2, offset 255000 leaves 1000 bytes; destination 450000 leaves 560 of the
    // surface's 450560. The offset 0xFFFFFFFF must not wrap round to a valid position, and 65535
    // words are 262140 bytes.
    const Case cases[] = {
        // From page 2, 256000 bytes on is past the block.
        {2, {256000, 0, 64000}, 0},   {1, {256000, 0, 64000}, 256000}, {2, {255000, 0, 64000}, 1000},
        {0, {0, 450000, 64000}, 560}, {0, {0, 450560, 64000}, 0},      {0, {0xFFFFFFFF, 0, 65535}, 0},
        {0, {0, 0, 65535}, 262140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.shownPage << " from " << c.span.sourceOffset << " to "
                                        << c.span.destinationOffset);
        std::fill(engine_.screen.displaySurface->pixels.begin(), engine_.screen.displaySurface->pixels.end(),
                  0);
        engine_.screen.shownPage = c.shownPage;
        engine_.screen.presentSpan = c.span;
        CopyPresentSpan(engine_);
        EXPECT_EQ(SurfaceCount(5), c.copied);
    }
}

TEST_F(PresentTest, PresentsWithoutASurfaceOrWindowDoNothing) {
    // OpenWindow is left out on purpose: the three calls must return without creating a surface.
    Paint(0, 1);
    PresentRect(engine_, 0, 0, 640, 400);
    PresentPage(engine_);
    RepaintMainWindow(engine_);
    EXPECT_FALSE(engine_.screen.displaySurface);
}

}  // namespace
}  // namespace tavro::test

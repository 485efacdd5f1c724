// The effects: text-colour fades with masked and unmasked entries, single colours, the dissolve, the
// shake, frame and backdrop tiles, and the page operations of the display commands.

#include <gtest/gtest.h>

#include "support/colours.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/graphics/effects.h"
#include "engine/graphics/present.h"
#include "graphics/graphics_fixture.h"

namespace tavro::test {
namespace {

namespace p = platform;

// ---- Channel steps ----

TEST(StepTowardTest, StepsBySixteenAndStopsAtTheTarget) {
    struct Case {
        uint8_t value, target;
        uint16_t direction;
        uint8_t expected;
    };
    // Direction 0 adds 16 and a non-zero one subtracts 16: 0 toward 100 gives 16, and 255 toward 0
    // with direction 7 gives 239. A value already past its target lands on it at once, as 200
    // toward 100 does with direction 0. 250 plus 16 does not fit in a byte, so the limit has to be
    // applied before the sum is narrowed.
    const Case cases[] = {
        {250, 255, 0, 255}, {250, 255, 1, 255}, {40, 0, 1, 24}, {0, 100, 0, 16},
        {90, 100, 0, 100},  {255, 0, 7, 239},   {10, 0, 1, 0},  {200, 100, 0, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepToward(c.value, c.target, c.direction), c.expected)
            << int(c.value) << " to " << int(c.target) << " direction " << c.direction;
    }
}

// Opens the window and gives the sixteen text colours, entries 16 to 31, their own targets. The
// helpers then compare a colour at each place that holds it, from the live palette to the window.
class EffectsTest : public GraphicsFixture {
  protected:
    void SetUp() override {
        OpenWindow();
        // Targets far from both ends, in every channel.
        for (int i = 16; i < 32; ++i) {
            // The members are in the order blue, green, red, so entry 16 gets blue 76, green 114
            // and red 48.
            engine_.screen.targetPalette[i] = {static_cast<uint8_t>(60 + i), static_cast<uint8_t>(130 - i),
                                               static_cast<uint8_t>(3 * i), 0};
        }
        // Brings the live and shown colours level with the new targets, so each test starts from a
        // known picture.
        ApplyTextColours(engine_);
    }
    uint32_t Live(int i) const { return Rgb(engine_.screen.livePalette[i]); }
    uint32_t Target(int i) const { return Rgb(engine_.screen.targetPalette[i]); }
    uint32_t ShownColour(int i) const { return platform_.ShownColours(Main())[i]; }
    // Live, surface-table and shown colour agree: every step reached the screen.
    void ExpectShown(int i, uint32_t colour) {
        EXPECT_EQ(Live(i), colour) << i;
        const p::RgbQuad& q = engine_.screen.surfaceColours[i];
        EXPECT_EQ(Rgb(q), colour) << i;
        EXPECT_EQ(q.reserved, 0);
        EXPECT_EQ(engine_.screen.displaySurface->colours[i], q) << i;
        EXPECT_EQ(ShownColour(i), colour) << i;
    }
    // Clears the mask of entries 16 + k for the given k.
    void Unmask(std::initializer_list<uint16_t> entries) {
        // The call flips an entry, so this clears it only while its mask is still 1, as in a fresh
        // engine. Naming an entry twice would set it again.
        for (uint16_t k : entries) ToggleFadeEntry(engine_, k);
    }
};

TEST_F(EffectsTest, FadeStepOutChannelsStopAtTheEndColour) {
    struct Case {
        uint8_t value;
        uint16_t direction;
        uint8_t expected;  // for entry 16, whose dark red is 1 and light red 254
    };
    // Here direction 0 falls toward the dark colour and 1 rises toward the light one, the reverse
    // of a fade-in. 17 and 238 reach the end exactly, while 5 and 250 are nearer than one step and
    // must not run past it.
    const Case cases[] = {{5, 0, 1},     {200, 0, 184}, {17, 0, 1},   {16, 0, 1},
                          {250, 1, 254}, {100, 1, 116}, {238, 1, 254}};
    for (const auto& c : cases) {
        engine_.screen.livePalette[16].red = c.value;
        FadeTextStepOut(engine_, c.direction);
        EXPECT_EQ(engine_.screen.livePalette[16].red, c.expected)
            << int(c.value) << " direction " << c.direction;
    }
}

// One direction of a fade. The name becomes the end of the test's name, so it may hold only
// letters, digits and underscores.
struct FadeCase {
    const char* name;
    uint16_t direction;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const FadeCase& c, std::ostream* out) {
    *out << c.name;
}

class FadeInTest : public EffectsTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeInTest, MaskedEntriesStartAtTheirEndAndReachTheTargetInSeventeenSteps) {
    const uint16_t d = GetParam().direction;
    const auto& ends = d == 0 ? DarkTextColours : LightTextColours;
    // The mask counts from 0 and the palette from 16, so these are entries 19 and 25 in the checks
    // below.
    Unmask({3, 9});
    // Unmasked entries keep what they show.
    std::array<uint32_t, 32> before{};
    for (int i = 16; i < 32; ++i) before[i] = Live(i);

    // Puts the masked entries at their end colour and shows them before the first step; without it
    // the fade would start from the targets themselves.
    PrepareTextFade(engine_, kFadeInCode, d);
    for (int i = 16; i < 32; ++i) {
        bool masked = i != 19 && i != 25;
        ExpectShown(i, masked ? Rgb(ends[i - 16]) : before[i]);
    }
    // A channel spans 255, so sixteen steps of 16 cover the longest way and the seventeenth must
    // leave the target alone.
    for (int step = 1; step <= kFadeSteps; ++step) {
        FadeTextStepIn(engine_, d);
        RepaintIfNoPalette(engine_);
        if (step == 1) {
            // One step of 16 from the end colour, toward the target.
            const TextColour& e = ends[0];
            const p::RgbQuad& t = engine_.screen.targetPalette[16];
            // The sums are made as int, so they cannot wrap. For entry 16, with target red 48, the
            // dark end gives 1 + 16 = 17 and the light end 254 - 16 = 238.
            uint8_t r = d == 0 ? std::min(e.red + 16, int{t.red}) : std::max(e.red - 16, int{t.red});
            EXPECT_EQ(engine_.screen.livePalette[16].red, r);
        }
        ExpectShown(19, before[19]);
        ExpectShown(25, before[25]);
    }
    for (int i = 16; i < 32; ++i) {
        if (i != 19 && i != 25) {
            ExpectShown(i, Target(i));
        }
    }
    // The command's last step shows every entry from its target, masked or not.
    engine_.screen.targetPalette[19] = {1, 2, 3, 0};
    ApplyTextColours(engine_);
    ExpectShown(19, Rgb(3, 2, 1));
}

INSTANTIATE_TEST_SUITE_P(Directions, FadeInTest,
                         ::testing::Values(FadeCase{"FromDark", 0}, FadeCase{"FromLight", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class FadeOutTest : public EffectsTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeOutTest, MaskedEntriesReachTheirEndAndUnmaskedOnesStay) {
    const uint16_t d = GetParam().direction;
    const auto& ends = d == 0 ? DarkTextColours : LightTextColours;
    // The first and last text colours, entries 16 and 31, so a loop that is off by one at either
    // end shows.
    Unmask({0, 15});
    std::array<uint32_t, 32> before{};
    for (int i = 16; i < 32; ++i) before[i] = Live(i);
    // A fade-out starts from what is shown.
    PrepareTextFade(engine_, kFadeOutCode, d);
    for (int i = 16; i < 32; ++i) ExpectShown(i, before[i]);
    for (int step = 0; step < kFadeSteps; ++step) {
        FadeTextStepOut(engine_, d);
        RepaintIfNoPalette(engine_);
    }
    for (int i = 16; i < 32; ++i) {
        bool masked = i != 16 && i != 31;
        ExpectShown(i, masked ? Rgb(ends[i - 16]) : before[i]);
    }
    // Further steps hold the end colour.
    FadeTextStepOut(engine_, d);
    ExpectShown(20, Rgb(ends[4]));
}

INSTANTIATE_TEST_SUITE_P(Directions, FadeOutTest,
                         ::testing::Values(FadeCase{"ToDark", 0}, FadeCase{"ToLight", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectsTest, FadesTouchOnlyTheTextColours) {
    std::array<uint32_t, 256> before = platform_.ShownColours(Main());
    PrepareTextFade(engine_, kFadeInCode, 0);
    // Preparing from the dark end and then stepping toward the light one moves the text colours
    // across nearly the whole range, while the other 240 entries must not change.
    for (int step = 0; step < kFadeSteps; ++step) FadeTextStepOut(engine_, 1);
    std::array<uint32_t, 256> after = platform_.ShownColours(Main());
    for (int i = 0; i < 256; ++i) {
        if (i < 16 || i >= 32) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}

TEST_F(EffectsTest, ToggleFadeEntryFlipsOneEntry) {
    // Two flips cancel out, so entry 4 ends at 1 and only entry 5 at 0. 16 and 65535 lie outside
    // the mask and must be ignored: cut to four bits they would flip entries 0 and 15.
    ToggleFadeEntry(engine_, 4);
    ToggleFadeEntry(engine_, 4);
    ToggleFadeEntry(engine_, 5);
    ToggleFadeEntry(engine_, 16);
    ToggleFadeEntry(engine_, 65535);
    std::array<uint8_t, 16> expected;
    expected.fill(1);
    expected[5] = 0;
    EXPECT_EQ(engine_.screen.fadeMask, expected);
}

TEST_F(EffectsTest, SetTextLevelsMakesFourBitLevelsIntoColoursAndShowsThem) {
    struct Case {
        uint16_t r, g, b;
        uint32_t colour;
    };
    // Only the low four bits of a level count, so 16 acts as 0, 17 as 1 and 31 as 15. A level is
    // multiplied by 16, giving 128 for 8, except that 15 gives 255 in red and green and 254 in
    // blue.
    const Case cases[] = {
        {15, 15, 15, Rgb(255, 255, 254)},   {8, 0, 4, Rgb(128, 0, 64)}, {16, 16, 16, Rgb(0, 0, 0)},
        {1, 14, 31, Rgb(16, 224, 255 - 1)}, {17, 2, 0, Rgb(16, 32, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        SetTextLevels(engine_, 21, c.r, c.g, c.b);
        EXPECT_EQ(Target(21), c.colour);
        ExpectShown(21, c.colour);
    }
    // Outside the palette: nothing.
    auto before = engine_.screen.targetPalette;
    SetTextLevels(engine_, 256, 1, 1, 1);
    SetTextLevels(engine_, -1, 1, 1, 1);
    EXPECT_EQ(engine_.screen.targetPalette, before);
}

// ---- The dissolve ----

class DissolveTest : public EffectsTest {
  protected:
    // Pattern set 2, eight cells: cell j copies pixel k of every row when k <= j, so the last (cell 7)
    // copies them all. The pattern picture is the top 8 rows of page 1.
    void LoadGrowingPattern() {
        // Cell j lies at columns 8j to 8j + 7, and 0x11 marks a pixel that is copied. In cell 2
        // these are columns 0 to 2.
        for (int j = 0; j < 8; ++j) {
            for (int r = 0; r < 8; ++r) {
                for (int k = 0; k < 8; ++k)
                    Pixel(1, 8 * j + k, r) = static_cast<uint8_t>(k <= j ? 0x11 : 0x10);
            }
        }
        // The cells are built from page 1 at this point, so the pattern must be drawn before the
        // call, and the page may be painted over after it.
        LoadPatternSet(engine_, 2, 8);
    }
};

TEST_F(DissolveTest, TheLastFrameRevealsTheWholeSourceRectangle) {
    LoadGrowingPattern();
    ASSERT_EQ(PatternCount(engine_, 2), 8);
    for (int y = 100; y < 140; ++y) {
        // The values run from 100 to 155, so a copied pixel cannot be mistaken for the 0 that
        // fills page 0.
        for (int x = 64; x < 128; ++x) Pixel(1, x, y) = static_cast<uint8_t>(100 + x % 50 + y % 7);
    }
    std::vector<uint8_t> before = PageCopy(0);
    // Frames 0 ... count, as the command draws them; the last uses the cell after the last one built.
    for (uint16_t cell = 0; cell <= PatternCount(engine_, 2); ++cell) {
        // Horizontal positions and the width are in units of 8 pixels, rows in single pixels: 8 is
        // column 64, 20 is column 160, and the rectangle is 64 by 40 pixels.
        DissolveStep(engine_, 8, 100, 8, 40, 20, 200, 2, cell);
        // Columns 0 ... cell of every group are in after this frame; the rest still show page 0.
        for (int x = 0; x < 64; ++x) {
            // Cell 8, one past the last, has to act like cell 7, which holds every column; hence
            // the limit of 7.
            bool in = x % 8 <= std::min<int>(cell, 7);
            ASSERT_EQ(Pixel(0, 160 + x, 200 + cell % 40), in ? Pixel(1, 64 + x, 100 + cell % 40) : 0) << x;
        }
        // Each frame is presented at once.
        ASSERT_EQ(Shown(160, 200), Pixel(0, 160, 200));
    }
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel(0, 160 + x, 200 + y), Pixel(1, 64 + x, 100 + y));
    }
    // The rectangle is put into the copy taken before the dissolve, so comparing whole pages also
    // shows a write outside it.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) before[(200 + y) * kPitch + 160 + x] = Pixel(1, 64 + x, 100 + y);
    }
    EXPECT_EQ(PageCopy(0), before);
    EXPECT_EQ(Shown(223, 239), Pixel(1, 127, 139));
}

TEST_F(DissolveTest, ASetOfCountZeroMakesOneStepWithCellZero) {
    LoadGrowingPattern();
    // Sets the count to 0 but leaves the cells built by the first load in place.
    LoadPatternSet(engine_, 2, 0);
    EXPECT_EQ(PatternCount(engine_, 2), 0);
    Paint(1, 1);
    int steps = 0;
    // The loop includes the count itself, so a count of 0 still gives one frame.
    for (uint16_t cell = 0; cell <= PatternCount(engine_, 2); ++cell, ++steps) {
        DissolveStep(engine_, 0, 100, 1, 1, 0, 0, 2, cell);
    }
    EXPECT_EQ(steps, 1);
    // Cell 0 was built before and is still there: only the first pixel of the group.
    EXPECT_EQ(Pixel(0, 0, 0), Pixel(1, 0, 100));
    EXPECT_EQ(Pixel(0, 1, 0), 0);
}

TEST_F(DissolveTest, PatternSetsBeyondThreeHaveNoCount) {
    LoadPatternSet(engine_, 4, 3);
    LoadPatternSet(engine_, 65535, 65535);
    EXPECT_EQ(PatternCount(engine_, 4), 0);
    EXPECT_EQ(PatternCount(engine_, 65535), 0);
    // Nothing is expected of these two calls but that they return. In the second, the position in
    // units of 8 pixels would be column 524280, far outside a page.
    DissolveStep(engine_, 0, 0, 80, 400, 0, 0, 65535, 65535);
    DissolveStep(engine_, 65535, 65535, 65535, 65535, 65535, 65535, 0, 0);
}

// ---- The shake ----

TEST_F(EffectsTest, ShakeStepShowsThePageShiftedUntilTheNextPresent) {
    Paint(0, 3);
    PresentPage(engine_);
    std::vector<uint8_t> page = PageCopy(0);
    // Window row y shows page row y + 10, wrapping at 400: row 389 shows 399, and row 390 shows 0.
    ShakeStep(engine_, 0, 10);
    // Moved up 10 rows, the top 10 rows at the bottom of the window.
    EXPECT_EQ(Shown(5, 0), Pixel(0, 5, 10));
    EXPECT_EQ(Shown(5, 389), Pixel(0, 5, 399));
    EXPECT_EQ(Shown(5, 390), Pixel(0, 5, 0));
    EXPECT_EQ(Shown(639, 399), Pixel(0, 639, 9));
    EXPECT_EQ(PageCopy(0), page);
    ShakeStep(engine_, 0, 0);
    EXPECT_EQ(platform_.ShownIndices(Main()), page);
    // Leaves the window shifted, so the present that follows has something to put right.
    ShakeStep(engine_, 2, 1);
    PresentPage(engine_);
    EXPECT_EQ(platform_.ShownIndices(Main()), page);
}

// ---- Tiles ----

TEST_F(EffectsTest, CaptureFrameStylesCutsEightSetsFromPageOne) {
    Paint(1, 8);
    CaptureFrameStyles(engine_);
    const std::vector<uint8_t>& tiles = engine_.blocks.frameTileBlock;
    for (int k = 0; k < kTileSetCount; ++k) {
        for (int t = 0; t < 9; ++t) {
            // The tile's last pixel.
            EXPECT_EQ(tiles[k * kTileSetBytes + t * kTileBytes + 255],
                      Pixel(1, 48 * k + 16 * (t % 3) + 15, 16 * (t / 3) + 15))
                << k << " " << t;
        }
    }
}

TEST_F(EffectsTest, SetBackdropTileCopiesPageOnesCornerIntoTheHiddenRows) {
    Paint(1, 1);
    Pixel(1, 0, 0) = 0x20;  // transparent
    std::vector<uint8_t> shown = platform_.ShownIndices(Main());
    for (uint16_t tile : {0, 1}) {
        // A marker in the tile's first pixel: with the last argument 1 the source's 0x20 is
        // skipped and the marker stays, with 0 it is overwritten.
        SurfacePixel(256 * tile + 128, 444) = 0x42;
        SetBackdropTile(engine_, tile, 1);
        int x0 = 256 * tile + 128;
        EXPECT_EQ(SurfacePixel(x0, 444), 0x42);
        EXPECT_EQ(SurfacePixel(x0 + 1, 444), Pixel(1, 1, 0));
        EXPECT_EQ(SurfacePixel(x0 + 255, 699), Pixel(1, 255, 255));
        SetBackdropTile(engine_, tile, 0);
        EXPECT_EQ(SurfacePixel(x0, 444), 0x20);
    }
    // The tiles fill columns 128 to 639 and rows 444 to 699; these two pixels lie just outside, to
    // the left and below.
    EXPECT_EQ(SurfacePixel(127, 444), 0);
    EXPECT_EQ(SurfacePixel(639, 700), 0);
    // The visible rows are not touched, and a tile number past 1 lands nowhere.
    SetBackdropTile(engine_, 2, 0);
    SetBackdropTile(engine_, 65535, 0);
    EXPECT_EQ(platform_.ShownIndices(Main()), shown);
}

// ---- The page operations of the display commands ----

TEST_F(EffectsTest, DrawingIntoTheShownPagePresentsIt) {
    Paint(1, 2);
    struct Case {
        const char* name;
        uint16_t page;  // the page drawn into
        bool presented;
    };
    const Case cases[] = {{"shown page", 0, true}, {"other page", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears page 0 and the window, or the second case would still show what the first one
        // drew.
        std::fill_n(engine_.blocks.pageBlock.begin(), kPageBytes, uint8_t{0});
        PresentPage(engine_);
        CopyRect(engine_, 1, 16, 8, 16, 4, c.page, 64, 32, 0);
        EXPECT_EQ(Pixel(c.page, 64, 32), Pixel(1, 16, 8));
        EXPECT_EQ(Shown(64, 32), c.presented ? Pixel(1, 16, 8) : 0);
        FillRect(engine_, c.page, 200, 100, 8, 2);
        EXPECT_EQ(Pixel(c.page, 207, 101), kFillRectColour);
        EXPECT_EQ(Shown(207, 101), c.presented ? kFillRectColour : 0);
    }
}

TEST_F(EffectsTest, ACopyToTheSurfaceShowsAtTheNextRepaintWithoutAPresent) {
    Paint(1, 2);
    CopyRect(engine_, 1, 0, 0, 8, 1, kSurfacePage, 8, 8, 0);
    // The page stays 0 here, so the pixel shown after the repaint can only come from the surface.
    EXPECT_EQ(Pixel(0, 8, 8), 0);
    RepaintMainWindow(engine_);
    EXPECT_EQ(Shown(8, 8), Pixel(1, 0, 0));
}

TEST_F(EffectsTest, ClearPageAndShowPage) {
    Paint(1, 2);
    ShowPage(engine_, 1);
    EXPECT_EQ(engine_.screen.shownPage, 1);
    EXPECT_EQ(platform_.ShownIndices(Main()), PageCopy(1));
    // Takes no page number: it clears the page being shown, now page 1, and presents it.
    ClearPage(engine_);
    EXPECT_EQ(PageCopy(1), std::vector<uint8_t>(kPageBytes, kClearPageColour));
    EXPECT_EQ(platform_.ShownIndices(Main()), PageCopy(1));
    EXPECT_EQ(Pixel(0, 0, 0), 0);
}

}  // namespace
}  // namespace tavro::test

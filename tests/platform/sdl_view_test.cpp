#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/sdl_view.h"

namespace tavro::platform::sdl {
namespace {

struct ScaleCase {
    int requested;
    Size usable;
    int expected;
};

TEST(SdlView, ChoosesTheScale) {
    const std::vector<ScaleCase> cases = {
        {3, {800, 600}, 1},    // the player's choice, made smaller when the picture would not fit
        {3, {1920, 1080}, 2},  // (its frame may reach beyond the edge)
        {2, {1280, 800}, 2},   // it fits exactly
        {1, {2560, 1440}, 1},  // and held when more would fit
        {0, {2560, 1440}, 3},  // the most that fits, frame and all
        {0, {3840, 2160}, 5},  // not capped
        {0, {3840, 2100}, 5},  // 5× with its frame still fits here
        {0, {3840, 2063}, 4},  // no room for the frame at 5×
        {0, {1600, 1000}, 2},  // 2× with room to spare
        {0, {1312, 864}, 2},   // 2× just fits with its frame
        {0, {1311, 864}, 1},   // no room for the frame at 2× across
        {0, {1312, 863}, 1},   // nor down
        {0, {1024, 768}, 1},   // 1× fits
        {0, {320, 200}, 1},    // at least 1
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(ChooseScale(c.requested, c.usable), c.expected)
            << c.requested << " on " << c.usable.width << "x" << c.usable.height;
    }
    // At 4:3 the window is a fifth taller.
    EXPECT_EQ(ChooseScale(0, {1920, 1080}, kAspectPictureSize), 2);
    EXPECT_EQ(ChooseScale(0, {2560, 1600}, kAspectPictureSize), 3);
    EXPECT_EQ(ChooseScale(0, {2560, 1503}, kAspectPictureSize), 2);
}

struct RectCase {
    Size output;
    Rect expected;
};

TEST(SdlView, PlacesThePictureInTheOutput) {
    const std::vector<RectCase> cases = {
        {{640, 400}, {0, 0, 640, 400}},
        {{1280, 800}, {0, 0, 1280, 800}},
        {{1920, 1080}, {320, 140, 1600, 940}},  // whole scale 2 with bars on all sides
        {{1024, 768}, {192, 184, 832, 584}},
        {{3840, 2160}, {320, 80, 3520, 2080}},  // 5×: the height decides
        {{600, 400}, {0, 12, 600, 387}},        // shrunk: fits the width, keeps the aspect
        {{640, 300}, {80, 0, 560, 300}},        // shrunk: fits the height
        {{0, 0}, {}},
    };
    for (const RectCase& c : cases) {
        EXPECT_EQ(PictureRect(c.output, kPictureSize), c.expected)
            << c.output.width << "x" << c.output.height;
    }
    EXPECT_EQ(PictureRect({800, 600}, {0, 0}), Rect{});
}

TEST(SdlView, MapsOutputPixelsToPicturePixels) {
    Rect shown{320, 140, 1600, 940};  // 2× in 1920×1080
    EXPECT_EQ(OutputToPicture({320, 140}, shown, kPictureSize), (Point{0, 0}));
    EXPECT_EQ(OutputToPicture({321, 141}, shown, kPictureSize), (Point{0, 0}));
    EXPECT_EQ(OutputToPicture({322, 143}, shown, kPictureSize), (Point{1, 1}));
    EXPECT_EQ(OutputToPicture({1599, 939}, shown, kPictureSize), (Point{639, 399}));
    // The bars lie outside the picture on their own side.
    EXPECT_EQ(OutputToPicture({319, 139}, shown, kPictureSize), (Point{-1, -1}));
    EXPECT_EQ(OutputToPicture({0, 0}, shown, kPictureSize), (Point{-160, -70}));
    EXPECT_EQ(OutputToPicture({1600, 940}, shown, kPictureSize), (Point{640, 400}));
}

// Mouse positions come in the window's points; a high-density drawable has more pixels than points.
TEST(SdlView, MapsWindowPointsToDrawablePixels) {
    EXPECT_EQ(PointsToPixels({10, 20}, {640, 400}, {640, 400}), (Point{10, 20}));
    EXPECT_EQ(PointsToPixels({10, 20}, {640, 400}, {1280, 800}), (Point{20, 40}));
    EXPECT_EQ(PointsToPixels({639, 399}, {640, 400}, {1280, 800}), (Point{1278, 798}));
    // A window whose size cannot be told leaves the position as it is.
    EXPECT_EQ(PointsToPixels({10, 20}, {0, 0}, {1280, 800}), (Point{10, 20}));
}

TEST(SdlView, PicturePixelsLeadBackToThemselves) {
    const std::vector<Size> outputs = {{640, 400}, {1280, 800}, {1920, 1080}, {1000, 700}, {2000, 1100}};
    for (Size output : outputs) {
        Rect shown = PictureRect(output, kPictureSize);
        for (int32_t y = 0; y < kPictureSize.height; y += 7) {
            for (int32_t x = 0; x < kPictureSize.width; x += 3) {
                Point there = PictureToOutput({x, y}, shown, kPictureSize);
                ASSERT_EQ(OutputToPicture(there, shown, kPictureSize), (Point{x, y}))
                    << x << "," << y << " in " << output.width << "x" << output.height;
            }
        }
    }
}

TEST(SdlView, PicturePixelEdgesAreWhereTheyStart) {
    // 640 columns over 1000 output pixels (a shrink-free fit that is not a whole scale).
    EXPECT_EQ(PictureEdgeToOutput(0, 10, 1000, 640), 10);
    EXPECT_EQ(PictureEdgeToOutput(640, 10, 1000, 640), 1010);
    for (int32_t i = 0; i < 640; ++i) {
        int32_t edge = PictureEdgeToOutput(i, 10, 1000, 640);
        Rect shown{10, 0, 1010, 625};
        EXPECT_EQ(OutputToPicture({edge, 0}, shown, kPictureSize).x, i);
        EXPECT_EQ(OutputToPicture({edge - 1, 0}, shown, kPictureSize).x, i - 1);
    }
}

// ---- The engine's full screen: the whole engine screen in the output ----

struct PlacementCase {
    Size desktop;  // the full-screen output
    int scale;
    Rect mainOutput;      // where the centred main window's 640×400 client area lands
    Rect backdropOutput;  // and the backdrop that covers the engine's screen
};

TEST(SdlView, PlacesTheEngineScreenAndTheMainWindowAtTheSameScale) {
    const std::vector<PlacementCase> cases = {
        {{1024, 768}, 1, {192, 184, 832, 584}, {0, 0, 1024, 768}},
        {{1920, 1080}, 2, {320, 140, 1600, 940}, {0, 0, 1920, 1080}},
        // 2560/3 leaves one desktop column over: the screen is centred and the column stays a bar.
        {{2560, 1440}, 3, {318, 120, 2238, 1320}, {0, 0, 2559, 1440}},
        {{1366, 768}, 1, {363, 184, 1003, 584}, {0, 0, 1366, 768}},
        {{3840, 2160}, 2, {1280, 680, 2560, 1480}, {0, 0, 3840, 2160}},
    };
    for (const PlacementCase& c : cases) {
        Size screen{c.desktop.width / c.scale, c.desktop.height / c.scale};
        Rect shown = PictureRect(c.desktop, screen);
        Point at{(screen.width - 640) / 2, (screen.height - 400) / 2};
        Rect main{at.x, at.y, at.x + 640, at.y + 400};
        EXPECT_EQ(PictureRectToOutput(main, shown, screen), c.mainOutput)
            << c.desktop.width << " " << c.scale;
        EXPECT_EQ(PictureRectToOutput({0, 0, screen.width, screen.height}, shown, screen), c.backdropOutput)
            << c.desktop.width << " " << c.scale;
        EXPECT_EQ(PictureRectToOutput(main, shown, screen).Width(), 640 * c.scale);
    }
}

struct CoverCase {
    const char* what;
    Rect placed;
    Size size;
    Size output;
    std::vector<CopyPiece> pieces;
};

TEST(SdlView, CoversTheOutputWithThePictureAndItsStretchedEdges) {
    const std::vector<CoverCase> cases = {
        {"exact", {0, 0, 1024, 768}, {1024, 768}, {1024, 768}, {{{0, 0, 1024, 768}, {0, 0, 1024, 768}}}},
        {"one column over",
         {0, 0, 2559, 1440},
         {853, 480},
         {2560, 1440},
         {{{0, 0, 853, 480}, {0, 0, 2559, 1440}}, {{852, 0, 853, 480}, {2559, 0, 2560, 1440}}}},
        {"bars on every side",
         {2, 1, 8, 7},
         {3, 3},
         {10, 8},
         {
             {{0, 0, 3, 3}, {2, 1, 8, 7}},
             {{0, 0, 1, 1}, {0, 0, 2, 1}},
             {{0, 0, 3, 1}, {2, 0, 8, 1}},
             {{2, 0, 3, 1}, {8, 0, 10, 1}},
             {{0, 0, 1, 3}, {0, 1, 2, 7}},
             {{2, 0, 3, 3}, {8, 1, 10, 7}},
             {{0, 2, 1, 3}, {0, 7, 2, 8}},
             {{0, 2, 3, 3}, {2, 7, 8, 8}},
             {{2, 2, 3, 3}, {8, 7, 10, 8}},
         }},
        // Larger than the output: nothing beside it to cover.
        {"beyond the output", {-4, -4, 20, 20}, {6, 6}, {10, 10}, {{{0, 0, 6, 6}, {-4, -4, 20, 20}}}},
        {"nothing shown", {0, 0, 0, 0}, {6, 6}, {10, 10}, {}},
        {"nothing to show", {0, 0, 10, 10}, {0, 0}, {10, 10}, {}},
    };
    for (const CoverCase& c : cases) {
        EXPECT_EQ(CoverOutput(c.placed, c.size, c.output), c.pieces) << c.what;
    }
}

}  // namespace
}  // namespace tavro::platform::sdl

// The pictures built into the SDL back end: the window icons of the game kinds and the pointer, read from
// their text pixel maps.

#include "platform/sdl/sdl_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavro::platform::sdl {
namespace {

// The count of three, checked first, and the search by exact name that follows together fix the
// set: adding, dropping or renaming a built-in picture fails here until the list of names is
// changed with it.
TEST(SdlImages, EveryBuiltInPictureIsWholeAndHasBothClearAndDrawnPixels) {
    const std::vector<std::string> names = {"MYICON1", "MYICON4", "myCursor"};
    ASSERT_EQ(EmbeddedImages().size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        const EmbeddedImage* embedded = nullptr;
        for (const EmbeddedImage& e : EmbeddedImages())
            if (e.name == name) embedded = &e;
        // This has to stop the test, since the pointer stays null when no name matched and is
        // dereferenced next.
        ASSERT_NE(embedded, nullptr);
        const auto image = ParsePixelMap(embedded->text, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 32);
        // The top byte of each pixel is its alpha, and only a value of 0 counts as clear. A 32 by
        // 32 picture has 1024 pixels, so the bounds below accept 1 to 1023 clear ones: a solid
        // block fails, and so does an empty picture.
        const auto clear =
            std::count_if(image->argb.begin(), image->argb.end(), [](uint32_t p) { return p >> 24 == 0; });
        EXPECT_GT(clear, 0);
        EXPECT_LT(clear, 32 * 32);
    }
    // Resource names are matched without regard to case, and the two icons differ.
    ASSERT_TRUE(BuiltInImage("myicon4"));
    EXPECT_NE(BuiltInImage("MYICON1")->argb, BuiltInImage("myicon4")->argb);
    EXPECT_FALSE(BuiltInImage("MYICON2"));
    // The pointer's tip is its hot spot, and it is drawn.
    const auto pointer = BuiltInImage("MYCURSOR");
    ASSERT_TRUE(pointer);
    // Pixels lie row by row, so the index is row times width plus column: a hot spot at column 3,
    // row 2 would read element 2 * 32 + 3 = 67. Its alpha must be full, not merely above zero.
    EXPECT_EQ(pointer->argb[static_cast<std::size_t>(pointer->hotY) * 32 + pointer->hotX] >> 24, 255u);
}

TEST(SdlImages, PixelMapsThatDoNotHoldToTheFormAreRefused) {
    // The smallest map that parses, which shows the form the cases below depart from. The dot
    // becomes 0, fully clear, while ff0000 gains a full alpha byte and becomes 0xFFFF0000.
    const std::string good = "size 2 1\ncolour . none\ncolour x ff0000\npixels\n.x\n";
    ASSERT_TRUE(ParsePixelMap(good));
    EXPECT_EQ(ParsePixelMap(good)->argb, (std::vector<uint32_t>{0, 0xFFFF0000}));
    struct Case {
        const char* label;
        std::string text;
    };
    // The text in each case breaks one rule. For the hot spot, a width of 2 allows columns 0 and
    // 1, so column 2 is already outside.
    for (const Case& c : {Case{"no size", "colour . none\npixels\n..\n"},
                          Case{"row too short", "size 2 1\ncolour . none\npixels\n.\n"},
                          Case{"missing row", "size 2 2\ncolour . none\npixels\n..\n"},
                          Case{"extra row", "size 2 1\ncolour . none\npixels\n..\n..\n"},
                          Case{"unknown character", "size 2 1\ncolour . none\npixels\n.y\n"},
                          Case{"bad colour", "size 2 1\ncolour . red\npixels\n..\n"},
                          Case{"too large", "size 9999 1\ncolour . none\npixels\n..\n"},
                          Case{"hotspot outside", "size 2 1\nhotspot 2 0\ncolour . none\npixels\n..\n"},
                          Case{"unknown line", "size 2 1\nmystery\ncolour . none\npixels\n..\n"}}) {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_FALSE(ParsePixelMap(c.text, &error));
        // A refusal must also say why, because the error text is what the test above prints when a
        // built-in picture does not parse.
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace tavro::platform::sdl

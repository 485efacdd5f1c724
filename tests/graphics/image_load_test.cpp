// The image-load command and the sequence pictures: files found through the archive library, BMP rows in
// both orders, the colours each mode sets and shows, the present of the shown page, the buffers' limits,
// sizes that do not fit, and the fatal texts.

#include <gtest/gtest.h>

#include "engine/graphics/image_load.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pi_decoder.h"
#include "graphics/image_fixture.h"

namespace tavro::test {
namespace {

// Row r of a test BMP in file order, w bytes: r * 3 + x, kept clear of the fill values.
Bytes BmpRows(int width, int rows) {
    // Bytes of successive rows follow without padding, so a BMP made from this has no gap between
    // rows; the widths used here that reach a second row without being multiples of 4 matter for
    // the row step the loader takes.
    Bytes out;
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < width; ++x) out.push_back(static_cast<uint8_t>((r * 3 + x) % 240));
    }
    return out;
}
// The value BmpRows stored at that place, worked out anew so that a page pixel can be traced to
// its file row. The two formulas must stay the same: file row 255, x 639 gives (765 + 639) % 240 =
// 204.
uint8_t BmpByte(int fileRow, int x) {
    return static_cast<uint8_t>((fileRow * 3 + x) % 240);
}

// Must match the colour table BmpFile writes, in the order blue, green, red. Entry 10 is (10, 245,
// 80).
platform::RgbQuad BmpTableColour(int i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A), 0};
}

// 16 x 1 compressed picture: colours 0, 15 seven times, then 14, 13; palette bytes 0x70.
Bytes SmallPi() {
    // The spaces only set the codes apart. The 18 bits pack into three bytes, the last one filled
    // up with six zero bits.
    return HeaderlessPi(16, 1, BitsFromText("10 11  01 11011  01 11 11 0"), 0x70);
}

// Adds a surface to look at and a check for stray writes to the picture fixture. Tests that don't
// call MakeSurface run without a display surface.
class LoadImageTest : public ImageFixture {
  protected:
    // A surface, so that presents can be seen.
    void MakeSurface() {
        std::array<platform::RgbQuad, 256> colours{};
        engine_.screen.displaySurface = platform_.CreateSurface(kPitch, 704, colours);
        ASSERT_TRUE(engine_.screen.displaySurface);
    }
    uint8_t Surface(int x, int y) {
        return engine_.screen.displaySurface->pixels.at(static_cast<std::size_t>(y) * kPitch + x);
    }
    // Counts the pixels on pages 0 to 2 that no longer hold the Fill pattern, leaving out the
    // given rectangle on one page. Fill must run first. A stray write is noticed because the BMP
    // rows hold values below 240 and the pattern 250 to 255. What happened inside the rectangle is
    // not judged.
    std::size_t ChangedOutside(int page, int x0, int y0, int w, int h) {
        std::size_t changed = 0;
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 400; ++y) {
                for (int x = 0; x < 640; ++x) {
                    // The rectangle may reach past the page; the loops stop at 640 x 400, so the
                    // excess has no effect.
                    const bool inside = p == page && x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                    if (!inside && Pixel(p, x, y) != Filled(p, x, y)) ++changed;
                }
            }
        }
        return changed;
    }
};

TEST_F(LoadImageTest, BmpBottomRowFirstIntoAnotherPageSetsColoursButShowsNothing) {
    Put("pic.bmp", BmpFile(8, 3, BmpRows(8, 3)));
    Fill();
    // The arguments begin with x, y, mode and page: the picture goes to (10, 20) on page 1 while
    // page 0 is the one shown.
    ASSERT_TRUE(LoadImage(engine_, 10, 20, 2, 1, "pic.bmp", 0, 0));
    for (int r = 0; r < 3; ++r) {
        // A positive height means the file begins with the bottom row, so page row 20 gets file
        // row 2, whose first byte is 6.
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(1, 10 + x, 20 + r), BmpByte(2 - r, x)) << r << "," << x;
    }
    EXPECT_EQ(ChangedOutside(1, 10, 20, 8, 3), 0u);
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 8);
    EXPECT_EQ(engine_.screen.image.lastImageHeight, 3);
    for (int i = 0; i < 256; ++i) {
        // The first and last ten entries are left out: a picture sets 236 colours, 10 to 245, and
        // the rest keep their zero start value.
        const bool set = i >= 10 && i <= 245;
        EXPECT_EQ(engine_.screen.targetPalette[i], set ? BmpTableColour(i) : platform::RgbQuad{}) << i;
        // Mode 2 shows none of it.
        EXPECT_EQ(engine_.screen.livePalette[i].red, 0) << i;
    }
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(LoadImageTest, OddModesShowTheColours) {
    Put("pic.bmp", BmpFile(4, 1, BmpRows(4, 1)));
    for (uint16_t mode : {3, 5, 0xFFFF}) {
        // Cleared for each mode, so that colours shown by the mode before can't make this one
        // pass.
        engine_.screen.livePalette = {};
        ASSERT_TRUE(LoadImage(engine_, 0, 0, mode, 0, "pic.bmp", 0, 0));
        EXPECT_EQ(engine_.screen.livePalette[10].red, BmpTableColour(10).red) << mode;
        EXPECT_EQ(engine_.screen.livePalette[245].blue, BmpTableColour(245).blue) << mode;
        // The file gives entries 246 and 9 a blue of 246 and 9, so a zero here shows that they
        // were left out.
        EXPECT_EQ(engine_.screen.livePalette[246].blue, 0) << mode;
        EXPECT_EQ(engine_.screen.livePalette[9].blue, 0) << mode;
    }
}

TEST_F(LoadImageTest, BmpTopRowFirstHasNoRowLimitButIsClippedToThePage) {
    // -450: 450 rows top first; the page holds 400 of them from y = 0, and page 2 stays as it was.
    Put("top.bmp", BmpFile(4, -450, BmpRows(4, 450)));
    Fill();
    ASSERT_TRUE(LoadImage(engine_, 0, 0, 2, 1, "top.bmp", 0, 0));
    for (int r : {0, 1, 299, 399}) EXPECT_EQ(Pixel(1, 3, r), BmpByte(r, 3)) << r;
    EXPECT_EQ(ChangedOutside(1, 0, 0, 4, 400), 0u);
    // The recorded height is the header's 450 without its sign, not the 400 rows that fitted.
    EXPECT_EQ(engine_.screen.image.lastImageHeight, 450);
}

TEST_F(LoadImageTest, BmpTallerThan400ShowsItsBottomRows) {
    // 480 rows bottom first: the first 400 rows of the file, which are the picture's bottom ones.
    Put("tall.bmp", BmpFile(4, 480, BmpRows(4, 480)));
    Fill();
    ASSERT_TRUE(LoadImage(engine_, 0, 0, 2, 0, "tall.bmp", 0, 0));
    // File row 399 lands on page row 0 and file row 0 on page row 399. File rows 400 to 479, the
    // top of the picture, are not drawn.
    for (int r : {0, 1, 200, 399}) EXPECT_EQ(Pixel(0, 2, r), BmpByte(399 - r, 2)) << r;
    // Unlike the top-first case above, the limit of 400 rows also cuts the recorded height.
    EXPECT_EQ(engine_.screen.image.lastImageHeight, 400);
}

struct HugeCase {
    const char* name;
    uint16_t width;
    int16_t height;
    uint16_t x, y;
    // The rows really put in the file, which can be far fewer than the height field claims.
    int fileRows;
};

TEST_F(LoadImageTest, HugeOrNegativeSizesNeverWriteOutsideThePage) {
    const HugeCase cases[] = {
        {"WidestAndTallest", 65535, 32767, 0, 0, 2},
        {"MostNegative", 65535, -32768, 0, 0, 2},
        {"MostNegativeNarrow", 4, -32768, 600, 300, 100},
        {"WideAtTheRightEdge", 2000, -3, 630, 5, 3},
        {"OffThePage", 8, 8, 640, 400, 8},
        {"EmptyWidth", 0, -5, 0, 0, 0},
    };
    for (const HugeCase& c : cases) {
        Put("huge.bmp", BmpFile(c.width, c.height, BmpRows(std::max<int>(c.width, 1), c.fileRows)));
        Fill();
        ASSERT_TRUE(LoadImage(engine_, c.x, c.y, 2, 1, "huge.bmp", 0, 0)) << c.name;
        // The rectangle runs from the picture's corner past the page's right and bottom edges, so
        // writes to the left, above or on other pages count. At x = 630 only 10 of 2000 columns
        // fit, and a row running on would show up at the left of the next one. At (640, 400) the
        // rectangle holds no pixel, so nothing at all may change.
        EXPECT_EQ(ChangedOutside(1, c.x, c.y, 640, 400), 0u) << c.name;
        EXPECT_EQ(engine_.screen.image.lastImageWidth, c.width) << c.name;
    }
}

TEST_F(LoadImageTest, BmpRowsPastTheLoadedBytesReadAsZero) {
    // 1000-byte rows: the buffer holds 1078 + 256000 bytes, so rows from 256 on were never loaded.
    Put("wide.bmp", BmpFile(1000, -300, BmpRows(1000, 300)));
    Fill();
    ASSERT_TRUE(LoadImage(engine_, 0, 0, 2, 0, "wide.bmp", 0, 0));
    // Row 255 ends exactly at the buffer's end, 256 * 1000 = 256000, so its pixel still has the
    // file's value, 204.
    EXPECT_EQ(Pixel(0, 639, 255), BmpByte(255, 639));
    EXPECT_EQ(Pixel(0, 0, 256), 0);
    EXPECT_EQ(Pixel(0, 639, 299), 0);
    // The 300 rows of the header are drawn even where the bytes are missing; the fill pattern
    // begins again just below them.
    EXPECT_EQ(Pixel(0, 0, 300), Filled(0, 0, 300));
}

TEST_F(LoadImageTest, PictureInTheShownPageIsPresented) {
    MakeSurface();
    Put("pic.bmp", BmpFile(6, 2, BmpRows(6, 2)));
    engine_.screen.shownPage = 1;
    ASSERT_TRUE(LoadImage(engine_, 8, 8, 2, 0, "pic.bmp", 0, 0));
    // Page 0 is not shown, so the surface stays untouched; a present would have put 3 here.
    EXPECT_EQ(Surface(8, 8), 0);
    ASSERT_TRUE(LoadImage(engine_, 8, 8, 2, 1, "pic.bmp", 0, 0));
    // Whole 32-bit words only: 4 of the 6 pixels of each row.
    EXPECT_EQ(Surface(8, 8), BmpByte(1, 0));
    EXPECT_EQ(Surface(11, 9), BmpByte(0, 3));
    EXPECT_EQ(Surface(12, 8), 0);
    EXPECT_EQ(Surface(8, 10), 0);
}

TEST_F(LoadImageTest, CompressedPictureIntoABankAndShownWithModeOne) {
    MakeSurface();
    Put("small.g", SmallPi());
    Fill();
    // The last argument is the bank, adding 2 * 16 = 32 to each colour. The 1 before it makes
    // colour 0 transparent: pixel 0 keeps the fill, while pixel 1, colour 15, becomes 47.
    ASSERT_TRUE(LoadImage(engine_, 0, 0, 0, 0, "small.g", 1, 2));
    EXPECT_EQ(Pixel(0, 0, 0), Filled(0, 0, 0));
    EXPECT_EQ(Pixel(0, 1, 0), 32 + 15);
    EXPECT_EQ(Surface(1, 0), 32 + 15);
    const platform::RgbQuad colour0 = PiBankColour(ReadPiHeader(SmallPi()), 0);
    EXPECT_EQ(engine_.screen.targetPalette[32], colour0);
    // Mode 0 changes the target palette but leaves the live one alone.
    EXPECT_EQ(engine_.screen.livePalette[32].red, 0);

    // With 0 as the argument before the bank, colour 0 is drawn too, as 32. Mode 1 also puts the
    // bank's 16 colours, 32 to 47, in the live palette.
    ASSERT_TRUE(LoadImage(engine_, 0, 0, 1, 2, "small.g", 0, 2));
    EXPECT_EQ(Pixel(2, 0, 0), 32);
    EXPECT_EQ(engine_.screen.livePalette[32].red, colour0.red);
    EXPECT_EQ(engine_.screen.livePalette[47].green, PiBankColour(ReadPiHeader(SmallPi()), 15).green);
    EXPECT_EQ(engine_.screen.livePalette[48].red, 0);
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 16);
}

TEST_F(LoadImageTest, MissingPictureIsFatalWithItsName) {
    // The view's 16 characters take in the NUL and the text after it; the name in the box must end
    // at the NUL.
    EXPECT_FALSE(LoadImage(engine_, 0, 0, 2, 0, std::string_view("nothere.bmp\0junk", 16), 0, 0));
    ASSERT_FALSE(platform_.boxes.empty());
    EXPECT_EQ(platform_.boxes.back().text, "Can't Open File : @cgl (nothere.bmp)");
    EXPECT_EQ(platform_.boxes.back().caption, "TAVRO");
    EXPECT_EQ(engine_.screen.image.lastImageWidth, 0);
}

// A picture file that cannot be what it is loaded as is drawn as ever (the load goes on, no box), and
// stderr says once which file it was and why; a sound picture says nothing.
TEST_F(LoadImageTest, DamagedPictureIsNamedOnceOnStderr) {
    struct Case {
        const char* name;
        uint16_t mode;  // 2: BMP, 0: compressed
        Bytes bytes;
        const char* why;  // nullptr: nothing to say
    };
    const Bytes text = {'j', 'u', 'n', 'k', ' ', 't', 'e', 'x', 't', '\n'};
    Bytes cutBmp = BmpFile(8, 3, BmpRows(8, 3));
    // The whole file is 1078 + 8 * 3 = 1102 bytes, so 1097 are left.
    cutBmp.resize(cutBmp.size() - 5);
    const Case cases[] = {
        {"empty.bmp", 2, {}, "it is empty"},
        {"text.bmp", 2, text, "it is no BMP picture (it does not begin with BM)"},
        {"short.bmp", 2, {'B', 'M', 0, 0}, "it holds 4 bytes, fewer than the 1078 of a BMP picture's header"},
        {"cut.bmp", 2, cutBmp, "it ends after 1097 of the 1102 bytes its header promises"},
        {"good.bmp", 2, BmpFile(8, 3, BmpRows(8, 3)), nullptr},
        {"empty.g", 0, {}, "it is empty"},
        {"text.g", 0, text, "it ends inside its header, after 10 bytes"},
        {"nosize.g", 0, HeaderlessPi(0, 4, {0x12}), "its header gives it a size of 0x4"},
        {"huge.g", 0, HeaderlessPi(26725, 4, {0x12}), "larger than any page"},
        {"nodata.g", 0, HeaderlessPi(8, 4, {}), "it holds no picture data after its header"},
        {"good.g", 0, HeaderlessPi(8, 4, {0x12, 0x34}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.bytes);
        testing::internal::CaptureStderr();
        // Loaded twice under one capture, so that a repeated message would be seen. Each case has
        // a file name of its own, which keeps one case's message from silencing another's.
        EXPECT_TRUE(LoadImage(engine_, 0, 0, c.mode, 1, c.name, 0, 0));
        EXPECT_TRUE(LoadImage(engine_, 0, 0, c.mode, 1, c.name, 0, 0));
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.why) {
            EXPECT_EQ(err, "");
            continue;
        }
        const std::string said = "tavro: the picture " + std::string(c.name) + " cannot be read: ";
        EXPECT_EQ(err.find(said), 0u) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        // The search starts at 1 because the message already stands at 0.
        EXPECT_EQ(err.find(said, 1), std::string::npos) << "said twice: " << err;
    }
    EXPECT_TRUE(platform_.boxes.empty());
}

struct BufferCase {
    const char* name;
    std::size_t fileSize;
    std::size_t offset;
    // The bytes expected to be kept: the file's size or the room from the offset to the buffer's
    // end, whichever is smaller. For the long compressed picture that is 257078 - 4192 = 252886.
    std::size_t loaded;
};

TEST_F(LoadImageTest, FilesAreCutAtTheirBuffersRoom) {
    const BufferCase cases[] = {
        {"BmpFits", 257078, kBmpLoadOffset, 257078},
        {"BmpLonger", 300000, kBmpLoadOffset, 257078},
        {"PiLonger", 300000, kPiLoadOffset, 257078 - 4192},
        {"Short", 10, kPiLoadOffset, 10},
        {"Empty", 0, kBmpLoadOffset, 0},
    };
    for (const BufferCase& c : cases) {
        Bytes bytes(c.fileSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        Put("file.bin", bytes);
        auto loaded = LoadFile(engine_, "file.bin", c.offset);
        // An empty file still gives a result, with size 0; it is not treated as a failed load.
        ASSERT_TRUE(loaded) << c.name;
        ASSERT_EQ(loaded->size, c.loaded) << c.name;
        EXPECT_TRUE(std::equal(loaded->bytes().begin(), loaded->bytes().end(), bytes.begin())) << c.name;
    }
    Put("seq.g", Bytes(40000, 1));
    auto seq = LoadSeqImage(engine_, "seq.g");
    ASSERT_TRUE(seq);
    // Sequence pictures have a smaller buffer, which leaves 25808 of the 40000 bytes.
    EXPECT_EQ(seq->size, 30000u - 4192u);
}

TEST_F(LoadImageTest, SequencePictureGoesOpaqueIntoBankOne) {
    std::filesystem::create_directories(temp_ / "end");
    Put("end/0A.g", SmallPi());
    Fill();
    // The backslash in the name must lead to the file in the folder end.
    ASSERT_TRUE(DrawSeqImage(engine_, "end\\0A.g", 100, 10, 2));
    // Colour 0 is drawn as 16 instead of being skipped. Bank 1 covers 16 to 31, so the last pixel,
    // colour 13, becomes 29.
    EXPECT_EQ(Pixel(2, 100, 10), 16);
    EXPECT_EQ(Pixel(2, 101, 10), 31);
    EXPECT_EQ(Pixel(2, 115, 10), 29);
    EXPECT_EQ(engine_.screen.targetPalette[16], PiBankColour(ReadPiHeader(SmallPi()), 0));
    EXPECT_TRUE(platform_.boxes.empty());

    EXPECT_FALSE(DrawSeqImage(engine_, "91.g", 0, 0, 2));
    ASSERT_FALSE(platform_.boxes.empty());
    // This fatal text is fixed and, unlike LoadImage's, doesn't give the file's name.
    EXPECT_EQ(platform_.boxes.back().text, "File Open FAILED(@end).");
}

}  // namespace
}  // namespace tavro::test

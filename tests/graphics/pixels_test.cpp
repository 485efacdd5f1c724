// The pixel routines: page addressing, copies with and without transparency, fills, masked copies and
// their pattern cells, the saved cell, window frames, frame tiles and the wrap-around present, each also
// with rectangles that leave their buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/text/text_state.h"
#include "graphics/graphics_fixture.h"

namespace tavro::test {
namespace {

// Drives the page and surface routines directly: a test writes known bytes into the page block,
// makes a call, and compares what arrived with values worked out by hand or by a plain loop.
// PutRow, Row and Tile are the direct ways in and out of that memory, so expected values don't
// pass through the routine under test. Several tests count on the pages starting out as 0. Those
// that touch the surface call MakeSurface first, and FrameTest builds on this fixture with filled
// tiles and a remembered page.
class PixelTest : public GraphicsFixture {
  protected:
    // A surface without the window, as the routines only need its pixels.
    void MakeSurface() { engine_.screen.displaySurface = platform_.CreateSurface(640, 704, {}); }

    void PutRow(int page, int x, int y, std::vector<uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) Pixel(page, x + static_cast<int>(i), y) = bytes[i];
    }
    std::vector<uint8_t> Row(int page, int x, int y, int n) {
        std::vector<uint8_t> out;
        for (int i = 0; i < n; ++i) out.push_back(Pixel(page, x + i, y));
        return out;
    }
    // Points at the first byte of a 16 by 16 tile, whose pixel in row r and column c is at r * 16
    // + c. Nothing is range-checked here, so set and tile must lie inside the tile block.
    uint8_t* Tile(int set, int tile) {
        return engine_.blocks.frameTileBlock.data() + set * kTileSetBytes + tile * kTileBytes;
    }
};

// ---- Page addressing ----

struct PagePosCase {
    uint16_t x, y, page;
    // The byte offset into the block of all pages, page * 256000 + y * 640 + x: for (10, 1) on
    // page 1 that is 256000 + 640 + 10 = 256650.
    uint32_t offset;
};

TEST_F(PixelTest, PagePosAddressesPagesOneAndTwoAndTakesOtherNumbersToPageZero) {
    const PagePosCase cases[] = {
        {0, 0, 0, 0},       {639, 399, 2, 767999}, {0, 0, 3, 0},     {0, 0, 1, 256000},
        {10, 1, 1, 256650}, {5, 5, 65535, 3205},   {639, 0, 0, 639}, {0, 399, 1, 511360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " page " << c.page);
        EXPECT_EQ(PageOffset(c.x, c.y, c.page), c.offset);
        EXPECT_EQ(PagePos(engine_, c.x, c.y, c.page).Pointer(), engine_.blocks.pageBlock.data() + c.offset);
    }
}

// Column 640 would fall on the next row's first pixel and row 400 of page 1 on the first byte of
// page 2. Both are inside the block, so the coordinates themselves have to be tested and not just
// the offset.
TEST_F(PixelTest, PagePosOutsideItsPageHasNoPointer) {
    EXPECT_EQ(PagePos(engine_, 640, 0, 0).Pointer(), nullptr);
    EXPECT_EQ(PagePos(engine_, 0, 400, 1).Pointer(), nullptr);
    // Without any page memory even the origin has to give null.
    engine_.blocks.pageBlock.clear();
    EXPECT_EQ(PagePos(engine_, 0, 0, 0).Pointer(), nullptr);
}

// ---- CopyBlock ----

struct CopyCase {
    const char* name;
    uint16_t mode;
    int width;
    std::vector<uint8_t> expected;  // destination row after copying 0, 16, 5, 32, 7, 9 over 99s
};

// Of the source bytes 0, 16 and 32 count as transparent and 5, 7 and 9 do not. A word here is four
// bytes, so an opaque copy 6 wide moves one word and leaves the last two 99s, while mode 1 goes on
// to store the 7 and the 9.
TEST_F(PixelTest, CopyBlockSkipsTransparentIndicesOnlyInModeOne) {
    const CopyCase cases[] = {
        {"transparent", 1, 4, {99, 99, 5, 99, 99, 99}},
        {"opaque", 0, 4, {0, 16, 5, 32, 99, 99}},
        {"any other mode is opaque", 2, 4, {0, 16, 5, 32, 99, 99}},
        // Opaque copies move whole words only; the transparent copy goes over every byte.
        {"opaque odd width", 0, 6, {0, 16, 5, 32, 99, 99}},
        {"transparent odd width", 1, 6, {99, 99, 5, 99, 7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutRow(1, 16, 3, {0, 16, 5, 32, 7, 9});
        // The row is reset for each case and is six bytes long, so with width 4 its last two bytes
        // show a copy that runs too far.
        PutRow(0, 40, 7, {99, 99, 99, 99, 99, 99});
        CopyBlock(engine_, 1, 16, 3, c.width, 1, 0, 40, 7, c.mode);
        EXPECT_EQ(Row(0, 40, 7, 6), c.expected);
    }
}

struct PageSelectCase {
    uint16_t source, destination;
    int from, to;  // page indices; 3 the surface
};

// Numbers outside the known ones go to page 2 here, source 9 and destination 7 alike, whereas
// PagePos takes them to page 0. Number 3 as a destination is the surface.
TEST_F(PixelTest, CopyBlockSelectsPagesAndTheSurfaceByNumber) {
    MakeSurface();
    const PageSelectCase cases[] = {
        {0, 1, 0, 1}, {1, 0, 1, 0}, {2, 0, 2, 0}, {9, 0, 2, 0}, {0, 2, 0, 2}, {0, 7, 0, 2}, {1, 3, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.destination);
        // The cases share one destination position, so a 0x41 left by an earlier case would make a
        // later one pass without any copy.
        std::fill(engine_.blocks.pageBlock.begin(), engine_.blocks.pageBlock.end(), 0);
        std::fill(engine_.screen.displaySurface->pixels.begin(), engine_.screen.displaySurface->pixels.end(),
                  0);
        Pixel(c.from, 8, 2) = 0x41;
        CopyBlock(engine_, c.source, 8, 2, 8, 1, c.destination, 24, 50, 0);
        uint8_t got = c.to == 3 ? SurfacePixel(24, 50) : Pixel(c.to, 24, 50);
        EXPECT_EQ(got, 0x41);
    }
}

TEST_F(PixelTest, CopyBlockToTheSurfaceReachesItsHiddenRows) {
    MakeSurface();
    Paint(1, 0);
    // The surface has 704 rows against the page's 400. Four rows from 700 on end exactly at the
    // last one, 703, so clipping to the page height would lose them all.
    CopyBlock(engine_, 1, 0, 0, 16, 4, kSurfacePage, 128, 700, 0);
    EXPECT_EQ(SurfacePixel(128, 700), Pixel(1, 0, 0));
    EXPECT_EQ(SurfacePixel(143, 703), Pixel(1, 15, 3));
}

TEST_F(PixelTest, OverlappingCopiesRunForwardAsTheWordCopyDoes) {
    // Along a row: the destination starts 8 bytes on, so the words read later were already written.
    PutRow(0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // The first two words put 1 to 8 at columns 8 to 15. The next two read those same columns, so
    // 1 to 8 appears again at 16 to 23; a copy that kept overlapping sources intact would put 9 to
    // 16 there.
    CopyBlock(engine_, 0, 0, 0, 16, 1, 0, 8, 0, 0);
    EXPECT_EQ(Row(0, 8, 0, 16), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Down the page: each row is copied from the one just written.
    Pixel(0, 100, 10) = 10;
    Pixel(0, 100, 11) = 20;
    Pixel(0, 100, 12) = 30;
    // Row 11 becomes 10, then row 12 is copied from the new row 11 and row 13 from the new row 12.
    // The 10 travels all the way down; with the source kept intact, row 13 would be 30.
    CopyBlock(engine_, 0, 100, 10, 4, 3, 0, 100, 11, 0);
    EXPECT_EQ(Pixel(0, 100, 13), 10);
    // Backwards along a row nothing is lost.
    PutRow(2, 8, 5, {1, 2, 3, 4, 5, 6, 7, 8});
    // The destination is one word before the source, so each word has been read before the write
    // that covers it.
    CopyBlock(engine_, 2, 8, 5, 8, 1, 2, 4, 5, 0);
    EXPECT_EQ(Row(2, 4, 5, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct ClipCase {
    const char* name;
    int sx, sy, w, h, dx, dy;
    int copiedWidth, copiedHeight;  // the part at the rectangle's top-left corner that arrives
};

// The width and height that arrive are the smaller of what source and destination leave room for.
// From column 632 a width of 16 has 8 source columns left; towards column 636 the same width has
// only 4.
TEST_F(PixelTest, CopyBlockClipsToBothPages) {
    const ClipCase cases[] = {
        {"source over the right edge", 632, 10, 16, 2, 0, 0, 8, 2},
        {"source over the bottom", 0, 396, 8, 16, 0, 0, 8, 4},
        {"destination over the right edge", 0, 0, 16, 2, 636, 20, 4, 2},
        {"destination over the bottom", 0, 0, 8, 16, 100, 398, 8, 2},
        {"source outside", 640, 0, 8, 8, 0, 0, 0, 0},
        {"destination outside", 0, 0, 8, 8, 0, 400, 0, 0},
        {"far outside", 0, 0, 65535, 65535, 65535, 65535, 0, 0},
    };
    for (uint16_t mode : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            std::fill_n(engine_.blocks.pageBlock.begin(), kPageBytes, uint8_t{0});
            // Index 0 never appears in the painted rows used here, so the transparent copy moves every pixel.
            for (int y = 0; y < kPageRows; ++y) {
                // Moving one column or one row changes this value, so a clipped copy that starts
                // from the wrong source pixel is caught by the comparison below.
                for (int x = 0; x < kPitch; ++x) Pixel(1, x, y) = static_cast<uint8_t>(1 + (x + y) % 15);
            }
            CopyBlock(engine_, 1, c.sx, c.sy, c.w, c.h, 0, c.dx, c.dy, mode);
            std::vector<uint8_t> page0 = PageCopy(0);
            int copied = 0;
            for (int y = 0; y < kPageRows; ++y) {
                for (int x = 0; x < kPitch; ++x) {
                    if (page0[y * kPitch + x] == 0) continue;
                    ++copied;
                    int cx = x - c.dx;
                    int cy = y - c.dy;
                    ASSERT_TRUE(cx >= 0 && cx < c.copiedWidth && cy >= 0 && cy < c.copiedHeight)
                        << x << "," << y;
                    EXPECT_EQ(page0[y * kPitch + x], Pixel(1, c.sx + cx, c.sy + cy));
                }
            }
            // The loop has shown that the copied pixels lie inside the expected part. An equal
            // count then shows that the part has no gaps.
            EXPECT_EQ(copied, c.copiedWidth * c.copiedHeight);
        }
    }
}

// ---- FillBlock ----

TEST_F(PixelTest, FillBlockStoresWholeWordsOnly) {
    // Width 6 holds one whole word, columns 8 to 11. Reading from column 7 also shows the
    // neighbour on the left, and the two zeros at the end are columns 12 and 13.
    FillBlock(PageArea(engine_, 1), 8, 8, 6, 1, 17);
    EXPECT_EQ(Row(1, 7, 8, 7), (std::vector<uint8_t>{0, 17, 17, 17, 17, 0, 0}));
    EXPECT_EQ(Pixel(1, 8, 9), 0);
}

TEST_F(PixelTest, FillBlockClipsToItsArea) {
    MakeSurface();
    PixelArea surface = SurfaceArea(engine_);
    FillBlock(surface, 636, 702, 8, 5, 9);
    int filled = static_cast<int>(std::count(engine_.screen.displaySurface->pixels.begin(),
                                             engine_.screen.displaySurface->pixels.end(), 9));
    // From (636, 702) only 4 of the 8 columns and 2 of the 5 rows are on the surface. Counting
    // over the whole surface also catches pixels that wrapped to another row.
    EXPECT_EQ(filled, 4 * 2);
    EXPECT_EQ(SurfacePixel(639, 703), 9);
    FillBlock(PageArea(engine_, 2), 0, 400, 640, 10, 9);
    FillBlock(PageArea(engine_, 2), 640, 0, 640, 10, 9);
    // An area made with no values must be accepted too. The count after it covers all three pages,
    // so it also catches the fill at row 400 of page 2 or the one at column 640 landing elsewhere.
    FillBlock(PixelArea{}, 0, 0, 640, 400, 9);
    EXPECT_EQ(std::count(engine_.blocks.pageBlock.begin(), engine_.blocks.pageBlock.end(), 9), 0);
}

// ---- Pattern cells and the masked copy ----

TEST_F(PixelTest, PatternCellsTakeTheLowestBitOfEachPixel) {
    // Cell 0 row r: pixel k odd exactly when k <= r; cell 1: every pixel even but one.
    for (int r = 0; r < 8; ++r) {
        // Both values are non-zero, so only bit 0 can tell them apart; a test for non-zero pixels
        // would set all eight bits.
        for (int k = 0; k < 8; ++k) Pixel(1, k, r) = static_cast<uint8_t>(k <= r ? 0x21 : 0x20);
        Pixel(1, 8 + r, r) = 3;
    }
    LoadPatternCells(engine_, 0, 2);
    const auto& store = engine_.screen.pixels.patternStore;
    for (int r = 0; r < 8; ++r) {
        // The leftmost pixel becomes the highest bit. For r = 2 pixels 0 to 2 are odd, and 0xFF00
        // >> 3 is 0x1FE0, whose low byte 0xE0 has just the top three bits set.
        EXPECT_EQ(store[r], static_cast<uint8_t>(0xFF00 >> (r + 1))) << r;
        EXPECT_EQ(store[8 + r], 0x80 >> r) << r;
    }
}

TEST_F(PixelTest, PatternSetsOverlapTenCellsApart) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 80; ++x) Pixel(1, x, y) = 1;
    }
    // A cell takes 8 bytes, one for each row, and sets start 80 bytes apart. Ten cells therefore
    // fill bytes 0 to 79 and must leave byte 80, where set 1 begins, alone.
    LoadPatternCells(engine_, 0, 10);
    const auto& store = engine_.screen.pixels.patternStore;
    EXPECT_TRUE(std::all_of(store.begin(), store.begin() + 80, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(store[80], 0);
    Pixel(1, 0, 0) = 0;
    LoadPatternCells(engine_, 1, 1);
    // Cell 10 of set 0 is cell 0 of set 1, built from the first cell of page 1; cell 9 keeps its bits.
    EXPECT_EQ(store[80], 0x7F);
    EXPECT_EQ(store[81], 0xFF);
    EXPECT_EQ(store[72], 0xFF);
    EXPECT_EQ(store[88], 0);
    // Only the low byte of the set number counts.
    Pixel(1, 1, 0) = 0;
    // The low byte of 0x101 is 1, so this rebuilds the first cell of set 1. Pixels 0 and 1 of its
    // top row are now even, which clears the two highest bits: 0x3F.
    LoadPatternCells(engine_, 0x101, 1);
    EXPECT_EQ(store[80], 0x3F);
}

TEST_F(PixelTest, PatternCellsPastARowComeFromTheRowsBelowAndNeverPastTheStore) {
    for (int k = 0; k < 8; ++k) Pixel(1, k, 1) = 1;
    // Cells 0 to 80 are built. Cell 80 begins 80 * 8 pixels into the page, past the end of row 0,
    // and its bits go to byte 80 * 8 of the store, so both offsets happen to be 640.
    LoadPatternCells(engine_, 0, 81);
    const auto& store = engine_.screen.pixels.patternStore;
    // Cell 80, row 0: the page's bytes 640-647, which are row 1.
    EXPECT_EQ(store[640], 0xFF);
    // Set 31 ends exactly at the store's end; set 32 and cells beyond the end are not built.
    LoadPatternCells(engine_, 31, 10);
    LoadPatternCells(engine_, 32, 10);
    // Nothing is compared after these calls; they pass by returning, with counts far beyond what
    // the store can hold.
    LoadPatternCells(engine_, 0, 65535);
    LoadPatternCells(engine_, 255, 65535);
    SUCCEED();
}

TEST_F(PixelTest, MaskCopyFollowsTheCellFromTheRectanglesCorner) {
    auto& store = engine_.screen.pixels.patternStore;
    // Set 1, cell 2: every row 0x80.
    std::fill_n(store.begin() + 80 + 16, 8, uint8_t{0x80});
    Paint(1, 1);
    // The horizontal arguments count groups of 8 pixels and the vertical ones rows. This copies 3
    // groups by 10 rows from (16, 5) on page 1 to (80, 20) on page 0, through set 1, cell 2, whose
    // bytes start at 1 * 80 + 2 * 8 in the store.
    MaskCopy(engine_, 2, 5, 3, 10, 10, 20, 1, 2);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 26; ++x) {
            bool inside = y < 10 && x < 24;
            uint8_t expected = inside && x % 8 == 0 ? Pixel(1, 16 + x, 5 + y) : 0;
            EXPECT_EQ(Pixel(0, 80 + x, 20 + y), expected) << x << "," << y;
        }
    }
}

TEST_F(PixelTest, MaskCopyUsesOneCellRowPerRowRepeatingEveryEightRows) {
    auto& store = engine_.screen.pixels.patternStore;
    // Row r lets only column r of each group through, so the copy draws diagonals. Sixteen rows
    // use the cell twice, which shows the repeat.
    for (int r = 0; r < 8; ++r) store[r] = static_cast<uint8_t>(0x80 >> r);
    Paint(1, 1);
    MaskCopy(engine_, 0, 0, 2, 16, 0, 0, 0, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(Pixel(0, x, y) != 0, x % 8 == y % 8) << x << "," << y;
        }
    }
}

TEST_F(PixelTest, MaskCopyClipsWithoutShiftingThePattern) {
    auto& store = engine_.screen.pixels.patternStore;
    std::fill_n(store.begin(), 8, uint8_t{0x80});
    Paint(1, 1);
    // One group left of the page and one row over the bottom: the copied columns stay 8 apart from
    // the rectangle's corner.
    MaskCopy(engine_, 0, 0, 3, 8, -1, 396, 0, 0);
    EXPECT_EQ(Pixel(0, 0, 396), Pixel(1, 8, 0));
    EXPECT_EQ(Pixel(0, 8, 399), Pixel(1, 16, 3));
    EXPECT_EQ(Pixel(0, 1, 396), 0);
    int copied = static_cast<int>(std::count_if(engine_.blocks.pageBlock.begin(),
                                                engine_.blocks.pageBlock.begin() + kPageBytes,
                                                [](uint8_t v) { return v != 0; }));
    // The groups begin at columns -8, 0 and 8, each passing only its first pixel, so two columns
    // remain; of the 8 rows 396 to 399 are on the page.
    EXPECT_EQ(copied, 2 * 4);
    // A cell past the store, a set number past it, a source off the page: nothing.
    std::vector<uint8_t> before = PageCopy(0);
    // Set 31 starts at byte 31 * 80 and its tenth cell ends at byte 2560, the end of the store, so
    // cell 10 is the first one beyond it.
    MaskCopy(engine_, 0, 0, 80, 400, 0, 0, 31, 10);
    MaskCopy(engine_, 0, 0, 80, 400, 0, 0, 255, 0);
    MaskCopy(engine_, 80, 0, 80, 400, 0, 0, 0, 0);
    MaskCopy(engine_, 0, 0, 65535, 65535, 0, 0, 0, 0);
    // The oversized rectangle of the last call does copy, clipped to the page. Its cell passes the
    // first pixel of each group, so the expected page is the earlier one with every eighth column
    // taken from page 1.
    EXPECT_EQ(PageCopy(0), [&] {
        std::vector<uint8_t> expected = before;
        for (int y = 0; y < kPageRows; ++y) {
            for (int x = 0; x < kPitch; x += 8) expected[y * kPitch + x] = Pixel(1, x, y);
        }
        return expected;
    }());
}

// ---- The saved cell ----

TEST_F(PixelTest, SaveRestoreCellPutsTheCellBack) {
    Paint(0, 3);
    std::vector<uint8_t> before = PageCopy(0);
    SaveRestoreCell(engine_, 100, 50, 0);
    // The cleared area reaches 4 columns and 2 rows beyond the 16 by 16 cell on each side, so a
    // restore that writes too much shows up in the loop.
    FillBlock(PageArea(engine_, 0), 96, 48, 24, 20, 0);
    // Only the low byte of the flag is asked.
    SaveRestoreCell(engine_, 100, 50, 0x0101);
    for (int y = 48; y < 68; ++y) {
        for (int x = 96; x < 120; ++x) {
            bool cell = x >= 100 && x < 116 && y >= 50 && y < 66;
            EXPECT_EQ(Pixel(0, x, y), cell ? before[y * kPitch + x] : 0) << x << "," << y;
        }
    }
    // Any other low byte saves.
    SaveRestoreCell(engine_, 0, 0, 0x0100);
    EXPECT_EQ(engine_.screen.pixels.cellSave[0], Pixel(0, 0, 0));
}

TEST_F(PixelTest, SaveRestoreCellClipsAtThePageEdge) {
    Paint(0, 3);
    SaveRestoreCell(engine_, 632, 392, 0);
    const auto& cell = engine_.screen.pixels.cellSave;
    EXPECT_EQ(cell[0], Pixel(0, 632, 392));
    // The buffer keeps its 16-byte rows when the cell is clipped. The page's last pixel is column
    // 7 of row 7, at 7 * 16 + 7, and not packed into an 8 by 8 block.
    EXPECT_EQ(cell[7 * 16 + 7], Pixel(0, 639, 399));
    FillBlock(PageArea(engine_, 0), 0, 0, 640, 400, 0);
    SaveRestoreCell(engine_, 632, 392, 1);
    int restored = static_cast<int>(std::count_if(engine_.blocks.pageBlock.begin(),
                                                  engine_.blocks.pageBlock.begin() + kPageBytes,
                                                  [](uint8_t v) { return v != 0; }));
    EXPECT_EQ(restored, 64);
    SaveRestoreCell(engine_, 65535, 65535, 1);
    Pixel(0, 0, 0) = 55;
    // With its corner at (-8, -8) the cell meets the page at its own column 8 and row 8, so the
    // page's first pixel belongs at 8 * 16 + 8.
    SaveRestoreCell(engine_, -8, -8, 0);
    EXPECT_EQ(cell[8 * 16 + 8], Pixel(0, 0, 0));
}

// ---- Window frames ----

class FrameTest : public PixelTest {
  protected:
    FrameTest() {
        // Set s, tile t: every byte 16 * t + s + 1, except that the transparent sets 4-7 hold index 32
        // (transparent) in their left half.
        for (int s = 0; s < kTileSetCount; ++s) {
            for (int t = 0; t < 9; ++t) {
                for (int i = 0; i < 256; ++i) {
                    bool hole = s >= 4 && i % 16 < 8;
                    // For sets 0 to 7 the low four bits are 1 to 8, so solid bytes are never
                    // transparent, and no two pairs of set and tile share a value. Tile 4 of set 1
                    // is 66, so a wrong tile or a wrong set is visible.
                    Tile(s, t)[i] = static_cast<uint8_t>(hole ? 32 : 16 * t + s + 1);
                }
            }
        }
        Paint(0, 2);
        // The page as it was before any frame, against which the tests check both untouched pixels
        // and restored ones.
        picture_ = PageCopy(0);
    }

    WindowRecord Window(int x, int y, int w, int h, int frameMode, int style) {
        WindowRecord r;
        r.x = static_cast<int16_t>(x);
        r.y = static_cast<int16_t>(y);
        r.width = static_cast<int16_t>(w);
        r.height = static_cast<int16_t>(h);
        r.frameMode = static_cast<int16_t>(frameMode);
        r.frameStyle = static_cast<int16_t>(style);
        // One byte for each pixel, in rows as wide as the window. Sizes must not be negative,
        // since they are multiplied as unsigned numbers.
        r.savedBackground.assign(static_cast<std::size_t>(w) * h, 0);
        return r;
    }
    uint8_t Picture(int x, int y) const { return picture_[y * kPitch + x]; }
    // The tile of a frame drawn at (x, y) with cols x rows inner tiles that covers pixel (px, py).
    static int TileAt(int px, int py, int x, int y, int cols, int rows) {
        // The pixel must lie inside the frame: division rounds towards zero, so a pixel just left
        // of it would also count as column 0. For a frame at (96, 64) with 3 by 2 inner tiles,
        // pixel (165, 100) gives column 4, the right edge, and band 2, a middle one, hence tile 3
        // + 2 = 5.
        int col = (px - x) / 16;
        int band = (py - y) / 16;
        int first = band == 0 ? 0 : band == rows + 1 ? 6 : 3;
        return first + (col == 0 ? 0 : col == cols + 1 ? 2 : 1);
    }

    std::vector<uint8_t> picture_;
};

struct FrameCase {
    const char* name;
    int frameMode;
    int style;
    int set;           // the tile set drawn; -1 none
    bool transparent;  // holes show the picture
};

TEST_F(FrameTest, OpeningSavesTheAreaAndDrawsTheStylesTiles) {
    // Style 2 takes set 1 in mode 0 and set 5 in mode 1, four sets on, while mode 2 takes style 6
    // straight to set 5. Style 0 draws nothing, yet the area is still saved.
    const FrameCase cases[] = {
        {"opaque style 2", 0, 2, 1, false},
        {"transparent style 2", 1, 2, 5, true},
        {"highlight mode 2 style 6", 2, 6, 5, true},
        {"no frame", 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(picture_.begin(), picture_.end(), engine_.blocks.pageBlock.begin());
        WindowRecord w = Window(96, 64, 80, 64, c.frameMode, c.style);
        DrawWinFrame(engine_, w, w.savedBackground, 0);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(w.savedBackground[y * 80 + x], Picture(96 + x, 64 + y));
            }
        }
        for (int y = 60; y < 132; ++y) {
            for (int x = 90; x < 180; ++x) {
                bool inside = x >= 96 && x < 176 && y >= 64 && y < 128;
                uint8_t expected = Picture(x, y);
                if (inside && c.set >= 0) {
                    int t = TileAt(x, y, 96, 64, 3, 2);
                    // Tile pixels are counted from the window's corner, not from the page's.
                    uint8_t tile = Tile(c.set, t)[(y - 64) % 16 * 16 + (x - 96) % 16];
                    expected = c.transparent && IsTransparentIndex(tile) ? Picture(x, y) : tile;
                }
                ASSERT_EQ(Pixel(0, x, y), expected) << x << "," << y;
            }
        }
    }
}

// The last argument of DrawWinFrame selects the step: 0 saves the area and draws, 1 restores and
// draws again, 2 only restores.
TEST_F(FrameTest, ClearingRestoresAndRedrawsAndClosingOnlyRestores) {
    for (int frameMode : {0, 1}) {
        SCOPED_TRACE(frameMode);
        std::copy(picture_.begin(), picture_.end(), engine_.blocks.pageBlock.begin());
        WindowRecord w = Window(48, 32, 48, 48, frameMode, 3);
        DrawWinFrame(engine_, w, w.savedBackground, 0);
        std::vector<uint8_t> framed = PageCopy(0);
        // Text written into the window.
        FillBlock(PageArea(engine_, 0), 64, 48, 16, 16, 200);
        // In mode 0 the opaque middle tile would hide the 200s by itself. In mode 1 its holes
        // would still show them, so there the background has to be put back before the tiles are
        // drawn.
        DrawWinFrame(engine_, w, w.savedBackground, 1);
        EXPECT_EQ(PageCopy(0), framed);
        DrawWinFrame(engine_, w, w.savedBackground, 2);
        EXPECT_EQ(PageCopy(0), picture_);
    }
}

TEST_F(FrameTest, A48PixelWindowDrawsExactlyTheNineTiles) {
    WindowRecord w = Window(0, 0, 48, 48, 0, 2);
    DrawWinFrame(engine_, w, w.savedBackground, 0);
    for (int t = 0; t < 9; ++t) {
        EXPECT_EQ(Pixel(0, 16 * (t % 3) + 5, 16 * (t / 3) + 5), Tile(1, t)[5 * 16 + 5]) << t;
    }
    EXPECT_EQ(Pixel(0, 48, 0), Picture(48, 0));
    EXPECT_EQ(Pixel(0, 0, 48), Picture(0, 48));
}

TEST_F(FrameTest, SmallAndOffPageWindowsStayInsideTheirAreaAndThePage) {
    struct Case {
        int x, y, w, h, style;
    };
    // Windows too small for nine tiles or not a multiple of 16, windows hanging over two page
    // edges, one covering the page, odd styles and one far outside. Which tiles appear is left
    // open; only the bounds and the restore are checked.
    const Case cases[] = {
        {100, 100, 32, 32, 1}, {100, 100, 16, 16, 1}, {100, 100, 40, 24, 1},
        {600, 380, 64, 48, 1}, {-24, -8, 64, 48, 1},  {0, 0, 640, 400, 8},
        {0, 0, 48, 48, 9},     {0, 0, 48, 48, -1},    {32000, 32000, 48, 48, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " " << c.w << "x" << c.h << " style " << c.style);
        std::copy(picture_.begin(), picture_.end(), engine_.blocks.pageBlock.begin());
        WindowRecord w = Window(c.x, c.y, c.w, c.h, 1, c.style);
        DrawWinFrame(engine_, w, w.savedBackground, 0);
        for (int y = 0; y < kPageRows; ++y) {
            for (int x = 0; x < kPitch; ++x) {
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                if (!inside) {
                    ASSERT_EQ(Pixel(0, x, y), Picture(x, y)) << x << "," << y;
                }
            }
        }
        DrawWinFrame(engine_, w, w.savedBackground, 2);
        EXPECT_EQ(PageCopy(0), picture_);
    }
}

TEST_F(FrameTest, ASaveBufferShorterThanTheWindowMovesOnlyTheRowsItHolds) {
    WindowRecord w = Window(0, 0, 48, 48, 0, 0);
    // Ten full rows and 5 bytes of an eleventh. The 5 bytes are not used, so row 10 keeps the
    // picture from its first pixel on; style 0 draws no tiles that could cover the result.
    w.savedBackground.assign(48 * 10 + 5, 7);
    DrawWinFrame(engine_, w, w.savedBackground, 1);
    EXPECT_EQ(Pixel(0, 47, 9), 7);
    EXPECT_EQ(Pixel(0, 0, 10), Picture(0, 10));
    std::vector<uint8_t> none;
    DrawWinFrame(engine_, w, none, 0);
}

// ---- Frame tiles ----

TEST_F(PixelTest, CaptureFrameTilesCutsTheAreaRowByRow) {
    Paint(1, 4);
    CaptureFrameTiles(engine_, PagePos(engine_, 48, 0, 1), kTileSetBytes);
    for (int t = 0; t < 9; ++t) {
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                ASSERT_EQ(Tile(1, t)[r * 16 + c], Pixel(1, 48 + 16 * (t % 3) + c, 16 * (t / 3) + r)) << t;
            }
        }
    }
    // The last byte of the set before and the first byte of the set after stay 0, so the capture
    // filled set 1 alone.
    EXPECT_EQ(Tile(0, 8)[255], 0);
    EXPECT_EQ(Tile(2, 0)[0], 0);
}

TEST_F(PixelTest, CaptureFrameTilesClipsToThePageAndTheTileBlock) {
    Paint(1, 4);
    CaptureFrameTiles(engine_, PagePos(engine_, 624, 380, 1), 0);
    EXPECT_EQ(Tile(0, 0)[0], Pixel(1, 624, 380));
    EXPECT_EQ(Tile(0, 0)[15 * 16 + 15], Pixel(1, 639, 395));
    EXPECT_EQ(Tile(0, 1)[0], 0);  // right of the page
    // Tile 3 starts at page row 396, so its rows 0 to 3 are the last on the page and row 4 has no
    // source.
    EXPECT_EQ(Tile(0, 3)[3 * 16], Pixel(1, 624, 399));
    EXPECT_EQ(Tile(0, 3)[4 * 16], 0);  // below the page
    CaptureFrameTiles(engine_, PagePos(engine_, 0, 0, 1), kFrameTileBlockSize - 100);
    // Only 100 bytes are left, 6 rows of 16 and 4 more, so the block's last byte is row 6, column
    // 3 of the first tile.
    EXPECT_EQ(engine_.blocks.frameTileBlock.back(), Pixel(1, 3, 6));
    CaptureFrameTiles(engine_, PagePos(engine_, 0, 0, 1), 0xFFFFFFFF);
}

// ---- The wrap-around present ----

TEST_F(PixelTest, PresentWrappedShiftsTheShownPageWithWrapAround) {
    MakeSurface();
    Paint(0, 5);
    struct Case {
        uint16_t dx16, dy;
        uint32_t shift;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 16}, {0, 10, 6400}, {3, 2, 1328}, {0, 400, 0}, {65535, 65535, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx16 << "," << c.dy);
        // The shift is 16 * dx16 + 640 * dy, taken modulo the page size: (3, 2) gives 48 + 1280 =
        // 1328. For the largest arguments it is worked out here, and the 0 in the table is not
        // used; the sum still fits in 32 bits.
        uint32_t d = c.dx16 == 65535 ? (65535u * 640 + 16u * 65535) % kPageBytes : c.shift;
        PresentWrapped(engine_, c.dx16, c.dy);
        const std::vector<uint8_t>& surface = engine_.screen.displaySurface->pixels;
        // Steps of 97 don't divide evenly into the 640-pixel rows, so the samples fall on changing
        // columns.
        for (uint32_t i = 0; i < kPageBytes; i += 97) {
            ASSERT_EQ(surface[i], engine_.blocks.pageBlock[(i + d) % kPageBytes]) << i;
        }
    }
    // Moved 16 left: a row's first 16 pixels come in at the right end of the row above, and the page's
    // first 16 pixels at the bottom right corner.
    PresentWrapped(engine_, 1, 0);
    EXPECT_EQ(SurfacePixel(624, 10), Pixel(0, 0, 11));
    EXPECT_EQ(SurfacePixel(624, 399), Pixel(0, 0, 0));
    EXPECT_EQ(SurfacePixel(0, 0), Pixel(0, 16, 0));
}

TEST_F(PixelTest, PresentWrappedUsesTheShownPageAndLeavesTheHiddenRows) {
    MakeSurface();
    Paint(2, 6);
    engine_.screen.shownPage = 2;
    // Row 400 is the first below the shown page, so the 77 there would be lost if the present
    // wrote more than 400 rows.
    SurfacePixel(0, 400) = 77;
    PresentWrapped(engine_, 0, 0);
    EXPECT_EQ(SurfacePixel(5, 5), Pixel(2, 5, 5));
    EXPECT_EQ(SurfacePixel(0, 400), 77);
}

}  // namespace
}  // namespace tavro::test

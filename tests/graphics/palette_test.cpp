// The start-up palette and the palette operations: what each table holds and what the window shows.

#include <gtest/gtest.h>

#include "support/colours.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graphics/present.h"
#include "engine/shell/config.h"
#include "graphics/graphics_fixture.h"

namespace tavro::test {
namespace {

namespace p = platform;

class PaletteTest : public GraphicsFixture {
  protected:
    // The flag goes straight to GraphicsFixture. It defaults to a palette display, and
    // NoPaletteTest passes true to run the same helpers without one.
    explicit PaletteTest(bool noPalette = false) : GraphicsFixture(noPalette) {}

    // New target colours for a range, as a picture's colour table would bring; green is always 17.
    void NewTargets(int first, int count) {
        // RgbQuad lists blue first, so entry 20 becomes blue 180, green 17, red 20. Blue wraps
        // modulo 256 above entry 200: entry 250 gives 200 - 250 = -50, stored as 206. The index is
        // not checked, so first and first + count must stay within 0 to 256.
        for (int i = first; i < first + count; ++i) {
            engine_.screen.targetPalette[i] = {static_cast<uint8_t>(200 - i), 17, static_cast<uint8_t>(i), 0};
        }
    }
};

TEST_F(PaletteTest, TheDefaultPaletteFillsTheTablesAsStartUpNeedsThem) {
    OpenWindow();
    const ScreenState& s = engine_.screen;
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.targetPalette[i], FileColour(i));
        // Entries 0-9 and 246-255 are the twenty static system colours. Only the 236 between them
        // carry PC_RESERVED, the flag that lets a palette entry be animated, and only those must
        // match the file in the live table.
        bool animated = i >= 10 && i < 246;
        EXPECT_EQ(s.livePalette[i].flags, animated ? p::PC_RESERVED : 0);
        if (animated) {
            // Entries 236-245 come from the file like the others.
            EXPECT_EQ(Rgb(s.livePalette[i]), Rgb(FileColour(i)));
        }
        EXPECT_EQ(Rgb(s.initialSurfaceColours[i]), Rgb(s.livePalette[i]));
        EXPECT_EQ(s.creationPalette[i], s.livePalette[i]);
        // After start-up, surfaceColours is filled for the text entries 16-31 alone and zero
        // elsewhere, while initialSurfaceColours holds all 256. The two tables must not be taken
        // for each other.
        bool text = i >= 16 && i < 32;
        const p::PaletteEntry& live = s.livePalette[i];
        // PaletteEntry and RgbQuad store their channels in different orders, so the expected value
        // is built by channel name and not copied whole.
        p::RgbQuad surface = text ? p::RgbQuad{live.blue, live.green, live.red, 0} : p::RgbQuad{};
        EXPECT_EQ(s.surfaceColours[i], surface);
        EXPECT_EQ(engine_.screen.displaySurface->colours[i], s.initialSurfaceColours[i]);
    }
    // The static colours are the system's: black first, white last.
    EXPECT_EQ(Rgb(s.livePalette[0]), 0x000000u);
    EXPECT_EQ(Rgb(s.livePalette[255]), 0xFFFFFFu);
    // Realized, the window shows the file's colours for the animated entries.
    auto shown = platform_.ShownColours(Main());
    EXPECT_EQ(shown[100], Rgb(FileColour(100)));
    EXPECT_EQ(shown[245], Rgb(FileColour(245)));
    // Entry 9 is static, so it is compared with the live palette; the file's colour for it need
    // not be what the window shows.
    EXPECT_EQ(shown[9], Rgb(s.livePalette[9]));
}

TEST_F(PaletteTest, AShortPaletteFileLeavesTheRestBlackAndIsNamed) {
    // 100 whole entries and half of the next.
    std::string bytes = PaletteFile(101);
    // Each table entry takes four bytes: blue, green, red and a spare. Dropping the last two
    // leaves entry 100 with its blue and green, while its red reads as 0.
    bytes.resize(bytes.size() - 2);
    WriteFile(temp_ / "palbase.bmp", bytes);
    ASSERT_TRUE(LoadDefaultPalette(engine_));
    const auto& target = engine_.screen.targetPalette;
    EXPECT_EQ(target[99], FileColour(99));
    EXPECT_EQ(target[100], (p::RgbQuad{FileColour(100).blue, FileColour(100).green, 0, 0}));
    EXPECT_EQ(target[101], p::RgbQuad{});
    EXPECT_EQ(target[255], p::RgbQuad{});
    // The file is named as a damaged one; loading still succeeds so that start-up goes on.
    ASSERT_EQ(platform_.boxes.size(), 1u);
    // The 1078 bytes are the 54 of the BMP headers plus 256 entries of 4 bytes.
    EXPECT_EQ(platform_.boxes[0], "Cannot Read File : Default Palette\npalbase.bmp ends after " +
                                      std::to_string(bytes.size()) +
                                      " of the 1078 bytes it must hold. Reinstall the game to restore it.");
}

TEST_F(PaletteTest, APaletteFileThatIsNoPictureIsNamedOnStderr) {
    // Long enough to hold a table, but text.
    WriteFile(temp_ / "palbase.bmp", std::string(2000, 'x'));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadDefaultPalette(engine_));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err,
        "tavro: the default palette palbase.bmp cannot be read: it is no BMP picture (it does not begin "
        "with BM); its colours are taken as they stand. Reinstall the game to restore the file.\n");
    EXPECT_TRUE(platform_.boxes.empty());
    // A sound one says nothing.
    WriteFile(temp_ / "palbase.bmp", PaletteFile(256));
    // Reading the captured text ended the first capture, so the second load needs its own.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadDefaultPalette(engine_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PaletteTest, TheConfigurationNamesTheDefaultPalette) {
    std::filesystem::create_directories(temp_ / "windows");
    // The section name has to equal the gameId set below for Def_Pal to be found.
    WriteFile(temp_ / "windows" / kConfigFile, "[VELE]\nDef_Pal=other.bmp\n");
    engine_.config.gameId = "VELE";
    WriteFile(temp_ / "other.bmp", PaletteFile(3));
    ASSERT_TRUE(LoadDefaultPalette(engine_));
    EXPECT_EQ(engine_.screen.targetPalette[2], FileColour(2));
    // other.bmp holds just three entries, so a black entry 3 shows that the colours came from this
    // file.
    EXPECT_EQ(engine_.screen.targetPalette[3], p::RgbQuad{});
}

TEST_F(PaletteTest, AMissingPaletteFileIsFatal) {
    EXPECT_FALSE(LoadDefaultPalette(engine_));
    // The archive has its own box about the missing index first.
    ASSERT_FALSE(platform_.boxes.empty());
    EXPECT_EQ(platform_.boxes.back(), "Cannot Open File : Default Palette");
}

TEST_F(PaletteTest, ApplyingTextColoursChangesTheScreenWithoutCopyingPixels) {
    OpenWindow();
    for (int x = 0; x < 32; ++x) Pixel(0, x, 0) = static_cast<uint8_t>(x);
    PresentRect(engine_, 0, 0, 32, 1);
    // Both snapshots are taken after the row is presented and before the palette changes, so any
    // later difference in pixels would come from ApplyPalette.
    std::vector<uint8_t> pixelsBefore = engine_.screen.displaySurface->pixels;
    std::vector<uint8_t> shownBefore = platform_.ShownIndices(Main());
    NewTargets(16, 16);
    ApplyPalette(engine_, 16, 16);
    auto shown = platform_.ShownColours(Main());
    for (int i = 16; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i], Rgb(engine_.screen.targetPalette[i]));
        EXPECT_EQ(Rgb(engine_.screen.livePalette[i]), Rgb(engine_.screen.targetPalette[i]));
        EXPECT_EQ(engine_.screen.livePalette[i].flags, p::PC_RESERVED);
        EXPECT_EQ(engine_.screen.displaySurface->colours[i], engine_.screen.surfaceColours[i]);
    }
    // The neighbours on both sides, 15 and 32, keep the file's colours: the range is neither
    // widened nor shifted.
    EXPECT_EQ(shown[15], Rgb(FileColour(15)));
    EXPECT_EQ(shown[32], Rgb(FileColour(32)));
    // The new colours appeared through the palette alone; the surface and the window still hold
    // the same indices.
    EXPECT_EQ(engine_.screen.displaySurface->pixels, pixelsBefore);
    EXPECT_EQ(platform_.ShownIndices(Main()), shownBefore);
}

TEST_F(PaletteTest, ApplyingEntriesZeroToFifteenLeavesTheStaticColoursOnScreen) {
    OpenWindow();
    auto before = platform_.ShownColours(Main());
    NewTargets(0, 16);
    ApplyPalette(engine_, 0, 16);
    auto shown = platform_.ShownColours(Main());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const p::RgbQuad& t = engine_.screen.targetPalette[i];
        // The surface's colour table takes all sixteen targets, static entries included. What the
        // window shows differs: 0-9 stay as they were and 10-15 follow the targets.
        EXPECT_EQ(engine_.screen.displaySurface->colours[i], (p::RgbQuad{t.blue, t.green, t.red, 0}));
        EXPECT_EQ(shown[i], i < 10 ? before[i] : Rgb(t));
    }
}

TEST_F(PaletteTest, CopyPaletteShowsNothing) {
    OpenWindow();
    auto before = platform_.ShownColours(Main());
    NewTargets(40, 5);
    CopyPalette(engine_, 40, 5);
    // CopyPalette updates the engine's live and surface tables, but the window and the display
    // surface's own table keep the old colours.
    EXPECT_EQ(Rgb(engine_.screen.livePalette[42]), Rgb(engine_.screen.targetPalette[42]));
    EXPECT_EQ(engine_.screen.surfaceColours[42].red, engine_.screen.targetPalette[42].red);
    EXPECT_EQ(platform_.ShownColours(Main()), before);
    EXPECT_EQ(engine_.screen.displaySurface->colours[42], FileColour(42));
}

TEST_F(PaletteTest, RangesPastTheTableAreCutToIt) {
    OpenWindow();
    NewTargets(0, 256);
    struct Case {
        int first, count;
        int changedFirst, changedLast;  // -1: none
    };
    const Case cases[] = {
        {250, 20, 250, 255}, {-5, 10, 0, 4}, {0, 0, -1, -1}, {300, 1, -1, -1}, {7, -3, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        // Clearing the table before each case makes green 17 a mark of the entries this call
        // wrote, since every target has that green.
        for (int i = 0; i < 256; ++i) engine_.screen.surfaceColours[i] = {};
        ApplyPalette(engine_, c.first, c.count);
        for (int i = 0; i < 256; ++i) {
            bool changed = c.changedFirst >= 0 && i >= c.changedFirst && i <= c.changedLast;
            EXPECT_EQ(engine_.screen.surfaceColours[i].green == 17, changed) << i;
        }
    }
}

class NoPaletteTest : public PaletteTest {
  protected:
    NoPaletteTest() : PaletteTest(true) {}
};

TEST_F(NoPaletteTest, ApplyPaletteRepaintsTheWholeWindowOnce) {
    OpenWindow();
    ASSERT_EQ(engine_.screen.noPaletteDevice, 1);
    NewTargets(16, 16);
    // Opening the window may already have counted picture changes, so the count restarts just
    // before the call under test.
    platform_.pictureChanges.clear();
    ApplyPalette(engine_, 16, 16);
    EXPECT_EQ(platform_.pictureChanges[Main()], 1);
    auto shown = platform_.ShownColours(Main());
    EXPECT_EQ(shown[20], Rgb(engine_.screen.targetPalette[20]));
    // A palette display repaints nothing for the same change.
    engine_.screen.noPaletteDevice = 0;
    platform_.pictureChanges.clear();
    ApplyPalette(engine_, 16, 16);
    EXPECT_EQ(platform_.pictureChanges[Main()], 0);
}

}  // namespace
}  // namespace tavro::test

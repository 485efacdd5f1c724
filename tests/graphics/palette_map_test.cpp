// Pictures drawn by hand mapped back onto the game's palette: a reordered palette comes back exactly,
// a new colour goes to its nearest entry and is counted, colours of the wrong bank are named.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/picture/palette_map.h"
#include "tools/picture/png_file.h"

namespace tavro::tools {
namespace {

// 32 entries: bank 0 greys, bank 1 reds.
std::vector<PngColour> GamePalette() {
    std::vector<PngColour> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(
            {static_cast<uint8_t>(17 * i), static_cast<uint8_t>(17 * i), static_cast<uint8_t>(17 * i), 255});
    for (int i = 0; i < 16; ++i) palette.push_back({static_cast<uint8_t>(40 + 13 * i), 0, 0, 255});
    return palette;
}

PngImage Truecolour(const std::vector<PngColour>& pixels, uint32_t width) {
    PngImage png;
    png.width = width;
    png.height = static_cast<uint32_t>(pixels.size() / width);
    png.rgba = pixels;
    return png;
}

TEST(PaletteMap, MapsOntoTheGamePalette) {
    const std::vector<PngColour> palette = GamePalette();
    // The bank of greys in an image editor's reversed order, as a palette PNG.
    PngImage reordered;
    reordered.width = 16;
    reordered.height = 1;
    reordered.indexed = true;
    for (int i = 15; i >= 0; --i) reordered.palette.push_back(palette[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 16; ++i) reordered.indices.push_back(static_cast<uint8_t>(i));
    PaletteMapping back = MapOntoPalette(reordered, palette, 0, 16, false, false);
    EXPECT_EQ(back.changed, 0u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.image.indices[static_cast<std::size_t>(i)], 15 - i);

    struct Case {
        const char* name;
        std::vector<PngColour> pixels;
        std::size_t first;
        std::vector<uint8_t> want;
        std::size_t changed;
    };
    const std::vector<Case> cases = {
        {"exact colours", {{0, 0, 0, 255}, {255, 255, 255, 255}}, 0, {0, 15}, 0},
        {"near grey", {{20, 16, 18, 255}, {0, 0, 0, 255}}, 0, {1, 0}, 1},
        {"a red onto the reds", {{200, 10, 10, 255}}, 16, {16 + 12}, 1},
        {"a red onto the greys", {{200, 0, 0, 255}}, 0, {6}, 1},
    };
    for (const Case& c : cases) {
        PaletteMapping m = MapOntoPalette(Truecolour(c.pixels, static_cast<uint32_t>(c.pixels.size())),
                                          palette, c.first, 16, false, false);
        EXPECT_EQ(m.image.indices, c.want) << c.name;
        EXPECT_EQ(m.changed, c.changed) << c.name;
        EXPECT_EQ(m.changed == 0, m.largestChange == 0.0) << c.name;
    }
}

TEST(PaletteMap, DithersAndNamesTheBanksOutside) {
    const std::vector<PngColour> palette = GamePalette();
    // A flat grey between two entries dithers into both.
    std::vector<PngColour> flat(64, PngColour{25, 25, 25, 255});
    PaletteMapping plain = MapOntoPalette(Truecolour(flat, 8), palette, 0, 16, false, false);
    PaletteMapping dithered = MapOntoPalette(Truecolour(flat, 8), palette, 0, 16, true, false);
    EXPECT_EQ(std::set<uint8_t>(plain.image.indices.begin(), plain.image.indices.end()).size(), 1u);
    EXPECT_GE(std::set<uint8_t>(dithered.image.indices.begin(), dithered.image.indices.end()).size(), 2u);

    const PngImage mixed = Truecolour({palette[3], palette[20], {1, 2, 3, 0}}, 3);
    EXPECT_EQ(BanksOutside(mixed, palette, 0, 16), std::vector<int>{1});
    EXPECT_EQ(BanksOutside(mixed, palette, 0, 32), std::vector<int>{});
    // A transparent pixel takes the first entry of the range when asked.
    EXPECT_EQ(MapOntoPalette(mixed, palette, 16, 16, false, true).image.indices[2], 16);
}

TEST(PaletteMap, ReadsPaletteFilesAndRefusesOthers) {
    std::string error;
    const std::vector<PngColour> palette = GamePalette();
    std::vector<uint8_t> indices(4, 1);
    auto png = EncodeIndexedPng(2, 2, indices, palette, &error);
    ASSERT_TRUE(png) << error;
    auto read = ReadPaletteFile(*png, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->size(), palette.size());
    EXPECT_FALSE(ReadPaletteFile(std::vector<uint8_t>{'x', 'y'}, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tavro::tools

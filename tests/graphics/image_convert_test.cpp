// The picture converter: PNG reading and writing, how PNG colours become picture colours, BMP files in the
// engine's layout both ways, and the tavro-picture program itself.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "engine/graphics/image_bmp.h"
#include "engine/graphics/pi_decoder.h"
#include "graphics/image_fixture.h"
#include "tools/picture/picture_convert.h"
#include "tools/picture/png_file.h"

namespace tavro::test {
namespace {

using tools::PngColour;
using tools::PngImage;
using tools::Warnings;

// Palette entry i is (i, 3 * i, 255 - i) and opaque; the green wraps from entry 86 on, where 258
// becomes 2. Indices are not checked against paletteSize, which lets a case build a picture with
// an index outside its palette.
PngImage Indexed(uint32_t w, uint32_t h, Bytes indices, int paletteSize) {
    PngImage png;
    png.width = w;
    png.height = h;
    png.indexed = true;
    png.indices = std::move(indices);
    for (int i = 0; i < paletteSize; ++i) {
        png.palette.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i), static_cast<uint8_t>(255 - i), 255});
    }
    return png;
}

// Leaves the palette and indices empty. The caller must pass w * h pixels in row order, as nothing
// here checks the count.
PngImage Rgba(uint32_t w, uint32_t h, std::vector<PngColour> pixels) {
    PngImage png;
    png.width = w;
    png.height = h;
    png.rgba = std::move(pixels);
    return png;
}

TEST(PngFileTest, PaletteImagesComeBackExactly) {
    // PNG indices of 1 and 4 bits hold at most 2 and 16 entries, 17 is the first size to need 8
    // bits, and 256 is the format's limit. The odd width of 37 leaves unused bits at the end of a
    // row when indices are packed.
    for (int paletteSize : {2, 16, 17, 256}) {
        Bytes indices = MakePixels(37, 11, Pattern::kNoise, 5);
        // The noise holds values 0 to 15, so this only changes the picture for the palette of 2,
        // where larger indices would be out of range.
        for (uint8_t& i : indices) i = static_cast<uint8_t>(i % paletteSize);
        const PngImage in = Indexed(37, 11, indices, paletteSize);
        std::string error;
        auto file = tools::EncodeIndexedPng(37, 11, in.indices, in.palette, &error);
        ASSERT_TRUE(file) << error;
        auto out = tools::DecodePng(*file, &error);
        ASSERT_TRUE(out) << error;
        EXPECT_TRUE(out->indexed);
        EXPECT_EQ(out->indices, in.indices) << paletteSize;
        EXPECT_EQ(out->palette, in.palette) << paletteSize;
    }
}

TEST(PngFileTest, BrokenFilesAreErrors) {
    std::string error;
    EXPECT_FALSE(tools::DecodePng(Bytes{1, 2, 3}, &error));
    EXPECT_EQ(error, "not a PNG file");
    auto file = tools::EncodeIndexedPng(8, 8, Bytes(64, 1), std::vector<PngColour>(4), &error);
    ASSERT_TRUE(file);
    // The cuts fall one byte after the 8-byte PNG signature, in the middle, and just before the
    // last byte, so even a file lacking only the end of its final checksum must be refused.
    for (std::size_t cut : {std::size_t{9}, file->size() / 2, file->size() - 1}) {
        Bytes part(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(tools::DecodePng(part, &error)) << cut;
    }
    // Index 4 is the first one outside a palette of 4 entries, and the encoder must refuse it
    // rather than write it.
    EXPECT_FALSE(tools::EncodeIndexedPng(2, 1, Bytes{0, 4}, std::vector<PngColour>(4), &error));
}

// When ok is false only the error text is checked, and pixels and warns are not looked at.
struct ColourRuleCase {
    const char* name;
    PngImage png;
    bool ok;
    Bytes pixels;  // the picture's colours
    bool warns;
};

TEST(PictureFromPngTest, ColourRules) {
    const PngColour red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{9, 9, 9, 0};
    std::vector<PngColour> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back({static_cast<uint8_t>(i), 0, 0, 255});
    // Indices that are all below 16 stay as they are without a warning. If all lie in one bank of
    // 16, the bank's start is taken off: 16, 31, 20 become 0, 15, 4. Scattered ones are renumbered
    // in ascending order: 5, 17, 200 become 0, 1, 2, so 200, 5, 17 reads 2, 0, 1. RGB colours are
    // numbered as they first appear, but a transparent pixel takes colour 0 whatever its RGB
    // values, which moves red to 1 and blue to 2.
    const ColourRuleCase cases[] = {
        {"SmallPaletteKeepsIndices", Indexed(4, 1, {3, 0, 15, 3}, 16), true, {3, 0, 15, 3}, false},
        {"OneBankOfABigPalette", Indexed(3, 1, {16, 31, 20}, 256), true, {0, 15, 4}, true},
        {"ScatteredEntriesRenumbered", Indexed(3, 1, {200, 5, 17}, 256), true, {2, 0, 1}, true},
        {"BigPaletteLowIndices", Indexed(17, 1, MakePixels(17, 1, Pattern::kStripes, 0), 256), true,
         MakePixels(17, 1, Pattern::kStripes, 0), false},
        {"IndexOutsidePalette", Indexed(2, 1, {1, 9}, 4), false, {}, false},
        {"RgbInOrderOfAppearance", Rgba(4, 1, {blue, red, blue, red}), true, {0, 1, 0, 1}, false},
        {"TransparentIsColourZero", Rgba(4, 1, {red, clear, blue, {1, 2, 3, 0}}), true, {1, 0, 2, 0}, false},
        {"SeventeenRgbColours", Rgba(17, 1, seventeen), false, {}, false},
    };
    for (const ColourRuleCase& c : cases) {
        Warnings warnings;
        std::string error;
        auto picture = tools::PictureFromPng(c.png, warnings, &error);
        // This has to be the fatal form, since the lines below read the picture whenever c.ok is
        // true.
        ASSERT_EQ(picture.has_value(), c.ok) << c.name << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(picture->pixels, c.pixels) << c.name;
        EXPECT_EQ(!warnings.empty(), c.warns) << c.name;
    }
    // More than 16 entries in use.
    Bytes many(20);
    // The indices 0, 10, up to 190 are 20 different entries spread over many banks, so neither a
    // bank nor renumbering can bring them down to 16. The message must give the number found.
    for (int i = 0; i < 20; ++i) many[i] = static_cast<uint8_t>(i * 10);
    Warnings warnings;
    std::string error;
    EXPECT_FALSE(tools::PictureFromPng(Indexed(20, 1, many, 256), warnings, &error));
    EXPECT_NE(error.find("20 colours"), std::string::npos);
}

TEST(PictureFromPngTest, PaletteOfTheBankGoesOver) {
    Warnings warnings;
    // Both used indices lie in 16 to 31, so that whole bank is carried over. The null error
    // pointer is allowed here because the conversion succeeds.
    auto picture = tools::PictureFromPng(Indexed(2, 1, {17, 18}, 256), warnings, nullptr);
    ASSERT_TRUE(picture);
    // Entries 16-31 become colours 0-15, the unused ones too.
    EXPECT_EQ(picture->colours[0], (std::array<uint8_t, 3>{16, 48, 239}));
    EXPECT_EQ(picture->colours[15], (std::array<uint8_t, 3>{31, 93, 224}));
}

TEST(BmpConvertTest, BothRowOrdersComeBack) {
    // Noise rows differ from one another, so a picture that came back upside down would fail the
    // comparison of indices. The 450 rows pass the 400-row limit that applies only to files stored
    // bottom first.
    for (bool topDown : {false, true}) {
        const PngImage png = Indexed(8, 450, MakePixels(8, 450, Pattern::kNoise, 9), 256);
        Warnings warnings;
        std::string error;
        auto bmp = tools::BmpFromPng(png, topDown, warnings, &error);
        ASSERT_TRUE(bmp) << error;
        // The engine's reader sees the layout it expects.
        const BmpInfo info = ReadBmpInfo(*bmp);
        EXPECT_EQ(info.width, 8);
        EXPECT_EQ(info.height, topDown ? -450 : 450);
        EXPECT_EQ(bmp->size(), 1078u + 8 * 450);
        // Taller than 400 rows bottom first: the engine would show only 400.
        EXPECT_EQ(warnings.size(), topDown ? 1u : 2u);

        // The same warnings list is passed on, so its size has to be checked before this call.
        auto back = tools::PictureFromBmp(*bmp, warnings, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width, 8u);
        // The height comes back positive for the top-down file too; the sign in the file only
        // tells the row order.
        EXPECT_EQ(back->height, 450u);
        EXPECT_EQ(back->indices, png.indices);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(back->palette[i], png.palette[i]) << i;
        }
    }
}

TEST(BmpConvertTest, RgbColoursGoToEntries10To245) {
    // Numbering starts at 10 and follows first appearance. The third pixel repeats the first
    // colour and shares its entry, so the four pixels become 10, 11, 10, 12. Entries 10 to 245 are
    // the ones LoadImage sets from a BMP.
    const PngImage png = Rgba(4, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}, {1, 2, 3, 255}, {7, 8, 9, 255}});
    Warnings warnings;
    auto bmp = tools::BmpFromPng(png, false, warnings, nullptr);
    ASSERT_TRUE(bmp);
    auto back = tools::PictureFromBmp(*bmp, warnings, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->indices, (Bytes{10, 11, 10, 12}));
    EXPECT_EQ(back->palette[11], (PngColour{4, 5, 6, 255}));
}

TEST(BmpConvertTest, WhatTheEngineCannotReadIsRefused) {
    Warnings warnings;
    std::string error;
    // A width of 6 would need padding bytes at the end of each BMP row, so the converter refuses
    // it instead of padding or cropping.
    EXPECT_FALSE(tools::BmpFromPng(Indexed(6, 1, Bytes(6, 0), 16), false, warnings, &error));
    EXPECT_NE(error.find("multiple of 4"), std::string::npos);

    Bytes bmp = BmpFile(4, 1, Bytes(4, 0));
    // The unchanged file is read first, to show that the refusals below come from the single byte
    // each copy changes.
    EXPECT_TRUE(tools::PictureFromBmp(bmp, warnings, &error));
    Bytes deep = bmp;
    // Offset 28 is the low byte of the bits per pixel, which turns the 8-bit file into a 24-bit
    // one.
    deep[28] = 24;
    EXPECT_FALSE(tools::PictureFromBmp(deep, warnings, &error));
    Bytes packed = bmp;
    // Offset 30 is the compression field, where 1 stands for run-length coded 8-bit rows.
    packed[30] = 1;
    EXPECT_FALSE(tools::PictureFromBmp(packed, warnings, &error));
    EXPECT_FALSE(tools::PictureFromBmp(Bytes{'B', 'X'}, warnings, &error));
    EXPECT_FALSE(tools::PictureFromBmp(BmpFile(4, 0, {}), warnings, &error));
}

TEST(PiConvertTest, ReadsOnlyWhatTheEngineLoads) {
    Bytes file = HeaderlessPi(16, 1, BitsFromText("10 11  01 11011  01 11 11 0"));
    // The picture itself takes 55 bytes: 4 of size, 48 of palette and 3 of data. Growing the file
    // to 300000 bytes puts it past the 252886 that LoadFile takes at kPiLoadOffset, which is worth
    // one warning but must not change the pixels.
    file.resize(300000, 0xFF);
    Warnings warnings;
    std::string error;
    auto picture = tools::PictureFromPi(file, warnings, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(picture->indices, (Bytes{0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 14, 13}));
    EXPECT_EQ(picture->palette.size(), 16u);
    // A width of zero is refused even though the header is complete.
    EXPECT_FALSE(tools::PictureFromPi(HeaderlessPi(0, 1, {}), warnings, &error));
}

// The program, run as a user would.
class PictureToolTest : public ImageFixture {
  protected:
    // A status of -1 means that no pipe was opened or the program did not exit normally; otherwise
    // it is the exit code.
    struct Result {
        int status;
        std::string output;
    };
    // The command goes through the shell, so quotes inside the arguments work: --comment "a b"
    // arrives as one value. Paths are put in unquoted and must not contain spaces. Error output is
    // joined to normal output, so that one string holds both.
    Result Run(const std::string& arguments) {
        const std::string command = std::string(TAVRO_BINARY_DIR) + "/tavro-picture " + arguments + " 2>&1";
        Result result{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        // A line longer than the buffer arrives in several pieces, which are simply joined again.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
        // pclose waits for the program and returns a wait status, which still has to be unpacked
        // into an exit code. Closing only after the output has been read to its end keeps the
        // program from writing to a closed pipe.
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
    std::string Path(const std::string& name) const { return (temp_ / name).string(); }
};

TEST_F(PictureToolTest, EncodeDecodeAndBmpRoundTrips) {
    const PngImage png = Indexed(64, 40, MakePixels(64, 40, Pattern::kFewColours, 4), 16);
    auto file = tools::EncodeIndexedPng(png.width, png.height, png.indices, png.palette, nullptr);
    ASSERT_TRUE(file);
    Put("in.png", *file);

    // Each round overwrites out.g and back.png. The order matters: the comment variant must come
    // last, because the info command after the loop reads the out.g it leaves.
    for (const char* extra : {"", "--no-magic", "--comment \"a b\""}) {
        ASSERT_EQ(Run("encode " + Path("in.png") + " " + Path("out.g") + " " + extra).status, 0) << extra;
        const Bytes g = [&] {
            const std::string s = ReadFile(temp_ / "out.g");
            return Bytes(s.begin(), s.end());
        }();
        // Only --no-magic drops the magic; a plain encode and one with a comment both write it.
        EXPECT_EQ(ReadPiHeader(g).hasMagic, std::string(extra) != "--no-magic");
        ASSERT_EQ(Run("decode " + Path("out.g") + " " + Path("back.png")).status, 0);
        const std::string back = ReadFile(temp_ / "back.png");
        auto decoded = tools::DecodePng(Bytes(back.begin(), back.end()), nullptr);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->indices, png.indices) << extra;
    }
    const Result info = Run("info " + Path("out.g"));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("width 64"), std::string::npos);
    EXPECT_NE(info.output.find("comment a b"), std::string::npos);

    // The width of 64 is a multiple of 4, as a BMP needs. With --top-down the rows are stored
    // first to last, and bmp2png must still give the same picture.
    ASSERT_EQ(Run("png2bmp " + Path("in.png") + " " + Path("out.bmp") + " --top-down").status, 0);
    ASSERT_EQ(Run("bmp2png " + Path("out.bmp") + " " + Path("bmp.png")).status, 0);
    const std::string bmpPng = ReadFile(temp_ / "bmp.png");
    auto fromBmp = tools::DecodePng(Bytes(bmpPng.begin(), bmpPng.end()), nullptr);
    ASSERT_TRUE(fromBmp);
    EXPECT_EQ(fromBmp->indices, png.indices);
}

TEST_F(PictureToolTest, ClearErrors) {
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    Put("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    // Status 2 is for a wrong command line, 1 for a file that cannot be used, 0 for help. The pair
    // --no-magic and --comment gives 2 although in.png does not exist in this directory, so
    // options are checked before files are opened.
    const Case cases[] = {
        {"", 2, "no command"},
        {"paint a b", 2, "unknown command"},
        {"encode only-one", 2, "takes 2 files"},
        {"decode a.g b.png --no-magic", 2, "unknown option"},
        {"encode in.png out.g --no-magic --comment x", 2, "cannot go with"},
        {"encode " + Path("missing.png") + " " + Path("x.g"), 1, "no such file"},
        {"encode " + Path("text.png") + " " + Path("x.g"), 1, "not a PNG file"},
        {"--help", 0, "usage: tavro-picture encode"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << "\n" << r.output;
    }
    // Both failing encodes name x.g as their output, and neither may leave it behind.
    EXPECT_FALSE(std::filesystem::exists(temp_ / "x.g"));
}

}  // namespace
}  // namespace tavro::test

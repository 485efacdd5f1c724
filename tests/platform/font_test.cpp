/*
 * Checks how a face name and weight become a font, and what that font draws and measures. Most
 * tests open a font through the same small helper, draw Shift-JIS bytes into a blank one-bit cell
 * and compare the cell with a picture or with another font's cell. Further tests hide fonts,
 * damage files or set an override, and read standard error to see what the user is told. Tests
 * that need installed fonts skip when a listed file is absent. The last test follows the unpacked
 * copy of a compressed face through its making, reuse, repair and replacement, so its steps build
 * on one another and must keep their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/scoped_env.h"
#include "platform/fonts/font_resolver.h"
#include "platform/headless/headless_platform.h"
#include "platform/host/cp932.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using fonts::FontOverride;
using fonts::FontSearch;
using test::TempDir;
using test::WriteFile;

// The files the tests pin, from the packages the dependency script installs.
const std::filesystem::path kShinonomeMincho = "/usr/share/fonts/X11/misc/shnmk16min.pcf.gz";
const std::filesystem::path kShinonomeMinchoBold = "/usr/share/fonts/X11/misc/shnmk16minb.pcf.gz";
const std::filesystem::path kShinonomeHalf = "/usr/share/fonts/X11/misc/shnm8x16r.pcf.gz";
const std::filesystem::path kShinonomeHalfBold = "/usr/share/fonts/X11/misc/shnm8x16rb.pcf.gz";
const std::filesystem::path kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
const std::filesystem::path kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::filesystem::path kLiberationSansBold =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

// Returns the first path that does not exist, or an empty string when all are there, which the
// skip macro below takes as leave to go on.
std::string MissingFile(std::initializer_list<std::filesystem::path> files) {
    for (const auto& file : files)
        if (!std::filesystem::exists(file)) return file.string();
    return {};
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself; in a
// helper it would leave only the helper. The variable lives inside the if, which lets one test use
// the macro twice.
#define SKIP_WITHOUT(...)                                                                  \
    if (std::string missing = MissingFile({__VA_ARGS__}); !missing.empty()) {              \
        GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs it)"; \
    }

#define SKIP_WITHOUT_BITMAP_FONTS() \
    SKIP_WITHOUT(kShinonomeMincho, kShinonomeMinchoBold, kShinonomeHalf, kShinonomeHalfBold)

// Face names are written here in UTF-8 but FontDesc takes them in code page 932. A name must be
// convertible, since value() is taken with no fallback.
std::string Sjis(const std::string& utf8) {
    return host::Utf8ToCp932(utf8).value();
}

// With the last two arguments left out there is no override and the search is the default one.
// Fields of FontDesc other than weight and name keep their defaults.
std::unique_ptr<Font> Open(const std::string& faceUtf8, int weight, const FontOverride& override = {},
                           const FontSearch& search = {}) {
    FontDesc desc;
    desc.weight = weight;
    desc.faceName = Sjis(faceUtf8);
    return fonts::OpenFont(desc, override, search);
}

// The cell starts zeroed because DrawText only adds pixels; whatever is set afterwards came from
// this one call.
GlyphCell Draw(Font& font, int x, const std::string& bytes) {
    GlyphCell cell{};
    font.DrawText(cell, x, 0, bytes);
    return cell;
}

// The cell as rows of '#' and '.', down to its last row with a pixel.
std::string Picture(const GlyphCell& cell) {
    std::vector<std::string> rows;
    for (int y = 0; y < kGlyphCellHeight; ++y) {
        std::string row;
        // A row is two bytes with the leftmost pixel in the high bit. Pixel x 9 of row 3 is in
        // byte 3 * 2 + 9 / 8 = 7, under the mask 0x80 >> 1 = 0x40.
        for (int x = 0; x < kGlyphCellWidth; ++x)
            row += (cell[static_cast<std::size_t>(y * 2 + x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back() == std::string(kGlyphCellWidth, '.')) rows.pop_back();
    // Blank rows at the top are kept, so a picture also pins the height at which a character sits.
    // A blank cell gives an empty string.
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

// Counts set bits over the whole cell, rows below the character included, so stray pixels there
// count too.
int Pixels(const GlyphCell& cell) {
    int n = 0;
    for (uint8_t byte : cell) n += static_cast<int>(std::bitset<8>(byte).count());
    return n;
}

bool Empty(const GlyphCell& cell) {
    return Pixels(cell) == 0;
}

// A final newline does not yield an extra empty line, so one message counts as one line and
// silence as none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- Which face a name gets ----

TEST(FontResolution, NamesReachTheirFaces) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans);
    // The names cover full-width and ASCII spellings, lower case, and the empty name, which gets
    // Mincho.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ＭＳ 明朝", "Shinonome Mincho 16 (shnmk16min.pcf.gz)"},
        {"ＭＳ Ｐ明朝", "Shinonome Mincho 16 (shnmk16min.pcf.gz)"},
        {"ms mincho", "Shinonome Mincho 16 (shnmk16min.pcf.gz)"},
        {"", "Shinonome Mincho 16 (shnmk16min.pcf.gz)"},
        {"ＭＳ ゴシック", "Shinonome Gothic 16 (shnmk16.pcf.gz)"},
        {"MS Gothic", "Shinonome Gothic 16 (shnmk16.pcf.gz)"},
        {"Helv", "Liberation Sans (LiberationSans-Regular.ttf)"},
        {"helvetica", "Liberation Sans (LiberationSans-Regular.ttf)"},
        {"MS Sans Serif", "Liberation Sans (LiberationSans-Regular.ttf)"},
        {"Arial", "Liberation Sans (LiberationSans-Regular.ttf)"},
        // Any other name is what fontconfig has of that family.
        {"Liberation Sans", "Liberation Sans (LiberationSans-Regular.ttf)"},
    };
    for (const auto& [face, described] : cases) {
        SCOPED_TRACE(face);
        std::string got = Open(face, 400)->Describe();
        // rfind with position 0 matches only at the start, so this is a prefix test; whatever
        // Describe adds after the face and file is left open.
        EXPECT_EQ(got.rfind(described, 0), 0u) << got;
    }
}

// ---- The pixels ----

struct GlyphCase {
    const char* face;
    int weight;
    // The column where drawing starts. It may be negative: at -1 the character's first column
    // falls outside the cell and is lost.
    int x;
    std::string bytes;
    const char* picture;
};

TEST(FontGlyphs, DrawTheCellsTheFontsHold) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans);
    const std::vector<GlyphCase> cases = {
        // Full-width zero from the JIS X 0208 face, reached from Shift-JIS 82 4F.
        {"ＭＳ 明朝", 400, 0, "\x82\x4F",
         "................\n"
         "......####......\n"
         ".....#....#.....\n"
         "....#......#....\n"
         "....#......#....\n"
         "...#........#...\n"
         "...#........#...\n"
         "...#........#...\n"
         "...#........#...\n"
         "...#........#...\n"
         "...#........#...\n"
         "....#......#....\n"
         "....#......#....\n"
         ".....#....#.....\n"
         "......####......\n"},
        // The bold half-width face, one pixel left of the cell.
        {"ＭＳ 明朝", 700, -1, "A",
         "................\n"
         "..##............\n"
         "..##............\n"
         ".##.#...........\n"
         ".##.#...........\n"
         ".##.#...........\n"
         "##..##..........\n"
         "##..##..........\n"
         "##..##..........\n"
         "######..........\n"
         "#....##.........\n"
         "#....##.........\n"
         "#....##.........\n"
         "#....##.........\n"},
        // 0x5C is the yen sign in JIS X 0201.
        {"ＭＳ 明朝", 400, -1, "\x5C",
         ".....#..........\n"
         ".....#..........\n"
         "#...#...........\n"
         "#...#...........\n"
         "#...#...........\n"
         ".#.#............\n"
         ".#.#............\n"
         "######..........\n"
         "..#.............\n"
         "######..........\n"
         "..#.............\n"
         "..#.............\n"
         "..#.............\n"
         "..#.............\n"},
        // Half-width katakana a.
        {"ＭＳ 明朝", 400, -1, "\xB1",
         "................\n"
         "................\n"
         "######..........\n"
         ".....#..........\n"
         "..#..#..........\n"
         "..#..#..........\n"
         "..#.#...........\n"
         "..##............\n"
         "..#.............\n"
         "..#.............\n"
         ".#..............\n"
         ".#..............\n"
         "#...............\n"},
        // The sans at its 16-pixel cell: baseline at row 13, the descender below it.
        {"Helv", 400, 0, "g",
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "..###.#.........\n"
         ".#...##.........\n"
         ".#....#.........\n"
         ".#....#.........\n"
         ".#....#.........\n"
         ".#...##.........\n"
         "..###.#.........\n"
         "......#.........\n"
         ".#...##.........\n"
         "..####..........\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight) + " at " + std::to_string(c.x));
        auto font = Open(c.face, c.weight);
        // Comparing pictures rather than raw cells makes a failure print both shapes as text.
        EXPECT_EQ(Picture(Draw(*font, c.x, c.bytes)), c.picture);
    }
}

TEST(FontGlyphs, BoldIsHeavierThanRegular) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans, kLiberationSansBold);
    for (const char* face : {"ＭＳ 明朝", "Helv"}) {
        auto regular = Open(face, 400);
        auto bold = Open(face, 700);
        // An ASCII letter, a double-byte kanji and a half-width katakana. For Helv the last two
        // come from the Japanese face, so the weight has to reach the fallback as well.
        for (const std::string& bytes : {std::string("A"), std::string("\x88\x9F"), std::string("\xB1")}) {
            SCOPED_TRACE(std::string(face) + " " + bytes);
            GlyphCell thin = Draw(*regular, 0, bytes);
            GlyphCell heavy = Draw(*bold, 0, bytes);
            EXPECT_NE(thin, heavy);
            EXPECT_GT(Pixels(heavy), Pixels(thin));
        }
    }
}

TEST(FontGlyphs, DrawingSetsBitsKeepsTheRestAndRepeatsItself) {
    SKIP_WITHOUT_BITMAP_FONTS();
    auto font = Open("ＭＳ 明朝", 700);
    // The uncut drawing at x 0, used below as the reference for the shifted one.
    GlyphCell whole = Draw(*font, 0, "\x82\x4F");
    // At x 8 the character's left half lands in the right half of the cell; the rest is cut.
    GlyphCell cell{};
    // A mark in the left byte of row 23, below the 16 rows the character covers. It shows that
    // DrawText leaves earlier contents of the cell alone.
    cell[23 * 2] = 0xA5;
    font->DrawText(cell, 8, 0, "\x82\x4F");
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(cell[static_cast<std::size_t>(y * 2)], 0) << "row " << y;
        // A shift of 8 pixels is exactly one byte, so the right byte of each row must equal the
        // left byte of the same row in the uncut drawing, and the left byte stays zero.
        EXPECT_EQ(cell[static_cast<std::size_t>(y * 2 + 1)], whole[static_cast<std::size_t>(y * 2)])
            << "row " << y;
    }
    EXPECT_EQ(cell[23 * 2], 0xA5);

    // The same character again, from the kept cell or from a new font, gives the same bytes.
    const std::vector<std::string> text = {"A",        "g",        "\x5C",     "\xB1",
                                           "\x82\x4F", "\x88\x9F", "\x81\x40", "\x87\x40"};
    // A second font object for the same face, so that its first drawing of a character cannot come
    // from what the first object keeps.
    auto again = Open("ＭＳ 明朝", 700);
    for (const auto& bytes : text) {
        for (int x : {-1, 0}) {
            // Drawn at both -1 and 0, and each result is compared only with drawings at the same
            // x.
            GlyphCell first = Draw(*font, x, bytes);
            EXPECT_EQ(Draw(*font, x, bytes), first);
            EXPECT_EQ(Draw(*again, x, bytes), first);
        }
    }
}

// ---- Widths ----

struct WidthCase {
    const char* face;
    int weight;
    // The advance in pixels for a single byte. A double-byte character is measured as its two
    // bytes, 8 + 8 = 16.
    uint8_t byte;
    int width;
};

TEST(FontWidths, AreFixedForMinchoAndHintedAdvancesForTheSans) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans, kLiberationSansBold);
    // Mincho gives 8 for narrow, wide, blank and lead bytes alike, while the sans runs from 3 for
    // a regular 'i' to 13 for 'W'. The bold 'i' is 4, so the weight matters to its widths too.
    const std::vector<WidthCase> cases = {
        {"ＭＳ 明朝", 700, 'A', 8},  {"ＭＳ 明朝", 700, 'i', 8},
        {"ＭＳ 明朝", 700, 'W', 8},  {"ＭＳ 明朝", 700, 0x82, 8},
        {"ＭＳ 明朝", 700, 0xB1, 8}, {"ＭＳ 明朝", 400, ' ', 8},
        {"Helv", 400, 'i', 3},       {"Helv", 400, 'W', 13},
        {"Helv", 700, 'i', 4},       {"Helv", 700, 'W', 13},
        {"Helv", 400, ' ', 4},       {"Helv", 400, 0x82, 8},  // a lead byte: half of 16
        {"Helv", 400, 0xB1, 8},   // half-width katakana come from the Japanese face
        {"Helv", 400, 0x80, 11},  // no glyph anywhere: the face's default character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight) + " byte " +
                     std::to_string(c.byte));
        EXPECT_EQ(Open(c.face, c.weight)->CharWidth(c.byte), c.width);
    }
}

// ---- Falling back ----

TEST(FontFallback, TheSansDrawsJapaneseWithMincho) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans);
    auto sans = Open("Helv", 400);
    auto mincho = Open("ＭＳ 明朝", 400);
    EXPECT_NE(sans->Describe().find("Liberation Sans"), std::string::npos) << sans->Describe();
    for (const std::string& bytes : {std::string("\x88\x9F"), std::string("\x82\xA0"), std::string("\xB1")}) {
        GlyphCell drawn = Draw(*sans, 0, bytes);
        EXPECT_FALSE(Empty(drawn));
        // The whole cell must match, so position as well as shape is the Mincho face's own.
        EXPECT_EQ(drawn, Draw(*mincho, 0, bytes));
    }
    // Guards the loop above: if Helv had simply become Mincho, the equal cells there would prove
    // nothing.
    EXPECT_NE(Draw(*sans, 0, "A"), Draw(*mincho, 0, "A"));
}

TEST(FontFallback, WithoutTheBitmapFontsIpaMinchoDraws) {
    SKIP_WITHOUT(kIpaMincho);
    TempDir empty;
    for (bool fontconfig : {true, false}) {
        SCOPED_TRACE(fontconfig ? "through fontconfig" : "from its file");
        FontSearch search;
        // Pointing the bitmap folder at an empty one hides the Shinonome faces even on a machine
        // that has them.
        search.bitmapDir = empty.path();
        // The face must be found both ways: by asking fontconfig, and with fontconfig off, from
        // the file list that FontSearch holds by default.
        search.useFontconfig = fontconfig;
        auto regular = Open("ＭＳ 明朝", 400, {}, search);
        auto bold = Open("ＭＳ 明朝", 700, {}, search);
        EXPECT_EQ(regular->Describe().rfind("IPA Mincho", 0), 0u) << regular->Describe();
        GlyphCell zero = Draw(*regular, 0, "\x82\x4F");
        EXPECT_FALSE(Empty(zero));
        // The IPA Mincho file is the only font this test asks to be installed, and weight 700 must
        // still come out heavier than 400.
        EXPECT_GT(Pixels(Draw(*bold, 0, "\x82\x4F")), Pixels(zero));
        EXPECT_FALSE(Empty(Draw(*regular, -1, "A")));
        EXPECT_EQ(regular->CharWidth('A'), 8);
        // A double-byte character shows in its top 16 rows.
        for (int y = 16; y < kGlyphCellHeight; ++y) EXPECT_EQ(zero[static_cast<std::size_t>(y * 2)], 0);
    }
}

TEST(FontFallback, WithNoFaceAtAllItDrawsNothingAfterOneLine) {
    TempDir empty;
    FontSearch search;
    search.bitmapDir = empty.path();
    // Each way to a face is closed in turn: no bitmap fonts, a Mincho file that does not exist,
    // empty gothic and sans lists, and no fontconfig. Leaving one open could let an installed font
    // be found.
    search.minchoFiles = {empty / "ipam.ttf"};
    search.gothicFiles.clear();
    search.sansFiles.clear();
    search.useFontconfig = false;
    // A setting's face that cannot be used either is told in the same line.
    const std::string mine = (empty / "mine.ttf").string();
    // Capture starts before the font is opened, and ends before anything is drawn, so the line has
    // to come from the opening itself.
    testing::internal::CaptureStderr();
    auto font = Open("ＭＳ 明朝", 700, {mine, "--font"}, search);
    auto lines = Lines(testing::internal::GetCapturedStderr());
    // Failure to find a face still gives a font object, so a caller can draw and measure with it:
    // blank cells, and a width of 8.
    ASSERT_NE(font, nullptr);
    // Stops the test here if the count is wrong, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sudo apt install fonts-ipafont-mincho xfonts-shinonome"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(mine), std::string::npos) << lines[0];
    EXPECT_TRUE(Empty(Draw(*font, 0, "\x82\x4F")));
    EXPECT_EQ(font->CharWidth('A'), 8);
}

TEST(FontFallback, AFaceThatIsNotInstalledIsToldOnceAndDrawnWithMincho) {
    SKIP_WITHOUT_BITMAP_FONTS();
    testing::internal::CaptureStderr();
    auto regular = Open("No Such Face 7", 400);
    // Opened at another weight while the capture is still running. The two fonts share no object
    // here, so what remembers that the name was told has to outlast a single opening.
    auto bold = Open("No Such Face 7", 700);
    auto lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("tavro: font \"No Such Face 7\" is not installed; using Shinonome Mincho 16", 0),
              0u)
        << lines[0];
    EXPECT_EQ(Draw(*regular, 0, "\x82\x4F"), Draw(*Open("ＭＳ 明朝", 400), 0, "\x82\x4F"));
}

// ---- The player's face ----

TEST(FontOverride, AFileDrawsWhatItHasAndTheFaceTheRest) {
    SKIP_WITHOUT_BITMAP_FONTS();
    SKIP_WITHOUT(kLiberationSans);
    // The override names a Latin face while the requested face is Japanese, so each character
    // shows which of the two supplied it.
    auto font = Open("ＭＳ 明朝", 400, {kLiberationSans.string(), "--font"});
    auto sans = Open("Helv", 400);
    auto mincho = Open("ＭＳ 明朝", 400);
    EXPECT_EQ(font->Describe().rfind("Liberation Sans (LiberationSans-Regular.ttf)", 0), 0u)
        << font->Describe();
    // 'A' is in the override file and matches the sans drawn at the same x; the full-width zero is
    // not, and comes from Mincho.
    EXPECT_EQ(Draw(*font, -1, "A"), Draw(*sans, -1, "A"));
    EXPECT_EQ(Draw(*font, 0, "\x82\x4F"), Draw(*mincho, 0, "\x82\x4F"));
    // The face name keeps its widths.
    EXPECT_EQ(font->CharWidth('W'), 8);
}

TEST(FontOverride, FontOptionWinsOverTheEnvironment) {
    SKIP_WITHOUT(kLiberationSans, kLiberationSansBold);
    struct Case {
        // Holds either a file path or a family name; both forms are tried.
        std::optional<std::string> env;
        std::string option;
        std::string described;
    };
    const std::vector<Case> cases = {
        {kLiberationSans.string(), "", "Liberation Sans (LiberationSans-Regular.ttf)"},
        {"Liberation Sans", "", "Liberation Sans (LiberationSans-Regular.ttf)"},
        {kLiberationSans.string(), kLiberationSansBold.string(),
         "Liberation Sans Bold (LiberationSans-Bold.ttf)"},
    };
    const char* saved = std::getenv("TAVRO_FONT");
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv has run.
    std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.value_or("") + " / " + c.option);
        // Set before the platform is made and the font created, so the value is in place whichever
        // of the two reads it.
        if (c.env) setenv("TAVRO_FONT", c.env->c_str(), 1);
        Options options;
        options.headless = true;
        options.font = c.option;
        auto platform = MakeHeadlessPlatform(options);
        ASSERT_NE(platform, nullptr);
        FontDesc desc;
        desc.faceName = Sjis("ＭＳ 明朝");
        EXPECT_EQ(platform->CreateFont(desc)->Describe().rfind(c.described, 0), 0u)
            << platform->CreateFont(desc)->Describe();
    }
    if (before) {
        setenv("TAVRO_FONT", before->c_str(), 1);
    } else {
        // A variable that was not set before is removed, not set to an empty string, so later
        // tests see the environment as it was.
        unsetenv("TAVRO_FONT");
    }
}

TEST(FontOverride, AFileThatCannotBeUsedFallsBackWithOneLine) {
    SKIP_WITHOUT_BITMAP_FONTS();
    TempDir dir;
    std::string pcf = test::ReadFile(kShinonomeMincho);
    // The bad files fail in different ways: one is absent, one is no font at all, one is a real
    // compressed font cut after 2000 bytes, and one is a folder.
    WriteFile(dir / "noise.ttf", std::string(3000, '\x7F'));
    WriteFile(dir / "cut.pcf.gz", pcf.substr(0, 2000));
    std::filesystem::create_directory(dir / "folder.ttf");
    auto mincho = Open("ＭＳ 明朝", 400);
    // Drawn without an override; each fallback below must give exactly this cell.
    GlyphCell zero = Draw(*mincho, 0, "\x82\x4F");

    for (const char* name : {"missing.ttf", "noise.ttf", "cut.pcf.gz", "folder.ttf"}) {
        std::string file = (dir / name).string();
        SCOPED_TRACE(file);
        testing::internal::CaptureStderr();
        auto font = Open("ＭＳ 明朝", 400, {file, "--font"});
        auto lines = Lines(testing::internal::GetCapturedStderr());
        // Each round uses a new path, so each has its own line to print, and exactly one: the
        // failure and the face used instead are told together.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("tavro: font file \"" + file + "\" (--font) cannot be used", 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find("using Shinonome Mincho 16"), std::string::npos) << lines[0];
        EXPECT_EQ(Draw(*font, 0, "\x82\x4F"), zero);
    }

    // A damaged file that still opens draws whatever it draws, without harm: the outlines of the second
    // half of the file are garbled, its tables and character map are left.
    if (!MissingFile({kLiberationSans}).empty()) return;
    // Reached only with the sans installed. The check before it returns rather than skips, so the
    // results above still count.
    std::string ttf = test::ReadFile(kLiberationSans);
    // XOR with a nonzero value always changes the byte, so every 61st byte of the second half is
    // certain to differ.
    for (std::size_t i = ttf.size() / 2; i < ttf.size(); i += 61) ttf[i] = static_cast<char>(ttf[i] ^ 0xA5);
    WriteFile(dir / "garbled.ttf", ttf);
    // The output is captured only to keep it out of the test log; what is printed is not checked.
    testing::internal::CaptureStderr();
    auto garbled = Open("Helv", 700, {(dir / "garbled.ttf").string(), "TAVRO_FONT"});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(garbled->Describe().rfind("Liberation Sans", 0), 0u) << garbled->Describe();
    // Covers all 256 byte values alone, lead bytes without a second byte among them. No picture is
    // expected: drawing must return, and the width must not be negative.
    for (int byte = 0; byte < 256; ++byte) {
        std::string bytes(1, static_cast<char>(byte));
        GlyphCell cell{};
        garbled->DrawText(cell, 0, 0, bytes);
        garbled->DrawText(cell, -1, 0, bytes);
        EXPECT_GE(garbled->CharWidth(static_cast<uint8_t>(byte)), 0);
    }
}

// A compressed face is unpacked once into the user's cache folder, and later openings read the copy: it
// draws what the compressed file draws. A copy cut short, or one FreeType cannot read, is made again; a
// file that changed gets a copy of its own, and the copy of what it was goes.
TEST(UnpackedFontCopy, IsMadeOnceAndAlwaysDrawsWhatTheFileDraws) {
    SKIP_WITHOUT(kShinonomeHalf, kShinonomeHalfBold);
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path source = dir / "half.pcf.gz";
    // The test works on its own copy, because it later overwrites the source and changes its time.
    fs::copy_file(kShinonomeHalf, source);
    const fs::path folder = dir / "cache" / "tavro" / "fonts";
    // The copies of this file (the face the name asks for gets one too).
    auto copies = [&] {
        // The error code keeps a missing folder from throwing; the list is then empty. Directory
        // order is unspecified, so the paths are sorted before lists are compared.
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->path().filename().string().rfind("half-", 0) == 0) found.push_back(it->path());
        std::sort(found.begin(), found.end());
        return found;
    };
    auto drawn = [&] {
        // A new font each time, so each call goes through the lookup of the copy again. The
        // description must name the compressed source even when the unpacked copy is what was
        // read.
        auto font = Open("ＭＳ 明朝", 400, {source.string(), "--font"});
        EXPECT_NE(font->Describe().find("(half.pcf.gz)"), std::string::npos) << font->Describe();
        return Picture(Draw(*font, 0, "Ag")) + Picture(Draw(*font, 0, "\xB1"));
    };
    // gzip itself supplies the expected bytes, independent of the code under test.
    auto unpacked = [](const fs::path& file) { return test::Capture("gzip -dc '" + file.string() + "'"); };

    // Where no cache folder can be made the compressed file is read as it is.
    std::string straight;
    {
        // A plain file stands where the cache folder should be, so no folder can be created
        // beneath it.
        WriteFile(dir / "blocked", "a file, not a folder");
        test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "blocked").string());
        straight = drawn();
    }
    // A blank reference would make the comparisons below pass for fonts that draw nothing.
    ASSERT_NE(straight.find('#'), std::string::npos);
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());

    EXPECT_EQ(drawn(), straight);
    std::vector<fs::path> made = copies();
    // Exactly one copy must exist before made[0] is used.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].extension(), ".pcf");
    EXPECT_EQ(test::ReadFile(made[0]), unpacked(source));

    // The copy is read, not written again.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Moved an hour back so that a rewrite would show as a newer time, however coarse the file
    // system's clock is.
    fs::last_write_time(made[0], old);
    EXPECT_EQ(drawn(), straight);
    EXPECT_EQ(fs::last_write_time(made[0]), old);

    const std::string whole = test::ReadFile(made[0]);
    // The second kind of damage keeps the full length, so a check of the size alone would not
    // notice it.
    const std::vector<std::pair<std::string, std::string>> damage = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"not a font", std::string(whole.size(), '\x5A')},
    };
    for (const auto& [label, bytes] : damage) {
        SCOPED_TRACE(label);
        WriteFile(made[0], bytes);
        // The first drawing meets the damaged copy and must still be right; the second reads what
        // the first left behind.
        EXPECT_EQ(drawn(), straight);
        EXPECT_EQ(drawn(), straight);
        // The repair goes to the same path, with no second copy beside it, and restores the bytes
        // in full.
        ASSERT_EQ(copies(), made);
        EXPECT_EQ(test::ReadFile(made[0]), whole);
    }

    // The file changes: the bold face is put in its place.
    fs::copy_file(kShinonomeHalfBold, source, fs::copy_options::overwrite_existing);
    // Set after the copy, since overwriting gives the file a time of its own. A minute ahead makes
    // it differ from the old time even if both writes fell within one clock tick.
    fs::last_write_time(source, fs::file_time_type::clock::now() + std::chrono::minutes(1));
    const std::string bold = drawn();
    EXPECT_NE(bold, straight);
    const std::vector<fs::path> remade = copies();
    ASSERT_EQ(remade.size(), 1u);
    // One copy under another name means two things at once: the bold file got its own, and the
    // regular file's copy was removed.
    EXPECT_NE(remade[0], made[0]);
    EXPECT_EQ(test::ReadFile(remade[0]), unpacked(source));
}

}  // namespace
}  // namespace tavro::platform

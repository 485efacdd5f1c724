// demo-assets: draws every picture of the demo game and composes its music and sounds, from nothing but
// this code. Writes palette PNGs (for tavro-picture to convert), a MIDI file and wave files into the
// folder it is given:
//   demo-assets OUT_DIR
// Everything is drawn from fixed seeds, so every build makes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "tools/picture/png_file.h"

namespace {

using tavro::tools::PngColour;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// ---- Colours ----

struct Rgb {
    // Channels are kept as doubles on the 0 to 255 scale, so blending loses nothing; rounding
    // happens once, in ToPng.
    double r, g, b;
};

// Straight-line blend of each channel: t = 0 gives a and t = 1 gives b. t is not clamped here, so
// a caller outside 0 to 1 would overshoot both colours.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds to the nearest whole value first and clamps afterwards, so a channel that blending pushed
// out of range cannot wrap when narrowed to a byte. The bounds are long because std::lround
// returns long and std::clamp wants one type. The result is fully opaque.
PngColour ToPng(Rgb c) {
    auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {clamp(c.r), clamp(c.g), clamp(c.b), 255};
}

// A ramp through three colours, dark to light.
PngColour RampColour(Rgb dark, Rgb mid, Rgb light, int i, int n) {
    // i runs from 0 to n - 1, so t covers 0 to 1 with both ends exact; n must be at least 2 or
    // this divides by zero. With n = 30, entry 14 has t = 0.483 and is 97 % of the way from dark
    // to mid, while entry 15 has t = 0.517 and has just started from mid towards light.
    double t = static_cast<double>(i) / (n - 1);
    return ToPng(t < 0.5 ? Mix(dark, mid, t * 2) : Mix(mid, light, (t - 0.5) * 2));
}

// The sixteen colours of bank 1: the text colours, and the colours of the story's bank-1 pictures.
//   0 black (left out by transparent loads)  1 night navy  2 skin  3 skin shadow  4 dark hair  5 hair
//   6 dress  7 dress shadow  8 red  9 gold  10 sky cyan  11 leaf green  12 grey  13 light grey
//   14 pale yellow  15 white
const std::array<PngColour, 16> kStoryColours = {{{0, 0, 0, 255},
                                                  {20, 24, 56, 255},
                                                  {250, 214, 186, 255},
                                                  {214, 160, 136, 255},
                                                  {40, 28, 48, 255},
                                                  {92, 56, 96, 255},
                                                  {60, 110, 190, 255},
                                                  {36, 66, 130, 255},
                                                  {230, 70, 70, 255},
                                                  {246, 196, 80, 255},
                                                  {120, 210, 240, 255},
                                                  {110, 200, 120, 255},
                                                  {128, 128, 140, 255},
                                                  {200, 200, 210, 255},
                                                  {255, 246, 190, 255},
                                                  {255, 255, 255, 255}}};

// Bank 2: window frames and the dissolve patterns.
const std::array<PngColour, 16> kFrameColours = {{{0, 0, 0, 255},
                                                  {1, 1, 1, 255},
                                                  {14, 18, 44, 255},
                                                  {30, 38, 84, 255},
                                                  {70, 86, 150, 255},
                                                  {150, 170, 220, 255},
                                                  {230, 236, 255, 255},
                                                  {150, 110, 40, 255},
                                                  {220, 180, 80, 255},
                                                  {255, 230, 150, 255},
                                                  {40, 20, 30, 255},
                                                  {110, 50, 60, 255},
                                                  {200, 110, 110, 255},
                                                  {20, 50, 40, 255},
                                                  {60, 130, 100, 255},
                                                  {170, 230, 190, 255}}};

// Bank 3: the props and the backdrop tile.
const std::array<PngColour, 16> kPropColours = {{{0, 0, 0, 255},
                                                 {30, 20, 16, 255},
                                                 {90, 60, 40, 255},
                                                 {150, 100, 60, 255},
                                                 {255, 200, 90, 255},
                                                 {255, 240, 170, 255},
                                                 {200, 120, 150, 255},
                                                 {250, 200, 220, 255},
                                                 {40, 60, 110, 255},
                                                 {80, 110, 170, 255},
                                                 {16, 20, 40, 255},
                                                 {26, 32, 64, 255},
                                                 {38, 46, 88, 255},
                                                 {120, 140, 150, 255},
                                                 {190, 200, 205, 255},
                                                 {255, 255, 255, 255}}};

// The closing pictures: night blues, dawn pinks, gold.
const std::array<PngColour, 16> kEndColours = {{{0, 0, 0, 255},
                                                {6, 8, 26, 255},
                                                {14, 20, 52, 255},
                                                {26, 36, 84, 255},
                                                {46, 60, 120, 255},
                                                {80, 96, 156, 255},
                                                {130, 130, 180, 255},
                                                {190, 130, 160, 255},
                                                {240, 160, 140, 255},
                                                {255, 200, 150, 255},
                                                {200, 150, 60, 255},
                                                {246, 200, 90, 255},
                                                {255, 236, 170, 255},
                                                {4, 4, 10, 255},
                                                {220, 226, 240, 255},
                                                {255, 255, 255, 255}}};

// The background ramps of the 8-bit pictures: six ramps of 30 entries from entry 64.
constexpr int kRampBase = 64;
// Six ramps of this length starting at 64 end at entry 243, directly below kWarmLight at 244. A
// longer ramp or a seventh one would overwrite the two fixed colours.
constexpr int kRampLength = 30;
// The value is the ramp's row in the table inside MasterPalette and also its place in the palette,
// so this order and the order of those rows must change together.
enum Ramp { kNight, kDusk, kViolet, kGreen, kSea, kStone };
constexpr int kWarmLight = 244;
constexpr int kWhite = 245;

// Lays out all 256 entries: greys in 1 to 9, the story, frame and prop colours from 16, 32 and 48,
// the ramps from 64 to 243, two fixed colours, and greys again from 246. Entry 0 and entries 10 to
// 15 keep the black they start with. Scenes address colours by these positions, so moving a block
// recolours every picture that uses the master palette.
std::vector<PngColour> MasterPalette() {
    std::vector<PngColour> p(256, PngColour{0, 0, 0, 255});
    // Steps of 28 give 28 for entry 1 and 252 for entry 9, staying within a byte.
    for (int i = 1; i < 10; ++i) p[i] = ToPng({i * 28.0, i * 28.0, i * 28.0});
    for (int i = 0; i < 16; ++i) {
        p[16 + i] = kStoryColours[i];
        p[32 + i] = kFrameColours[i];
        p[48 + i] = kPropColours[i];
    }
    // One row for each Ramp value in the order of the enum, each holding its dark, middle and
    // light colour.
    const Rgb ramps[6][3] = {
        {{4, 6, 20}, {30, 40, 96}, {110, 130, 190}},     {{60, 20, 60}, {206, 84, 64}, {255, 206, 120}},
        {{18, 10, 38}, {110, 60, 140}, {236, 180, 214}}, {{4, 14, 8}, {30, 72, 42}, {130, 180, 96}},
        {{2, 14, 30}, {20, 84, 116}, {130, 206, 216}},   {{8, 8, 12}, {92, 86, 82}, {226, 220, 204}}};
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < kRampLength; ++i)
            p[kRampBase + r * kRampLength + i] =
                RampColour(ramps[r][0], ramps[r][1], ramps[r][2], i, kRampLength);
    p[kWarmLight] = {255, 226, 140, 255};
    p[kWhite] = {255, 255, 255, 255};
    // The same grey steps as entries 0 to 9, counted from 246: black there and 252 at entry 255.
    for (int i = 246; i < 256; ++i) p[i] = ToPng({(i - 246) * 28.0, (i - 246) * 28.0, (i - 246) * 28.0});
    return p;
}

// ---- Drawing ----

constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Turns the matrix value 0 to 63 into a threshold strictly between 0 and 1. Callers take
// floor(level + threshold): a whole level stays itself at every pixel, while 3.25 becomes 4 where
// the matrix holds 48 or more, which is 16 of the 64 pixels, and 3 elsewhere.
double Dither(int x, int y) {
    return (kBayer[y & 7][x & 7] + 0.5) / 64.0;
}

// A small fixed-seed generator, so that the pictures are the same on every build.
struct Random {
    // The seed and the whole state. Each draw advances it, so adding, removing or reordering one
    // draw in a scene changes everything that scene draws at random afterwards.
    uint32_t state;
    uint32_t Next() {
        // A linear congruential step; the unsigned product wraps modulo 2^32 by definition. The
        // low eight bits are dropped from the result because the low bits of such a generator
        // repeat after very short periods.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Gives one of 65536 evenly spaced values from 0 up to but not including 1.
    double Unit() { return (Next() & 0xFFFF) / 65536.0; }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// A picture of palette indices, one byte a pixel, stored row by row from the top. It holds no
// colours: the palette joins it only when it is written. Each shape ends in Set, which clips, so
// shapes may hang over the edges, and later shapes cover earlier ones, which makes the order of
// the calls in a scene its depth order.
class Canvas {
  public:
    Canvas(int w, int h, uint8_t fill = 0) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, fill) {}
    int w() const { return w_; }
    int h() const { return h_; }
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<std::size_t>(y) * w_ + x] = c;
    }
    // Unlike Set this does not check the position, so the caller must stay within the canvas.
    // Paste does so by looping over the source's own size.
    uint8_t Get(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
    const std::vector<uint8_t>& pixels() const { return px_; }

    void Rect(int x, int y, int w, int h, uint8_t c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Set(i, j, c);
    }
    void Ellipse(double cx, double cy, double rx, double ry, uint8_t c) {
        // The box is widened by a pixel on each side because the casts cut towards zero; the test
        // below decides what is really filled.
        for (int j = static_cast<int>(cy - ry) - 1; j <= cy + ry + 1; ++j)
            for (int i = static_cast<int>(cx - rx) - 1; i <= cx + rx + 1; ++i) {
                // Measures from the pixel's centre in units of the radii, so neither radius may be
                // zero. For a circle of radius 4 at (8, 8), column 4 of row 8 gives dx = -0.875
                // and is inside, column 3 gives -1.125 and is outside, so that row fills columns 4
                // to 11.
                double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) Set(i, j, c);
            }
    }
    void Circle(double cx, double cy, double r, uint8_t c) { Ellipse(cx, cy, r, r, c); }
    // A filled polygon (even-odd rule at pixel centres).
    void Polygon(const std::vector<std::array<double, 2>>& pts, uint8_t c) {
        double top = 1e9, bottom = -1e9;
        for (auto& p : pts) top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
        // Rows are limited to the canvas here to save work; columns are left to Set. With no
        // points, top stays above bottom and the loop does not run.
        for (int j = std::max(0, static_cast<int>(top)); j <= std::min<double>(h_ - 1, bottom); ++j) {
            double y = j + 0.5;
            std::vector<double> xs;
            for (std::size_t k = 0; k < pts.size(); ++k) {
                auto a = pts[k], b = pts[(k + 1) % pts.size()];
                // One end of an edge counts and the other does not, so a corner lying exactly on
                // the row is not counted twice where the outline passes through, and crossings
                // come in pairs. A level edge never passes the test, which also keeps the division
                // below from having a zero divisor.
                if ((a[1] <= y && b[1] > y) || (b[1] <= y && a[1] > y))
                    xs.push_back(a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
            }
            std::sort(xs.begin(), xs.end());
            // Fills between crossings 1 and 2, 3 and 4, and so on, taking a pixel when its centre
            // is at or right of the first and left of the second. Crossings at 2.2 and 5.5 fill
            // pixels 2, 3 and 4. The half-open end lets two polygons share an edge without overlap
            // or gap.
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
                for (int i = static_cast<int>(std::ceil(xs[k] - 0.5)); i + 0.5 < xs[k + 1]; ++i) Set(i, j, c);
        }
    }
    void Line(double x0, double y0, double x1, double y1, double width, uint8_t c) {
        // The two ends must differ, because the length is divided by below.
        double len = std::hypot(x1 - x0, y1 - y0);
        // A vector at right angles to the line, half the width long. Adding it to and subtracting
        // it from both ends gives the corners of a thin rectangle with flat ends. A line of width
        // 1 from (214, 54) to (234, 54) spans heights 53.5 to 54.5 and fills row 53, columns 214
        // to 233.
        double nx = -(y1 - y0) / len * width / 2, ny = (x1 - x0) / len * width / 2;
        Polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
    }
    // Rows y0..y1 in a dithered ramp from level a to level b (0 .. n-1), colour = base + level.
    void VerticalRamp(int y0, int y1, int base, double a, double b, int n) {
        for (int y = y0; y < y1; ++y) {
            // Divides by the number of steps rather than rows, so row y0 has exactly level a and
            // the last row, y1 - 1, exactly level b. The max keeps a range of one row from
            // dividing by zero.
            double t = static_cast<double>(y - y0) / std::max(1, y1 - y0 - 1);
            double level = a + (b - a) * t;
            for (int x = 0; x < w_; ++x) {
                // The fraction of the level becomes the share of pixels that take the next level
                // up, which hides the bands between neighbouring palette entries. The clamp below
                // keeps the colour within the n entries from base.
                int l = static_cast<int>(std::floor(level + Dither(x, y)));
                Set(x, y, static_cast<uint8_t>(base + std::clamp(l, 0, n - 1)));
            }
        }
    }
    // A skyline: columns filled from a height given by the function down to the bottom row.
    template <typename F>
    void Skyline(int bottom, uint8_t c, F height) {
        // The function returns the row of the top edge, so smaller means taller. A column whose
        // top is at or below bottom gets nothing, which scenes can use to leave gaps.
        for (int x = 0; x < w_; ++x)
            for (int y = static_cast<int>(height(x)); y < bottom; ++y) Set(x, y, c);
    }
    void Stars(Random& rnd, int count, int yMax, std::initializer_list<uint8_t> colours) {
        std::vector<uint8_t> cs(colours);
        for (int k = 0; k < count; ++k) {
            // Separate declarators are evaluated in order, so x is drawn before y. yMax must be
            // positive and the colour list must not be empty, as both go to Below.
            int x = rnd.Below(w_), y = rnd.Below(yMax);
            uint8_t c = cs[rnd.Below(static_cast<int>(cs.size()))];
            Set(x, y, c);
            // About one star in six becomes a small plus. The draw is made for each star, large or
            // small, so the sequence advances in the same way.
            if (rnd.Below(6) == 0) Set(x + 1, y, c), Set(x, y + 1, c), Set(x - 1, y, c), Set(x, y - 1, c);
        }
    }
    // A copy of another canvas at (x, y), its colour 0 left out.
    void Paste(const Canvas& src, int x, int y) {
        // Reads through the source's own bounds and writes through Set, so a picture placed partly
        // outside is cut off. A source pixel of colour 0 leaves what was there before.
        for (int j = 0; j < src.h(); ++j)
            for (int i = 0; i < src.w(); ++i)
                if (src.Get(i, j)) Set(x + i, y + j, src.Get(i, j));
    }

  private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Set by the writers and never cleared. A failure does not stop the run, so each file that cannot
// be written is reported in one go, and main turns the flag into the exit status.
bool failed = false;

void WritePng(const fs::path& file, const Canvas& c, const std::vector<PngColour>& palette) {
    std::string error;
    // Every index in the canvas must have an entry in the palette given here. The test below
    // checks bytes before using them, so a failed encoding goes straight to the message, with
    // whatever text the encoder left in error.
    auto bytes = tavro::tools::EncodeIndexedPng(static_cast<uint32_t>(c.w()), static_cast<uint32_t>(c.h()),
                                                c.pixels(), palette, &error);
    if (!bytes || !tavro::host::WriteFileAtomic(file.string(), *bytes)) {
        std::fprintf(stderr, "demo-assets: cannot write %s %s\n", file.string().c_str(), error.c_str());
        failed = true;
    }
}

// For canvases that use indices 0 to 15 only; it widens the fixed table to the vector that
// WritePng takes.
void WritePng16(const fs::path& file, const Canvas& c, const std::array<PngColour, 16>& colours) {
    WritePng(file, c, std::vector<PngColour>(colours.begin(), colours.end()));
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    if (!tavro::host::WriteFileAtomic(file.string(), bytes)) {
        std::fprintf(stderr, "demo-assets: cannot write %s\n", file.string().c_str());
        failed = true;
    }
}

// The clamp keeps a level from sliding into the next ramp. RampAt(kStone, 26) is 64 + 5 * 30 + 26
// = 240, and the largest possible result is 243, so it fits a byte.
uint8_t RampAt(Ramp r, int level) {
    return static_cast<uint8_t>(kRampBase + r * kRampLength + std::clamp(level, 0, kRampLength - 1));
}

// ---- The 8-bit backgrounds (640 x 400, all on the same ramps, so one dissolves into another) ----

void Lighthouse(Canvas& c, int x, int base, uint8_t body, uint8_t lamp) {
    // x is the middle of the tower and base the row of its foot. The walls narrow from 36 to 20
    // pixels over 150 rows, and the lamp room and roof above bring the height to 186.
    c.Polygon(
        {{x - 18.0, base * 1.0}, {x + 18.0, base * 1.0}, {x + 10.0, base - 150.0}, {x - 10.0, base - 150.0}},
        body);
    c.Rect(x - 14, base - 166, 28, 16, lamp);
    c.Polygon({{x - 16.0, base - 166.0}, {x + 16.0, base - 166.0}, {x + 0.0, base - 186.0}}, body);
    // The gallery is drawn last because it overlaps the lowest rows of the lamp room and the top
    // of the wall.
    c.Rect(x - 20, base - 152, 40, 4, body);
}

Canvas TitleScene() {
    Canvas c(640, 400);
    Random rnd{11};
    c.VerticalRamp(0, 290, kRampBase + kNight * kRampLength, 0, 17, kRampLength);
    // The stars come before the moon, so none shines through its disc or through the shadow that
    // cuts the crescent.
    c.Stars(rnd, 420, 260, {RampAt(kStone, 26), RampAt(kStone, 29), RampAt(kNight, 29), kWhite});
    c.Circle(560, 66, 30, RampAt(kStone, 28));
    c.Circle(573, 59, 27, RampAt(kNight, 2));  // the crescent's shadow
    c.VerticalRamp(290, 400, kRampBase + kSea * kRampLength, 8, 1, kRampLength);
    for (int k = 0; k < 40; ++k)
        c.Rect(430 + rnd.Below(80), 296 + k * 2 + rnd.Below(3), 10 + rnd.Below(30), 1, RampAt(kStone, 22));
    c.Skyline(300, RampAt(kGreen, 1),
              [](int x) { return 250 + 22 * std::sin(x / 70.0) + 10 * std::sin(x / 23.0 + 1); });
    // Right of column 420 the ridge is lowered by 40, which moves its top from rows 268 to 296
    // down to rows 308 to 336. Columns whose top reaches row 320 stay unfilled and show what lies
    // behind.
    c.Skyline(320, RampAt(kGreen, 0),
              [](int x) { return 282 + 14 * std::sin(x / 45.0 + 2) + (x > 420 ? 40 : 0); });
    Lighthouse(c, 110, 262, RampAt(kStone, 2), kWarmLight);
    return c;
}

Canvas ShoreScene() {
    Canvas c(640, 400);
    c.VerticalRamp(0, 150, kRampBase + kViolet * kRampLength, 6, 20, kRampLength);
    c.VerticalRamp(150, 260, kRampBase + kDusk * kRampLength, 12, 28, kRampLength);
    // The sun is centred two rows below the horizon and painted before the sea, which then covers
    // its lower half.
    c.Circle(320, 262, 46, kWarmLight);
    c.VerticalRamp(260, 400, kRampBase + kSea * kRampLength, 14, 3, kRampLength);
    Random rnd{23};
    for (int k = 0; k < 60; ++k) {
        int y = 264 + k * 2;
        // The reflection narrows on its way down: half is 50 to 57 in the first row and 21 to 28
        // in the last, always enough to leave a positive width after the random shortening.
        int half = 50 - k / 2 + rnd.Below(8);
        c.Rect(320 - half + rnd.Below(10), y, 2 * half - rnd.Below(20), 1,
               k % 3 ? RampAt(kDusk, 27) : kWarmLight);
    }
    // the cliff and the lighthouse on the right, the beach on the left
    c.Polygon({{470, 400}, {470, 230}, {520, 210}, {600, 200}, {640, 205}, {640, 400}}, RampAt(kStone, 1));
    // Drawn after the cliff so that it stands in front. The cliff's edge falls from row 210 at
    // column 520 to row 200 at column 600, which is 203.75 at column 570, hence the foot at 204.
    Lighthouse(c, 570, 204, RampAt(kStone, 3), kWarmLight);
    c.Polygon({{0, 400}, {0, 330}, {120, 345}, {260, 380}, {300, 400}}, RampAt(kDusk, 4));
    for (int k = 0; k < 5; ++k) c.Ellipse(40 + k * 45, 360 + (k % 2) * 10, 8, 3, RampAt(kStone, 18));
    return c;
}

Canvas PathScene() {
    Canvas c(640, 400);
    Random rnd{37};
    c.VerticalRamp(0, 260, kRampBase + kViolet * kRampLength, 4, 22, kRampLength);
    c.Stars(rnd, 80, 120, {RampAt(kViolet, 29), kWhite});
    c.Skyline(300, RampAt(kGreen, 3), [](int x) { return 200 + 25 * std::sin(x / 90.0 + 0.5); });
    c.Rect(0, 300, 640, 100, RampAt(kGreen, 0));
    for (int k = 0; k < 28; ++k) {
        // Each tree takes its place, foot and height in this order from the generator. The foot
        // lies in rows 250 to 349 and the height in 90 to 199; the crown is half as wide as it is
        // high.
        double x = rnd.Below(640), base = 250 + rnd.Below(100), hgt = 90 + rnd.Below(110);
        uint8_t col = RampAt(kGreen, rnd.Below(3));
        c.Polygon({{x - hgt / 4, base}, {x + hgt / 4, base}, {x, base - hgt}}, col);
        c.Rect(static_cast<int>(x) - 3, static_cast<int>(base), 6, 14, RampAt(kStone, 1));
    }
    // The path goes over the trees, so no trunk stands on it; the narrower, lighter strip then
    // leaves a darker border on both sides.
    c.Polygon({{250, 400}, {300, 300}, {340, 300}, {430, 400}}, RampAt(kStone, 9));
    c.Polygon({{280, 400}, {310, 300}, {330, 300}, {400, 400}}, RampAt(kStone, 12));
    for (int k = 0; k < 8; ++k) c.Circle(100 + k * 60 + rnd.Below(20), 330 + rnd.Below(50), 2, kWarmLight);
    return c;
}

Canvas LampScene() {
    Canvas c(640, 400);
    Random rnd{41};
    c.VerticalRamp(0, 300, kRampBase + kNight * kRampLength, 0, 10, kRampLength);
    c.Stars(rnd, 260, 280, {RampAt(kNight, 24), RampAt(kStone, 28), kWhite});
    // the beam from the lamp room over the sea
    c.Polygon({{330, 96}, {640, 20}, {640, 190}}, RampAt(kNight, 16));
    // A brighter, narrower wedge inside the first gives the beam a core. Both cover the stars, and
    // the tower painted later hides where they begin.
    c.Polygon({{330, 98}, {640, 60}, {640, 150}}, RampAt(kNight, 22));
    c.VerticalRamp(300, 400, kRampBase + kSea * kRampLength, 6, 0, kRampLength);
    Lighthouse(c, 320, 290, RampAt(kStone, 4), kWhite);
    c.Circle(320, 116, 9, kWarmLight);
    c.Polygon({{200, 400}, {230, 290}, {420, 290}, {460, 400}}, RampAt(kStone, 2));
    return c;
}

// ---- Bank 1: the girl, Mira, made of shapes (160 x 280) ----

Canvas Mira(bool smile) {
    // The canvas starts as colour 0, so everything around the figure is left out by a transparent
    // load. The two versions differ only in the eyes and mouth, so one can replace the other in
    // place without the rest moving.
    Canvas c(160, 280);
    // hair behind, dress, arms, legs, head, face
    c.Ellipse(80, 70, 58, 62, 4);
    c.Rect(24, 70, 112, 70, 4);
    c.Rect(64, 232, 12, 44, 3), c.Rect(86, 232, 12, 44, 3);
    c.Rect(60, 268, 18, 10, 7), c.Rect(84, 268, 18, 10, 7);
    c.Polygon({{80, 120}, {136, 244}, {24, 244}}, 6);
    c.Polygon({{80, 124}, {100, 244}, {60, 244}}, 7);
    c.Line(52, 140, 28, 210, 12, 2), c.Line(108, 140, 132, 210, 12, 2);
    c.Rect(70, 112, 20, 16, 3);
    c.Ellipse(80, 78, 44, 48, 2);
    c.Ellipse(80, 40, 48, 24, 5);  // fringe
    c.Polygon({{34, 40}, {60, 40}, {40, 92}}, 5), c.Polygon({{126, 40}, {100, 40}, {120, 92}}, 5);
    if (smile) {
        c.Rect(58, 80, 12, 3, 4), c.Rect(90, 80, 12, 3, 4);  // eyes closed in a smile
        // The mouth is a full red ellipse in rows 97 to 106 whose upper half is then covered with
        // skin colour down to row 101. What remains is the lower curve, so the two calls must stay
        // in this order.
        c.Ellipse(80, 102, 10, 5, 8), c.Rect(68, 96, 24, 6, 2);
    } else {
        c.Ellipse(64, 82, 5, 7, 4), c.Ellipse(96, 82, 5, 7, 4);
        c.Set(65, 79, 15), c.Set(97, 79, 15);
        c.Rect(74, 102, 12, 2, 8);
    }
    c.Ellipse(56, 96, 6, 3, 3), c.Ellipse(104, 96, 6, 3, 3);
    c.Circle(120, 36, 7, 9);                                      // a gold hair pin
    c.Polygon({{80, 128}, {90, 140}, {80, 152}, {70, 140}}, 14);  // a brooch
    return c;
}

// The name-entry panel (208 x 120): a frame with two buttons, the name field left for the engine.
Canvas NamePanel() {
    // Filled with colour 1 instead of 0, so the panel has no see-through pixels.
    Canvas c(208, 120, 1);
    c.Rect(0, 0, 208, 3, 9), c.Rect(0, 117, 208, 3, 9), c.Rect(0, 0, 3, 120, 9), c.Rect(205, 0, 3, 120, 9);
    c.Rect(8, 8, 192, 28, 7);
    for (int k = 0; k < 6; ++k) c.Circle(24 + k * 32, 22, 3, 14);
    c.Rect(20, 44, 172, 24, 14);                             // where the stored name and the edit control go
    // A button is a filled rectangle with a second one two pixels smaller on every side painted
    // over it, which leaves a coloured border.
    c.Rect(32, 80, 48, 16, 11), c.Rect(34, 82, 44, 12, 14);  // accept: a leaf-green button, a tick
    c.Line(44, 88, 52, 92, 3, 11), c.Line(52, 92, 66, 83, 3, 11);
    c.Rect(128, 80, 48, 16, 8), c.Rect(130, 82, 44, 12, 13);  // cancel: a red button, a cross
    c.Line(144, 84, 160, 92, 3, 8), c.Line(144, 92, 160, 84, 3, 8);
    return c;
}

// ---- Bank 2: frame styles (384 x 48) and dissolve patterns (80 x 8) ----

// Styles 1-4 opaque; styles 5-8 the same with a see-through inside (colour 0).
Canvas Frames() {
    Canvas c(384, 48);
    const uint8_t edge[4][3] = {{6, 5, 2}, {9, 8, 2}, {12, 11, 10}, {15, 14, 13}};
    for (int s = 0; s < 8; ++s) {
        int x0 = 48 * s;
        // Styles 5 to 8 take the same colours as 1 to 4; only the fill below tells them apart.
        const uint8_t* e = edge[s % 4];
        c.Rect(x0, 0, 48, 48, s < 4 ? e[2] : 0);
        for (int k = 0; k < 48; ++k) {
            for (int d = 0; d < 3; ++d) {
                // Three lines side by side, with the lighter colour in the middle, at offsets 2 to
                // 4 from the left and top and 43 to 45 towards the right and bottom. They run the
                // full 48 pixels and so cross at the corners.
                uint8_t col = d == 1 ? e[0] : e[1];
                c.Set(x0 + k, 2 + d, col), c.Set(x0 + k, 45 - d, col);
                c.Set(x0 + 2 + d, k, col), c.Set(x0 + 45 - d, k, col);
            }
        }
        // Seen as three by three tiles of 16 pixels, the cell gets a round boss in the middle of
        // each corner tile, at offsets 8 and 40.
        for (int cx : {0, 32})
            for (int cy : {0, 32}) c.Circle(x0 + cx + 8, cy + 8, 4, e[0]);
    }
    return c;
}

// Ten 8 x 8 cells: cell j selects more and more pixels (odd colour = copied); the last selects all.
Canvas PatternDither() {
    Canvas c(80, 8);
    // Each matrix value occurs once, so cell j selects exactly (j + 1) * 64 / 10 pixels, rounded
    // down: 6 in the first, 12 in the second, 64 in the last. A pixel once selected stays selected
    // in later cells, so a dissolve never takes one back.
    for (int j = 0; j < 10; ++j)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.Set(8 * j + x, y, kBayer[y][x] < (j + 1) * 64 / 10 ? 1 : 2);
    return c;
}

// Eight cells that open from the middle of each 8 x 8 square outwards (a blind wipe).
Canvas PatternBlinds() {
    Canvas c(80, 8);
    // The distance |2y - 7| is 1 for the two middle rows and 7 for the outer ones. Cell 0
    // therefore selects nothing, cell 1 rows 3 and 4, cell 2 rows 2 to 5, cell 3 rows 1 to 6, and
    // from cell 4 on every row is selected.
    for (int j = 0; j < 10; ++j)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.Set(8 * j + x, y, std::abs(2 * y - 7) <= 2 * j ? 3 : 2);
    return c;
}

// ---- Bank 3: props (256 x 128) and the backdrop tile (256 x 256) ----

Canvas Props() {
    Canvas c(256, 128);
    // a lantern at (0, 0) 64 x 96
    c.Rect(28, 0, 8, 8, 2), c.Rect(12, 8, 40, 8, 1);
    c.Rect(14, 16, 36, 64, 3), c.Rect(18, 20, 28, 56, 5), c.Ellipse(32, 50, 8, 14, 4);
    c.Rect(10, 80, 44, 10, 1);
    // a shell at (64, 0) 64 x 48
    c.Ellipse(96, 28, 28, 18, 7);
    // Ribs fan out from one hinge at (96, 44); their outer ends sit at rows 23, 20, 17, 14, 17, 20
    // and 23, following the rounded rim.
    for (int k = 0; k < 7; ++k) c.Line(96, 44, 72 + k * 8, 14 + std::abs(3 - k) * 3, 2, 6);
    c.Rect(88, 42, 16, 6, 6);
    // a star at (128, 0) 64 x 64
    std::vector<std::array<double, 2>> star;
    for (int k = 0; k < 10; ++k) {
        // Points alternate between the outer and inner radius in steps of 36 degrees. Rows count
        // downwards, so starting at -90 degrees puts the first tip straight up, at (160, 2).
        double r = k % 2 ? 12 : 30, a = -kPi / 2 + k * kPi / 5;
        star.push_back({160 + r * std::cos(a), 32 + r * std::sin(a)});
    }
    c.Polygon(star, 4);
    c.Circle(160, 32, 8, 5);
    // a letter in a bottle at (192, 0) 64 x 96
    c.Rect(218, 2, 12, 10, 2), c.Rect(220, 12, 8, 14, 13), c.Ellipse(224, 62, 22, 38, 13);
    c.Ellipse(224, 62, 18, 34, 14), c.Rect(212, 44, 24, 36, 15), c.Line(214, 54, 234, 54, 1, 8);
    c.Line(214, 62, 234, 62, 1, 8), c.Line(214, 70, 230, 70, 1, 8);
    // a cloud at (0, 96) 128 x 32
    c.Ellipse(30, 116, 26, 10, 14), c.Ellipse(64, 110, 30, 14, 14), c.Ellipse(98, 116, 26, 10, 14);
    return c;
}

Canvas BackdropTile() {
    Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Each sine repeats after 128 pixels, so two whole waves fit the 256 and the tile
            // joins itself on all sides. At (32, 32) the product is 1 and picks the lightest
            // colour; at (96, 32) it is -1 and picks the darkest.
            double v = std::sin(x * kPi / 64) * std::sin(y * kPi / 64);
            c.Set(x, y, static_cast<uint8_t>(v > 0.6 ? 12 : v > 0 ? 11 : 10));
        }
    // The dots sit where both sines are 1, at columns and rows 32 and 160, which are four of the
    // tile's eight bright peaks.
    for (int k = 0; k < 4; ++k) c.Circle(32 + 64 * (k % 2) * 2, 32 + 128 * (k / 2), 5, 9);
    return c;
}

// ---- Closing pictures (the closing palette, all in bank 1) ----

// A caption ornament: stars and arcs in a w x h box, colour 0 around them (left out on the screen).
Canvas Ornament(int w, int h, int seed) {
    Canvas c(w, h);
    // The last caption, 8 x 8, stays on the end picture's corner: it is left empty, so that the end
    // shows the picture alone.
    if (w <= 16 || h <= 16) return c;
    Random rnd{static_cast<uint32_t>(seed * 977 + 5)};
    int n = 3 + seed % 4;
    std::vector<std::array<double, 2>> pts;
    for (int k = 0; k < n; ++k) pts.push_back({8 + rnd.Unit() * (w - 16), 8 + rnd.Unit() * (h - 16)});
    for (int k = 0; k + 1 < n; ++k) c.Line(pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], 1.5, 5);
    for (auto& p : pts) {
        c.Circle(p[0], p[1], 4, 11);
        c.Circle(p[0], p[1], 2, 15);
    }
    if (w > 16) {
        c.Rect(4, h - 6, w - 8, 2, 10);
        c.Circle(w / 2.0, h - 5.0, 3, 12);
    }
    return c;
}

// The rolling picture of closing stage s (1-11): the night turning to dawn over the sea (640 x 320).
Canvas RollPicture(int s) {
    Canvas c(640, 320);
    Random rnd{static_cast<uint32_t>(100 + s)};
    double dawn = (s - 1) / 10.0;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 640; ++x) {
            double t = y / 219.0;
            // In the top row the level is 1 at every stage. At the horizon it is 4 for stage 1 and
            // 11 for stage 11, so the pinks climb higher as the stages pass.
            double level = 1 + t * (3 + 2 * dawn) + dawn * t * t * 5;  // 1..11 on the blues-then-pinks ramp
            int l = static_cast<int>(std::floor(level + Dither(x, y)));
            // Stops at 9, the last colour of the blue-to-pink run; entry 10 begins the golds.
            c.Set(x, y, static_cast<uint8_t>(std::clamp(l, 1, 9)));
        }
    // 178 stars at stage 1, 22 fewer at each stage, 46 at stage 7 and none afterwards.
    if (s < 8) c.Stars(rnd, 200 - s * 22, 180, {14, 15, 6});
    // The sun's centre lies just under the horizon at row 220 and its radius grows from 20 to 36
    // over the last three stages. It must be drawn before the water, which hides its lower half.
    if (s >= 9) c.Circle(320, 222, 20 + (s - 9) * 8, 12);
    c.VerticalRamp(220, 320, 1, 4, 1, 5);
    for (int k = 0; k < 30; ++k)
        c.Rect(rnd.Below(640), 224 + rnd.Below(90), 20 + rnd.Below(40), 1, 5 + s / 5);
    // a different shore each stage
    double phase = s * 1.7;
    c.Skyline(240, 13, [&](int x) {
        return 200 + 18 * std::sin(x / 60.0 + phase) + 10 * std::sin(x / 17.0 + phase * 2) + (s % 3) * 8;
    });
    // The remainder keeps the tower between columns 80 and 559 at any stage: stage 1 puts it at
    // 133, stage 9 at 557 and stage 10 wraps round to 130.
    int lx = 80 + (s * 53) % 480;
    c.Polygon({{lx - 10.0, 210}, {lx + 10.0, 210}, {lx + 6.0, 130}, {lx - 6.0, 130}}, 13);
    c.Rect(lx - 8, 120, 16, 10, 11);
    // Mira and the lighthouse keeper walking along the shore, as silhouettes
    int mx = 600 - (s * 41) % 440;
    c.Circle(mx, 226, 7, 13), c.Polygon({{mx * 1.0, 232}, {mx + 10.0, 258}, {mx - 10.0, 258}}, 13);
    c.Circle(mx + 30, 220, 8, 13), c.Rect(mx + 24, 228, 12, 30, 13);
    return c;
}

// The sheet of small pictures of the second closing sequence (640 x 400) and its full pictures.
struct Box {
    // The top left corner on the sheet and the size, in pixels.
    int x, y, w, h;
};
// The index picks the motif in Vignette. The boxes lie within 640 x 400 and do not overlap, so the
// order in which they are drawn does not matter.
constexpr Box kSheetBoxes[6] = {{424, 224, 216, 152}, {456, 0, 136, 104}, {464, 112, 128, 104},
                                {216, 208, 200, 192}, {224, 0, 160, 168}, {0, 224, 144, 152}};

void Vignette(Canvas& c, Box b, int k) {
    // The motif is drawn on a canvas of the box's own size, so it cannot spill into a neighbour.
    // The ramp fills all of it with colours from 1 upwards, so Paste leaves no holes.
    Canvas v(b.w, b.h);
    v.VerticalRamp(0, b.h, 1, 1 + k, 6 + k / 2.0, 10);
    Random rnd{static_cast<uint32_t>(300 + k)};
    // The number of stars follows the area, keeping the density alike: 109 for the first box of
    // 216 x 152.
    v.Stars(rnd, b.w * b.h / 300, b.h / 2, {14, 15});
    switch (k) {
        case 0:
            v.Circle(b.w * 0.7, b.h * 0.35, b.h / 5.0, 12);
            break;
        case 1:
            v.Ellipse(b.w / 2.0, b.h * 0.7, b.w / 3.0, b.h / 5.0, 9);
            break;
        case 2:
            v.Rect(b.w / 2 - 10, b.h / 3, 20, b.h / 2, 11), v.Circle(b.w / 2.0, b.h / 3.0, 14, 12);
            break;
        case 3:
            v.Polygon({{b.w / 2.0, 10}, {b.w - 20.0, b.h - 10.0}, {20, b.h - 10.0}}, 13);
            break;
        case 4:
            v.Circle(b.w / 2.0, b.h / 2.0, b.w / 4.0, 8), v.Circle(b.w / 2.0, b.h / 2.0, b.w / 6.0, 12);
            break;
        default:
            v.Skyline(b.h, 13, [&](int x) { return b.h * 0.6 + 10 * std::sin(x / 12.0); });
            break;
    }
    // The border comes last because several motifs reach the edge.
    v.Rect(0, 0, b.w, 2, 14), v.Rect(0, b.h - 2, b.w, 2, 14), v.Rect(0, 0, 2, b.h, 14),
        v.Rect(b.w - 2, 0, 2, b.h, 14);
    c.Paste(v, b.x, b.y);
}

Canvas SheetPicture() {
    Canvas c(640, 400);
    for (int k = 0; k < 6; ++k) Vignette(c, kSheetBoxes[k], k);
    return c;
}

// The pictures beside the rising block: 272 x 300 at (368, 46) of the screen.
Canvas SidePicture(int k) {
    Canvas c(272, 300);
    Random rnd{static_cast<uint32_t>(400 + k)};
    c.VerticalRamp(0, 200, 1, 1 + k, 5 + k, 10);
    c.Stars(rnd, 120 - k * 20, 150, {14, 15, 6});
    c.VerticalRamp(200, 300, 1, 5, 1, 6);
    // The land runs to the bottom row and covers nearly all the water. Its top lies between rows
    // 174 and 206, so only where it dips below row 200 does a strip of at most six rows remain
    // visible.
    c.Skyline(300, 13, [&](int x) { return 190 + 16 * std::sin(x / 30.0 + k); });
    c.Circle(136, 80 + k * 12, 20, 11 + (k % 2));
    c.Rect(0, 0, 272, 3, 14), c.Rect(0, 297, 272, 3, 14), c.Rect(0, 0, 3, 300, 14),
        c.Rect(269, 0, 3, 300, 14);
    return c;
}

Canvas FinalPicture() {
    Canvas c = RollPicture(11);
    Canvas full(640, 400);
    // The rolling picture has no pixel of colour 0, so this copies it whole; the 80 rows left
    // below it are filled with more water.
    full.Paste(c, 0, 0);
    full.VerticalRamp(320, 400, 1, 3, 1, 4);
    full.Circle(320, 360, 4, 12);
    return full;
}

// ---- External glyphs (256 x 192, dark pixels set): bank 0 glyphs 1-4 are a heart, a star, a
// lighthouse and a wave, codes EB9F-EBA2 ----

Canvas Gaiji() {
    Canvas c(256, 192);
    // Glyphs are 16 x 16 pixels, sixteen to a row, so glyph 1 starts at (16, 0). Cell 0 stays
    // blank.
    auto cell = [&](int g) { return std::array<int, 2>{(g % 16) * 16, (g / 16) * 16}; };
    auto [hx, hy] = cell(1);
    c.Circle(hx + 5, hy + 6, 3.6, 1), c.Circle(hx + 11, hy + 6, 3.6, 1);
    c.Polygon({{hx + 1.5, hy + 7.0}, {hx + 14.5, hy + 7.0}, {hx + 8.0, hy + 14.5}}, 1);
    auto [sx, sy] = cell(2);
    std::vector<std::array<double, 2>> star;
    for (int k = 0; k < 10; ++k) {
        double r = k % 2 ? 2.8 : 7.2, a = -kPi / 2 + k * kPi / 5;
        star.push_back({sx + 8 + r * std::cos(a), sy + 8.5 + r * std::sin(a)});
    }
    c.Polygon(star, 1);
    auto [lx, ly] = cell(3);
    c.Polygon({{lx + 5.0, ly + 15.0}, {lx + 11.0, ly + 15.0}, {lx + 10.0, ly + 5.0}, {lx + 6.0, ly + 5.0}},
              1);
    c.Rect(lx + 6, ly + 2, 4, 3, 1), c.Rect(lx + 1, ly + 3, 4, 1, 1), c.Rect(lx + 11, ly + 3, 4, 1, 1);
    auto [wx, wy] = cell(4);
    for (int x = 0; x < 16; ++x) {
        // The sine repeats every 8 pixels, so a cell holds two whole waves and copies set side by
        // side join up.
        int y = static_cast<int>(8 + 3 * std::sin(x * kPi / 4));
        c.Rect(wx + x, wy + y, 1, 2, 1), c.Rect(wx + x, wy + y + 5, 1, 1, 1);
    }
    return c;
}

// ---- Sound ----

void PutLe(std::vector<uint8_t>& b, uint32_t v, int n) {
    // Lowest byte first, as wave files need. n may be at most 4, since a larger shift of a 32-bit
    // value is undefined.
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Wave(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<uint8_t> b;
    // Two bytes for each sample of each channel. Stereo samples must already be interleaved, left
    // then right.
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF length leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. The chime has 33075 samples, so data is 66150 and this field
    // 66186.
    PutLe(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk is 16 bytes long and of type 1, plain PCM. The byte rate and the frame size
    // that follow are derived from the channels and 16-bit samples: 44100 bytes a second for mono
    // at 22050.
    PutLe(b, 16, 4), PutLe(b, 1, 2), PutLe(b, static_cast<uint32_t>(channels), 2);
    PutLe(b, static_cast<uint32_t>(rate), 4), PutLe(b, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLe(b, static_cast<uint32_t>(channels * 2), 2), PutLe(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutLe(b, data, 4);
    for (int16_t s : samples) PutLe(b, static_cast<uint16_t>(s), 2);
    return b;
}

int16_t Sample(double v) {
    // Clamping first keeps the conversion to 16 bits in range however loud the mix gets; 30000
    // leaves some room below the limit of 32767.
    return static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 30000);
}

constexpr int kRate = 22050;

// A bell: a few inharmonic partials dying away.
std::vector<int16_t> Chime() {
    std::vector<int16_t> s;
    for (int i = 0; i < kRate * 3 / 2; ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = 0;
        // The partials have strengths of 1, 1/2, 1/3 and 1/4, and the higher ones die away faster,
        // so the sound grows duller as it fades. The strengths add up to 2.08, which the factor
        // 0.5 below brings to about full scale.
        const double f[4] = {880, 1320 * 1.01, 2093, 2960};
        for (int k = 0; k < 4; ++k)
            v += std::sin(2 * kPi * f[k] * t) * std::exp(-t * (2.5 + k * 1.5)) / (k + 1);
        s.push_back(Sample(v * 0.5));
    }
    return s;
}

// A wave on the shore: filtered noise swelling and falling.
std::vector<int16_t> Splash() {
    std::vector<int16_t> s;
    Random rnd{7};
    double low = 0;
    for (int i = 0; i < kRate * 2; ++i) {
        double t = static_cast<double>(i) / kRate;
        // A one-pole low-pass filter: low moves 8 % of the way to each new noise value, which
        // smooths the hiss and also makes it much quieter, hence the gain of 2.2 below.
        low += (rnd.Unit() * 2 - 1 - low) * 0.08;
        // The half sine starts at zero and returns to it at two seconds, the end of the sound, so
        // there is no click at either end; the decay moves the loudest moment forward.
        double env = std::sin(kPi * std::min(1.0, t / 2.0)) * std::exp(-t * 0.8);
        s.push_back(Sample(low * env * 2.2));
    }
    return s;
}

// Footsteps on wooden stairs: four soft knocks.
std::vector<int16_t> Steps() {
    std::vector<int16_t> s(static_cast<std::size_t>(kRate * 1.6), 0);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kRate / 8; ++i) {
            double t = static_cast<double>(i) / kRate;
            // The phase is 140t - 200t², so the pitch falls from 140 to 90 cycles a second within
            // the eighth of a second a knock lasts.
            double v = std::sin(2 * kPi * (140 - 200 * t) * t) * std::exp(-t * 40);
            // Knocks start 8379 samples apart and last 2756, so they never overlap and can be
            // assigned rather than added. The last one ends at index 27892, within the 35280
            // samples.
            s[static_cast<std::size_t>(k * kRate * 0.38 + i)] = Sample(v * 0.8);
        }
    return s;
}

// Wind that loops without a seam: noise whose loudness follows whole cycles over the length.
std::vector<int16_t> Wind() {
    std::vector<int16_t> s;
    Random rnd{9};
    const int n = kRate * 4;
    double a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        // A fraction of the whole length, not seconds. That is what makes the sines below complete
        // exactly one and three cycles.
        double t = static_cast<double>(i) / n;
        // Two low-pass filters in a row take away more of the high noise than one would; the
        // factor 4 at the end makes up for the lost loudness.
        a += (rnd.Unit() * 2 - 1 - a) * 0.03;
        b += (a - b) * 0.2;
        double env = 0.5 + 0.3 * std::sin(2 * kPi * t) + 0.2 * std::sin(6 * kPi * t);
        double fade = std::min(1.0, std::min(i, n - i) / 400.0);  // no click where the loop joins
        s.push_back(Sample(b * env * fade * 4));
    }
    return s;
}

double MidiFrequency(int note) {
    // Note 69 is 440 Hz and twelve notes double the frequency, so note 57 gives 220.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The CD track: a slow pad of four chords, 16 seconds, in stereo; every voice makes whole cycles over
// the length and the chords cross-fade into the first again, so it loops without a seam.
std::vector<int16_t> CdTrack() {
    const int rate = 22050, seconds = 16, n = rate * seconds;
    const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 55, 60, 64}, {55, 59, 62, 67}};
    std::vector<int16_t> s;
    s.reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double pos = t / 4.0;  // chord number with its fraction
        int c = static_cast<int>(pos) % 4;
        double f = pos - std::floor(pos);
        // The last quarter of each four-second chord blends into the next. At t = 3.5 the fraction
        // is 0.875 and both chords have weight 0.5. The last chord blends into the first through
        // the remainder by 4.
        double wNext = f > 0.75 ? (f - 0.75) * 4 : 0;
        double left = 0, right = 0;
        for (int k = 0; k < 4; ++k) {
            // round each frequency to whole cycles over the track's length
            auto voice = [&](int note, double detune) {
                // Rounds to a multiple of 1/16 Hz, so 16 seconds hold a whole number of cycles:
                // note 60 moves from 261.6256 to 261.625 Hz. The overtone at twice that frequency
                // fits as well.
                double hz = std::round(MidiFrequency(note) * detune * seconds) / seconds;
                return std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
            };
            double now = voice(chords[c][k], 1.0), next = voice(chords[(c + 1) % 4][k], 1.0);
            double v = now * (1 - wNext) + next * wNext;
            double shimmer = voice(chords[c][k] + 12, 1.003) * 0.15 * (1 - wNext);
            // Voices lean to one side by turns, and the shimmer enters the two sides with opposite
            // signs, so it widens the stereo sound and cancels when both are added together.
            left += (k % 2 ? 0.8 : 1.0) * v + shimmer;
            right += (k % 2 ? 1.0 : 0.8) * v - shimmer;
        }
        // One swell for each chord: half loudness at the chord's start and end, where the change
        // happens, and full loudness in its middle.
        double swell = 0.75 + 0.25 * std::sin(2 * kPi * t / 4.0 - kPi / 2);
        // The voices and shimmer of one side can reach at most 5.46, which this factor brings to
        // 0.49, so the clamp in Sample never cuts the track.
        s.push_back(Sample(left * swell * 0.09));
        s.push_back(Sample(right * swell * 0.09));
    }
    return s;
}

// The theme, a MIDI file (format 0, 96 ticks a beat): a melody on the flute over strings and a bass,
// sixteen bars in A minor that end where they began.
std::vector<uint8_t> Theme() {
    struct Ev {
        // Counted from the start of the piece; it becomes a distance from the previous event only
        // when the track is written.
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    std::vector<Ev> evs;
    // Adds the start and the end of a note together, so the list is out of time order until it is
    // sorted.
    auto note = [&](int ch, uint32_t at, uint32_t len, int key, int vel) {
        evs.push_back(
            {at, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), static_cast<uint8_t>(vel)}});
        evs.push_back({at + len, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0}});
    };
    const uint32_t beat = 96, bar = beat * 4;
    evs.push_back({0, {0xFF, 0x51, 3, 0x09, 0x27, 0xC0}});  // 600000 us a beat: 100 beats a minute
    evs.push_back({0, {0xC0, 73}});                         // flute
    evs.push_back({0, {0xC1, 48}});                         // strings
    evs.push_back({0, {0xC2, 32}});                         // acoustic bass
    // Controller 7 is the channel volume: it sets the strings back behind the melody.
    evs.push_back({0, {0xB1, 7, 70}});
    const int roots[8] = {57, 53, 48, 55, 57, 50, 52, 57};  // Am F C G Am Dm E Am
    // Semitones from each root to its third, 3 for a minor chord and 4 for a major one; the fifth
    // is always 7. Must stay in step with roots.
    const int thirds[8] = {3, 4, 4, 4, 3, 3, 4, 3};
    // One row for each bar and one key for each beat. A 0 lengthens the note before it, so 69, 0,
    // 72, 76 is a two-beat note and two single ones.
    const int melody[16][4] = {{76, 74, 72, 71}, {69, 0, 72, 76}, {77, 76, 74, 72}, {74, 0, 71, 67},
                               {72, 71, 69, 72}, {76, 0, 74, 72}, {71, 72, 74, 71}, {69, 0, 0, 0},
                               {81, 79, 77, 76}, {77, 0, 76, 74}, {72, 74, 76, 79}, {79, 0, 77, 76},
                               {74, 76, 77, 74}, {72, 0, 71, 69}, {68, 71, 74, 71}, {69, 0, 0, 0}};
    for (int b = 0; b < 16; ++b) {
        uint32_t at = static_cast<uint32_t>(b) * bar;
        int r = roots[b % 8];
        // Notes end 4 ticks before the bar does, so a key repeated in the next bar is released
        // before it is struck again.
        note(1, at, bar - 4, r, 60), note(1, at, bar - 4, r + thirds[b % 8], 56),
            note(1, at, bar - 4, r + 7, 56);
        // The bass plays the root an octave down for two beats, then the fifth of the same chord,
        // also an octave down.
        note(2, at, beat * 2 - 8, r - 12, 80), note(2, at + beat * 2, beat * 2 - 8, r - 5, 72);
        for (int k = 0; k < 4; ++k) {
            if (!melody[b][k]) continue;
            int len = 1;
            while (k + len < 4 && !melody[b][k + len]) ++len;
            // The note holds for its own beat and the zeros after it, less 6 ticks: a two-beat
            // note lasts 186.
            note(0, at + k * beat, len * beat - 6, melody[b][k], 90);
        }
    }
    // The sort must be stable: the tempo, instruments and volume were added first at tick 0 and
    // have to stay ahead of the notes that start there.
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    uint32_t last = 0;
    // Writes a MIDI variable-length number, seven bits to a byte, highest first, with the top bit
    // set on all but the last. The groups are gathered lowest first and then emptied backwards:
    // 380 becomes 82 7C. Five bytes are enough for any 32-bit value.
    auto varlen = [&](uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7F;
        while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
        while (n) track.push_back(buf[--n]);
    };
    for (const Ev& e : evs) {
        varlen(e.tick - last);
        last = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    // Places the end of the track at the full sixteen bars, tick 6144, rather than at the last
    // release at 6140, so a repeat keeps time. No event may lie later, or the unsigned difference
    // would wrap.
    varlen(16 * bar - last);
    track.insert(track.end(), {0xFF, 0x2F, 0});
    // A header of six bytes: format 0, one track, 96 ticks a beat. MIDI numbers have the high byte
    // first, so PutLe does not fit here and the track length is written by hand.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, static_cast<uint8_t>(beat)};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(track.size() >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-assets OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    // Creates the output folder and its subfolder in one call. The error is not examined here; the
    // exit status comes only from the writes.
    fs::create_directories(out / "end", ec);
    const std::vector<PngColour> master = MasterPalette();

    // the default palette: a 16 x 16 picture of its own colours
    Canvas pal(16, 16);
    // (only its colour table counts; its pixels keep to the entries a picture may use, 10-245)
    for (int i = 0; i < 256; ++i) pal.Set(i % 16, i / 16, static_cast<uint8_t>(std::clamp(i, 10, 245)));
    WritePng(out / "palbase.png", pal, master);

    WritePng(out / "title.png", TitleScene(), master);
    WritePng(out / "shore.png", ShoreScene(), master);
    WritePng(out / "path.png", PathScene(), master);
    WritePng(out / "lamp.png", LampScene(), master);

    WritePng16(out / "mira.png", Mira(false), kStoryColours);
    WritePng16(out / "mirasmil.png", Mira(true), kStoryColours);
    WritePng16(out / "end" / "name.png", NamePanel(), kStoryColours);
    WritePng16(out / "frames.png", Frames(), kFrameColours);
    WritePng16(out / "patdith.png", PatternDither(), kFrameColours);
    WritePng16(out / "patblind.png", PatternBlinds(), kFrameColours);
    WritePng16(out / "props.png", Props(), kPropColours);
    WritePng16(out / "tile.png", BackdropTile(), kPropColours);

    // the first closing sequence: captions end\0A … end\0K and rolling pictures end\1A … end\1K
    const int captions[11][2] = {{176, 64}, {128, 72}, {200, 96}, {112, 104}, {144, 96}, {168, 104},
                                 {216, 72}, {216, 96}, {128, 96}, {216, 64},  {8, 8}};
    for (int s = 1; s <= 11; ++s) {
        // Stages 1 to 11 become the letters A to K used in both file names.
        std::string letter(1, static_cast<char>('A' + s - 1));
        WritePng16(out / "end" / ("0" + letter + ".png"), Ornament(captions[s - 1][0], captions[s - 1][1], s),
                   kEndColours);
        WritePng16(out / "end" / ("1" + letter + ".png"), RollPicture(s), kEndColours);
    }
    // the second closing sequence, picture set 3: 91 (the sheet), 30 … 34, 90
    WritePng16(out / "91.png", SheetPicture(), kEndColours);
    for (int k = 0; k < 5; ++k)
        WritePng16(out / ("3" + std::to_string(k) + ".png"), SidePicture(k), kEndColours);
    WritePng16(out / "90.png", FinalPicture(), kEndColours);

    // The canvas is filled with 0 and drawn with 1, so the first entry is the white paper and the
    // second the black ink.
    WritePng(out / "gaiji.png", Gaiji(), {{255, 255, 255, 255}, {0, 0, 0, 255}});
    WriteBytes(out / "theme.mid", Theme());
    WriteBytes(out / "se00001.wav", Wave(Chime(), 1, kRate));
    WriteBytes(out / "se00002.wav", Wave(Splash(), 1, kRate));
    WriteBytes(out / "se00003.wav", Wave(Steps(), 1, kRate));
    WriteBytes(out / "se00004.wav", Wave(Wind(), 1, kRate));
    // Two channels because CdTrack interleaves left and right. The rate has to match the one
    // inside CdTrack, or the pitch and length change.
    WriteBytes(out / "track02.wav", Wave(CdTrack(), 2, 22050));
    return failed ? 1 : 0;
}

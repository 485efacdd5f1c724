/*
 * Maps a decoded picture onto a chosen range of palette entries, and tells which palette banks its
 * colours come from when that range lacks them. ReadPaletteFile supplies a palette from a BMP or a
 * palette PNG. MapOntoPalette converts that range to CIELAB once, then gives each pixel the entry
 * at the smallest distance. BanksOutside compares exact colours only, with no distance involved.
 * Both read pixels through PixelColour, so indexed and true-colour pictures take the same path,
 * and both identify colours by a key that leaves out alpha.
 */
#include "tools/picture/palette_map.h"

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "tools/picture/picture_convert.h"

namespace tavro::tools {

namespace {

struct Lab {
    double l, a, b;
};

double Linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LabF(double t) {
    // The two branches meet at the threshold, both giving 6/29. The straight part gives 16/116 at
    // zero, so black comes out with a lightness of 0.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

// sRGB to CIELAB under D65.
Lab ToLab(const PngColour& c) {
    const double r = Linear(c.red), g = Linear(c.green), b = Linear(c.blue);
    // Dividing by the D65 white point brings x, y and z to about 1 for white, which gives a
    // lightness of 100 and a and b near 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double Distance(const Lab& p, const Lab& q) {
    const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

uint32_t Key(const PngColour& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

PngColour PixelColour(const PngImage& png, std::size_t i) {
    if (!png.indexed) return png.rgba[i];
    const uint8_t index = png.indices[i];
    // An index past the end of the palette reads as opaque black.
    return index < png.palette.size() ? png.palette[index] : PngColour{0, 0, 0, 255};
}

// The 4 x 4 ordered-dither thresholds, 0-15.
constexpr std::array<std::array<int, 4>, 4> kBayer = {
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
// How far a dithered pixel is moved either way, per channel.
constexpr int kDitherSpread = 24;

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

std::optional<std::vector<PngColour>> ReadPaletteFile(std::span<const uint8_t> file, std::string* error) {
    // Only the two signature bytes pick the BMP path; anything else goes to the PNG decoder, which
    // reports its own error.
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        Warnings ignored;
        auto picture = PictureFromBmp(file, ignored, error);
        if (!picture) return std::nullopt;
        return picture->palette;
    }
    auto png = DecodePng(file, error);
    if (!png) return std::nullopt;
    if (!png->indexed || png->palette.empty()) {
        if (error)
            *error = "the palette file is a PNG without a palette; give a palette PNG or a BMP of the game";
        return std::nullopt;
    }
    return png->palette;
}

PaletteMapping MapOntoPalette(const PngImage& png, std::span<const PngColour> palette, std::size_t first,
                              std::size_t count, bool dither, bool transparentFirst) {
    std::vector<Lab> labs;
    for (std::size_t k = 0; k < count; ++k) labs.push_back(ToLab(palette[first + k]));
    // Caches the entry and distance per colour, so the search over the range runs once for each
    // distinct colour, after dithering.
    std::unordered_map<uint32_t, std::pair<uint8_t, double>> nearest;
    auto find = [&](const PngColour& c) {
        auto it = nearest.find(Key(c));
        if (it != nearest.end()) return it->second;
        const Lab lab = ToLab(c);
        std::size_t best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        for (std::size_t k = 0; k < labs.size(); ++k) {
            const double d = Distance(lab, labs[k]);
            // The strict comparison keeps the lowest entry when several are equally near.
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        // The search counts from the start of the range, but the stored index counts from the
        // start of the palette: with first 16, a best of 3 becomes 19.
        auto found = std::make_pair(static_cast<uint8_t>(first + best), bestDistance);
        nearest.emplace(Key(c), found);
        return found;
    };
    PaletteMapping result;
    result.image.width = png.width;
    result.image.height = png.height;
    result.image.indexed = true;
    result.image.palette.assign(palette.begin(), palette.end());
    const std::size_t pixels = static_cast<std::size_t>(png.width) * png.height;
    result.image.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const PngColour colour = PixelColour(png, i);
        // These pixels skip both dithering and the change statistics.
        if (transparentFirst && colour.alpha == 0) {
            result.image.indices[i] = static_cast<uint8_t>(first);
            continue;
        }
        PngColour wanted = colour;
        if (dither) {
            const int x = static_cast<int>(i % png.width), y = static_cast<int>(i / png.width);
            // Thresholds 0 to 15 become odd steps from -15 to 15, scaled to -12 to 12. Multiplying
            // before the integer division matters: threshold 10 gives 5 * 24 / 30 = 4, while 24 /
            // 30 alone would be 0.
            const int offset =
                (2 * kBayer[static_cast<std::size_t>(y % 4)][static_cast<std::size_t>(x % 4)] - 15) *
                kDitherSpread / 30;
            wanted = {Clamp(colour.red + offset), Clamp(colour.green + offset), Clamp(colour.blue + offset),
                      255};
        }
        const uint8_t index = find(wanted).first;
        result.image.indices[i] = index;
        const PngColour& got = palette[index];
        // Compares with the colour before dithering, and by value rather than index, so landing on
        // a duplicate entry of the same colour is no change.
        if (Key(got) != Key(colour)) {
            ++result.changed;
            result.largestChange = std::max(result.largestChange, Distance(ToLab(colour), ToLab(got)));
        }
    }
    return result;
}

std::vector<int> BanksOutside(const PngImage& png, std::span<const PngColour> palette, std::size_t first,
                              std::size_t count) {
    std::unordered_map<uint32_t, std::size_t> outside;
    std::set<uint32_t> inside;
    // Runs downwards so that, for a colour held by several outside entries, the lowest index is
    // written last and stays.
    for (std::size_t k = palette.size(); k-- > 0;) {
        if (k >= first && k < first + count) {
            inside.insert(Key(palette[k]));
        } else {
            outside[Key(palette[k])] = k;
        }
    }
    std::set<int> banks;
    std::set<uint32_t> seen;
    const std::size_t pixels = static_cast<std::size_t>(png.width) * png.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const PngColour c = PixelColour(png, i);
        // Each colour is looked up once, at its first pixel that is not fully transparent; one
        // also found inside the range names no bank.
        if (c.alpha == 0 || !seen.insert(Key(c)).second || inside.count(Key(c)) != 0) continue;
        auto it = outside.find(Key(c));
        // Entry 37, for example, lies in bank 2.
        if (it != outside.end()) banks.insert(static_cast<int>(it->second / 16));
    }
    return {banks.begin(), banks.end()};
}

}  // namespace tavro::tools

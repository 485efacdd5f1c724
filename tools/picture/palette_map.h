#pragma once

// Pictures a maker draws by hand: an image editor saves a true-colour PNG, or reorders the palette of the
// picture it was given. The converter maps such a picture back onto the game's own palette, each colour
// to its nearest entry in a perceptual space (CIELAB), optionally with ordered dithering, and says how
// much that changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/picture/png_file.h"

namespace tavro::tools {

// The colour table of a BMP or the palette of a palette PNG.
std::optional<std::vector<PngColour>> ReadPaletteFile(std::span<const uint8_t> file, std::string* error);

struct PaletteMapping {
    PngImage image;              // a palette image: the indices into `palette` as given
    std::size_t changed = 0;     // pixels whose colour is not exactly the one they had
    double largestChange = 0.0;  // the largest colour difference among them (CIE76 delta E)
};

// Maps every pixel onto entries first … first + count − 1 of `palette` (which holds at least that many);
// fully transparent pixels become entry `first` when `transparentFirst`. dither: a 4 x 4 ordered dither.
PaletteMapping MapOntoPalette(const PngImage& png, std::span<const PngColour> palette, std::size_t first,
                              std::size_t count, bool dither, bool transparentFirst);

// The banks of 16 of `palette` that hold colours of the picture exactly which entries first … first +
// count − 1 do not: where the picture's own colours lie outside the range it can use.
std::vector<int> BanksOutside(const PngImage& png, std::span<const PngColour> palette, std::size_t first,
                              std::size_t count);

}  // namespace tavro::tools

#pragma once

// The converter's conversions between PNG and the engine's two picture formats. The engine's own readers
// decode: the compressed pictures through its decoder, the BMP pictures through its row reader, so a
// converted picture shows what the engine would show.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/picture/pi_encoder.h"
#include "tools/picture/png_file.h"

namespace tavro::tools {

// Remarks that do not stop a conversion (a picture the engine will show differently from the file).
using Warnings = std::vector<std::string>;

// A PNG of at most 16 colours as a 16-colour picture. Palette images keep their indices (colour 0 is the
// one transparent loads leave out); images of a palette of more than 16 entries are taken as one aligned
// group of 16 when they use only such a group, else their used entries in order. Other images take their
// colours in order of first appearance, fully transparent pixels as colour 0.
std::optional<IndexedPicture> PictureFromPng(const PngImage& png, Warnings& warnings, std::string* error);

// A picture as indices with its colours, ready for a PNG.
struct ConvertedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indices;
    std::vector<PngColour> palette;
};

// A compressed picture as the engine decodes it into colour bank 0 (colours as the bank shows them),
// reading only as much of the file as the engine loads.
std::optional<ConvertedPicture> PictureFromPi(std::span<const uint8_t> file, Warnings& warnings,
                                              std::string* error);

// An 8-bit BMP picture with all its rows, in either row order, and its 256-entry colour table.
std::optional<ConvertedPicture> PictureFromBmp(std::span<const uint8_t> file, Warnings& warnings,
                                               std::string* error);

// A BMP file in the layout the engine reads: 8 bits a pixel, a 256-entry colour table, rows of exactly the
// width (which must be a multiple of 4, so that the rows need no padding), bottom row first unless
// topDown. Palette images keep their indices; other images of at most 236 colours get entries 10-245.
std::optional<std::vector<uint8_t>> BmpFromPng(const PngImage& png, bool topDown, Warnings& warnings,
                                               std::string* error);

}  // namespace tavro::tools

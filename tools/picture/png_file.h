#pragma once

// PNG files for the picture converter, through libpng: any PNG read as palette indices (palette images)
// or as RGBA, and palette images written with 4 or 8 bits a pixel.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavro::tools {

struct PngColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    bool operator==(const PngColour&) const = default;
};

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<PngColour> palette;  // indexed: the palette, alpha from its transparency chunk
    std::vector<uint8_t> indices;    // indexed: one per pixel, rows top first
    std::vector<PngColour> rgba;     // otherwise: one per pixel, rows top first
};

// Pictures larger than this either way are refused.
inline constexpr uint32_t kMaxPngSide = 65535;

std::optional<PngImage> DecodePng(std::span<const uint8_t> file, std::string* error);

// A palette image of width x height indices; 4 bits a pixel when the palette has at most 16 entries.
std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const PngColour> palette, std::string* error);

}  // namespace tavro::tools

#pragma once

// The external-glyph file: two banks of 6 x 16 glyphs of 16 x 16 pixels, each bank a 1-bit picture 256
// pixels wide and 96 high (32 bytes a row, most significant bit leftmost), then 1024 bytes not drawn.
// As a picture the two banks stand one above the other: 256 x 192 pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavro::tools {

inline constexpr int kGaijiFileSize = 7168;
inline constexpr int kGaijiPictureWidth = 256;
inline constexpr int kGaijiPictureHeight = 192;

// A 256 x 192 picture of set (1) and clear (0) pixels into the file's bytes.
std::vector<uint8_t> GaijiFromPixels(std::span<const uint8_t> pixels);
// The file's two banks as a picture; a short file reads as clear where it ends.
std::vector<uint8_t> GaijiToPixels(std::span<const uint8_t> file);

// PNG in and out: a pixel is set where the picture is dark (luminance below half) and opaque.
std::optional<std::vector<uint8_t>> GaijiFromPng(std::span<const uint8_t> png, std::string* error);
std::optional<std::vector<uint8_t>> GaijiToPng(std::span<const uint8_t> file, std::string* error);

}  // namespace tavro::tools

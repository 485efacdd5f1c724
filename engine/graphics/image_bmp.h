#pragma once

// The 8-bit BMP pictures the image loading reads: only the width (the low half of the width field), the
// height (the low half of the height field, signed: positive for rows bottom first, otherwise top first),
// the colour table at byte 54 and rows of exactly `width` bytes from byte 1078. Nothing else of the header
// is looked at, so the depth, compression and row padding are the picture maker's to get right.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/graphics/image_target.h"
#include "platform/platform.h"

namespace tavro {

inline constexpr std::size_t kBmpWidthOffset = 18;
inline constexpr std::size_t kBmpHeightOffset = 22;
inline constexpr std::size_t kBmpColourTableOffset = 54;
inline constexpr std::size_t kBmpPixelOffset = 1078;
// A bottom-first picture shows at most this many rows (its bottom ones) on a page.
inline constexpr int32_t kBmpMaxBottomUpRows = 400;

struct BmpInfo {
    uint16_t width = 0;
    int16_t height = 0;
    bool BottomUp() const { return height > 0; }
};

// Never fails: fields past the end of the bytes read as 0.
BmpInfo ReadBmpInfo(std::span<const uint8_t> file);

// Why the bytes cannot be the BMP picture they are loaded as (empty, no "BM" at the start, shorter than
// the header and colour table, no size, or fewer pixel bytes than the header promises), or empty when
// nothing is wrong that can be seen. `cut` says the bytes were cut to the room of the buffer, so that a
// longer picture is not taken for a short one.
std::string BmpDamage(std::span<const uint8_t> file, bool cut);

// Colour table entry i (0-255): blue, green, red, 0; black past the end of the bytes.
platform::RgbQuad BmpColour(std::span<const uint8_t> file, int i);

// The number of rows the picture has as loaded: a bottom-first picture's height capped at
// maxBottomUpRows (its last rows in the file are its top ones), a top-first picture's full height.
int32_t BmpRowCount(const BmpInfo& info, int32_t maxBottomUpRows);

// Copies the rows to (x, y), (x, y + 1), ... of the target, clipped to its area; bytes past the end of
// `file` read as 0. Returns the row count as BmpRowCount gives it.
int32_t DrawBmpRows(std::span<const uint8_t> file, const BmpInfo& info, const PixelTarget& target,
                    int32_t maxBottomUpRows);

}  // namespace tavro

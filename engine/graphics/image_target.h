#pragma once

// Where a picture is drawn: an area of rows `pitch` bytes apart (a page, the display surface, or a
// converter's own buffer) and the position of the picture's top-left pixel in it. The position may lie
// partly or wholly outside the area; the picture readers clip to it and never write elsewhere.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavro {

struct PixelTarget {
    std::span<uint8_t> area;
    int32_t pitch = 640;  // also the area's width
    int32_t x = 0;
    int32_t y = 0;

    int32_t Rows() const {
        return pitch > 0 ? static_cast<int32_t>(area.size() / static_cast<std::size_t>(pitch)) : 0;
    }
};

// The part of a width x height picture at the target's position that lies inside the area, in the
// picture's own coordinates: columns [firstColumn, endColumn), rows [firstRow, endRow). Empty when the
// picture misses the area.
struct VisiblePart {
    int64_t firstColumn = 0;
    int64_t endColumn = 0;
    int64_t firstRow = 0;
    int64_t endRow = 0;

    bool Empty() const { return endColumn <= firstColumn || endRow <= firstRow; }
};

inline VisiblePart VisiblePartOf(const PixelTarget& target, int64_t width, int64_t height) {
    VisiblePart v;
    v.firstColumn = target.x < 0 ? -static_cast<int64_t>(target.x) : 0;
    v.firstRow = target.y < 0 ? -static_cast<int64_t>(target.y) : 0;
    const int64_t columnsLeft = static_cast<int64_t>(target.pitch) - target.x;
    const int64_t rowsLeft = static_cast<int64_t>(target.Rows()) - target.y;
    v.endColumn = width < columnsLeft ? width : columnsLeft;
    v.endRow = height < rowsLeft ? height : rowsLeft;
    return v;
}

// The first byte of picture row `row` (column 0) inside the area; only valid for visible rows, and the
// column offset must be added before use.
inline std::ptrdiff_t TargetRowOffset(const PixelTarget& target, int64_t row) {
    return static_cast<std::ptrdiff_t>((static_cast<int64_t>(target.y) + row) * target.pitch + target.x);
}

}  // namespace tavro

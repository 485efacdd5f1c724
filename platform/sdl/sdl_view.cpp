/*
 * Computes where a picture lies in a window and converts positions between the two, in integers
 * and without keeping state. ChooseScale picks a starting scale and PictureRect places the picture
 * in the output; a rectangle of that kind is what the conversions and CoverOutput take as the
 * shown area. Picture edges round up while output pixels round down, and the two directions agree
 * only because of this pairing. Coordinate products are taken in 64 bits before the division.
 */
#include "platform/sdl/sdl_view.h"

#include <algorithm>

namespace tavro::platform::sdl {

namespace {

// Rounds towards minus infinity, so that the bars left of and above the picture map to negative pixels.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Division in C++ drops the fraction towards zero, so an inexact quotient of operands with
    // different signs is one too high: -3 / 2 gives -1 with a remainder, and becomes -2.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Rounds up by flooring the negated value: for 5 and 2, FloorDiv(-5, 2) is -3, so the result is 3.
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

int32_t OutputToPictureAxis(int32_t output, int32_t start, int32_t length, int32_t pictureLength) {
    if (length <= 0) return 0;
    return static_cast<int32_t>(FloorDiv(static_cast<int64_t>(output - start) * pictureLength, length));
}

}  // namespace

int ChooseScale(int requested, Size usable, Size picture) {
    if (picture.width <= 0 || picture.height <= 0) return std::max(1, requested);
    if (requested > 0) {
        // A window frame may reach beyond the desktop's edge; the picture may not.
        const int fits = std::max(1, std::min(usable.width / picture.width, usable.height / picture.height));
        return std::min(requested, fits);
    }
    // With 1920 x 1080 usable and a 640 x 400 picture, across is 1888 / 640 = 2 and down is 1016 /
    // 400 = 2, so the scale is 2.
    int across = (usable.width - kFrameRoom.width) / picture.width;
    int down = (usable.height - kFrameRoom.height) / picture.height;
    return std::max(1, std::min(across, down));
}

Rect PictureRect(Size output, Size picture) {
    if (picture.width <= 0 || picture.height <= 0 || output.width <= 0 || output.height <= 0) return {};
    int64_t width = 0;
    int64_t height = 0;
    // This is 0 as soon as the output is smaller than the picture in either direction, which leads
    // to the shrinking branches below.
    int32_t scale = std::min(output.width / picture.width, output.height / picture.height);
    if (scale >= 1) {
        width = static_cast<int64_t>(picture.width) * scale;
        height = static_cast<int64_t>(picture.height) * scale;
    } else if (static_cast<int64_t>(output.width) * picture.height <=
               static_cast<int64_t>(output.height) * picture.width) {
        // The width is the tighter limit here, found by cross-multiplying to avoid fractions. A
        // 640 x 400 picture in a 500 x 400 output becomes 500 wide and 500 * 400 / 640 = 312 high;
        // the minimum of 1 keeps a very flat result from vanishing.
        width = output.width;
        height = std::max<int64_t>(1, static_cast<int64_t>(output.width) * picture.height / picture.width);
    } else {
        height = output.height;
        width = std::max<int64_t>(1, static_cast<int64_t>(output.height) * picture.width / picture.height);
    }
    // When the spare pixels are odd in number, the extra one goes to the right or bottom bar.
    int32_t left = static_cast<int32_t>((output.width - width) / 2);
    int32_t top = static_cast<int32_t>((output.height - height) / 2);
    return {left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height)};
}

Point PointsToPixels(Point at, Size points, Size output) {
    if (points.width <= 0 || points.height <= 0 ||
        (points.width == output.width && points.height == output.height))
        return at;
    return {static_cast<int32_t>(static_cast<int64_t>(at.x) * output.width / points.width),
            static_cast<int32_t>(static_cast<int64_t>(at.y) * output.height / points.height)};
}

Point OutputToPicture(Point output, const Rect& shown, Size picture) {
    return {OutputToPictureAxis(output.x, shown.left, shown.Width(), picture.width),
            OutputToPictureAxis(output.y, shown.top, shown.Height(), picture.height)};
}

// Rounding up matches the flooring in OutputToPictureAxis. With 2 picture columns over 5 output
// columns the edges are 0, 3 and 5, and output columns 0 to 2 do map back to column 0 and 3 to 4
// to column 1. Rounding down would put the middle edge at 2, a column that still shows picture
// column 0.
int32_t PictureEdgeToOutput(int32_t index, int32_t shownStart, int32_t shownLength, int32_t pictureLength) {
    if (pictureLength <= 0) return shownStart;
    return shownStart +
           static_cast<int32_t>(CeilDiv(static_cast<int64_t>(index) * shownLength, pictureLength));
}

Rect PictureRectToOutput(const Rect& rect, const Rect& shown, Size picture) {
    return {PictureEdgeToOutput(rect.left, shown.left, shown.Width(), picture.width),
            PictureEdgeToOutput(rect.top, shown.top, shown.Height(), picture.height),
            PictureEdgeToOutput(rect.right, shown.left, shown.Width(), picture.width),
            PictureEdgeToOutput(rect.bottom, shown.top, shown.Height(), picture.height)};
}

std::vector<CopyPiece> CoverOutput(const Rect& placed, Size size, Size output) {
    std::vector<CopyPiece> pieces;
    if (placed.Empty() || size.width <= 0 || size.height <= 0 || output.width <= 0 || output.height <= 0)
        return pieces;
    // Three bands across and three down: before the picture, the picture, after it. The bands beside the
    // picture take its first or last column (row) of pixels.
    struct Band {
        int32_t from;
        int32_t to;
        int32_t sourceFrom;
        int32_t sourceTo;
    };
    const Band across[] = {{0, placed.left, 0, 1},
                           {placed.left, placed.right, 0, size.width},
                           {placed.right, output.width, size.width - 1, size.width}};
    const Band down[] = {{0, placed.top, 0, 1},
                         {placed.top, placed.bottom, 0, size.height},
                         {placed.bottom, output.height, size.height - 1, size.height}};
    // The picture first: it is the piece that matters when the output cannot hold it all.
    pieces.push_back({{0, 0, size.width, size.height}, placed});
    for (const Band& row : down) {
        for (const Band& column : across) {
            // The middle piece is already in the list, ahead of the bars.
            if (&row == &down[1] && &column == &across[1]) continue;
            Rect target{column.from, row.from, column.to, row.to};
            if (target.Empty()) continue;
            pieces.push_back({{column.sourceFrom, row.sourceFrom, column.sourceTo, row.sourceTo}, target});
        }
    }
    return pieces;
}

Point PictureToOutput(Point pixel, const Rect& shown, Size picture) {
    auto axis = [](int32_t index, int32_t start, int32_t length, int32_t pictureLength) {
        int32_t first = PictureEdgeToOutput(index, start, length, pictureLength);
        int32_t next = PictureEdgeToOutput(index + 1, start, length, pictureLength);
        // A pixel shown by output columns 0 to 2 has first 0 and next 3, which gives column 1. In
        // a shrunk picture a pixel may have no column of its own; next then equals first, and
        // first is returned.
        return next > first ? first + (next - 1 - first) / 2 : first;
    };
    return {axis(pixel.x, shown.left, shown.Width(), picture.width),
            axis(pixel.y, shown.top, shown.Height(), picture.height)};
}

}  // namespace tavro::platform::sdl

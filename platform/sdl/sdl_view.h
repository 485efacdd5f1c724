#pragma once

// Where the 640×400 picture shows in a window of any size, and how window pixels map back to picture
// pixels. Pure arithmetic, kept apart from SDL so that it can be checked without a display.

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace tavro::platform::sdl {

inline constexpr Size kPictureSize{640, 400};
// The picture at 4:3, as the monitors of its time showed 640 x 400: each pixel 1.2 times as tall.
inline constexpr Size kAspectPictureSize{640, 480};
inline constexpr Size AspectSize(Size pixels) {
    return {pixels.width, pixels.height * 6 / 5};
}

// Room left around the client area for the window frame and title bar when the scale is chosen.
inline constexpr Size kFrameRoom{32, 64};

// The window's scale at the start: the player's choice when it is above 0 and the picture at that scale
// fits the usable desktop (else the largest that does, at least 1); without a choice, the largest whole
// scale whose window, frame and all, fits the usable desktop, at least 1. The player may resize the
// window afterwards; the picture then shows at the largest whole scale the window holds (PictureRect).
int ChooseScale(int requested, Size usable, Size picture = kPictureSize);

// The rectangle of `output` the picture fills: the largest whole multiple of its size that fits, else
// the largest rectangle of the same aspect; centred, the rest left as bars. Empty for an empty picture.
Rect PictureRect(Size output, Size picture);

// A position in a window of `points` (what SDL's mouse events give) as a pixel of its drawable of
// `output` pixels; the two differ on a high-density display.
Point PointsToPixels(Point at, Size points, Size output);

// The picture pixel shown at an output pixel. Output pixels in the bars give picture coordinates outside
// the picture, in the direction of the bar.
Point OutputToPicture(Point output, const Rect& shown, Size picture);

// An output pixel showing the picture pixel: the middle of those that show it, so that OutputToPicture
// leads back to the same pixel whenever the picture is not shrunk.
Point PictureToOutput(Point pixel, const Rect& shown, Size picture);

// The first output column (or row) of picture column `index`, the edge of a pixel; `index` may be the
// picture's width for the right edge.
int32_t PictureEdgeToOutput(int32_t index, int32_t shownStart, int32_t shownLength, int32_t pictureLength);

// The output rectangle that a rectangle of the picture covers (its edges as PictureEdgeToOutput gives
// them); the rectangle may reach beyond the picture.
Rect PictureRectToOutput(const Rect& rect, const Rect& shown, Size picture);

// One copy of a texture's rectangle to an output rectangle.
struct CopyPiece {
    Rect source;
    Rect target;
    bool operator==(const CopyPiece&) const = default;
};

// The copies that cover all of `output` with a picture of `size` placed at `placed`: the picture itself,
// then its outermost columns, rows and corner pixels stretched over the bars beside it, so that nothing
// of the output is left black. A bar is at most a few pixels wide when a whole scale fits.
std::vector<CopyPiece> CoverOutput(const Rect& placed, Size size, Size output);

}  // namespace tavro::platform::sdl

#include "engine/graphics/present.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/engine.h"
#include "engine/graphics/pixels.h"

namespace tavro {

namespace {

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void RepaintMainWindow(Engine& engine, const platform::Rect* rect) {
    platform::WindowId main = engine.shell.mainWindow;
    if (!main) return;
    engine.platform.InvalidateRect(main, rect);
    engine.platform.UpdateWindow(main);
}

void PresentRect(Engine& engine, int32_t x, int32_t y, int32_t width, int32_t height) {
    CopyArea(ShownPageArea(engine), SurfaceArea(engine), x, y, width, height);
    // The repaint covers the rectangle as asked, also the part of a row that was not copied.
    platform::Rect rect{x, y, ClampToInt32(static_cast<int64_t>(x) + width),
                        ClampToInt32(static_cast<int64_t>(y) + height)};
    // As on the system, an empty rectangle marks nothing.
    if (!rect.Empty()) RepaintMainWindow(engine, &rect);
}

void CopyPresentSpan(Engine& engine) {
    platform::Surface* surface = engine.screen.displaySurface.get();
    if (!surface) return;
    const PresentSpan& span = engine.screen.presentSpan;
    const std::vector<uint8_t>& block = engine.blocks.pageBlock;
    // The span is counted from the shown page and may run on into the pages after it, but never past the
    // page block or the surface.
    uint64_t from =
        static_cast<uint64_t>(PageIndex(engine.screen.shownPage)) * kPageBytes + span.sourceOffset;
    uint64_t to = span.destinationOffset;
    if (from >= block.size() || to >= surface->pixels.size()) return;
    uint64_t n =
        std::min({static_cast<uint64_t>(span.length) * 4, block.size() - from, surface->pixels.size() - to});
    std::memcpy(surface->pixels.data() + to, block.data() + from, static_cast<std::size_t>(n));
}

void PresentPage(Engine& engine) {
    CopyPresentSpan(engine);
    RepaintMainWindow(engine);
}

}  // namespace tavro

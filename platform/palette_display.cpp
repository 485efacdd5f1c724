/*
 * Keeps palettes, 8-bit surfaces and the indices each window shows, and turns those indices into
 * 32-bit pixels. BlitSurface copies surface rows into a window's `shown` and widens its
 * shownChange; a change of colours sets shownChangedAll and rgbOfIndexStale instead.
 * TakeShownPixels then converts the pending part and clears the marks. With a palette device the
 * colours come from systemPalette_, which RealizePalette and AnimatePalette alter; without one
 * they come from the surface last blitted.
 */
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavro::platform {

namespace {

// out[i] = colours[in[i]] for n pixels; on a little-endian machine eight at a time from one 64-bit load
// of indices.
void ConvertIndices(const uint8_t* in, uint32_t* out, std::size_t n, const uint32_t* colours) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // With n = 13 one round converts pixels 0 to 7 and the plain loop below does 8 to 12, so
        // the load does not read past the input.
        for (; i + 8 <= n; i += 8) {
            uint64_t eight;
            // memcpy because in + i may not be aligned for a 64-bit read.
            std::memcpy(&eight, in + i, sizeof eight);
            // On a little-endian machine byte k of the load, counted from the low end, is in[i +
            // k]. Other byte orders would reverse the pixels, so they use the plain loop alone.
            for (int k = 0; k < 8; ++k) out[i + k] = colours[(eight >> (8 * k)) & 0xFF];
        }
    }
    for (; i < n; ++i) out[i] = colours[in[i]];
}

}  // namespace

// ---- Palette display ----

PaletteId Platform::CreatePalette(std::span<const PaletteEntry> entries) {
    PaletteId id = nextPalette_++;
    palettes_[id].entries.assign(entries.begin(), entries.end());
    return id;
}

void Platform::DeletePalette(PaletteId palette) {
    palettes_.erase(palette);
    // Only the link is dropped. systemPalette_ is left as it is, so the deleted palette's colours
    // stay on the screen.
    if (realized_ == palette) realized_ = 0;
}

void Platform::AnimatePalette(PaletteId palette, int first, std::span<const PaletteEntry> entries) {
    auto it = palettes_.find(palette);
    if (it == palettes_.end() || first < 0) return;
    auto& logical = it->second.entries;
    bool changed = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t index = static_cast<std::size_t>(first) + i;
        if (index >= logical.size()) break;
        // Only entries reserved for animation can be changed in place.
        if (!(logical[index].flags & PC_RESERVED)) continue;
        // The flags are not copied, so the entry stays reserved and can be animated again.
        logical[index].red = entries[i].red;
        logical[index].green = entries[i].green;
        logical[index].blue = entries[i].blue;
        // A logical entry maps to the system entry of the same index. The ten at each end hold the
        // static colours and are left alone, though the logical palette itself has already taken
        // the new colour.
        if (realized_ == palette && index >= 10 && index < 246) {
            PaletteEntry shown{entries[i].red, entries[i].green, entries[i].blue, 0};
            if (!(systemPalette_[index] == shown)) {
                systemPalette_[index] = shown;
                changed = true;
            }
        }
    }
    // Told once after the loop, so animating many entries costs the windows one full conversion,
    // not one for each entry.
    if (changed && HasPaletteDevice()) ShownColoursChanged();
}

// Returns how many system entries got a new colour. A palette of 100 entries can touch 10 to 99;
// realizing it again straight away returns 0 and causes no redraw. An unknown id leaves the
// realized palette as it was.
int Platform::RealizePalette(PaletteId palette) {
    auto it = palettes_.find(palette);
    if (it == palettes_.end()) return 0;
    realized_ = palette;
    int changed = 0;
    const auto& logical = it->second.entries;
    for (std::size_t i = 10; i < 246 && i < logical.size(); ++i) {
        PaletteEntry shown{logical[i].red, logical[i].green, logical[i].blue, 0};
        if (!(systemPalette_[i] == shown)) {
            systemPalette_[i] = shown;
            ++changed;
        }
    }
    if (changed && HasPaletteDevice()) ShownColoursChanged();
    return changed;
}

// `out` must have room for `count` entries. Indices outside the table give blank entries: first
// 250 and count 10 yield six real ones, then four blank.
void Platform::GetSystemPaletteEntries(int first, int count, PaletteEntry* out) const {
    for (int i = 0; i < count; ++i) {
        int index = first + i;
        out[i] = index >= 0 && index < 256 ? systemPalette_[index] : PaletteEntry{};
    }
}

std::unique_ptr<Surface> Platform::CreateSurface(int32_t width, int32_t height,
                                                 std::span<const RgbQuad> colours) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    auto surface = std::make_unique<Surface>();
    surface->width = width;
    surface->height = height;
    surface->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), 256), surface->colours.begin());
    return surface;
}

void Platform::SetSurfaceColours(Surface& surface, int first, std::span<const RgbQuad> colours) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::size_t index = static_cast<std::size_t>(first) + i;
        // A negative `first` wraps to a huge index in the cast, so it is tested by itself before
        // anything is written.
        if (first < 0 || index >= 256) break;
        surface.colours[index] = colours[i];
    }
}

void Platform::BlitSurface(WindowId window, const Surface& surface, Rect source, Point destination) {
    Window* w = Find(window);
    if (!w) return;
    Rect client = GetClientRect(window);
    Size size{client.Width(), client.Height()};
    // A new client size discards the old picture: the rows would no longer lie at the same
    // offsets. The window starts again from index 0.
    if (w->shownSize.width != size.width || w->shownSize.height != size.height) {
        w->shown.assign(static_cast<std::size_t>(size.width) * size.height, 0);
        w->shownSize = size;
        w->shownChangedAll = true;
    }
    // Only the part inside both the surface and the client area is copied, a row at a time.
    int64_t x0 = std::max<int64_t>({0, -int64_t{source.left}, -int64_t{destination.x}});
    // These are offsets from the corners of both rectangles, not positions. With source.left -5, a
    // source 100 wide, a surface 640 wide, a client 50 wide and destination.x 0, x0 is 5 and x1 is
    // min(100, 645, 50) = 50. The 64-bit arithmetic keeps the differences from overflowing.
    int64_t x1 = std::min<int64_t>(
        {source.Width(), int64_t{surface.width} - source.left, int64_t{size.width} - destination.x});
    int64_t y0 = std::max<int64_t>({0, -int64_t{source.top}, -int64_t{destination.y}});
    int64_t y1 = std::min<int64_t>(
        {source.Height(), int64_t{surface.height} - source.top, int64_t{size.height} - destination.y});
    // Rows that already show these pixels are left out of the change, so that presenting a whole page
    // in which a few rows changed converts only those rows for the screen.
    int64_t firstChanged = y1;
    // For rows 0 to 9 the pair starts crossed, at 10 and -1, and stays so when no row differs; the
    // first row that differs sets both.
    int64_t lastChanged = y0 - 1;
    if (x0 < x1) {
        auto n = static_cast<std::size_t>(x1 - x0);
        for (int64_t y = y0; y < y1; ++y) {
            auto from = static_cast<std::size_t>((source.top + y) * surface.width + source.left + x0);
            auto to = static_cast<std::size_t>((destination.y + y) * size.width + destination.x + x0);
            if (std::memcmp(surface.pixels.data() + from, w->shown.data() + to, n) == 0) continue;
            std::copy_n(surface.pixels.data() + from, n, w->shown.data() + to);
            firstChanged = std::min(firstChanged, y);
            lastChanged = y;
        }
    }
    if (x0 < x1 && firstChanged <= lastChanged) {
        const Rect part{
            static_cast<int32_t>(destination.x + x0), static_cast<int32_t>(destination.y + firstChanged),
            static_cast<int32_t>(destination.x + x1), static_cast<int32_t>(destination.y + lastChanged + 1)};
        // Changes add up until TakeShownPixels takes them: rows 0 to 3 and then 90 to 93 become
        // one rectangle of rows 0 to 93. An empty one is replaced, not joined, or its zero corner
        // would stretch the result to the top left.
        Rect& c = w->shownChange;
        c = c.Empty() ? part
                      : Rect{std::min(c.left, part.left), std::min(c.top, part.top),
                             std::max(c.right, part.right), std::max(c.bottom, part.bottom)};
    }
    // Without a hardware palette the surface's colours are what the window shows.
    if (!HasPaletteDevice() && w->shownColours != surface.colours) {
        // The same indices now mean other colours, so rows skipped above as equal must be
        // converted too.
        w->shownChangedAll = true;
        w->rgbOfIndexStale = true;
    }
    w->shownColours = surface.colours;
    OnShownPixelsChanged(window);
}

void Platform::ShownColoursChanged() {
    for (WindowId id : creationOrder_) {
        if (Window* w = Find(id)) {
            w->shownChangedAll = true;
            w->rgbOfIndexStale = true;
        }
        OnShownPixelsChanged(id);
    }
}

// `rgb` must still hold what the last call left in it, since just the returned rectangle is
// overwritten. The marks are cleared here, so a caller with a different vector of the same size
// needs `all` to get a full picture.
Rect Platform::TakeShownPixels(WindowId window, std::vector<uint32_t>& rgb, Size* size, bool all) {
    Window* w = Find(window);
    if (size) *size = w ? w->shownSize : Size{};
    if (!w) {
        rgb.clear();
        return {};
    }
    const Size s = w->shownSize;
    const std::vector<uint8_t>& indices = w->shown;
    Rect change = w->shownChange;
    if (all || w->shownChangedAll || rgb.size() != indices.size()) {
        rgb.resize(indices.size());
        change = {0, 0, s.width, s.height};
    }
    w->shownChange = {};
    w->shownChangedAll = false;
    change = {std::max(change.left, 0), std::max(change.top, 0), std::min(change.right, s.width),
              std::min(change.bottom, s.height)};
    if (change.Empty()) return {};
    // The table is kept between calls and rebuilt after a colour change. A call that returned
    // above leaves the mark set for the next one.
    if (w->rgbOfIndexStale) {
        w->rgbOfIndex = ShownColours(window);
        w->rgbOfIndexStale = false;
    }
    const uint32_t* colours = w->rgbOfIndex.data();
    const auto width = static_cast<std::size_t>(s.width);
    const auto count = static_cast<std::size_t>(change.Width());
    // A picture as wide as the window is one run of pixels.
    const bool whole = change.left == 0 && count == width;
    // In a window 640 wide, a change of 640 by 10 is one run of 6400 pixels; one of 100 by 10 is
    // ten runs of 100.
    const int32_t runs = whole ? 1 : change.Height();
    const std::size_t runLength = whole ? width * static_cast<std::size_t>(change.Height()) : count;
    for (int32_t r = 0; r < runs; ++r) {
        const std::size_t first = static_cast<std::size_t>(change.top + r) * width + change.left;
        ConvertIndices(indices.data() + first, rgb.data() + first, runLength, colours);
    }
    return change;
}

// Red 255, green 128, blue 0 becomes 0xFF8000. With neither a palette device nor a window, every
// entry stays 0.
std::array<uint32_t, 256> Platform::ShownColours(WindowId window) const {
    std::array<uint32_t, 256> colours{};
    const Window* w = Find(window);
    for (int i = 0; i < 256; ++i) {
        if (HasPaletteDevice()) {
            const PaletteEntry& e = systemPalette_[i];
            colours[i] = (e.red << 16) | (e.green << 8) | e.blue;
        } else if (w) {
            const RgbQuad& q = w->shownColours[i];
            colours[i] = (q.red << 16) | (q.green << 8) | q.blue;
        }
    }
    return colours;
}

std::vector<uint8_t> Platform::ShownIndices(WindowId window, Size* size) const {
    const Window* w = Find(window);
    if (!w) {
        if (size) *size = {};
        return {};
    }
    if (size) *size = w->shownSize;
    return w->shown;
}

// Leaves the change marks and the kept colour table alone, so it takes nothing away from the next
// TakeShownPixels.
std::vector<uint32_t> Platform::ShownPixels(WindowId window, Size* size) const {
    const Window* w = Find(window);
    if (size) *size = w ? w->shownSize : Size{};
    if (!w) return {};
    const auto colours = ShownColours(window);
    const std::vector<uint8_t>& indices = w->shown;
    // Converted straight from the window's own indices: this runs for every frame a back end shows.
    std::vector<uint32_t> rgb(indices.size());
    ConvertIndices(indices.data(), rgb.data(), indices.size(), colours.data());
    return rgb;
}

}  // namespace tavro::platform

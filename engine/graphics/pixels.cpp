#include "engine/graphics/pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/text/text_state.h"

namespace tavro {

namespace {

// Columns [c0, c1) and rows [r0, r1) of a rectangle, counted from its top-left corner. Wide integers, so
// that no position a script can give overflows while it is clipped.
struct Part {
    int64_t c0 = 0;
    int64_t c1 = 0;
    int64_t r0 = 0;
    int64_t r1 = 0;
    bool Empty() const { return c0 >= c1 || r0 >= r1; }
    int64_t Width() const { return c1 - c0; }
};

Part Whole(int64_t width, int64_t height) {
    return {0, std::max<int64_t>(width, 0), 0, std::max<int64_t>(height, 0)};
}

// What is left of `part` of a rectangle at (x, y) inside the box [left, right) x [top, bottom).
Part ClipToBox(Part part, int64_t x, int64_t y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    part.c0 = std::max(part.c0, left - x);
    part.c1 = std::min(part.c1, right - x);
    part.r0 = std::max(part.r0, top - y);
    part.r1 = std::min(part.r1, bottom - y);
    return part;
}

Part Clip(Part part, const PixelArea& area, int64_t x, int64_t y) {
    if (area.Empty()) return {};
    return ClipToBox(part, x, y, 0, 0, kPitch, area.rows);
}

// The byte of a pixel that clipping has shown to be inside the area.
uint8_t* At(const PixelArea& area, int64_t x, int64_t y) {
    return area.pixels + y * kPitch + x;
}

// The 32-bit word copy the routines are built on. Where the destination starts inside the source further
// on, each word is read after the words before it were written, so a copy along its own row repeats its
// start as the game's copy did.
void CopyWordsForward(uint8_t* to, const uint8_t* from, int64_t count) {
    auto n = static_cast<std::size_t>(count);
    if (to > from && to < from + n) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            uint32_t word;
            std::memcpy(&word, from + i, 4);
            std::memcpy(to + i, &word, 4);
        }
        for (; i < n; ++i) to[i] = from[i];
    } else {
        std::memmove(to, from, n);
    }
}

// Copies the rows of `part` of a rectangle at (fromX, fromY) of one area to (toX, toY) of another.
void CopyPart(const PixelArea& from, int64_t fromX, int64_t fromY, const PixelArea& to, int64_t toX,
              int64_t toY, const Part& part, bool transparent) {
    int64_t n = part.Width();
    for (int64_t r = part.r0; r < part.r1; ++r) {
        const uint8_t* source = At(from, fromX + part.c0, fromY + r);
        uint8_t* destination = At(to, toX + part.c0, toY + r);
        if (!transparent) {
            // Only rows of the same area can overlap.
            if (from.pixels == to.pixels) {
                CopyWordsForward(destination, source, n);
            } else {
                std::memcpy(destination, source, static_cast<std::size_t>(n));
            }
            continue;
        }
        for (int64_t c = 0; c < n; ++c) {
            uint8_t v = source[c];
            if (!IsTransparentIndex(v)) destination[c] = v;
        }
    }
}

// A cell row as a mask of eight bytes in memory order: bit 7 - k of the row selects pixel k of a group.
uint64_t GroupMask(uint8_t row) {
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = (row & (0x80u >> k)) ? 0xFF : 0x00;
    uint64_t mask;
    std::memcpy(&mask, bytes, 8);
    return mask;
}

// The whole 32-bit words of a row width; a negative width has none.
int64_t WholeWords(int64_t width) {
    return width > 0 ? width / 4 * 4 : 0;
}

// Draws one 16 x 16 tile at (x, y) of a page, inside the page and the box [left, right) x [top, bottom).
void DrawTile(const PixelArea& page, const uint8_t* tile, int64_t x, int64_t y, int64_t left, int64_t top,
              int64_t right, int64_t bottom, bool transparent) {
    Part part = Clip(ClipToBox(Whole(kTileSize, kTileSize), x, y, left, top, right, bottom), page, x, y);
    if (part.Empty()) return;
    int64_t n = part.Width();
    for (int64_t r = part.r0; r < part.r1; ++r) {
        const uint8_t* source = tile + r * kTileSize + part.c0;
        uint8_t* destination = At(page, x + part.c0, y + r);
        if (!transparent) {
            std::memcpy(destination, source, static_cast<std::size_t>(n));
            continue;
        }
        for (int64_t c = 0; c < n; ++c) {
            if (!IsTransparentIndex(source[c])) destination[c] = source[c];
        }
    }
}

}  // namespace

uint8_t* PixelPos::Pointer() const {
    if (area.Empty() || x < 0 || x >= kPitch || y < 0 || y >= area.rows) return nullptr;
    return At(area, x, y);
}

PixelArea PageArea(Engine& engine, int page) {
    std::vector<uint8_t>& block = engine.blocks.pageBlock;
    if (page < 0 || page >= kPageCount || block.size() < (static_cast<std::size_t>(page) + 1) * kPageBytes) {
        return {};
    }
    return {block.data() + static_cast<std::size_t>(page) * kPageBytes, kPageRows};
}

PixelArea SurfaceArea(Engine& engine) {
    platform::Surface* surface = engine.screen.displaySurface.get();
    if (!surface || surface->width != kPitch || surface->height <= 0) return {};
    auto rows = static_cast<int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(surface->height), surface->pixels.size() / kPitch));
    return {surface->pixels.data(), rows};
}

int PageIndex(uint16_t page) {
    return page == 1 || page == 2 ? page : 0;
}

PixelArea ShownPageArea(Engine& engine) {
    return PageArea(engine, PageIndex(engine.screen.shownPage));
}

uint32_t PageOffset(uint16_t x, uint16_t y, uint16_t page) {
    return static_cast<uint32_t>(PageIndex(page)) * kPageBytes + static_cast<uint32_t>(y) * kPitch + x;
}

PixelPos PagePos(Engine& engine, uint16_t x, uint16_t y, uint16_t page) {
    return {PageArea(engine, PageIndex(page)), x, y};
}

void CopyBlock(Engine& engine, uint16_t sourcePage, int32_t sourceX, int32_t sourceY, int32_t width,
               int32_t height, uint16_t destinationPage, int32_t destinationX, int32_t destinationY,
               uint16_t mode) {
    PixelArea from = PageArea(engine, sourcePage <= 1 ? sourcePage : 2);
    PixelArea to = destinationPage == kSurfacePage
                       ? SurfaceArea(engine)
                       : PageArea(engine, destinationPage <= 1 ? destinationPage : 2);
    bool transparent = mode == kTransparentMode;
    // The transparent copy goes byte by byte over the whole width; the opaque one moves whole words.
    Part part = Whole(transparent ? width : WholeWords(width), height);
    part = Clip(Clip(part, from, sourceX, sourceY), to, destinationX, destinationY);
    if (part.Empty()) return;
    CopyPart(from, sourceX, sourceY, to, destinationX, destinationY, part, transparent);
}

void CopyArea(PixelArea from, PixelArea to, int32_t x, int32_t y, int32_t width, int32_t height) {
    Part part = Clip(Clip(Whole(WholeWords(width), height), from, x, y), to, x, y);
    if (part.Empty()) return;
    CopyPart(from, x, y, to, x, y, part, false);
}

void FillBlock(PixelArea base, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour) {
    Part part = Clip(Whole(WholeWords(width), height), base, x, y);
    if (part.Empty()) return;
    for (int64_t r = part.r0; r < part.r1; ++r) {
        std::memset(At(base, x + part.c0, y + r), colour, static_cast<std::size_t>(part.Width()));
    }
}

void MaskCopy(Engine& engine, int32_t sourceX8, int32_t sourceY, int32_t width8, int32_t height,
              int32_t destinationX8, int32_t destinationY, uint16_t set, uint16_t cell) {
    const auto& store = engine.screen.pixels.patternStore;
    // Only the low byte of the set number counts; a cell past the store copies nothing.
    uint32_t cellStart = (set & 0xFFu) * 80u + static_cast<uint32_t>(cell) * 8u;
    if (cellStart + 8 > store.size()) return;
    PixelArea from = PageArea(engine, 1);
    PixelArea to = PageArea(engine, 0);
    int64_t sx = 8 * static_cast<int64_t>(sourceX8);
    int64_t dx = 8 * static_cast<int64_t>(destinationX8);
    Part part = Whole(8 * static_cast<int64_t>(width8), height);
    part = Clip(Clip(part, from, sx, sourceY), to, dx, destinationY);
    if (part.Empty()) return;
    int64_t n = part.Width();
    for (int64_t r = part.r0; r < part.r1; ++r) {
        // The cell is aligned to the rectangle's top-left corner, so clipped rows and columns keep its phase.
        uint8_t mask = store[cellStart + static_cast<uint32_t>(r & 7)];
        if (mask == 0) continue;
        const uint8_t* source = At(from, sx + part.c0, sourceY + r);
        uint8_t* destination = At(to, dx + part.c0, destinationY + r);
        if (mask == 0xFF) {
            std::memcpy(destination, source, static_cast<std::size_t>(n));
            continue;
        }
        // Positions and widths are whole groups of 8 pixels, so a clipped row still starts at a group.
        int64_t c = 0;
        const uint64_t bytes = GroupMask(mask);
        for (; c + 8 <= n; c += 8) {
            uint64_t incoming;
            uint64_t kept;
            std::memcpy(&incoming, source + c, 8);
            std::memcpy(&kept, destination + c, 8);
            kept = (incoming & bytes) | (kept & ~bytes);
            std::memcpy(destination + c, &kept, 8);
        }
        for (; c < n; ++c) {
            if (mask & (0x80u >> (c & 7))) destination[c] = source[c];
        }
    }
}

void LoadPatternCells(Engine& engine, uint16_t set, uint16_t count) {
    auto& store = engine.screen.pixels.patternStore;
    PixelArea page = PageArea(engine, 1);
    std::size_t pageBytes = page.Bytes();
    uint32_t setStart = (set & 0xFFu) * 80u;
    for (uint32_t j = 0; j < count; ++j) {
        for (uint32_t r = 0; r < 8; ++r) {
            uint32_t at = setStart + j * 8 + r;
            if (at >= store.size()) return;
            // Cells past the 80th of a row come from the rows below: the page is one run of bytes.
            std::size_t pixel = static_cast<std::size_t>(r) * kPitch + static_cast<std::size_t>(j) * 8;
            if (pixel + 8 > pageBytes) return;
            uint8_t bits = 0;
            for (int k = 0; k < 8; ++k)
                bits = static_cast<uint8_t>(bits | ((page.pixels[pixel + k] & 1) << (7 - k)));
            store[at] = bits;
        }
    }
}

void SaveRestoreCell(Engine& engine, int32_t x, int32_t y, uint16_t restore) {
    auto& cell = engine.screen.pixels.cellSave;
    PixelArea page = PageArea(engine, 0);
    Part part = Clip(Whole(kTileSize, kTileSize), page, x, y);
    if (part.Empty()) return;
    bool putBack = (restore & 0xFF) == 1;
    auto n = static_cast<std::size_t>(part.Width());
    for (int64_t r = part.r0; r < part.r1; ++r) {
        uint8_t* screen = At(page, x + part.c0, y + r);
        uint8_t* saved = cell.data() + r * kTileSize + part.c0;
        if (putBack) {
            std::memcpy(screen, saved, n);
        } else {
            std::memcpy(saved, screen, n);
        }
    }
}

int GlyphCellOffset(uint16_t code) {
    if (!IsExternalCode(code)) return kScratchCellOffset;
    const unsigned trail = code & 0xFF;
    int bank;
    unsigned glyph;
    if (code <= 0xEBFC) {
        bank = 0;
        glyph = trail - 0x9E;
    } else if (code >= 0xEC40 && code <= 0xEC7E) {
        bank = 1;
        glyph = trail - 0x3F;
    } else if (code >= 0xEC80) {
        bank = 1;
        glyph = trail - 0x40;
    } else {
        return -1;
    }
    return bank * kGaijiBankBytes + static_cast<int>(glyph / 16) * 512 + static_cast<int>(glyph % 16) * 2;
}

void PutGlyph(Engine& engine, int kind) {
    TextState& t = engine.text;
    int cell = kScratchCellOffset;
    int rows = platform::kGlyphCellHeight;
    if (kind == kGlyphDoubleByte) {
        cell = GlyphCellOffset(static_cast<uint16_t>(t.charBuffer[0] << 8 | t.charBuffer[1]));
        if (cell < 0) return;
        rows = 16;
    }
    PixelArea page = PageArea(engine, 0);
    if (page.Empty()) return;
    const uint8_t colour = static_cast<uint8_t>(16 + (t.textColour & 15));
    const int32_t x0 = t.cursorX;
    const int32_t y0 = t.cursorY;
    for (int row = 0; row < rows; ++row) {
        const int32_t y = y0 + row;
        if (y < 0 || y >= page.rows) continue;
        const uint8_t* bits = t.gaiji.data() + cell + row * kGaijiRowBytes;
        const unsigned pattern = unsigned{bits[0]} << 8 | bits[1];
        if (pattern == 0) continue;
        uint8_t* line = page.pixels + static_cast<std::ptrdiff_t>(y) * kPitch;
        for (int col = 0; col < 16; ++col) {
            const int32_t x = x0 + col;
            if ((pattern & (0x8000u >> col)) && x >= 0 && x < kPitch) line[x] = colour;
        }
    }
}

void DrawWinFrame(Engine& engine, const WindowRecord& window, std::span<uint8_t> save, uint16_t mode) {
    PixelArea page = PageArea(engine, 0);
    const int64_t x = window.x;
    const int64_t y = window.y;
    const int64_t w = window.width;
    const int64_t h = window.height;
    if (w <= 0 || h <= 0) return;

    // Rows of the saved background are w bytes apart; only rows the buffer holds are moved.
    int64_t savedRows = std::min<int64_t>(h, static_cast<int64_t>(save.size()) / w);
    Part area = Clip(Whole(WholeWords(w), savedRows), page, x, y);
    if (!area.Empty()) {
        auto n = static_cast<std::size_t>(area.Width());
        for (int64_t r = area.r0; r < area.r1; ++r) {
            uint8_t* screen = At(page, x + area.c0, y + r);
            uint8_t* saved = save.data() + r * w + area.c0;
            if (mode == 0) {
                std::memcpy(saved, screen, n);
            } else {
                std::memcpy(screen, saved, n);
            }
        }
    }

    auto style = static_cast<uint16_t>(window.frameStyle);
    if (style == 0 || mode == 2 || page.Empty()) return;
    auto frameMode = static_cast<uint16_t>(window.frameMode);
    // The set four places on holds the transparent variant of a style.
    uint32_t set = style - 1u + (frameMode == 1 ? 4u : 0u);
    bool transparent = frameMode != 0;
    const std::vector<uint8_t>& tiles = engine.blocks.frameTileBlock;

    // A window under 48 pixels has no edge or interior tiles; every tile stays inside the window, so that
    // restoring the saved area takes the whole frame away again.
    int64_t cols = std::max<int64_t>(w / kTileSize - 2, 0);
    int64_t rows = std::max<int64_t>(h / kTileSize - 2, 0);
    int64_t right = std::min<int64_t>(x + w, kPitch);
    int64_t bottom = std::min<int64_t>(y + h, page.rows);
    for (int64_t band = 0; band < rows + 2; ++band) {
        int64_t ty = y + kTileSize * band;
        if (ty >= bottom) break;
        uint32_t first = band == 0 ? 0 : band == rows + 1 ? 6 : 3;
        for (int64_t col = 0; col < cols + 2; ++col) {
            int64_t tx = x + kTileSize * col;
            if (tx >= right) break;
            uint32_t tile = first + (col == 0 ? 0 : col == cols + 1 ? 2 : 1);
            uint64_t offset = static_cast<uint64_t>(set) * kTileSetBytes + tile * kTileBytes;
            if (offset + kTileBytes > tiles.size()) continue;
            DrawTile(page, tiles.data() + offset, tx, ty, x, y, x + w, y + h, transparent);
        }
    }
}

void CaptureFrameTiles(Engine& engine, PixelPos source, uint32_t offset) {
    std::vector<uint8_t>& tiles = engine.blocks.frameTileBlock;
    for (uint32_t t = 0; t < 9; ++t) {
        int64_t sx = static_cast<int64_t>(source.x) + kTileSize * (t % 3);
        int64_t sy = static_cast<int64_t>(source.y) + kTileSize * (t / 3);
        Part part = Clip(Whole(kTileSize, kTileSize), source.area, sx, sy);
        if (part.Empty()) continue;
        for (int64_t r = part.r0; r < part.r1; ++r) {
            uint64_t at = static_cast<uint64_t>(offset) + t * kTileBytes +
                          static_cast<uint64_t>(r) * kTileSize + static_cast<uint64_t>(part.c0);
            if (at >= tiles.size()) break;
            auto n = static_cast<std::size_t>(
                std::min<uint64_t>(static_cast<uint64_t>(part.Width()), tiles.size() - at));
            std::memcpy(tiles.data() + at, At(source.area, sx + part.c0, sy + r), n);
        }
    }
}

void PresentWrapped(Engine& engine, uint16_t dx16, uint16_t dy) {
    PixelArea page = ShownPageArea(engine);
    PixelArea surface = SurfaceArea(engine);
    if (page.Bytes() < kPageBytes || surface.Bytes() < kPageBytes) return;
    // An offset of a whole page or more wraps around again.
    uint32_t d = (static_cast<uint32_t>(dy) * kPitch + 16u * dx16) % kPageBytes;
    std::memcpy(surface.pixels, page.pixels + d, kPageBytes - d);
    std::memcpy(surface.pixels + (kPageBytes - d), page.pixels, d);
}

}  // namespace tavro

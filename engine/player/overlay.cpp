#include "engine/player/overlay.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/graphics/palette.h"

namespace tavro {

namespace p = platform;

namespace {

constexpr std::size_t kShownBytes = std::size_t{kScreenWidth} * kScreenHeight;

bool HasSurface(const Engine& engine) {
    const auto& s = engine.screen.displaySurface;
    return s && s->pixels.size() >= kShownBytes;
}

void Plot(Engine& engine, int x, int y, uint8_t index) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    engine.screen.displaySurface->pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = index;
}

uint32_t ShownRgb(const p::RgbQuad& q) {
    return uint32_t{q.red} << 16 | uint32_t{q.green} << 8 | q.blue;
}

}  // namespace

uint8_t NearestIndex(const Engine& engine, uint32_t rgb) {
    // A key may still come in after the window and its surface are gone.
    if (!engine.screen.displaySurface) return 0;
    const auto& colours = engine.screen.displaySurface->colours;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = ShownRgb(colours[static_cast<std::size_t>(i)]);
        const long dr = static_cast<long>((c >> 16) & 0xFF) - static_cast<long>((rgb >> 16) & 0xFF);
        const long dg = static_cast<long>((c >> 8) & 0xFF) - static_cast<long>((rgb >> 8) & 0xFF);
        const long db = static_cast<long>(c & 0xFF) - static_cast<long>(rgb & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void OpenOverlay(Engine& engine) {
    if (!HasSurface(engine)) return;
    std::vector<uint8_t>& pixels = engine.screen.displaySurface->pixels;
    engine.player.keptPicture.assign(pixels.begin(),
                                     pixels.begin() + static_cast<std::ptrdiff_t>(kShownBytes));
    engine.player.dark = NearestIndex(engine, 0x000000);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = (y & 1); x < kScreenWidth; x += 2) Plot(engine, x, y, engine.player.dark);
    }
    engine.player.dimmedPicture.assign(pixels.begin(),
                                       pixels.begin() + static_cast<std::ptrdiff_t>(kShownBytes));
}

void ClearOverlay(Engine& engine) {
    if (!HasSurface(engine) || engine.player.dimmedPicture.size() != kShownBytes) return;
    std::copy(engine.player.dimmedPicture.begin(), engine.player.dimmedPicture.end(),
              engine.screen.displaySurface->pixels.begin());
}

void CloseOverlay(Engine& engine) {
    if (HasSurface(engine) && engine.player.keptPicture.size() == kShownBytes) {
        std::copy(engine.player.keptPicture.begin(), engine.player.keptPicture.end(),
                  engine.screen.displaySurface->pixels.begin());
    }
    engine.player.keptPicture = {};
    engine.player.dimmedPicture = {};
    ShowOverlay(engine);
}

void ShowOverlay(Engine& engine) {
    if (!engine.shell.mainWindow) return;
    engine.platform.InvalidateRect(engine.shell.mainWindow, nullptr);
    engine.platform.UpdateWindow(engine.shell.mainWindow);
}

void FillOverlay(Engine& engine, p::Rect rect, uint8_t index) {
    if (!HasSurface(engine)) return;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, kScreenHeight); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, kScreenWidth); ++x)
            Plot(engine, x, y, index);
    }
}

void FrameOverlay(Engine& engine, p::Rect rect, uint8_t index) {
    FillOverlay(engine, {rect.left, rect.top, rect.right, rect.top + 1}, index);
    FillOverlay(engine, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, index);
    FillOverlay(engine, {rect.left, rect.top, rect.left + 1, rect.bottom}, index);
    FillOverlay(engine, {rect.right - 1, rect.top, rect.right, rect.bottom}, index);
}

int TextOverlay(Engine& engine, int x, int y, std::string_view text, uint8_t index, int right) {
    p::Font* font = engine.text.textFont.get();
    if (!HasSurface(engine) || !font) return x;
    const bool japanese = engine.config.moji == 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        const bool lead = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < text.size();
        const std::string_view ch = text.substr(i, lead ? 2 : 1);
        const int width = lead ? 16 : font->CharWidth(b);
        if (x + width > right) break;
        p::GlyphCell cell{};
        font->DrawText(cell, japanese ? -1 : 0, 0, ch);
        for (int row = 0; row < p::kGlyphCellHeight; ++row) {
            for (int col = 0; col < p::kGlyphCellWidth; ++col) {
                const uint8_t bits = cell[static_cast<std::size_t>(row * 2 + col / 8)];
                if (bits & (0x80 >> (col % 8))) Plot(engine, x + col, y + row, index);
            }
        }
        x += width;
        i += ch.size();
    }
    return x;
}

void PictureOverlay(Engine& engine, int x, int y, int width, int height, std::span<const uint32_t> rgb) {
    if (!HasSurface(engine) ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    // Pictures of this age have few colours: each is looked up once.
    uint32_t lastRgb = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const uint32_t c = rgb[static_cast<std::size_t>(row * width + col)] & 0xFFFFFF;
            if (c != lastRgb) {
                lastRgb = c;
                lastIndex = NearestIndex(engine, c);
            }
            Plot(engine, x + col, y + row, lastIndex);
        }
    }
}

}  // namespace tavro

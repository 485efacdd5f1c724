/*
 * Builds an 8-bit bitmap of the shown surface in memory, then hands it to the file writer in one
 * piece. The helpers append numbers low byte first, so the order of the calls is the layout of the
 * file. The counter in the screen state picks the name and moves on after each capture.
 */
#include "engine/graphics/capture.h"

#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "platform/host/files.h"

namespace tavro {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void CaptureScreen(Engine& engine) {
    ScreenState& s = engine.screen;
    if (!s.displaySurface) return;
    char name[16];
    std::snprintf(name, sizeof name, "KABE%03d.BMP", s.captureCounter);

    // The file header, the information header, the target palette as it stands and the rows bottom first.
    std::vector<uint8_t> out;
    // Headers and colours take 14 + 40 + 256 x 4 = 1078 bytes, the pixels 256000 more.
    out.reserve(257078);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 257078);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 1078);
    Put32(out, 40);
    Put32(out, kScreenWidth);
    // A positive height declares the rows bottom first, which the pixel loop must match.
    Put32(out, kScreenHeight);
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, 256000);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 256);
    Put32(out, 0);
    for (const platform::RgbQuad& q : s.targetPalette) {
        out.push_back(q.blue);
        out.push_back(q.green);
        out.push_back(q.red);
        out.push_back(q.reserved);
    }
    const std::vector<uint8_t>& pixels = s.displaySurface->pixels;
    for (int y = kScreenHeight - 1; y >= 0; --y) {
        // Rows lie kSurfaceWidth bytes apart; only the first kScreenWidth of each are saved.
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * kSurfaceWidth;
        out.insert(out.end(), row, row + kScreenWidth);
    }
    host::WriteFileAtomic(engine.platform.MapPath(name), out);
    ++s.captureCounter;
    engine.shell.screenshotTaken = 1;
}

}  // namespace tavro

/*
 * Saves the visible part of the display surface as an uncompressed 8-bit BMP file. The whole file
 * is first built in memory: little-endian header fields through Put16 and Put32, then the target
 * palette, then the pixel rows. Only then does it go to the host layer, in a single write. The
 * capture counter in the screen state picks the file name.
 */
#include "engine/graphics/capture.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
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

// Low byte first, as BMP fields are stored: 257078 (0x3EC36) goes out as 36 EC 03 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Asked only after a write that did not end in kDone; kDone is listed with the general failures so
// that the switch names the status without a text of its own.
const char* CaptureFailure(host::BelowStatus status) {
    switch (status) {
        case host::BelowStatus::kLink:
            return "a symbolic link is in its place and is never followed; move the link away";
        case host::BelowStatus::kNoFolder:
            return "the game folder is not there any more";
        case host::BelowStatus::kDone:
        case host::BelowStatus::kCannotOpen:
        case host::BelowStatus::kReadFailed:
        case host::BelowStatus::kWriteFailed:
            break;
    }
    return "the file cannot be made or written there; make the folder writable or free some space";
}

}  // namespace

void CaptureScreen(Engine& engine) {
    ScreenState& s = engine.screen;
    if (!s.displaySurface) return;
    // Room for 15 characters and the terminator. The fixed parts take 8, so a counter of up to 7
    // digits fits; snprintf would cut a longer name, not overrun.
    char name[16];
    std::snprintf(name, sizeof name, "KABE%03d.BMP", s.captureCounter);

    // The file header, the information header, the target palette as it stands and the rows bottom first.
    std::vector<uint8_t> out;
    // 14 + 40 bytes of headers, 256 x 4 of colours and 256000 of pixels. The literal sizes hold
    // only while kScreenWidth x kScreenHeight is 256000.
    out.reserve(257078);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 257078);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 1078);
    Put32(out, 40);
    Put32(out, kScreenWidth);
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
    // The positive height in the header means bottom row first. Surface rows lie kSurfaceWidth
    // apart, but only kScreenWidth bytes of each are saved. BMP rows are multiples of 4 bytes, so
    // another width could need padding here.
    for (int y = kScreenHeight - 1; y >= 0; --y) {
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * kSurfaceWidth;
        out.insert(out.end(), row, row + kScreenWidth);
    }
    // Written beside the game's files through a temporary file renamed over the old one; a symbolic link
    // in the picture's place is never followed, so nothing outside the folder is replaced.
    const std::filesystem::path path = engine.platform.MapPath(name);
    // A named local, because the span passed below points at it and it has to live until the call
    // returns.
    const std::string fileName = path.filename().string();
    int error = 0;
    const host::BelowStatus status = host::WriteFileBelow(
        path.parent_path(), std::span<const std::string>(&fileName, 1), out, false, &error);
    if (status != host::BelowStatus::kDone) {
        engine.platform.ReportError(std::string("cannot write the screen capture ") + name,
                                    path.parent_path().string() + ": " + CaptureFailure(status) +
                                        host::BelowErrorSuffix(status, error));
    }
    ++s.captureCounter;
    engine.shell.screenshotTaken = 1;
}

}  // namespace tavro

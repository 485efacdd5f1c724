#pragma once

// What a window shows, kept apart from the window so that it can be written after the window is gone.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavro::platform {

// A window that has shown nothing yet (or does not exist) gives an all-zero 640×400 picture with the
// colours the display shows.
ShownPicture CaptureShownPicture(const Platform& platform, WindowId window);

// An 8-bit BMP in the layout of the engine's screen capture file: the 14-byte file header, the 40-byte
// information header, 256 colour entries (blue, green, red, 0), then the rows bottom row first, each
// padded to 4 bytes.
std::vector<uint8_t> EncodeBmp(const ShownPicture& picture);

// Writes a .bmp or a .png (RGB, 8 bits a channel), chosen by the name's ending without regard to case,
// through a temporary file beside it. False when the name has another ending or the file cannot be written.
bool WritePicture(const ShownPicture& picture, const std::string& file);

// The RGB PNG of WritePicture, written whole through a temporary file; false when it cannot be.
bool WritePng(const ShownPicture& picture, const std::string& file);
// That PNG's bytes; empty when the picture cannot be encoded.
std::vector<uint8_t> EncodePng(const ShownPicture& picture);

// The picture at another size, each pixel of the result the one of the picture it falls on (a whole scale
// repeats each pixel; the 4:3 view repeats every fifth row once more). The picture itself for an empty size.
ShownPicture ScalePicture(const ShownPicture& picture, Size size);

}  // namespace tavro::platform

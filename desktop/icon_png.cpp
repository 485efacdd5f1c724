// Draws the engine's window icon, a text pixel map of the SDL back end, as a PNG for the desktop's icon
// theme, each pixel as a square of SCALE x SCALE. Run by the build.
//
// usage: tavro-icon-png NAME SCALE OUT.png

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/sdl_images.h"
#include "tools/common/cli.h"
#include "tools/picture/png_file.h"

// Reduces the picture's ARGB pixels to palette indexes, repeats each index over its square, and
// passes indexes and palette to the PNG encoder. It exits with 2 for a wrong argument count, 1 for
// a later failure and 0 once the file is written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: tavro-icon-png NAME SCALE OUT.png\n", stderr);
        return 2;
    }
    // Text that is not a number gives 0, which the range check below refuses.
    const int scale = std::atoi(argv[2]);
    auto image = tavro::platform::sdl::BuiltInImage(argv[1]);
    if (!image || scale < 1 || scale > 16) {
        std::fprintf(stderr, "tavro-icon-png: no picture %s at scale %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<tavro::tools::PngColour> palette;
    std::vector<uint8_t> pixels;
    // Colours are numbered by first appearance: red, blue, red gives indexes 0, 1, 0.
    for (uint32_t argb : image->argb) {
        // The top byte moves to the end: 0xFF102030 becomes {0x10, 0x20, 0x30, 0xFF}.
        const tavro::tools::PngColour colour{static_cast<uint8_t>(argb >> 16),
                                             static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                                             static_cast<uint8_t>(argb >> 24)};
        std::size_t index = 0;
        while (index < palette.size() && !(palette[index] == colour)) ++index;
        if (index == palette.size()) {
            // An index must fit one byte: the 256th colour becomes 255, but a 257th would wrap to
            // 0.
            if (palette.size() == 256) {
                std::fprintf(stderr, "tavro-icon-png: %s has more than 256 colours\n", argv[1]);
                return 1;
            }
            palette.push_back(colour);
        }
        pixels.push_back(static_cast<uint8_t>(index));
    }
    const int width = image->width * scale;
    const int height = image->height * scale;
    std::vector<uint8_t> scaled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division picks the source pixel: at scale 4, columns 0 to 3 read source
            // column 0, and 4 to 7 read column 1.
            scaled[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] =
                pixels[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(image->width) +
                       static_cast<std::size_t>(x / scale)];
        }
    }
    std::string error;
    auto png = tavro::tools::EncodeIndexedPng(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              scaled, palette, &error);
    // The encoder's result is dereferenced only if it holds a PNG.
    if (!png || !tavro::tools::WriteOutput(argv[3], *png, error)) {
        std::fprintf(stderr, "tavro-icon-png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

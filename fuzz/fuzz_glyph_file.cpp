// The web page's glyph-file reader: any bytes are refused or read, and a read font draws every character.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/fonts/glyph_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tavro::platform;
    auto font = fonts::GlyphFileFont::Read(std::span(data, size));
    if (!font) return 0;
    GlyphCell cell{};
    const char text[2] = {static_cast<char>(0x82), static_cast<char>(0xA0)};
    for (int x = -20; x <= 20; x += 5) {
        font->DrawText(cell, x, x / 2, std::string_view(text, 2));
        font->DrawText(cell, x, 0, std::string_view(text + 1, 1));
    }
    for (int b = 0; b < 256; ++b) font->CharWidth(static_cast<uint8_t>(b));
    return 0;
}

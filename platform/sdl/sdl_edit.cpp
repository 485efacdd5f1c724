/*
 * Measures and paints a single line of CP932 text, in which a character takes one or two bytes.
 * Drawing, caret placement and scrolling share the same two measuring functions, so a change of
 * advance moves them together. The painter first settles the scroll from the caret, then walks the
 * text character by character, and draws the caret last so that it lies over the glyphs. The
 * scroll belongs to the caller and must be kept from one call to the next.
 */
#include "platform/sdl/sdl_edit.h"

#include <algorithm>

#include "platform/host/cp932.h"
#include "platform/sdl/sdl_pixels.h"

namespace tavro::platform::sdl {

namespace {

// A lead byte with nothing after it counts as one byte, so that a walk over cut-off text never
// steps past its end.
std::size_t CharLength(std::string_view text, std::size_t at) {
    return host::IsCp932LeadByte(static_cast<uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

int32_t EditCharWidth(Font* font, std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const uint8_t b = static_cast<uint8_t>(text[at]);
    const int32_t width = font ? font->CharWidth(b) : 8;
    // A lead byte counts half of its character.
    return CharLength(text, at) == 2 ? 2 * width : width;
}

// An offset inside a two-byte character yields the x after that character: with 8-pixel bytes,
// offset 1 gives 16, not 8.
int32_t EditTextX(Font* font, std::string_view text, std::size_t at) {
    int32_t x = 0;
    for (std::size_t i = 0; i < text.size() && i < at; i += CharLength(text, i))
        x += EditCharWidth(font, text, i);
    return x;
}

std::vector<uint32_t> RenderEditField(const Platform::EditView& view, Font* font, Size size, bool focused,
                                      int32_t& scroll) {
    if (size.width <= 0 || size.height <= 0) return {};
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height),
                                 kEditBackground);
    const std::string_view text = view.text;
    // The caret stays between the field's first and last text columns.
    const int32_t room = std::max(1, size.width - 2 * kEditTextLeft);
    const int32_t caretX = EditTextX(font, text, view.caret);
    // In a field 100 wide, room is 96. A caret at 120 with scroll 0 moves scroll to 24, and the
    // caret is drawn at 2 + 120 - 24 = 98, still inside.
    if (caretX - scroll > room) scroll = caretX - room;
    if (caretX < scroll) scroll = caretX;
    scroll = std::max(0, scroll);

    int32_t x = kEditTextLeft - scroll;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        const int32_t width = EditCharWidth(font, text, i);
        // The first byte decides for the whole character, so a two-byte character is never half
        // selected.
        const bool selected = focused && i >= view.selectionStart && i < view.selectionEnd;
        // Characters wholly outside are skipped but still advance x. One that straddles an edge is
        // drawn, and the tests on px and py cut it pixel by pixel.
        if (x + width > 0 && x < size.width) {
            if (selected) {
                FillRect(pixels, size, {x, kEditTextTop, x + width, kEditTextTop + kEditLineHeight},
                         kEditSelection);
            }
            if (font) {
                GlyphCell cell{};
                font->DrawText(cell, 0, 0, text.substr(i, length));
                const uint32_t colour = selected ? kEditSelectedText : kEditText;
                for (int32_t row = 0; row < kGlyphCellHeight; ++row) {
                    const int32_t py = kEditTextTop + row;
                    if (py < 0 || py >= size.height) continue;
                    for (int32_t column = 0; column < kGlyphCellWidth; ++column) {
                        const int32_t px = x + column;
                        if (px < 0 || px >= size.width) continue;
                        const uint8_t bits =
                            cell[static_cast<std::size_t>(row * kGlyphCellRowBytes + column / 8)];
                        // The leftmost pixel is the highest bit: column 10 is in byte 1 of the
                        // row, under mask 0x20.
                        if (bits & (0x80 >> (column % 8)))
                            pixels[static_cast<std::size_t>(py * size.width + px)] = colour;
                    }
                }
            }
        }
        x += width;
        i += length;
    }
    if (focused) {
        const int32_t cx = kEditTextLeft + caretX - scroll;
        FillRect(pixels, size, {cx, kEditTextTop, cx + 1, kEditTextTop + kEditLineHeight}, kEditText);
    }
    return pixels;
}

}  // namespace tavro::platform::sdl

/*
 * Paints the volume sign from back to front: frame, background, text, then the bar. The text and
 * the bar are independent, so the caller passes the percentage to both functions, and both clamp
 * it to 0 to 100.
 */
#include "platform/sdl/sdl_indicator.h"

#include <algorithm>

#include "platform/sdl/sdl_pixels.h"

namespace tavro::platform::sdl {

namespace {

constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kFrame = 0xA0A0A0;
constexpr uint32_t kText = 0xFFFFFF;
constexpr uint32_t kStepOn = 0x60C060;
constexpr uint32_t kStepMuted = 0x806060;
constexpr uint32_t kStepOff = 0x484848;

}  // namespace

// Muting replaces the number altogether; otherwise a percent of 130 reads "100%".
std::string IndicatorText(const std::string& label, int percent, bool muted) {
    return label + " " + (muted ? std::string("muted") : std::to_string(std::clamp(percent, 0, 100)) + "%");
}

std::vector<uint32_t> RenderIndicator(const std::string& text, int percent, bool muted, Font* font) {
    const Size size = kIndicatorSize;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height),
                                 kFrame);
    // The buffer starts in the frame's colour, and filling all but the outer pixel leaves the
    // frame.
    FillRect(pixels, size, {1, 1, size.width - 1, size.height - 1}, kBackground);
    if (font) {
        int32_t x = 6;
        // Each byte is drawn as a character of its own, so a two-byte character would not come out
        // whole. Text that is too long is cut before the right frame.
        for (char c : text) {
            GlyphCell cell{};
            font->DrawText(cell, 0, 0, std::string_view(&c, 1));
            for (int32_t row = 0; row < kGlyphCellHeight && 2 + row < size.height; ++row) {
                for (int32_t column = 0; column < kGlyphCellWidth && x + column < size.width - 1; ++column) {
                    const uint8_t bits =
                        cell[static_cast<std::size_t>(row * kGlyphCellRowBytes + column / 8)];
                    if (bits & (0x80 >> (column % 8)))
                        pixels[static_cast<std::size_t>((2 + row) * size.width + x + column)] = kText;
                }
            }
            x += font->CharWidth(static_cast<uint8_t>(c));
        }
    }
    // Ten steps, lit up to the volume.
    const int lit = (std::clamp(percent, 0, 100) + 5) / 10;
    // The volume is rounded to the nearest ten: 84 lights 8 steps, 85 lights 9, and anything below
    // 5 lights none. Each step is 13 wide with a gap of 3, so the last one spans 150 to 163.
    for (int i = 0; i < 10; ++i) {
        const int32_t left = 6 + i * 16;
        const uint32_t colour = i < lit ? (muted ? kStepMuted : kStepOn) : kStepOff;
        FillRect(pixels, size, {left, 30, left + 13, 38}, colour);
    }
    return pixels;
}

}  // namespace tavro::platform::sdl

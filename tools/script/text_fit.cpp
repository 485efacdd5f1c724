/*
 * Walks the text element by element with a pen that starts at the 16-pixel margins, and returns a
 * message at the first glyph that crosses the right or bottom limit. TextElementLength sets each
 * step, so an operand or the second byte of a character is not taken for a code or the terminator.
 * Page and line codes move the pen through newPage and newLine, which also restart the line that
 * lineText quotes in the message.
 */
#include "tools/script/text_fit.h"

#include <algorithm>

#include "platform/host/cp932.h"
#include "tools/script/text_codes.h"

namespace tavro::tools {

namespace {

constexpr int kMargin = 16;
constexpr int kGlyphHeight = 16;

bool EndsWord(uint8_t b) {
    return b == 0x20 || b == 0x0D || b == 0x01 || b == 0x00;
}

}  // namespace

std::optional<std::string> Overflow(std::span<const uint8_t> text, const FitOptions& options) {
    auto width = [&](uint8_t b) { return options.font != nullptr ? options.font->CharWidth(b) : 8; };
    const int right = kMargin + options.areaWidth;
    const int bottom = kMargin + options.areaHeight;
    // The word check leaves the space before a word out of its sum, so a wrapped line may end that much
    // further right.
    const int slack = options.wrap ? width(' ') : 0;
    int x = kMargin;
    int y = kMargin;
    // Word wrap is in effect only while this equals 1: wrapoff adds 8, giving 9 or 8, and wrapon
    // takes it away again.
    int wrapFlag = options.wrap ? 1 : 0;
    std::size_t lineStart = 0;
    auto lineText = [&](std::size_t end) {
        std::string shown;
        for (std::size_t i = lineStart; i < end && i < text.size(); ++i) {
            if (text[i] >= 0x20) shown += static_cast<char>(text[i]);
        }
        return host::Cp932ToUtf8(shown);
    };
    auto newLine = [&](std::size_t next) {
        x = kMargin;
        y += options.linePitch;
        lineStart = next;
        // While wrapping, a line too low starts again at the top, so height is not reported. With
        // height 64 and pitch 20 the limit is 76: lines go at 16, 36, 56, 76, then 16.
        if (wrapFlag == 1 && options.linePitch > 0 && y > bottom + kMargin - options.linePitch) y = kMargin;
    };
    auto newPage = [&](std::size_t next) {
        x = kMargin;
        y = kMargin;
        lineStart = next;
    };
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] != 0) {
        // An element cut off by the end of the bytes takes all that is left, which ends the loop.
        std::size_t length = TextElementLength(text, pos).value_or(text.size() - pos);
        uint8_t b = text[pos];
        if (b == 0x01 || b == 0x1A || b == 0x1D || b == 0x1E) {
            newPage(pos + length);
        } else if (b == 0x0D || b == 0x1C) {
            newLine(pos + length);
        } else if (b == 0x09) {
            // Rounds up to a multiple of 64: 16 becomes 64, while 64 stays.
            x = (x + 63) / 64 * 64;
        } else if (b == 0x05) {
            for (int d = 0; d < 5; ++d) x += width('0');
        } else if (b == kOptionCode && length >= 2) {
            // The last byte is tested, so the operand of a highlight can switch the wrap too.
            uint8_t option = text[pos + length - 1];
            if (option == 0x0A) wrapFlag &= ~8;
            if (option == 0x0B) wrapFlag |= 8;
        } else if (b == 0x04 && wrapFlag == 1) {
            x = kMargin;
        } else if (b >= 0x10 && b != 0x1B) {
            if (wrapFlag == 1 && b == 0x20) {
                int w = x;
                for (std::size_t q = pos + 1; q < text.size() && !EndsWord(text[q]); ++q) {
                    // Its slot number must be stepped over, since 0 or 32 would pass for the end
                    // of the word.
                    if (text[q] == 0x1B) {
                        ++q;  // the slot's text counts as empty
                    } else if (text[q] > 0x1F) {
                        w += width(text[q]);
                    }
                }
                // With width 160, right is 176: a 40-pixel word after a space at 136 wraps, one at
                // 128 stays. The space is dropped at the break.
                if (w >= right) {
                    newLine(pos + 1);
                    pos += 1;
                    continue;
                }
            }
            int advance = 0;
            for (std::size_t i = 0; i < length; ++i) advance += width(text[pos + i]);
            if (x + advance > right + slack) {
                // Runs on to the end of the word, so that the message quotes it whole.
                std::size_t end = pos + length;
                while (end < text.size() && !EndsWord(text[end]) && text[end] >= 0x20) ++end;
                return "the line \"" + lineText(end) +
                       "\" runs past the window's right margin (its text area is " +
                       std::to_string(options.areaWidth) + " pixels wide)";
            }
            // Tested only when a glyph is drawn, so trailing line breaks do not count as overflow.
            if (options.linePitch > 0 && wrapFlag != 1 && y + kGlyphHeight > bottom) {
                return "the text runs below the window at the line \"" + lineText(pos + length) +
                       "\" (its text area is " + std::to_string(options.areaHeight) + " pixels high)";
            }
            x += advance;
        }
        pos += length;
    }
    return std::nullopt;
}

}  // namespace tavro::tools

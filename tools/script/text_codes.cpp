/*
 * Looks up named control codes and measures texts in a byte stream. FindTextCode goes from a name
 * to a table entry, and MatchTextCode from bytes to one. TextExtent walks a text by adding up what
 * TextElementLength returns for one element after another. No state is kept between calls.
 */
#include "tools/script/text_codes.h"

#include <cctype>

namespace tavro::tools {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, which a signed char of
        // 0x80 or above would give without the cast.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

const TextCode* FindTextCode(std::string_view name) {
    for (const TextCode& code : kTextCodes) {
        if (EqualsIgnoringCase(code.name, name)) return &code;
    }
    return nullptr;
}

const TextCode* MatchTextCode(std::span<const uint8_t> bytes, std::size_t pos) {
    const TextCode* oneByte = nullptr;
    for (const TextCode& code : kTextCodes) {
        std::size_t need = code.prefixLength + (code.operand == TextCodeOperand::kNone ? 0 : 1);
        if (pos + need > bytes.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < code.prefixLength; ++i) {
            if (bytes[pos + i] != code.prefix[i]) match = false;
        }
        if (!match) continue;
        // A two-byte form wins at once, while the first one-byte match is held until the table
        // ends. 0F 00 05 is highlight with operand 5; 0F 00 at the end of the span is too short
        // for that, matches only option, and is refused below.
        if (code.prefixLength == 2) return &code;
        if (oneByte == nullptr) oneByte = &code;
    }
    // "option 0" would leave the highlight byte out; only the "highlight" form writes that.
    if (oneByte != nullptr && oneByte->prefix[0] == kOptionCode && bytes[pos + 1] == 0) return nullptr;
    return oneByte;
}

std::optional<std::size_t> TextElementLength(std::span<const uint8_t> bytes, std::size_t pos) {
    if (pos >= bytes.size()) return std::nullopt;
    uint8_t b = bytes[pos];
    std::size_t length = 1;
    switch (b) {
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x0B:
        case 0x0C:
        case 0x0E:
        case 0x1B:
            length = 2;
            break;
        case kOptionCode:
            if (pos + 1 >= bytes.size()) return std::nullopt;
            length = bytes[pos + 1] == 0 ? 3 : 2;
            break;
        default:
            if (StartsTwoByteCharacter(b)) length = 2;
            break;
    }
    if (pos + length > bytes.size()) return std::nullopt;
    return length;
}

std::optional<std::size_t> TextExtent(std::span<const uint8_t> bytes, std::size_t pos) {
    std::size_t at = pos;
    while (true) {
        if (at >= bytes.size()) return std::nullopt;
        // Only a zero at the start of an element ends the text: 03 00 41 00 reads as elements of 2
        // and 1 bytes and then the terminator, giving 4.
        if (bytes[at] == 0) return at + 1 - pos;
        std::optional<std::size_t> length = TextElementLength(bytes, at);
        if (!length) return std::nullopt;
        at += *length;
    }
}

}  // namespace tavro::tools

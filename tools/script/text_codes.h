#pragma once

// The message window's text byte stream as the script tools see it: the named control codes that a source
// text may hold, and the rule by which the window reads a text, which decides where a text ends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavro::tools {

// What follows a control code's fixed bytes in the stream.
enum class TextCodeOperand : uint8_t {
    kNone,
    kByte,      // a number 0-255: {colour 3}
    kSlot,      // a string slot: {insert S[2]}
    kVariable,  // a variable 0-255: {number V[10]}
};

struct TextCode {
    std::string_view name;
    std::array<uint8_t, 2> prefix;
    uint8_t prefixLength;
    TextCodeOperand operand;
};

// The names written inside braces in a source text. The disassembler writes the first name that matches,
// so an alias follows the name it stands for.
inline constexpr std::array kTextCodes = {
    TextCode{"page", {0x01, 0}, 1, TextCodeOperand::kNone},
    TextCode{"wait", {0x02, 0}, 1, TextCodeOperand::kNone},
    TextCode{"colour", {0x03, 0}, 1, TextCodeOperand::kByte},
    TextCode{"color", {0x03, 0}, 1, TextCodeOperand::kByte},
    TextCode{"insert", {0x04, 0}, 1, TextCodeOperand::kSlot},
    TextCode{"number", {0x05, 0}, 1, TextCodeOperand::kVariable},
    TextCode{"tab", {0x09, 0}, 1, TextCodeOperand::kNone},
    TextCode{"nl", {0x0D, 0}, 1, TextCodeOperand::kNone},
    // Option 0 takes one more byte: the highlight frame style less one, which is then tested as an option.
    TextCode{"highlight", {0x0F, 0x00}, 2, TextCodeOperand::kByte},
    TextCode{"fast", {0x0F, 0x01}, 2, TextCodeOperand::kNone},
    TextCode{"waitpage", {0x0F, 0x02}, 2, TextCodeOperand::kNone},
    TextCode{"waitcursor", {0x0F, 0x03}, 2, TextCodeOperand::kNone},
    TextCode{"wrapon", {0x0F, 0x0A}, 2, TextCodeOperand::kNone},
    TextCode{"wrapoff", {0x0F, 0x0B}, 2, TextCodeOperand::kNone},
    TextCode{"option", {0x0F, 0}, 1, TextCodeOperand::kByte},
    // The forms that the window itself writes over page breaks and wrapped lines while it shows them.
    TextCode{"pagenl", {0x1A, 0}, 1, TextCodeOperand::kNone},
    TextCode{"insertplain", {0x1B, 0}, 1, TextCodeOperand::kSlot},
    TextCode{"wrapnl", {0x1C, 0}, 1, TextCodeOperand::kNone},
    TextCode{"pagekeep", {0x1D, 0}, 1, TextCodeOperand::kNone},
    TextCode{"pagesp", {0x1E, 0}, 1, TextCodeOperand::kNone},
};

inline constexpr uint8_t kOptionCode = 0x0F;

// The window takes 0x81-0x9F and 0xE0-0xFF as the first byte of a two-byte character and always consumes
// the byte after it, even a zero.
constexpr bool StartsTwoByteCharacter(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0;
}

// Case-insensitive lookup of a brace name; nullptr when there is none.
const TextCode* FindTextCode(std::string_view name);

// The named code that the bytes at `pos` begin with, taking a two-byte form before a one-byte one; nullptr
// when none matches. The operand byte, if any, must also be present.
const TextCode* MatchTextCode(std::span<const uint8_t> bytes, std::size_t pos);

// Length of the one element (code with its operands, or character) that starts at `pos`, as the window
// reads it; nullopt when it runs past the end of `bytes`.
std::optional<std::size_t> TextElementLength(std::span<const uint8_t> bytes, std::size_t pos);

// Bytes of the text that starts at `pos`, its terminating zero included; nullopt when the end of `bytes`
// comes first.
std::optional<std::size_t> TextExtent(std::span<const uint8_t> bytes, std::size_t pos);

}  // namespace tavro::tools

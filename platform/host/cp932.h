#pragma once

// Text of the system code page (932, Shift-JIS with the Microsoft extensions) to and from UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::host {

// A byte that starts a two-byte character.
constexpr bool IsCp932LeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// A byte that may follow a lead byte. The range holds '\\' (0x5C), so a path or command line must be
// walked character by character, never searched byte by byte.
constexpr bool IsCp932TrailByte(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Every byte or two-byte character that has no Unicode form, and a lead byte cut off by the end of the
// text, becomes U+FFFD; the rest of the text is still converted.
std::string Cp932ToUtf8(std::string_view cp932);
// Opens the calling thread's converters now rather than at their first use: the first opening in the
// process loads the converter's module, which waits for as long as another thread is loading libraries.
void OpenCodePageConverters();

// nullopt when any part does not convert.
std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932);

// nullopt when the text is not valid UTF-8 or holds a character code page 932 has no form for. The C
// library's compatibility forms are taken (U+00A5 becomes 0x5C, U+301C becomes 0x8160).
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace tavro::host

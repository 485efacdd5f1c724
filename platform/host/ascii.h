#pragma once

// ASCII case, as the system's names compare without regard to it: only A-Z and a-z, never a byte of a
// double-byte character or of UTF-8 above 0x7F.

#include <string>
#include <string_view>

namespace tavro::host {

inline std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace tavro::host

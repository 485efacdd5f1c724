#pragma once

// The system code page as a table, for a host whose C library has no converter for it (the web page): the
// desktop's converter writes every character of code page 932 with its Unicode form, both ways, at build
// time, and the page reads the table back.
//
// Layout (integers little-endian):
//   8 bytes  "TVCP932\x01"
//   u32      n, then n pairs of u16 code (a byte, or the lead byte high and the second byte low) and u32
//            Unicode scalar: what each code converts to
//   u32      m, then m pairs of u32 Unicode scalar and u16 code: what each character converts back to (the
//            compatibility forms included, which are not the reverse of the first list)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavro::host {

struct Cp932Table {
    std::unordered_map<uint16_t, char32_t> toUnicode;
    std::unordered_map<char32_t, uint16_t> fromUnicode;
};

// Appends the UTF-8 form of a Unicode scalar.
void AppendUtf8(std::string& out, char32_t c);

// The table of the C library's converter (the desktop's); empty maps when it has none.
Cp932Table MakeCp932TableFromConverter();

std::vector<uint8_t> EncodeCp932Table(const Cp932Table& table);
// nullopt when the bytes are not a whole table.
std::optional<Cp932Table> DecodeCp932Table(std::span<const uint8_t> bytes);

}  // namespace tavro::host

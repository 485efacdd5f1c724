/*
 * Builds the code page 932 table by putting each possible code and each character of the Basic
 * Multilingual Plane through the converter, and turns that table into bytes and back. The two maps
 * are filled by separate passes because neither is simply the reverse of the other.
 * EncodeCp932Table and DecodeCp932Table share one layout, so a change to the order or width of a
 * field in one must be made in the other.
 */
#include "platform/host/cp932_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/host/cp932.h"

namespace tavro::host {

namespace {

// Exactly eight bytes with no terminating zero, so `sizeof` is the right length both for writing
// and for comparing.
constexpr char kMagic[8] = {'T', 'V', 'C', 'P', '9', '3', '2', '\x01'};

// Writes the low byte first: 0x8160 in two bytes becomes 60 81.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The one Unicode scalar a UTF-8 text of one character holds.
std::optional<char32_t> OneScalar(const std::string& utf8) {
    // The length alone selects the form and continuation bytes are not checked, so the input must
    // be one well-formed character. For E3 80 9C the parts are 0x3000, 0 and 0x1C, which make
    // U+301C.
    const auto* b = reinterpret_cast<const uint8_t*>(utf8.data());
    if (utf8.size() == 1 && b[0] < 0x80) return b[0];
    if (utf8.size() == 2) return char32_t{b[0] & 0x1Fu} << 6 | (b[1] & 0x3Fu);
    if (utf8.size() == 3) return char32_t{b[0] & 0x0Fu} << 12 | char32_t{b[1] & 0x3Fu} << 6 | (b[2] & 0x3Fu);
    if (utf8.size() == 4)
        return char32_t{b[0] & 0x07u} << 18 | char32_t{b[1] & 0x3Fu} << 12 | char32_t{b[2] & 0x3Fu} << 6 |
               (b[3] & 0x3Fu);
    return std::nullopt;
}

}  // namespace

// The value is not checked, so callers must keep surrogates out. U+00A5 takes the two-byte form:
// 0xC0 | 2 and 0x80 | 0x25 give C2 A5.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

Cp932Table MakeCp932TableFromConverter() {
    Cp932Table table;
    // A code that does not convert gets no entry, so absence from the map means it has no Unicode
    // form.
    auto forward = [&](uint16_t code, std::string_view bytes) {
        if (auto utf8 = Cp932ToUtf8Exact(bytes)) {
            if (auto c = OneScalar(*utf8)) table.toUnicode[code] = *c;
        }
    };
    for (unsigned b = 0; b < 0x100; ++b) {
        // A lead byte is no character by itself; it is covered with its trail bytes below.
        if (IsCp932LeadByte(static_cast<uint8_t>(b))) continue;
        const char byte = static_cast<char>(b);
        forward(static_cast<uint16_t>(b), std::string_view(&byte, 1));
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932LeadByte(static_cast<uint8_t>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsCp932TrailByte(static_cast<uint8_t>(trail))) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // The lead byte goes high, so 81 60 is stored under 0x8160. Single bytes use keys
            // below 0x100 and cannot collide with these.
            forward(static_cast<uint16_t>(lead << 8 | trail), std::string_view(bytes, 2));
        }
    }
    // Code page 932 has characters of the Basic Multilingual Plane only.
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Surrogates are not scalars and have no valid UTF-8 form.
        if (c >= 0xD800 && c < 0xE000) continue;
        std::string utf8;
        AppendUtf8(utf8, c);
        auto bytes = Utf8ToCp932(utf8);
        if (!bytes || bytes->empty() || bytes->size() > 2) continue;
        const auto* b = reinterpret_cast<const uint8_t*>(bytes->data());
        table.fromUnicode[c] = static_cast<uint16_t>(bytes->size() == 2 ? b[0] << 8 | b[1] : b[0]);
    }
    return table;
}

std::vector<uint8_t> EncodeCp932Table(const Cp932Table& table) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    // In code order, so that the same converter always makes the same file.
    std::vector<std::pair<uint16_t, char32_t>> to(table.toUnicode.begin(), table.toUnicode.end());
    // An unordered_map has no fixed iteration order, hence the sorted copy.
    std::sort(to.begin(), to.end());
    Put(out, static_cast<uint32_t>(to.size()), 4);
    for (auto [code, c] : to) {
        Put(out, code, 2);
        Put(out, c, 4);
    }
    std::vector<std::pair<char32_t, uint16_t>> from(table.fromUnicode.begin(), table.fromUnicode.end());
    std::sort(from.begin(), from.end());
    Put(out, static_cast<uint32_t>(from.size()), 4);
    for (auto [c, code] : from) {
        Put(out, c, 4);
        Put(out, code, 2);
    }
    return out;
}

std::optional<Cp932Table> DecodeCp932Table(std::span<const uint8_t> bytes) {
    std::size_t at = 0;
    // `at` never passes the end, so the subtraction cannot wrap. `get` does no check itself; a
    // size test has to come before it.
    auto need = [&](std::size_t n) { return bytes.size() - at >= n; };
    auto get = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
        at += static_cast<std::size_t>(n);
        return v;
    };
    if (!need(sizeof kMagic) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    at += sizeof kMagic;
    Cp932Table table;
    if (!need(4)) return std::nullopt;
    const uint32_t n = get(4);
    // A pair takes 6 bytes. Dividing what is left, rather than multiplying `n`, avoids overflow
    // for a huge count: with 13 bytes left, at most 2 pairs are accepted.
    if (n > (bytes.size() - at) / 6) return std::nullopt;
    for (uint32_t i = 0; i < n; ++i) {
        const auto code = static_cast<uint16_t>(get(2));
        table.toUnicode[code] = static_cast<char32_t>(get(4));
    }
    if (!need(4)) return std::nullopt;
    const uint32_t m = get(4);
    if (m > (bytes.size() - at) / 6) return std::nullopt;
    for (uint32_t i = 0; i < m; ++i) {
        // The scalar comes first in this list, the reverse of the one above. Separate statements
        // fix the order of the two reads.
        const auto c = static_cast<char32_t>(get(4));
        table.fromUnicode[c] = static_cast<uint16_t>(get(2));
    }
    return table;
}

}  // namespace tavro::host

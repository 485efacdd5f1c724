// The system code page in the web page, whose C library has no converter for it: the table the desktop's
// converter wrote at build time (platform/host/cp932_table.h), read at the first conversion. The results
// are the desktop's, character for character, failures included.
#include <algorithm>
#include <cstdio>

#include "platform/host/cp932.h"
#include "platform/host/cp932_table.h"
#include "platform/host/files.h"

namespace tavro::host {

namespace {

constexpr char kTableFile[] = "/fonts/cp932.tbl";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

const Cp932Table* Table() {
    static const std::optional<Cp932Table> table = [] {
        std::optional<Cp932Table> t;
        if (auto bytes = ReadWholeFile(kTableFile)) t = DecodeCp932Table(*bytes);
        if (!t) std::fprintf(stderr, "tavro: the code page table %s is missing or damaged\n", kTableFile);
        return t;
    }();
    return table ? &*table : nullptr;
}

// Converts the character at the front: its length in bytes, or 0 when it does not convert.
std::size_t ConvertOne(const Cp932Table& table, std::string_view text, std::string& out) {
    const auto b = static_cast<uint8_t>(text[0]);
    if (IsCp932LeadByte(b)) {
        if (text.size() < 2) return 0;
        const auto code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[1]));
        auto found = table.toUnicode.find(code);
        if (found == table.toUnicode.end()) return 0;
        AppendUtf8(out, found->second);
        return 2;
    }
    auto found = table.toUnicode.find(b);
    if (found == table.toUnicode.end()) return 0;
    AppendUtf8(out, found->second);
    return 1;
}

// As the desktop's: a lead byte with a proper second byte is one unmapped character; anything else one
// bad byte.
std::size_t BadCharacterLength(std::string_view rest) {
    if (rest.size() >= 2 && IsCp932LeadByte(static_cast<uint8_t>(rest[0])) &&
        IsCp932TrailByte(static_cast<uint8_t>(rest[1]))) {
        return 2;
    }
    return 1;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// The next scalar of strict UTF-8 (no overlong forms, no surrogates), or nullopt.
std::optional<char32_t> NextScalar(std::string_view& text) {
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    std::size_t n = 0;
    char32_t c = 0;
    if (b[0] < 0x80) {
        n = 1;
        c = b[0];
    } else if (b[0] >= 0xC2 && b[0] <= 0xDF) {
        n = 2;
        c = b[0] & 0x1Fu;
    } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
        n = 3;
        c = b[0] & 0x0Fu;
    } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
        n = 4;
        c = b[0] & 0x07u;
    } else {
        return std::nullopt;
    }
    if (text.size() < n) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b[i] & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (b[i] & 0x3Fu);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    text.remove_prefix(n);
    return c;
}

}  // namespace

void OpenCodePageConverters() {
    Table();
}

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    const Cp932Table* table = Table();
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    while (!cp932.empty()) {
        const std::size_t n = table ? ConvertOne(*table, cp932, out) : 0;
        if (n) {
            cp932.remove_prefix(n);
            continue;
        }
        if (!table && static_cast<uint8_t>(cp932[0]) < 0x80) {
            out += cp932[0];
            cp932.remove_prefix(1);
            continue;
        }
        out += kReplacement;
        cp932.remove_prefix(std::min(cp932.size(), table ? BadCharacterLength(cp932) : std::size_t{1}));
    }
    return out;
}

std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    const Cp932Table* table = Table();
    if (!table) return std::nullopt;
    std::string out;
    while (!cp932.empty()) {
        const std::size_t n = ConvertOne(*table, cp932, out);
        if (!n) return std::nullopt;
        cp932.remove_prefix(n);
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    const Cp932Table* table = Table();
    if (!table) return std::nullopt;
    std::string out;
    while (!utf8.empty()) {
        std::optional<char32_t> c = NextScalar(utf8);
        if (!c) return std::nullopt;
        auto found = table->fromUnicode.find(*c);
        if (found == table->fromUnicode.end()) return std::nullopt;
        if (found->second > 0xFF) out += static_cast<char>(found->second >> 8);
        out += static_cast<char>(found->second);
    }
    return out;
}

}  // namespace tavro::host

/*
 * Turns a live Font into the flat bytes of a glyph file and back into a Font. MakeGlyphFile draws
 * each code from DrawableCodes at x = 0 and x = -1 and keeps the cells that show ink;
 * GlyphFileFont::Read checks such bytes and copies them into a map by code, from which DrawText
 * takes one cell per call. Writer and reader share ShiftInto: the first uses it to see whether the
 * second cell can be left out, the other to rebuild it, so a change to the shift affects both.
 */
#include "platform/fonts/glyph_file.h"

#include <cstdio>
#include <cstring>

#include "platform/host/cp932.h"

namespace tavro::platform::fonts {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'G', 'L', 'Y', 'P', 'H', '1'};

// The cell moved by dx columns and dy rows, what leaves it cut, ORed into `out`.
void ShiftInto(const GlyphCell& from, int dx, int dy, GlyphCell& out) {
    for (int row = 0; row < kGlyphCellHeight; ++row) {
        const int source = row - dy;
        if (source < 0 || source >= kGlyphCellHeight) continue;
        // A row is two bytes, with the leftmost pixel in the top bit of the first.
        uint32_t bits = static_cast<uint32_t>(from[static_cast<std::size_t>(2 * source)]) << 8 |
                        from[static_cast<std::size_t>(2 * source + 1)];
        // Such a shift empties the 16-pixel row anyway, and shifting a 32-bit value by 32 or more
        // is undefined.
        if (dx >= 16 || dx <= -16) continue;
        // Bits pushed left past bit 15 are dropped by the casts below: with dx = -1, 0x8001
        // becomes 0x10002 and is stored as 0x00, 0x02.
        bits = dx >= 0 ? bits >> dx : bits << -dx;
        out[static_cast<std::size_t>(2 * row)] |= static_cast<uint8_t>(bits >> 8);
        out[static_cast<std::size_t>(2 * row + 1)] |= static_cast<uint8_t>(bits);
    }
}

bool Blank(const GlyphCell& cell) {
    for (uint8_t b : cell)
        if (b) return false;
    return true;
}

}  // namespace

std::string GlyphFileName(const FontDesc& desc) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = std::to_string(desc.height) + "-" + std::to_string(desc.weight) + "-";
    for (char c : desc.faceName) {
        // A plain char may be signed, and a negative value would index outside kHex. Height 16,
        // weight 400 and "Helv" give "16-400-48656c76.tgf".
        const auto b = static_cast<uint8_t>(c);
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name + ".tgf";
}

std::vector<uint16_t> DrawableCodes() {
    std::vector<uint16_t> codes;
    for (unsigned b = 0x20; b <= 0xFF; ++b) {
        // A lead byte alone is only half a character. The single bytes come first and the pairs
        // start above 0xFF, which keeps the list in ascending order.
        if (!host::IsCp932LeadByte(static_cast<uint8_t>(b))) codes.push_back(static_cast<uint16_t>(b));
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!host::IsCp932LeadByte(static_cast<uint8_t>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (host::IsCp932TrailByte(static_cast<uint8_t>(trail)))
                codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    return codes;
}

std::vector<uint8_t> MakeGlyphFile(Font& font) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    for (unsigned b = 0; b < 256; ++b)
        out.push_back(static_cast<uint8_t>(font.CharWidth(static_cast<uint8_t>(b))));
    // The length field has 16 bits, so a longer text is cut to fit it.
    const std::string description = font.Describe().substr(0, 0xFFFF);
    out.push_back(static_cast<uint8_t>(description.size()));
    out.push_back(static_cast<uint8_t>(description.size() >> 8));
    out.insert(out.end(), description.begin(), description.end());
    // The count is known only after the blank characters are skipped, so its four bytes are
    // reserved here and filled in at the end. An offset is kept because a pointer would not
    // survive the vector growing.
    const std::size_t countAt = out.size();
    out.resize(out.size() + 4);
    uint32_t count = 0;
    for (uint16_t code : DrawableCodes()) {
        char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
        std::string_view text = code > 0xFF ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
        GlyphCell atZero{};
        GlyphCell atMinusOne{};
        font.DrawText(atZero, 0, 0, text);
        font.DrawText(atMinusOne, -1, 0, text);
        // Both cells must be blank: a glyph whose only ink lies in column 16 shows nothing at x =
        // 0 but appears in column 15 at x = -1.
        if (Blank(atZero) && Blank(atMinusOne)) continue;
        GlyphCell moved{};
        ShiftInto(atZero, -1, 0, moved);
        // Shifting the stored cell left brings in an empty last column. Where the font itself
        // draws something there, the shift cannot rebuild it and the second cell is stored.
        const bool two = moved != atMinusOne;
        out.push_back(static_cast<uint8_t>(code));
        out.push_back(static_cast<uint8_t>(code >> 8));
        out.push_back(two ? 2 : 1);
        out.insert(out.end(), atZero.begin(), atZero.end());
        if (two) out.insert(out.end(), atMinusOne.begin(), atMinusOne.end());
        ++count;
    }
    for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
    return out;
}

std::unique_ptr<GlyphFileFont> GlyphFileFont::Read(std::span<const uint8_t> bytes) {
    std::size_t at = 0;
    // `at` moves only past bytes already checked, so it never exceeds the size and the subtraction
    // cannot wrap.
    auto need = [&](std::size_t n) { return bytes.size() - at >= n; };
    if (!need(sizeof kMagic) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return nullptr;
    at += sizeof kMagic;
    auto font = std::unique_ptr<GlyphFileFont>(new GlyphFileFont());
    if (!need(256 + 2)) return nullptr;
    std::memcpy(font->widths_.data(), bytes.data() + at, 256);
    at += 256;
    const std::size_t length = bytes[at] | std::size_t{bytes[at + 1]} << 8;
    at += 2;
    // The 4 covers the character count, which is read right after the description.
    if (!need(length + 4)) return nullptr;
    font->description_.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) count |= uint32_t{bytes[at + i]} << (8 * i);
    at += 4;
    // Nothing is reserved from the count, so one too large for the data just fails at the first
    // check that runs short. Bytes after the last character are ignored.
    for (uint32_t i = 0; i < count; ++i) {
        if (!need(3)) return nullptr;
        const auto code = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        const uint8_t cells = bytes[at + 2];
        at += 3;
        if ((cells != 1 && cells != 2) || !need(kGlyphCellBytes * std::size_t{cells})) return nullptr;
        Glyph glyph;
        std::memcpy(glyph.atZero.data(), bytes.data() + at, kGlyphCellBytes);
        at += kGlyphCellBytes;
        if (cells == 2) {
            glyph.atMinusOne.emplace();
            std::memcpy(glyph.atMinusOne->data(), bytes.data() + at, kGlyphCellBytes);
            at += kGlyphCellBytes;
        }
        // When a code is listed twice, the later entry replaces the earlier one.
        font->glyphs_[code] = glyph;
    }
    return font;
}

void GlyphFileFont::DrawText(GlyphCell& cell, int x, int y, std::string_view text) {
    if (text.empty()) return;
    uint16_t code = static_cast<uint8_t>(text[0]);
    // Only the first character of the text is drawn. A lead byte with nothing after it is looked
    // up as a single byte, a code DrawableCodes leaves out.
    if (text.size() >= 2 && host::IsCp932LeadByte(static_cast<uint8_t>(text[0])))
        code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(text[1]));
    auto found = glyphs_.find(code);
    if (found == glyphs_.end()) return;
    const Glyph& g = found->second;
    // A glyph reaching past the cell's right edge shows that column at x = -1.
    if (x < 0 && g.atMinusOne) {
        // The stored cell is already one column to the left, so x = -1 needs no shift and x = -2
        // needs one more column.
        ShiftInto(*g.atMinusOne, x + 1, y, cell);
    } else {
        ShiftInto(g.atZero, x, y, cell);
    }
}

}  // namespace tavro::platform::fonts

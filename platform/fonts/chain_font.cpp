#include "platform/fonts/chain_font.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/host/cp932.h"

namespace tavro::platform::fonts {

namespace {

constexpr int kHalfWidth = 8;
constexpr int kFullWidth = 16;

// The one code point of a UTF-8 text, 0 when it is not exactly one.
char32_t SingleCodePoint(std::string_view utf8) {
    if (utf8.empty()) return 0;
    auto b0 = static_cast<uint8_t>(utf8[0]);
    std::size_t length = b0 < 0x80           ? 1
                         : (b0 >> 5) == 0x6  ? 2
                         : (b0 >> 4) == 0xE  ? 3
                         : (b0 >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || utf8.size() != length) return 0;
    char32_t u = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < length; ++i) u = u << 6 | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    return u;
}

Character MakeCharacter(std::string_view bytes) {
    Character c;
    c.doubleByte = bytes.size() == 2;
    c.code = c.doubleByte
                 ? static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]))
                 : static_cast<uint8_t>(bytes[0]);
    if (auto utf8 = host::Cp932ToUtf8Exact(bytes)) c.unicode = SingleCodePoint(*utf8);
    return c;
}

// Control bytes have no glyph in any face; looking for one would only open more faces.
bool IsControl(const Character& c) {
    return !c.doubleByte && c.code < 0x20;
}

// Only pens from which a glyph can still reach the cell are drawn and kept.
constexpr int kPenMin = -kGlyphCellWidth;
constexpr int kPenMax = kGlyphCellWidth;
constexpr int kRowMin = -kGlyphCellHeight;
constexpr int kRowMax = kGlyphCellHeight;

uint32_t CellKey(uint16_t code, int x, int y) {
    return static_cast<uint32_t>(code) | static_cast<uint32_t>(x - kPenMin) << 16 |
           static_cast<uint32_t>(y - kRowMin) << 22;
}

}  // namespace

void SayOnce(const std::string& line, const std::string& key) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(key.empty() ? line : key).second) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

ChainFont::ChainFont(std::vector<FaceOpener> faces, bool fixedPitch) : fixedPitch_(fixedPitch) {
    for (auto& open : faces) slots_.push_back(Slot{std::move(open), nullptr, false});
    widths_.fill(-1);
}

ChainFont::~ChainFont() {
    slots_.clear();
}

GlyphSource* ChainFont::OpenFace(std::size_t i, std::string* problem) {
    if (i >= slots_.size()) return nullptr;
    Slot& slot = slots_[i];
    if (!slot.tried) {
        slot.tried = true;
        if (slot.open) slot.source = slot.open(library_.get(), problem);
    }
    return slot.source.get();
}

bool ChainFont::AnyFaceOpen() const {
    for (const Slot& slot : slots_)
        if (slot.source) return true;
    return false;
}

ChainFont::Found ChainFont::Find(const Character& c) {
    if (IsControl(c)) return {};
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // A code the code page has no character for (0x80, 0xA0, 0xFD-0xFF, an unassigned double-byte
        // code) is in no Unicode face and in none of the JIS bitmap faces: it opens no face for itself.
        if (!slots_[i].tried && c.unicode == 0) break;
        std::string problem;
        GlyphSource* source = OpenFace(i, &problem);
        if (!problem.empty()) SayOnce("tavro: " + problem);
        if (!source) continue;
        if (uint32_t glyph = source->GlyphIndex(c)) return {source, glyph};
    }
    return {};
}

void ChainFont::DrawCharacter(GlyphCell& cell, int x, int y, std::string_view bytes) {
    if (x <= kPenMin || x >= kPenMax || y <= kRowMin || y >= kRowMax) return;
    auto code = static_cast<uint16_t>(bytes.size() == 2 ? static_cast<uint8_t>(bytes[0]) << 8 |
                                                              static_cast<uint8_t>(bytes[1])
                                                        : static_cast<uint8_t>(bytes[0]));
    uint32_t key = CellKey(code, x, y);
    auto it = cells_.find(key);
    if (it == cells_.end()) {
        GlyphCell drawn{};
        if (Found found = Find(MakeCharacter(bytes)); found.source)
            found.source->Render(found.glyph, x, y, drawn);
        it = cells_.emplace(key, drawn).first;
    }
    for (std::size_t i = 0; i < cell.size(); ++i) cell[i] |= it->second[i];
}

void ChainFont::DrawText(GlyphCell& cell, int x, int y, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (host::IsCp932LeadByte(byte)) {
            // A lead byte without its second byte draws nothing.
            if (i + 1 >= text.size()) return;
            DrawCharacter(cell, x, y, text.substr(i, 2));
            x += kFullWidth;
            i += 2;
        } else {
            DrawCharacter(cell, x, y, text.substr(i, 1));
            x += CharWidth(byte);
            i += 1;
        }
    }
}

int ChainFont::CharWidth(uint8_t byte) {
    int16_t& width = widths_[byte];
    if (width >= 0) return width;
    if (fixedPitch_ || host::IsCp932LeadByte(byte)) {
        // A double-byte character is two bytes of half its width.
        width = kHalfWidth;
        return width;
    }
    char bytes[1] = {static_cast<char>(byte)};
    Found found = Find(MakeCharacter(std::string_view(bytes, 1)));
    if (found.source) {
        width = static_cast<int16_t>(found.source->Advance(found.glyph));
        return width;
    }
    // A byte without a glyph is as wide as the face's default character.
    width = kHalfWidth;
    for (const Slot& slot : slots_) {
        if (slot.source && slot.source->ServesSingleBytes()) {
            width = static_cast<int16_t>(slot.source->Advance(0));
            break;
        }
    }
    return width;
}

std::string ChainFont::Describe() const {
    std::string text;
    for (const Slot& slot : slots_) {
        if (!slot.source) continue;
        if (!text.empty()) text += ", then ";
        text += slot.source->Describe();
    }
    return text.empty() ? "no font" : text;
}

}  // namespace tavro::platform::fonts

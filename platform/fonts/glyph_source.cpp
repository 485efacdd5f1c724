/*
 * Opens one font file through FreeType and draws its glyphs as one-bit pixels into the 16 x 24
 * cell. Open settles what later calls rely on: the codes the character map takes, the pixel size,
 * the ascent that places the baseline, and whether bold must be imitated. A caller turns a
 * character into a glyph number with GlyphIndex, where 0 means the face lacks it, and passes the
 * number to Render or Advance. These calls share the face's one glyph slot, so a load replaces the
 * glyph loaded before it.
 */
#include "platform/fonts/glyph_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "platform/fonts/unpacked_font.h"

namespace tavro::platform::fonts {

namespace {

// Folds ASCII letters only, without the locale. A registry such as "JISX0208.1983" passes for the
// prefix "JISX0208", so the year of the standard does not matter.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// Drops pixels outside the cell, so Render may pass positions beyond its edges. For x 10 and y 2
// the byte is 2 * 2 + 1 = 5 and the mask 0x80 >> 2 = 0x20.
void SetPixel(GlyphCell& cell, int x, int y) {
    if (x < 0 || x >= kGlyphCellWidth || y < 0 || y >= kGlyphCellHeight) return;
    cell[static_cast<std::size_t>(y * kGlyphCellRowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// The strike whose height is nearest the cell height, the taller one on a tie.
int NearestStrike(FT_Face face, int height) {
    // Starts from strike 0, so the face must have at least one; Open checks that before calling.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        int d = std::abs(face->available_sizes[i].height - height);
        int bestD = std::abs(face->available_sizes[best].height - height);
        if (d < bestD || (d == bestD && face->available_sizes[i].height > face->available_sizes[best].height))
            best = i;
    }
    return best;
}

}  // namespace

FreeTypeLibrary::FreeTypeLibrary() {
    // A failed start leaves null, which GlyphSource::Open turns into an error message.
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

FreeTypeLibrary::~FreeTypeLibrary() {
    // This also destroys faces still open, so the glyph sources must be gone before the library
    // is.
    if (library_) FT_Done_FreeType(library_);
}

// Two rows of 94 characters share one lead byte, and the trail byte tells which. For 0x82A0 the
// pair is 1 and the trail is at least 0x9F, so the row is 2 + 0x22 = 0x24 and the cell 0xA0 - 0x7E
// = 0x22, giving 0x2422.
std::optional<uint16_t> ShiftJisToJis(uint16_t code) {
    int lead = code >> 8;
    int trail = code & 0xFF;
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF))) return std::nullopt;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return std::nullopt;
    // The lead bytes skip 0xA0 to 0xDF, so 0xE0 follows on from 0x9F: they give pairs 31 and 30.
    int pair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    int row;
    int cell;
    if (trail >= 0x9F) {
        row = pair * 2 + 0x22;
        cell = trail - 0x7E;
    } else {
        row = pair * 2 + 0x21;
        // The trail bytes skip 0x7F, so those above it are shifted by one more: 0x7E gives 0x5F
        // and 0x80 gives 0x60.
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    if (row > 0x7E) return std::nullopt;
    return static_cast<uint16_t>(row << 8 | cell);
}

std::unique_ptr<GlyphSource> GlyphSource::Open(FT_Library library, const std::filesystem::path& file,
                                               int index, const FaceStyle& style, std::string label,
                                               std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<GlyphSource> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!library) return fail("FreeType could not be started");
    // Only a plain file: opening a pipe or a device could wait for ever.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return fail("no such file");
    if (!std::filesystem::is_regular_file(file, ec)) return fail("not a plain file");
    FT_Face face = nullptr;
    // An unpacked copy is tried first. If FreeType cannot open it, the copy is forgotten and the
    // file itself is opened below.
    if (const std::optional<std::filesystem::path> unpacked = UnpackedCopy(file)) {
        if (FT_New_Face(library, unpacked->c_str(), index, &face) != 0 || !face) {
            face = nullptr;
            ForgetUnpackedCopy(*unpacked);
        }
    }
    if (!face && (FT_New_Face(library, file.c_str(), index, &face) != 0 || !face))
        return fail("not a font FreeType can read");

    CharCodes codes = CharCodes::kUnicode;
    const char* encoding = nullptr;
    const char* registry = nullptr;
    bool mapped = false;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry) {
        // The X11 bitmap fonts of JIS X 0208 and JIS X 0201 have one map, indexed by the standard's codes.
        if (StartsWithNoCase(registry, "JISX0208")) {
            codes = CharCodes::kJis0208;
        } else if (StartsWithNoCase(registry, "JISX0201")) {
            codes = CharCodes::kJis0201;
        }
        // A JIS face without a map that can be set stays unmapped and is refused below, because
        // its codes cannot be used as Unicode.
        if (codes != CharCodes::kUnicode && face->num_charmaps > 0) {
            mapped = FT_Set_Charmap(face, face->charmaps[0]) == 0;
        }
    }
    if (codes == CharCodes::kUnicode) mapped = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (!mapped) {
        // Until the GlyphSource is built, the face belongs to this function, so a failure from
        // here on must release it first.
        FT_Done_Face(face);
        return fail("has no character map for Japanese or Unicode");
    }

    int ascent = 0;
    if (FT_IS_SCALABLE(face)) {
        // The height asked for is the cell height, ascent plus descent, as the Windows metrics give them.
        int up = face->ascender;
        int down = -face->descender;
        // FreeType marks a missing OS/2 table with version 0xFFFF. The face then keeps its general
        // ascender and descender, the latter negated above because it is stored below zero.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            up = os2->usWinAscent;
            down = os2->usWinDescent;
        }
        if (up + down <= 0 || face->units_per_EM == 0) {
            FT_Done_Face(face);
            return fail("has no usable metrics");
        }
        // With 2048 units per em, 1854 up and 434 down, a height of 16 gives an em of 2048 * 16 /
        // 2288, rounded to 14 pixels, and an ascent of 13.
        double scale = static_cast<double>(style.height) / (up + down);
        auto ppem = static_cast<FT_UInt>(std::lround(face->units_per_EM * scale));
        if (ppem == 0 || FT_Set_Pixel_Sizes(face, 0, ppem) != 0) {
            FT_Done_Face(face);
            return fail("cannot be set to the size");
        }
        ascent = static_cast<int>(std::lround(up * scale));
    } else if (face->num_fixed_sizes > 0) {
        if (FT_Select_Size(face, NearestStrike(face, style.height)) != 0) {
            FT_Done_Face(face);
            return fail("has no usable size");
        }
        // FreeType metrics are in 64ths of a pixel; adding 32 before the shift rounds to the
        // nearest, so 896 gives 14.
        ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    } else {
        FT_Done_Face(face);
        return fail("has no usable size");
    }

    std::string description = std::move(label);
    if (description.empty()) {
        description = face->family_name ? face->family_name : "?";
        if (face->style_name && std::string_view(face->style_name) != "Regular") {
            description += " ";
            description += face->style_name;
        }
    }
    // Bold from a regular face, as the system makes it: one pixel wider, one more pixel of advance.
    bool embolden = style.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    // Names the file that was asked for, even when the unpacked copy is the one in use.
    description += " (" + file.filename().string() + (embolden ? ", emboldened)" : ")");
    auto source = std::unique_ptr<GlyphSource>(
        new GlyphSource(library, face, codes, style, embolden, std::move(description)));
    // Render needs the ascent to find the baseline, so it is set before the source is handed out.
    source->ascent_ = ascent;
    return source;
}

GlyphSource::GlyphSource(FT_Library library, FT_Face face, CharCodes codes, FaceStyle style, bool embolden,
                         std::string description)
    : library_(library),
      face_(face),
      codes_(codes),
      style_(style),
      embolden_(embolden),
      description_(std::move(description)) {}

GlyphSource::~GlyphSource() {
    // The source owns the face from construction on.
    FT_Done_Face(face_);
}

uint32_t GlyphSource::GlyphIndex(const Character& c) const {
    switch (codes_) {
        case CharCodes::kJis0208: {
            // A result of 0 sends ChainFont on to its next face, which is how single bytes get
            // past a face that has only double-byte characters.
            if (!c.doubleByte) return 0;
            auto jis = ShiftJisToJis(c.code);
            return jis ? FT_Get_Char_Index(face_, *jis) : 0;
        }
        case CharCodes::kJis0201:
            return c.doubleByte ? 0 : FT_Get_Char_Index(face_, c.code);
        case CharCodes::kUnicode: {
            // A Japanese face shows these two bytes of the system code page as the JIS X 0201 characters,
            // when it has them at half width (many have only the full-width forms there).
            if (style_.japaneseBytes && !c.doubleByte && (c.code == 0x5C || c.code == 0x7E)) {
                uint32_t glyph = FT_Get_Char_Index(face_, c.code == 0x5C ? 0x00A5 : 0x203E);
                // Half width means twice the advance is at most the em plus one, the one allowing
                // for odd sizes: at 15 pixels an advance of 8 passes, 16 <= 16. The extra bold
                // pixel is taken off first. A glyph that is too wide falls through to the ordinary
                // Unicode lookup.
                if (glyph && 2 * (Advance(glyph) - (embolden_ ? 1 : 0)) <= face_->size->metrics.x_ppem + 1)
                    return glyph;
            }
            return c.unicode ? FT_Get_Char_Index(face_, c.unicode) : 0;
        }
    }
    return 0;
}

bool GlyphSource::Load(uint32_t glyph) const {
    // Leaves the glyph in the face's slot, where Render reads it. Outlines are turned into one-bit
    // pixels here, while an embedded bitmap keeps its own format and may still be grey.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    return slot->format == FT_GLYPH_FORMAT_BITMAP;
}

void GlyphSource::Render(uint32_t glyph, int x, int y, GlyphCell& cell) const {
    if (!Load(glyph)) return;
    FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap* bitmap = &slot->bitmap;
    FT_Bitmap converted;
    // Initialised even if no conversion follows, so that FT_Bitmap_Done can run on both ways out
    // below.
    FT_Bitmap_Init(&converted);
    int threshold = 1;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_MONO) {
        // A face with grey or colour strikes: one byte a pixel, set from half its levels on.
        if (FT_Bitmap_Convert(library_, bitmap, &converted, 1) != 0) {
            FT_Bitmap_Done(library_, &converted);
            return;
        }
        bitmap = &converted;
        // With 256 levels a pixel is set from 128 on; the lower bound of 1 keeps a level of 0 from
        // ever counting as set.
        threshold = std::max(1, converted.num_grays / 2);
    }
    const int left = x + slot->bitmap_left;
    // bitmap_top counts upward from the baseline, while cell rows count downward. With y 0, an
    // ascent of 14 and a bitmap_top of 12, the glyph starts at row 2.
    const int top = y + ascent_ - slot->bitmap_top;
    const int rows = static_cast<int>(bitmap->rows);
    const int width = static_cast<int>(bitmap->width);
    const int pitch = bitmap->pitch;
    const bool mono = bitmap->pixel_mode == FT_PIXEL_MODE_MONO;
    // Only the rows and columns that can reach the cell are looked at.
    const int firstRow = std::max(0, -top);
    const int lastRow = std::min(rows, kGlyphCellHeight - top);
    // Starts one column early because a bold copy lands one pixel to the right. With left at -3
    // the loop begins at column 2, which falls at -1 and is dropped, while its copy falls at 0.
    const int firstColumn = std::max(0, -left - 1);
    const int lastColumn = std::min(width, kGlyphCellWidth - left);
    for (int r = firstRow; r < lastRow; ++r) {
        // A negative pitch means the rows are stored bottom up, from the end of the buffer.
        const unsigned char* row = pitch >= 0
                                       ? bitmap->buffer + static_cast<std::ptrdiff_t>(r) * pitch
                                       : bitmap->buffer + static_cast<std::ptrdiff_t>(rows - 1 - r) * -pitch;
        for (int c = firstColumn; c < lastColumn; ++c) {
            bool on = mono ? (row[c / 8] & (0x80 >> (c % 8))) != 0 : row[c] >= threshold;
            if (!on) continue;
            SetPixel(cell, left + c, top + r);
            // The cell is only added to, so overlapping pixels of neighbouring glyphs stay set.
            if (embolden_) SetPixel(cell, left + c + 1, top + r);
        }
    }
    FT_Bitmap_Done(library_, &converted);
}

int GlyphSource::Advance(uint32_t glyph) const {
    // Uses the same load flags as Load, so the width belongs to the hinted shape that is drawn. A
    // glyph that cannot be loaded has width 0, without the bold pixel. The call replaces the glyph
    // in the slot, so it must not come between Load and the reading of its bitmap.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
    auto advance = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    return advance + (embolden_ ? 1 : 0);
}

}  // namespace tavro::platform::fonts

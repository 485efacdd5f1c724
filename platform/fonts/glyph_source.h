#pragma once

// One opened font file as a source of glyphs: how a character of the system code page reaches its glyphs,
// where its baseline lies in the cell, and its one-bit rendering.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/fonts/font.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace tavro::platform::fonts {

// Owns a FreeType library instance; every face opened from it must be closed first.
class FreeTypeLibrary {
  public:
    FreeTypeLibrary();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library get() const { return library_; }

  private:
    FT_Library library_ = nullptr;
};

// A character of the engine's text.
struct Character {
    uint16_t code = 0;        // the byte, or the lead byte high and the second byte low
    bool doubleByte = false;  // two bytes of the system code page
    char32_t unicode = 0;     // 0 when the code page gives it no Unicode form
};

// How the face's character map is indexed.
enum class CharCodes : uint8_t {
    kJis0208,  // a JIS X 0208 bitmap font: row << 8 | cell, for double-byte characters only
    kJis0201,  // a JIS X 0201 bitmap font: the byte itself, for single-byte characters only
    kUnicode,  // anything else with a Unicode map
};

// What the caller wants of a face.
struct FaceStyle {
    int height = 16;             // cell height in pixels: ascent + descent
    bool bold = false;           // a face that is not bold itself is drawn one pixel wider
    bool japaneseBytes = false;  // single bytes 0x5C and 0x7E are the yen sign and the overline
};

class GlyphSource {
  public:
    // nullptr with `error` set when the file cannot be opened as a font or has no usable character map.
    static std::unique_ptr<GlyphSource> Open(FT_Library library, const std::filesystem::path& file, int index,
                                             const FaceStyle& style, std::string label, std::string* error);
    ~GlyphSource();
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;

    // 0 when the face has no glyph for the character.
    uint32_t GlyphIndex(const Character& c) const;
    // Sets the bits of the glyph's pixels with the pen at (x, y + ascent); what falls outside is cut.
    void Render(uint32_t glyph, int x, int y, GlyphCell& cell) const;
    // The hinted advance in whole pixels, one more for an emboldened face.
    int Advance(uint32_t glyph) const;
    // "Shinonome Mincho 16 (shnmk16min.pcf.gz)".
    const std::string& Describe() const { return description_; }
    int ascent() const { return ascent_; }
    bool ServesSingleBytes() const { return codes_ != CharCodes::kJis0208; }

  private:
    GlyphSource(FT_Library library, FT_Face face, CharCodes codes, FaceStyle style, bool embolden,
                std::string description);
    bool Load(uint32_t glyph) const;

    FT_Library library_;
    FT_Face face_;
    CharCodes codes_;
    FaceStyle style_;
    bool embolden_ = false;
    std::string description_;
    int ascent_ = 0;
};

// The Shift-JIS bytes of a double-byte character as a JIS X 0208 code (row << 8 | cell), when it is one.
std::optional<uint16_t> ShiftJisToJis(uint16_t code);

}  // namespace tavro::platform::fonts

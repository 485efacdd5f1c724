#pragma once

// A font made of several faces tried in order: each character is drawn by the first face that has it.
// Faces after the first are opened only when a character needs them. Rendered cells and widths are kept,
// so a character already drawn costs a copy of its cell.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/fonts/glyph_source.h"

namespace tavro::platform::fonts {

// Opens one face; `problem` says why, when a file was there but could not be used.
using FaceOpener = std::function<std::unique_ptr<GlyphSource>(FT_Library library, std::string* problem)>;

// Writes the line to stderr, once per process for each key (the line itself when the key is empty), so
// the two weights of one face tell a problem once.
void SayOnce(const std::string& line, const std::string& key = {});

// Widths: in a fixed-pitch font every byte is 8 pixels wide (a double-byte character is two bytes of 8).
// In a proportional one a lead byte is 8 and any other byte the hinted advance of the face that draws it;
// a byte no face draws (control bytes included) is as wide as the first single-byte face's default
// character.
class ChainFont : public Font {
  public:
    // fixedPitch: every single byte and lead byte is 8 pixels wide, as in a Japanese fixed-pitch face.
    ChainFont(std::vector<FaceOpener> faces, bool fixedPitch);
    ~ChainFont() override;

    // Opens face i now if it was not tried yet; nullptr when it cannot be had.
    GlyphSource* OpenFace(std::size_t i, std::string* problem);
    bool AnyFaceOpen() const;

    void DrawText(GlyphCell& cell, int x, int y, std::string_view text) override;
    int CharWidth(uint8_t byte) override;
    std::string Describe() const override;

  private:
    struct Slot {
        FaceOpener open;
        std::unique_ptr<GlyphSource> source;
        bool tried = false;
    };
    struct Found {
        GlyphSource* source = nullptr;
        uint32_t glyph = 0;
    };

    Found Find(const Character& c);
    void DrawCharacter(GlyphCell& cell, int x, int y, std::string_view bytes);

    FreeTypeLibrary library_;  // outlives the faces below
    std::vector<Slot> slots_;
    bool fixedPitch_;
    std::unordered_map<uint32_t, GlyphCell> cells_;  // by code, x and y
    std::array<int16_t, 256> widths_;                // -1 until asked
};

// Draws nothing; every byte is 8 pixels wide. What the engine gets when no face is installed.
class NullFont : public Font {
  public:
    void DrawText(GlyphCell&, int, int, std::string_view) override {}
    int CharWidth(uint8_t) override { return 8; }
    std::string Describe() const override { return "no font"; }
};

}  // namespace tavro::platform::fonts

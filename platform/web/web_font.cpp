#include <cstdio>
#include <filesystem>

#include "platform/fonts/glyph_file.h"
#include "platform/host/files.h"
#include "platform/platform.h"

namespace tavro::platform {

namespace {

// The glyph files made at build time with the desktop's fonts.
constexpr char kGlyphFolder[] = "/fonts";

// Draws nothing; every byte is half a cell wide. What the engine gets when no glyph file serves the face.
class BlankFont : public Font {
  public:
    void DrawText(GlyphCell&, int, int, std::string_view) override {}
    int CharWidth(uint8_t) override { return 8; }
    std::string Describe() const override { return "no font"; }
};

}  // namespace

// The face's own glyph file, else the one made for the face name the page was built with as its default
// (an empty name).
std::unique_ptr<Font> Platform::CreateFont(const FontDesc& desc) {
    FontDesc fallback = desc;
    fallback.faceName.clear();
    for (const FontDesc& d : {desc, fallback}) {
        const std::filesystem::path file = std::filesystem::path(kGlyphFolder) / fonts::GlyphFileName(d);
        auto bytes = host::ReadWholeFile(file);
        if (!bytes) continue;
        if (auto font = fonts::GlyphFileFont::Read(*bytes)) return font;
        std::fprintf(stderr, "tavro: the glyph file %s is damaged; text is drawn without it\n", file.c_str());
    }
    std::fprintf(stderr, "tavro: no glyph file for the font of height %d, weight %d: text draws nothing\n",
                 desc.height, desc.weight);
    return std::make_unique<BlankFont>();
}

}  // namespace tavro::platform

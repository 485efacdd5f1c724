// Temporary, for the input branch alone: to be deleted at the merge, where the font service brings the
// real Platform::CreateFont. Until then every character is drawn as an outlined box, so that the edit
// control's text can be seen.

#include "platform/platform.h"

namespace tavro::platform {

namespace {

class BoxFont : public Font {
  public:
    explicit BoxFont(FontDesc desc) : desc_(std::move(desc)) {}
    void DrawText(GlyphCell& cell, int x, int y, std::string_view text) override {
        if (text.empty()) return;
        const int width = text.size() >= 2 ? 15 : 7;
        for (int row = 2; row < desc_.height - 1; ++row) {
            for (int column = 1; column < width; ++column) {
                const bool edge = row == 2 || row == desc_.height - 2 || column == 1 || column == width - 1;
                const int px = x + column;
                const int py = y + row;
                if (!edge || px < 0 || px >= kGlyphCellWidth || py < 0 || py >= kGlyphCellHeight) continue;
                cell[static_cast<std::size_t>(py * kGlyphCellRowBytes + px / 8)] |=
                    static_cast<uint8_t>(0x80 >> (px % 8));
            }
        }
    }
    int CharWidth(uint8_t) override { return 8; }
    std::string Describe() const override { return "boxes"; }

  private:
    FontDesc desc_;
};

}  // namespace

std::unique_ptr<Font> Platform::CreateFont(const FontDesc& desc) {
    return std::make_unique<BoxFont>(desc);
}

}  // namespace tavro::platform

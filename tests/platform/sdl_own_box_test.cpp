// The message box the SDL back end draws itself: how its text wraps, which answer each key and click
// gives, and that the engine's font draws Japanese text into it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font_resolver.h"
#include "platform/sdl/sdl_own_box.h"
#include "platform/types.h"

namespace tavro::platform::sdl {
namespace {

// Every byte 8 pixels wide, so that a double-byte character is 16; draws nothing.
class FixedFont : public Font {
  public:
    void DrawText(GlyphCell&, int, int, std::string_view) override {}
    int CharWidth(uint8_t) override { return 8; }
    std::string Describe() const override { return "fixed"; }
};

TEST(SdlOwnBox, WrapsBetweenWordsAndJapaneseCharacters) {
    struct WrapCase {
        std::string text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const std::string a = "\x82\xa0";       // あ
    const std::string period = "\x81\x42";  // 。
    const std::vector<WrapCase> cases = {
        {"one two three", 64, {"one two", "three"}},
        {"one two three", 200, {"one two three"}},
        {"one\ntwo", 200, {"one", "two"}},
        {"one\n\ntwo\n", 200, {"one", "", "two"}},
        // A word wider than a line is broken where it must.
        {"abcdefghij", 32, {"abcd", "efgh", "ij"}},
        // Between any two double-byte characters, but never before a closing mark.
        {a + a + a + a, 32, {a + a, a + a}},
        {a + a + period + a, 32, {a + a + period, a}},
        // Spaces at a break are dropped.
        {"ab    cd", 32, {"ab", "cd"}},
        {"", 100, {""}},
        // A lead byte cut off by the end of the text is one byte.
        {"ab\x82", 100, {"ab\x82"}},
    };
    FixedFont font;
    for (const WrapCase& c : cases) {
        EXPECT_EQ(WrapBoxText(c.text, &font, c.width), c.lines) << c.text << " in " << c.width;
    }
}

TEST(SdlOwnBox, LayoutFitsTheTextAndTheButtons) {
    FixedFont font;
    const MessageBoxPlan plan = PlanMessageBox(MB_YESNOCANCEL);
    // CR LF line ends; a long line wraps inside the largest box.
    const std::string longLine(200, 'x');
    const OwnBoxLayout layout = LayoutOwnBox("first\r\n" + longLine, "TAVRO", plan, &font);
    EXPECT_EQ(layout.size.width, kOwnBoxMaxSize.width);
    ASSERT_GE(layout.lines.size(), 3u);
    EXPECT_EQ(layout.lines[0], "first");
    ASSERT_EQ(layout.buttons.size(), 3u);
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const Rect& b = layout.buttons[i];
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, layout.size.width);
        EXPECT_LE(b.bottom, layout.size.height);
        EXPECT_GT(b.top, layout.textAt.y + static_cast<int32_t>(layout.lines.size() - 1) * kOwnBoxLineHeight);
        if (i > 0) {
            EXPECT_GT(b.left, layout.buttons[i - 1].right);
        }
    }
    // Centred.
    EXPECT_NEAR(layout.buttons.front().left, layout.size.width - layout.buttons.back().right, 1);

    // A text longer than the box can hold is cut to the box's height.
    std::string many;
    for (int i = 0; i < 100; ++i) many += "line\n";
    const OwnBoxLayout cut = LayoutOwnBox(many, "TAVRO", plan, &font, {300, 200});
    EXPECT_LE(cut.size.height, 200);
    EXPECT_LE(cut.size.width, 300);
    EXPECT_LT(cut.lines.size(), 100u);
}

struct KeyPress {
    SDL_Keycode key;
    uint16_t mod = KMOD_NONE;
};

TEST(SdlOwnBox, KeysGiveTheAnswersOfTheButtons) {
    struct KeyCase {
        uint32_t flags;
        std::vector<KeyPress> keys;
        int answer;  // after the last key; the keys before it give none
    };
    const std::vector<KeyCase> cases = {
        {MB_OK, {{SDLK_RETURN}}, IDOK},
        {MB_OK, {{SDLK_ESCAPE}}, IDOK},
        {MB_OK, {{SDLK_SPACE}}, IDOK},
        {MB_OKCANCEL, {{SDLK_ESCAPE}}, IDCANCEL},
        {MB_OKCANCEL, {{SDLK_TAB}, {SDLK_RETURN}}, IDCANCEL},
        {MB_OKCANCEL, {{SDLK_TAB}, {SDLK_TAB}, {SDLK_KP_ENTER}}, IDOK},
        {MB_OKCANCEL, {{SDLK_c}}, IDCANCEL},
        {MB_YESNO, {{SDLK_RETURN}}, IDYES},
        {MB_YESNO, {{SDLK_n}}, IDNO},
        {MB_YESNO, {{SDLK_ESCAPE}, {SDLK_y}}, IDYES},  // no Cancel button: Escape does nothing
        {MB_YESNO, {{SDLK_RIGHT}, {SDLK_RETURN}}, IDNO},
        {MB_YESNO, {{SDLK_LEFT}, {SDLK_RETURN}}, IDNO},  // the focus goes round
        {MB_YESNO | 0x0100, {{SDLK_RETURN}}, IDNO},      // the second button is the default
        {MB_YESNOCANCEL, {{SDLK_TAB, KMOD_LSHIFT}, {SDLK_SPACE}}, IDCANCEL},
        {MB_YESNOCANCEL, {{SDLK_DOWN}, {SDLK_UP}, {SDLK_UP}, {SDLK_RETURN}}, IDCANCEL},
        {MB_RETRYCANCEL, {{SDLK_r}}, IDRETRY},
        {MB_RETRYCANCEL, {{SDLK_x}, {SDLK_r, KMOD_LCTRL}, {SDLK_ESCAPE}}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {{SDLK_i}}, IDIGNORE},
        {MB_ABORTRETRYIGNORE, {{SDLK_ESCAPE}, {SDLK_a}}, IDABORT},
    };
    for (const KeyCase& c : cases) {
        const MessageBoxPlan plan = PlanMessageBox(c.flags);
        OwnBoxState state = StartOwnBox(plan);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const int answer = OwnBoxKey(plan, state, c.keys[i].key, c.keys[i].mod);
            EXPECT_EQ(answer, i + 1 == c.keys.size() ? c.answer : 0)
                << std::hex << c.flags << " key " << std::dec << i;
        }
    }
}

TEST(SdlOwnBox, AClickPressesTheButtonItBeganAndEndedOn) {
    FixedFont font;
    const MessageBoxPlan plan = PlanMessageBox(MB_YESNO);
    const OwnBoxLayout layout = LayoutOwnBox("Start?", "TAVRO", plan, &font);
    ASSERT_EQ(layout.buttons.size(), 2u);
    auto middle = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    const Point yes = middle(layout.buttons[0]);
    const Point no = middle(layout.buttons[1]);
    struct ClickCase {
        Point down;
        Point up;
        int answer;
    };
    const std::vector<ClickCase> cases = {
        {no, no, IDNO},
        {yes, yes, IDYES},
        {yes, no, 0},         // let go of beside the button it began on
        {{2, 2}, no, 0},      // began outside every button
        {no, {-5, 1000}, 0},  // let go of outside the box
        {{layout.buttons[1].left, layout.buttons[1].top},
         {layout.buttons[1].right - 1, layout.buttons[1].bottom - 1},
         IDNO},  // the button's own corners
    };
    for (const ClickCase& c : cases) {
        OwnBoxState state = StartOwnBox(plan);
        EXPECT_EQ(OwnBoxPointer(layout, plan, state, c.down, true), 0);
        EXPECT_EQ(OwnBoxPointer(layout, plan, state, c.up, false), c.answer)
            << c.down.x << "," << c.down.y << " to " << c.up.x << "," << c.up.y;
    }
}

// The engine's own face draws the box: the full-width period at the end of the archive's message is a
// dot low in its cell (not the two marks a wrong conversion shows), and every line of the text is drawn.
TEST(SdlOwnBox, DrawsJapaneseTextWithTheEnginesFace) {
    FontDesc desc;
    desc.faceName = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";  // ＭＳ 明朝
    std::unique_ptr<Font> font = fonts::OpenFont(desc, {});
    const std::string text = "DLib:Cannot Open ????.LST\x81\x44\n\x83\x65\x83\x58\x83\x67";  // ．, テスト
    const MessageBoxPlan plan = PlanMessageBox(MB_ICONEXCLAMATION | MB_OK);
    const OwnBoxLayout layout = LayoutOwnBox(text, "TAVRO", plan, font.get());
    ASSERT_EQ(layout.lines.size(), 2u);
    const std::vector<uint32_t> pixels = RenderOwnBox(layout, plan, StartOwnBox(plan), font.get());
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(layout.size.width) * layout.size.height);
    auto inkIn = [&](Rect r) {
        int ink = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (pixels[static_cast<std::size_t>(y) * layout.size.width + x] == kOwnBoxText) ++ink;
        return ink;
    };
    const int32_t periodX = layout.textAt.x + BoxTextWidth("DLib:Cannot Open ????.LST", font.get());
    const int32_t top = layout.textAt.y;
    EXPECT_EQ(BoxTextWidth("\x81\x44", font.get()), 16);
    EXPECT_EQ(inkIn({periodX, top, periodX + 16, top + 9}), 0) << "ink high in the period's cell";
    EXPECT_GT(inkIn({periodX, top + 9, periodX + 16, top + 16}), 0) << "no dot in the period's cell";
    // Both lines have ink, the second of three full-width characters.
    for (int32_t line = 0; line < 2; ++line) {
        const int32_t y = top + line * kOwnBoxLineHeight;
        EXPECT_GT(inkIn({layout.textAt.x, y, layout.size.width - 1, y + kOwnBoxLineHeight}), 20) << line;
    }
    EXPECT_GT(inkIn({layout.textAt.x + 32, top + kOwnBoxLineHeight, layout.textAt.x + 48,
                     top + 2 * kOwnBoxLineHeight}),
              0);
    // The title in the title bar, the label on the button.
    int titleInk = 0;
    for (int32_t y = layout.titleBar.top; y < layout.titleBar.bottom; ++y)
        for (int32_t x = layout.titleBar.left; x < layout.titleBar.right; ++x)
            if (pixels[static_cast<std::size_t>(y) * layout.size.width + x] == kOwnBoxTitleText) ++titleInk;
    EXPECT_GT(titleInk, 20);
    const Rect& ok = layout.buttons[0];
    EXPECT_GT(inkIn({ok.left + 5, ok.top + 5, ok.right - 5, ok.bottom - 5}), 20);
}

}  // namespace
}  // namespace tavro::platform::sdl

// The edit control in the SDL back end: a field drawn over the picture where the control lies, scaled
// with it, that takes the desktop's text input while it has the focus. Under an X display (xvfb-run) on
// its own video driver, else on SDL's display-less one; the picture is read back from the renderer.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_edit.h"
#include "platform/sdl/sdl_platform.h"
#include "sdl_test_support.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using sdltest::MainWindowHarness;

constexpr int kScale = 2;

class SdlEditControl : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = kScale;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        harness_->Pump(60);
        WindowDesc desc{"edit", "edit", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, harness_->main, 1};
        edit_ = platform_->CreateWindow(desc, nullptr);
        ASSERT_NE(edit_, 0u);
        platform_->SetWindowFont(edit_, {16, 400, ""});
        harness_->Pump(20);
    }
    void TearDown() override {
        harness_.reset();
        platform_.reset();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void PushText(const std::string& utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = sdl_->SdlWindowId();
        std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8.c_str());
        SDL_PushEvent(&event);
    }
    void PushKey(SDL_Keycode key, SDL_Scancode scancode) {
        sdltest::PushKey(sdl_->SdlWindowId(), key, scancode, true);
        sdltest::PushKey(sdl_->SdlWindowId(), key, scancode, false);
    }
    // The output pixel showing client pixel (x, y) of the main window.
    uint32_t ShownAt(int32_t x, int32_t y) {
        sdl_->Present();
        Size size;
        std::vector<uint32_t> pixels = sdltest::RendererPixels(sdl_->SdlWindowId(), &size);
        const int32_t ox = x * kScale;
        const int32_t oy = y * kScale;
        if (pixels.empty() || ox >= size.width || oy >= size.height) return 0xFFFFFFFF;
        return pixels[static_cast<std::size_t>(oy) * size.width + ox];
    }
    int CountShown(uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        sdl_->Present();
        Size size;
        std::vector<uint32_t> pixels = sdltest::RendererPixels(sdl_->SdlWindowId(), &size);
        int count = 0;
        for (int32_t y = top * kScale; y < bottom * kScale && y < size.height; ++y)
            for (int32_t x = left * kScale; x < right * kScale && x < size.width; ++x)
                count += pixels[static_cast<std::size_t>(y) * size.width + x] == colour ? 1 : 0;
        return count;
    }

    test::TempDir dir_;
    std::unique_ptr<Platform> platform_;
    SdlPlatform* sdl_ = nullptr;
    std::unique_ptr<MainWindowHarness> harness_;
    WindowId edit_ = 0;
};

TEST_F(SdlEditControl, ShowsOverThePictureAndTakesTypedTextWhileFocused) {
    // Without a size the control shows nothing and takes no text.
    EXPECT_EQ(ShownAt(340, 192), sdltest::PatternColour(340, 192));
    EXPECT_FALSE(SDL_IsTextInputActive());

    platform_->MoveWindow(edit_, 336, 175, 64, 19);
    platform_->SetFocus(edit_);
    harness_->Pump(20);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // A white field exactly over the control's rectangle, the caret in black in it.
    EXPECT_EQ(ShownAt(399, 193), sdl::kEditBackground);
    EXPECT_EQ(ShownAt(336, 175), sdl::kEditBackground);
    EXPECT_EQ(ShownAt(335, 180), sdltest::PatternColour(335, 180));
    EXPECT_EQ(ShownAt(400, 180), sdltest::PatternColour(400, 180));
    EXPECT_EQ(ShownAt(350, 194), sdltest::PatternColour(350, 194));

    // The focus selected the first text: typing replaces it. Backspace takes one character.
    PushText("Tarp");
    PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    PushText("o");
    PushText("あ");
    harness_->Pump(30);
    EXPECT_EQ(platform_->GetWindowText(edit_), "Taro\x82\xA0");
    PushKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    harness_->Pump(30);
    EXPECT_EQ(platform_->GetWindowText(edit_), "Tar\x82\xA0");
    auto view = platform_->GetEditView(edit_);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->caret, 3u);
    EXPECT_GT(CountShown(sdl::kEditText, 336, 175, 400, 194), 0) << "the caret";

    // Another program taking the keyboard stops the text input; coming back gives the control its
    // focus again.
    sdltest::PushWindowEvent(sdl_->SdlWindowId(), SDL_WINDOWEVENT_FOCUS_LOST);
    harness_->Pump(20);
    EXPECT_FALSE(SDL_IsTextInputActive());
    sdltest::PushWindowEvent(sdl_->SdlWindowId(), SDL_WINDOWEVENT_FOCUS_GAINED);
    harness_->Pump(20);
    EXPECT_EQ(platform_->GetFocus(), edit_);
    EXPECT_TRUE(SDL_IsTextInputActive());

    // Losing the focus stops the text input; the field stays while the control is in view.
    platform_->SetFocus(harness_->main);
    harness_->Pump(20);
    EXPECT_FALSE(SDL_IsTextInputActive());
    PushText("zz");
    harness_->Pump(20);
    EXPECT_EQ(platform_->GetWindowText(edit_), "Tar\x82\xA0");
    EXPECT_EQ(ShownAt(399, 193), sdl::kEditBackground);

    // Moved out of view, the picture shows again.
    platform_->MoveWindow(edit_, 640, 0, 0, 0);
    harness_->Pump(20);
    EXPECT_EQ(ShownAt(399, 193), sdltest::PatternColour(399, 193));
}

TEST(SdlEditField, ScrollsToKeepTheCaretInside) {
    Platform::EditView view{std::string(20, 'A'), 20, 20, 20};
    int32_t scroll = 0;
    std::vector<uint32_t> pixels = sdl::RenderEditField(view, nullptr, {64, 19}, true, scroll);
    ASSERT_EQ(pixels.size(), 64u * 19u);
    // Eight pixels a byte without a font: 160 pixels of text in a field of 60.
    EXPECT_EQ(scroll, 160 - 60);
    EXPECT_EQ(pixels[5 * 64 + 2 + 60], sdl::kEditText) << "the caret at the field's last text column";
    view.caret = 0;
    sdl::RenderEditField(view, nullptr, {64, 19}, true, scroll);
    EXPECT_EQ(scroll, 0);
    // A double-byte character is one caret step of two bytes' width.
    EXPECT_EQ(sdl::EditTextX(nullptr,
                             "\x82\xA0"
                             "A",
                             2),
              16);
    EXPECT_EQ(sdl::EditCharWidth(nullptr, "\x82\xA0", 0), 16);
}

}  // namespace
}  // namespace tavro::platform

// The engine's full screen on the SDL back end, on SDL's display-less video driver: its desktop is
// 1024×768, so at scale 1 the engine's screen is the desktop and the centred main window's client area
// lies at (192, 184).

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "sdl_test_support.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using sdltest::FullScreenHarness;
using sdltest::MainWindowHarness;

int32_t PointParam(Point p) {
    return (p.y << 16) | (p.x & 0xFFFF);
}

constexpr Size kDesktop{1024, 768};

class SdlFullScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
    void TearDown() override {
        Stop();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void Stop() {
        fullScreen_.reset();
        harness_.reset();
        platform_.reset();
    }

    void Start(bool playerFullscreen = false) {
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = 1;
        options.fullscreen = playerFullscreen;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_, Point{192, 184});
        fullScreen_ = std::make_unique<FullScreenHarness>(*platform_, *harness_);
        harness_->Pump(40);
        harness_->Clear();
    }

    uint32_t SdlId() const { return sdl_->SdlWindowId(); }
    WindowId Main() const { return harness_->main; }
    WindowId Backdrop() const { return fullScreen_->backdrop; }

    void Click(Point output) {
        sdltest::PushMotion(SdlId(), output.x, output.y);
        sdltest::PushButton(SdlId(), SDL_BUTTON_LEFT, true, output.x, output.y);
        sdltest::PushButton(SdlId(), SDL_BUTTON_LEFT, false, output.x, output.y);
        harness_->Pump(20);
    }

    void AltEnter() {
        sdltest::PushKey(SdlId(), SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_LALT);
        sdltest::PushKey(SdlId(), SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_LALT);
        harness_->Pump(40);
    }

    // The output pixels that are not the engine's full screen: the backdrop's tiles over the whole output
    // and the picture at the main window's place; -1 when the output is not the desktop.
    int CountWrongFullScreenPixels(uint32_t tileA = sdltest::kTileColourA) {
        Size size;
        std::vector<uint32_t> pixels = sdltest::RendererPixels(SdlId(), &size);
        if (pixels.empty() || size.width != kDesktop.width || size.height != kDesktop.height) return -1;
        Point main = fullScreen_->MainPosition();
        int wrong = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                if (pixels[static_cast<std::size_t>(y) * size.width + x] !=
                    sdltest::FullScreenColour(x, y, main, tileA))
                    ++wrong;
            }
        }
        return wrong;
    }

    // The output pixels that are not the picture alone, at 1× from `origin` on black; -1 when the output
    // is not `output`.
    int CountWrongPicturePixels(Size output, Point origin) {
        Size size;
        std::vector<uint32_t> pixels = sdltest::RendererPixels(SdlId(), &size);
        if (pixels.empty() || size.width != output.width || size.height != output.height) return -1;
        int wrong = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                int32_t cx = x - origin.x;
                int32_t cy = y - origin.y;
                bool inside = cx >= 0 && cy >= 0 && cx < 640 && cy < 400;
                uint32_t expected = inside ? sdltest::PatternColour(cx, cy) : 0;
                if (pixels[static_cast<std::size_t>(y) * size.width + x] != expected) ++wrong;
            }
        }
        return wrong;
    }

    Size WindowSize() const {
        Size size;
        SDL_GetWindowSize(SDL_GetWindowFromID(SdlId()), &size.width, &size.height);
        return size;
    }

    test::TempDir dir_;
    std::unique_ptr<Platform> platform_;
    SdlPlatform* sdl_ = nullptr;
    std::unique_ptr<MainWindowHarness> harness_;
    std::unique_ptr<FullScreenHarness> fullScreen_;
};

TEST_F(SdlFullScreenTest, BackdropCoversTheDesktopWithThePictureOnItAndGoesAgain) {
    Start();
    ASSERT_FALSE(sdl_->fullscreen());
    fullScreen_->Enter();
    harness_->Pump(40);
    EXPECT_TRUE(sdl_->fullscreen());
    EXPECT_TRUE(sdl_->showsBackdrop());
    EXPECT_EQ(CountWrongFullScreenPixels(), 0);

    // Palette animation reaches the backdrop's tiles as it reaches the picture, without a repaint.
    harness_->Clear();
    const PaletteEntry animated{0x10, 0x20, 0x30, PC_RESERVED};
    platform_->AnimatePalette(harness_->palette, sdltest::kTileIndexA, {&animated, 1});
    harness_->Pump(40);
    EXPECT_TRUE(harness_->Received(WM_PAINT).empty());
    EXPECT_EQ(CountWrongFullScreenPixels(0x102030), 0);

    fullScreen_->Leave();
    harness_->Pump(40);
    EXPECT_FALSE(sdl_->fullscreen());
    EXPECT_FALSE(sdl_->showsBackdrop());
    EXPECT_EQ(WindowSize().width, 640);
    EXPECT_EQ(WindowSize().height, 400);
    EXPECT_EQ(CountWrongPicturePixels({640, 400}, {0, 0}), 0);
}

TEST_F(SdlFullScreenTest, PointerAndButtonsOnThePictureReachTheMainWindow) {
    Start();
    fullScreen_->Enter();
    harness_->Pump(40);
    harness_->Clear();
    Click({192 + 50, 184 + 30});
    ASSERT_EQ(harness_->Received(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_LBUTTONDOWN)[0].lParam, PointParam({50, 30}));
    EXPECT_EQ(platform_->GetCursorPos(), (Point{242, 214}));
    EXPECT_FALSE(platform_->IsIconic(Main()));
    EXPECT_EQ(platform_->GetFocus(), Main());

    // Beside the picture the pointer is on the engine's screen, where the backdrop shows.
    harness_->Clear();
    sdltest::PushMotion(SdlId(), 5, 700);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_MOUSEMOVE)[0].lParam, PointParam({5 - 192, 700 - 184}));
    EXPECT_EQ(platform_->GetCursorPos(), (Point{5, 700}));

    // The engine moving the pointer moves it to that point of its screen.
    platform_->SetCursorPos(300, 250);
    Point pointer;
    SDL_GetMouseState(&pointer.x, &pointer.y);
    EXPECT_EQ(pointer, (Point{300, 250}));
}

TEST_F(SdlFullScreenTest, ClickBesideThePictureMinimizesAndRestoringBringsTheFullScreenBack) {
    Start();
    fullScreen_->Enter();
    harness_->Pump(40);
    harness_->Clear();
    Click({10, 700});
    // The backdrop took the focus, which hands the game to the taskbar.
    EXPECT_EQ(fullScreen_->focusMessages, 1);
    EXPECT_EQ(harness_->Received(WM_KILLFOCUS).size(), 1u);
    EXPECT_TRUE(harness_->Received(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(platform_->IsIconic(Main()));
    EXPECT_FALSE(platform_->IsVisible(Backdrop()));
    // Minimized, the window keeps its full screen for coming back.
    EXPECT_TRUE(sdl_->fullscreen());

    harness_->Clear();
    sdltest::PushWindowEvent(SdlId(), SDL_WINDOWEVENT_RESTORED);
    harness_->Pump(40);
    EXPECT_FALSE(platform_->IsIconic(Main()));
    EXPECT_EQ(platform_->GetFocus(), Main());
    EXPECT_TRUE(platform_->IsVisible(Backdrop()));
    EXPECT_TRUE(sdl_->fullscreen());
    EXPECT_TRUE(sdl_->showsBackdrop());
    EXPECT_EQ(CountWrongFullScreenPixels(), 0);
}

TEST_F(SdlFullScreenTest, AltEnterLeavesTheEngineFullScreenForTheWindowAndComesBack) {
    Start();
    fullScreen_->Enter();
    harness_->Pump(40);
    AltEnter();
    EXPECT_FALSE(sdl_->fullscreen());
    EXPECT_FALSE(sdl_->showsBackdrop());
    EXPECT_TRUE(platform_->IsVisible(Backdrop()));  // the engine's own state is left alone
    EXPECT_EQ(CountWrongPicturePixels({640, 400}, {0, 0}), 0);
    // Clicks in the window are on the picture.
    harness_->Clear();
    Click({50, 30});
    ASSERT_EQ(harness_->Received(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_LBUTTONDOWN)[0].lParam, PointParam({50, 30}));

    AltEnter();
    EXPECT_TRUE(sdl_->fullscreen());
    EXPECT_TRUE(sdl_->showsBackdrop());
    EXPECT_EQ(CountWrongFullScreenPixels(), 0);
}

TEST_F(SdlFullScreenTest, ThePlayersFullScreenStaysAroundTheEngines) {
    struct Case {
        bool playerFullscreen;
        bool fullscreenAfter;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        Start(c.playerFullscreen);
        EXPECT_EQ(sdl_->fullscreen(), c.playerFullscreen);
        fullScreen_->Enter();
        harness_->Pump(40);
        EXPECT_TRUE(sdl_->showsBackdrop()) << c.playerFullscreen;
        EXPECT_EQ(CountWrongFullScreenPixels(), 0) << c.playerFullscreen;
        fullScreen_->Leave();
        harness_->Pump(40);
        EXPECT_FALSE(sdl_->showsBackdrop()) << c.playerFullscreen;
        EXPECT_EQ(sdl_->fullscreen(), c.fullscreenAfter) << c.playerFullscreen;
        // The player's own full screen shows the picture alone, letterboxed.
        Size output = c.fullscreenAfter ? kDesktop : Size{640, 400};
        Point origin = c.fullscreenAfter ? Point{192, 184} : Point{0, 0};
        EXPECT_EQ(CountWrongPicturePixels(output, origin), 0) << c.playerFullscreen;
        Stop();
    }
}

TEST_F(SdlFullScreenTest, BackdropGoingAwayEndsTheFullScreen) {
    Start();
    fullScreen_->Enter();
    harness_->Pump(40);
    platform_->DestroyWindow(Backdrop());
    harness_->Pump(40);
    EXPECT_FALSE(sdl_->fullscreen());
    EXPECT_FALSE(sdl_->showsBackdrop());
    EXPECT_EQ(CountWrongPicturePixels({640, 400}, {0, 0}), 0);
}

}  // namespace
}  // namespace tavro::platform

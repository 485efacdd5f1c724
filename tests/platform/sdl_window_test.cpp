// The SDL back end on a real X display: run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" test_platform --gtest_filter='SdlWindow*'
// Skipped without $DISPLAY or without ImageMagick's `import`, which takes the screenshots; minimizing is
// skipped without a window manager, since an X server alone never minimizes a window.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "sdl_test_support.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

struct Screenshot {
    Size size;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    uint32_t At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= size.width || y >= size.height) return 0xFFFFFFFF;
        return pixels[static_cast<std::size_t>(y) * size.width + x];
    }
};

// The whole X screen, through a binary PPM file.
std::optional<Screenshot> TakeScreenshot(const std::filesystem::path& file) {
    std::string command = "import -window root -depth 8 '" + file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::string bytes = test::ReadFile(file);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    // Some ImageMagick builds write 16-bit samples (most significant byte first) whatever -depth says.
    std::size_t sampleBytes = maximum == 255 ? 1 : maximum == 65535 ? 2 : 0;
    if (magic != "P6" || width <= 0 || height <= 0 || sampleBytes == 0) return std::nullopt;
    std::size_t start = static_cast<std::size_t>(in.tellg());
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes.size() < start + count * 3 * sampleBytes) return std::nullopt;
    Screenshot shot{{width, height}, std::vector<uint32_t>(count)};
    const auto* samples = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t rgb = 0;
        for (std::size_t c = 0; c < 3; ++c) rgb = (rgb << 8) | samples[(i * 3 + c) * sampleBytes];
        shot.pixels[i] = rgb;
    }
    return shot;
}

// The pixels of the picture at `scale` from `origin` that are not the pattern.
int CountWrongPixels(const Screenshot& shot, Point origin, uint32_t left, int scale = 2) {
    int wrong = 0;
    for (int32_t y = 0; y < 400 * scale; ++y) {
        for (int32_t x = 0; x < 640 * scale; ++x) {
            if (shot.At(origin.x + x, origin.y + y) != sdltest::PatternColour(x / scale, y / scale, left))
                ++wrong;
        }
    }
    return wrong;
}

// The pixels of the display at `display` (its place on the X screen) that are not the engine's full
// screen at 1×.
int CountWrongFullScreenPixels(const Screenshot& shot, const SDL_Rect& display, Point main) {
    int wrong = 0;
    for (int32_t y = 0; y < display.h; ++y) {
        for (int32_t x = 0; x < display.w; ++x) {
            if (shot.At(display.x + x, display.y + y) != sdltest::FullScreenColour(x, y, main)) ++wrong;
        }
    }
    return wrong;
}

// Why the display cannot show these tests' windows, or nothing when it can.
std::optional<std::string> NoDisplayReason() {
    if (!std::getenv("DISPLAY")) return "no X display";
    if (std::system("command -v import >/dev/null 2>&1") != 0) return "no import (ImageMagick)";
    return std::nullopt;
}

// Whether a window manager runs on the display, as it announces on the root window.
std::optional<bool> WindowManagerRuns() {
    if (std::system("command -v xprop >/dev/null 2>&1") != 0) return std::nullopt;
    return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
}

// Pumps until `done` holds or `ms` have gone by.
template <typename Done>
bool PumpUntil(sdltest::MainWindowHarness& harness, uint32_t ms, Done done) {
    uint64_t end = SDL_GetTicks64() + ms;
    while (!done()) {
        if (SDL_GetTicks64() >= end) return false;
        harness.Pump(10);
    }
    return true;
}

// The main window's class gives the SDL window its icon and the pointer over it, from the pictures built
// into the back end.
TEST(SdlWindowClassImages, IconAndPointerAreApplied) {
    if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    test::TempDir dir;
    Options options;
    options.windir = dir.path();
    options.allowInvisibleDisplay = true;
    options.scale = 1;
    std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
    ASSERT_NE(platform, nullptr);
    auto* sdl = static_cast<SdlPlatform*>(platform.get());
    WindowDesc desc;
    desc.className = "TAVRO";
    desc.title = "icons";
    desc.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    desc.width = 640;
    desc.height = 400;
    const WindowId main = platform->CreateWindow(desc, nullptr);
    platform->SetClassImages(main, "MYICON4", "myCursor");
    platform->ShowWindow(main, SW_SHOWNORMAL);
    Message message;
    for (int i = 0; i < 20; ++i) {
        while (platform->PeekMessage(message)) platform->DispatchMessage(message);
        SDL_Delay(5);
    }
    EXPECT_EQ(sdl->appliedIcon(), "MYICON4");
    EXPECT_EQ(sdl->appliedCursor(), "myCursor");
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
    platform->DestroyWindow(main);
    platform.reset();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

class SdlWindowFullScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = 1;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        Size screen = platform_->ScreenSize();
        harness_ = std::make_unique<sdltest::MainWindowHarness>(
            *platform_, Point{(screen.width - 640) / 2, (screen.height - 400) / 2});
        fullScreen_ = std::make_unique<sdltest::FullScreenHarness>(*platform_, *harness_);
        harness_->Pump(300);
    }
    void TearDown() override {
        fullScreen_.reset();
        harness_.reset();
        platform_.reset();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    SDL_Window* Window() const { return SDL_GetWindowFromID(sdl_->SdlWindowId()); }

    // Skips the test when no window manager runs: an X server alone neither resizes a window for full
    // screen nor minimizes one.
    void NeedWindowManager() {
        std::optional<bool> manager = WindowManagerRuns();
        if (!manager) GTEST_SKIP() << "cannot tell whether a window manager runs (no xprop)";
        if (!*manager)
            GTEST_SKIP()
                << "no window manager: an X server alone neither resizes a window for full screen nor "
                   "minimizes one";
    }

    // Enters the engine's full screen and checks the whole display shows it.
    void EnterAndCheck(const char* shotName) {
        fullScreen_->Enter();
        ASSERT_TRUE(PumpUntil(*harness_, 2000, [&] { return sdl_->fullscreen(); }));
        harness_->Pump(300);
        std::optional<Screenshot> shot = TakeScreenshot(dir_ / shotName);
        ASSERT_TRUE(shot);
        SDL_Rect display{};
        ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
        EXPECT_EQ(CountWrongFullScreenPixels(*shot, display, fullScreen_->MainPosition()), 0);
    }

    test::TempDir dir_;
    std::unique_ptr<Platform> platform_;
    SdlPlatform* sdl_ = nullptr;
    std::unique_ptr<sdltest::MainWindowHarness> harness_;
    std::unique_ptr<sdltest::FullScreenHarness> fullScreen_;
};

TEST_F(SdlWindowFullScreen, BackdropCoversTheDisplay) {
    NeedWindowManager();
    if (IsSkipped()) return;
    EnterAndCheck("full.ppm");
}

TEST_F(SdlWindowFullScreen, WindowShowsThePictureAgainAfterTheFullScreen) {
    fullScreen_->Enter();
    ASSERT_TRUE(PumpUntil(*harness_, 2000, [&] { return sdl_->fullscreen(); }));
    harness_->Pump(100);
    fullScreen_->Leave();
    ASSERT_TRUE(PumpUntil(*harness_, 2000, [&] { return !sdl_->fullscreen(); }));
    harness_->Pump(300);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Window(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    Point origin;
    SDL_GetWindowPosition(Window(), &origin.x, &origin.y);
    std::optional<Screenshot> shot = TakeScreenshot(dir_ / "window.ppm");
    ASSERT_TRUE(shot);
    EXPECT_EQ(CountWrongPixels(*shot, origin, sdltest::kLeftColour, 1), 0)
        << "window at " << origin.x << "," << origin.y;
}

TEST_F(SdlWindowFullScreen, ClickBesideThePictureMinimizesAndRestoringShowsTheFullScreenAgain) {
    NeedWindowManager();
    if (IsSkipped()) return;
    EnterAndCheck("before.ppm");
    sdltest::PushButton(sdl_->SdlWindowId(), SDL_BUTTON_LEFT, true, 10, 10);
    sdltest::PushButton(sdl_->SdlWindowId(), SDL_BUTTON_LEFT, false, 10, 10);
    EXPECT_TRUE(PumpUntil(*harness_, 2000,
                          [&] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_MINIMIZED) != 0; }));
    EXPECT_TRUE(platform_->IsIconic(harness_->main));
    SDL_RestoreWindow(Window());
    EXPECT_TRUE(PumpUntil(*harness_, 2000, [&] { return !platform_->IsIconic(harness_->main); }));
    ASSERT_TRUE(PumpUntil(*harness_, 2000, [&] { return sdl_->showsBackdrop() && sdl_->fullscreen(); }));
    harness_->Pump(300);
    std::optional<Screenshot> shot = TakeScreenshot(dir_ / "after.ppm");
    ASSERT_TRUE(shot);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    EXPECT_EQ(CountWrongFullScreenPixels(*shot, display, fullScreen_->MainPosition()), 0);
}

TEST(SdlWindow, ShowsThePictureOnTheDisplay) {
    if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    test::TempDir dir;
    Options options;
    options.windir = dir.path();
    options.allowInvisibleDisplay = true;
    options.scale = 2;
    std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
    ASSERT_NE(platform, nullptr);
    auto* sdl = static_cast<SdlPlatform*>(platform.get());
    {
        sdltest::MainWindowHarness harness(*platform, {0, 0});
        harness.Pump(300);
        SDL_Window* window = SDL_GetWindowFromID(sdl->SdlWindowId());
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(SDL_GetWindowTitle(window), "テスト");
        Point origin;
        SDL_GetWindowPosition(window, &origin.x, &origin.y);

        std::optional<Screenshot> shot = TakeScreenshot(dir / "shown.ppm");
        ASSERT_TRUE(shot);
        EXPECT_EQ(CountWrongPixels(*shot, origin, sdltest::kLeftColour), 0)
            << "window at " << origin.x << "," << origin.y;

        // Palette animation reaches the display without a repaint.
        harness.Clear();
        const PaletteEntry animated{0x28, 0x28, 0xC8, PC_RESERVED};
        platform->AnimatePalette(harness.palette, sdltest::kLeftIndex, {&animated, 1});
        harness.Pump(200);
        EXPECT_TRUE(harness.Received(WM_PAINT).empty());
        shot = TakeScreenshot(dir / "animated.ppm");
        ASSERT_TRUE(shot);
        EXPECT_EQ(CountWrongPixels(*shot, origin, sdltest::kAnimatedColour), 0);

        platform->DestroyWindow(harness.main);
        EXPECT_EQ(sdl->SdlWindowId(), 0u);
    }
    platform.reset();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
}  // namespace tavro::platform

// The SDL back end on a real X display: run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" test_platform --gtest_filter='SdlWindow*'
// Skipped without $DISPLAY or without ImageMagick's `import`, which takes the screenshots; minimizing is
// skipped without a window manager, since an X server alone never minimizes a window.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_own_box.h"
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

// A window manager of Debian's that the full-screen tests start on the display when none runs; the
// process goes with the object.
class WindowManager {
  public:
    // Starts openbox when it is installed and no manager runs yet; false when none could be had.
    bool Start() {
        if (WindowManagerRuns().value_or(false)) return true;
        if (std::system("command -v openbox >/dev/null 2>&1") != 0) return false;
        const std::string pidFile = (dir_ / "pid").string();
        const std::string command = "openbox --sm-disable >/dev/null 2>&1 & echo $! > '" + pidFile + "'";
        if (std::system(command.c_str()) != 0) return false;
        pid_ = test::ReadFile(dir_ / "pid");
        while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == ' ')) pid_.pop_back();
        for (int i = 0; i < 100; ++i) {
            if (WindowManagerRuns().value_or(false)) {
                // openbox announces itself before it has finished taking over the screen; a window
                // mapped meanwhile may never be mapped, and SDL waits for that without end.
                SDL_Delay(1000);
                return true;
            }
            SDL_Delay(50);
        }
        return false;
    }
    ~WindowManager() {
        if (pid_.empty()) return;
        const std::string command = "kill " + pid_ + " 2>/dev/null; while kill -0 " + pid_ +
                                    " 2>/dev/null; do sleep 0.05; done; xprop -root -remove "
                                    "_NET_SUPPORTING_WM_CHECK 2>/dev/null; true";
        (void)std::system(command.c_str());
    }

  private:
    test::TempDir dir_;
    std::string pid_;
};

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
    // Starts one when none runs and openbox is installed.
    void NeedWindowManager() {
        std::optional<bool> manager = WindowManagerRuns();
        if (!manager) GTEST_SKIP() << "cannot tell whether a window manager runs (no xprop)";
        if (*manager) return;
        manager_ = std::make_unique<WindowManager>();
        if (!manager_->Start())
            GTEST_SKIP() << "no window manager: an X server alone never minimizes a window";
        harness_->Pump(300);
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
    std::unique_ptr<WindowManager> manager_;  // goes after the window
};

// With or without a window manager: without one, the window covers the display by itself.
TEST_F(SdlWindowFullScreen, BackdropCoversTheDisplay) {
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

// The picture in a window of `window` pixels at `origin` on the screen, `scale` times enlarged (at 4:3
// with `aspect`), centred with black around it: the pixels that are not so.
int CountWrongWindowPixels(const Screenshot& shot, Point origin, Size window, int scale, bool aspect) {
    const Size picture{640 * scale, (aspect ? 480 : 400) * scale};
    const Point at{(window.width - picture.width) / 2, (window.height - picture.height) / 2};
    const uint32_t kinds[] = {sdltest::kLeftColour, sdltest::kRightColour, sdltest::kCheckColourA,
                              sdltest::kCheckColourB};
    int wrong = 0;
    for (int32_t y = 0; y < window.height; ++y) {
        for (int32_t x = 0; x < window.width; ++x) {
            const uint32_t shown = shot.At(origin.x + x, origin.y + y);
            const int32_t px = x - at.x;
            const int32_t py = y - at.y;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
                if (shown != 0) ++wrong;
                continue;
            }
            const int32_t column = px / scale;
            if (!aspect) {
                if (shown != sdltest::PatternColour(column, py / scale)) ++wrong;
                continue;
            }
            // At 4:3 every shown row is one whole row of the picture: below the checkerboard the exact
            // colour, in it one of its two colours, never a blend.
            const int32_t row = py * 400 / picture.height;
            if (row >= 9) {
                if (shown != sdltest::PatternColour(column, row)) ++wrong;
            } else if (std::find(std::begin(kinds), std::end(kinds), shown) == std::end(kinds)) {
                ++wrong;
            }
        }
    }
    return wrong;
}

// A window of any size shows the picture at the largest whole scale it holds, centred, black around, and
// the pointer anywhere in it, the black included, lands on the picture.
TEST(SdlWindow, ResizedWindowShowsThePictureAtTheLargestWholeScale) {
    if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    struct ResizeCase {
        Size window;
        bool aspect;
        int scale;
    };
    // The display is 1280×1024: every window stays on it.
    const std::vector<ResizeCase> cases = {
        {{1280, 1000}, false, 2}, {{1279, 1000}, false, 1},  // a pixel short of 2× across
        {{900, 820}, false, 1},   {{1280, 800}, false, 2},  {{1280, 1000}, true, 2}, {{1000, 959}, true, 1},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.window.width << "x" << c.window.height << (c.aspect ? " 4:3" : ""));
        test::TempDir dir;
        Options options;
        options.windir = dir.path();
        options.scale = 1;
        options.aspect = c.aspect;
        std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
        ASSERT_NE(platform, nullptr);
        auto* sdl = static_cast<SdlPlatform*>(platform.get());
        sdltest::MainWindowHarness harness(*platform, {0, 0});
        harness.Pump(100);
        SDL_Window* window = SDL_GetWindowFromID(sdl->SdlWindowId());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
        SDL_SetWindowSize(window, c.window.width, c.window.height);
        Size size;
        ASSERT_TRUE(PumpUntil(harness, 2000,
                              [&] {
                                  SDL_GetWindowSize(window, &size.width, &size.height);
                                  return size.width == c.window.width && size.height == c.window.height;
                              }))
            << size.width << "x" << size.height;
        harness.Pump(300);
        Point origin;
        SDL_GetWindowPosition(window, &origin.x, &origin.y);
        std::optional<Screenshot> shot = TakeScreenshot(dir / "resized.ppm");
        ASSERT_TRUE(shot);
        EXPECT_EQ(CountWrongWindowPixels(*shot, origin, c.window, c.scale, c.aspect), 0)
            << "window at " << origin.x << "," << origin.y;

        // Window points to picture pixels, the bars clamped to the picture's edge.
        const Size picture{640 * c.scale, (c.aspect ? 480 : 400) * c.scale};
        const Point at{(c.window.width - picture.width) / 2, (c.window.height - picture.height) / 2};
        struct PointerCase {
            Point window;
            Point client;
        };
        const std::vector<PointerCase> pointers = {
            {{at.x, at.y}, {0, 0}},
            {{at.x + c.scale * 100 + c.scale - 1, at.y + picture.height / 2}, {100, 200}},
            {{0, 0}, {0, 0}},
            {{c.window.width - 1, c.window.height - 1}, {639, 399}},
            {{c.window.width / 2, 0}, {320, 0}},
            {{at.x + picture.width, at.y + picture.height}, {639, 399}},
        };
        for (const PointerCase& p : pointers) {
            harness.Clear();
            sdltest::PushMotion(sdl->SdlWindowId(), p.window.x, p.window.y);
            harness.Pump(20);
            std::vector<Message> moves = harness.Received(WM_MOUSEMOVE);
            ASSERT_FALSE(moves.empty()) << p.window.x << "," << p.window.y;
            EXPECT_EQ(moves.back().lParam, (p.client.y << 16) | p.client.x)
                << p.window.x << "," << p.window.y << " gave " << (moves.back().lParam & 0xFFFF) << ","
                << (moves.back().lParam >> 16);
        }
        platform->DestroyWindow(harness.main);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

// Alt+Enter shows the picture over the whole display at the largest whole scale, and the window comes
// back at the size the player gave it, with and without a window manager.
TEST(SdlWindow, AltEnterSwitchesFullScreenAndBackToThePlayersSize) {
    if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
    for (bool withManager : {false, true}) {
        SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
        std::unique_ptr<WindowManager> manager;
        if (withManager) {
            manager = std::make_unique<WindowManager>();
            if (!manager->Start()) {
                std::printf("no window manager to start (openbox): that case is skipped\n");
                continue;
            }
        } else if (WindowManagerRuns().value_or(false)) {
            std::printf("a window manager runs on the display: the case without one is skipped\n");
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        test::TempDir dir;
        Options options;
        options.windir = dir.path();
        options.scale = 1;
        std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
        ASSERT_NE(platform, nullptr);
        auto* sdl = static_cast<SdlPlatform*>(platform.get());
        {
            sdltest::MainWindowHarness harness(*platform, {40, 40});
            harness.Pump(300);
            SDL_Window* window = SDL_GetWindowFromID(sdl->SdlWindowId());
            ASSERT_NE(window, nullptr);
            const Size players{1000, 700};
            SDL_SetWindowSize(window, players.width, players.height);
            Size size;
            auto sizeIs = [&](Size wanted) {
                SDL_GetWindowSize(window, &size.width, &size.height);
                return size.width == wanted.width && size.height == wanted.height;
            };
            ASSERT_TRUE(PumpUntil(harness, 2000, [&] { return sizeIs(players); }));
            harness.Pump(200);

            auto altEnter = [&] {
                sdltest::PushKey(sdl->SdlWindowId(), SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_LALT);
                sdltest::PushKey(sdl->SdlWindowId(), SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_LALT);
            };
            altEnter();
            SDL_Rect display{};
            ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
            ASSERT_TRUE(PumpUntil(harness, 3000,
                                  [&] {
                                      return sdl->fullscreen() && sizeIs({display.w, display.h});
                                  }))
                << size.width << "x" << size.height;
            harness.Pump(400);
            Point origin;
            SDL_GetWindowPosition(window, &origin.x, &origin.y);
            EXPECT_EQ(origin, (Point{display.x, display.y}));
            std::optional<Screenshot> shot = TakeScreenshot(dir / "full.ppm");
            ASSERT_TRUE(shot);
            const int fullScale = std::min(display.w / 640, display.h / 400);
            EXPECT_EQ(CountWrongWindowPixels(*shot, {display.x, display.y}, {display.w, display.h}, fullScale,
                                             false),
                      0);
            // Key presses of the switch never reach the engine.
            EXPECT_TRUE(harness.Received(WM_KEYDOWN).empty());
            // The engine moving its window meanwhile leaves the display covered.
            platform->MoveWindow(harness.main, 60, 50, 640, 400);
            harness.Pump(300);
            EXPECT_TRUE(sizeIs({display.w, display.h})) << size.width << "x" << size.height;
            SDL_GetWindowPosition(window, &origin.x, &origin.y);
            EXPECT_EQ(origin, (Point{display.x, display.y}));

            altEnter();
            ASSERT_TRUE(PumpUntil(harness, 3000, [&] { return !sdl->fullscreen() && sizeIs(players); }))
                << size.width << "x" << size.height;
            harness.Pump(400);
            SDL_GetWindowPosition(window, &origin.x, &origin.y);
            shot = TakeScreenshot(dir / "back.ppm");
            ASSERT_TRUE(shot);
            EXPECT_EQ(CountWrongWindowPixels(*shot, origin, players, 1, false), 0)
                << "window at " << origin.x << "," << origin.y;
            platform->DestroyWindow(harness.main);
        }
        platform.reset();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
}

// A message box while the window shows: drawn by the engine's face over the middle of the picture at the
// picture's scale, its keys and clicks answering as the system's box does.
TEST(SdlWindow, MessageBoxShowsOverThePictureAndAnswersKeysAndClicks) {
    if (auto reason = NoDisplayReason()) GTEST_SKIP() << *reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    test::TempDir dir;
    Options options;
    options.windir = dir.path();
    options.scale = 2;
    std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
    ASSERT_NE(platform, nullptr);
    auto* sdl = static_cast<SdlPlatform*>(platform.get());
    {
        sdltest::MainWindowHarness harness(*platform, {0, 0});
        harness.Pump(300);
        SDL_Window* window = SDL_GetWindowFromID(sdl->SdlWindowId());
        ASSERT_NE(window, nullptr);
        Point origin;
        SDL_GetWindowPosition(window, &origin.x, &origin.y);

        FontDesc desc;
        desc.faceName = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";  // ＭＳ 明朝
        std::unique_ptr<Font> font = platform->CreateFont(desc);
        // "DLib:Cannot Open ????.LST．" and a second line in Japanese.
        const std::string text = "DLib:Cannot Open ????.LST\x81\x44\r\n\x83\x65\x83\x58\x83\x67";
        const sdl::MessageBoxPlan plan = sdl::PlanMessageBox(MB_ICONEXCLAMATION | MB_YESNO);
        const sdl::OwnBoxLayout layout = sdl::LayoutOwnBox(text, "TAVRO", plan, font.get());
        const Point boxAt{(640 - layout.size.width) / 2, (400 - layout.size.height) / 2};

        // The box's pixels on the display: every one as the box renderer draws it, twice enlarged.
        auto countWrongBoxPixels = [&](const Screenshot& shot, const sdl::OwnBoxState& state) {
            const std::vector<uint32_t> expected = sdl::RenderOwnBox(layout, plan, state, font.get());
            int wrong = 0;
            for (int32_t y = 0; y < layout.size.height * 2; ++y) {
                for (int32_t x = 0; x < layout.size.width * 2; ++x) {
                    const uint32_t want =
                        expected[static_cast<std::size_t>(y / 2) * layout.size.width + x / 2];
                    if (shot.At(origin.x + boxAt.x * 2 + x, origin.y + boxAt.y * 2 + y) != want) ++wrong;
                }
            }
            return wrong;
        };

        // Keys: photographed once it shows, then Tab moves the focus to No and Return presses it.
        std::optional<Screenshot> boxShot;
        std::thread keys([&] {
            for (int i = 0; i < 100 && !boxShot; ++i) {
                std::optional<Screenshot> shot = TakeScreenshot(dir / "box.ppm");
                if (shot && shot->At(origin.x + boxAt.x * 2 + 10, origin.y + boxAt.y * 2 + 10) ==
                                sdl::kOwnBoxTitleBar)
                    boxShot = shot;
                else
                    SDL_Delay(50);
            }
            const uint32_t id = sdl->SdlWindowId();
            sdltest::PushKey(id, SDLK_TAB, SDL_SCANCODE_TAB, true);
            sdltest::PushKey(id, SDLK_TAB, SDL_SCANCODE_TAB, false);
            sdltest::PushKey(id, SDLK_RETURN, SDL_SCANCODE_RETURN, true);
            sdltest::PushKey(id, SDLK_RETURN, SDL_SCANCODE_RETURN, false);
        });
        const int answer = platform->MessageBox(text, "TAVRO", MB_ICONEXCLAMATION | MB_YESNO);
        keys.join();
        EXPECT_EQ(answer, IDNO);
        ASSERT_TRUE(boxShot) << "the box never showed";
        EXPECT_EQ(countWrongBoxPixels(*boxShot, sdl::StartOwnBox(plan)), 0);
        // The picture around the box is left as it was.
        EXPECT_EQ(boxShot->At(origin.x + 4, origin.y + 400), sdltest::kLeftColour);
        EXPECT_EQ(boxShot->At(origin.x + 1276, origin.y + 400), sdltest::kRightColour);
        // The Return that answered it does not reach the engine as a press.
        harness.Clear();
        harness.Pump(50);
        EXPECT_TRUE(harness.Received(WM_KEYDOWN).empty());

        // A click on Yes, in window points: down and up on the button.
        const Rect& yes = layout.buttons[0];
        const Point at{(boxAt.x + (yes.left + yes.right) / 2) * 2,
                       (boxAt.y + (yes.top + yes.bottom) / 2) * 2};
        sdltest::PushButton(sdl->SdlWindowId(), SDL_BUTTON_LEFT, true, at.x, at.y);
        sdltest::PushButton(sdl->SdlWindowId(), SDL_BUTTON_LEFT, false, at.x, at.y);
        EXPECT_EQ(platform->MessageBox(text, "TAVRO", MB_ICONEXCLAMATION | MB_YESNO), IDYES);
        // Afterwards the window shows the picture alone again.
        harness.Pump(200);
        std::optional<Screenshot> after = TakeScreenshot(dir / "after.ppm");
        ASSERT_TRUE(after);
        EXPECT_EQ(CountWrongPixels(*after, origin, sdltest::kLeftColour), 0);
        EXPECT_TRUE(harness.Received(WM_LBUTTONDOWN).empty());
        platform->DestroyWindow(harness.main);
    }
    platform.reset();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
}  // namespace tavro::platform

// The SDL back end on a real X display: run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" test_platform --gtest_filter='SdlWindow*'
// Skipped without $DISPLAY or without ImageMagick's `import`, which takes the screenshots.

#include <gtest/gtest.h>

#include <SDL.h>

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

// The pixels of the 2× picture at `origin` that are not the pattern.
int CountWrongPixels(const Screenshot& shot, Point origin, uint32_t left) {
    int wrong = 0;
    for (int32_t y = 0; y < 800; ++y) {
        for (int32_t x = 0; x < 1280; ++x) {
            if (shot.At(origin.x + x, origin.y + y) != sdltest::PatternColour(x / 2, y / 2, left)) ++wrong;
        }
    }
    return wrong;
}

TEST(SdlWindow, ShowsThePictureOnTheDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "no import (ImageMagick)";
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

#pragma once

// An engine over the headless back end with its three blocks, and, on request, the main window with its
// surface and the start-up palette read from a small palette file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pixels.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "platform/headless/headless_platform.h"
#include "support/test_support.h"

namespace tavro::test {

// Makes a directory current and goes back to the one before when it goes.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

// The colour the test palette file gives entry i (blue, green, red, 0).
inline platform::RgbQuad FileColour(int i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x55), 0};
}

// An 8-bit BMP file as far as the default palette reads it: 54 header bytes and then `entries` colours.
inline std::string PaletteFile(int entries) {
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int i = 0; i < entries; ++i) {
        platform::RgbQuad q = FileColour(i);
        bytes += static_cast<char>(q.blue);
        bytes += static_cast<char>(q.green);
        bytes += static_cast<char>(q.red);
        bytes += '\0';
    }
    return bytes;
}

inline platform::Options TestOptions(const std::filesystem::path& windir, bool noPalette) {
    platform::Options options;
    options.windir = windir;
    options.headless = true;
    options.noPalette = noPalette;
    return options;
}

// The headless back end, remembering the boxes it showed and how often each window's picture changed.
class GraphicsPlatform : public platform::HeadlessPlatform {
  public:
    explicit GraphicsPlatform(platform::Options options) : HeadlessPlatform(std::move(options), {}, {}) {}

    // A key as the player presses or releases it.
    void Key(int virtualKey, bool down) { KeyEvent(virtualKey, down); }

    std::vector<std::string> boxes;
    std::map<platform::WindowId, int> pictureChanges;

  protected:
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override {
        boxes.emplace_back(text);
        return HeadlessPlatform::ShowMessageBox(text, caption, flags);
    }
    void OnShownPixelsChanged(platform::WindowId window) override { ++pictureChanges[window]; }
};

class GraphicsFixture : public ::testing::Test {
  protected:
    explicit GraphicsFixture(bool noPalette = false)
        : cwd_(temp_.path()),
          platform_(TestOptions(temp_ / "windows", noPalette)),
          engine_(platform_, false) {
        engine_.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine_.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine_.blocks.workBlock.assign(kWorkBlockSize, 0);
    }

    // Start-up as far as the screen goes: the system palette reset, the default palette from a file of
    // 256 colours, and the main window with its surface.
    void OpenWindow(int showCommand = platform::SW_SHOWNORMAL) {
        if (!std::filesystem::exists(temp_ / "palbase.bmp"))
            WriteFile(temp_ / "palbase.bmp", PaletteFile(256));
        engine_.screen.noPaletteDevice = platform_.HasPaletteDevice() ? 0 : 1;
        ResetSystemPalette(engine_);
        ASSERT_TRUE(LoadDefaultPalette(engine_));
        SizeMainWindow(engine_, false);
        ASSERT_TRUE(CreateMainWindow(engine_, showCommand));
        ASSERT_TRUE(engine_.screen.displaySurface);
        // What the system sends a window that becomes active.
        platform_.SendMessage(Main(), platform::WM_QUERYNEWPALETTE, 0, 0);
    }

    platform::WindowId Main() const { return engine_.shell.mainWindow; }

    uint8_t& Pixel(int page, int x, int y) {
        return engine_.blocks.pageBlock[static_cast<std::size_t>(page) * kPageBytes +
                                        static_cast<std::size_t>(y) * kPitch + x];
    }
    uint8_t& SurfacePixel(int x, int y) {
        return engine_.screen.displaySurface->pixels[static_cast<std::size_t>(y) * kPitch + x];
    }
    // What the main window shows at (x, y), as an index.
    uint8_t Shown(int x, int y) const {
        platform::Size size;
        std::vector<uint8_t> shown = platform_.ShownIndices(Main(), &size);
        return shown.at(static_cast<std::size_t>(y) * size.width + x);
    }
    // Fills a page with a pattern that tells every pixel from its neighbours.
    void Paint(int page, uint8_t seed) {
        for (int y = 0; y < kPageRows; ++y) {
            for (int x = 0; x < kPitch; ++x) Pixel(page, x, y) = static_cast<uint8_t>(seed + x + 3 * y);
        }
    }
    std::vector<uint8_t> PageCopy(int page) const {
        auto start = engine_.blocks.pageBlock.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes;
        return {start, start + kPageBytes};
    }

    TempDir temp_;
    CurrentDirectory cwd_;
    GraphicsPlatform platform_;
    Engine engine_;
};

}  // namespace tavro::test

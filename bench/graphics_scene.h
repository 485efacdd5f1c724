#pragma once

// The engine over the headless back end with its blocks, the start-up palette and the main window, and a
// picture on page 0, for the graphics benchmarks.

#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "platform/headless/headless_platform.h"

namespace tavro::bench {

struct GraphicsScene {
    explicit GraphicsScene(bool noPalette = false)
        : platform(Options(noPalette), {}, {}), engine(platform, false) {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.screen.noPaletteDevice = noPalette ? 1 : 0;
        // The start-up palette as the default palette file would give it: entries 10-245 animated.
        for (int i = 0; i < 256; ++i) {
            auto v = static_cast<uint8_t>(i);
            engine.screen.targetPalette[i] = {v, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7),
                                              0};
            engine.screen.creationPalette[i] = {v, v, v, static_cast<uint8_t>(i >= 10 && i < 246 ? 1 : 0)};
            engine.screen.livePalette[i] = engine.screen.creationPalette[i];
        }
        SizeMainWindow(engine, false);
        CreateMainWindow(engine, platform::SW_SHOWNORMAL);
        main = engine.shell.mainWindow;
        platform.SendMessage(main, platform::WM_QUERYNEWPALETTE, 0, 0);
        for (std::size_t i = 0; i < 3 * 256000; ++i)
            engine.blocks.pageBlock[i] = static_cast<uint8_t>(i * 31 + i / 640);
    }

    static platform::Options Options(bool noPalette) {
        platform::Options options;
        options.headless = true;
        options.noPalette = noPalette;
        return options;
    }

    platform::HeadlessPlatform platform;
    Engine engine;
    platform::WindowId main = 0;
};

}  // namespace tavro::bench

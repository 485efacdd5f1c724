// What showing a picture and looking for messages cost in the SDL back end.
// Build: one program from this file, linked with tavro_sdl and benchmark::benchmark_main (not yet listed
// in bench/CMakeLists.txt). Runs on SDL's display-less video driver, so it needs no display; the renderer
// there is SDL's software renderer, so BM_Present measures a software 2× stretch, not a GPU.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_screen.h"

namespace tavro::platform {
namespace {

// A shown main window holding a picture of all 256 indices through a realized palette.
struct Scene {
    Scene() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        Options options;
        options.windir = std::filesystem::temp_directory_path() / "tavro-sdl-bench";
        options.allowInvisibleDisplay = true;
        options.scale = 2;
        platform = MakeSdlPlatform(options);
        if (!platform) std::exit(1);
        sdl = static_cast<SdlPlatform*>(platform.get());
        std::vector<PaletteEntry> entries(256);
        for (int i = 0; i < 256; ++i) {
            entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7),
                          PC_RESERVED};
        }
        palette = platform->CreatePalette(entries);
        platform->RealizePalette(palette);
        surface = platform->CreateSurface(640, 400, {});
        for (std::size_t i = 0; i < surface->pixels.size(); ++i)
            surface->pixels[i] = static_cast<uint8_t>(i * 31);
        WindowDesc desc;
        desc.className = "TAVRO";
        desc.width = 640;
        desc.height = 400;
        main = platform->CreateWindow(desc, nullptr);
        platform->ShowWindow(main, SW_SHOWNORMAL);
        platform->BlitSurface(main, *surface, {0, 0, 640, 400}, {0, 0});
        // Paint and settle, so that the loops below find nothing waiting.
        Message message;
        for (int i = 0; i < 50; ++i) {
            while (platform->PeekMessage(message)) platform->DispatchMessage(message);
            SDL_Delay(1);
        }
    }

    std::unique_ptr<Platform> platform;
    SdlPlatform* sdl = nullptr;
    PaletteId palette = 0;
    std::unique_ptr<Surface> surface;
    WindowId main = 0;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The conversion through the emulated palette display alone.
void BM_ShownPixels(benchmark::State& state) {
    Scene& scene = TheScene();
    Size size;
    for (auto _ : state) {
        std::vector<uint32_t> pixels = scene.platform->ShownPixels(scene.main, &size);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 400);
}
BENCHMARK(BM_ShownPixels);

// The conversion of a whole picture into the kept buffer and the texture update, what each shown
// picture costs before drawing.
void BM_ShownPixelsAndTextureUpdate(benchmark::State& state) {
    Scene& scene = TheScene();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    std::unique_ptr<sdl::SdlScreen> screen = sdl::SdlScreen::ForSurface(target, nullptr);
    Size size;
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        scene.platform->TakeShownPixels(scene.main, pixels, &size, true);
        screen->Upload(pixels, size);
    }
    state.SetItemsProcessed(state.iterations() * 640 * 400);
    screen.reset();
    SDL_FreeSurface(target);
}
BENCHMARK(BM_ShownPixelsAndTextureUpdate);

// A whole present after a palette change: conversion, update, 2× draw (software here).
void BM_Present(benchmark::State& state) {
    Scene& scene = TheScene();
    PaletteEntry entry{0, 0, 0, PC_RESERVED};
    for (auto _ : state) {
        ++entry.red;
        scene.platform->AnimatePalette(scene.palette, 100, {&entry, 1});
        scene.sdl->Present();
    }
}
BENCHMARK(BM_Present);

// PeekMessage with nothing waiting: what the engine's main loop pays on every pass.
void BM_PeekMessageWithNothingWaiting(benchmark::State& state) {
    Scene& scene = TheScene();
    Message message;
    for (auto _ : state) benchmark::DoNotOptimize(scene.platform->PeekMessage(message));
}
BENCHMARK(BM_PeekMessageWithNothingWaiting);

}  // namespace
}  // namespace tavro::platform

// What presenting costs, headless: a whole-page present with the window's repaint, followed by the
// conversion of what the window shows to RGB (what a back end does to show a frame); the goal for the
// pair is under 0.2 ms. Also the rectangle presents of text and the dissolve, and the shake.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/graphics/effects.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "graphics_scene.h"

namespace {

using namespace tavro;

void BM_PresentPageAndShownPixels(benchmark::State& state) {
    bench::GraphicsScene scene;
    platform::Size size;
    for (auto _ : state) {
        PresentPage(scene.engine);
        std::vector<uint32_t> rgb = scene.platform.ShownPixels(scene.main, &size);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentPageAndShownPixels)->Unit(benchmark::kMicrosecond);

void BM_PresentPage(benchmark::State& state) {
    bench::GraphicsScene scene;
    for (auto _ : state) {
        PresentPage(scene.engine);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentPage)->Unit(benchmark::kMicrosecond);

void BM_ShownPixels(benchmark::State& state) {
    bench::GraphicsScene scene;
    PresentPage(scene.engine);
    platform::Size size;
    for (auto _ : state) {
        std::vector<uint32_t> rgb = scene.platform.ShownPixels(scene.main, &size);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShownPixels)->Unit(benchmark::kMicrosecond);

// One character cell of text, as the text writer presents it after each glyph.
void BM_PresentRectCharacter(benchmark::State& state) {
    bench::GraphicsScene scene;
    for (auto _ : state) {
        PresentRect(scene.engine, 96, 300, 16, 24);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentRectCharacter)->Unit(benchmark::kMicrosecond);

// A full-screen dissolve frame: the masked copy and its present.
void BM_DissolveStepFullScreen(benchmark::State& state) {
    bench::GraphicsScene scene;
    LoadPatternSet(scene.engine, 0, 8);
    uint16_t cell = 0;
    for (auto _ : state) {
        DissolveStep(scene.engine, 0, 0, 80, 400, 0, 0, 0, cell);
        cell = static_cast<uint16_t>((cell + 1) % 8);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DissolveStepFullScreen)->Unit(benchmark::kMicrosecond);

void BM_ShakeStep(benchmark::State& state) {
    bench::GraphicsScene scene;
    uint16_t dy = 0;
    for (auto _ : state) {
        ShakeStep(scene.engine, 0, dy);
        dy = static_cast<uint16_t>((dy + 3) % 16);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShakeStep)->Unit(benchmark::kMicrosecond);

}  // namespace

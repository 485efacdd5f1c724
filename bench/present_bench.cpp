// What presenting costs, headless: a whole-page present with the window's repaint, followed by the
// conversion of what changed in the window to RGB into the back end's kept picture (what a back end does
// to show a frame); the goal for the pair is under 0.1 ms for the frames a game shows all the time (a
// whole page with a new line of text, and the character cell the text writer presents); a page with every
// row new is measured beside them. Also the rectangle presents of text and the dissolve, and the shake.
// After the run the two pairs are printed as RESULT lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/effects.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "graphics_scene.h"

namespace {

using namespace tavro;

// A whole-page present after `rows` rows of page 0 changed (from row 300 down), and the conversion of
// what the window shows anew: 24 rows are a line of message text, 400 a new picture.
void PresentPageAfterRowsChanged(benchmark::State& state, int rows) {
    bench::GraphicsScene scene;
    platform::Size size;
    std::vector<uint32_t> rgb;
    PresentPage(scene.engine);
    scene.platform.TakeShownPixels(scene.main, rgb, &size, true);
    const int first = rows >= 400 ? 0 : 300;
    for (auto _ : state) {
        for (int y = first; y < first + rows; ++y)
            scene.engine.blocks.pageBlock[static_cast<std::size_t>(y) * 640] ^= 1;
        PresentPage(scene.engine);
        platform::Rect changed = scene.platform.TakeShownPixels(scene.main, rgb, &size);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_PresentPageAndShownPixels(benchmark::State& state) {
    PresentPageAfterRowsChanged(state, 24);
}
BENCHMARK(BM_PresentPageAndShownPixels)->Unit(benchmark::kMicrosecond);
void BM_PresentNewPageAndShownPixels(benchmark::State& state) {
    PresentPageAfterRowsChanged(state, 400);
}
BENCHMARK(BM_PresentNewPageAndShownPixels)->Unit(benchmark::kMicrosecond);
void BM_PresentSamePageAndShownPixels(benchmark::State& state) {
    PresentPageAfterRowsChanged(state, 0);
}
BENCHMARK(BM_PresentSamePageAndShownPixels)->Unit(benchmark::kMicrosecond);

// One character cell of text presented, and only that cell converted.
void BM_PresentRectAndShownPixels(benchmark::State& state) {
    bench::GraphicsScene scene;
    platform::Size size;
    std::vector<uint32_t> rgb;
    PresentPage(scene.engine);
    scene.platform.TakeShownPixels(scene.main, rgb, &size, true);
    for (auto _ : state) {
        PresentRect(scene.engine, 96, 300, 16, 24);
        platform::Rect changed = scene.platform.TakeShownPixels(scene.main, rgb, &size);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentRectAndShownPixels)->Unit(benchmark::kMicrosecond);

// The allocating conversion of the whole window, which the capture and the tests use.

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

// Keeps each benchmark's mean time per iteration (microseconds) beside the usual table.
class Recorder : public benchmark::ConsoleReporter {
  public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    // The goal is for the frames a game shows all the time; a new picture is shown once a scene.
    const std::tuple<const char*, const char*, const char*> figures[] = {
        {"BM_PresentPageAndShownPixels", "present+conversion, whole page, a text line changed (headless)",
         "<100"},
        {"BM_PresentSamePageAndShownPixels", "present+conversion, whole page, nothing changed (headless)",
         "<100"},
        {"BM_PresentRectAndShownPixels", "present+conversion, character cell (headless)", "<100"},
        {"BM_PresentNewPageAndShownPixels", "present+conversion, whole page, every row changed (headless)",
         "-"},
    };
    for (const auto& [name, figure, target] : figures) {
        auto it = recorder.times.find(name);
        if (it != recorder.times.end()) std::printf("RESULT|%s|%.2f|us|%s|-|-\n", figure, it->second, target);
    }
    return 0;
}

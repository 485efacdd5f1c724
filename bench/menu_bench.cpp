// What the player's menu costs: opening it over the picture (the picture kept and dimmed, the menu drawn
// and shown; goal: within one frame, 16 ms) and moving its highlight (a redraw), on the engine over the
// headless back end with the game's fonts. After the run RESULT lines give the times.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/player/menu.h"
#include "graphics_scene.h"

namespace {

using namespace tavro;
namespace p = platform;

p::Message Key(uint32_t key) {
    p::Message m{};
    m.message = p::WM_KEYDOWN;
    m.wParam = key;
    return m;
}

void BM_OpenAndCloseMenu(benchmark::State& state) {
    bench::GraphicsScene g;
    for (auto _ : state) {
        OpenMenu(g.engine);
        MenuMessage(g.engine, Key(p::VK_ESCAPE));
        benchmark::DoNotOptimize(g.engine.screen.displaySurface->pixels.data());
    }
}

void BM_MoveMenuHighlight(benchmark::State& state) {
    bench::GraphicsScene g;
    OpenMenu(g.engine);
    for (auto _ : state) {
        MenuMessage(g.engine, Key(p::VK_DOWN));
        benchmark::DoNotOptimize(g.engine.screen.displaySurface->pixels.data());
    }
}

class Recorder : public benchmark::ConsoleReporter {
  public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_OpenAndCloseMenu", BM_OpenAndCloseMenu)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_MoveMenuHighlight", BM_MoveMenuHighlight)->Unit(benchmark::kMicrosecond);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    std::printf("RESULT|menu opened, drawn and closed|%.0f|us|<16000|-|-\n",
                recorder.times["BM_OpenAndCloseMenu"]);
    std::printf("RESULT|menu highlight moved and drawn again|%.0f|us|<16000|-|-\n",
                recorder.times["BM_MoveMenuHighlight"]);
    return 0;
}

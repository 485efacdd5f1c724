// The script debugger's cost: the counting loop of script_bench (AddImm / CompareVarImm / JumpLess) run
// step by step with no debugger, with the debugger attached and no breakpoints, and with ten breakpoints
// set elsewhere in the script, in the same run. Targets: at least 0.9 and 0.5 of the rate without.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/debug/debug_session.h"
#include "bench/counting_loop.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace tavro;

// 0: no debugger; 1: the debugger, no breakpoints (it lets go of the engine until the editor asks
// something); 2: ten breakpoints on commands the loop never runs.
void BM_CountingLoop(benchmark::State& state) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    bench::PutCountingLoop(engine);
    debug::RequestQueue queue;
    debug::DebugSession session(queue, [](const nlohmann::json&) {});
    if (state.range(0) >= 1) session.Attach(&engine);
    if (state.range(0) == 2) {
        nlohmann::json breakpoints = nlohmann::json::array();
        for (int i = 0; i < 10; ++i)
            breakpoints.push_back({{"instructionReference", "0x" + std::to_string(1000 + 16 * i)}});
        queue.Push({{"seq", 1},
                    {"type", "request"},
                    {"command", "setInstructionBreakpoints"},
                    {"arguments", {{"breakpoints", breakpoints}}}});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScriptStep(engine));
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    session.Attach(nullptr);
}
BENCHMARK(BM_CountingLoop)->Arg(0)->Arg(1)->Arg(2);

class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("steps/s");
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    auto rate = [&](const char* name) {
        auto it = collector.rates.find(name);
        return it == collector.rates.end() ? -1.0 : it->second / 1e6;
    };
    const double plain = rate("BM_CountingLoop/0");
    const struct {
        const char* name;
        const char* figure;
        const char* target;
    } figures[] = {
        {"BM_CountingLoop/1", "counting loop, debugger attached, no breakpoints", ">=0.9x"},
        {"BM_CountingLoop/2", "counting loop, debugger with ten breakpoints", ">=0.5x"},
    };
    for (const auto& f : figures) {
        const double value = rate(f.name);
        if (value < 0 || plain < 0) {
            std::printf("not measured: %s (debugger_bench %s)\n", f.figure, f.name);
            continue;
        }
        std::printf("RESULT|%s|%.1f|Msteps/s|%s|without the debugger|%.1f\n", f.figure, value, f.target,
                    plain);
    }
    return 0;
}

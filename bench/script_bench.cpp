// Interpreter speed on an arithmetic loop (AddImm / CompareVarImm / JumpLess): script steps per second
// alone. The same loop through whole main-loop passes is in main_loop_bench.cpp.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/counting_loop.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace tavro;

void BM_ScriptStepArithmetic(benchmark::State& state) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    bench::PutCountingLoop(engine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScriptStep(engine));
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptStepArithmetic);

}  // namespace

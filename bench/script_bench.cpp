// Interpreter speed on an arithmetic loop (AddImm / CompareVarImm / JumpLess): script steps per second
// alone. The same loop through whole main-loop passes is in main_loop_bench.cpp.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace tavro;

// Counts V[1] up to 30000 and starts again:
//   0: AddImm 1, 1
//   6: CompareVarImm 1, 30000
//  12: JumpLess 0
//  16: SetVarImm 1, 0
//  22: Jump 0
void PutArithmeticLoop(Engine& engine) {
    const std::vector<uint16_t> words = {
        static_cast<uint16_t>(Op::AddImm),
        1,
        1,
        static_cast<uint16_t>(Op::CompareVarImm),
        1,
        30000,
        static_cast<uint16_t>(Op::JumpLess),
        0,
        static_cast<uint16_t>(Op::SetVarImm),
        1,
        0,
        static_cast<uint16_t>(Op::Jump),
        0,
    };
    uint8_t* work = engine.blocks.workBlock.data();
    for (std::size_t i = 0; i < words.size(); ++i) {
        work[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        work[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

void BM_ScriptStepArithmetic(benchmark::State& state) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    PutArithmeticLoop(engine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScriptStep(engine));
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptStepArithmetic);

}  // namespace

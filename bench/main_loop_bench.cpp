// Main-loop passes per second with nothing in the queue, headless: each pass takes no message, credits the
// ticks and runs one script step.

#include <benchmark/benchmark.h>

#include <cstring>
#include <span>

#include "engine/engine.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace tavro;

// Runs whole main-loop passes over a script placed at offset 0, one command a pass.
void RunPasses(benchmark::State& state, std::span<const uint16_t> script) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.pageBlock.assign(kPageBlockSize, 0);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    std::memcpy(engine.blocks.workBlock.data(), script.data(), script.size_bytes());
    SizeMainWindow(engine, false);
    CreateMainWindow(engine, platform::SW_SHOWNORMAL);
    int code = 0;
    // Let the first paint and the activation pass.
    for (int i = 0; i < 10; ++i) MainLoopPass(engine, code);
    for (auto _ : state) {
        MainLoopPass(engine, code);
    }
    state.SetItemsProcessed(state.iterations());
}

// Jump 0 at offset 0.
void BM_EmptyQueuePasses(benchmark::State& state) {
    const uint16_t loop[] = {10, 0};
    RunPasses(state, loop);
}
BENCHMARK(BM_EmptyQueuePasses);

// An arithmetic loop:
//   0: AddImm V[1], 1
//   6: CompareVarImm V[1], 30000
//  12: JumpLess 0
//  16: SetVarImm V[1], 0
//  22: Jump 0
void BM_ArithmeticLoop(benchmark::State& state) {
    const uint16_t words[] = {36, 1, 1, 12, 1, 30000, 14, 0, 24, 1, 0, 10, 0};
    RunPasses(state, words);
}
BENCHMARK(BM_ArithmeticLoop);

}  // namespace

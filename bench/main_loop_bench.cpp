// Main-loop passes per second with nothing in the queue, headless: each pass takes no message, credits the
// ticks and runs one script step of a script that only jumps to itself.

#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/shell/engine.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace tavro;

void BM_EmptyQueuePasses(benchmark::State& state) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.pageBlock.assign(kPageBlockSize, 0);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    // Jump 0 at offset 0.
    const uint8_t loop[] = {10, 0, 0, 0};
    std::memcpy(engine.blocks.workBlock.data(), loop, sizeof loop);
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
BENCHMARK(BM_EmptyQueuePasses);

}  // namespace

namespace {

// An arithmetic loop run through whole main-loop passes, one command a pass:
//   0: AddImm V[1], 1
//   6: CompareVarImm V[1], 30000
//  12: JumpLess 0
//  16: SetVarImm V[1], 0
//  22: Jump 0
void BM_ArithmeticLoop(benchmark::State& state) {
    platform::HeadlessPlatform platform(platform::Options{}, {}, {});
    Engine engine(platform, false);
    engine.blocks.pageBlock.assign(kPageBlockSize, 0);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    const uint16_t words[] = {36, 1, 1, 12, 1, 30000, 14, 0, 24, 1, 0, 10, 0};
    std::memcpy(engine.blocks.workBlock.data(), words, sizeof words);
    SizeMainWindow(engine, false);
    CreateMainWindow(engine, platform::SW_SHOWNORMAL);
    int code = 0;
    for (int i = 0; i < 10; ++i) MainLoopPass(engine, code);
    for (auto _ : state) {
        MainLoopPass(engine, code);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArithmeticLoop);

}  // namespace

// Start-up of the whole engine, headless, with a small configuration file and with one of 1 MB (the game's
// keys among thousands of others and long comments): the file is read and parsed once, so the large one
// should cost only that one parse.

#include <benchmark/benchmark.h>

#include <string>

#include "support/sample_game.h"
#include "support/test_support.h"

namespace {

using namespace tavro::test;

std::string LargeConfig(const std::string& small) {
    std::string text = "; " + std::string(200, '-') + "\r\n";
    // Other games' sections before the game's own, and keys the engine never asks for after its own.
    for (int s = 0; text.size() < 500000; ++s) {
        text += "[OTHER" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 50; ++k) text += "Key" + std::to_string(k) + "=value of some length " + "\r\n";
    }
    text += small;
    for (int k = 0; text.size() < (1u << 20); ++k) text += "Extra" + std::to_string(k) + "=0123456789\r\n";
    return text;
}

void RunStartup(benchmark::State& state, bool large) {
    SampleGame game;
    const std::string small = ReadFile(game.configFile());
    if (large) game.SetConfig(LargeConfig(small));
    state.counters["config_bytes"] = static_cast<double>(ReadFile(game.configFile()).size());
    for (auto _ : state) {
        // Start-up, the first window and a close at once.
        RunEngineMain({"--headless", "--windir", game.windir().string(), "--until", "0"}, game.gameDir());
    }
}

void BM_StartupSmallConfig(benchmark::State& state) {
    RunStartup(state, false);
}
BENCHMARK(BM_StartupSmallConfig)->Unit(benchmark::kMillisecond);

void BM_StartupOneMegabyteConfig(benchmark::State& state) {
    RunStartup(state, true);
}
BENCHMARK(BM_StartupOneMegabyteConfig)->Unit(benchmark::kMillisecond);

}  // namespace

// What the player's layer costs at a wait, on moments of the demo game (the title's menu, the shore, a
// later page): taking a moment and compressing it, as the rewind does at every wait (goal under 2 ms and
// 120 KB), putting a kept moment back (goal under 30 ms), and a quick load from its file (goal under
// 50 ms); beside them the peer, a plain copy of the same bytes, which any moment must at least make. After
// the run RESULT lines give the times, the ratios to the copy, the sizes and what 500 moments take
// (goal under 64 MB).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/player/snapshot.h"
#include "engine/player/state_file.h"
#include "graphics_scene.h"
#include "platform/host/files.h"
#include "support/sample_game.h"
#include "support/test_support.h"

namespace {

using namespace tavro;
namespace fs = std::filesystem;

struct Scene {
    const char* name;
    int atMs;  // when F3 is pressed in the demo, after the clicks before it
    fs::path file;
    std::vector<uint8_t> moment;
};

std::vector<Scene> scenes = {{"title", 450, {}, {}}, {"shore", 1500, {}, {}}, {"path", 5200, {}, {}}};
test::TempDir* temp = nullptr;

// Plays the demo up to each scene's time with the recorded clicks and keeps the quick state made there.
bool MakeScenes() {
    const fs::path built = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
    if (!fs::exists(built / "LIB0.LST")) return false;
    temp = new test::TempDir();
    const fs::path game = *temp / "game";
    const fs::path windir = *temp / "win";
    fs::create_directories(game);
    fs::create_directories(windir);
    for (const auto& entry : fs::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("LIB0.") || name.ends_with(".wav") || name.ends_with(".mid"))
            fs::copy_file(entry.path(), game / name);
    }
    fs::copy_file(built / "win-VELE" / "VELE.INI", windir / "VELE.INI");
    setenv("XDG_DATA_HOME", (*temp / "data").c_str(), 1);
    const std::string demoInput =
        test::ReadFile(fs::path(TAVRO_SOURCE_DIR) / "games" / "demo" / "demo.input");
    for (Scene& scene : scenes) {
        std::string timeline;
        std::size_t start = 0;
        // The recorded player's lines before the scene's time, without its dumps.
        while (start < demoInput.size()) {
            const std::size_t end = demoInput.find('\n', start);
            const std::string line = demoInput.substr(start, end - start);
            start = end == std::string::npos ? demoInput.size() : end + 1;
            if (line.empty() || line[0] == '#' || line.find(" dump ") != std::string::npos) continue;
            if (std::atoi(line.c_str()) >= scene.atMs) break;
            timeline += line + "\n";
        }
        timeline +=
            std::to_string(scene.atMs) + " key F3 down\n" + std::to_string(scene.atMs + 10) + " key F3 up\n";
        test::WriteFile(*temp / "in.input", timeline);
        test::RunEngineMain({"--headless", "--windir", windir.string(), "--input",
                             (*temp / "in.input").string(), "--until", std::to_string(scene.atMs + 100)},
                            game);
        const fs::path quick = *temp / "data" / "tavro" / "states" / "VELE" / "quick.state";
        scene.file = *temp / (std::string(scene.name) + ".state");
        fs::copy_file(quick, scene.file, fs::copy_options::overwrite_existing);
        auto bytes = host::ReadWholeFile(scene.file);
        std::string why;
        auto state = bytes ? DecodeStateFile(*bytes, true, why) : std::nullopt;
        if (!state) return false;
        scene.moment = std::move(state->moment);
    }
    // A moment put back starts its CD track again, which is found in the game's folder.
    fs::current_path(game);
    return true;
}

// The engine of the benchmarks, at the scene's moment.
struct AtScene {
    explicit AtScene(const Scene& scene) {
        std::string why;
        RestoreSnapshot(g.engine, scene.moment, why);
    }
    bench::GraphicsScene g;
};

std::map<std::string, double> compressedBytes;

void BM_TakeMoment(benchmark::State& state, const Scene* scene) {
    AtScene at(*scene);
    std::size_t size = 0;
    std::vector<uint8_t> raw;
    for (auto _ : state) {
        TakeSnapshot(at.g.engine, raw);
        std::vector<uint8_t> moment = CompressMoment(raw);
        size = moment.size();
        benchmark::DoNotOptimize(moment.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    compressedBytes[scene->name] = static_cast<double>(size);
}

// The peer: the same number of bytes copied, and nothing else.
void BM_CopyMomentBytes(benchmark::State& state, const Scene* scene) {
    std::vector<uint8_t> copy(scene->moment.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), scene->moment.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copy.size()));
}

void BM_RewindToMoment(benchmark::State& state, const Scene* scene) {
    AtScene at(*scene);
    const std::vector<uint8_t> kept = CompressMoment(scene->moment);
    std::string why;
    for (auto _ : state) {
        auto raw = UncompressMoment(kept);
        bool ok = raw && RestoreSnapshot(at.g.engine, *raw, why);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_QuickLoad(benchmark::State& state, const Scene* scene) {
    AtScene at(*scene);
    std::string why;
    for (auto _ : state) {
        auto bytes = host::ReadWholeFile(scene->file);
        auto file = DecodeStateFile(*bytes, true, why);
        bool ok = file && RestoreSnapshot(at.g.engine, file->moment, why);
        benchmark::DoNotOptimize(ok);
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
    if (!MakeScenes()) {
        std::fprintf(stderr, "snapshot_bench: the demo game is not built, or its states could not be made\n");
        return 1;
    }
    for (const Scene& scene : scenes) {
        const std::string n = scene.name;
        benchmark::RegisterBenchmark(("BM_TakeMoment/" + n).c_str(), BM_TakeMoment, &scene)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_CopyMomentBytes/" + n).c_str(), BM_CopyMomentBytes, &scene)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_RewindToMoment/" + n).c_str(), BM_RewindToMoment, &scene)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_QuickLoad/" + n).c_str(), BM_QuickLoad, &scene)
            ->Unit(benchmark::kMicrosecond);
    }
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    double largest = 0;
    for (const Scene& scene : scenes) {
        const std::string n = scene.name;
        const double copy = recorder.times["BM_CopyMomentBytes/" + n];
        const auto line = [&](const char* what, const char* bench, const char* target) {
            std::printf("RESULT|%s, %s|%.0f|us|%s|plain copy of the moment's bytes|%.0f\n", what, scene.name,
                        recorder.times[std::string(bench) + "/" + n], target, copy);
        };
        line("moment taken and compressed", "BM_TakeMoment", "<2000");
        line("rewind to a kept moment", "BM_RewindToMoment", "<30000");
        line("quick load from its file", "BM_QuickLoad", "<50000");
        std::printf("RESULT|moment compressed, %s|%.0f|KB|<120|the moment uncompressed|%.0f\n", scene.name,
                    compressedBytes[n] / 1024, scene.moment.size() / 1024.0);
        largest = std::max(largest, compressedBytes[n]);
    }
    std::printf("RESULT|500 moments of the largest scene|%.1f|MB|<64|-|-\n",
                500 * largest / (1024.0 * 1024.0));
    delete temp;
    return 0;
}

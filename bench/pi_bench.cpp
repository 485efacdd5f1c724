// Decoding a full 640 x 400 compressed picture into a page (the goal: a dithered one under 1 ms). The
// streams are made here from a model of real pictures' code mix: flat artwork is mostly long copies with
// short literal runs, a dithered photograph about half literal units; random bytes are the worst case.
//
// Each picture is decoded by the fastest path, by the portable path and by the reference decoder (the
// straightforward form the engine had first), side by side in one run. No other decoder of this format is
// packaged for the system (the image libraries and converters it has read none of it), so the reference
// decoder is the peer of the result lines printed at the end. Beside the modelled streams, real flat
// pictures are decoded: the demo game's, as its build makes them.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/pi_decoder.h"
#include "graphics/pi_reference_decoder.h"
#include "support/test_support.h"

namespace {

class BitWriter {
  public:
    void Put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> b) & 1));
            if (++count_ == 8) {
                out_.push_back(acc_);
                count_ = 0;
            }
        }
    }
    void Length(uint32_t n) {
        if (n == 1) return Put(0, 1);
        const int k = static_cast<int>(std::bit_width(n)) - 1;
        Put(1, 1);
        for (int i = 1; i < k; ++i) Put(1, 1);
        Put(0, 1);
        Put(n - (1u << k), k);
    }
    void Rank(int i) { Put(tavro::pi::IndexCode(i), tavro::pi::IndexCodeBits(i)); }
    std::vector<uint8_t> Finish() {
        if (count_) out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        return out_;
    }

  private:
    std::vector<uint8_t> out_;
    uint8_t acc_ = 0;
    int count_ = 0;
};

struct Mix {
    double literalShare;  // of the units
    double meanCopy;      // units a copy
    double meanRank;      // of literal colours
};

std::vector<uint8_t> Header() {
    constexpr uint8_t kFixed[] = {'P', 'i', 0, 0, 0,        0,         4,        0,        0,
                                  0,   0,   0, 0, 640 >> 8, 640 & 255, 400 >> 8, 400 & 255};
    // The 48 palette bytes after the fixed part.
    std::vector<uint8_t> file(sizeof(kFixed) + 48, 0x80);
    std::copy(std::begin(kFixed), std::end(kFixed), file.begin());
    return file;
}

std::vector<uint8_t> MakeStream(const Mix& mix, uint32_t seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> copyLength(1.0 / mix.meanCopy);
    std::geometric_distribution<int> rank(1.0 / (1.0 + mix.meanRank));
    std::uniform_real_distribution<double> chance(0, 1);
    BitWriter w;
    w.Rank(0);
    w.Rank(1);
    const int64_t total = 640 * 400 / 2;
    int64_t units = 0;
    int previous = -1;
    while (units < total) {
        const bool literal = previous >= 0 && chance(rng) < mix.literalShare / (mix.literalShare + 0.5);
        if (literal) {
            w.Put(tavro::pi::kPositionCodes[previous], tavro::pi::kPositionCodeBits[previous]);
            const int run = 1 + copyLength(rng) / 2;
            for (int i = 0; i < run && units < total; ++i, ++units) {
                w.Rank(std::min(15, rank(rng)));
                w.Rank(std::min(15, rank(rng)));
                w.Put(i + 1 < run ? 1 : 0, 1);
            }
            previous = -1;
            continue;
        }
        int position;
        do {
            position = static_cast<int>(rng() % 5);
        } while (position == previous);
        const int n = 1 + copyLength(rng);
        w.Put(tavro::pi::kPositionCodes[position], tavro::pi::kPositionCodeBits[position]);
        w.Length(static_cast<uint32_t>(n));
        units += n;
        previous = position;
    }
    std::vector<uint8_t> file = Header();
    std::vector<uint8_t> bits = w.Finish();
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
}

enum class Decoder { kFastest, kPortable, kReference };

void Decode(benchmark::State& state, const std::vector<uint8_t>& file, bool transparent, Decoder decoder) {
    std::vector<uint8_t> pages(3 * 256000, 0);
    const tavro::PixelTarget target{std::span<uint8_t>(pages).subspan(256000, 256000), 640, 0, 0};
    const tavro::PiDecodeOptions options{
        16, transparent,
        decoder == Decoder::kFastest ? tavro::PiDecodePath::kFastest : tavro::PiDecodePath::kPortable};
    for (auto _ : state) {
        const tavro::PiHeader header = tavro::ReadPiHeader(file);
        if (decoder == Decoder::kReference) {
            tavro::reference::DecodePiPixels(file, header, target, options);
        } else {
            tavro::DecodePiPixels(file, header, target, options);
        }
        benchmark::DoNotOptimize(pages.data());
        benchmark::ClobberMemory();
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetItemsProcessed(state.iterations() * 640 * 400);
}

const std::vector<uint8_t>& FlatArtwork() {
    static const std::vector<uint8_t> file = MakeStream({0.12, 6.0, 0.8}, 1);
    return file;
}
const std::vector<uint8_t>& DitheredPhoto() {
    static const std::vector<uint8_t> file = MakeStream({0.45, 2.2, 2.5}, 2);
    return file;
}
const std::vector<uint8_t>& RandomBytes() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> f = Header();
        std::mt19937 rng(3);
        for (int i = 0; i < 200000; ++i) f.push_back(static_cast<uint8_t>(rng()));
        return f;
    }();
    return file;
}

// Real flat pictures: the demo game's, as its build encodes them from its artwork (empty when the demo
// is not built).
std::vector<uint8_t> ReadBuilt(const char* name) {
    const std::string text =
        tavro::test::ReadFile(std::filesystem::path(TAVRO_BINARY_DIR) / "games/demo/stage" / name);
    return std::vector<uint8_t>(text.begin(), text.end());
}
const std::vector<uint8_t>& DemoStill() {
    static const std::vector<uint8_t> file = ReadBuilt("90.g");
    return file;
}
const std::vector<uint8_t>& DemoCharacter() {
    static const std::vector<uint8_t> file = ReadBuilt("mira.g");
    return file;
}
const std::vector<uint8_t>& DemoNightSky() {
    static const std::vector<uint8_t> file = ReadBuilt("end/1A.g");
    return file;
}

struct Picture {
    const char* name;    // of the benchmark
    const char* figure;  // of the result line
    const std::vector<uint8_t>& (*file)();
    bool transparent;
    const char* target;  // of the fastest path
};

const Picture kPictures[] = {
    {"BM_PiDitheredPhoto", "Pi decode 640x400 dithered", DitheredPhoto, false, "<1.0"},
    {"BM_PiFlatArtwork", "Pi decode 640x400 flat artwork", FlatArtwork, false, "<1.0"},
    {"BM_PiFlatArtworkTransparent", "Pi decode 640x400 flat artwork transparent", FlatArtwork, true, "<1.0"},
    {"BM_PiRandomBytes", "Pi decode 640x400 random bytes", RandomBytes, false, "-"},
    {"BM_PiDemoStill", "Pi decode the demo's end still 90.g (real, flat)", DemoStill, false, "<1.0"},
    {"BM_PiDemoCharacter", "Pi decode the demo's Mira mira.g (real, flat, 160x280)", DemoCharacter, true,
     "<1.0"},
    {"BM_PiDemoNightSky", "Pi decode the demo's night sky end\\1A.g (real, 640x320)", DemoNightSky,
     false, "<1.0"},
};

struct Path {
    const char* suffix;
    const char* figure;  // added to the picture's figure
    Decoder decoder;
};

const Path kPaths[] = {
    {"/fastest", "", Decoder::kFastest},
    {"/portable", " (portable path)", Decoder::kPortable},
    {"/reference", " (reference decoder)", Decoder::kReference},
};

// Keeps each run's CPU time per iteration, in milliseconds, by benchmark name.
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            ms[run.benchmark_name()] = run.GetAdjustedCPUTime() *
                                       benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                       benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Picture& picture : kPictures) {
        if (picture.file().empty()) {
            std::printf("not measured: %s (the demo game is not built)\n", picture.figure);
            continue;
        }
        for (const Path& path : kPaths) {
            benchmark::RegisterBenchmark((std::string(picture.name) + path.suffix).c_str(),
                                         [&picture, &path](benchmark::State& state) {
                                             Decode(state, picture.file(), picture.transparent, path.decoder);
                                         })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Colour lists: %s. Peer: the reference decoder (no packaged decoder of this format).\n",
                tavro::PiShufflePathAvailable()
                    ? "byte shuffles (SSSE3) on the fastest path"
                    : "this CPU has no byte shuffles: both paths are the portable one");
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // RESULT|figure|value|unit|target|peer name|peer value, for every figure measured.
    for (const Picture& picture : kPictures) {
        const auto reference = collector.ms.find(std::string(picture.name) + "/reference");
        for (const Path& path : kPaths) {
            if (path.decoder == Decoder::kReference) continue;
            const auto found = collector.ms.find(std::string(picture.name) + path.suffix);
            if (found == collector.ms.end()) continue;
            std::printf("RESULT|%s%s|%.3f|ms|%s|", picture.figure, path.figure, found->second,
                        path.decoder == Decoder::kFastest ? picture.target : "-");
            if (reference != collector.ms.end()) {
                std::printf("reference decoder|%.3f\n", reference->second);
            } else {
                std::printf("-|-\n");
            }
        }
    }
    return 0;
}

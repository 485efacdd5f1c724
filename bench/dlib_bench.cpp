// Lookups per second through DLibOpen over ten full index files (1023 entries each): a member of the
// first file, one of the last file (all ten are searched), a name in none of them, and a loose file.
// The target is 350 000 a second for a member of the tenth file; the peer is the five system calls a
// lookup cannot do without (BM_SystemCallFloor), in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/archive/dlib.h"
#include "engine/archive/index.h"
#include "engine/engine.h"
#include "platform/headless/headless_platform.h"

namespace {

namespace fs = std::filesystem;
namespace a = tavro::archive;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A game directory with ten full pairs, current while it lives.
class ArchiveGame {
  public:
    ArchiveGame() : previous_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("tavro-dlib-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "windows");
        for (int digit = 0; digit < a::kMaxArchivePairs; ++digit) {
            std::vector<a::MemberSpec> specs;
            std::string data;
            for (std::size_t i = 0; i < a::kMaxIndexEntries; ++i) {
                std::string name = "m";
                name.append(std::to_string(digit)).append("_").append(std::to_string(i)).append(".g");
                specs.push_back({name, static_cast<uint32_t>(data.size())});
                data += "member bytes";
            }
            auto index = a::BuildIndex(specs);
            WriteBytes(dir_ / *a::ArchiveFileName("LIB0.LST", digit, a::ArchiveFile::kIndex),
                       std::string(index->begin(), index->end()));
            WriteBytes(dir_ / *a::ArchiveFileName("LIB0.LST", digit, a::ArchiveFile::kData), data);
        }
        WriteBytes(dir_ / "loose.g", "loose bytes");
        // A game is installed long before it is played: its files and its folder carry old times.
        const auto installed = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
            fs::last_write_time(entry.path(), installed);
        fs::last_write_time(dir_, installed);
        fs::current_path(dir_);

        tavro::platform::Options options;
        options.headless = true;
        options.windir = dir_ / "windows";
        platform_ = tavro::platform::MakeHeadlessPlatform(options);
        engine_ = std::make_unique<tavro::Engine>(*platform_, false);
    }
    ~ArchiveGame() {
        engine_.reset();
        platform_.reset();
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(dir_, ec);
    }
    ArchiveGame(const ArchiveGame&) = delete;
    ArchiveGame& operator=(const ArchiveGame&) = delete;

    tavro::Engine& engine() { return *engine_; }

  private:
    fs::path previous_;
    fs::path dir_;
    std::unique_ptr<tavro::platform::Platform> platform_;
    std::unique_ptr<tavro::Engine> engine_;
};

void Lookup(benchmark::State& state, const char* name, bool expectFound) {
    ArchiveGame game;
    for (auto _ : state) {
        auto file = tavro::DLibOpen(game.engine(), name);
        if (file.has_value() != expectFound) {
            state.SkipWithError("unexpected lookup result");
            break;
        }
        benchmark::DoNotOptimize(file);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MemberOfTheFirstIndex(benchmark::State& state) {
    Lookup(state, "m0_1022.g", true);
}
void BM_MemberOfTheLastIndex(benchmark::State& state) {
    Lookup(state, "M9_1022.G", true);
}
void BM_NameInNoIndex(benchmark::State& state) {
    Lookup(state, "absent.g", false);
}
void BM_LooseFile(benchmark::State& state) {
    Lookup(state, "loose.g", true);
}

// The peer: the least a lookup of a member can ask of the system, in the same game folder: whether the
// folder changed (stat), then the data file opened, sized, placed at the member and closed.
void BM_SystemCallFloor(benchmark::State& state) {
    ArchiveGame game;
    for (auto _ : state) {
        struct stat folder {};
        struct stat file {};
        const int fd = ::open("LIB9.DAT", O_RDONLY | O_CLOEXEC);
        if (::stat(".", &folder) != 0 || fd < 0 || ::fstat(fd, &file) != 0 ||
            ::lseek(fd, 12264, SEEK_SET) < 0) {
            state.SkipWithError("the data file cannot be opened");
            break;
        }
        ::close(fd);
        benchmark::DoNotOptimize(file);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SystemCallFloor);
BENCHMARK(BM_MemberOfTheFirstIndex);
BENCHMARK(BM_MemberOfTheLastIndex);
BENCHMARK(BM_NameInNoIndex);
BENCHMARK(BM_LooseFile);

}  // namespace

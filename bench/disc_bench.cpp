// CD tracks streamed, and game files from a disc image, each beside its peer in the same run; the program
// prints its own RESULT lines with the peer's figure and the ratio:
// - the time from loading a 3-minute FLAC track to its first sound in a mixed buffer (the target is under
//   50 ms), against decoding the whole track first through SDL2_mixer, as the CD player did before;
// - the memory a playing track holds (the target is under 8 MB), against the whole decoded track;
// - opening and reading a game file found without regard to case among 300, in the folder an image's
//   data track was unpacked to, against the same files in a folder of their own (the target is within
//   2 times), and the one-off unpacking of that image.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/disc_image.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"
#include "platform/sdl/sdl_cd_stream.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kTrackSeconds = 180;
constexpr int kFiles = 300;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct TempFolder {
    fs::path dir;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tavro-disc-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

bool WriteFlac(const fs::path& file) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    std::vector<int16_t> second(2 * kRate);
    for (int i = 0; i < kRate; ++i)
        second[2 * i] = second[2 * i + 1] =
            static_cast<int16_t>(9000 * std::sin(2 * 3.14159265 * 440.0 * i / kRate));
    bool ok = true;
    for (int s = 0; s < kTrackSeconds && ok; ++s) ok = sf_writef_short(out, second.data(), kRate) == kRate;
    sf_close(out);
    return ok;
}

void Result(const char* figure, double value, const char* unit, const char* target, const char* peer,
            double peerValue) {
    std::printf("RESULT|%s|%.3g|%s|%s|%s|%.3g\n", figure, value, unit, target, peer, peerValue);
}

void BM_StreamedCdTrackAgainstWholeDecode(benchmark::State& state) {
    TempFolder temp;
    const fs::path track = temp.dir / "track02.flac";
    if (!WriteFlac(track)) return state.SkipWithError("cannot write the FLAC track");
    double firstSoundMs = 0;
    std::size_t heldBytes = 0;
    for (auto _ : state) {
        tavro::platform::sdl::CdStream stream(kRate);
        std::vector<int16_t> buffer(2 * 512);
        const auto start = Clock::now();
        std::string why;
        if (!stream.Load(track, &why)) return state.SkipWithError(why.c_str());
        stream.Play();
        // The mixer's thread asks for a buffer of 512 frames; here it asks every millisecond.
        bool sounded = false;
        while (!sounded && Ms(Clock::now() - start) < 2000) {
            std::fill(buffer.begin(), buffer.end(), 0);
            stream.MixInto(buffer.data(), 512);
            for (int16_t s : buffer) sounded = sounded || s != 0;
            if (!sounded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        firstSoundMs = Ms(Clock::now() - start);
        state.SetIterationTime(firstSoundMs / 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        heldBytes = stream.BufferedBytes();
    }
    // The peer: the whole track decoded into one chunk by SDL2_mixer before it can sound.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    double wholeMs = 0;
    double wholeBytes = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
        Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 512, nullptr, 0) == 0) {
        Mix_Init(MIX_INIT_FLAC);
        const auto start = Clock::now();
        Mix_Chunk* chunk = Mix_LoadWAV(track.c_str());
        wholeMs = Ms(Clock::now() - start);
        if (chunk) wholeBytes = chunk->alen;
        Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    state.counters["whole_decode_ms"] = wholeMs;
    state.counters["held_mb"] = heldBytes / 1e6;
    Result("first sound of a streamed CD track (3-minute FLAC)", firstSoundMs, "ms", "<50",
           "whole track decoded first", wholeMs);
    Result("memory a playing CD track holds (3-minute FLAC)", heldBytes / 1e6, "MB", "<8",
           "whole track decoded", wholeBytes / 1e6);
}
BENCHMARK(BM_StreamedCdTrackAgainstWholeDecode)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Opens and reads every file once, each named in upper case (the ISO's are unpacked in lower case).
double LookupMicroseconds(const fs::path& folder, int rounds) {
    std::vector<uint8_t> buffer(4096);
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "FILE%04d.DAT", i);
            std::optional<tavro::host::File> file = tavro::host::File::OpenRead(folder / name);
            if (!file || !file->Read(buffer.data(), buffer.size())) return -1;
        }
    }
    return Ms(Clock::now() - start) * 1000 / (rounds * kFiles);
}

void BM_GameFileInImageAgainstFolder(benchmark::State& state) {
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0)
        return state.SkipWithError("no genisoimage");
    TempFolder temp;
    const fs::path files = temp.dir / "files";
    fs::create_directories(files);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "FILE%04d.DAT", i);
        std::ofstream(files / name, std::ios::binary)
            << std::string(8192 + i, static_cast<char>('a' + i % 26));
    }
    const std::string make =
        "genisoimage -quiet -o '" + (temp.dir / "game.iso").string() + "' '" + files.string() + "'";
    if (std::system(make.c_str()) != 0) return state.SkipWithError("genisoimage failed");
    std::string why;
    const auto image = tavro::host::OpenDiscImage(temp.dir / "game.iso", &why);
    if (!image) return state.SkipWithError(why.c_str());
    const auto unpackStart = Clock::now();
    const auto unpacked = tavro::host::UnpackDiscImage(*image, temp.dir / "cache", &why);
    const double unpackMs = Ms(Clock::now() - unpackStart);
    if (!unpacked) return state.SkipWithError(why.c_str());
    double inImage = 0;
    double inFolder = 0;
    for (auto _ : state) {
        inFolder = LookupMicroseconds(files, 20);
        inImage = LookupMicroseconds(*unpacked->data, 20);
        state.SetIterationTime(inImage / 1e6);
    }
    state.counters["folder_us"] = inFolder;
    Result("game file opened and read from a disc image (unpacked)", inImage, "us", "<=2x",
           "the same in a folder", inFolder);
    std::error_code ec;
    const double megabytes = static_cast<double>(fs::file_size(temp.dir / "game.iso", ec)) / 1e6;
    Result("unpacking a disc image the first time it is played", unpackMs / megabytes, "ms/MB", "-", "-", 0);
}
BENCHMARK(BM_GameFileInImageAgainstFolder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

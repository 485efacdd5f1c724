// The real mixer on SDL's "dummy" audio driver, which asks for buffers at the device's pace and sends
// them nowhere:
// - the processor time the audio thread spends on one 10-ms buffer while a MIDI piece (FluidSynth with
//   the SoundFont found without configuration) and a looping wave play, as a share of one core (the
//   target is under 5 %);
// - the time from the play command to the first sound in a mixed buffer, for a MIDI piece and for a wave
//   (the target is under 50 ms).

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sdl/sdl_audio.h"
#include "platform/sound/sound_font.h"
#include "support/sound_files.h"

namespace {

namespace p = tavro::platform;
using p::sound::Source;

constexpr int kRate = 44100;
constexpr int kTenMsFrames = kRate / 100;

// What the audio thread reports from the end of each mixed buffer.
std::atomic<uint64_t> buffers{0};
std::atomic<uint64_t> mixNanoseconds{0};
std::atomic<int64_t> firstSoundNs{0};
std::atomic<int> bufferBytes{0};
thread_local uint64_t lastCpuNs = 0;

uint64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int64_t WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Between two buffers the thread only sleeps in the driver, so its processor time is the mixing's.
void AfterMix(void*, Uint8* stream, int length) {
    const uint64_t now = ThreadCpuNs();
    bufferBytes = length;
    if (lastCpuNs != 0) {
        mixNanoseconds += now - lastCpuNs;
        ++buffers;
    }
    if (firstSoundNs.load() == 0) {
        const auto* samples = reinterpret_cast<const int16_t*>(stream);
        for (int i = 0; i < length / 2; ++i) {
            if (samples[i] != 0) {
                firstSoundNs = WallNs();
                break;
            }
        }
    }
    lastCpuNs = ThreadCpuNs();
}

// The piece (a minute of a held chord) and the wave (a second of a tone), in a folder of their own.
struct Files {
    std::filesystem::path dir;
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-audio-bench-XXXXXX").string();
        dir =
            mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path();
        namespace t = tavro::test;
        Write("piece.mid", t::MidiFile(0, 500,
                                       {{{0, {0xC0, 0x00}},
                                         t::NoteOn(0, 60),
                                         t::NoteOn(0, 64),
                                         t::NoteOn(0, 67),
                                         t::NoteOff(60000, 60),
                                         t::EndOfTrack()}}));
        Write("se00001.wav", t::WaveFileBytes(22050, 1, 22050));
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

std::unique_ptr<p::sdl::SdlAudio> OpenDummy() {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    return p::sdl::SdlAudio::Open(p::sound::FindSoundFont("", ""), {kRate, kTenMsFrames});
}

void BM_MixTenMsWithMusicAndEffect(benchmark::State& state) {
    Files files;
    auto audio = OpenDummy();
    if (!audio) return state.SkipWithError("no audio");
    if (!audio->Load(Source::kMusic, files.dir / "piece.mid")) return state.SkipWithError("no MIDI");
    audio->Play(Source::kMusic, 0);
    audio->PlayWave(files.dir / "se00001.wav", true);
    Mix_SetPostMix(&AfterMix, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        buffers = 0;
        mixNanoseconds = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const uint64_t n = buffers.load();
        if (n == 0) return state.SkipWithError("the driver asked for no buffers");
        // The buffer the driver asks for may differ from 10 ms; the cost is scaled to 10 ms of sound
        // (16-bit stereo frames).
        const double frames = bufferBytes.load() / 4.0;
        const double perBufferNs = static_cast<double>(mixNanoseconds.load()) / static_cast<double>(n) *
                                   (frames > 0 ? kTenMsFrames / frames : 1.0);
        state.SetIterationTime(perBufferNs / 1e9);
        state.counters["buffers"] = static_cast<double>(n);
        state.counters["core_percent"] = perBufferNs / 1e7 * 100.0;
    }
    Mix_SetPostMix(nullptr, nullptr);
    audio.reset();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}
BENCHMARK(BM_MixTenMsWithMusicAndEffect)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void PlayToFirstSound(benchmark::State& state, bool music) {
    Files files;
    auto audio = OpenDummy();
    if (!audio) return state.SkipWithError("no audio");
    if (music && !audio->Load(Source::kMusic, files.dir / "piece.mid")) return state.SkipWithError("no MIDI");
    Mix_SetPostMix(&AfterMix, nullptr);
    for (auto _ : state) {
        audio->Stop(Source::kMusic);
        audio->StopWave();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        firstSoundNs = 0;
        const int64_t start = WallNs();
        if (music) {
            audio->Play(Source::kMusic, 0);
        } else {
            audio->PlayWave(files.dir / "se00001.wav", false);
        }
        while (firstSoundNs.load() == 0 && WallNs() - start < 2000000000) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(static_cast<double>(firstSoundNs.load() - start) / 1e9);
    }
    Mix_SetPostMix(nullptr, nullptr);
    audio.reset();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

void BM_PlayToFirstSoundMusic(benchmark::State& state) {
    PlayToFirstSound(state, true);
}
void BM_PlayToFirstSoundWave(benchmark::State& state) {
    PlayToFirstSound(state, false);
}
BENCHMARK(BM_PlayToFirstSoundMusic)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayToFirstSoundWave)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

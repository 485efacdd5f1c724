// The real mixer, rendered by SDL's disk audio driver into a file: a MIDI piece through FluidSynth and
// the SoundFont found without configuration, a wave effect, and the CD's left and right gains.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/scoped_env.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_deferred_audio.h"
#include "platform/sound/sound_font.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace p = platform;
using p::sound::Source;

constexpr int kRate = 44100;

struct Rendered {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    double Seconds() const { return static_cast<double>(left.size()) / kRate; }
};

Rendered ReadRendered(const std::filesystem::path& file) {
    const std::string bytes = ReadFile(file);
    Rendered r;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        auto sample = [&](std::size_t at) {
            return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                              << 8);
        };
        r.left.push_back(sample(i));
        r.right.push_back(sample(i + 2));
    }
    return r;
}

// The root mean square of the samples from `from` to `to` seconds.
double Rms(const std::vector<int16_t>& samples, double from, double to) {
    const auto begin = static_cast<std::size_t>(from * kRate);
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * kRate));
    if (begin >= end) return 0;
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Seconds from the start of the recording to its first sample that is not near silence.
double FirstSound(const std::vector<int16_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) > 1000) return static_cast<double>(i) / kRate;
    }
    return static_cast<double>(samples.size()) / kRate;
}

class DiskAudio : public ::testing::Test {
  protected:
    DiskAudio()
        : driver_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", (dir_ / "out.raw").string()) {}

    std::unique_ptr<p::sdl::SdlAudio> Open() {
        auto audio = p::sdl::SdlAudio::Open(p::sound::FindSoundFont("", ""), {kRate, 512});
        EXPECT_TRUE(audio) << "the disk audio driver should always open";
        return audio;
    }
    static uint32_t Now() { return static_cast<uint32_t>(SDL_GetTicks64()); }
    // Waits (sleeping) until the source reports its end, at most `limitMs`; how long it took.
    static std::optional<uint32_t> WaitForEnd(p::sdl::SdlAudio& audio, Source source, uint32_t start,
                                              uint32_t limitMs) {
        while (Now() - start < limitMs) {
            if (audio.TakeEnded(source, Now())) return Now() - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }
    Rendered Output() const { return ReadRendered(dir_ / "out.raw"); }

    TempDir dir_;
    ScopedEnv driver_;
    ScopedEnv file_;
};

TEST_F(DiskAudio, MidiPieceAndWaveSoundForTheirLength) {
    if (!p::sound::FindSoundFont("", "")) GTEST_SKIP() << "no SoundFont installed";
    WriteFile(dir_ / "piece.mid", MidiPiece(1000));
    WriteFile(dir_ / "se00001.wav", WaveFileBytes(22050, 1, 22050 / 4, 12000));
    {
        auto audio = Open();
        ASSERT_TRUE(audio);
        audio->SetGain(Source::kMusic, 0xFFFF, 0xFFFF);
        ASSERT_TRUE(audio->Load(Source::kMusic, dir_ / "piece.mid"));
        const uint32_t start = Now();
        audio->Play(Source::kMusic, start);
        audio->PlayWave(dir_ / "se00001.wav", false);
        const std::optional<uint32_t> ended = WaitForEnd(*audio, Source::kMusic, start, 5000);
        ASSERT_TRUE(ended);
        EXPECT_GE(*ended, 1000u);
        EXPECT_LT(*ended, 1100u);
    }
    const Rendered out = Output();
    // The driver records from the moment the device opens; the sound begins once the piece is loaded, which
    // takes longer in a slow (sanitized) build. Times below count from the first sound.
    const double begins = FirstSound(out.left);
    EXPECT_LT(begins, 1.0);
    // The piece lasts a second; the mixer's buffers add a little. The driver paces itself by the clock, and
    // on a busy machine it records somewhat less than the time that passed.
    EXPECT_GT(out.Seconds() - begins, 0.75);
    EXPECT_LT(out.Seconds() - begins, 1.5);
    // The wave sounds in the first quarter second, the held note after it.
    EXPECT_GT(Rms(out.left, begins, begins + 0.25), 500.0);
    EXPECT_GT(Rms(out.left, begins + 0.4, begins + 0.7), 100.0);
    EXPECT_GT(Rms(out.right, begins + 0.4, begins + 0.7), 100.0);
}

TEST_F(DiskAudio, CdTrackTakesItsLeftAndRightGainsAndThePlayerMutesEffects) {
    WriteFile(dir_ / "track02.wav", WaveFileBytes(44100, 2, 44100 / 2, 12000));
    WriteFile(dir_ / "se00001.wav", WaveFileBytes(44100, 2, 44100 / 2, 12000));
    {
        auto audio = Open();
        ASSERT_TRUE(audio);
        p::sound::PlayerSettings quietEffects;
        quietEffects.effectsMuted = true;
        audio->SetPlayerSettings(quietEffects);
        audio->SetGain(Source::kCd, 0x0000, 0xFFFF);
        ASSERT_TRUE(audio->Load(Source::kCd, dir_ / "track02.wav"));
        const uint32_t start = Now();
        audio->Play(Source::kCd, start);
        audio->PlayWave(dir_ / "se00001.wav", true);
        const std::optional<uint32_t> ended = WaitForEnd(*audio, Source::kCd, start, 3000);
        ASSERT_TRUE(ended);
        EXPECT_GE(*ended, 450u);
    }
    const Rendered out = Output();
    // From the first sound: the track on the right alone, and the looped effect not at all.
    const double begins = FirstSound(out.right);
    EXPECT_LT(begins, 1.0);
    EXPECT_LT(Rms(out.left, begins, begins + 0.35), 1.0);
    EXPECT_GT(Rms(out.right, begins + 0.02, begins + 0.35), 3000.0);
}

// A track that repeats (played again at each end, as the CD window does) keeps the gain it was given at
// every repeat: the normal volume, and a low step of a fade.
TEST_F(DiskAudio, ALoopingCdTrackKeepsItsGainAtEveryRepeat) {
    constexpr int kAmplitude = 12000;
    const uint16_t gains[] = {0xE000, 0x1000};
    for (uint16_t gain : gains) {
        SCOPED_TRACE(gain);
        WriteFile(dir_ / "track02.wav", WaveFileBytes(kRate, 2, kRate * 3 / 10, kAmplitude));
        {
            auto audio = Open();
            ASSERT_TRUE(audio);
            audio->SetGain(Source::kCd, gain, gain);
            ASSERT_TRUE(audio->Load(Source::kCd, dir_ / "track02.wav"));
            for (int play = 0; play < 3; ++play) {
                ASSERT_TRUE(audio->Load(Source::kCd, dir_ / "track02.wav"));
                const uint32_t start = Now();
                audio->Play(Source::kCd, start);
                ASSERT_TRUE(WaitForEnd(*audio, Source::kCd, start, 3000)) << "play " << play;
            }
        }
        const Rendered out = Output();
        // A sine's root mean square, at the gain.
        const double expected = kAmplitude / std::sqrt(2.0) * gain / 65535.0;
        int full = 0;
        for (double at = 0; at + 0.02 < out.Seconds(); at += 0.02) {
            const double rms = Rms(out.left, at, at + 0.02);
            EXPECT_LT(rms, expected * 1.06) << "at " << at << " s";
            if (rms > expected * 0.94) ++full;
        }
        // Three plays of 0.3 s, most of it in whole windows.
        EXPECT_GE(full, 3 * 12);
    }
}

// A 40-minute rip (sparse: silent, and no time to write) loads, starts and stops at once, and what it
// holds while it plays is a small part of its 423 MB of samples.
TEST_F(DiskAudio, AFortyMinuteTrackStartsAndStopsWithinATick) {
    const uint32_t frames = 40u * 60u * kRate;
    const std::string header = WaveFileBytes(kRate, 2, 0);
    std::string sized = header;
    const uint32_t dataBytes = frames * 4;
    for (int i = 0; i < 4; ++i) sized[40 + i] = static_cast<char>(dataBytes >> (8 * i) & 0xFF);
    for (int i = 0; i < 4; ++i) sized[4 + i] = static_cast<char>((dataBytes + 36) >> (8 * i) & 0xFF);
    const auto file = dir_ / "track03.wav";
    WriteFile(file, sized);
    std::filesystem::resize_file(file, sized.size() + dataBytes);
    auto audio = Open();
    ASSERT_TRUE(audio);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto t0 = Clock::now();
        ASSERT_TRUE(audio->Load(Source::kCd, file));
        EXPECT_LT(ms(Clock::now() - t0), 16.0);
        t0 = Clock::now();
        audio->Play(Source::kCd, Now());
        EXPECT_LT(ms(Clock::now() - t0), 16.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_LT(audio->cdStream().BufferedBytes(), std::size_t{8} << 20);
        t0 = Clock::now();
        audio->Stop(Source::kCd);
        EXPECT_LT(ms(Clock::now() - t0), 16.0);
        t0 = Clock::now();
        audio->Unload(Source::kCd);
        EXPECT_LT(ms(Clock::now() - t0), 16.0);
    }
}

// A rip at another rate and with one channel is converted for the device as it streams: it sounds on both
// channels at its gain for as long as it lasts.
TEST_F(DiskAudio, ACdTrackAtAnotherRateAndOneChannelIsConvertedAsItPlays) {
    WriteFile(dir_ / "track04.wav", WaveFileBytes(22050, 1, 22050 / 2, 12000));
    {
        auto audio = Open();
        ASSERT_TRUE(audio);
        audio->SetGain(Source::kCd, 0x8000, 0x8000);
        ASSERT_TRUE(audio->Load(Source::kCd, dir_ / "track04.wav"));
        const uint32_t start = Now();
        audio->Play(Source::kCd, start);
        const std::optional<uint32_t> ended = WaitForEnd(*audio, Source::kCd, start, 3000);
        ASSERT_TRUE(ended);
        EXPECT_GE(*ended, 450u);
        EXPECT_LT(*ended, 900u);
    }
    const Rendered out = Output();
    const double begins = FirstSound(out.left);
    const double expected = 12000 / std::sqrt(2.0) * 0x8000 / 65535.0;
    EXPECT_NEAR(Rms(out.left, begins + 0.05, begins + 0.4), expected, expected * 0.1);
    EXPECT_NEAR(Rms(out.right, begins + 0.05, begins + 0.4), expected, expected * 0.1);
}

// The player's CD volume and mute in the background scale the track above the gain the game set.
TEST_F(DiskAudio, ThePlayersSettingsScaleTheCdTrack) {
    struct Case {
        int cdVolume;
        bool muteInBackground;
        bool background;
        double factor;
    };
    const Case cases[] = {
        {50, false, false, 0.5}, {100, true, true, 0.0}, {30, false, true, 0.3}, {100, true, false, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cdVolume << " " << c.muteInBackground << " " << c.background);
        WriteFile(dir_ / "track02.wav", WaveFileBytes(kRate, 2, kRate / 2, 12000));
        {
            auto audio = Open();
            ASSERT_TRUE(audio);
            p::sound::PlayerSettings settings;
            settings.cdVolume = c.cdVolume;
            settings.muteInBackground = c.muteInBackground;
            audio->SetPlayerSettings(settings);
            audio->SetInBackground(c.background);
            audio->SetGain(Source::kCd, 0xFFFF, 0xFFFF);
            ASSERT_TRUE(audio->Load(Source::kCd, dir_ / "track02.wav"));
            const uint32_t start = Now();
            audio->Play(Source::kCd, start);
            ASSERT_TRUE(WaitForEnd(*audio, Source::kCd, start, 3000));
        }
        const Rendered out = Output();
        const double expected = 12000 / std::sqrt(2.0) * c.factor;
        if (c.factor == 0) {
            EXPECT_LT(Rms(out.left, 0, out.Seconds()), 1.0);
            continue;
        }
        const double begins = std::min(FirstSound(out.left), 1.0);
        EXPECT_NEAR(Rms(out.left, begins + 0.05, begins + 0.4), expected, expected * 0.1);
    }
}

// The music volume is a gain above the game's: half the volume, half the amplitude of the same piece.
TEST_F(DiskAudio, TheMusicVolumeScalesThePiece) {
    if (!p::sound::FindSoundFont("", "")) GTEST_SKIP() << "no SoundFont installed";
    WriteFile(dir_ / "piece.mid", MidiPiece(600));
    std::vector<double> levels;
    for (const int volume : {100, 50}) {
        {
            auto audio = Open();
            ASSERT_TRUE(audio);
            p::sound::PlayerSettings settings;
            settings.musicVolume = volume;
            audio->SetPlayerSettings(settings);
            audio->SetGain(Source::kMusic, 0xFFFF, 0xFFFF);
            ASSERT_TRUE(audio->Load(Source::kMusic, dir_ / "piece.mid"));
            const uint32_t start = Now();
            audio->Play(Source::kMusic, start);
            ASSERT_TRUE(WaitForEnd(*audio, Source::kMusic, start, 5000));
        }
        // The whole recording's energy: silence before and after adds nothing.
        double energy = 0;
        for (const int16_t v : Output().left) energy += static_cast<double>(v) * v;
        levels.push_back(std::sqrt(energy));
    }
    ASSERT_GT(levels[0], 0.0);
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.05);
}

TEST_F(DiskAudio, BrokenFilesDoNotLoad) {
    WriteFile(dir_ / "broken.mid", std::string("MThd\0\0\0\6\0\1\0\1\0\0", 14));
    WriteFile(dir_ / "track01.wav", "RIFF....WAVEfmt ");
    auto audio = Open();
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->Load(Source::kMusic, dir_ / "broken.mid"));
    EXPECT_FALSE(audio->Load(Source::kCd, dir_ / "track01.wav"));
    EXPECT_FALSE(audio->Load(Source::kCd, dir_ / "missing.ogg"));
    // Playing what did not load is silence, not a crash.
    audio->Play(Source::kMusic, 0);
    audio->Play(Source::kCd, 0);
    audio->PlayWave(dir_ / "track01.wav", false);
}

// The device opens on a thread, started once the first picture is shown: calls made before the opening
// is over wait for nothing; the player that only keeps time takes them, and the device, when one opens,
// is asked the same again with the same times (the piece ends when the game was told), else the time
// keeper goes on (a piece still ends after its length there).
TEST(DeferredAudio, CallsMadeAtOnceGoWhereTheOpeningLed) {
    struct Case {
        const char* driver;
        bool device;
    };
    const Case cases[] = {{"dummy", true}, {"no-such-driver", false}};
    TempDir dir;
    WriteFile(dir / "piece.mid", MidiPiece(150));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnv driver("SDL_AUDIODRIVER", std::string(c.driver));
        p::sdl::DeferredAudio audio(p::sound::FindSoundFont("", ""), {});
        EXPECT_TRUE(audio.Load(Source::kMusic, dir / "piece.mid"));
        audio.Play(Source::kMusic, 1000);
        // Nothing has started the opening yet: the time keeper answers.
        EXPECT_EQ(audio.EndsAt(Source::kMusic), std::optional<uint32_t>(1150));
        audio.Start();
        EXPECT_EQ(audio.Device() != nullptr, c.device);
        if (!c.device) {
            EXPECT_FALSE(audio.TakeEnded(Source::kMusic, 1100));
            EXPECT_TRUE(audio.TakeEnded(Source::kMusic, 1150));
        }
        audio.Stop(Source::kMusic);
    }
}

}  // namespace
}  // namespace tavro::test

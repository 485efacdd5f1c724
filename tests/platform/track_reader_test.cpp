// Ripped tracks read a piece at a time in every format a rip comes in: written here through libsndfile
// itself, read back for their rate, length and loudness, and read again from the start.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

#include "platform/sound/simulated_audio.h"
#include "platform/sound/track_reader.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace s = platform::sound;

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.4;

bool WriteTone(const std::filesystem::path& file, int format, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    const int frames = rate / 2;
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<float>(kAmplitude * std::sin(2 * 3.14159265358979 * 440.0 * i / rate));
    }
    const sf_count_t written = sf_writef_float(out, samples.data(), frames);
    sf_close(out);
    return written == frames;
}

double ReadAllRms(s::TrackReader& reader, std::size_t* frames) {
    std::vector<int16_t> piece(4096 * static_cast<std::size_t>(reader.channels()));
    double sum = 0;
    *frames = 0;
    while (std::size_t got = reader.Read(piece)) {
        for (std::size_t i = 0; i < got * static_cast<std::size_t>(reader.channels()); ++i)
            sum += static_cast<double>(piece[i]) * piece[i];
        *frames += got;
    }
    return *frames ? std::sqrt(sum / static_cast<double>(*frames * 2)) : 0;
}

TEST(TrackReader, EveryFormatOfARipReadsWholeAndAgainFromItsStart) {
    struct Case {
        const char* name;
        int format;
        int rate = kRate;
    };
    const Case cases[] = {
        {"track01.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"track02.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"track03.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"track04.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"track05.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"track06.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        ASSERT_TRUE(WriteTone(file, c.format, c.rate)) << sf_strerror(nullptr);
        std::string why;
        std::optional<s::TrackReader> reader = s::TrackReader::Open(file, &why);
        ASSERT_TRUE(reader) << why;
        EXPECT_EQ(reader->channels(), 2);
        const int rate = reader->rate();
        EXPECT_EQ(rate, c.rate);
        std::size_t frames = 0;
        const double rms = ReadAllRms(*reader, &frames);
        const double seconds = static_cast<double>(frames) / rate;
        // Lossy coders add a little at either end.
        EXPECT_NEAR(seconds, 0.5, 0.06);
        EXPECT_NEAR(rms, 32767 * kAmplitude / std::sqrt(2.0), 32767 * kAmplitude * 0.08);
        ASSERT_TRUE(reader->Rewind());
        std::size_t again = 0;
        ReadAllRms(*reader, &again);
        EXPECT_EQ(again, frames);
    }
}

TEST(TrackReader, WhatIsNoAudioFileIsRefusedWithTheReason) {
    TempDir dir;
    WriteFile(dir / "notes.wav", "RIFF....WAVEfmt ");
    WriteFile(dir / "empty.flac", "");
    std::filesystem::create_directories(dir / "folder.wav");
    for (const char* name : {"notes.wav", "empty.flac", "folder.wav", "missing.ogg"}) {
        std::string why;
        EXPECT_FALSE(s::TrackReader::Open(dir / name, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}

// The player that only keeps time learns a track's length from the reader when the back end's decoders
// cannot tell it (here: none at all), so an Opus rip loops headless as it does in the window.
TEST(TrackReader, TheTimeKeeperPlaysAnOpusTrackForItsLength) {
    TempDir dir;
    ASSERT_TRUE(WriteTone(dir / "track02.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000));
    s::SimulatedAudio audio;
    ASSERT_TRUE(audio.Load(s::Source::kCd, dir / "track02.opus"));
    audio.Play(s::Source::kCd, 1000);
    const std::optional<uint32_t> ends = audio.EndsAt(s::Source::kCd);
    ASSERT_TRUE(ends);
    EXPECT_NEAR(static_cast<double>(*ends), 1500.0, 30.0);
}

}  // namespace
}  // namespace tavro::test

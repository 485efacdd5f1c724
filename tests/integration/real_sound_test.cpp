// The whole program in a real window with real sound: SDL's disk audio driver writes what the mixer
// plays into a file. A MIDI piece loops through FluidSynth, an effect sounds over it, the music fades out
// through the engine's own mixer gain and stops; then the output is silent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/golden_screen.h"
#include "platform/sound/sound_font.h"
#include "support/sample_game.h"
#include "support/sound_files.h"

namespace tavro::test {
namespace {

using golden::Script;

constexpr int kRate = 44100;

// The root mean square of the left channel from `from` to `to` seconds of 16-bit stereo.
double Rms(const std::string& raw, double from, double to) {
    const auto begin = static_cast<std::size_t>(from * kRate) * 4;
    const auto end = std::min(raw.size(), static_cast<std::size_t>(to * kRate) * 4);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = begin; i + 1 < end; i += 4, ++n) {
        const auto s =
            static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
        sum += static_cast<double>(s) * s;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

TEST(RealSound, MusicLoopsAnEffectSoundsAndTheFadeEndsInSilence) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!platform::sound::FindSoundFont("", "")) GTEST_SKIP() << "no SoundFont installed";
    Script s;
    s(Op::StartMusic, {s.Name("theme.mid")});
    s(Op::SoundEffect, {1, 1});
    s(Op::SetTimerImm, {0});
    const int loop = s.Here();
    s(Op::JumpWhileTimerImm, {75, loop});  // 1.2 s
    s.Set(1027, 1);
    s(Op::FadeOutMusic);
    s(Op::SetTimerImm, {0});
    const int after = s.Here();
    s(Op::JumpWhileTimerImm, {30, after});  // half a second of silence
    s(Op::End);
    SampleGame game(s.Words());
    golden::Place(game, "theme.mid", MidiPiece(400));
    golden::Place(game, "SE10001.WAV", WaveFileBytes(22050, 1, 22050 / 5, 12000));
    WriteFile(game.configFile(), ReadFile(game.configFile()) + "se=1\r\n");
    const auto dir = game.gameDir();
    const auto raw = dir / "out.raw";
    const auto trace = dir / "trace.jsonl";
    const std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    const std::string out =
        Capture("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() +
                "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw.string() + "' '" + engine +
                "' --windir '" + game.windir().string() + "' --scale 1 --until 10000 --trace '" +
                trace.string() + "' 2>/dev/null; echo exit=$?");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;

    const std::vector<std::string> lines = ReadLines(trace);
    int plays = 0;
    for (const std::string& line : EventsOf(lines, "mci")) {
        if (line.find("\"play music from 0 notify\"") != std::string::npos) ++plays;
    }
    // Three times before the fade, and on while it fades (about 0.45 s).
    EXPECT_GE(plays, 4);
    EXPECT_LE(plays, 6);
    EXPECT_EQ(EventsOf(lines, "wave").size(), 1u);
    // The stop before the first piece, 28 fade steps, the stop after them.
    EXPECT_EQ(EventsOf(lines, "volume").size(), 30u);

    const std::string sound = ReadFile(raw);
    const double seconds = static_cast<double>(sound.size()) / (4.0 * kRate);
    // 1.2 s of music, about 0.45 s of fade and 0.5 s of silence; the window's start and end come on top.
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 8.0);
    // Somewhere in the first second the music and the effect sound; the last 0.3 s are silent.
    double loudest = 0;
    for (double at = 0; at < 1.5; at += 0.1) loudest = std::max(loudest, Rms(sound, at, at + 0.1));
    EXPECT_GT(loudest, 300.0);
    EXPECT_LT(Rms(sound, seconds - 0.3, seconds), 5.0);
}

// While a box is open the CD track goes on repeating, as the notices reach the CD window from the box's
// own loop: the box stays two seconds over a track of 0.3 s.
TEST(RealSound, ACdTrackRepeatsUnderAnOpenBox) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
    Script s;
    s(Op::StartCdTrack, {2});
    s(Op::ErrorEnd, {7});
    SampleGame game(s.Words());
    golden::Place(game, "track02.wav", WaveFileBytes(kRate, 2, kRate * 3 / 10, 12000));
    const auto dir = game.gameDir();
    const auto raw = dir / "out.raw";
    const auto trace = dir / "trace.jsonl";
    const std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    // The box is answered with Return two seconds after the track began.
    const std::string out = Capture("cd '" + dir.string() + "' && (XDG_CONFIG_HOME='" + dir.string() +
                                    "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw.string() + "' '" +
                                    engine + "' --windir '" + game.windir().string() +
                                    "' --scale 1 --until 4000 --trace '" + trace.string() +
                                    "' 2>/dev/null & pid=$!; "
                                    "for i in $(seq 1 100); do grep -q CDAudio '" +
                                    trace.string() +
                                    "' 2>/dev/null && break; sleep 0.1; done; "
                                    "sleep 2; xdotool key Return; wait $pid; echo exit=$?)");
    EXPECT_NE(out.find("exit="), std::string::npos) << out;

    const std::vector<std::string> lines = ReadLines(trace);
    const std::vector<std::string> boxes = EventsOf(lines, "msgbox");
    ASSERT_EQ(boxes.size(), 1u) << out;
    // The box's event is written when it is answered.
    const int answered = std::stoi(boxes[0].substr(boxes[0].find("\"t\":") + 4));
    int plays = 0;
    for (const std::string& line : EventsOf(lines, "mci")) {
        if (line.find("\"play CDAudio from 2 to 3 notify\"") == std::string::npos) continue;
        if (std::stoi(line.substr(line.find("\"t\":") + 4)) < answered) ++plays;
    }
    EXPECT_GE(plays, 5) << "the box was answered at " << answered << " ms";

    // At least 1.5 s of the track sounded, not its first 0.3 s alone.
    const std::string sound = ReadFile(raw);
    const double seconds = static_cast<double>(sound.size()) / (4.0 * kRate);
    int loud = 0;
    for (double at = 0; at + 0.05 < seconds; at += 0.05) {
        if (Rms(sound, at, at + 0.05) > 3000) ++loud;
    }
    EXPECT_GE(loud, 30);
}

}  // namespace
}  // namespace tavro::test

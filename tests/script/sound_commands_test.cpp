// The sound commands on their own: the notices that loop music and CD, what a late notice does, the
// fade's passes and the device gains the volumes set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/windows.h"
#include "engine/sound/sound.h"
#include "platform/sound/simulated_audio.h"
#include "script_fixture.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace p = platform;

// The trace file set here is the one Sent() reads back. The CD folder is the same directory, so a
// test supplies a track by writing a file such as track07.wav into it.
p::Options Traced(const TempDir& dir) {
    p::Options options;
    options.traceFile = (dir / "trace.jsonl").string();
    options.cdDir = dir.path().string();
    return options;
}

// This fixture builds its own engine instead of using ScriptTest, because it needs a platform that
// writes a trace and has simulated sound devices behind it.
class SoundCommandsTest : public ::testing::Test {
  protected:
    SoundCommandsTest() : platform(Traced(dir)), engine(platform, false) {
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.config.auxDevices = 1;
        engine.config.midiDevices = 1;
        // No real window is made, so the handles are set by hand. They match the 1 and 2 that the
        // tests pass to WNDPROC and CWNDPROC.
        engine.shell.mainWindow = 1;
        engine.shell.cdWindow = 2;
    }

    // Writes one command at the start of the WorkBlock and rewinds to it, so calls can follow one
    // another in a test. The result is that of the single step.
    bool Run(Op op, std::initializer_list<int> operands = {}) {
        ScriptWords words;
        words(op, operands);
        std::memcpy(engine.blocks.workBlock.data(), words.bytes().data(), words.bytes().size());
        engine.script.scriptPos = 0;
        return ScriptStep(engine);
    }
    // The mci texts and volumes traced since the last call.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        std::vector<std::string> lines;
        const std::string text = ReadFile(dir / "trace.jsonl");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            // On a last line without a newline, end is npos. The length is then larger than what
            // is left, and substr stops at the end of the text.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        for (std::size_t i = seen; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            for (const char* key : {"\"cmd\":\"", "\"value\":\""}) {
                const std::size_t at = line.find(key);
                if (at == std::string::npos) continue;
                const std::size_t begin = at + std::strlen(key);
                sent.push_back(line.substr(begin, line.find('"', begin) - begin));
            }
        }
        // The whole trace is read each time, and this count is what keeps lines already returned
        // out of the next result.
        seen = lines.size();
        return sent;
    }
    // StartMusic with the name in the script's data area.
    bool RunScriptName(const std::string& name) {
        std::vector<uint8_t>& work = engine.blocks.workBlock;
        // The name starts one byte after the offset given as the operand, and the extra byte
        // copied is its terminator.
        std::memcpy(work.data() + 0x1001, name.c_str(), name.size() + 1);
        return Run(Op::StartMusic, {0x1000});
    }
    const p::sound::SimulatedAudio& Audio() {
        // The cast is to a reference, so another kind of audio throws instead of giving a null
        // pointer.
        return dynamic_cast<p::sound::SimulatedAudio&>(platform.audio());
    }

    // Members are built in this order and destroyed in reverse: the platform needs the directory
    // for its options, and the engine needs the platform.
    TempDir dir;
    RecordingPlatform platform;
    Engine engine;
    std::size_t seen = 0;
};

TEST_F(SoundCommandsTest, MusicNoticesLoopOnlyWhileTheMusicFlagIsSet) {
    WriteFile(dir / "m.mid", MidiPiece(1000));
    ASSERT_TRUE(RunScriptName((dir / "m.mid").string()));
    // Drops what the start itself sent, so the next check sees only the answer to the notice.
    Sent();
    WNDPROC(engine, 1, p::MM_MCINOTIFY, 1, 1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"play music from 0 notify"});
    ASSERT_TRUE(Run(Op::HaltMusic));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"stop music", "close music", "E000E000"}));
    EXPECT_FALSE(engine.sound.musicFlag);
    // In Windows a notice code of 1 means the piece ended and 4 that it was aborted. This one
    // arrives after the halt cleared musicFlag.
    WNDPROC(engine, 1, p::MM_MCINOTIFY, 4, 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SoundCommandsTest, ALateCdNoticeStartsNothingAndTheHaltKeepsTheVolume) {
    WriteFile(dir / "track07.wav", WaveOfMs(100));
    ASSERT_TRUE(Run(Op::StartCdTrack, {7}));
    EXPECT_EQ(Sent().back(), "play CDAudio from 7 to 8 notify");
    CWNDPROC(engine, 2, p::MM_MCINOTIFY, 1, 1);
    const std::vector<std::string> again = Sent();
    // The notice repeats a start of six traced entries, not just the play command.
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again.back(), "play CDAudio from 7 to 8 notify");
    ASSERT_TRUE(Run(Op::HaltCd));
    // Unlike HaltMusic, which ends with E000E000, halting the CD sends no volume.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"stop CDAudio", "close CDAudio"}));
    CWNDPROC(engine, 2, p::MM_MCINOTIFY, 4, 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(SoundCommandsTest, TrackNumbersAreSixteenBitNumbers) {
    // The end of the range is the track plus one: 32767 + 1 does not fit sixteen signed bits and
    // becomes -32768.
    ASSERT_TRUE(Run(Op::StartCdTrack, {0x7FFF}));
    EXPECT_EQ(engine.sound.cdPlayCommand, "play CDAudio from 32767 to -32768 notify");
}

TEST_F(SoundCommandsTest, FadeWaitsWithoutChangingAnythingBetweenSteps) {
    WriteFile(dir / "m.mid", MidiPiece(10000));
    ASSERT_TRUE(RunScriptName((dir / "m.mid").string()));
    // This variable sets the ticks between fade steps, here 3, which is why a waiting pass below
    // must see fadeTicks under 3.
    engine.script.vars[1027] = 3;
    Sent();
    ScriptWords words;
    words(Op::FadeOutMusic);
    std::memcpy(engine.blocks.workBlock.data(), words.bytes().data(), words.bytes().size());
    engine.script.scriptPos = 0;
    EXPECT_TRUE(ScriptStep(engine));  // phase 0 -> 1
    EXPECT_EQ(engine.script.volumeFadePhase, 1);
    int steps = 0;
    // The command keeps the script at position 0 until the fade is over. The limit of 200 ends the
    // test if it never is; 28 steps of 3 ticks need about 84 passes.
    for (int pass = 0; pass < 200 && engine.script.scriptPos == 0; ++pass) {
        const bool changed = ScriptStep(engine);
        // Nothing to do but wait: the step says so, and the loop may sleep.
        if (!changed) {
            EXPECT_LT(engine.shell.ticks.fadeTicks, 3);
        }
        // The pass that finishes the fade also reports a change, but it has put the phase back to
        // 0 and is not counted.
        if (changed && engine.script.volumeFadePhase != 0) ++steps;
        ++engine.shell.ticks.fadeTicks;
    }
    // Each step takes 0x800 off a channel, and 0xE000 / 0x800 is 28.
    EXPECT_EQ(steps, 28);
    EXPECT_EQ(engine.script.scriptPos, 2);
    EXPECT_EQ(engine.script.volumeFadePhase, 0);
    // The stop sets the normal volume, which is what the devices' gains end at.
    EXPECT_EQ(Audio().Gain(p::sound::Source::kMusic), (std::array<uint16_t, 2>{0xE000, 0xE000}));
    EXPECT_EQ(Audio().Gain(p::sound::Source::kCd), (std::array<uint16_t, 2>{0xE000, 0xE000}));
    EXPECT_FALSE(engine.sound.musicFlag);
}

TEST_F(SoundCommandsTest, FadeStepsLowerBothDeviceGains) {
    // Each half of the value is one channel's volume.
    engine.sound.currentVolume = 0x30003000;
    FadeStep(engine);
    EXPECT_EQ(Audio().Gain(p::sound::Source::kMusic), (std::array<uint16_t, 2>{0x3000, 0x3000}));
    // The step sends the current volume first and lowers it afterwards, so the devices are at
    // 0x3000 while the stored value is already 0x2800, ready for the next step.
    EXPECT_EQ(engine.sound.currentVolume, 0x28002800u);
    EXPECT_EQ(Sent(), std::vector<std::string>{"30003000"});
}

}  // namespace
}  // namespace tavro::test

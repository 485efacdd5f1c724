// The sound commands through the whole program, headless: the media control texts, the wave player's
// calls and the device volumes in the trace, in their order and at their times, with pieces and tracks
// that "play" for their real lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/golden_screen.h"
#include "support/sample_game.h"
#include "support/sound_files.h"

namespace tavro::test {
namespace {

using golden::Script;

// The value of a text field of a trace line.
std::string Field(const std::string& line, const std::string& key) {
    // The quotes and the colon belong to the needle, so asking for "t" cannot match inside "text"
    // or another longer key. A key that is not there gives an empty string.
    const std::string needle = "\"" + key + "\":";
    std::size_t at = line.find(needle);
    if (at == std::string::npos) return "";
    at += needle.size();
    // A value without quotes runs to the next comma or closing brace: in {"t":12,"ev":"mci"} the
    // key "t" gives 12. An array would be cut at its first comma.
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string value;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        // Dropping the backslash and copying the character after it keeps an escaped quote from
        // ending the value, so \" comes out as a plain quote.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

// One trace line boiled down to a time and a single string, so that a test can compare whole
// sequences as lists of strings and check the gaps between times apart from them.
struct SoundEvent {
    int t = 0;
    std::string what;  // "mci <cmd>", "volume <value>", "wave <file> <mode>", "msgbox <text>"
};

// Keeps the trace's order and drops the lines of other kinds, whose `what` stays empty. A line
// that is kept must carry a number in "t", since std::stoi throws on an empty string.
std::vector<SoundEvent> SoundEvents(const std::vector<std::string>& trace) {
    std::vector<SoundEvent> events;
    for (const std::string& line : trace) {
        const std::string ev = Field(line, "ev");
        std::string what;
        if (ev == "mci") what = "mci " + Field(line, "cmd");
        if (ev == "volume") what = "volume " + Field(line, "value");
        // A stop has an empty file name, and the blanks on both sides of it remain. That is why
        // the expected lists spell it "wave  stop" with two blanks.
        if (ev == "wave") what = "wave " + Field(line, "file") + " " + Field(line, "mode");
        if (ev == "msgbox") what = "msgbox " + Field(line, "text");
        if (!what.empty()) events.push_back({std::stoi(Field(line, "t")), what});
    }
    return events;
}

// Leaves out the times, for the tests that care about order alone or check the times by index
// afterwards.
std::vector<std::string> Whats(const std::vector<SoundEvent>& events) {
    std::vector<std::string> whats;
    for (const SoundEvent& e : events) whats.push_back(e.what);
    return whats;
}

// These three come as a unit, and not just at a halt: starting a piece is expected to send them
// before its open command, even when nothing has played yet. The volume is back at E000 in both
// halves afterwards.
const std::vector<std::string> kStopMusic = {"mci stop music", "mci close music", "volume E000E000"};
const std::string kPlayMusic = "mci play music from 0 notify";

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The volumes a fade sets from `from` down to one step above 0.
std::vector<std::string> FadeVolumes(uint32_t from) {
    std::vector<std::string> volumes;
    // The start must be a multiple of 0x0800, or the unsigned value would step past 0 and the loop
    // would not end. E000 gives 28 volumes (E000, D800 and so on down to 0800) and F000 gives 30.
    for (uint32_t v = from; v != 0; v -= 0x0800) {
        char text[32];
        std::snprintf(text, sizeof(text), "volume %04X%04X", v, v);
        volumes.emplace_back(text);
    }
    return volumes;
}

// Waits until V[0] ticks have gone by: the timer counts from 0 and the jump loops while it is at most
// the limit.
void WaitTicks(Script& s, int ticks) {
    s(Op::SetTimerImm, {0});
    // Taken after the timer is set, so the jump comes back to itself. With the timer command
    // inside the loop, the count would start again at 0 on every round and the wait would not end.
    const int loop = s.Here();
    s(Op::JumpWhileTimerImm, {ticks, loop});
}

// The script halts once but three stop groups are expected: one before each open and one for the
// halt. The second piece is started while the first, 5 seconds long, is still playing.
TEST(SoundRun, MusicStartedTwiceStopsAndClosesTheFirstPieceBeforeTheSecondOpens) {
    Script s;
    s(Op::StartMusic, {s.Name("one.mid")});
    s(Op::StartMusic, {s.Name("two.mid")});
    s(Op::HaltMusic);
    s(Op::End);
    SampleGame game(s.Words());
    golden::Place(game, "one.mid", MidiPiece(5000));
    golden::Place(game, "two.mid", MidiPiece(5000));
    RunResult r = game.Run({"--until", "3000"});
    EXPECT_EQ(Whats(SoundEvents(r.trace)), Join({kStopMusic,
                                                 {"mci open one.mid type sequencer alias music", kPlayMusic},
                                                 kStopMusic,
                                                 {"mci open two.mid type sequencer alias music", kPlayMusic},
                                                 kStopMusic}));
    EXPECT_EQ(EventsOf(r.trace, "exit").size(), 1u);
}

TEST(SoundRun, MusicFadeStepsEveryIntervalFromTheNormalVolumeThenStops) {
    for (int interval : {2, 4}) {
        Script s;
        s(Op::StartMusic, {s.Name("piece.mid")});
        // Variable 1027 holds the ticks between two fade steps, and it has to be set before the
        // fade command runs.
        s.Set(1027, interval);
        s(Op::FadeOutMusic);
        s(Op::End);
        SampleGame game(s.Words());
        golden::Place(game, "piece.mid", MidiPiece(10000));
        RunResult r = game.Run({"--until", "5000"});
        const std::vector<SoundEvent> events = SoundEvents(r.trace);
        // 28 steps from E000 to 0800; the step that reaches 0 ends the fade without setting it.
        EXPECT_EQ(Whats(events), Join({kStopMusic,
                                       {"mci open piece.mid type sequencer alias music", kPlayMusic},
                                       FadeVolumes(0xE000),
                                       kStopMusic}))
            << "interval " << interval;
        // Three events for the stop before the start, two for open and play, 28 volumes and three
        // for the final stop make 36. The volumes therefore sit at 5 to 32, and the checks below
        // index on that, so a wrong count has to end the test here.
        ASSERT_EQ(events.size(), 3u + 2u + 28u + 3u);
        // A step every `interval` ticks of 16 ms; the last one reaches 0, and the next pass stops the music.
        for (std::size_t i = 6; i < 5 + 28; ++i) {
            // An interval of 2 means 32 ms between neighbouring volumes and an interval of 4 means
            // 64 ms.
            EXPECT_EQ(events[i].t - events[i - 1].t, 16 * interval)
                << "interval " << interval << " step " << i;
        }
        // Index 32 is the last volume set, 0800, and index 33 the first stop command. At most 1 ms
        // may lie between them, so no further interval passes after the last volume.
        EXPECT_LE(events[5 + 28].t - events[4 + 28].t, 1);
        EXPECT_EQ(events.back().what, "volume E000E000");
    }
}

TEST(SoundRun, FadeBeforeAnyMusicStartsFromF000AndTakes30Steps) {
    Script s;
    s.Set(1027, 1);
    s(Op::FadeOutCd);
    s(Op::End);
    SampleGame game(s.Words());
    RunResult r = game.Run({"--until", "3000"});
    // No stop group comes first, because no music was started. The fade of the CD closes with the
    // CD's own stop and close, yet sets the same normal volume E000 as the music does.
    EXPECT_EQ(Whats(SoundEvents(r.trace)),
              Join({FadeVolumes(0xF000), {"mci stop CDAudio", "mci close CDAudio", "volume E000E000"}}));
    EXPECT_EQ(FadeVolumes(0xF000).size(), 30u);
}

// The events of one play of a track: the disc checks, then a play command that ends where the next
// track begins, so track 5 plays "from 5 to 6". Each repeat is expected to go through the checks
// again.
std::vector<std::string> CdPlay(int track, int discChecks = 5) {
    std::vector<std::string> events(discChecks, "mci status CDAudio media present");
    events.push_back("mci play CDAudio from " + std::to_string(track) + " to " + std::to_string(track + 1) +
                     " notify");
    return events;
}

TEST(SoundRun, CdTrackPlaysToTheStartOfTheNextAndLoopsUntilHalted) {
    Script s;
    s(Op::StartCdTrack, {5});
    WaitTicks(s, 75);  // 1.2 s: the 500 ms track plays three times
    s(Op::HaltCd);
    s(Op::End);
    SampleGame game(s.Words());
    golden::Place(game, "Track05.wav", WaveOfMs(500));
    golden::Place(game, "track06.wav", WaveOfMs(200));
    RunResult r = game.Run({"--until", "5000"});
    const std::vector<SoundEvent> events = SoundEvents(r.trace);
    EXPECT_EQ(Whats(events), Join({{"mci open CDAudio", "mci set  CDAudio time format tmsf"},
                                   CdPlay(5),
                                   CdPlay(5),
                                   CdPlay(5),
                                   {"mci stop CDAudio", "mci close CDAudio"}}));
    // Two opening events, three plays of six events each and two closing ones. The play command is
    // the last of its six, which puts the three of them at 7, 13 and 19.
    ASSERT_EQ(events.size(), 2u + 3 * 6 + 2);
    // Each repeat starts when the track has played for its length.
    EXPECT_EQ(events[13].t - events[7].t, 500);
    EXPECT_EQ(events[19].t - events[13].t, 500);
}

TEST(SoundRun, CdTrackFromAPlaylistInTheCdDirectory) {
    Script s;
    s(Op::StartCdTrack, {2});
    WaitTicks(s, 20);
    s(Op::HaltCd);
    s(Op::End);
    SampleGame game(s.Words());
    std::filesystem::create_directories(game.gameDir() / "rips");
    // The line number in the list is the track number, so track 2 is the second entry. The file on
    // disk is spelled in lower case, which makes the test cover the lookup without regard to case
    // too. The first entry has no file and does not get in the way.
    WriteFile(game.gameDir() / "rips" / "playlist.txt", "intro.wav\r\nTheme Song.WAV\r\n");
    WriteFile(game.gameDir() / "rips" / "theme song.wav", WaveOfMs(150));
    RunResult r = game.Run({"--until", "3000", "--cd-dir", (game.gameDir() / "rips").string()});
    const std::vector<std::string> whats = Whats(SoundEvents(r.trace));
    // 320 ms of a 150 ms track: three plays, no box.
    EXPECT_EQ(std::count(whats.begin(), whats.end(), "mci play CDAudio from 2 to 3 notify"), 3);
    EXPECT_TRUE(EventsOf(r.trace, "msgbox").empty());
}

TEST(SoundRun, NoDiscAsksToSetTheCdAtEachOfTheFiveChecksThenPlaysAnyway) {
    Script s;
    s(Op::StartCdTrack, {3});
    s(Op::HaltCd);
    s(Op::End);
    SampleGame game(s.Words());
    // No track file was placed, and this is what makes each of the five checks find no disc and
    // show the box.
    RunResult r = game.Run({"--until", "3000"});
    std::vector<std::string> expected = {"mci open CDAudio", "mci set  CDAudio time format tmsf"};
    for (int i = 0; i < 5; ++i) {
        expected.push_back("mci status CDAudio media present");
        expected.push_back("msgbox Please Set CD.");
    }
    expected.push_back("mci play CDAudio from 3 to 4 notify");
    expected.push_back("mci stop CDAudio");
    expected.push_back("mci close CDAudio");
    EXPECT_EQ(Whats(SoundEvents(r.trace)), expected);
    const std::vector<std::string> boxes = EventsOf(r.trace, "msgbox");
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(Field(boxes[0], "caption"), "TAVRO");
    EXPECT_EQ(Field(boxes[0], "icon"), "exclamation");
}

TEST(SoundRun, SoundEffectsOnceLoopedAndStoppedWithTheirBank) {
    struct Case {
        int se;
        std::vector<std::string> expected;
    };
    // The configured `se` value is the digit right after "se" in the file name and the effect's
    // number fills the last four: effect 345 gives se00345.wav with 0 and se20345.wav with 2.
    const Case cases[] = {
        {0,
         {"wave se00005.wav once", "wave se00005.wav loop", "wave  stop", "wave se00005.wav loop",
          "wave  stop", "wave se00345.wav once"}},
        {2,
         {"wave se20005.wav once", "wave se20005.wav loop", "wave  stop", "wave se20005.wav loop",
          "wave  stop", "wave se20345.wav once"}},
    };
    for (const Case& c : cases) {
        Script s;
        s(Op::SoundEffect, {5, 1});
        s(Op::SoundEffect, {5, 2});
        s(Op::SoundEffect, {0, 1});  // effect 0 stops
        s(Op::SoundEffect, {5, 7});  // any mode but 1 loops
        s(Op::SoundEffect, {5, 0});  // mode 0 stops
        // No file is placed for effect 345, yet its call is expected in the trace under its full
        // name.
        s(Op::SoundEffect, {345, 1});
        s(Op::End);
        SampleGame game(s.Words());
        WriteFile(game.configFile(), ReadFile(game.configFile()) + "se=" + std::to_string(c.se) + "\r\n");
        // Found without regard to case.
        golden::Place(game, c.se == 0 ? "SE00005.WAV" : "se20005.wav", WaveOfMs(100));
        RunResult r = game.Run({"--until", "2000"});
        EXPECT_EQ(Whats(SoundEvents(r.trace)), c.expected) << "se " << c.se;
    }
}

TEST(SoundRun, TheBoxOfACodeWithoutACommandNamesTheLastSoundFile) {
    Script s;
    s(Op::SoundEffect, {12, 1});
    s(Op::SoundEffect, {0, 1});  // a stop formats no name
    const int unknown = s.Here();
    s(Op::End);
    std::vector<uint16_t> words = s.Words();
    // Here() counts in bytes while the program is a list of 16-bit words, hence the division by 2.
    // The End command is overwritten with code 22, which has no command behind it.
    words[static_cast<std::size_t>(unknown / 2)] = 22;
    SampleGame game(words);
    RunResult r = game.Run({"--until", "2000"});
    // The warning, then the report that ends the run.
    const std::vector<std::string> boxes = EventsOf(r.trace, "msgbox");
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(Field(boxes[0], "text"), "se00012.wav");
    EXPECT_EQ(Field(boxes[0], "caption"), "TAVRO");
}

TEST(SoundRun, MusicLoopsAfterEachSimulatedEndAndEndWaitsForIt) {
    // End stays while the music plays; the program ends only when --until closes the window.
    Script s;
    s(Op::StartMusic, {s.Name("loop.mid")});
    s(Op::End);
    SampleGame game(s.Words());
    golden::Place(game, "loop.mid", MidiPiece(300));
    RunResult r = game.Run({"--until", "1000"});
    std::vector<int> plays;
    for (const SoundEvent& e : SoundEvents(r.trace)) {
        if (e.what == kPlayMusic) plays.push_back(e.t);
    }
    // The piece lasts 300 ms and the window closes at 1000, so the fifth play, due at 1200, is not
    // reached.
    ASSERT_EQ(plays.size(), 4u);  // at the start and after 300, 600 and 900 ms
    for (std::size_t i = 1; i < plays.size(); ++i) EXPECT_EQ(plays[i] - plays[i - 1], 300);
    const std::vector<std::string> exits = EventsOf(r.trace, "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_GE(std::stoi(Field(exits[0], "t")), 1000);
}

TEST(SoundRun, EndGoesOnOnceTheMusicIsHalted) {
    Script s;
    s(Op::StartMusic, {s.Name("loop.mid")});
    // Ten ticks are 160 ms, far less than the 3000 ms piece, so the halt comes while the music is
    // still playing.
    WaitTicks(s, 10);
    s(Op::HaltMusic);
    s(Op::End);
    SampleGame game(s.Words());
    golden::Place(game, "loop.mid", MidiPiece(3000));
    RunResult r = game.Run({"--until", "5000"});
    const std::vector<std::string> exits = EventsOf(r.trace, "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_LT(std::stoi(Field(exits[0], "t")), 1000);
}

TEST(SoundRun, APieceOfNoLengthDoesNotStarveTheScript) {
    // The script counts for a second (a command a pass) while a piece without any length loops.
    Script s;
    s(Op::StartMusic, {s.Name("empty.mid")});
    s(Op::SetTimerImm, {0});
    const int loop = s.Here();
    s(Op::AddImm, {1, 1});
    s(Op::JumpWhileTimerImm, {62, loop});
    s(Op::HaltMusic);
    s(Op::End);
    SampleGame game(s.Words());
    // Both tracks hold nothing but their end mark, which makes a valid piece whose length is 0.
    golden::Place(game, "empty.mid", MidiFile(1, 96, {{EndOfTrack()}, {EndOfTrack()}}));
    RunResult r = game.Run({"--until", "5000"});
    ASSERT_EQ(r.vars.size(), 1032u);
    // The loop is two commands long and runs for 62 ticks of 16 ms, just under a second. A count
    // above 450 thus means that more than 900 commands got their turn while the piece kept ending.
    EXPECT_GT(r.vars[1], 450);
    std::vector<std::string> whats = Whats(SoundEvents(r.trace));
    const auto plays = std::count(whats.begin(), whats.end(), kPlayMusic);
    // One play every 100 ms at the most.
    EXPECT_GE(plays, 5);
    EXPECT_LE(plays, 12);
}

TEST(SoundRun, MissingAndBrokenFilesAreSilenceAndTheGameGoesOn) {
    Script s;
    s(Op::StartMusic, {s.Name("missing.mid")});
    s(Op::HaltMusic);
    s(Op::StartMusic, {s.Name("broken.mid")});
    s(Op::HaltMusic);
    s(Op::SoundEffect, {9, 1});
    s(Op::StartCdTrack, {1});
    s(Op::HaltCd);
    // Comes after all the sound commands, so finding 77 at the end shows that none of the missing
    // or broken files stopped the script.
    s.Set(1, 77);
    s(Op::End);
    SampleGame game(s.Words());
    // Division 0; a format chunk cut short.
    golden::Place(game, "broken.mid", std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x00", 14));
    // The length is given because the text holds zero bytes. The 20 bytes end right after the
    // format chunk's header, which announces 16 bytes that do not follow.
    golden::Place(game, "track01.wav", std::string("RIFF\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00", 20));
    RunResult r = game.Run({"--until", "2000"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[1], 77);
}

}  // namespace
}  // namespace tavro::test

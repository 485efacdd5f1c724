// The demo game (games/demo/) played through by its recorded player (games/demo/demo.input) in each
// edition, headless, from a fresh copy of the built game: it must reach its end by itself, show the
// golden screens at the recorded moments and at the end, and write the trace it wrote before, with the
// sound commands in the order the story gives them.
//
// scripts/update-golden rewrites the screens (tests/golden/demo/<ID>-<moment>.bmp) and the traces
// (tests/golden/demo/<ID>-trace.jsonl). A golden trace that holds sound lines (`mci`, `wave`, `volume`)
// is compared line for line, times and all. One that holds none — written while the sound commands only
// stepped past their words — is compared without the times and without the run's sound lines, which are
// then held to the story's order of sound commands (kStoryOrder) instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/scoped_env.h"
#include "integration/golden_screen.h"
#include "support/sample_game.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

// The engine traces its sound commands: the golden traces hold them, a run without them fails, and they
// are compared line for line.
constexpr bool kSoundTraced = true;

struct Edition {
    const char* id;
    // The recorded moments compared with golden screens, and whose golden screen each is compared with
    // (the editions share pictures where they show the same thing).
    std::vector<std::pair<const char*, const char*>> shots;
};

const Edition kEditions[] = {
    {"VELE",
     {{"01-title", "VELE-01-title"},
      {"02-shore", "VELE-02-shore"},
      {"03-name-entry", "VELE-03-name-entry"},
      {"05-named", "VELE-05-named"},
      {"07-dissolve", "VELE-07-dissolve"},
      {"09-save-menu", "VELE-09-save-menu"},
      {"99-end", "VELE-99-end"}}},
    {"VELJ", {{"02-shore", "VELJ-02-shore"}, {"05-named", "VELJ-05-named"}, {"99-end", "VELE-99-end"}}},
    {"KWOE", {{"99-end", "KWOE-99-end"}}},
    {"KWOJ", {{"99-end", "KWOE-99-end"}}},
};

const fs::path kGame = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
const fs::path kSource = fs::path(TAVRO_SOURCE_DIR) / "games" / "demo";
const fs::path kGoldenDir = fs::path(TAVRO_SOURCE_DIR) / "tests" / "golden" / "demo";
constexpr int kUntilMs = 120000;

// The sound the story makes, in order, as trace lines hold it: ev and the text it carries. Other sound
// lines (volume steps, the disc checks) may come between.
const std::vector<std::pair<std::string, std::string>> kStoryOrder = {
    {"mci", "open theme.mid type sequencer alias music"},  // the title: the theme
    {"mci", "play music from 0 notify"},
    {"mci", "stop music"},  // the shore: the CD track instead, and a wave
    {"mci", "close music"},
    {"mci", "open CDAudio"},
    {"mci", "set  CDAudio time format tmsf"},
    {"mci", "play CDAudio from 2 to 3 notify"},
    {"wave", "se00002.wav once"},
    {"wave", "se00003.wav once"},  // the wood: steps, then the wind over and over, then quiet
    {"wave", "se00004.wav loop"},
    {"wave", " stop"},
    {"mci", "stop CDAudio"},  // the CD track faded out before the lamp room
    {"mci", "close CDAudio"},
    {"mci", "open theme.mid type sequencer alias music"},  // the lamp room: the theme again, the chime
    {"mci", "play music from 0 notify"},
    {"wave", "se00001.wav once"},
    {"mci", "stop music"},  // the theme faded out before the end
    {"mci", "close music"},
};

bool IsSoundLine(const std::string& line) {
    return line.find("\"ev\":\"mci\"") != std::string::npos ||
           line.find("\"ev\":\"wave\"") != std::string::npos ||
           line.find("\"ev\":\"volume\"") != std::string::npos;
}

std::string Field(const std::string& line, const std::string& key) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("\"" + key + "\":\"([^\"]*)\""))) return m[1];
    return {};
}

std::string WithoutTime(const std::string& line) {
    return std::regex_replace(line, std::regex("\"t\":\\d+,"), "");
}

struct Replay {
    TempDir temp;
    fs::path game;
    int exitCode = -1;
    std::vector<std::string> trace;  // without the `debug` lines
};

// Plays the edition from a copy of the built game with a configuration of its own, as a player would
// on a fresh installation.
void Play(const Edition& edition, Replay& replay) {
    replay.game = replay.temp / "game";
    const fs::path windir = replay.temp / "win";
    fs::create_directories(replay.game / "shots");
    fs::create_directories(replay.game / "save");
    fs::create_directories(windir);
    for (const auto& entry : fs::directory_iterator(kGame)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("LIB0.") || name.ends_with(".wav") || name.ends_with(".mid"))
            fs::copy_file(entry.path(), replay.game / name);
    }
    fs::copy_file(kGame / ("win-" + std::string(edition.id)) / "VELE.INI", windir / "VELE.INI");
    const fs::path trace = replay.temp / "trace.jsonl";
    replay.exitCode = RunEngineMain(
        {"--headless", "--windir", windir.string(), "--input", (kSource / "demo.input").string(), "--trace",
         trace.string(), "--until", std::to_string(kUntilMs), "--dump-screen",
         (replay.game / "shots" / "99-end.bmp").string()},
        replay.game);
    for (const std::string& line : ReadLines(trace)) {
        if (line.find("\"ev\":\"debug\"") == std::string::npos) replay.trace.push_back(line);
    }
}

void ExpectSoundInStoryOrder(const std::vector<std::string>& trace) {
    std::size_t next = 0;
    for (const std::string& line : trace) {
        if (next == kStoryOrder.size() || !IsSoundLine(line)) continue;
        const std::string ev = Field(line, "ev");
        const std::string what =
            ev == "wave" ? Field(line, "file") + " " + Field(line, "mode") : Field(line, "cmd");
        if (ev == kStoryOrder[next].first && what == kStoryOrder[next].second) ++next;
    }
    EXPECT_EQ(next, kStoryOrder.size())
        << "the sound stops following the story at " << kStoryOrder[next].first << " \""
        << kStoryOrder[next].second << "\"";
}

void ExpectGoldenTrace(const Edition& edition, const std::vector<std::string>& trace) {
    const fs::path golden = kGoldenDir / (std::string(edition.id) + "-trace.jsonl");
    if (golden::UpdatingGoldens()) {
        fs::create_directories(kGoldenDir);
        std::ofstream out(golden, std::ios::binary | std::ios::trunc);
        for (const std::string& line : trace) out << line << '\n';
        std::printf("wrote %s\n", golden.string().c_str());
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run scripts/update-golden";
    const std::vector<std::string> expected = ReadLines(golden);
    const bool runHasSound = std::any_of(trace.begin(), trace.end(), IsSoundLine);
    if (std::any_of(expected.begin(), expected.end(), IsSoundLine)) {
        EXPECT_EQ(trace, expected);
        return;
    }
    // A golden trace from before the sound: the rest must be the same events; the times move with the
    // length of the volume fades.
    std::vector<std::string> actual;
    std::vector<std::string> wanted;
    for (const std::string& line : trace) {
        if (!IsSoundLine(line)) actual.push_back(WithoutTime(line));
    }
    for (const std::string& line : expected) wanted.push_back(WithoutTime(line));
    EXPECT_EQ(actual, wanted);
    if (kSoundTraced) {
        EXPECT_TRUE(runHasSound) << "the run traced no sound";
    }
    if (runHasSound) ExpectSoundInStoryOrder(trace);
}

void PrintTo(const Edition& edition, std::ostream* out) {
    *out << edition.id;
}

class DemoReplay : public ::testing::TestWithParam<Edition> {};

// The name keeps "GoldenScreen" in front, so that scripts/update-golden rewrites these goldens too.
TEST_P(DemoReplay, ReachesItsEndWithTheGoldenScreensAndTrace) {
    const Edition& edition = GetParam();
    ASSERT_TRUE(fs::exists(kGame / "LIB0.LST")) << "the demo game is not built (target demo_game)";
    Replay replay;
    Play(edition, replay);
    EXPECT_EQ(replay.exitCode, 0);
    EXPECT_EQ(EventsOf(replay.trace, "msgbox"), std::vector<std::string>{});
    // The game ended itself: its End destroyed the window well before the recorded player's time ran out.
    ASSERT_FALSE(replay.trace.empty());
    const std::string& last = replay.trace.back();
    ASSERT_NE(last.find("\"ev\":\"exit\""), std::string::npos) << last;
    std::smatch t;
    ASSERT_TRUE(std::regex_search(last, t, std::regex("\"t\":(\\d+)")));
    EXPECT_LT(std::stoi(t[1]), 80000) << "the game did not reach its end while the player clicked";
    // The player's name from the name entry went into the configuration.
    const std::vector<std::string> profile = EventsOf(replay.trace, "profile");
    EXPECT_TRUE(std::any_of(profile.begin(), profile.end(), [](const std::string& line) {
        return line.find("\"key\":\"Name\",\"value\":\"Kai\"") != std::string::npos;
    })) << "the name entry stored no name";

    for (const auto& [shot, goldenName] : edition.shots) {
        SCOPED_TRACE(shot);
        const fs::path dump = replay.game / "shots" / (std::string(shot) + ".bmp");
        ASSERT_TRUE(fs::exists(dump)) << dump;
        // An edition that shares another's golden screen only compares with it.
        const std::string name = std::string("demo/") + goldenName;
        if (golden::UpdatingGoldens() && !std::string(goldenName).starts_with(edition.id)) continue;
        golden::ExpectGoldenScreen(name, dump);
    }
    ExpectGoldenTrace(edition, replay.trace);
}

// The demo shows every command a game can give, all but the two that only report a fault in the
// script (ErrorEnd, Halt): each is written somewhere in its sources.
TEST(DemoGame, UsesEveryCommand) {
    std::set<std::string> used;
    for (const char* file : {"begin.src", "lib.src", "story.src", "ending.src"}) {
        std::istringstream text(ReadFile(kSource / file));
        std::string line;
        while (std::getline(text, line)) {
            line = line.substr(0, line.find(';'));
            if (auto colon = line.find(':'); colon != std::string::npos && line.find('"') > colon)
                line = line.substr(colon + 1);
            std::istringstream words(line);
            std::string word;
            if (words >> word && FindCommand(word)) used.insert(word);
        }
    }
    for (const CommandInfo& command : kCommands) {
        const std::string name(command.name);
        if (name == "ErrorEnd" || name == "Halt") continue;
        EXPECT_TRUE(used.count(name)) << "the demo never gives " << name;
    }
}

// The demo played from its disc image (build/games/demo/demo.cue and demo.bin: the data track and the
// CD-audio track) reaches its end with the same trace, sound commands included, and the same screens as
// from its folder. The saves and the recorded screens go to folders of the test's own, for both runs.
TEST(DemoFromItsDiscImage, ReachesItsEndAsFromItsFolder) {
    if (!fs::exists(kGame / "demo.cue")) GTEST_SKIP() << "no disc image of the demo (genisoimage missing)";
    TempDir temp;
    ScopedEnv cache("XDG_CACHE_HOME", (temp / "cache").string());
    std::string input = ReadFile(kSource / "demo.input");
    const auto run = [&](const std::string& name, const fs::path& where, const fs::path& cwd) {
        const fs::path shots = temp / (name + "-shots");
        const fs::path windir = temp / (name + "-win");
        fs::create_directories(shots);
        fs::create_directories(windir);
        fs::create_directories(temp / (name + "-save"));
        std::string ini = ReadFile(kGame / "win-VELE" / "VELE.INI");
        ini = std::regex_replace(ini, std::regex("SaveDir=[^\r\n]*"),
                                 "SaveDir=" + (temp / (name + "-save")).string() + "/");
        WriteFile(windir / "VELE.INI", ini);
        WriteFile(temp / (name + ".input"),
                  std::regex_replace(input, std::regex(" dump shots/"), " dump " + shots.string() + "/"));
        const fs::path trace = temp / (name + ".jsonl");
        const int code = RunEngineMain(
            {"--headless", "--windir", windir.string(), "--input", (temp / (name + ".input")).string(),
             "--trace", trace.string(), "--until", std::to_string(kUntilMs), "--dump-screen",
             (shots / "99-end.bmp").string(), where.string()},
            cwd);
        EXPECT_EQ(code, 0) << name;
        std::vector<std::string> lines;
        for (const std::string& line : ReadLines(trace)) {
            if (line.find("\"ev\":\"debug\"") == std::string::npos) lines.push_back(line);
        }
        return std::make_pair(lines, shots);
    };
    const auto [folderTrace, folderShots] = run("folder", kGame, temp.path());
    const auto [imageTrace, imageShots] = run("image", kGame / "demo.cue", temp.path());
    ASSERT_FALSE(imageTrace.empty());
    EXPECT_NE(imageTrace.back().find("\"ev\":\"exit\""), std::string::npos);
    EXPECT_EQ(imageTrace, folderTrace);
    EXPECT_EQ(EventsOf(imageTrace, "msgbox"), std::vector<std::string>{});
    ExpectSoundInStoryOrder(imageTrace);
    int shots = 0;
    for (const auto& entry : fs::directory_iterator(folderShots)) {
        // The screen after the save shows the save's time of day, which differs between two runs.
        if (entry.path().filename() == "10-saved.bmp") continue;
        ++shots;
        EXPECT_EQ(ReadFile(imageShots / entry.path().filename()), ReadFile(entry.path()))
            << entry.path().filename();
    }
    EXPECT_GE(shots, 5);
}

INSTANTIATE_TEST_SUITE_P(GoldenScreen, DemoReplay, ::testing::ValuesIn(kEditions),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                             return std::string(info.param.id);
                         });

}  // namespace
}  // namespace tavro::test

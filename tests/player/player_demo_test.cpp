// The player's layer on the demo game, headless: quick states, the rewind, refused state files and
// skipping read text. Every comparison is made within the runs of one test (a picture after the layer
// acted against one taken earlier in the same play), so that the tests hold whatever the demo's own
// pictures become.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/player/state_file.h"
#include "support/sample_game.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";

// The demo's title menu, in client pixels: the pointer starts on the first option.
constexpr int kBeginY = 232;
constexpr int kContinueY = 272;
constexpr int kMenuX = 300;
// V[kArea] of the demo's scripts: the option taken at the title.
constexpr int kAreaVariable = 103;

struct Played {
    int exitCode = -1;
    std::vector<std::string> trace;  // without `debug` lines
    std::vector<int16_t> vars;
};

// The timeline's lines sorted by their times, lines of the same time in the order given.
std::string InTimeOrder(const std::string& timeline) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(timeline);
    for (std::string line; std::getline(in, line);) lines.emplace_back(std::stoi(line), line);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [t, line] : lines) out += line + "\n";
    return out;
}

// Clicks of the left button at each time (ms), as timeline lines.
std::string Clicks(std::initializer_list<int> times) {
    std::string out;
    for (int t : times)
        out += std::to_string(t) + " lbutton down\n" + std::to_string(t + 50) + " lbutton up\n";
    return out;
}

std::string Key(int t, const std::string& name) {
    return std::to_string(t) + " key " + name + " down\n" + std::to_string(t + 10) + " key " + name + " up\n";
}

// A press of a gamepad button, as timeline lines.
std::string Pad(int t, const std::string& button) {
    return std::to_string(t) + " pad " + button + " down\n" + std::to_string(t + 10) + " pad " + button +
           " up\n";
}

class PlayerDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kGame / "LIB0.LST")) << "the demo game is not built (target demo_game)";
        fs::create_directories(game_);
        fs::create_directories(windir_);
        for (const auto& entry : fs::directory_iterator(kGame)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("LIB0.") || name.ends_with(".wav") || name.ends_with(".mid"))
                fs::copy_file(entry.path(), game_ / name);
        }
        fs::copy_file(kGame / "win-VELE" / "VELE.INI", windir_ / "VELE.INI");
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        setenv("XDG_DATA_HOME", data_.string().c_str(), 1);
        if (const char* old = std::getenv("XDG_PICTURES_DIR")) oldPictures_ = old;
        setenv("XDG_PICTURES_DIR", pictures_.string().c_str(), 1);
    }
    void TearDown() override {
        if (oldDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        if (oldPictures_) {
            setenv("XDG_PICTURES_DIR", oldPictures_->c_str(), 1);
        } else {
            unsetenv("XDG_PICTURES_DIR");
        }
    }

    Played Play(const std::string& timeline, int untilMs) {
        const fs::path input = temp_ / "in.input";
        const fs::path trace = temp_ / "trace.jsonl";
        const fs::path vars = temp_ / "vars.bin";
        WriteFile(input, "0 caps on\n" + InTimeOrder(timeline));
        Played run;
        run.exitCode = RunEngineMain({"--headless", "--windir", windir_.string(), "--input", input.string(),
                                      "--trace", trace.string(), "--until", std::to_string(untilMs),
                                      "--dump-vars", vars.string(), "--settings", settings_.string()},
                                     game_);
        for (const std::string& line : ReadLines(trace)) {
            if (line.find("\"ev\":\"debug\"") == std::string::npos) run.trace.push_back(line);
        }
        const std::string bytes = ReadFile(vars);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            run.vars.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                    static_cast<uint8_t>(bytes[i + 1]) << 8));
        return run;
    }
    std::string Dump(int t, const std::string& name) const {
        return std::to_string(t) + " dump " + (temp_ / name).string() + "\n";
    }
    std::string Picture(const std::string& name) const { return ReadFile(temp_ / name); }
    fs::path StateFile(const std::string& name = "quick.state") const {
        return data_ / "tavro" / "states" / "VELE" / name;
    }

    TempDir temp_;
    fs::path game_ = temp_ / "game";
    fs::path windir_ = temp_ / "win";
    fs::path data_ = temp_ / "data";
    fs::path settings_ = temp_ / "config" / "tavro.ini";
    fs::path pictures_ = temp_ / "pictures";
    std::optional<std::string> oldDataHome_;
    std::optional<std::string> oldPictures_;
};

int TimeOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"t\":(\\d+)")) ? std::stoi(m[1]) : -1;
}

// The lines from `from` ms on, with their times made relative to it; the sound's lines are left out
// (a load starts the music again, so its later notices come at other times).
std::vector<std::string> LinesFrom(const std::vector<std::string>& trace, int from) {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
        const int t = TimeOf(line);
        if (t < from || line.find("\"ev\":\"mci\"") != std::string::npos ||
            line.find("\"ev\":\"volume\"") != std::string::npos ||
            line.find("\"ev\":\"wave\"") != std::string::npos ||
            line.find("\"ev\":\"state\"") != std::string::npos)
            continue;
        out.push_back(
            std::regex_replace(line, std::regex("\"t\":\\d+"), "\"t\":" + std::to_string(t - from)));
    }
    return out;
}

// The story from the title on: Begin, then the shore's first pages.
const std::string kOpening = Clicks({500, 900, 1300});
const std::string kLater = Clicks({1700, 2100, 2500, 2900, 3300});

TEST_F(PlayerDemo, QuickLoadShowsTheSavedMomentAndGoesOnAsFromTheSave) {
    // F3 at 1500, then more pages, F4 at 3500: the picture after the load is the one after the save, and
    // the same clicks after each give the same trace.
    const int save = 1500;
    const int load = 3500;
    const int shift = load - save;
    std::string afterSave;
    std::string afterLoad;
    for (int t : {1700, 2100, 2500, 2900, 3300}) {
        afterSave += Clicks({t});
        afterLoad += Clicks({t + shift});
    }
    const Played reference =
        Play(kOpening + Key(save, "F3") + Dump(save + 20, "saved.bmp") + afterSave, save + 2500);
    const Played loaded = Play(
        kOpening + Key(save, "F3") + kLater + Key(load, "F4") + Dump(load + 20, "loaded.bmp") + afterLoad,
        load + 2500);
    EXPECT_EQ(reference.exitCode, 0);
    EXPECT_EQ(loaded.exitCode, 0);
    ASSERT_TRUE(fs::exists(StateFile()));
    EXPECT_TRUE(Picture("saved.bmp") == Picture("loaded.bmp")) << "saved.bmp"
                                                               << " differs from "
                                                               << "loaded.bmp";
    const std::vector<std::string> states = EventsOf(loaded.trace, "state");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_NE(states[0].find("\"op\":\"save\",\"slot\":0,\"file\":\"" + StateFile().string() + "\""),
              std::string::npos)
        << states[0];
    EXPECT_NE(states[1].find("\"op\":\"load\",\"slot\":0"), std::string::npos) << states[1];
    EXPECT_EQ(LinesFrom(loaded.trace, load), LinesFrom(reference.trace, save));
    // The shore's CD track played at the save: the load starts it again from its beginning.
    bool cdAgain = false;
    for (const std::string& line : EventsOf(loaded.trace, "mci"))
        cdAgain |= TimeOf(line) == load && line.find("play CDAudio from 2 to 3 notify") != std::string::npos;
    EXPECT_TRUE(cdAgain);
    EXPECT_EQ(reference.vars, loaded.vars);
}

TEST_F(PlayerDemo, RewindShowsEarlierMomentsAndAnotherChoiceTakesTheOtherBranch) {
    // Each wait's picture is dumped just before the click that ends it; after two steps back the picture
    // is that of the wait two before the current one, and one step forward shows the next again.
    std::string timeline = Clicks({500, 900, 1300, 1700, 2100});
    for (int t : {1250, 1650, 2050}) timeline += Dump(t, "wait" + std::to_string(t) + ".bmp");
    // The keys and the wheel go back alike.
    timeline += Dump(2450, "now.bmp") + Key(2500, "PageUp") + Dump(2520, "back1.bmp") + "2600 wheel up\n" +
                Dump(2620, "back2.bmp") + "2700 wheel down\n" + Dump(2720, "forward.bmp");
    const Played run = Play(timeline, 3000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(EventsOf(run.trace, "state").size(), 3u);
    EXPECT_TRUE(Picture("back1.bmp") == Picture("wait2050.bmp")) << "back1.bmp"
                                                                 << " differs from "
                                                                 << "wait2050.bmp";
    EXPECT_TRUE(Picture("forward.bmp") == Picture("wait2050.bmp")) << "forward.bmp"
                                                                   << " differs from "
                                                                   << "wait2050.bmp";
    EXPECT_TRUE(Picture("back2.bmp") != Picture("back1.bmp")) << "back2.bmp"
                                                              << " is "
                                                              << "back1.bmp";

    // Back to the title's menu, then the other option: its branch, not the one first taken.
    const std::string title = Clicks({500}) + Dump(450, "title.bmp");
    const Played begun = Play(title + Clicks({900, 1300}), 1800);
    const Played other =
        Play(title + Clicks({900, 1300}) + Key(1400, "PageUp") + Key(1420, "PageUp") + Key(1440, "PageUp") +
                 Dump(1600, "rewound.bmp") + "1650 move " + std::to_string(kMenuX) + " " +
                 std::to_string(kContinueY) + "\n" + Clicks({1700}),
             2200);
    ASSERT_GT(begun.vars.size(), std::size_t{kAreaVariable});
    ASSERT_GT(other.vars.size(), std::size_t{kAreaVariable});
    EXPECT_TRUE(Picture("rewound.bmp") == Picture("title.bmp")) << "rewound.bmp"
                                                                << " differs from "
                                                                << "title.bmp";
    EXPECT_NE(begun.vars[kAreaVariable], other.vars[kAreaVariable]);
    // Back at the menu the pointer is kept in its area again, as the choice had it.
    bool clippedAgain = false;
    for (const std::string& line : EventsOf(other.trace, "clip"))
        clippedAgain |=
            TimeOf(line) >= 1400 && TimeOf(line) <= 1450 && line.find("null") == std::string::npos;
    EXPECT_TRUE(clippedAgain);
    (void)kBeginY;
}

// A state file changed as each case says is refused with one line, and the game goes on as it was.
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
};

void FixChecksum(std::string& bytes) {
    const std::size_t body = bytes.size() - 4;
    const uint32_t crc = Crc32({reinterpret_cast<const uint8_t*>(bytes.data()), body});
    for (int i = 0; i < 4; ++i) bytes[body + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

const Damage kDamages[] = {
    {"FlippedByte", [](std::string& b) { b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10); }},
    {"FlippedThumbnail", [](std::string& b) { b[200] = static_cast<char>(b[200] ^ 1); }},
    {"Truncated", [](std::string& b) { b.resize(b.size() - 100); }},
    {"CutToTheHeader", [](std::string& b) { b.resize(1000); }},
    {"Oversized", [](std::string& b) { b += std::string(4096, 'x'); }},
    {"OtherVersion",
     [](std::string& b) {
         b[8] = 2;
         FixChecksum(b);
     }},
    {"OtherGame",
     [](std::string& b) {
         b[28 + 3] = 'J';
         FixChecksum(b);
     }},
    {"OtherFolder",
     [](std::string& b) {
         b[44] = static_cast<char>(b[44] ^ 0x55);
         FixChecksum(b);
     }},
    {"BrokenMoment",
     [](std::string& b) {
         b[kStateHeaderSize + 20] = static_cast<char>(b[kStateHeaderSize + 20] ^ 0xFF);
         FixChecksum(b);
     }},
};

TEST_F(PlayerDemo, DamagedOrForeignStatesAreRefusedAndNothingChanges) {
    // A state saved at the title, then each damaged copy loaded on the shore.
    Play(Key(450, "F3"), 600);
    ASSERT_TRUE(fs::exists(StateFile()));
    const std::string good = ReadFile(StateFile());
    // The same play without the load, for what the screen shows after it.
    fs::remove(StateFile());
    Play(kOpening + Key(1650, "F4") + Dump(1700, "unchanged.bmp"), 1800);
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        std::string bytes = good;
        damage.apply(bytes);
        WriteFile(StateFile(), bytes);
        const Played run = Play(kOpening + Key(1650, "F4") + Dump(1700, "after.bmp"), 1800);
        EXPECT_EQ(run.exitCode, 0);
        const std::vector<std::string> states = EventsOf(run.trace, "state");
        ASSERT_EQ(states.size(), 1u);
        EXPECT_NE(states[0].find("\"op\":\"refused\",\"slot\":0"), std::string::npos) << states[0];
        EXPECT_TRUE(Picture("unchanged.bmp") == Picture("after.bmp"))
            << "the refused load changed the picture";
    }
    // The good one still loads.
    WriteFile(StateFile(), good);
    const Played run = Play(kOpening + Key(1650, "F4"), 1800);
    EXPECT_NE(EventsOf(run.trace, "state").at(0).find("\"op\":\"load\""), std::string::npos);
}

TEST_F(PlayerDemo, AStateFolderThatIsALinkIsNotWrittenThrough) {
    const fs::path elsewhere = temp_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(data_ / "tavro" / "states");
    fs::create_symlink(elsewhere, data_ / "tavro" / "states" / "VELE");
    const Played run = Play(Key(450, "F3") + Clicks({500, 900}), 1200);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    const std::vector<std::string> states = EventsOf(run.trace, "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("\"op\":\"refused\""), std::string::npos);
}

TEST_F(PlayerDemo, SkipRunsThroughTextReadBeforeAndStopsAtTheFirstUnreadPage) {
    // The first play reads the title and the shore's first pages; the second takes the menu's option and
    // skips, and comes to rest where the first play stopped reading.
    const Played first = Play(kOpening + Clicks({1700, 2100}) + Dump(2450, "unread.bmp"), 2500);
    EXPECT_EQ(first.exitCode, 0);
    ASSERT_TRUE(fs::exists(data_ / "tavro" / "read" / "VELE"));
    const Played second = Play(Clicks({500}) + Key(700, "Tab") + Dump(2400, "stopped.bmp"), 2500);
    const std::vector<std::string> modes = EventsOf(second.trace, "mode");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_NE(modes[0].find("\"name\":\"skip\",\"on\":true"), std::string::npos) << modes[0];
    EXPECT_NE(modes[1].find("\"name\":\"skip\",\"on\":false"), std::string::npos) << modes[1];
    EXPECT_TRUE(Picture("stopped.bmp") == Picture("unread.bmp")) << "stopped.bmp"
                                                                 << " differs from "
                                                                 << "unread.bmp";
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

TEST_F(PlayerDemo, HistoryShowsTheEarlierPagesAndClosingGivesThePictureBack) {
    // Pages of the shore read, then the history over the picture: it differs from the picture, scrolling
    // moves it, and a key closes it with the picture as it was; the game was held meanwhile.
    const std::string read = kOpening + Clicks({1700, 2100});
    const Played run = Play(read + Dump(2400, "before.bmp") + Key(2450, "F2") + Dump(2500, "history.bmp") +
                                "2550 wheel up\n" + Dump(2600, "scrolled.bmp") + Key(2650, "Space") +
                                Dump(2700, "after.bmp"),
                            2800);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> history = EventsOf(run.trace, "history");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_NE(history[0].find("\"op\":\"open\""), std::string::npos);
    EXPECT_NE(history[1].find("\"op\":\"close\""), std::string::npos);
    EXPECT_TRUE(Picture("history.bmp") != Picture("before.bmp"));
    EXPECT_TRUE(Picture("after.bmp") == Picture("before.bmp")) << "closing the history left its picture";
    // The key that closed the history did not reach the game: a run without any of it reads the same.
    const Played plain = Play(read + Dump(2700, "plain.bmp"), 2800);
    EXPECT_TRUE(Picture("plain.bmp") == Picture("after.bmp"));
    EXPECT_EQ(plain.vars, run.vars);
    // The wheel moved the pages: the newest lines went out of view below.
    EXPECT_TRUE(Picture("scrolled.bmp") != Picture("history.bmp"));
}

TEST_F(PlayerDemo, StateBrowserSavesLoadsAndDeletesSlots) {
    // Shift+F3 on the shore, slot 2 by the arrow key, Return: saved there; later Shift+F4, slot 2 by the
    // mouse: the shore's moment again; then Shift+F4, which opens on the slot last chosen, and Delete.
    std::string timeline = kOpening + Dump(1610, "shore.bmp") + "1600 key Shift down\n" + Key(1610, "F3") +
                           "1630 key Shift up\n" + Key(1650, "Right") + Key(1700, "Return") + kLater +
                           "3600 key Shift down\n" + Key(3610, "F4") + "3630 key Shift up\n" +
                           "3650 move 400 60\n" + Clicks({3700}) + Dump(3701, "loaded.bmp") +
                           "3800 key Shift down\n" + Key(3810, "F4") + "3830 key Shift up\n" +
                           Key(3900, "Delete") + Key(3950, "Escape");
    const Played run = Play(timeline, 4100);
    const std::vector<std::string> states = EventsOf(run.trace, "state");
    ASSERT_EQ(states.size(), 3u);
    EXPECT_NE(states[0].find("\"op\":\"save\",\"slot\":2"), std::string::npos) << states[0];
    EXPECT_NE(states[1].find("\"op\":\"load\",\"slot\":2"), std::string::npos) << states[1];
    EXPECT_NE(states[2].find("\"op\":\"delete\",\"slot\":2"), std::string::npos) << states[2];
    EXPECT_FALSE(fs::exists(StateFile("slot02.state")));
    EXPECT_TRUE(Picture("loaded.bmp") == Picture("shore.bmp")) << "the slot's moment is not what was saved";
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

TEST_F(PlayerDemo, AutoAdvanceGoesOnByItself) {
    // Auto-advance from the title on: after the menu's choice the shore's pages go on with no click,
    // where a play without it stays at the first.
    const std::string begin = Key(300, "F11") + Clicks({500});
    const Played still = Play(Clicks({500}) + Dump(9000, "still.bmp"), 9100);
    const Played run = Play(begin + Dump(9000, "auto.bmp"), 9100);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> modes = EventsOf(run.trace, "mode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_NE(modes[0].find("\"name\":\"auto\",\"on\":true"), std::string::npos) << modes[0];
    EXPECT_TRUE(Picture("auto.bmp") != Picture("still.bmp"));
    (void)still;
}

// The delay of the auto-advance comes from the settings: with none the shore's first page has gone on by
// 8 s, with ten seconds it is still there; the page's row changes it by half seconds.
TEST_F(PlayerDemo, TheAutoAdvanceDelayIsTheSettingsOne) {
    const std::string begin = Key(300, "F11") + Clicks({500}) + Dump(8000, "auto.bmp");
    Play(Clicks({500}) + Dump(8000, "still.bmp"), 8100);
    fs::create_directories(settings_.parent_path());
    for (const int delay : {0, 10000}) {
        SCOPED_TRACE(delay);
        WriteFile(settings_, "[Player]\nAutoAdvanceDelay=" + std::to_string(delay) + "\n");
        const Played run = Play(begin, 8100);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Picture("auto.bmp") == Picture("still.bmp"), delay == 10000);
    }
    WriteFile(settings_, "");
    const Played changed =
        Play(kOpening + Key(1500, "F1") + Key(1510, "Up") + Key(1520, "Up") + Key(1540, "Up") +
                 Key(1560, "Up") + Key(1580, "Return") + Key(1600, "Up") + Key(1620, "Up") +
                 Key(1640, "Left") + Key(1660, "Left") + Key(1680, "Left"),
             2000);
    const std::vector<std::string> settings = EventsOf(changed.trace, "setting");
    ASSERT_EQ(settings.size(), 2u) << ::testing::PrintToString(settings);
    EXPECT_NE(settings[0].find(R"("name":"AutoAdvanceDelay","value":500)"), std::string::npos) << settings[0];
    EXPECT_NE(settings[1].find(R"("name":"AutoAdvanceDelay","value":0)"), std::string::npos) << settings[1];
}

TEST_F(PlayerDemo, AStateFolderThatCannotBeMadeIsSaidAndTheGameGoesOn) {
    // A file where the game's state folder would be: no state is saved, the quick load finds none, and
    // the game plays on as without the keys.
    fs::create_directories(data_ / "tavro" / "states");
    WriteFile(data_ / "tavro" / "states" / "VELE", "not a folder");
    const Played run =
        Play(Key(450, "F3") + Clicks({500, 900}) + Key(1000, "F4") + Dump(1200, "keys.bmp"), 1300);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> states = EventsOf(run.trace, "state");
    ASSERT_EQ(states.size(), 2u);
    for (const std::string& line : states)
        EXPECT_NE(line.find("\"op\":\"refused\""), std::string::npos) << line;
    const Played plain = Play(Clicks({500, 900}) + Dump(1200, "plain.bmp"), 1300);
    EXPECT_TRUE(Picture("keys.bmp") == Picture("plain.bmp"));
    EXPECT_EQ(ReadFile(data_ / "tavro" / "states" / "VELE"), "not a folder");
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

TEST_F(PlayerDemo, BackAndForwardAtTheNameEntryKeepsItsEditControl) {
    // At the name entry, a step back to the page before it and forward again: the edit control is there
    // with the keyboard, takes the name typed, and the accept button stores it.
    const std::string toName = kOpening + Clicks({1700, 2100, 2500, 2900, 3300, 3700});
    const std::string name =
        Key(3900, "PageUp") + Key(4000, "PageDown") + "4100 type Bo\n4150 move 270 215\n" + Clicks({4200});
    const Played run = Play(toName + name, 4600);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> states = EventsOf(run.trace, "state");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_NE(states[0].find("\"op\":\"rewind\""), std::string::npos);
    EXPECT_NE(states[1].find("\"op\":\"forward\""), std::string::npos);
    const std::vector<std::string> profile = EventsOf(run.trace, "profile");
    EXPECT_TRUE(std::any_of(profile.begin(), profile.end(), [](const std::string& line) {
        return line.find("\"key\":\"Name\",\"value\":\"Bo\"") != std::string::npos;
    })) << "the name typed after going forward was not stored";
}

// The lines without the menu's own.
std::vector<std::string> WithoutMenu(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return l.find("\"ev\":\"menu\"") != std::string::npos; });
    return lines;
}

TEST_F(PlayerDemo, TheMenuHoldsTheGameAndClosingGivesThePictureBack) {
    // F1 while the shore's first page is typed, open for a second: everything the game does after it
    // comes as much later as the menu was open, and its picture is the one the menu covered.
    const int open = 1400;
    const int shut = 2400;
    std::string later;
    std::string laterShifted;
    for (int t : {1700, 2100, 2500}) {
        later += Clicks({t});
        laterShifted += Clicks({t + shut - open});
    }
    const Played reference = Play(kOpening + Dump(open + 5, "plain.bmp") + later, open + 1500);
    const Played menu =
        Play(kOpening + Dump(open - 10, "before.bmp") + Key(open, "F1") + Dump(open + 500, "menu.bmp") +
                 Key(shut, "Escape") + Dump(shut + 5, "after.bmp") + laterShifted,
             shut + 1500);
    EXPECT_EQ(menu.exitCode, 0);
    const std::vector<std::string> events = EventsOf(menu.trace, "menu");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("\"op\":\"open\""), std::string::npos) << events[0];
    EXPECT_EQ(TimeOf(events[0]), open);
    EXPECT_NE(events[1].find("\"op\":\"close\""), std::string::npos) << events[1];
    EXPECT_EQ(TimeOf(events[1]), shut);
    EXPECT_TRUE(Picture("menu.bmp") != Picture("before.bmp"));
    EXPECT_TRUE(Picture("after.bmp") == Picture("plain.bmp")) << "closing the menu left its picture";
    EXPECT_EQ(WithoutMenu(LinesFrom(menu.trace, shut)), LinesFrom(reference.trace, open));
    EXPECT_EQ(reference.vars, menu.vars);
}

TEST_F(PlayerDemo, TheMenusItemsDoWhatTheySayByKeysAndByTheMouse) {
    struct Case {
        const char* what;
        std::string keys;                 // after F1 at 1500
        std::vector<std::string> menu;    // the menu's events after its opening
        std::vector<std::string> others;  // the layer's events these bring, each in the trace
    };
    // The menu's items from the top, 26 dots apart, in client pixels: Resume is at y 89.
    const auto at = [](int index) { return 89 + 26 * index; };
    const std::vector<Case> cases = {
        {"Resume by Return",
         Key(1600, "Return"),
         {"\"op\":\"item\",\"item\":\"resume\"", "\"op\":\"close\""},
         {}},
        {"Skip by the arrows and Return",
         Key(1600, "Down") + Key(1620, "Down") + Key(1640, "Down") + Key(1660, "Down") + Key(1700, "Return"),
         {"\"op\":\"item\",\"item\":\"skip\"", "\"op\":\"close\""},
         {"\"ev\":\"mode\",\"name\":\"skip\",\"on\":true"}},
        {"Auto-advance by Right, the menu staying",
         Key(1600, "Down") + Key(1620, "Down") + Key(1640, "Down") + Key(1660, "Down") + Key(1680, "Down") +
             Key(1700, "Right") + Key(1800, "Escape"),
         {"\"op\":\"close\""},
         {"\"ev\":\"mode\",\"name\":\"auto\",\"on\":true"}},
        {"Speak text by Right, which says so and then reads the items",
         Key(1600, "Down") + Key(1620, "Down") + Key(1640, "Down") + Key(1660, "Down") + Key(1680, "Down") +
             Key(1700, "Down") + Key(1720, "Right") + Key(1750, "Up") + Key(1800, "Escape"),
         {"\"op\":\"close\""},
         {"\"ev\":\"speak\",\"text\":\"Speak text, on\"", "\"ev\":\"speak\",\"text\":\"Auto-advance, off\""}},
        {"Speak text by Return",
         Key(1600, "Down") + Key(1620, "Down") + Key(1640, "Down") + Key(1660, "Down") + Key(1680, "Down") +
             Key(1700, "Down") + Key(1720, "Return") + Clicks({1900}),
         {"\"op\":\"item\",\"item\":\"speech\"", "\"op\":\"close\""},
         {"\"ev\":\"speak\",\"text\":\"The sea had gone"}},
        {"the history by the mouse",
         "1600 move 300 " + std::to_string(at(3)) + "\n" + Clicks({1650}) + Key(1800, "Escape"),
         {"\"op\":\"item\",\"item\":\"history\"", "\"op\":\"close\""},
         {"\"ev\":\"history\",\"op\":\"open\"", "\"ev\":\"history\",\"op\":\"close\""}},
        {"the keys' page and back, then the right button",
         Key(1600, "Up") + Key(1620, "Up") + Key(1700, "Return") + Key(1800, "Space") +
             "1900 rbutton down\n1950 rbutton up\n",
         {"\"op\":\"item\",\"item\":\"keys\"", "\"op\":\"close\""},
         {}},
        {"Quit answered No, then Escape",
         Key(1600, "Up") + Key(1700, "Return") + Key(1800, "Return") + Key(1900, "Escape"),
         {"\"op\":\"item\",\"item\":\"quit\"", "\"op\":\"close\""},
         {}},
        {"Screenshot by the arrows and Return",
         Key(1600, "Up") + Key(1620, "Up") + Key(1640, "Up") + Key(1700, "Return"),
         {"\"op\":\"item\",\"item\":\"screenshot\"", "\"op\":\"close\""},
         {"\"ev\":\"screenshot\",\"file\":\""}},
        {"Save state opens the browser",
         Key(1600, "Down") + Key(1620, "Return") + Key(1800, "Escape"),
         {"\"op\":\"item\",\"item\":\"save\"", "\"op\":\"close\""},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played run = Play(kOpening + Key(1500, "F1") + c.keys, 2500);
        EXPECT_EQ(run.exitCode, 0);
        std::vector<std::string> events = EventsOf(run.trace, "menu");
        ASSERT_EQ(events.size(), c.menu.size() + 1);
        EXPECT_NE(events[0].find("\"op\":\"open\""), std::string::npos);
        for (std::size_t i = 0; i < c.menu.size(); ++i)
            EXPECT_NE(events[i + 1].find(c.menu[i]), std::string::npos) << events[i + 1];
        for (const std::string& other : c.others) {
            EXPECT_TRUE(std::any_of(run.trace.begin(), run.trace.end(), [&](const std::string& l) {
                return l.find(other) != std::string::npos;
            })) << other;
        }
        // The game went on afterwards: the run lasted to its end.
        EXPECT_GE(TimeOf(run.trace.back()), 2400);
    }
}

TEST_F(PlayerDemo, QuitFromTheMenuAsksAndEndsTheGameAsClosingTheWindow) {
    const Played run = Play(kOpening + Key(1500, "F1") + Key(1600, "Up") + Key(1700, "Return") +
                                Key(1800, "Left") + Key(1900, "Return"),
                            5000);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> events = EventsOf(run.trace, "menu");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NE(events[1].find("\"item\":\"quit\""), std::string::npos) << events[1];
    EXPECT_NE(events[2].find("\"item\":\"quit-yes\""), std::string::npos) << events[2];
    EXPECT_NE(events[3].find("\"op\":\"close\""), std::string::npos) << events[3];
    EXPECT_LT(TimeOf(run.trace.back()), 2500) << "the game went on after Quit";
}

// The settings page: Settings is the eighth item (four up from the top, around); its rows, 26 dots apart,
// start with the music at y 123, and each row's arrows lower (x 380-403) and raise (x 498-521) it.
const std::string kToSettings = Key(1500, "F1") + Key(1510, "Up") + Key(1520, "Up") + Key(1540, "Up") +
                                Key(1560, "Up") + Key(1580, "Return");

TEST_F(PlayerDemo, SettingsAreWrittenAndReadAtTheNextStart) {
    // Music 100 -> 50 by Left, the CD one step lower by the mouse, mute in the background on by Right.
    std::string keys;
    for (int i = 0; i < 5; ++i) keys += Key(1600 + 20 * i, "Left");
    keys += "1720 move 390 160\n" + Clicks({1740});
    keys += Key(1800, "Down") + Key(1820, "Down") + Key(1860, "Right") + Key(1880, "Right");
    keys += Key(1900, "Escape") + Key(1920, "Escape");
    // With no settings file and no menu, the trace has none of the layer's events.
    const Played plain = Play(kOpening, 2500);
    EXPECT_TRUE(EventsOf(plain.trace, "setting").empty());
    EXPECT_TRUE(EventsOf(plain.trace, "menu").empty());
    EXPECT_FALSE(fs::exists(settings_));
    const Played changed = Play(kOpening + kToSettings + keys, 2500);
    EXPECT_EQ(changed.exitCode, 0);
    const std::vector<std::string> expected = {
        R"("name":"MusicVolume","value":90)",     R"("name":"MusicVolume","value":80)",
        R"("name":"MusicVolume","value":70)",     R"("name":"MusicVolume","value":60)",
        R"("name":"MusicVolume","value":50)",     R"("name":"CdVolume","value":90)",
        R"("name":"MuteInBackground","value":1)",
    };
    std::vector<std::string> settings = EventsOf(changed.trace, "setting");
    ASSERT_EQ(settings.size(), expected.size()) << ::testing::PrintToString(settings);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(settings[i].find(expected[i]), std::string::npos) << settings[i];
    const std::vector<std::string> menu = EventsOf(changed.trace, "menu");
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_NE(menu[1].find(R"("item":"settings")"), std::string::npos) << menu[1];
    EXPECT_NE(menu[2].find(R"("op":"close")"), std::string::npos) << menu[2];
    const std::string file = ReadFile(settings_);
    EXPECT_NE(file.find("MusicVolume=50"), std::string::npos) << file;
    EXPECT_NE(file.find("CdVolume=90"), std::string::npos) << file;
    // The next start reads them, each a `setting` event at the start.
    const Played next = Play(kOpening, 1500);
    settings = EventsOf(next.trace, "setting");
    for (const char* read :
         {R"("name":"MusicVolume","value":50)", R"("name":"CdVolume","value":90)",
          R"("name":"EffectsVolume","value":100)", R"("name":"MuteInBackground","value":1)"}) {
        EXPECT_TRUE(std::any_of(settings.begin(), settings.end(), [&](const std::string& l) {
            return l.find(read) != std::string::npos && TimeOf(l) == 0;
        })) << read;
    }
}

TEST_F(PlayerDemo, ADamagedSettingsFileGivesTheDefaultsAndOneLine) {
    fs::create_directories(settings_.parent_path());
    WriteFile(settings_, "[Sound]\nMusicVolume=300\nEffectsVolume=40\nLoud=1\n");
    testing::internal::CaptureStderr();
    const Played run = Play(kOpening + kToSettings + Key(1600, "Left"), 2000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(settings_.string()), std::string::npos) << err;
    // What could be read is kept; the music has its default, so Left lowers it from 100.
    const std::vector<std::string> settings = EventsOf(run.trace, "setting");
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_NE(settings[0].find(R"("name":"EffectsVolume","value":40)"), std::string::npos) << settings[0];
    EXPECT_NE(settings[1].find(R"("name":"MusicVolume","value":90)"), std::string::npos) << settings[1];
    // A binary file: the defaults, one line, and the file is left as it was.
    const std::string binary("\x7f\x45LF\0\0\x01[Sound]\nMusicVolume=20\n", 27);
    WriteFile(settings_, binary);
    testing::internal::CaptureStderr();
    const Played other = Play(kOpening + kToSettings + Key(1600, "Left"), 2000);
    const std::string otherErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_NE(otherErr.find(settings_.string()), std::string::npos) << otherErr;
    EXPECT_EQ(EventsOf(other.trace, "setting").size(), 1u);
    EXPECT_EQ(ReadFile(settings_), binary);
}

TEST_F(PlayerDemo, TheMenuIsInTheGamesLanguage) {
    // The same moment with the menu open, in English and in Japanese: the menu's texts differ.
    const std::string timeline = kOpening + Key(1500, "F1") + Dump(1600, "menu.bmp");
    Play(timeline, 1700);
    const std::string english = Picture("menu.bmp");
    std::string ini = ReadFile(windir_ / "VELE.INI");
    const std::size_t moji = ini.find("Moji=1");
    ASSERT_NE(moji, std::string::npos) << "the demo is not in English";
    ini.replace(moji, 6, "Moji=0");
    WriteFile(windir_ / "VELE.INI", ini);
    Play(timeline, 1700);
    EXPECT_FALSE(english.empty());
    EXPECT_TRUE(Picture("menu.bmp") != english);
}

TEST_F(PlayerDemo, TheDpadWalksTheChoiceAndATakesTheAreaUnderThePointer) {
    // At the title (shown by 450), the mouse's way to the second option against the pad's: the D-pad
    // steps through the options in reading order, around at the ends, and A takes the one it is on.
    const std::string mouse =
        "450 move " + std::to_string(kMenuX) + " " + std::to_string(kContinueY) + "\n" + Clicks({500});
    const Played byMouse = Play(mouse, 1200);
    const Played begun = Play(Clicks({500}), 1200);
    ASSERT_GT(byMouse.vars.size(), std::size_t{kAreaVariable});
    ASSERT_GT(begun.vars.size(), std::size_t{kAreaVariable});
    ASSERT_NE(byMouse.vars[kAreaVariable], begun.vars[kAreaVariable]);
    struct Case {
        const char* what;
        std::string pad;
        bool second;  // the second option is taken, else the first
    };
    const std::vector<Case> cases = {
        {"down to the second", Pad(450, "dpdown") + Pad(460, "dpdown"), true},
        {"right, right, left", Pad(450, "dpright") + Pad(460, "dpright") + Pad(470, "dpleft"), false},
        {"up from the first goes around to the last", Pad(450, "dpup"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played run = Play(c.pad + Pad(500, "a"), 1200);
        ASSERT_GT(run.vars.size(), std::size_t{kAreaVariable});
        EXPECT_EQ(run.vars[kAreaVariable], (c.second ? byMouse : begun).vars[kAreaVariable]);
    }
    // Moved by the pad, the pointer is the player's (no `cursor` line of its own), and A is Return: the
    // run is the one of the mouse brought there and Return pressed.
    const Played walked = Play(Pad(450, "dpdown") + Pad(460, "dpdown") + Pad(500, "a") + Pad(900, "a"), 1300);
    // The D-pad brings the pointer to the middle of the option, (320, 272).
    const Played keyed = Play(
        "460 move 320 " + std::to_string(kContinueY) + "\n" + Key(500, "Return") + Key(900, "Return"), 1300);
    EXPECT_EQ(walked.trace, keyed.trace);
    EXPECT_EQ(walked.vars, keyed.vars);
}

TEST_F(PlayerDemo, TheStickMovesThePointerAndNoPushLeavesTheGameAsItWas) {
    // From the first option the stick pushed down for a while brings the pointer onto the second.
    const Played begun = Play(Clicks({500}), 1200);
    const Played pushed = Play("400 pad axis lefty 32767\n460 pad axis lefty 0\n" + Pad(500, "a"), 1200);
    ASSERT_GT(begun.vars.size(), std::size_t{kAreaVariable});
    ASSERT_GT(pushed.vars.size(), std::size_t{kAreaVariable});
    EXPECT_NE(pushed.vars[kAreaVariable], begun.vars[kAreaVariable]);
    // A stick resting in its dead zone and a released pad moves nothing: the trace is the plain one.
    const Played plain = Play(kOpening, 1800);
    const Played resting = Play(kOpening + "300 pad axis leftx 4000\n300 pad axis lefty -3000\n", 1800);
    EXPECT_EQ(resting.trace, plain.trace);
    EXPECT_EQ(resting.vars, plain.vars);
}

TEST_F(PlayerDemo, StartOpensTheMenuWhichThePadWorks) {
    // Start opens the menu; down four times and A is Skip, as with the keys; B closes the menu and X is
    // the right button.
    const Played run =
        Play(kOpening + Pad(1500, "start") + Pad(1600, "dpdown") + Pad(1620, "dpdown") + Pad(1640, "dpdown") +
                 Pad(1660, "dpdown") + Pad(1700, "a") + Pad(1800, "start") + Pad(1900, "b"),
             2500);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> menu = EventsOf(run.trace, "menu");
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_NE(menu[0].find("\"op\":\"open\""), std::string::npos) << menu[0];
    EXPECT_EQ(TimeOf(menu[0]), 1500);
    EXPECT_NE(menu[1].find("\"op\":\"item\",\"item\":\"skip\""), std::string::npos) << menu[1];
    EXPECT_NE(menu[2].find("\"op\":\"close\""), std::string::npos) << menu[2];
    EXPECT_NE(menu[3].find("\"op\":\"open\""), std::string::npos) << menu[3];
    EXPECT_NE(menu[4].find("\"op\":\"close\""), std::string::npos) << menu[4];
    EXPECT_EQ(TimeOf(menu[4]), 1900);
    const std::vector<std::string> modes = EventsOf(run.trace, "mode");
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes[0].find("\"name\":\"skip\",\"on\":true"), std::string::npos) << modes[0];
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// The texts read aloud, in order, with their times.
std::vector<std::pair<int, std::string>> Spoken(const std::vector<std::string>& trace) {
    std::vector<std::pair<int, std::string>> out;
    const std::regex text("\"text\":\"((?:[^\"\\\\]|\\\\.)*)\"");
    for (const std::string& line : EventsOf(trace, "speak")) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, text)) << line;
        out.emplace_back(TimeOf(line), m[1]);
    }
    return out;
}

// The events without their times and without the speech: a key the harness delivers takes passes of the
// virtual clock, so a run with keys pressed differs from one without by a few milliseconds here and there.
std::vector<std::string> UntimedWithoutSpeech(std::vector<std::string> lines) {
    std::erase_if(lines,
                  [](const std::string& l) { return l.find("\"ev\":\"speak\"") != std::string::npos; });
    for (std::string& line : lines) line = std::regex_replace(line, std::regex("\"t\":\\d+,"), "");
    return lines;
}

// The demo's recorded player up to `lastMs`, as timeline lines.
std::string RecordedPlayer(int lastMs) {
    std::string out;
    std::istringstream in(ReadFile(fs::path(TAVRO_SOURCE_DIR) / "games" / "demo" / "demo.input"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        if (std::stoi(line) > lastMs || line.find(" dump ") != std::string::npos ||
            line.find(" caps ") != std::string::npos)
            continue;
        out += line + "\n";
    }
    return out;
}

TEST_F(PlayerDemo, SpeechReadsEachPageAsShownUntilVAgain) {
    // V before the story: each page is read once it is typed, its inserted name filled in and the game's
    // own glyph (the heart after the question) left out; V again, and nothing more is read.
    const std::string toName = kOpening + Clicks({1700, 2100, 2500, 2900, 3300, 3700});
    const Played run = Play(Key(400, "V") + toName + "3900 type Bo\n3950 move 270 215\n" +
                                Clicks({4100, 4500}) + Key(4700, "V") + Clicks({4900, 5300}),
                            5600);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::pair<int, std::string>> spoken = Spoken(run.trace);
    const std::vector<std::string> expected = {
        "The sea had gone the colour of apricots when the girl came down the cliff path, her shoes in one "
        "hand "
        "and a folded map in the other.",
        "\\\"You're the new keeper, aren't you?\\\" she called over the noise of the waves. \\\"I'm Mira. My "
        "grandfather kept the light forty winters... no, more. I lose count.\\\"",
        "\\\"The lamp has been dark for three nights now. The boats come in by the stars, and the stars are "
        "not "
        "enough.\\\"",
        "She looked at you the way the gulls look at a stranger on their rock.",
        "\\\"But first: who are you? Write your name here, so that the logbook knows you.\\\"",
        "Logbook: Keeper Bo \\\"Bo... I'll remember it. It's a good name for someone who has to stay awake "
        "all "
        "night and keep a fire going.\\\"",
        "\\\"May I call you Bo? Grandfather said a keeper needs a short name, because the sea is loud.\\\"",
    };
    ASSERT_EQ(spoken.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(spoken[i].second, expected[i]);
        EXPECT_LT(spoken[i].first, 4700);
    }
    // Each page is read when it has been typed: after the click that began it.
    EXPECT_GT(spoken[1].first, 1300);
    // Speaking changed nothing of the game: without V the trace is the same but for the speech.
    const Played silent =
        Play(toName + "3900 type Bo\n3950 move 270 215\n" + Clicks({4100, 4500, 4900, 5300}), 5600);
    EXPECT_TRUE(EventsOf(silent.trace, "speak").empty());
    EXPECT_EQ(UntimedWithoutSpeech(run.trace), UntimedWithoutSpeech(silent.trace));
    EXPECT_EQ(run.vars, silent.vars);
}

TEST_F(PlayerDemo, VAtTheNameEntryIsALetterOfTheName) {
    // With speech on, V typed into the name entry goes into the name and leaves speech on.
    const std::string toName = kOpening + Clicks({1700, 2100, 2500, 2900, 3300, 3700});
    const Played run = Play(Key(400, "V") + toName + "3900 type Bo\n" + Key(3920, "V") +
                                "3920 type v\n3950 move 270 215\n" + Clicks({4100}),
                            4450);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> profile = EventsOf(run.trace, "profile");
    EXPECT_TRUE(std::any_of(profile.begin(), profile.end(), [](const std::string& line) {
        return line.find("\"key\":\"Name\",\"value\":\"Bov\"") != std::string::npos;
    })) << "V did not reach the name entry";
    const std::vector<std::pair<int, std::string>> spoken = Spoken(run.trace);
    ASSERT_FALSE(spoken.empty());
    EXPECT_GT(spoken.back().first, 4100);
    EXPECT_NE(spoken.back().second.find("Keeper Bov"), std::string::npos) << spoken.back().second;
}

TEST_F(PlayerDemo, SpeechReadsTheChoiceThatComesUnderThePointer) {
    fs::create_directories(game_ / "save");
    // The save point's choice by area: its first option under the pointer as the highlight comes, then
    // each option the pointer moves onto, once.
    const Played run = Play(Key(100, "V") + RecordedPlayer(10950) +
                                "11150 move 300 150\n11200 move 302 152\n" + "11250 move 300 100\n",
                            11400);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> choices;
    for (const auto& [t, text] : Spoken(run.trace)) {
        if (t > 11000) choices.push_back(text);
    }
    EXPECT_EQ(choices, (std::vector<std::string>{"Write it down", "Go on without", "Write it down"}));
}

// The screenshots in the pictures folder, by name.
std::vector<fs::path> Screenshots(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(PlayerDemo, F12AndTheMenuWriteTheShownPictureAsTheDumpDoes) {
    // F12 twice while the page is typed, then the menu's entry: each file is the picture a dump of that
    // moment writes (the menu's, the moment it opened, the menu not in it); the game goes on as without
    // them.
    const std::string menu = Dump(1600, "at3.png") + Key(1600, "F1") + Key(1620, "Up") + Key(1640, "Up") +
                             Key(1660, "Up") + Key(1680, "Return");
    const Played run = Play(kOpening + Dump(1500, "at1.png") + Key(1500, "F12") + Dump(1550, "at2.png") +
                                Key(1550, "F12") + menu + kLater,
                            3600);
    const Played plain = Play(kOpening + kLater, 3600);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Picture("at1.png") != Picture("at2.png")) << "the moments are not told apart";
    EXPECT_EQ(Screenshots(pictures_ / "tavro").size(), 3u);
    const std::vector<std::string> events = EventsOf(run.trace, "screenshot");
    ASSERT_EQ(events.size(), 3u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(events[i], m, std::regex("\"file\":\"([^\"]+)\"")));
        const fs::path file = m[1].str();
        EXPECT_EQ(file.parent_path(), pictures_ / "tavro");
        EXPECT_TRUE(std::regex_match(file.filename().string(),
                                     std::regex(R"(VELE-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?\.png)")));
        EXPECT_TRUE(ReadFile(file) == Picture("at" + std::to_string(i + 1) + ".png"));
        names.push_back(file.filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // Apart from the layer's own lines the trace is the plain run's.
    const auto gameLines = [](const std::vector<std::string>& trace) {
        std::vector<std::string> out;
        for (const std::string& line : trace) {
            if (line.find("\"ev\":\"screenshot\"") == std::string::npos &&
                line.find("\"ev\":\"menu\"") == std::string::npos)
                out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(gameLines(run.trace), gameLines(plain.trace));
}

TEST_F(PlayerDemo, APicturesFolderThatIsALinkOrCannotBeMadeIsSaidAndTheGameGoesOn) {
    struct Case {
        const char* what;
        bool link;        // else a file where the folder would be
        const char* why;  // in the line on stderr
    };
    const std::vector<Case> cases = {{"a link to another folder", true, "link"},
                                     {"a file in the folder's place", false, "cannot be made"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path elsewhere = temp_ / "elsewhere";
        fs::remove_all(pictures_);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(pictures_);
        if (c.link) {
            fs::create_symlink(elsewhere, pictures_ / "tavro");
        } else {
            WriteFile(pictures_ / "tavro", "not a folder");
        }
        testing::internal::CaptureStderr();
        const Played run = Play(kOpening + Key(1500, "F12") + kLater, 3600);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        if (!c.link) {
            EXPECT_EQ(ReadFile(pictures_ / "tavro"), "not a folder");
        }
        EXPECT_TRUE(EventsOf(run.trace, "screenshot").empty());
        EXPECT_NE(errors.find((pictures_ / "tavro").string()), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
        // The game went on to the end of the run.
        EXPECT_GE(TimeOf(run.trace.back()), 3500);
    }
}

}  // namespace
}  // namespace tavro::test

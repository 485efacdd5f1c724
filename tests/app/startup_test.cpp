// The engine program as a player meets it on the command line: run as a child process, with its own
// environment, from a folder of its own; its status, what it says on stderr and what it leaves on disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/profile.h"
#include "platform/version.h"
#include "support/sample_game.h"
#include "support/sound_files.h"

extern char** environ;

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const fs::path kEngine = fs::path(TAVRO_BINARY_DIR) / "tavro";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every name below a folder, with its size for files: enough to see that nothing was made or changed.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_regular_file()) name += " " + std::to_string(entry.file_size());
        names.insert(name);
    }
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What a desktop session without a display looks like to the program.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};

TEST(Startup, WithoutADisplayRefusesAndNamesHeadless) {
    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;  // over kNoDisplay
        const char* named;                                      // what the line names
    };
    const std::vector<Case> cases = {
        {"no display", {}, "DISPLAY"},
        // SDL falls back to its offscreen driver when no other starts.
        {"a display that is not there", {{"DISPLAY", ":4242"}}, "tavro: "},
        {"offscreen driver", {{"SDL_VIDEODRIVER", "offscreen"}}, "\"offscreen\""},
        {"dummy driver", {{"SDL_VIDEODRIVER", "dummy"}}, "\"dummy\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleGame game;
        const auto before = Listing(game.windir());
        auto env = kNoDisplay;
        for (const auto& [name, value] : c.env) env[name] = value;
        ChildOutcome o = RunChild(kEngine, {"--windir", game.windir().string()}, game.gameDir(), env);
        EXPECT_EQ(o.status, 1);
        // The display's own libraries may say something too; the engine says one line.
        std::vector<std::string> ours;
        for (const std::string& line : Lines(o.err)) {
            if (line.starts_with("tavro: ")) ours.push_back(line);
        }
        ASSERT_EQ(ours.size(), 1u) << o.err;
        EXPECT_TRUE(Contains(ours[0], "--headless")) << o.err;
        EXPECT_TRUE(Contains(ours[0], c.named)) << o.err;
        EXPECT_EQ(Listing(game.windir()), before);
    }
}

// With no installer to start, the question is asked once, then the engine says what it looked for and
// where, and ends as a failure; the Windows directory stays as it was.
TEST(Startup, MissingInstallerIsNamedOnceWithThePlacesLookedIn) {
    if (fs::exists("/usr/bin/gamesetup") || fs::exists("/bin/gamesetup")) GTEST_SKIP() << "installed";
    TempDir bin;
    fs::copy_file(kEngine, bin / "tavro");
    SampleGame game;
    fs::remove(game.configFile());
    const auto before = Listing(game.windir());
    const fs::path trace = bin / "trace.jsonl";
    ChildOutcome o = RunChild(bin / "tavro",
                              {"--headless", "--windir", game.windir().string(), "--answers", "yes,yes,yes",
                               "--trace", trace.string()},
                              game.gameDir(), {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(o.status, 1);
    const auto trace_lines = ReadLines(trace);
    const auto boxes = EventsOf(trace_lines, "msgbox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(Contains(boxes[0], "Start installation program?")) << boxes[0];
    const std::string said = "Cannot start the installer: gamesetup was found neither beside the engine (" +
                             bin.path().string() + ") nor on PATH.";
    EXPECT_TRUE(Contains(boxes[1], "\"text\":\"" + said + "\",\"caption\":\"TAVRO\"")) << boxes[1];
    EXPECT_EQ(EventsOf(trace_lines, "exec").size(), 1u);
    EXPECT_TRUE(Contains(o.err, "tavro: " + said + "\n")) << o.err;
    EXPECT_TRUE(Contains(o.err, game.configFile().string())) << o.err;
    EXPECT_EQ(Listing(game.windir()), before);
}

// A run that ends at the installer question takes no lock, sweeps nothing and writes no configuration.
TEST(Startup, RunEndingAtTheQuestionLeavesTheWindowsDirectoryAsItWas) {
    struct Case {
        const char* what;
        const char* config;  // nullptr: no configuration file
    };
    for (const Case& c :
         {Case{"no configuration", nullptr}, Case{"unknown game", "[TAVRO]\r\nGame=ABC\r\n"}}) {
        SCOPED_TRACE(c.what);
        SampleGame game;
        if (c.config)
            game.SetConfig(c.config);
        else
            fs::remove(game.configFile());
        // What a killed write left behind stays until a run that plays the game tidies it.
        WriteFile(game.windir() / ".tavro-1-1-abc.tmp", "left");
        const auto before = Listing(game.windir());
        ChildOutcome o = RunChild(
            kEngine, {"--headless", "--windir", game.windir().string(), "--answers", "no"}, game.gameDir());
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(Listing(game.windir()), before);
        EXPECT_TRUE(Contains(o.err, "tavro: no game is set up: ")) << o.err;
    }
}

// A run that plays removes what killed writes of the engine left in every folder it writes into: the
// Windows directory, the game's folder, the font cache and the player's settings folder. A file of a
// process that still runs, and the player's own files, stay.
TEST(Startup, PlayedRunSweepsTheEnginesOwnFolders) {
    SampleGame game;
    TempDir home;
    const fs::path cache = home / "cache";
    const fs::path config = home / "config";
    const std::vector<fs::path> folders = {game.windir(), game.gameDir(), cache / "tavro" / "fonts",
                                           config / "tavro"};
    const std::string dead = ".tavro-99999999-1-abc123.tmp";
    const std::string live = ".tavro-" + std::to_string(::getpid()) + "-1-abc123.tmp";
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        WriteFile(folder / dead, "left");
        WriteFile(folder / live, "being written");
        WriteFile(folder / "notes.tmp", "the player's own");
    }
    ChildOutcome o =
        RunChild(kEngine, {"--headless", "--windir", game.windir().string(), "--until", "0"}, game.gameDir(),
                 {{"XDG_CACHE_HOME", cache.string()}, {"XDG_CONFIG_HOME", config.string()}});
    EXPECT_EQ(o.status, 0) << o.err;
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / dead));
        EXPECT_TRUE(fs::exists(folder / live));
        EXPECT_TRUE(fs::exists(folder / "notes.tmp"));
    }
}

TEST(Startup, FatalErrorEndsWithStatusOneAndALine) {
    SampleGame game({24, 3, 77, 0});
    fs::remove(game.gameDir() / "save1.dat");
    TempDir out;
    const fs::path trace = out / "trace.jsonl";
    ChildOutcome o =
        RunChild(kEngine, {"--headless", "--windir", game.windir().string(), "--trace", trace.string()},
                 game.gameDir());
    EXPECT_EQ(o.status, 1);
    // The line names the file and the folder it was looked for in.
    EXPECT_TRUE(Contains(o.err, "tavro: Cannot Open File : save1 (save1.dat was looked for in " +
                                    fs::canonical(game.gameDir()).string() +
                                    " and in its archive LIB0.LST)\n"))
        << o.err;
    const auto exits = EventsOf(ReadLines(trace), "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_TRUE(Contains(exits[0], "\"code\":1")) << exits[0];
}

// A damaged start script's error names the script and the place in its file on stderr; the box keeps
// the system's text.
TEST(Startup, ScriptErrorNamesTheScriptAndThePlace) {
    // Two harmless commands, then a code that has no command.
    SampleGame game({24, 3, 77, 24, 4, 78, 0xFFFF});
    ChildOutcome o = RunChild(kEngine, {"--headless", "--windir", game.windir().string()}, game.gameDir());
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Contains(o.err,
                         "tavro: Script error at 0x000C: code 65535 has no command (in the script "
                         "begin.dsd at offset 0x000C of the file; the script is damaged: reinstall the "
                         "game to restore it)\n"))
        << o.err;
}

// Whatever the player names that is not there is said in one line naming the option and the path, and
// nothing is made in its place.
TEST(Startup, NamedPathsThatAreNotThereAreRefused) {
    struct Case {
        std::vector<std::string> args;  // "@" is replaced by the missing path
        std::map<std::string, std::optional<std::string>> env;
        const char* named;  // what the line names besides the path
    };
    const std::vector<Case> cases = {
        {{"--windir", "@"}, {}, "--windir"},     {{}, {{"TAVRO_WINDIR", "@"}}, "TAVRO_WINDIR"},
        {{"--game-dir", "@"}, {}, "--game-dir"}, {{"@"}, {}, "no such game folder"},
        {{"--font", "@.ttf"}, {}, "--font"},     {{"--sound-font", "@.sf2"}, {}, "--sound-font"},
        {{"--cd-dir", "@"}, {}, "--cd-dir"},
    };
    for (const Case& c : cases) {
        SampleGame game;
        const fs::path missing = game.windir() / "no" / "such";
        auto fill = [&](std::string text) {
            if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, missing.string());
            return text;
        };
        std::vector<std::string> args = {"--headless"};
        if (c.args.empty() || c.args[0] != "--windir") {
            if (c.env.empty()) args.insert(args.end(), {"--windir", game.windir().string()});
        }
        for (const std::string& a : c.args) args.push_back(fill(a));
        std::map<std::string, std::optional<std::string>> env;
        for (const auto& [name, value] : c.env) env[name] = fill(*value);
        SCOPED_TRACE(c.named);
        const auto before = Listing(game.windir());
        ChildOutcome o = RunChild(kEngine, args, game.gameDir(), env);
        EXPECT_EQ(o.status, 2);
        ASSERT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_TRUE(o.err.starts_with("tavro: ")) << o.err;
        EXPECT_TRUE(Contains(o.err, c.named)) << o.err;
        EXPECT_TRUE(Contains(o.err, missing.string())) << o.err;
        EXPECT_FALSE(fs::exists(missing.parent_path()));
        EXPECT_EQ(Listing(game.windir()), before);
    }
}

// The game runs in the folder named, from anywhere, beside a game switch; names of files given with it
// are taken from where the player typed them.
TEST(Startup, GameFolderNamedFromAnotherFolder) {
    // A file of the game names its folder, as the menu entry hands one over.
    for (const char* form : {"positional", "--game-dir", "file"}) {
        SCOPED_TRACE(form);
        SampleGame game({24, 3, 77, 0});
        // Only the switch names the game.
        game.SetConfig("[TAVRO]\r\nGame=ABC\r\n[VELE]\r\nAngou=0\r\n");
        TempDir elsewhere;
        std::vector<std::string> args = {"--headless",  "--windir", game.windir().string(),
                                         "--dump-vars", "vars.bin", "/VELE"};
        if (std::string(form) == "--game-dir") args.push_back("--game-dir");
        args.push_back(std::string(form) == "file" ? (game.gameDir() / "begin.dsd").string()
                                                   : game.gameDir().string());
        ChildOutcome o = RunChild(kEngine, args, elsewhere.path());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(host::GetProfileString(game.configFile(), "TAVRO", "Game", "", 16), "VELE");
        const std::string vars = ReadFile(elsewhere / "vars.bin");
        ASSERT_EQ(vars.size(), 2064u);
        EXPECT_EQ(static_cast<uint8_t>(vars[6]), 77);
        EXPECT_FALSE(fs::exists(game.gameDir() / "vars.bin"));
    }
}

// What the player may get wrong on the command line is said in one line that names it.
TEST(Startup, WrongWordsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const std::vector<Case> cases = {
        {{"--scale", "0"}, 2, "tavro: option --scale needs a whole number from 1 to 16, not '0'\n"},
        {{"--scale", "1000"}, 2, "tavro: option --scale needs a whole number from 1 to 16, not '1000'\n"},
        {{"--scale", "x"}, 2, "tavro: option --scale needs a whole number from 1 to 16, not 'x'\n"},
        {{"--until", "99999999999"},
         2,
         "tavro: option --until needs a number no larger than 4294967295, not '99999999999'\n"},
        // Not a folder, and not one of the switches: the game ignores it, and the player hears so.
        {{"/nonexist", "--until", "0"},
         0,
         "tavro: /nonexist is neither a folder nor a switch the game knows (/VELJ, /VELE, /KWOJ and /KWOE, "
         "in capitals); it is passed on to the game, which ignores it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        SampleGame game;
        std::vector<std::string> args = {"--headless", "--windir", game.windir().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildOutcome o = RunChild(kEngine, args, game.gameDir());
        EXPECT_EQ(o.status, c.status);
        EXPECT_TRUE(o.err.starts_with(c.said)) << o.err;
    }
}

TEST(Startup, HelpAndVersion) {
    struct Case {
        const char* arg;
        const char* starts;
    };
    const std::string version = std::string("tavro ") + kVersion + "\n";
    for (const Case& c :
         {Case{"-h", "usage: tavro "}, Case{"--help", "usage: tavro "}, Case{"--version", version.c_str()}}) {
        SCOPED_TRACE(c.arg);
        SampleGame game;
        fs::remove(game.configFile());
        const auto before = Listing(game.windir());
        ChildOutcome o =
            RunChild(kEngine, {"--headless", "--windir", game.windir().string(), c.arg}, game.gameDir());
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.out.starts_with(c.starts)) << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(Listing(game.windir()), before);
    }
    ChildOutcome o = RunChild(kEngine, {"--version"}, fs::temp_directory_path());
    EXPECT_EQ(o.out, version);
}

TEST(Startup, ListCdTracksPrintsTheTableAndVerboseSaysItOnce) {
    SampleGame game({250, 2, 250, 2, 0});  // CD track 2 twice, then End
    std::filesystem::create_directories(game.gameDir() / "cdda");
    WriteFile(game.gameDir() / "cdda" / "track02.cdda.wav", WaveOfMs(50));
    WriteFile(game.gameDir() / "cdda" / "Track 03.wav", WaveOfMs(50));
    ChildOutcome list = RunChild(kEngine, {"--list-cd-tracks", game.gameDir().string()}, game.gameDir());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "CD tracks in " + (game.gameDir() / "cdda").string() +
                            ":\n   2  track02.cdda.wav\n   3  Track 03.wav\n");

    ChildOutcome run =
        RunChild(kEngine, {"--headless", "--windir", game.windir().string(), "--verbose", "--until", "500"},
                 game.gameDir());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string said = "tavro: the CD's tracks are in " + (game.gameDir() / "cdda").string() + ":\n";
    ASSERT_TRUE(Contains(run.err, said)) << run.err;
    EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << "said once";
    EXPECT_TRUE(Contains(run.err, "   2  track02.cdda.wav\n")) << run.err;

    TempDir empty;
    ChildOutcome none = RunChild(kEngine, {"--list-cd-tracks", empty.path().string()}, empty.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "no ripped CD tracks in")) << none.err;
    EXPECT_EQ(RunChild(kEngine, {"--list-cd-tracks", (empty / "nowhere").string()}, empty.path()).status, 2);
}

// The game from a disc image (a data track made with genisoimage and a raw audio track, one file each,
// as preservers keep them) runs as from its folder: the same trace, CD track included, with no "Please
// Set CD."; a broken image is refused with one line naming it.
TEST(Startup, AGameFromItsDiscImageRunsAsFromItsFolder) {
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage missing";
    // CD track 2 plays; a wait of 40 ticks; the CD stops; End.
    SampleGame game({250, 2, 114, 0, 116, 40, 8, 252, 0});
    const uint32_t frames = 588 * 25;
    const std::string wave = WaveFileBytes(44100, 2, frames, 9000);
    TempDir disc;
    fs::create_directories(disc / "files");
    for (const auto& entry : fs::directory_iterator(game.gameDir()))
        fs::copy(entry.path(), disc / "files" / entry.path().filename(), fs::copy_options::recursive);
    const std::string iso =
        "genisoimage -quiet -o '" + (disc / "data.iso").string() + "' '" + (disc / "files").string() + "'";
    ASSERT_EQ(std::system(iso.c_str()), 0);
    WriteFile(disc / "Track 02.bin", wave.substr(44));
    WriteFile(disc / "game.cue",
              "FILE \"data.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"
              "FILE \"Track 02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    WriteFile(game.gameDir() / "track02.wav", wave);
    const std::map<std::string, std::optional<std::string>> env = {
        {"XDG_CACHE_HOME", (disc / "cache").string()}};
    const auto run = [&](const std::string& where, const fs::path& trace) {
        return RunChild(kEngine,
                        {"--headless", "--windir", game.windir().string(), "--until", "3000", "--trace",
                         trace.string(), where},
                        disc.path(), env);
    };
    ChildOutcome fromFolder = run(game.gameDir().string(), disc / "folder.jsonl");
    ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
    ChildOutcome fromImage = run((disc / "game.cue").string(), disc / "image.jsonl");
    ASSERT_EQ(fromImage.status, 0) << fromImage.err;
    EXPECT_TRUE(Contains(fromImage.err, "unpacking the disc image")) << fromImage.err;
    const std::string trace = ReadFile(disc / "image.jsonl");
    EXPECT_EQ(trace, ReadFile(disc / "folder.jsonl"));
    EXPECT_TRUE(Contains(trace, "play CDAudio from 2 to 3 notify"));
    EXPECT_FALSE(Contains(trace, "Please Set CD."));
    // Once unpacked, the image is not unpacked again.
    ChildOutcome again = run((disc / "game.cue").string(), disc / "again.jsonl");
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(Contains(again.err, "unpacking")) << again.err;
    EXPECT_EQ(ReadFile(disc / "again.jsonl"), trace);

    WriteFile(disc / "broken.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    ChildOutcome broken = run((disc / "broken.cue").string(), disc / "broken.jsonl");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "tavro: the disc image " + (disc / "broken.cue").string() +
                              ": it names the file gone.bin, which is not in " + disc.path().string() + "\n");
}

}  // namespace
}  // namespace tavro::test

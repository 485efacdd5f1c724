// The configuration file, its command-line switches and the installer question, run through the whole
// program headless.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/engine.h"
#include "engine/shell/config.h"
#include "host/scoped_env.h"
#include "platform/host/profile.h"
#include "support/recording_platform.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

// The traced line of the question up to the opening quote of its answer. A test adds the answer
// and the closing characters, then compares the whole line, so the double space in the text counts
// too.
constexpr char kQuestion[] =
    "{\"t\":0,\"ev\":\"msgbox\",\"text\":\"Cannot Find  VELE.INI or Wrong Game ID.\\nStart installation "
    "program?\\n\",\"caption\":\"Mirethaly Quor'vaine for Windows\",\"icon\":\"exclamation\",\"buttons\":"
    "\"yesno\",\"answer\":\"";

TEST(InstallerQuestion, NoAnswerEndsWithoutWindow) {
    SampleGame game;
    // Without a configuration file there is no game ID, and that is what brings up the question.
    std::filesystem::remove(game.configFile());
    RunResult r = game.Run({"--answers", "no"});
    EXPECT_EQ(r.exitCode, 0);
    auto boxes = EventsOf(r.trace, "msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(kQuestion) + "no\"}");
    EXPECT_TRUE(EventsOf(r.trace, "window").empty());
    EXPECT_TRUE(EventsOf(r.trace, "exec").empty());
    // Declining leaves no trace on disk: the run does not create a configuration with default
    // values.
    EXPECT_FALSE(std::filesystem::exists(game.configFile()));
}

TEST(InstallerQuestion, YesStartsTheInstallerAndAsksAgain) {
    // The installer is found on PATH (nothing is started headless).
    const char* path = std::getenv("PATH");
    // The build directory goes first, so its installer is found before any other. The fallback is
    // needed because adding a null pointer to a string is undefined.
    ScopedEnv withInstaller("PATH", std::string(TAVRO_BINARY_DIR) + ":" + (path ? path : "/usr/bin:/bin"));
    SampleGame game;
    std::filesystem::remove(game.configFile());
    // The question returns once the installer has been started, since there is still no
    // configuration. The second answer is what ends the run.
    RunResult r = game.Run({"--answers", "yes,no"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> relevant;
    // Both kinds of event are picked out together to keep their order, which separate calls of
    // EventsOf would lose.
    for (const std::string& line : r.trace) {
        if (line.find("\"ev\":\"msgbox\"") != std::string::npos ||
            line.find("\"ev\":\"exec\"") != std::string::npos)
            relevant.push_back(line);
    }
    ASSERT_EQ(relevant.size(), 3u);
    EXPECT_EQ(relevant[0], std::string(kQuestion) + "yes\"}");
    EXPECT_EQ(relevant[1], "{\"t\":0,\"ev\":\"exec\",\"cmd\":\"gamesetup.exe\",\"show\":\"SW_SHOW\"}");
    EXPECT_EQ(relevant[2], std::string(kQuestion) + "no\"}");
}

// Neither a box that cannot be shown nor an installer that cannot be found brings the question back: the
// run ends as a failure after one question.
TEST(InstallerQuestion, EndsAsAFailureWhenItCannotGoOn) {
    struct Case {
        const char* what;
        std::deque<int> answers;
        std::size_t boxes;
    };
    // An answer of 0 stands for a box that could not be shown, as with MessageBox in Windows. Both
    // lists end with a yes that should stay unused: if the question came back, it would be
    // answered and the number of boxes would be too high.
    for (const Case& c : {Case{"box not shown", {0, platform::IDYES}, 1},
                          Case{"no installer", {platform::IDYES, platform::IDOK, platform::IDYES}, 2}}) {
        SCOPED_TRACE(c.what);
        // Nothing can be found on this PATH, so an installer on the machine that runs the tests
        // does not matter.
        ScopedEnv noInstaller("PATH", "/nonexistent");
        TempDir windir;
        platform::Options options;
        options.windir = windir.path();
        RecordingPlatform platform(options);
        platform.answers = c.answers;
        Engine engine(platform, false);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReadConfiguration(engine, ""));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(engine.shell.failed);
        // The count has to stop the test on failure, because the second box is read by index
        // below.
        ASSERT_EQ(platform.boxes.size(), c.boxes);
        // In the second case the first box is the question and the second the error message. The
        // text on stderr gives the same reason for a user who cannot see the box.
        if (c.boxes == 2) {
            EXPECT_EQ(platform.boxes[1].caption, "TAVRO");
            EXPECT_TRUE(
                platform.boxes[1].text.starts_with("Cannot start the installer: gamesetup was found "
                                                   "neither beside the engine"))
                << platform.boxes[1].text;
            EXPECT_NE(err.find("nor on PATH"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find("could not be shown"), std::string::npos) << err;
        }
        // A failed start must not leave a configuration file behind.
        EXPECT_TRUE(std::filesystem::is_empty(windir.path()));
    }
}

TEST(GameKind, ThirdLetterOfTheId) {
    struct Case {
        const char* id;
        uint8_t kind;
    };
    for (const Case& c : {Case{"VELJ", 4}, Case{"VELE", 4}, Case{"KWOJ", 5}, Case{"KWOE", 5},
                          Case{"XXIX", 99}, Case{"ABC", 0}, Case{"NO_NAME", 0}, Case{"VE", 0}, Case{"", 0}}) {
        EXPECT_EQ(GameKindOf(c.id), c.kind) << c.id;
    }
}

TEST(GameKind, UnknownIdAsksForTheInstaller) {
    // The first two have a third letter of no known kind. The last differs from a valid ID only in
    // case, which is enough to make it unknown.
    for (const char* id : {"ABC", "NO_NAME", "vele"}) {
        SampleGame game;
        game.SetConfig(std::string("[TAVRO]\r\nGame=") + id + "\r\n");
        RunResult r = game.Run({"--answers", "no"});
        EXPECT_EQ(r.exitCode, 0) << id;
        EXPECT_EQ(EventsOf(r.trace, "msgbox").size(), 1u) << id;
    }
}

TEST(CommandLineSwitch, WritesGameAndMoji) {
    struct Case {
        const char* line;
        const char* game;
        const char* moji;
    };
    // IDs ending in J get Moji 0 and those ending in E get 1.
    for (const Case& c : {Case{"/VELJ", "VELJ", "0"}, Case{"/VELE", "VELE", "1"}, Case{"/KWOJ", "KWOJ", "0"},
                          Case{"/KWOE", "KWOE", "1"}}) {
        SampleGame game;
        // With the file gone, the values read below can only have been written by the switch.
        std::filesystem::remove(game.configFile());
        // The switch makes the configuration valid, so the game starts and needs a time limit to
        // end.
        game.Run({"--answers", "no", "--until", "50", c.line});
        auto ini = game.configFile();
        EXPECT_EQ(host::GetProfileString(ini, "TAVRO", "Game", "", 16), c.game) << c.line;
        // Game is in the section shared by all games, but Moji is in the section named after the
        // ID. The empty default makes a key that was not written fail the comparison.
        EXPECT_EQ(host::GetProfileString(ini, c.game, "Moji", "", 16), c.moji) << c.line;
    }
}

TEST(CommandLineSwitch, OtherLinesChangeNothing) {
    // The whole line has to equal a switch exactly: wrong case, an extra character, a missing
    // slash or two switches together all make it something else.
    for (const char* line : {"/vele", "/VELE2", "VELE", "/VELE /KWOE"}) {
        SampleGame game;
        std::filesystem::remove(game.configFile());
        // No configuration is written, so the installer question appears, and the no ends the run
        // normally.
        RunResult r = game.Run({"--answers", "no", line});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(game.configFile())) << line;
        EXPECT_TRUE(EventsOf(r.trace, "profile").empty()) << line;
    }
}

TEST(CommandLineSwitch, WordsAreJoinedBySingleSpaces) {
    // If each word were checked by itself, the first would match and the configuration file would
    // be written.
    SampleGame game;
    std::filesystem::remove(game.configFile());
    // Two words make "/VELE x", which is not a switch.
    RunResult r = game.Run({"--answers", "no", "/VELE", "x"});
    EXPECT_FALSE(std::filesystem::exists(game.configFile()));
}

TEST(CommandLineSwitch, TracesBothProfileWrites) {
    SampleGame game;
    std::filesystem::remove(game.configFile());
    RunResult r = game.Run({"--until", "20", "/VELE"});
    auto writes = EventsOf(r.trace, "profile");
    // Further writes may follow, but the first two have to be these: the game's ID, then the Moji
    // value in that game's own section.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(
        writes[0],
        "{\"t\":0,\"ev\":\"profile\",\"file\":\"VELE.INI\",\"section\":\"TAVRO\",\"key\":\"Game\",\"value\":"
        "\"VELE\"}");
    EXPECT_EQ(
        writes[1],
        "{\"t\":0,\"ev\":\"profile\",\"file\":\"VELE.INI\",\"section\":\"VELE\",\"key\":\"Moji\",\"value\":"
        "\"1\"}");
}

TEST(BadInput, BinaryJunkConfigurationAsksForTheInstaller) {
    SampleGame game;
    std::string junk;
    // The multiplier is odd, so the bytes run through all 256 values before they repeat, beginning
    // 7, 138, 13. Zeros, line ends, brackets and equal signs are thus all included, and every run
    // sees the same junk.
    for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    game.SetConfig(junk);
    RunResult r = game.Run({"--answers", "no"});
    // Unreadable settings are treated like missing ones: one question, and a normal end after the
    // no.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(EventsOf(r.trace, "msgbox").size(), 1u);
}

TEST(BadInput, MissingWindowsDirectory) {
    SampleGame game;
    // Two levels are missing, so looking for the upper one afterwards shows that neither was
    // created.
    auto missing = game.windir() / "not" / "there";
    RunResult r;
    int code = RunEngineMain({"--headless", "--windir", missing.string(), "--answers", "no"}, game.gameDir());
    // A Windows directory the player names must be there: a typo makes no folder.
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(std::filesystem::exists(game.windir() / "not"));
}

TEST(BadInput, LongTitleIsCutTo63Bytes) {
    SampleGame game({24, 0, 0x7FFF, 33, 0, 10, 6});
    game.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nTitle=" + std::string(10000, 'T') + "\r\n");
    RunResult r = game.Run({"--until", "50"});
    auto windows = EventsOf(r.trace, "window");
    ASSERT_EQ(windows.size(), 1u);
    // Both quotes are part of the search. A title of 62 or 64 letters would not match, so the
    // length is checked exactly.
    EXPECT_NE(windows[0].find("\"title\":\"" + std::string(63, 'T') + "\"}"), std::string::npos)
        << windows[0];
}

// An integer key that is there with no digits reads as 0, not as its default; a missing key gives the
// default.
TEST(IntegerKeys, EmptyValueReadsAsZero) {
    struct Case {
        const char* line;
        uint8_t angou;
    };
    // The case without the line shows that the default is 1. That is why a 0 from an empty, blank
    // or non-numeric value can be told apart from the default.
    for (const Case& c : {Case{"Angou=\r\n", 0}, Case{"Angou=  \r\n", 0}, Case{"Angou=x\r\n", 0}, Case{"", 1},
                          Case{"Angou=1\r\n", 1}}) {
        SCOPED_TRACE(c.line);
        TempDir windir;
        WriteFile(windir / "VELE.INI", std::string("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\n") + c.line);
        platform::Options options;
        options.windir = windir.path();
        RecordingPlatform platform(options);
        Engine engine(platform, false);
        // The file names a known game, so the configuration is accepted without a question and the
        // integer key gets read.
        ASSERT_TRUE(ReadConfiguration(engine, ""));
        EXPECT_EQ(engine.config.angou, c.angou);
    }
}

// The configuration is parsed once: a later lookup does not read the file again while nothing about the
// file (its identity, size, modification time) says it changed, and a change written through the back end
// is seen at once.
TEST(ConfigurationFile, ParsedOncePerStart) {
    TempDir windir;
    const std::filesystem::path ini = windir / "VELE.INI";
    WriteFile(ini, "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nWrap=1\r\n");
    platform::Options options;
    options.windir = windir.path();
    RecordingPlatform platform(options);
    // This first lookup is the one that parses the file. The later checks depend on it having
    // happened before the file is rewritten.
    EXPECT_EQ(platform.GetPrivateProfileInt("VELE", "Wrap", 0, "VELE.INI"), 1);

    // The times are noted before the rewrite so that they can be put back after it.
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    // Wrap=2 is as long as Wrap=1, so the size stays the same. With the old times restored as
    // well, nothing shows that the text changed, and the next lookup still gives 1.
    WriteFile(ini, "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nWrap=2\r\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, ini.c_str(), times, 0), 0);
    EXPECT_EQ(platform.GetPrivateProfileInt("VELE", "Wrap", 0, "VELE.INI"), 1);

    // A write through the platform must not be hidden by the parsed copy, so the new value is
    // expected without any change to the file's times by the test.
    ASSERT_TRUE(platform.WritePrivateProfileString("VELE", "Wrap", "3", "VELE.INI"));
    EXPECT_EQ(platform.GetPrivateProfileInt("VELE", "Wrap", 0, "VELE.INI"), 3);
}

TEST(ConfigurationFile, TooLargeToReadIsSaidOnceOnStderr) {
    SampleGame game;
    // One byte over the limit is the smallest size that is refused. Growing the file this way
    // needs no buffer of that size in the test.
    std::filesystem::resize_file(game.configFile(), host::ProfileDocument::kMaxBytes + 1);
    testing::internal::CaptureStderr();
    // The settings count as missing, so the installer question appears and needs an answer.
    RunResult r = game.Run({"--answers", "no"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exitCode, 0);
    const std::string said = "tavro: cannot read " + game.configFile().string() + ": it holds " +
                             std::to_string(host::ProfileDocument::kMaxBytes + 1) +
                             " bytes, more than the 67108864 a configuration file may hold. Its settings are "
                             "taken as missing; shorten the file or remove it.\n";
    const std::size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    // Starting up looks up several settings in this file, but the message must not be repeated for
    // each of them. The search goes on one byte after the first match and has to find nothing.
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << err;
}

TEST(BadInput, UnwritableWindowsDirectory) {
    SampleGame game;
    // A file where the directory should be: nothing can be written below it, even by the superuser.
    auto blocked = game.windir() / "blocked";
    WriteFile(blocked, "not a directory");
    // The switch is there to make the engine try to write its configuration below the path that is
    // blocked.
    int code = RunEngineMain({"--headless", "--windir", blocked.string(), "--answers", "no", "/VELE"},
                             game.gameDir());
    EXPECT_EQ(code, 2);
    // The file in the way must be left as it was, not replaced by a directory.
    EXPECT_EQ(ReadFile(blocked), "not a directory");
}

TEST(BadInput, UnknownOptionExitsWithTwo) {
    SampleGame game;
    // The cases are an unknown name, a value that is not a number, a missing value, an answer that
    // does not exist, and a value given to an option that takes none. All of them end with the
    // same code.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--no-such-option"}, std::vector<std::string>{"--pass-us", "abc"},
          std::vector<std::string>{"--until"}, std::vector<std::string>{"--answers", "maybe"},
          std::vector<std::string>{"--headless=1"}}) {
        EXPECT_EQ(RunEngineMain(args, game.gameDir()), 2) << args[0];
    }
}

}  // namespace
}  // namespace tavro::test

// Where the engine's saves land, through the real program: a drive letter with no folder set is a folder
// of the user's own, made on the first save and not before; a letter set in TAVRO_DRIVES goes where it
// says; a save that fails names its folder on stderr.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/sample_game.h"

extern char** environ;

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kEnd = 0;
constexpr uint16_t kSetVarImm = 24;
constexpr uint16_t kSaveBank = 74;
constexpr uint16_t kLoadBank = 75;
// Where the script keeps the bank file's name: the name operand points one byte before it.
constexpr uint16_t kNameOffset = 0x100;

// A start script that sets V[1024] to `value` (when given), saves or loads bank 2 under `name`
// (when given) and ends.
std::vector<uint16_t> Script(std::optional<uint16_t> save, const std::string& name, bool load = false) {
    std::vector<uint16_t> words;
    if (save) words.insert(words.end(), {kSetVarImm, 1024, *save});
    if (!name.empty()) words.insert(words.end(), {load ? kLoadBank : kSaveBank, 2, kNameOffset - 1});
    words.push_back(kEnd);
    words.resize(kNameOffset / 2, 0);
    std::string bytes = name + std::string(2, '\0');
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(
            static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return words;
}

struct ChildRun {
    int exitCode = -1;
    std::string stderrText;
    std::vector<std::string> trace;
    std::vector<int16_t> vars;
};

// Runs the engine's own program headless in the game's folder, with HOME, XDG_DATA_HOME and TAVRO_DRIVES
// as given (nullopt: not set) and no other setting of this engine from the test's environment.
ChildRun RunProgram(const SampleGame& game, const fs::path& scratch,
                    const std::map<std::string, std::optional<std::string>>& env) {
    const fs::path traceFile = scratch / "trace.jsonl";
    const fs::path varsFile = scratch / "vars.bin";
    fs::remove(traceFile);
    fs::remove(varsFile);
    const std::vector<std::string> args = {"--headless",       "--windir",    game.windir().string(),
                                           "--until",          "2000",        "--trace",
                                           traceFile.string(), "--dump-vars", varsFile.string()};
    // Nothing of the test's own home, data folders or engine settings reaches the program.
    std::map<std::string, std::optional<std::string>> environment = env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key == "HOME" || key.rfind("XDG_", 0) == 0 || key.rfind("TAVRO_", 0) == 0)
            environment.try_emplace(key);
    }
    const ChildOutcome outcome =
        RunChild(fs::path(TAVRO_BINARY_DIR) / "tavro", args, game.gameDir(), environment);
    ChildRun run;
    run.exitCode = outcome.status;
    run.stderrText = outcome.err;
    run.trace = ReadLines(traceFile);
    const std::string vars = ReadFile(varsFile);
    for (std::size_t i = 0; i + 1 < vars.size(); i += 2) {
        run.vars.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(vars[i]) | (static_cast<uint8_t>(vars[i + 1]) << 8)));
    }
    return run;
}

// Every path below `root` (folders with a trailing '/'), but not below `skip`.
std::set<std::string> Tree(const fs::path& root, const fs::path& skip) {
    std::set<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string relative = it->path().lexically_relative(root).string();
        paths.insert(it->is_directory() ? relative + "/" : relative);
    }
    return paths;
}

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

// A variable as a bank file holds it: low byte first.
std::string Word(uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

class SaveFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home_);
        const fs::path engine = fs::path(TAVRO_BINARY_DIR) / "tavro";
        ASSERT_TRUE(fs::exists(engine)) << "the engine is not built";
    }

    void Configure(const std::string& saveDir) {
        game_.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nMoji=1\r\nAngou=0\r\nSaveDir=" + saveDir + "\r\n");
    }

    std::set<std::string> Snapshot() const { return Tree(scratch_.path(), game_.windir()); }
    // What is new below the scratch folder and the game's folder, the Windows directory left out.
    std::set<std::string> AddedSince(const std::set<std::string>& scratchBefore,
                                     const std::set<std::string>& gameBefore) const {
        std::set<std::string> added = Added(scratchBefore, Snapshot());
        for (const std::string& p : Added(gameBefore, GameTree())) added.insert("game:" + p);
        return added;
    }
    std::set<std::string> GameTree() const { return Tree(game_.gameDir(), game_.windir()); }

    SampleGame game_;
    TempDir scratch_;  // the user's folders
    TempDir out_;      // what the runs write for the test
    fs::path home_ = scratch_ / "home";
    fs::path data_ = scratch_ / "data";
};

TEST_F(SaveFolderTest, UnmappedDriveSavesInTheUsersOwnFolderMadeOnTheFirstSave) {
    const bool rootHad9999 = fs::exists("/9999");
    const struct {
        const char* name;
        std::string saveDir;
        bool withXdg;
        fs::path folder;  // below the scratch folder
        std::vector<std::string> added;
    } cases[] = {
        {"the default save folder",
         "A:\\9999\\",
         true,
         "data/tavro/drives/a/9999",
         {"data/", "data/tavro/", "data/tavro/drives/", "data/tavro/drives/a/", "data/tavro/drives/a/9999/",
          "data/tavro/drives/a/9999/savedataE"}},
        {"no XDG_DATA_HOME: below the home",
         "A:\\9999\\",
         false,
         "home/.local/share/tavro/drives/a/9999",
         {"home/.local/", "home/.local/share/", "home/.local/share/tavro/", "home/.local/share/tavro/drives/",
          "home/.local/share/tavro/drives/a/", "home/.local/share/tavro/drives/a/9999/",
          "home/.local/share/tavro/drives/a/9999/savedataE"}},
        {"a small letter, folders in folders",
         "c:\\Games\\Save\\",
         true,
         "data/tavro/drives/c/Games/Save",
         {"data/", "data/tavro/", "data/tavro/drives/", "data/tavro/drives/c/", "data/tavro/drives/c/Games/",
          "data/tavro/drives/c/Games/Save/", "data/tavro/drives/c/Games/Save/savedataE"}},
        {"'..' does not lead out of the drive",
         "A:\\..\\..\\..\\9999\\",
         true,
         "data/tavro/drives/a/9999",
         {"data/", "data/tavro/", "data/tavro/drives/", "data/tavro/drives/a/", "data/tavro/drives/a/9999/",
          "data/tavro/drives/a/9999/savedataE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        fs::remove_all(home_);
        fs::create_directories(home_);
        Configure(c.saveDir);
        const std::map<std::string, std::optional<std::string>> env = {
            {"HOME", home_.string()},
            {"XDG_DATA_HOME", c.withXdg ? std::optional(data_.string()) : std::nullopt}};

        // A run that never saves makes nothing.
        game_.SetScript(Script(std::nullopt, ""));
        auto scratchBefore = Snapshot();
        auto gameBefore = GameTree();
        ChildRun run = RunProgram(game_, out_.path(), env);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText;
        EXPECT_EQ(AddedSince(scratchBefore, gameBefore), std::set<std::string>{});
        EXPECT_FALSE(fs::exists(scratch_ / c.folder.string()));

        // The first save makes the folder and its parents, for the user alone, and nothing else.
        game_.SetScript(Script(4321, "savedataE"));
        run = RunProgram(game_, out_.path(), env);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText;
        EXPECT_EQ(EventsOf(run.trace, "msgbox"), std::vector<std::string>{});
        EXPECT_EQ(AddedSince(scratchBefore, gameBefore),
                  std::set<std::string>(c.added.begin(), c.added.end()));
        const fs::path folder = scratch_ / c.folder.string();
        const std::string saved = ReadFile(folder / "savedataE");
        ASSERT_EQ(saved.size(), 16u);
        EXPECT_EQ(saved.substr(0, 2), Word(4321));
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 0777);

        // A later run loads it back from there.
        game_.SetScript(Script(std::nullopt, "SAVEDATAE", true));
        run = RunProgram(game_, out_.path(), env);
        EXPECT_EQ(EventsOf(run.trace, "msgbox"), std::vector<std::string>{});
        ASSERT_EQ(run.vars.size(), 1032u);
        EXPECT_EQ(run.vars[1024], 4321);
    }
    // Never at the root of the machine.
    if (!rootHad9999) {
        EXPECT_FALSE(fs::exists("/9999"));
    }
}

TEST_F(SaveFolderTest, MappedDriveGoesWhereTavroDrivesSays) {
    const fs::path floppy = scratch_ / "floppy";
    fs::create_directories(floppy);
    Configure("A:\\9999\\");
    const std::map<std::string, std::optional<std::string>> env = {
        {"HOME", home_.string()},
        {"XDG_DATA_HOME", data_.string()},
        {"TAVRO_DRIVES", "C=" + (scratch_ / "c").string() + ";a=" + floppy.string()}};
    game_.SetScript(Script(77, "savedataE"));
    const auto scratchBefore = Snapshot();
    const auto gameBefore = GameTree();
    const ChildRun run = RunProgram(game_, out_.path(), env);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(EventsOf(run.trace, "msgbox"), std::vector<std::string>{});
    EXPECT_EQ(AddedSince(scratchBefore, gameBefore),
              (std::set<std::string>{"floppy/9999/", "floppy/9999/savedataE"}));
    EXPECT_EQ(ReadFile(floppy / "9999" / "savedataE").substr(0, 2), Word(77));
}

// A save or load that cannot be done shows the system's own box and says on stderr which folder it was.
TEST_F(SaveFolderTest, FailingSaveOrLoadNamesItsFolderOnStderr) {
    const fs::path users = data_ / "tavro" / "drives" / "a";
    const struct {
        const char* name;
        std::optional<std::string> drives;
        std::function<void()> prepare;
        std::string saveDir;
        fs::path folder;
        std::string reason;
        bool load = false;
    } cases[] = {
        {"a file where the folder would be", std::nullopt,
         [&] {
             fs::create_directories(users);
             WriteFile(users / "9999", "not a folder");
         },
         "A:\\9999\\", users / "9999", "cannot make the folder: Not a directory"},
        {"a folder set for the letter that does not exist", "A=" + (scratch_ / "nofloppy").string(), [] {},
         "A:\\9999\\", scratch_ / "nofloppy" / "9999",
         "the drive's folder " + (scratch_ / "nofloppy").string() + " does not exist"},
        {"a link in the file's place", std::nullopt,
         [&] {
             fs::create_directories(users / "9999");
             fs::create_symlink(scratch_ / "elsewhere", users / "9999" / "savedataE");
         },
         "A:\\9999\\", users / "9999", "a symbolic link is in the way"},
        // The system's reason follows what the engine says.
        {"a folder in the file's place", std::nullopt,
         [&] { fs::create_directories(users / "9999" / "savedataE"); }, "A:\\9999\\", users / "9999",
         "the file cannot be opened or made there (is a directory)"},
        {"a load from a folder that was never made", std::nullopt, [] {}, "A:\\9999\\", users / "9999",
         "cannot open savedataE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        c.prepare();
        Configure(c.saveDir);
        game_.SetScript(Script(1, "savedataE", c.load));
        std::map<std::string, std::optional<std::string>> env = {{"HOME", home_.string()},
                                                                 {"XDG_DATA_HOME", data_.string()}};
        env["TAVRO_DRIVES"] = c.drives;
        const ChildRun run = RunProgram(game_, out_.path(), env);
        const std::vector<std::string> boxes = EventsOf(run.trace, "msgbox");
        // A load first hears from the archive, which has no such member either.
        ASSERT_EQ(boxes.size(), c.load ? 2u : 1u);
        EXPECT_NE(boxes.back().find(R"("text":"Can't Open File : savedataF/R")"), std::string::npos)
            << boxes.back();
        EXPECT_NE(run.stderrText.find("tavro: Can't Open File : savedataF/R (save folder " +
                                      c.folder.string() + ": " + c.reason),
                  std::string::npos)
            << run.stderrText;
        EXPECT_FALSE(fs::exists(scratch_ / "elsewhere"));
        EXPECT_FALSE(fs::exists(scratch_ / "nofloppy"));
        if (c.load) {
            EXPECT_FALSE(fs::exists(data_));
        }
    }
}

}  // namespace
}  // namespace tavro::test

// The tavro-archive program against the engine's own lookup: what it packs, DLibOpen finds; what it
// extracts is what was packed; bad input and bad usage give their exit codes. Runs the built program,
// so it is skipped when the program has not been built.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "engine/archive/dlib.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(TAVRO_BINARY_DIR) / "tavro-archive";

class ArchiveToolTest : public GameDirFixture {
  protected:
    void SetUp() override {
        if (!fs::exists(kTool)) GTEST_SKIP() << "tavro-archive is not built";
        fs::create_directories(source_);
    }

    // Runs the program with these arguments (no shell quoting needed for the test's own paths); its
    // output goes to files in the temporary directory.
    int Run(const std::vector<std::string>& args) {
        std::string command = "'" + kTool.string() + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " >'" + (temp_ / "out.txt").string() + "' 2>'" + (temp_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Stdout() const { return ReadFile(temp_ / "out.txt"); }
    std::string Stderr() const { return ReadFile(temp_ / "err.txt"); }

    // The first `count` bytes of the member (members follow one another in the data file).
    std::optional<std::string> Member(std::string_view name, std::size_t count) {
        auto file = DLibOpen(engine_, name);
        if (!file) return std::nullopt;
        std::string bytes(count, '\0');
        bytes.resize(file->Read(bytes.data(), bytes.size()).value_or(0));
        return bytes;
    }

    fs::path source_ = temp_ / "source";
};

TEST_F(ArchiveToolTest, PackedMembersAreFoundByTheEngineAndExtractBackTheSame) {
    fs::create_directories(source_ / "end");
    WriteFile(source_ / "A.G", "first");
    WriteFile(source_ / "abcdefgh.ijk", "twelve characters");
    WriteFile(source_ / "end" / "name.g", "in a folder");
    // "ア.g": the name is stored in code page 932.
    WriteFile(source_ / "\xE3\x82\xA2.g", "katakana");

    ASSERT_EQ(Run({"pack", source_.string(), "--output", gameDir_.string()}), 0) << Stderr();
    WriteEmptyIndexesFrom(1);
    EXPECT_EQ(Member("a.g", 5), "first");
    EXPECT_EQ(Member("ABCDEFGH.IJK", 17), "twelve characters");
    EXPECT_EQ(Member("END\\NAME.G", 11), "in a folder");
    EXPECT_EQ(Member("\x83\x41.g", 8), "katakana");
    EXPECT_TRUE(platform_.boxes.empty());

    ASSERT_EQ(Run({"list", (gameDir_ / "LIB0.LST").string()}), 0) << Stderr();
    EXPECT_NE(Stdout().find("end\\name.g"), std::string::npos) << Stdout();

    const fs::path extracted = temp_ / "extracted";
    ASSERT_EQ(Run({"extract", (gameDir_ / "LIB0.LST").string(), "-o", extracted.string()}), 0) << Stderr();
    for (const fs::path& relative : {fs::path("A.G"), fs::path("abcdefgh.ijk"), fs::path("end") / "name.g",
                                     fs::path("\xE3\x82\xA2.g")}) {
        EXPECT_EQ(ReadFile(extracted / relative), ReadFile(source_ / relative)) << relative;
    }
}

TEST_F(ArchiveToolTest, MoreThan1023MembersGoIntoTheNextNumber) {
    for (int i = 0; i < 1030; ++i) {
        WriteFile(source_ / std::string("m").append(std::to_string(i)).append(".g"), std::to_string(i));
    }
    engine_.config.indexName = "VEL0.LST";
    ASSERT_EQ(Run({"pack", "--index", "VEL0.LST", source_.string(), "-o", gameDir_.string()}), 0) << Stderr();
    EXPECT_EQ(Stdout(),
              "VEL0.LST, VEL0.DAT: 1023 members, 2989 bytes\nVEL1.LST, VEL1.DAT: 7 members, 21 bytes\n");
    WriteEmptyIndexesFrom(2);
    for (int i : {0, 999, 1022, 1029}) {
        const std::string bytes = std::to_string(i);
        EXPECT_EQ(Member("m" + bytes + ".g", bytes.size()), bytes);
    }
    EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(ArchiveToolTest, FoldersTheEngineCouldNotReadAreRefused) {
    struct Case {
        std::string label;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"name longer than 12 bytes", {"abcdefghi.jkl"}},
        {"names differ only in case", {"a.g", "A.G"}},
        {"folder part makes it too long", {"longdir/abcd.g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(source_);
        for (const std::string& f : c.files) {
            fs::create_directories((source_ / f).parent_path());
            WriteFile(source_ / f, "x");
        }
        const fs::path out = temp_ / "refused";
        EXPECT_EQ(Run({"pack", source_.string(), "-o", out.string()}), 1);
        EXPECT_FALSE(Stderr().empty());
        EXPECT_FALSE(fs::exists(out / "LIB0.LST"));
    }
}

TEST_F(ArchiveToolTest, ExtractWritesNothingOutsideTheOutputFolder) {
    WritePair(0, {{"..\\evil.g", "e"}, {"\\root.g", "r"}, {"C:drive.g", "d"}, {"ok.g", "fine"}});
    const fs::path out = temp_ / "deep" / "out";
    EXPECT_EQ(Run({"extract", (gameDir_ / "LIB0.LST").string(), "-o", out.string()}), 1);
    EXPECT_EQ(ReadFile(out / "ok.g"), "fine");
    EXPECT_FALSE(fs::exists(temp_ / "deep" / "evil.g"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_ / "deep"), fs::directory_iterator()), 1);
}

// Links inside the output folder, to a folder or to a file elsewhere, are never followed: the members they
// would take are refused, the others are written, and nothing outside changes.
TEST_F(ArchiveToolTest, LinksInTheOutputFolderAreNeverFollowed) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "victim.g", "outside bytes");
    const fs::path out = temp_ / "out";
    fs::create_directories(out);
    fs::create_directory_symlink(outside, out / "end");
    fs::create_symlink(outside / "victim.g", out / "a.g");
    WritePair(0, {{"end\\victim.g", "v"}, {"END\\new.g", "n"}, {"A.G", "a"}, {"ok.g", "fine"}});
    EXPECT_EQ(Run({"extract", (gameDir_ / "LIB0.LST").string(), "-o", out.string()}), 1);
    EXPECT_EQ(ReadFile(out / "ok.g"), "fine");
    EXPECT_NE(Stderr().find("refusing A.G: a symbolic link is in its way in the output folder"),
              std::string::npos)
        << Stderr();
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFile(outside / "victim.g"), "outside bytes");
    EXPECT_TRUE(fs::is_symlink(out / "a.g"));

    // The packed files too: a link in the place of an index or data file is not written through.
    WriteFile(source_ / "x.g", "x");
    const fs::path packed = temp_ / "packed";
    fs::create_directories(packed);
    fs::create_symlink(outside / "victim.g", packed / "LIB0.DAT");
    EXPECT_EQ(Run({"pack", source_.string(), "-o", packed.string()}), 1);
    EXPECT_EQ(ReadFile(outside / "victim.g"), "outside bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(ArchiveToolTest, UsageErrorsAndHelp) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(Stdout().find("Usage:"), std::string::npos);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"pack"},
                                               {"pack", "a", "b"},
                                               {"list"},
                                               {"list", "--bogus", "x"},
                                               {"extract"},
                                               {"pack", "--index"}}) {
        EXPECT_EQ(Run(args), 2) << (args.empty() ? "" : args[0]);
    }
    EXPECT_EQ(Run({"list", (gameDir_ / "NONE.LST").string()}), 1);
    EXPECT_EQ(Run({"pack", "--index", "L0.LST", source_.string()}), 1);
}

}  // namespace
}  // namespace tavro::test

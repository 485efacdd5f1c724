// What every program's command line shares, through the built programs: --version, the output option
// in its three spellings and "-" for standard output and input, and the messages for files that are not
// what a tool takes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/version.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

// What one run of a program leaves behind: the exit status and the whole of both output streams. A
// status of -1 stands for a run that did not end in a normal exit.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class ToolCommandLine : public testing::Test {
  protected:
    // The commands run in the order listed because later ones read what earlier ones wrote: e.G
    // gives g.png, and g.png gives p.g and p.bmp. The last one leaves LIB0.LST and LIB0.DAT in the
    // folder, as pack is given no output name. A failed ASSERT here makes gtest skip the test
    // body, so a test never runs on half a set of inputs.
    void SetUp() override {
        // Small inputs for every tool, made by the tools themselves.
        WriteFile(dir_ / "s.s", "start:\n    ShowText 0, \"text\"\n    Jump start\n");
        // Fifty bytes, long enough to hold an entry count, so it gets past the length check and
        // fails on the count itself; tiny.txt, at 5 bytes, fails on its length.
        WriteFile(dir_ / "not-an-index.txt", "LIB0.LST holds the pictures of the first chapter.\n");
        WriteFile(dir_ / "short.bin", std::string(16, '\1'));
        WriteFile(dir_ / "tiny.txt", "LIB0\n");
        fs::create_directories(dir_ / "members");
        WriteFile(dir_ / "members" / "A.TXT", "first member");
        for (const char* setup :
             {"tavro-script asm s.s -o s.dsd", "tavro-gaiji empty e.G", "tavro-gaiji show e.G g.png",
              "tavro-picture encode g.png p.g", "tavro-picture png2bmp g.png p.bmp",
              "tavro-bank make b2.bin --bank 2 V[1026]=18", "tavro-archive pack members"}) {
            Outcome run = Tool(setup);
            ASSERT_EQ(run.status, 0) << setup << ": " << run.err;
        }
    }

    // Runs a command line of a built program in the temporary folder; stdin is `input` when given.
    Outcome Tool(const std::string& line, const std::string& input = "") {
        // The shell changes folder first, so the relative names in `line` and in the expected
        // messages are those of the temporary folder. Paths are put in single quotes to survive
        // spaces, while `line` goes in bare so that the shell splits it into arguments.
        std::string command = "cd '" + dir_.path().string() + "' && '" + TAVRO_BINARY_DIR + "'/" + line;
        if (!input.empty()) command += " <'" + input + "'";
        // Both files are replaced by every run, so Outcome has to carry copies of their text; a
        // test can then compare an earlier run with a later one.
        command += " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        const int raw = std::system(command.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir_ / "stdout"),
                       ReadFile(dir_ / "stderr")};
    }

    // gtest builds a new fixture object for each test, so SetUp fills this folder again every time
    // and tests cannot lean on each other's files.
    TempDir dir_;
};

TEST_F(ToolCommandLine, EveryProgramTellsItsVersion) {
    for (const char* program : {"tavro", "tavro-crt", "gamesetup", "tavro-script", "tavro-archive",
                                "tavro-picture", "tavro-gaiji", "tavro-bank"}) {
        Outcome run = Tool(std::string(program) + " --version");
        EXPECT_EQ(run.status, 0) << program << ": " << run.err;
        // The whole output is compared, so an extra line or a missing newline fails as well as a
        // wrong number.
        EXPECT_EQ(run.out, std::string(program) + " " + kVersion + "\n");
        EXPECT_EQ(run.err, "") << program;
    }
    // With an empty version the comparison above would still hold for a program that prints its
    // name and a space, so the constant is checked by itself.
    EXPECT_NE(std::string(kVersion), "");
}

// Each command that writes one file: {IN} is its input (read by name, and as - from standard input unless
// `byNameOnly`), {OUT} the output in its four forms, which must all give the same bytes.
TEST_F(ToolCommandLine, OutputOptionSpellingsAndStandardStreamsGiveTheSameBytes) {
    // `input` names a file made by SetUp, and is null for commands that make their output from
    // arguments alone; those skip the standard input check below.
    struct Case {
        const char* line;
        const char* input;
        bool byNameOnly = false;
    };
    for (const Case& c : {
             Case{"tavro-script asm {IN} {OUT}", "s.s"},
             Case{"tavro-script disasm {IN} {OUT}", "s.dsd"},
             Case{"tavro-picture encode {IN} {OUT} --comment x", "g.png"},
             Case{"tavro-picture decode {IN} {OUT}", "p.g"},
             Case{"tavro-picture info {IN} {OUT}", "p.g"},
             Case{"tavro-picture png2bmp {IN} {OUT} --top-down", "g.png"},
             Case{"tavro-picture bmp2png {IN} {OUT}", "p.bmp"},
             Case{"tavro-gaiji build {IN} {OUT}", "g.png"},
             Case{"tavro-gaiji show {IN} {OUT}", "e.G"},
             Case{"tavro-gaiji empty {OUT}", nullptr},
             Case{"tavro-bank make --bank 2 {OUT} V[1024]=-2", nullptr},
             Case{"tavro-bank dump {IN} --bank 2 --all {OUT}", "b2.bin"},
             // The data file is found beside the index, so the index is read by name.
             Case{"tavro-archive list {IN} {OUT}", "LIB0.LST", true},
         }) {
        // Fills in one command: with "s.s" and "-o -" the first case becomes "tavro-script asm s.s
        // -o -". {IN} may be absent, but each case must have {OUT}, since replacing at npos
        // throws.
        auto line = [&](const std::string& in, const std::string& out) {
            std::string text = c.line;
            if (auto at = text.find("{IN}"); at != std::string::npos) text.replace(at, 4, in);
            return text.replace(text.find("{OUT}"), 5, out);
        };
        const std::string input = c.input ? c.input : "";
        // This run is the reference that the three file spellings and the standard input run are
        // measured against.
        Outcome toStdout = Tool(line(input, "-o -"));
        ASSERT_EQ(toStdout.status, 0) << c.line << ": " << toStdout.err;
        // Two empty outputs would compare equal, so a command that writes nothing has to fail
        // here.
        ASSERT_FALSE(toStdout.out.empty()) << c.line;
        // Counting starts again for each case, so from the second case on the tools write over
        // out1, out2 and out3 of the case before and must replace their contents completely.
        int n = 0;
        for (const char* option : {"-o", "--output", "--output="}) {
            const std::string file = "out" + std::to_string(++n);
            // "--output=" takes its value joined on, as in --output=out3, while the other two take
            // it as the next argument, as in -o out1.
            const std::string spelled =
                std::string(option).ends_with("=") ? option + file : option + (" " + file);
            Outcome run = Tool(line(input, spelled));
            ASSERT_EQ(run.status, 0) << c.line << " " << option << ": " << run.err;
            // With the output in a file, standard output has to stay empty, or a pipeline would
            // receive stray text.
            EXPECT_EQ(run.out, "") << c.line << " " << option;
            EXPECT_EQ(ReadFile(dir_ / file), toStdout.out) << c.line << " " << option;
        }
        if (c.input && !c.byNameOnly) {
            // The shell opens the file and the program sees only "-", so it cannot learn the
            // input's name; that is why the first line of a disassembly differs.
            Outcome fromStdin = Tool(line("-", "-o -"), (dir_ / c.input).string());
            ASSERT_EQ(fromStdin.status, 0) << c.line << " from -: " << fromStdin.err;
            // A disassembly names the file it came from in its first line; the rest is the same.
            auto body = [](const std::string& s) { return s.substr(s.find('\n') + 1); };
            // If a listing had no newline, npos + 1 would wrap to 0 and `body` would return the
            // whole text, so the comparison would still cover everything.
            const bool named = std::string(c.line).find("disasm") != std::string::npos;
            EXPECT_EQ(named ? body(fromStdin.out) : fromStdin.out, named ? body(toStdout.out) : toStdout.out)
                << c.line;
        }
    }
    // An archive member goes to standard output as it was packed.
    Outcome member = Tool("tavro-archive extract --output=- LIB0.LST a.txt");
    // The member was packed as A.TXT and is asked for as a.txt, so this also covers the lookup
    // without regard to case.
    ASSERT_EQ(member.status, 0) << member.err;
    EXPECT_EQ(member.out, "first member");
    // Standard output is for named members: with none named the command ends with status 2, as
    // wrong usage does, and not with the 1 of a run that failed.
    EXPECT_EQ(Tool("tavro-archive extract -o - LIB0.LST").status, 2);
}

TEST_F(ToolCommandLine, FilesThatAreNotWhatTheToolTakesAreErrors) {
    // A message that ends in a newline is the complete error output and is compared exactly; one
    // without it is a fragment to be found somewhere in it. `notWritten` is the output the failed
    // command must not leave behind, or null when the case names none.
    struct Case {
        const char* line;
        const char* message;
        const char* notWritten;
    };
    for (const Case& c : {
             // The count comes from bytes 11-12 of the text, the "ld" of "holds": 0x6C and 0x64,
             // low byte first, make 0x646C, which is 25708.
             Case{"tavro-archive list not-an-index.txt",
                  "tavro-archive: not-an-index.txt is not an archive index: it gives 25708 entries, and an "
                  "index "
                  "holds 0 to 1023\n",
                  nullptr},
             Case{"tavro-archive list tiny.txt",
                  "tavro-archive: tiny.txt is not an archive index: it is 5 bytes, too short to hold the "
                  "count "
                  "of entries (bytes 11-12)\n",
                  nullptr},
             Case{"tavro-archive list -o listing.txt not-an-index.txt", "is not an archive index",
                  "listing.txt"},
             Case{"tavro-bank dump short.bin --bank 0",
                  "tavro-bank: short.bin is not a bank 0 file: it is 16 bytes, and one is 1024 (V[0]-V[511], "
                  "2 "
                  "bytes each)\n",
                  nullptr},
             Case{"tavro-bank dump b2.bin --bank 1 -o dump.txt",
                  "b2.bin is not a bank 1 file: it is 16 bytes", "dump.txt"},
             Case{"tavro-gaiji show g.png shown.png",
                  "tavro-gaiji: g.png is not an external-glyph file: it is ", "shown.png"},
             Case{"tavro-gaiji show missing.G shown.png",
                  "tavro-gaiji: cannot read missing.G: no such file\n", "shown.png"},
             Case{"tavro-gaiji build s.s -o built.G", "tavro-gaiji: s.s: ", "built.G"},
             Case{"tavro-script asm members -o folder.dsd",
                  "members: error: it is a folder, not a source file", "folder.dsd"},
             Case{"tavro-script disasm members", "tavro-script: cannot read members: it is a folder\n",
                  nullptr},
             Case{"tavro-picture info not-an-index.txt",
                  "tavro-picture: not-an-index.txt: it ends inside its header, after 50 bytes\n", nullptr},
             Case{"tavro-picture decode tiny.txt -o tiny.png",
                  "tavro-picture: tiny.txt: it ends inside its header, after 5 bytes\n", "tiny.png"},
         }) {
        // Status 1 means that the command line was understood and the work failed; wrong usage
        // gives 2, as later tests check.
        Outcome run = Tool(c.line);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_EQ(run.out, "") << c.line;
        if (std::string(c.message).ends_with("\n")) {
            EXPECT_EQ(run.err, c.message) << c.line;
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.line << ": " << run.err;
        }
        if (c.notWritten) {
            EXPECT_FALSE(fs::exists(dir_ / c.notWritten)) << c.line;
        }
    }
}

// A data file cut short inside a member (before the next one starts) gives no half member.
TEST_F(ToolCommandLine, ExtractRefusesAMemberTheDataFileEndsInside) {
    fs::create_directories(dir_ / "two");
    WriteFile(dir_ / "two" / "A.TXT", "first member");
    WriteFile(dir_ / "two" / "B.TXT", "second member");
    ASSERT_EQ(Tool("tavro-archive pack -o packed two").status, 0);
    // "first member" fills bytes 0 to 11 and B.TXT starts at 12, so the index still gives A.TXT 12
    // bytes while the file now holds 5.
    fs::resize_file(dir_ / "packed" / "LIB0.DAT", 5);
    const Outcome run = Tool("tavro-archive extract -o out packed/LIB0.LST A.TXT");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(
        run.err.find("tavro-archive: cannot extract A.TXT: the data file packed/LIB0.DAT ends after 5 of "
                     "its bytes, before the next member starts; the data file is cut short\n"),
        std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "A.TXT"));
}

// The picture tool's warnings are for a person who asks for them, each said once.
TEST_F(ToolCommandLine, PictureWarningsOnlyWithVerbose) {
    const Outcome quiet = Tool("tavro-picture png2bmp g.png quiet.bmp");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const Outcome verbose = Tool("tavro-picture png2bmp g.png verbose.bmp --verbose");
    EXPECT_EQ(verbose.status, 0);
    // An exact comparison, so a warning printed twice fails too.
    EXPECT_EQ(verbose.err,
              "tavro-picture: warning: entries 0-9 and 246-255 keep the system's colours in the engine\n");
    // The option may change only what is said, not the picture that is written.
    EXPECT_EQ(ReadFile(dir_ / "quiet.bmp"), ReadFile(dir_ / "verbose.bmp"));
}

TEST_F(ToolCommandLine, ValuesOutOfRangeAreNamedWithTheirRange) {
    WriteFile(dir_ / "range.s",
              "start:\n    SetVarImm V[1], 70000\n    SetVarImm V[2], -40000\n    SetVarImm V[65536], 0\n");
    Outcome assembled = Tool("tavro-script asm range.s -o range.dsd");
    EXPECT_EQ(assembled.status, 1);
    EXPECT_EQ(assembled.err,
              "range.s:2: error: operand 2 of SetVarImm: 70000 (0x11170) does not fit in a word here "
              "(-32768 to 65535)\n"
              "range.s:3: error: operand 2 of SetVarImm: -40000 (-0x9C40) does not fit in a word here "
              "(-32768 to 65535)\n"
              "range.s:4: error: operand 1 of SetVarImm: 65536 (0x10000) does not fit in a word here "
              "(0 to 65535)\n");
    EXPECT_FALSE(fs::exists(dir_ / "range.dsd"));

    struct Case {
        const char* assignment;
        const char* message;
    };
    for (const Case& c : {
             // The cases sit at or past the edges: -32769 is one below the lowest value, and
             // V[1032] is one past the last variable.
             Case{"V[1]=70000",
                  "'V[1]=70000': value 70000 is out of range for a 16-bit variable (-32768..65535)"},
             Case{"V[1]=-32769", "value -32769 is out of range for a 16-bit variable (-32768..65535)"},
             Case{"V[1032]=1", "'V[1032]=1': there is no variable V[1032] (V[0] to V[1031])"},
             Case{"V[1]", "'V[1]' is not an assignment like V[12]=5"},
         }) {
        // The quotes keep the shell from reading V[1] as a file name pattern.
        Outcome run = Tool(std::string("tavro-bank make bank.bin --bank 0 '") + c.assignment + "'");
        // A bad assignment is an argument error and gives 2, unlike the bad source file above,
        // which gives 1.
        EXPECT_EQ(run.status, 2) << c.assignment;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.assignment << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "bank.bin")) << c.assignment;
    }
}

TEST_F(ToolCommandLine, AnOutputOptionWithoutAValueIsAUsageError) {
    // The last line is the opposite mistake, an output given twice, and is refused in the same
    // way.
    for (const char* line :
         {"tavro-script asm s.s -o", "tavro-script disasm s.dsd --output", "tavro-picture decode p.g -o",
          "tavro-gaiji empty --output", "tavro-bank make --bank 0 -o", "tavro-archive list LIB0.LST -o",
          "tavro-gaiji empty -o a.G -o b.G"}) {
        Outcome run = Tool(line);
        EXPECT_EQ(run.status, 2) << line;
        // The first word of the line is the program's name, which has to open its error message.
        const std::string program = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_TRUE(run.err.starts_with(program + ": ")) << line << ": " << run.err;
    }
}

}  // namespace
}  // namespace tavro::test

// The tavro-script program itself: its files, messages and exit codes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/script/scramble.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

// Runs the built tavro-script binary through the shell and checks what a user would meet: the exit
// status, both output streams and the files left behind. A test writes its sources into the
// fixture's temporary folder, hands a command line to Tool and compares the ToolRun it gets back,
// whose texts are copies and so outlast the next run. Status 0 stands for success, 1 for input
// that could not be handled and 2 for a wrong command line.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class ScriptTool : public testing::Test {
  protected:
    // The arguments go into the command unquoted, so the shell splits them into words; names in
    // the temporary folder therefore come through Path. Both streams are redirected to files in
    // dir_, which the next call overwrites.
    ToolRun Tool(const std::string& arguments) {
        std::string command = "'";
        command.append(TAVRO_BINARY_DIR).append("/tavro-script' ").append(arguments);
        command.append(" >'").append((dir_ / "out.txt").string()).append("' 2>'");
        command.append((dir_ / "err.txt").string()).append("'");
        int raw = std::system(command.c_str());
        // std::system gives a wait status rather than the exit code, so it has to be unpacked. A
        // program ended by a signal yields -1, which no test expects.
        return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir_ / "out.txt"),
                       ReadFile(dir_ / "err.txt")};
    }
    // The single quotes keep a path with spaces one shell word. They belong to the command line
    // alone: ReadFile and WriteFile take dir_ / name.
    std::string Path(const std::string& name) {
        return std::string("'").append((dir_ / name).string()).append("'");
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    TempDir dir_;
};

TEST_F(ScriptTool, AssemblesScrambledAndDisassemblesBack) {
    WriteFile(dir_ / "a.s", "start:\n    ShowText 0, \"テスト{wait}\"\n    Jump start\n");
    ToolRun assembled = Tool("asm " + Path("a.s") + " -o " + Path("a.dsd") + " --map " + Path("a.map"));
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    std::string bytes = ReadFile(dir_ / "a.dsd");
    // ShowText takes three words (6 bytes) and Jump two (4). The text adds three double-byte
    // characters, one byte for {wait} and one to end it, 8 together, which makes 18.
    ASSERT_EQ(bytes.size(), 18u);
    // The first word is ShowText's code, 21, scrambled.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(21 + kScrambleAmount));
    // The amount is added to the first byte but subtracted from the second: with 90, 21 becomes
    // 111 and the high byte 0 becomes 166. The cast wraps the negative difference into a byte.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(0 - kScrambleAmount));
    EXPECT_NE(ReadFile(dir_ / "a.map").find("start = 0x0000\n"), std::string::npos);

    ToolRun disassembled = Tool("disasm " + Path("a.dsd") + " -o " + Path("b.s"));
    ASSERT_EQ(disassembled.status, 0) << disassembled.err;
    EXPECT_NE(ReadFile(dir_ / "b.s").find("scrambled input"), std::string::npos);
    ASSERT_EQ(Tool("asm " + Path("b.s") + " -o " + Path("b.dsd")).status, 0);
    EXPECT_EQ(ReadFile(dir_ / "b.dsd"), bytes);

    // Buffer 1 is addressed from 0x4000, so the jump to the first byte must be listed as L_4000,
    // not L_0000.
    ToolRun plain = Tool("asm " + Path("a.s") + " -o " + Path("p.dsd") + " --plain --buffer 1");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ToolRun listing = Tool("disasm " + Path("p.dsd") + " --plain --buffer 1");
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("    Jump L_4000\n"), std::string::npos) << listing.out;
}

TEST_F(ScriptTool, ReportsSourceErrorsByLineAndWritesNothing) {
    WriteFile(dir_ / "bad.s", "End\n\nSetVarImm V[1]\nJump nowhere\n");
    ToolRun run = Tool("asm " + Path("bad.s") + " -o " + Path("bad.dsd"));
    EXPECT_EQ(run.status, 1);
    std::string file = (dir_ / "bad.s").string();
    // Both mistakes are told in a single run, and the blank second line counts towards the line
    // numbers.
    EXPECT_EQ(run.err, file + ":3: error: SetVarImm takes 2 operands, 1 given\n" + file +
                           ":4: error: unknown label or constant 'nowhere'\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.dsd"));
    // Counting the folder's entries also catches a temporary file left under some other name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);  // bad.s, out, err
}

TEST_F(ScriptTool, KeepsTheOldOutputWhenAssemblyFails) {
    WriteFile(dir_ / "out.dsd", "old");
    WriteFile(dir_ / "bad.s", "Frobnicate\n");
    EXPECT_EQ(Tool("asm " + Path("bad.s") + " -o " + Path("out.dsd")).status, 1);
    EXPECT_EQ(ReadFile(dir_ / "out.dsd"), "old");
}

TEST_F(ScriptTool, RejectsInputsItCannotTake) {
    EXPECT_EQ(Tool("asm " + Path("missing.s") + " -o " + Path("x.dsd")).status, 1);
    // One byte more than 0x4000 (16384), the distance between the starts of the two buffers.
    WriteFile(dir_ / "big.dsd", std::string(16385, '\0'));
    ToolRun big = Tool("disasm " + Path("big.dsd"));
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("16385 bytes"), std::string::npos) << big.err;
}

TEST_F(ScriptTool, WritesTheSourceMapAndThePoFilesOnTheCommandLine) {
    WriteFile(dir_ / "a.s", "start:\n    ShowText 0, \"Hi{wait}\"\n\n    End\n");
    ToolRun assembled =
        Tool("asm " + Path("a.s") + " -o " + Path("a.dsd") + " --source-map " + Path("a.dsd.srcmap"));
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    std::string map = ReadFile(dir_ / "a.dsd.srcmap");
    EXPECT_NE(map.find("script a.dsd\nbuffer 0\nfile 0 "), std::string::npos) << map;
    EXPECT_NE(map.find("line 0x0000 0 2\nline 0x0006 0 4\n"), std::string::npos) << map;
    EXPECT_NE(map.find("label 0x0000 start\n"), std::string::npos) << map;

    ToolRun extracted = Tool("po extract " + Path("a.dsd") + " -o " + Path("a.pot"));
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_NE(ReadFile(dir_ / "a.pot").find("msgid \"Hi{wait}\""), std::string::npos);
    // The template's translations are still empty, so applying it must give back the same bytes.
    ToolRun applied = Tool("po apply --po " + Path("a.pot") + " " + Path("a.dsd") + " -o " + Path("out"));
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(ReadFile(dir_ / "out" / "a.dsd"), ReadFile(dir_ / "a.dsd"));
    ToolRun missing = Tool("po extract " + Path("none.dsd") + " -o " + Path("b.pot"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.dsd"), std::string::npos) << missing.err;
    ToolRun noConfig =
        Tool("po extract " + Path("a.dsd") + " -o " + Path("b.pot") + " --config " + Path("no.ini"));
    EXPECT_EQ(noConfig.status, 1);
    EXPECT_NE(noConfig.err.find("no.ini"), std::string::npos) << noConfig.err;
}

TEST_F(ScriptTool, ExitsWithTwoOnWrongUsage) {
    WriteFile(dir_ / "a.s", "End\n");
    // A missing input gives 1 in the tests above, so 2 here shows that the arguments themselves
    // were refused.
    for (const char* arguments :
         {"", "frob", "asm", "asm a.s", "asm a.s -o", "asm a.s -o x --buffer 2", "disasm",
          "disasm x --entry zz", "asm a.s -o x --bogus", "po", "po frob", "po extract", "po extract x.dsd",
          "po apply x.dsd -o out", "po apply --po - x.dsd -o out",
          "po apply --po t.po x.dsd -o out --line-pitch 0"}) {
        ToolRun run = Tool(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("tavro-script --help"), std::string::npos) << arguments;
    }
    ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tavro-script asm"), std::string::npos);
}

TEST_F(ScriptTool, DetectTellsTheAmountOfEachFileAndHowSure) {
    WriteFile(dir_ / "a.s", "start:\n    ShowText 0, \"テスト{wait}\"\n    Jump start\n");
    ASSERT_EQ(Tool("asm " + Path("a.s") + " -o " + Path("ours.dsd")).status, 0);
    ASSERT_EQ(Tool("asm " + Path("a.s") + " -o " + Path("other.dsd") + " --scramble 0x21").status, 0);
    ASSERT_EQ(Tool("asm " + Path("a.s") + " -o " + Path("plain.dsd") + " --plain").status, 0);
    ToolRun detected = Tool("detect " + Path("ours.dsd") + " " + Path("other.dsd") + " " + Path("plain.dsd"));
    EXPECT_EQ(detected.status, 0) << detected.err;
    EXPECT_EQ(detected.out,
              (dir_ / "ours.dsd").string() +
                  ": 90 (0x5A), this engine's own, sure: 3 commands read, at most 0 under another "
                  "amount\n" +
                  (dir_ / "other.dsd").string() +
                  ": 33 (0x21), sure: 3 commands read, at most 0 under another amount\n" +
                  (dir_ / "plain.dsd").string() +
                  ": plain, sure: 3 commands read, at most 0 under another amount\n");
    std::string noise;
    for (uint32_t x = 1; noise.size() < 2000;) {
        // A fixed generator keeps the noise the same on every run; the unsigned product wraps at
        // 32 bits. The first step gives 1103527590, whose bits 16 to 23 make the byte 0xC6.
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 16));
    }
    WriteFile(dir_ / "noise.bin", noise);
    ToolRun unsure = Tool("detect " + Path("noise.bin"));
    // An unsure verdict fails the run but is still printed on standard output.
    EXPECT_EQ(unsure.status, 1);
    EXPECT_NE(unsure.out.find("not sure"), std::string::npos) << unsure.out;
    EXPECT_EQ(Tool("detect").status, 2);
    EXPECT_EQ(Tool("asm " + Path("a.s") + " -o " + Path("x.dsd") + " --scramble 256").status, 2);
}

}  // namespace
}  // namespace tavro::test

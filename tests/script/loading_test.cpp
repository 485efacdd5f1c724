// Loading scripts into the two buffers, descrambling, and the commands that load and start scripts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/interpreter.h"
#include "engine/script/scramble.h"
#include "script/script_fixture.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

// Copies by iterator range, so zero bytes inside a script survive; going through a C string would
// cut it at the first one.
std::string AsString(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Descramble, LowersEvenBytesAndRaisesOddBytesOverTheWholeBuffer) {
    // Descramble takes a pointer and no length, so the buffer must hold the full 0x4000 bytes.
    std::vector<uint8_t> buffer(0x4000);
    // The factor 7 is odd, so the pattern runs through every byte value; i = 37 gives 259, stored
    // as 3. Wrapping below 0 and above 255 is therefore exercised too.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> plain = buffer;
    Descramble(buffer.data());
    // Both parities are sampled at the start and at the very end, which shows that the last pair
    // is handled as well.
    for (std::size_t i :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{0x3FFE}, std::size_t{0x3FFF}}) {
        const int sign = (i % 2 == 0) ? -1 : 1;
        EXPECT_EQ(buffer[i], static_cast<uint8_t>(plain[i] + sign * kScrambleAmount)) << i;
    }
    // The tool's change is the opposite one.
    ScrambleBytes(buffer.data(), buffer.size());
    // The round trip compares all 0x4000 bytes, where the loop above looks at only five.
    EXPECT_EQ(buffer, plain);
}

class LoadScriptTest : public ScriptTest {
  protected:
    // A script file of these bytes; its name as a script would give it.
    std::string File(const std::string& name, const std::string& bytes) {
        WriteFile(dir / name, bytes);
        return (dir / name).string();
    }
    // Takes an explicit count because the block is raw bytes with no terminator. Offsets below
    // 0x4000 lie in buffer 0, and buffer 1 begins at 0x4000.
    std::string Buffer(std::size_t at, std::size_t count) {
        return std::string(reinterpret_cast<const char*>(engine.blocks.workBlock.data() + at), count);
    }

    TempDir dir;
};

// The expected outcome of one load kind: buffer is the byte offset in the work block where the
// file lands, and startsAtZero tells whether the script position is reset or kept.
struct KindCase {
    int kind;
    std::size_t buffer;
    bool startsAtZero;
};

class LoadScriptKinds : public LoadScriptTest, public ::testing::WithParamInterface<KindCase> {};

// Each buffer gets its own marker first, so a load into the wrong one shows up. The position
// starts at a nonzero value so that a reset can be told from no change.
TEST_P(LoadScriptKinds, ChooseTheBufferAndThePosition) {
    const KindCase& c = GetParam();
    const std::string path = File("s.dsd", "abcd");
    PutText(0, "0000");
    PutText(0x4000, "1111");
    engine.script.scriptPos = 0x1234;
    EXPECT_TRUE(LoadScript(engine, path, c.kind));
    EXPECT_EQ(Buffer(c.buffer, 4), "abcd");
    EXPECT_EQ(Buffer(c.buffer == 0 ? 0x4000 : 0, 4), c.buffer == 0 ? "1111" : "0000");
    EXPECT_EQ(Pos(), c.startsAtZero ? 0 : 0x1234);
}

// Kinds outside 0 to 2, here 3 and -1, act like kind 0: buffer 0 is filled and the position stays.
INSTANTIATE_TEST_SUITE_P(All, LoadScriptKinds,
                         ::testing::Values(KindCase{0, 0, false}, KindCase{1, 0x4000, false},
                                           KindCase{2, 0, true}, KindCase{3, 0, false},
                                           KindCase{-1, 0, false}));

TEST_F(LoadScriptTest, ShortScriptLeavesTheRestOfTheBufferAsItWas) {
    const std::string path = File("short.dsd", std::string(100, 'n'));
    PutText(0, std::string(200, 'o'));
    ASSERT_TRUE(LoadScript(engine, path, 2));
    EXPECT_EQ(Buffer(0, 100), std::string(100, 'n'));
    EXPECT_EQ(Buffer(100, 100), std::string(100, 'o'));
    EXPECT_EQ(Pos(), 0);
}

TEST_F(LoadScriptTest, ScrambledScriptIsDescrambledOverTheWholeBuffer) {
    engine.config.angou = 1;
    std::vector<uint8_t> script = {0x18, 0x00, 0x01, 0x00, 0x07, 0x00};  // SetVarImm 1, 7
    ScrambleBytes(script.data(), script.size());
    const std::string path = File("scrambled.dsd", AsString(script));
    PutText(100, "o");  // an older script's byte, past the new one's end
    ASSERT_TRUE(LoadScript(engine, path, 2));
    Step();
    // The six-byte file leaves bytes 100 and 101 alone, but descrambling still covers them: even
    // byte 100 is lowered from 'o', and odd byte 101 is raised from 0.
    EXPECT_EQ(V(1), 7);
    // The old bytes are descrambled once more.
    EXPECT_EQ(engine.blocks.workBlock[100], static_cast<uint8_t>('o' - kScrambleAmount));
    EXPECT_EQ(engine.blocks.workBlock[101], static_cast<uint8_t>(kScrambleAmount));
}

TEST_F(LoadScriptTest, OnlyTheFirst16384BytesOfALongFileAreUsed) {
    // The four extra bytes would land exactly on buffer 1's marker if the copy were not limited to
    // 0x4000 bytes.
    const std::string path = File("long.dsd", std::string(0x4000, 'a') + "bbbb");
    PutText(0x4000, "1111");
    ASSERT_TRUE(LoadScript(engine, path, 0));
    EXPECT_EQ(Buffer(0x3FFC, 4), "aaaa");
    EXPECT_EQ(Buffer(0x4000, 4), "1111");
}

TEST_F(LoadScriptTest, MissingFileEndsTheRunWithoutTouchingTheBuffer) {
    PutText(0, "0000");
    // Kind 2 sets the position to 0 on success, so a position still at 0x40 shows that the failure
    // left it alone.
    engine.script.scriptPos = 0x40;
    EXPECT_FALSE(LoadScript(engine, (dir / "missing.dsd").string(), 2));
    // The archive may have shown its own box first.
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_EQ(platform.boxes.back().text, "Cannot Open File : Script");
    EXPECT_TRUE(platform.QuitPosted());
    EXPECT_EQ(Buffer(0, 4), "0000");
    EXPECT_EQ(Pos(), 0x40);
}

// A directory opens as no file.
TEST_F(LoadScriptTest, DirectoryCannotBeOpenedAsAScript) {
    EXPECT_FALSE(LoadScript(engine, dir.path().string(), 2));
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_EQ(platform.boxes.back().text, "Cannot Open File : Script");
}

// ---- The commands that load ----

std::string Words(const ScriptWords& words) {
    return AsString(words.bytes());
}

TEST_F(LoadScriptTest, RunScriptStartsTheNewScriptAtOffsetZero) {
    const std::string path = File("next.dsd", Words(ScriptWords()(Op::SetVarImm, {1, 42})));
    engine.script.scriptPos = 0x100;
    // The command and the name lie beyond the six bytes the new file writes at offset 0, so the
    // load does not overwrite them.
    Put(0x100, ScriptWords()(Op::RunScript, {0x200}));
    PutText(0x201, path);  // a name begins one byte after its offset
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 0);
    Step();
    EXPECT_EQ(V(1), 42);
}

TEST_F(LoadScriptTest, LoadScriptKindTwoStartsAtOffsetSix) {
    const std::string path =
        File("k2.dsd", Words(ScriptWords()(Op::SetVarImm, {1, 1})(Op::SetVarImm, {2, 2})));
    engine.script.scriptPos = 0x100;
    Put(0x100, ScriptWords()(Op::LoadScriptKind, {2, 0x200}));
    PutText(0x201, path);
    // The load sets the position to 0, then the command's own length of three words is added,
    // giving 6. The second step therefore runs the file's second command.
    Steps(2);
    EXPECT_EQ(V(1), 0);  // the first three words are skipped
    EXPECT_EQ(V(2), 2);
}

// Kind 0 replaces the running buffer: execution goes on in the new contents, right after this command.
TEST_F(LoadScriptTest, LoadScriptKindZeroGoesOnInTheNewContents) {
    // The command at 200 is six bytes long, so execution resumes at 206; the padding puts the new
    // command exactly there.
    std::vector<uint8_t> next(206, 0);
    const auto command = ScriptWords()(Op::SetVarImm, {1, 77}).bytes();
    next.insert(next.end(), command.begin(), command.end());
    const std::string path = File("k0.dsd", AsString(next));
    engine.script.scriptPos = 200;
    // The name sits in buffer 1, out of reach of the load into buffer 0. The old command at 206
    // would store 11, so 77 proves that the replaced bytes were run.
    Put(200, ScriptWords()(Op::LoadScriptKind, {0, 0x4000})(Op::SetVarImm, {1, 11}));
    PutText(0x4001, path);
    Step();
    EXPECT_EQ(Pos(), 206);
    Step();
    EXPECT_EQ(V(1), 77);
}

TEST_F(LoadScriptTest, LoadScriptKindOneReplacesBufferOneAndGoesOn) {
    const std::string path = File("k1.dsd", Words(ScriptWords()(Op::SetVarImm, {1, 5})));
    Put(0, ScriptWords()(Op::LoadScriptKind, {1, 0x200})(Op::Jump, {0x4000}));
    PutText(0x201, path);
    // Three steps: the load, the jump into buffer 1, then the loaded command, whose six bytes move
    // the position from 0x4000 to 0x4006.
    Steps(3);
    EXPECT_EQ(V(1), 5);
    EXPECT_EQ(Pos(), 0x4006);
}

}  // namespace
}  // namespace tavro::test

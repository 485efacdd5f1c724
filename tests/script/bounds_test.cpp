// Scripts that leave the data model: each ends the run with one report naming the problem and the
// command's offset, and changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/script/interpreter.h"
#include "script/script_fixture.h"

namespace tavro::test {
namespace {

// Runs one command that breaks a bound and proves that the run ends with nothing else changed.
// Each case gives a start offset, the command's words and the exact report; the parameterized test
// loads them over recognisable variable and slot contents, takes a snapshot, executes a single
// step and compares the state with it. The snapshot must come after a case's own preparation, or
// that preparation would count as a change. The plain tests after the table cover the other side
// of the limit, where commands and texts end exactly on the last byte and must still work.
struct BoundsCase {
    // Becomes the test's name through the lambda at the end of the table, so it must be unique and
    // hold only letters, digits or underscores.
    const char* label;
    uint16_t at;  // where the script is put and starts
    // May be empty when the position itself is the fault and no command is ever fetched.
    ScriptWords words;
    std::string message;
    // Optional last change to the engine, for faults that depend on a variable's value, the call
    // depth or the bytes of the area.
    std::function<void(Engine&)> prepare = nullptr;
};

class ScriptBounds : public ScriptTest, public ::testing::WithParamInterface<BoundsCase> {};

// A command must check all its operands before it writes anything. ClearVars from 1000 to 1032 has
// 32 valid variables before the bad one, yet V(1000) must still hold 1001 afterwards.
TEST_P(ScriptBounds, EndTheRunWithAReportAndChangeNothing) {
    const BoundsCase& c = GetParam();
    engine.script.scriptPos = c.at;
    Put(c.at, c.words);
    // Every variable gets its own nonzero value, so a stray clear or copy shows up in the
    // comparison below.
    for (int n = 0; n < kVariableCount; ++n) V(n) = static_cast<int16_t>(n + 1);
    for (int n = 0; n < kSlotCount; ++n) SetSlot(n, "slot text");
    engine.script.compareResult = 77;
    // Runs after the fill, so a value set here, such as vars[1] = -3, replaces the pattern and is
    // part of the snapshot.
    if (c.prepare) c.prepare(engine);

    const ScriptState before = engine.script;
    // A full copy, since the script's own bytes live in this block and must survive too.
    const std::vector<uint8_t> work = engine.blocks.workBlock;
    const int16_t timer = engine.shell.ticks.timerTicks;

    EXPECT_TRUE(Step());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    // Stops the test here if there is no box, because the next line indexes the list.
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "TAVRO");
    EXPECT_TRUE(platform.QuitPosted());

    // The position stays on the failing command, the same offset that the report prints.
    EXPECT_EQ(engine.script.scriptPos, before.scriptPos);
    EXPECT_EQ(engine.script.vars, before.vars);
    EXPECT_EQ(engine.script.compareResult, before.compareResult);
    EXPECT_EQ(engine.script.callDepth, before.callDepth);
    EXPECT_EQ(engine.script.callStack, before.callStack);
    EXPECT_EQ(engine.script.waitPhase, before.waitPhase);
    EXPECT_EQ(engine.shell.ticks.timerTicks, timer);
    EXPECT_TRUE(engine.blocks.workBlock == work);
}

// Fills the half-open range from..to. With 0x7F00 and 0x8000 it leaves 256 bytes without a
// terminator up to the end of the area.
void FillCode(Engine& engine, std::size_t from, std::size_t to, uint8_t byte) {
    std::fill(engine.blocks.workBlock.begin() + from, engine.blocks.workBlock.begin() + to, byte);
}

// Valid variables end at 1031, slots at 49 and the area at 0x7FFF. DivModVar also writes the
// variable after its first operand, so 1031 fails as 1032. A jump table starts right after its
// 4-byte command: from 0x7FF8 entry 2 lies at 0x7FFC + 4 = 0x8000, and from 0 entry -3 lies at 4 -
// 6, which wraps to 0xFFFE. A name starts one byte after its operand, so 0x7EFF reports 0x7F00,
// while a text starts at the operand itself. SetMarkerTimes takes 18 bytes and from 0x7FF0 would
// end at 0x8002.
INSTANTIATE_TEST_SUITE_P(
    All, ScriptBounds,
    ::testing::Values(
        BoundsCase{"VariableTooHigh", 0x01A4, ScriptWords()(Op::SetVarImm, {1500, 1}),
                   "Script error at 0x01A4: variable 1500 out of range"},
        BoundsCase{"NegativeVariableIsUnsigned", 0, ScriptWords()(Op::SetVar, {5, -1}),
                   "Script error at 0x0000: variable 65535 out of range"},
        BoundsCase{"CompareLeavesTheResult", 0, ScriptWords()(Op::CompareVars, {1, 1032}),
                   "Script error at 0x0000: variable 1032 out of range"},
        BoundsCase{"RemainderPastTheLastVariable", 0, ScriptWords()(Op::DivModVar, {1031, 2}),
                   "Script error at 0x0000: variable 1032 out of range"},
        BoundsCase{"ClearVarsPastTheLastVariable", 0, ScriptWords()(Op::ClearVars, {1000, 1032}),
                   "Script error at 0x0000: variable 1032 out of range"},
        BoundsCase{"ClearVarsFromNegative", 0, ScriptWords()(Op::ClearVars, {-1, 5}),
                   "Script error at 0x0000: variable 65535 out of range"},
        BoundsCase{"WaitVariable", 0, ScriptWords()(Op::Wait, {4000}),
                   "Script error at 0x0000: variable 4000 out of range"},
        BoundsCase{"TimerVariable", 0, ScriptWords()(Op::SetTimerVar, {1032}),
                   "Script error at 0x0000: variable 1032 out of range"},
        BoundsCase{"JumpTableVariable", 0, ScriptWords()(Op::JumpTable, {2000}),
                   "Script error at 0x0000: variable 2000 out of range"},
        // The variable and slot operands of every command are checked from the command table, also for
        // commands whose work is not written yet.
        BoundsCase{"VariableOfAnyCommand", 0, ScriptWords()(Op::ShowNumber, {0, 2000}),
                   "Script error at 0x0000: variable 2000 out of range"},
        BoundsCase{"SlotOfAnyCommand", 0, ScriptWords()(Op::LoadName, {50, 0}),
                   "Script error at 0x0000: string slot 50 out of range"},
        BoundsCase{"SlotTooHigh", 0, ScriptWords()(Op::SlotLength, {0, 50}),
                   "Script error at 0x0000: string slot 50 out of range"},
        BoundsCase{"NegativeSlotIsUnsigned", 0, ScriptWords()(Op::AppendSlot, {0, -1}),
                   "Script error at 0x0000: string slot 65535 out of range"},
        BoundsCase{"CharacterCountPastTheSlot", 0, ScriptWords()(Op::CopyChars, {0, 1, 41}),
                   "Script error at 0x0000: character count 41 past the end of a string slot"},
        BoundsCase{"CharacterIndexPastTheSlot", 0, ScriptWords()(Op::GetChar, {0, 1, 40}),
                   "Script error at 0x0000: character index 40 past the end of a string slot"},
        BoundsCase{"JumpTarget", 0, ScriptWords()(Op::Jump, {0x8000}),
                   "Script error at 0x0000: jump target 0x8000 outside the script area"},
        BoundsCase{"CallTarget", 0, ScriptWords()(Op::Call, {0xFFFF}),
                   "Script error at 0x0000: jump target 0xFFFF outside the script area"},
        BoundsCase{"TimerJumpTarget", 0, ScriptWords()(Op::JumpWhileTimerImm, {10, 0x9000}),
                   "Script error at 0x0000: jump target 0x9000 outside the script area"},
        BoundsCase{"JumpTableEntryPastTheArea", 0x7FF8, ScriptWords()(Op::JumpTable, {1}),
                   "Script error at 0x7FF8: jump table entry 2 at 0x8000 outside the script area",
                   [](Engine& e) { e.script.vars[1] = 2; }},
        BoundsCase{"JumpTableEntryBeforeTheArea", 0, ScriptWords()(Op::JumpTable, {1}),
                   "Script error at 0x0000: jump table entry -3 at 0xFFFE outside the script area",
                   [](Engine& e) { e.script.vars[1] = -3; }},
        BoundsCase{"JumpTableEntryTarget", 0, ScriptWords()(Op::JumpTable, {1}).Words({0x8002}),
                   "Script error at 0x0000: jump target 0x8002 outside the script area",
                   [](Engine& e) { e.script.vars[1] = 0; }},
        BoundsCase{"TextOffset", 0, ScriptWords()(Op::AppendText, {0, 0x8000}),
                   "Script error at 0x0000: text at 0x8000 outside the script area"},
        BoundsCase{"TextWithoutTerminator", 0, ScriptWords()(Op::AppendText, {0, 0x7F00}),
                   "Script error at 0x0000: text at 0x7F00 runs past the script area",
                   [](Engine& e) { FillCode(e, 0x7F00, 0x8000, 'A'); }},
        BoundsCase{"NameOffset", 0, ScriptWords()(Op::RunScript, {0x7FFF}),
                   "Script error at 0x0000: name at 0x8000 outside the script area"},
        BoundsCase{"NameWithoutTerminator", 0, ScriptWords()(Op::SaveFileInfo, {0, 0, 0x7EFF}),
                   "Script error at 0x0000: name at 0x7F00 runs past the script area",
                   [](Engine& e) { FillCode(e, 0x7F00, 0x8000, 'A'); }},
        BoundsCase{"LoadNameWithoutTerminator", 0, ScriptWords()(Op::LoadScriptKind, {0, 0x7EFF}),
                   "Script error at 0x0000: name at 0x7F00 runs past the script area",
                   [](Engine& e) { FillCode(e, 0x7F00, 0x8000, 'A'); }},
        BoundsCase{"BankNameWithoutTerminator", 0, ScriptWords()(Op::SaveBank, {0, 0x7EFF}),
                   "Script error at 0x0000: name at 0x7F00 runs past the script area",
                   [](Engine& e) { FillCode(e, 0x7F00, 0x8000, 'A'); }},
        BoundsCase{"CommandRunsPastTheArea", 0x7FFC, ScriptWords().Words({24, 1}),
                   "Script error at 0x7FFC: command 24 runs past the script area"},
        BoundsCase{"LongestCommandOneWordPastTheArea", 0x7FF0,
                   ScriptWords()(Op::SetMarkerTimes, {1, 2, 3, 4, 5, 6, 7, 8}),
                   "Script error at 0x7FF0: command 119 runs past the script area"},
        BoundsCase{"PositionOnTheLastByte", 0x7FFF, ScriptWords(),
                   "Script error at 0x7FFF: position outside the script area"},
        BoundsCase{"PositionPastTheArea", 0x8000, ScriptWords(),
                   "Script error at 0x8000: position outside the script area"},
        BoundsCase{"NinthCall", 0, ScriptWords()(Op::Call, {0x100}),
                   "Script error at 0x0000: call stack full (8 calls deep)",
                   [](Engine& e) { e.script.callDepth = 8; }},
        BoundsCase{"ReturnWithEmptyStack", 0, ScriptWords()(Op::Return),
                   "Script error at 0x0000: Return with an empty call stack"}),
    [](const auto& info) { return std::string(info.param.label); });

// Advancing off the end of the area is caught at the next fetch.
TEST_F(ScriptTest, AdvancingOffTheEndIsCaughtAtTheNextFetch) {
    engine.script.scriptPos = 0x7FFA;
    Put(0x7FFA, ScriptWords()(Op::SetVarImm, {1, 9}));
    EXPECT_TRUE(Step());
    EXPECT_EQ(V(1), 9);
    // The 6-byte command ends at 0x8000. Holding that position is no error until something is
    // fetched from it.
    EXPECT_EQ(Pos(), 0x8000);
    Step();
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Script error at 0x8000: position outside the script area"});
}

// Commands of every length may end on the last byte of the area.
TEST_F(ScriptTest, CommandsMayEndOnTheLastByteOfTheArea) {
    struct Case {
        uint16_t at;
        ScriptWords words;
    };
    // Lengths of 9, 3, 2 and 1 words take 18, 6, 4 and 2 bytes, and each start is chosen so that
    // start plus length is exactly 0x8000.
    for (const Case& c :
         {Case{0x7FEE, ScriptWords()(Op::SetMarkerTimes, {1, 2, 3, 4, 5, 6, 7, 8})},
          Case{0x7FFA, ScriptWords()(Op::CompareVarImm, {1, 5})},
          Case{0x7FFC, ScriptWords()(Op::SetTimerImm, {7})}, Case{0x7FFE, ScriptWords()(Op::NoOp1)}}) {
        SCOPED_TRACE(c.at);
        engine.script.scriptPos = c.at;
        Put(c.at, c.words);
        EXPECT_TRUE(Step());
        EXPECT_EQ(Pos(), 0x8000);
        EXPECT_TRUE(platform.boxes.empty());
    }
}

// A text may end on the last byte of the area.
TEST_F(ScriptTest, ATextMayEndOnTheLastByteOfTheArea) {
    Put(0, ScriptWords()(Op::AppendText, {0, 0x7FFA}));
    // Six bytes from 0x7FFA put the terminator on 0x7FFF, the last byte that may be read.
    PutBytes(0x7FFA, {'a', 'b', 'c', 'd', 'e', 0});
    EXPECT_TRUE(Step());
    // The explicit length keeps the terminator in the expected string, so the test also proves
    // that it was written to the slot.
    EXPECT_EQ(SlotBytes(0, 6), std::string("abcde\0", 6));
    EXPECT_TRUE(platform.boxes.empty());
}

}  // namespace
}  // namespace tavro::test

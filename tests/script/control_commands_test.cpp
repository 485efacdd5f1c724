// Control flow, variables and timers, and the command cycle's advance / jump / stay rules.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "engine/shell/shell.h"
#include "script/script_fixture.h"

namespace tavro::test {
namespace {

namespace p = platform;

// ---- Arithmetic on variables ----

struct VarCase {
    const char* label;
    Op op;
    // The command's two operand words. Whether each is a variable number or an immediate depends
    // on the op.
    int w1;
    int w2;
    // Pairs of variable number and value, set before the command runs.
    std::vector<std::pair<int, int>> before;
    // Only the variables listed here are checked, so a case that must leave an operand alone lists
    // it again with its old value.
    std::vector<std::pair<int, int>> after;
};

class VariableCommands : public ScriptTest, public ::testing::WithParamInterface<VarCase> {};

// Runs one command from offset 0. Each op in the table has two operands, so all of them must end
// at 6, even when they change nothing, as with a zero divisor or a reversed range.
TEST_P(VariableCommands, ChangeTheVariablesAndAdvance) {
    const VarCase& c = GetParam();
    for (auto [n, value] : c.before) V(n) = static_cast<int16_t>(value);
    EXPECT_TRUE(RunOne(c.op, {c.w1, c.w2}));
    EXPECT_EQ(Pos(), 6);
    // The expected value is cut to 16 bits like the stored one, so a case may write it in hex or
    // as a signed number.
    for (auto [n, value] : c.after) EXPECT_EQ(V(n), static_cast<int16_t>(value)) << "V[" << n << "]";
    EXPECT_TRUE(platform.boxes.empty());
}

// Results keep their low 16 bits. 300 * 300 = 90000 leaves 24464, and 30000 + 10000 = 40000 reads
// as -25536. AbsDiffImm wraps before it takes the absolute value: 30000 + 30000 = 60000 becomes
// -5536, hence 5536, while -32768 has no positive counterpart and stays. DivModVar divides
// unsigned, so -1 counts as 65535 and gives 32767 remainder 1. ClearVars compares its ends as
// signed numbers, so 5 to -1 is an empty range and raises no report.
INSTANTIATE_TEST_SUITE_P(
    All, VariableCommands,
    ::testing::Values(
        VarCase{"SetVarImm", Op::SetVarImm, 7, -5, {}, {{7, -5}}},
        VarCase{"SetVar", Op::SetVar, 7, 8, {{8, 123}}, {{7, 123}, {8, 123}}},
        VarCase{"AddImmWraps", Op::AddImm, 1, 1, {{1, 32767}}, {{1, -32768}}},
        VarCase{"AddImmNegative", Op::AddImm, 1, -7, {{1, 5}}, {{1, -2}}},
        VarCase{"AbsDiffImm", Op::AbsDiffImm, 1, 10, {{1, 3}}, {{1, 7}}},
        VarCase{"AbsDiffImmWrappedDifference", Op::AbsDiffImm, 1, -30000, {{1, 30000}}, {{1, 5536}}},
        VarCase{"AbsDiffImmMinimumStays", Op::AbsDiffImm, 1, 0, {{1, -32768}}, {{1, -32768}}},
        VarCase{"AddVarWraps", Op::AddVar, 1, 2, {{1, 30000}, {2, 10000}}, {{1, -25536}, {2, 10000}}},
        VarCase{"AbsDiffVar", Op::AbsDiffVar, 1, 2, {{1, 3}, {2, 10}}, {{1, 7}, {2, 10}}},
        VarCase{"AbsDiffVarMinimumStays", Op::AbsDiffVar, 1, 2, {{1, 0}, {2, -32768}}, {{1, -32768}}},
        VarCase{"AndVar", Op::AndVar, 1, 2, {{1, 0x0FF0}, {2, 0x00FF}}, {{1, 0x00F0}, {2, 0x00FF}}},
        VarCase{"OrVar", Op::OrVar, 1, 2, {{1, 0x0FF0}, {2, 0x00FF}}, {{1, 0x0FFF}}},
        VarCase{"MulVarKeepsLow16Bits", Op::MulVar, 1, 2, {{1, 300}, {2, 300}}, {{1, 24464}}},
        VarCase{"MulVarSigned", Op::MulVar, 1, 2, {{1, -2}, {2, 3}}, {{1, -6}}},
        VarCase{"DivModVar", Op::DivModVar, 5, 9, {{5, 17}, {9, 5}}, {{5, 3}, {6, 2}, {9, 5}}},
        VarCase{"DivModVarUnsigned", Op::DivModVar, 5, 9, {{5, -1}, {9, 2}}, {{5, 32767}, {6, 1}}},
        // The remainder is stored first, into the divisor's own variable; the quotient uses the old divisor.
        VarCase{
            "DivModVarDivisorIsRemainderVariable", Op::DivModVar, 5, 6, {{5, 17}, {6, 5}}, {{5, 3}, {6, 2}}},
        VarCase{"DivModVarByZeroChangesNothing",
                Op::DivModVar,
                5,
                9,
                {{5, 17}, {6, 44}, {9, 0}},
                {{5, 17}, {6, 44}, {9, 0}}},
        VarCase{"AndImm", Op::AndImm, 1, 0x00FF, {{1, -1}}, {{1, 0x00FF}}},
        VarCase{"OrImm", Op::OrImm, 1, -32768, {{1, 1}}, {{1, -32767}}},
        VarCase{"ClearVarsReversedClearsNothing", Op::ClearVars, 10, 9, {{9, 1}, {10, 1}}, {{9, 1}, {10, 1}}},
        VarCase{
            "ClearVarsOne", Op::ClearVars, 10, 10, {{9, 1}, {10, 1}, {11, 1}}, {{9, 1}, {10, 0}, {11, 1}}},
        VarCase{"ClearVarsSignedRange", Op::ClearVars, 5, -1, {{5, 1}, {6, 1}}, {{5, 1}, {6, 1}}},
        VarCase{"ClearVarsAll", Op::ClearVars, 0, 1031, {{0, 1}, {1031, 1}}, {{0, 0}, {1031, 0}}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Comparisons and conditional jumps ----

struct JumpCase {
    int a;
    int b;
    Op jump;
    // Whether the jump goes to 0x100 or falls through to the next command.
    bool taken;
};

class ConditionalJumps : public ScriptTest, public ::testing::WithParamInterface<JumpCase> {};

// The comparison stores a 16-bit difference and the jump tests that result, so the outcome can
// differ from a true comparison of a and b.
TEST_P(ConditionalJumps, TestTheWrappedDifference) {
    const JumpCase& c = GetParam();
    V(1) = static_cast<int16_t>(c.a);
    V(2) = static_cast<int16_t>(c.b);
    Put(0, ScriptWords()(Op::CompareVars, {1, 2})(c.jump, {0x100}));
    Steps(2);
    // CompareVars takes 6 bytes and the jump 4, so a jump that is not taken leaves the position at
    // 10.
    EXPECT_EQ(Pos(), c.taken ? 0x100 : 10)
        << FindCommand(static_cast<uint8_t>(c.jump))->name << " " << c.a << " " << c.b;
}

// 30000 - (-30000) = 60000 reads as -5536, so JumpLess is taken although a is larger. In the same
// way -32768 - 1 wraps to 32767 and counts as greater.
INSTANTIATE_TEST_SUITE_P(All, ConditionalJumps,
                         ::testing::Values(
                             // 30000 - (-30000) wraps to a negative difference.
                             JumpCase{30000, -30000, Op::JumpLess, true},
                             JumpCase{30000, -30000, Op::JumpGreater, false},
                             JumpCase{-32768, 1, Op::JumpGreater, true}, JumpCase{5, 5, Op::JumpEqual, true},
                             JumpCase{5, 6, Op::JumpEqual, false}, JumpCase{5, 5, Op::JumpNotEqual, false},
                             JumpCase{5, 6, Op::JumpNotEqual, true}, JumpCase{4, 5, Op::JumpLess, true},
                             JumpCase{5, 5, Op::JumpLess, false}, JumpCase{6, 5, Op::JumpGreater, true},
                             JumpCase{5, 5, Op::JumpNotLess, true}, JumpCase{4, 5, Op::JumpNotLess, false},
                             JumpCase{5, 5, Op::JumpNotGreater, true},
                             JumpCase{6, 5, Op::JumpNotGreater, false}));

TEST_F(ScriptTest, CompareVarImmEqualJumpsOnEqualAndNotOnNotEqual) {
    V(3) = -42;
    // JumpNotEqual at 6 must fall through for JumpEqual at 10 to be reached, so arriving at 0x100
    // proves both jumps.
    Put(0, ScriptWords()(Op::CompareVarImm, {3, -42})(Op::JumpNotEqual, {0x200})(Op::JumpEqual, {0x100}));
    Steps(3);
    // Still 0 after two jumps: they read the result without changing it, so one comparison can
    // serve several jumps.
    EXPECT_EQ(engine.script.compareResult, 0);
    EXPECT_EQ(Pos(), 0x100);
}

TEST_F(ScriptTest, JumpToBufferOneRunsTheScriptThere) {
    Put(0, ScriptWords()(Op::Jump, {0x4000}));
    Put(0x4000, ScriptWords()(Op::SetVarImm, {1, 7}));
    Steps(2);
    EXPECT_EQ(V(1), 7);
    EXPECT_EQ(Pos(), 0x4006);
}

TEST_F(ScriptTest, JumpTableTakesTheEntryTheVariableNames) {
    V(3) = 2;
    engine.script.scriptPos = 0x10;
    // The table begins at 0x14, right after the 4-byte command. Entry 2 is the word at 0x18, which
    // holds 0x300; entries count from zero.
    Put(0x10, ScriptWords()(Op::JumpTable, {3}).Words({0x100, 0x200, 0x300, 0x400}));
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 0x300);
}

// A jump onto itself leaves everything as it was, so the main loop may rest.
TEST_F(ScriptTest, JumpOntoItselfReportsNoChange) {
    Put(0, ScriptWords()(Op::Jump, {0}));
    EXPECT_FALSE(Step());
    EXPECT_EQ(Pos(), 0);
}

// ---- Calls ----

// Eight nested calls come back to the first caller; a ninth ends the run.
TEST_F(ScriptTest, EightNestedCallsReturnToTheFirstCaller) {
    // The first call returns to 4, just past its own two words, where SetVarImm shows that the
    // outermost script carries on.
    Put(0, ScriptWords()(Op::Call, {0x100})(Op::SetVarImm, {1, 99}));
    // Builds a chain at 0x100, 0x110 and so on up to 0x160. Each link calls the next one and has
    // its Return 4 bytes further on, where the inner call comes back.
    for (int k = 0; k < 7; ++k)
        Put(0x100 + 0x10 * k, ScriptWords()(Op::Call, {0x110 + 0x10 * k})(Op::Return));
    Put(0x170, ScriptWords()(Op::Return));
    // One call from offset 0 and seven from the chain fill the stack to its limit of 8 and stop on
    // the Return at 0x170.
    Steps(8);
    EXPECT_EQ(engine.script.callDepth, 8);
    EXPECT_EQ(Pos(), 0x170);
    // Eight returns unwind the chain in reverse order, down to depth 0.
    Steps(8);
    EXPECT_EQ(engine.script.callDepth, 0);
    EXPECT_EQ(Pos(), 4);
    Step();
    EXPECT_EQ(V(1), 99);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(ScriptTest, ResetCallsMakesTheNextCallStartFromDepthZero) {
    Put(0, ScriptWords()(Op::Call, {0x100}));
    Put(0x100, ScriptWords()(Op::ResetCalls)(Op::Call, {0x200}));
    Steps(3);
    EXPECT_EQ(engine.script.callDepth, 1);
    // ResetCalls takes 2 bytes, so the second call sits at 0x102 and returns to 0x106. Its address
    // lands in entry 0, where the first call's return address was; without the reset it would go
    // to entry 1 at depth 2.
    EXPECT_EQ(engine.script.callStack[0], 0x106);
    EXPECT_EQ(Pos(), 0x200);
}

// ---- Wait and the timer ----

TEST_F(ScriptTest, WaitCountsTicksAgainstTheVariableReadAtEveryPass) {
    V(1) = 3;
    Put(0, ScriptWords()(Op::Wait, {1}));
    // A reference, so the assignments below move the engine's own counter as the main loop would.
    auto& ticks = engine.shell.ticks.waitTicks;
    // A leftover count far above the limit. Phase 0 must clear it, or the wait of 3 ticks would be
    // over at once.
    ticks = 500;
    EXPECT_TRUE(Step());  // phase 0: starts counting
    EXPECT_EQ(engine.script.waitPhase, 1);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(Step());  // still counting: nothing changed
    // Three ticks would satisfy the first limit, but the variable is raised to 5 before the next
    // pass, so the wait goes on.
    ticks = 3;
    V(1) = 5;  // a change during the wait counts
    EXPECT_FALSE(Step());
    EXPECT_EQ(Pos(), 0);
    ticks = 5;
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 4);
    // Back in phase 0, so that the next Wait clears the counter again.
    EXPECT_EQ(engine.script.waitPhase, 0);
}

TEST_F(ScriptTest, WaitOfZeroEndsOnItsSecondPass) {
    // A negative limit is already met at 0 ticks, yet the first pass only starts the count, so
    // even this wait takes two passes.
    V(1) = -4;
    Put(0, ScriptWords()(Op::Wait, {1}));
    Step();
    EXPECT_EQ(Pos(), 0);
    Step();
    EXPECT_EQ(Pos(), 4);
}

// The main loop credits ticks between passes; one second of active time ends a wait of 62 ticks.
TEST_F(ScriptTest, WaitOfSixtyTwoTicksEndsAfterAboutOneSecond) {
    V(1) = 62;
    Put(0, ScriptWords()(Op::Wait, {1}));
    // Puts the tick reference at the same zero as ms, so that the first credit covers only the 4
    // ms that passed.
    engine.shell.tickReference = 0;
    uint32_t ms = 0;
    Step();
    // The 5000 ms bound turns a wait that never ends into a failed check instead of an endless
    // loop.
    while (Pos() == 0 && ms < 5000) {
        ms += 4;
        CreditTicks(engine, ms);
        Step();
    }
    // The wait must end from 992 ms up to but not including 1008, which leaves less than one 16 ms
    // tick of slack.
    EXPECT_GE(ms, 62u * 16);
    EXPECT_LT(ms, 63u * 16);
}

TEST_F(ScriptTest, TimerCanBeSetReadAndSetFromAVariable) {
    Put(0, ScriptWords()(Op::SetTimerImm, {-300})(Op::GetTimer, {4})(Op::SetVarImm, {5, 1234})(
               Op::SetTimerVar, {5}));
    Steps(2);
    // The timer keeps its sign when it is set from an immediate and read back into a variable.
    EXPECT_EQ(V(4), -300);
    Steps(2);
    EXPECT_EQ(engine.shell.ticks.timerTicks, 1234);
}

struct TimerCase {
    int timer;
    int limit;
    // True when timer <= limit; equality still jumps.
    bool jumps;
};

class TimerJumps : public ScriptTest, public ::testing::WithParamInterface<TimerCase> {};

// Runs each case in both forms, which must agree: one takes the limit as an immediate, the other
// reads it from variable 9.
TEST_P(TimerJumps, JumpWhileTheTimerHasNotPassedTheLimit) {
    const TimerCase& c = GetParam();
    for (Op op : {Op::JumpWhileTimerImm, Op::JumpWhileTimerVar}) {
        V(9) = static_cast<int16_t>(c.limit);
        engine.shell.ticks.timerTicks = static_cast<int16_t>(c.timer);
        // The first form has moved the position, so the second needs it back at 0.
        engine.script.scriptPos = 0;
        RunOne(op, {op == Op::JumpWhileTimerImm ? c.limit : 9, 0x300});
        EXPECT_EQ(Pos(), c.jumps ? 0x300 : 6) << FindCommand(static_cast<uint8_t>(op))->name;
    }
}

// The extremes show a real signed comparison and not the wrapped difference that CompareVars uses.
// -32768 - 32767 would wrap to 1 and look greater, yet the timer is below the limit and the jump
// is taken.
INSTANTIATE_TEST_SUITE_P(All, TimerJumps,
                         ::testing::Values(TimerCase{5, 5, true}, TimerCase{6, 5, false},
                                           TimerCase{-1, 0, true}, TimerCase{-32768, 32767, true},
                                           TimerCase{32767, -32768, false}));

// A script that waits on the timer by jumping back onto itself lets the machine rest.
TEST_F(ScriptTest, TimerLoopOntoItselfReportsNoChange) {
    engine.shell.ticks.timerTicks = 0;
    // The jump leads to its own offset, so the pass changes nothing and Step returns false.
    EXPECT_FALSE(RunOne(Op::JumpWhileTimerImm, {100, 0}));
    // One tick past the limit. The same command then falls through to 6, and moving the position
    // counts as a change.
    engine.shell.ticks.timerTicks = 101;
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 6);
}

// ---- Commands that only advance ----

// The no-ops move past their own words and change nothing else, even with offsets and numbers that would
// be out of range if they were used.
TEST_F(ScriptTest, CommandsWithoutEffectsAdvanceByTheirLength) {
    std::vector<Op> ops = {Op::NoOp1, Op::NoOp2, Op::NoOp3};
    for (Op op : ops) {
        const CommandInfo* info = FindCommand(static_cast<uint8_t>(op));
        engine.script.scriptPos = 0x100;
        // The code word, low byte first; its high byte is 0.
        std::vector<uint8_t> bytes = {info->code, 0};
        // The length counts words including the code word, so word i has the operand kind at i -
        // 1.
        for (int i = 1; i < info->length; ++i) {
            switch (info->operands[i - 1]) {
                case OperandKind::kVariable:
                    // Variable and slot operands are range-checked for every command, so these two
                    // kinds get the highest valid numbers, 1031 and 49. Other kinds get 0x7FFF,
                    // which a command that read it as a name would reject.
                    bytes.insert(bytes.end(), {0x07, 0x04});
                    break;  // 1031
                case OperandKind::kSlot:
                    bytes.insert(bytes.end(), {49, 0});
                    break;
                default:
                    bytes.insert(bytes.end(), {0xFF, 0x7F});
                    break;
            }
        }
        PutBytes(0x100, bytes);
        const ScriptState before = engine.script;
        EXPECT_TRUE(Step()) << info->name;
        // The length is in words and the position in bytes, hence the factor 2.
        EXPECT_EQ(Pos(), 0x100 + 2 * info->length) << info->name;
        EXPECT_EQ(engine.script.vars, before.vars) << info->name;
        EXPECT_EQ(engine.script.compareResult, before.compareResult) << info->name;
    }
    EXPECT_TRUE(platform.boxes.empty());
}

// ---- Ending the run ----

class EndingTest : public ScriptTest {
  protected:
    // Creates the two windows that the ending commands close and hands their ids to the engine.
    EndingTest() {
        p::WindowDesc desc;
        desc.className = "TAVRO";
        mainWindow = platform.CreateWindow(desc, [this](p::WindowId id, uint32_t message, uint32_t, int32_t) {
            // The style has to be read during WM_DESTROY, while the window still exists; after the
            // step there is nothing left to ask.
            if (message == p::WM_DESTROY) styleAtDestruction = platform.GetWindowStyle(id);
            return 0;
        });
        desc.className = "BACK";
        backdropWindow =
            platform.CreateWindow(desc, [](p::WindowId, uint32_t, uint32_t, int32_t) { return 0; });
        engine.shell.mainWindow = mainWindow;
        engine.shell.backdropWindow = backdropWindow;
    }

    p::WindowId mainWindow = 0;
    p::WindowId backdropWindow = 0;
    uint32_t styleAtDestruction = 0;
};

TEST_F(EndingTest, EndWaitsForTheMusicThenClosesBothWindows) {
    // While this flag is set, End stays on its command and each pass reports no change.
    engine.sound.musicFlag = true;
    Put(0, ScriptWords()(Op::End));
    EXPECT_FALSE(Step());
    EXPECT_FALSE(Step());
    EXPECT_TRUE(platform.IsWindow(mainWindow));
    engine.sound.musicFlag = false;
    EXPECT_TRUE(Step());
    EXPECT_FALSE(platform.IsWindow(mainWindow));
    EXPECT_FALSE(platform.IsWindow(backdropWindow));
    EXPECT_EQ(styleAtDestruction, 0x14C80000u);
    // Even the pass that closes the windows leaves the position on End.
    EXPECT_EQ(Pos(), 0);
}

TEST_F(EndingTest, ErrorEndShowsItsBoxOnceWhileEndWaitsForTheMusic) {
    engine.sound.musicFlag = true;
    Put(0, ScriptWords()(Op::ErrorEnd, {0x1A}));
    // Showing the box counts as a change. The later passes only wait for the music and return
    // false.
    EXPECT_TRUE(Step());
    EXPECT_FALSE(Step());
    EXPECT_FALSE(Step());
    ASSERT_EQ(platform.boxes.size(), 1u);
    // "エラーリターンします．" in the system code page.
    const std::string text =
        "\x83\x47\x83\x89\x81\x5b\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xb5\x82\xdc\x82\xb7\x81\x44";
    // The operand 0x1A is printed as bare hex digits, without a prefix.
    EXPECT_EQ(platform.boxes[0].text, text + "(@err=1a)");
    EXPECT_EQ(platform.boxes[0].caption, "TAVRO");
    EXPECT_EQ(platform.boxes[0].flags, p::MB_ICONEXCLAMATION | p::MB_OK);
    // The text stays as the engine's most recent message.
    EXPECT_EQ(engine.script.scratchMessage, text + "(@err=1a)");
    engine.sound.musicFlag = false;
    Step();
    EXPECT_FALSE(platform.IsWindow(mainWindow));
    // The closing pass shows no second box.
    EXPECT_EQ(platform.boxes.size(), 1u);
}

// Once per visit: a selection that moves the script away and back to the command shows the box again.
TEST_F(EndingTest, ErrorEndShowsItsBoxAgainWhenReachedAgain) {
    engine.sound.musicFlag = true;
    // ArmClick has four operands and takes 10 bytes, so ErrorEnd sits at 10, the target of the
    // jump at 0x100.
    Put(0, ScriptWords()(Op::ArmClick, {20, 21, 22, 0x100})(Op::ErrorEnd, {0x1A}));
    Put(0x100, ScriptWords()(Op::Jump, {10}));
    // One pass arms the click, the next shows the box and the third only waits.
    Steps(3);
    EXPECT_EQ(Pos(), 10);
    EXPECT_EQ(platform.boxes.size(), 1u);
    // The click takes the script to the jump, and the jump back to the command.
    engine.shell.buttonState = 2;
    Step();
    EXPECT_EQ(Pos(), 10);
    EXPECT_EQ(platform.boxes.size(), 1u);
    // Three more passes add exactly one box, so the new visit shows it once and then waits again.
    Steps(3);
    EXPECT_EQ(platform.boxes.size(), 2u);
    EXPECT_TRUE(platform.IsWindow(mainWindow));
    engine.sound.musicFlag = false;
    Step();
    EXPECT_FALSE(platform.IsWindow(mainWindow));
    EXPECT_EQ(platform.boxes.size(), 2u);
}

TEST_F(EndingTest, ErrorEndFormatsItsNumberInSmallHexDigits) {
    Put(0, ScriptWords()(Op::ErrorEnd, {255}));
    Step();
    ASSERT_EQ(platform.boxes.size(), 1u);
    // Checks only the ending, which leaves the wording of the message to the test above.
    EXPECT_TRUE(platform.boxes[0].text.ends_with("(@err=ff)"));
    EXPECT_FALSE(platform.IsWindow(mainWindow));
}

TEST_F(EndingTest, HaltAsksUntilCancelled) {
    // One answer is used per box, and each pass of Halt shows one box: two retries keep the run
    // alive and the cancel ends it.
    platform.answers = {p::IDRETRY, p::IDRETRY, p::IDCANCEL};
    Put(0, ScriptWords()(Op::Halt));
    Steps(2);
    EXPECT_TRUE(platform.IsWindow(mainWindow));
    Step();
    EXPECT_FALSE(platform.IsWindow(mainWindow));
    ASSERT_EQ(platform.boxes.size(), 3u);
    for (const auto& box : platform.boxes) {
        EXPECT_EQ(box.text, "\x8d\x73\x82\xab\x8e\x7e\x82\xdc\x82\xe8\x81\x44(@halt)");
        EXPECT_EQ(box.caption, "TAVRO");
        EXPECT_EQ(box.flags, p::MB_RETRYCANCEL);  // no icon
    }
    EXPECT_EQ(Pos(), 0);
}

// A box that cannot be shown (answer 0) is asked once: the engine ends, as a failure.
TEST_F(EndingTest, HaltBoxThatCannotBeShownEndsTheRunAsAFailure) {
    // The retry is queued behind the 0, so asking again would add a second box and break the count
    // below.
    platform.answers = {0, p::IDRETRY};
    Put(0, ScriptWords()(Op::Halt));
    // Capture has to begin before the step, which writes the message to stderr.
    testing::internal::CaptureStderr();
    Step();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(platform.IsWindow(mainWindow));
    EXPECT_EQ(platform.boxes.size(), 1u);
    EXPECT_TRUE(engine.shell.failed);
    EXPECT_NE(err.find("could not be shown"), std::string::npos) << err;
}

// ---- Codes without a command ----

TEST_F(ScriptTest, EveryCodeWithoutACommandWarnsAndEndsTheRun) {
    // Words above 255 test that the whole code word is looked up. The low byte of 0x1234 is 52,
    // which does have a command, so dropping the high byte would run it.
    std::vector<int> codes = {255, 0x1234, 0xFFFF};
    for (int code = 0; code < 255; ++code) {
        if (!FindCommand(static_cast<uint8_t>(code))) codes.push_back(code);
    }
    // 103 of the 256 byte codes have commands, which leaves 153. The loop stops before 255,
    // already in the list, so it finds 152.
    ASSERT_EQ(codes.size(), 152u + 3u);
    for (int code : codes) {
        platform.boxes.clear();
        // Set again for every code, because the first box must repeat whatever the engine's latest
        // message is at that moment.
        engine.script.scratchMessage = "se00012.wav";
        engine.script.scriptPos = 0x20;
        PutBytes(0x20, {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)});
        Step();
        // Two boxes in a fixed order: the latest message as a warning, then the report that ends
        // the run.
        ASSERT_EQ(platform.boxes.size(), 2u) << code;
        EXPECT_EQ(platform.boxes[0].text, "se00012.wav");
        EXPECT_EQ(platform.boxes[0].caption, "TAVRO");
        EXPECT_EQ(platform.boxes[0].flags, p::MB_ICONEXCLAMATION | p::MB_OK);
        // The report prints the whole word in decimal, so 0x1234 appears as 4660.
        EXPECT_EQ(platform.boxes[1].text,
                  "Script error at 0x0020: code " + std::to_string(code) + " has no command");
        EXPECT_EQ(Pos(), 0x20);
        EXPECT_TRUE(platform.QuitPosted());
    }
}

}  // namespace
}  // namespace tavro::test

#pragma once

// Control flow, variables and timers. The small ones are defined here so that the dispatcher's switch
// compiles them in place; the rare ones (ending, loading) are in commands_control.cpp.
//
// Every command returns true when its step changed something (it advanced, jumped, moved a phase on,
// showed a box) and false when it stayed with everything as it was.

#include <algorithm>
#include <cstdint>

#include "engine/script/command_context.h"
#include "engine/script/command_table.h"

namespace tavro::command {

// Words wrap at 16 bits; the arithmetic is done on unsigned values so that nothing overflows.
inline int16_t Wrap(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
inline uint32_t U(int16_t value) {
    return static_cast<uint16_t>(value);
}

bool End(CommandContext c);
bool ErrorEnd(CommandContext c);
bool RunScript(CommandContext c);
bool LoadScriptKind(CommandContext c);
bool Halt(CommandContext c);
// Out of line, since the clearing is a call to the library.
bool ClearVars(CommandContext c);

inline bool Jump(CommandContext c) {
    return c.JumpTo(c.Word(1));
}

// The difference wraps, so values more than 32767 apart compare the wrong way round.
inline bool CompareVars(CommandContext c) {
    c.script().compareResult = Wrap(U(c.V(1)) - U(c.V(2)));
    return c.Advance(3);
}

inline bool CompareVarImm(CommandContext c) {
    c.script().compareResult = Wrap(U(c.V(1)) - c.Word(2));
    return c.Advance(3);
}

inline bool JumpIf(CommandContext c, bool taken) {
    return taken ? c.JumpTo(c.Word(1)) : c.Advance(2);
}
inline bool JumpEqual(CommandContext c) {
    return JumpIf(c, c.script().compareResult == 0);
}
inline bool JumpLess(CommandContext c) {
    return JumpIf(c, c.script().compareResult < 0);
}
inline bool JumpGreater(CommandContext c) {
    return JumpIf(c, c.script().compareResult > 0);
}
inline bool JumpNotLess(CommandContext c) {
    return JumpIf(c, c.script().compareResult >= 0);
}
inline bool JumpNotGreater(CommandContext c) {
    return JumpIf(c, c.script().compareResult <= 0);
}
inline bool JumpNotEqual(CommandContext c) {
    return JumpIf(c, c.script().compareResult != 0);
}

// The table of offsets follows w1; entry n is the word at this command + 4 + 2n, with 16-bit wrap.
inline bool JumpTable(CommandContext c) {
    const int16_t n = c.V(1);
    const auto entry = static_cast<uint16_t>(c.pos + 4 + 2 * U(n));
    if (entry > kScriptArea - 2) [[unlikely]] {
        return c.Fail("jump table entry %d at 0x%04X outside the script area", n,
                      static_cast<unsigned>(entry));
    }
    return c.JumpTo(LoadWord(c.work() + entry));
}

inline bool SetVarImm(CommandContext c) {
    c.V(1) = c.Signed(2);
    return c.Advance(3);
}

inline bool SetVar(CommandContext c) {
    c.V(1) = c.V(2);
    return c.Advance(3);
}

// Wait phase 0: start counting. Phase 1: done once WaitTicks reaches V[w1], read anew at every pass.
inline bool Wait(CommandContext c) {
    ScriptState& s = c.script();
    int16_t& ticks = c.engine.shell.ticks.waitTicks;
    if (s.waitPhase == 0) {
        s.waitPhase = 1;
        ticks = 0;
        return true;
    }
    if (ticks < c.V(1)) return false;
    s.waitPhase = 0;
    return c.Advance(2);
}

inline bool AddImm(CommandContext c) {
    int16_t& a = c.V(1);
    a = Wrap(U(a) + c.Word(2));
    return c.Advance(3);
}

// The absolute value of the wrapped difference, as a signed number: -32768 stays -32768.
inline int16_t AbsDiff(int16_t a, uint32_t b) {
    const int16_t d = Wrap(U(a) - b);
    return d < 0 ? Wrap(0u - U(d)) : d;
}

inline bool AbsDiffImm(CommandContext c) {
    int16_t& a = c.V(1);
    a = AbsDiff(a, c.Word(2));
    return c.Advance(3);
}

inline bool AddVar(CommandContext c) {
    int16_t& a = c.V(1);
    a = Wrap(U(a) + U(c.V(2)));
    return c.Advance(3);
}

inline bool AbsDiffVar(CommandContext c) {
    int16_t& a = c.V(1);
    a = AbsDiff(a, U(c.V(2)));
    return c.Advance(3);
}

inline bool AndVar(CommandContext c) {
    int16_t& a = c.V(1);
    a = static_cast<int16_t>(a & c.V(2));
    return c.Advance(3);
}

inline bool OrVar(CommandContext c) {
    int16_t& a = c.V(1);
    a = static_cast<int16_t>(a | c.V(2));
    return c.Advance(3);
}

inline bool MulVar(CommandContext c) {
    int16_t& a = c.V(1);
    a = Wrap(U(a) * U(c.V(2)));
    return c.Advance(3);
}

// Unsigned: V[w1 + 1] = a mod b first, then V[w1] = a div b, so with w2 = w1 + 1 the divisor's variable
// ends up holding the remainder. A zero divisor has no result and leaves both variables as they were.
inline bool DivModVar(CommandContext c) {
    const uint32_t remainder = uint32_t{c.Word(1)} + 1;
    if (remainder >= kVariableCount) [[unlikely]] {
        return c.Fail("variable %u out of range", static_cast<unsigned>(remainder));
    }
    int16_t& a = c.V(1);
    const uint32_t dividend = U(a);
    const uint32_t divisor = U(c.V(2));
    if (divisor != 0) {
        c.script().vars[remainder] = Wrap(dividend % divisor);
        a = Wrap(dividend / divisor);
    }
    return c.Advance(3);
}

inline bool NoOp2(CommandContext c) {
    return c.Advance(2);
}

inline bool AndImm(CommandContext c) {
    int16_t& a = c.V(1);
    a = static_cast<int16_t>(a & c.Signed(2));
    return c.Advance(3);
}

inline bool OrImm(CommandContext c) {
    int16_t& a = c.V(1);
    a = static_cast<int16_t>(a | c.Signed(2));
    return c.Advance(3);
}

inline bool Call(CommandContext c) {
    ScriptState& s = c.script();
    if (s.callDepth >= kCallDepth) [[unlikely]] {
        return c.Fail("call stack full (%d calls deep)", kCallDepth);
    }
    const uint16_t target = c.Word(1);
    if (target >= kScriptArea) [[unlikely]] {
        return c.Fail("jump target 0x%04X outside the script area", static_cast<unsigned>(target));
    }
    s.callStack[s.callDepth++] = static_cast<uint16_t>(c.pos + 4);
    s.scriptPos = target;
    return true;
}

inline bool Return(CommandContext c) {
    ScriptState& s = c.script();
    if (s.callDepth == 0 || s.callDepth > kCallDepth) [[unlikely]] {
        return c.Fail("Return with an empty call stack");
    }
    s.scriptPos = s.callStack[--s.callDepth];
    return true;
}

inline bool SetTimerImm(CommandContext c) {
    c.engine.shell.ticks.timerTicks = c.Signed(1);
    return c.Advance(2);
}

inline bool GetTimer(CommandContext c) {
    c.V(1) = c.engine.shell.ticks.timerTicks;
    return c.Advance(2);
}

// Jumps while the timer has not yet passed the limit (signed).
inline bool JumpWhileTimerImm(CommandContext c) {
    return c.engine.shell.ticks.timerTicks <= c.Signed(1) ? c.JumpTo(c.Word(2)) : c.Advance(3);
}

inline bool SetTimerVar(CommandContext c) {
    c.engine.shell.ticks.timerTicks = c.V(1);
    return c.Advance(2);
}

inline bool JumpWhileTimerVar(CommandContext c) {
    return c.engine.shell.ticks.timerTicks <= c.V(1) ? c.JumpTo(c.Word(2)) : c.Advance(3);
}

inline bool ResetCalls(CommandContext c) {
    c.script().callDepth = 0;
    return c.Advance(1);
}

inline bool NoOp3(CommandContext c) {
    return c.Advance(3);
}
inline bool NoOp1(CommandContext c) {
    return c.Advance(1);
}

}  // namespace tavro::command

#pragma once

// The command cycle's step, in line: the interpreter's ScriptStep and the main loop's pass are both made
// from it, so that a pass that runs an immediate command costs little more than the command itself.

#include <cstdint>

#include "engine/debug/debug_hook.h"
#include "engine/engine.h"
#include "engine/script/command_context.h"
#include "engine/script/command_table.h"
#include "engine/script/commands_control.h"
#include "engine/script/commands_display.h"
#include "engine/script/commands_input.h"
#include "engine/script/commands_sound.h"
#include "engine/script/commands_strings.h"
#include "engine/script/commands_text.h"
#include "engine/text/selection.h"

namespace tavro {

namespace dispatch_detail {

// The longest command, in words.
inline constexpr uint32_t kLongestCommand = [] {
    uint32_t longest = 0;
    for (const CommandInfo& info : kCommands) longest = info.length > longest ? info.length : longest;
    return longest;
}();

// A position from which even the longest command ends inside the script area.
inline constexpr uint32_t kLastRoomyPosition = kScriptArea - 2 * kLongestCommand;

[[gnu::cold]] bool CommandPastArea(Engine& engine, uint16_t pos, uint16_t code);
[[gnu::cold]] bool UnknownCode(Engine& engine, uint16_t pos, uint16_t code);

// Carries out the command at pos. Every case ends in its command, so that the commands written out of
// line are reached by a jump. kNearEnd: pos lies so close to the end of the script area that each
// command's length must be checked; elsewhere every command fits.
template <bool kNearEnd>
[[gnu::always_inline]] inline bool DispatchAt(Engine& engine, uint16_t pos) {
    const CommandContext c{engine, pos};
    const uint32_t code = LoadWord(c.work() + pos);
    switch (code) {
#define TAVRO_DISPATCH(value, name, length, ...)                 \
    case value:                                                  \
        if constexpr (kNearEnd) {                                \
            if (pos > kScriptArea - 2 * (length)) [[unlikely]] { \
                return CommandPastArea(engine, pos, code);       \
            }                                                    \
        }                                                        \
        if (!OperandsInRange<Op::name>(c)) [[unlikely]] {        \
            return OperandError(c, kInfo<Op::name>);             \
        }                                                        \
        return command::name(c);
        TAVRO_COMMANDS(TAVRO_DISPATCH)
#undef TAVRO_DISPATCH
        default:
            return UnknownCode(engine, pos, code);
    }
}

// The last few commands' worth of the script area, and a position outside it.
[[gnu::cold]] bool DispatchNearEnd(Engine& engine, uint16_t pos);

// Fetches and carries out the command at ScriptPos. kBlocksAllocated: the caller knows the WorkBlock is
// there (as RunEngine does, which allocates the blocks before its loop and frees them after it); without
// it a step with no WorkBlock does nothing.
// `pos` is ScriptPos, as the caller keeps it.
template <bool kBlocksAllocated = false>
[[gnu::always_inline]] inline bool DispatchFrom(Engine& engine, uint16_t pos) {
    if constexpr (!kBlocksAllocated) {
        if (engine.blocks.workBlock.size() < kWorkBlockSize) [[unlikely]]
            return false;
    }
    if (pos > kLastRoomyPosition) [[unlikely]]
        return DispatchNearEnd(engine, pos);
    return DispatchAt<false>(engine, pos);
}

template <bool kBlocksAllocated = false>
[[gnu::always_inline]] inline bool Dispatch(Engine& engine) {
    return DispatchFrom<kBlocksAllocated>(engine, engine.script.scriptPos);
}

[[gnu::cold]] bool StepAfterSelection(Engine& engine);
// A step while a selection is armed or a press waits to be seen.
[[gnu::cold]] bool StepWithInput(Engine& engine);

}  // namespace dispatch_detail

// ScriptStep in line (see interpreter.h), with ScriptPos as the caller keeps it. A loop of steps that
// keeps the position in a variable of its own, read back after each step (where the compiler knows the
// value the command stored), does not wait for the position to come back from memory at every step.
template <bool kBlocksAllocated = false>
[[gnu::always_inline]] inline bool InlineScriptStepFrom(Engine& engine, uint16_t pos) {
    if (DebugHook* debugger = engine.debugger.load(std::memory_order_relaxed)) [[unlikely]] {
        if (debugger->Wants(pos)) {
            debugger->BeforeStep(engine);
            pos = engine.script.scriptPos;
        }
    }
    if ((engine.selection.active | static_cast<uint8_t>(engine.shell.pressUnseen)) != 0) [[unlikely]]
        return dispatch_detail::StepWithInput(engine);
    return dispatch_detail::DispatchFrom<kBlocksAllocated>(engine, pos);
}

template <bool kBlocksAllocated = false>
[[gnu::always_inline]] inline bool InlineScriptStep(Engine& engine) {
    return InlineScriptStepFrom<kBlocksAllocated>(engine, engine.script.scriptPos);
}

}  // namespace tavro

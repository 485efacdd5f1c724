#pragma once

// What a command sees while it runs: its own position and operand words, and access to the variables,
// string slots, texts and names its operands refer to. The variable and slot operands are checked by the
// dispatcher from the command table; texts, names, jump targets and computed numbers where they are used.
// A script that strays outside the data model ends the run with a report naming the command's offset;
// nothing is read or written outside the script area, the variables or the slots.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/script_state.h"

namespace tavro {

// The script area is buffers 0 and 1 of the WorkBlock, offsets 0x0000-0x7FFF.
inline constexpr uint32_t kScriptArea = static_cast<uint32_t>(kScriptAreaSize);

// Ends the run through FatalErrMsg with "Script error at 0xPPPP: " and the formatted text. Returns true,
// so that a command can end with `return ScriptError(...)` (the step did change something: the run ends).
[[gnu::cold]] bool ScriptError(Engine& engine, uint16_t pos, const char* format, ...);

// A little-endian word of the WorkBlock; the caller has checked that both bytes are inside it.
inline uint16_t LoadWord(const uint8_t* bytes) {
    uint16_t word;
    std::memcpy(&word, bytes, sizeof(word));
    if constexpr (std::endian::native == std::endian::big)
        word = static_cast<uint16_t>(word << 8 | word >> 8);
    return word;
}

// The report of a jump whose target lies outside the script area. Returns true.
[[gnu::cold, gnu::noinline]] bool JumpOutsideArea(Engine& engine, uint16_t pos, uint16_t target);

// Small enough to travel in two registers, so that a command handed on to another function costs a jump.
struct CommandContext {
    Engine& engine;
    uint16_t pos;  // this command's code word; pos + 2 * length <= kScriptArea has been checked

    ScriptState& script() const { return engine.script; }
    // The WorkBlock, at least kWorkBlockSize bytes.
    uint8_t* work() const { return engine.blocks.workBlock.data(); }

    // Operand word i (w1 is 1). Only words within the command's length are read.
    uint16_t Word(int i) const { return LoadWord(work() + pos + 2 * i); }
    int16_t Signed(int i) const { return static_cast<int16_t>(Word(i)); }

    // ScriptError at this command's offset. It takes the engine and the offset rather than this object, so
    // that a command can end in it with a jump.
    template <typename... Args>
    [[gnu::always_inline]] bool Fail(const char* format, Args... args) const {
        return ScriptError(engine, pos, format, args...);
    }

    // The variable and the slot that operand i names. The dispatcher has checked every variable and slot
    // operand against the command table before the command runs.
    int16_t& V(int i) const { return engine.script.vars[Word(i)]; }
    uint8_t* S(int i) const {
        return work() + kStringSlotsOffset + static_cast<std::size_t>(kSlotSize) * Word(i);
    }

    // A zero-terminated text of the script area beginning at `start` (without its terminator).
    std::optional<std::string_view> TextAt(uint32_t start, const char* what) const {
        if (start >= kScriptArea) [[unlikely]] {
            Fail("%s at 0x%04X outside the script area", what, static_cast<unsigned>(start));
            return std::nullopt;
        }
        const char* begin = reinterpret_cast<const char*>(work() + start);
        const void* end = std::memchr(begin, 0, kScriptArea - start);
        if (end == nullptr) [[unlikely]] {
            Fail("%s at 0x%04X runs past the script area", what, static_cast<unsigned>(start));
            return std::nullopt;
        }
        return std::string_view(begin, static_cast<const char*>(end) - begin);
    }
    // Operand i as a text: it begins at the offset itself.
    std::optional<std::string_view> Text(int i) const { return TextAt(Word(i), "text"); }
    // Operand i as a name: it begins one byte after the offset.
    std::optional<std::string_view> Name(int i) const { return TextAt(uint32_t{Word(i)} + 1, "name"); }

    // Completes and moves past the command.
    bool Advance(int length) const {
        engine.script.scriptPos = static_cast<uint16_t>(pos + 2 * length);
        return true;
    }
    // Completes and jumps. A jump onto itself changes nothing, so the step reports no change.
    bool JumpTo(uint16_t target) const {
        if (target >= kScriptArea) [[unlikely]]
            return JumpOutsideArea(engine, pos, target);
        engine.script.scriptPos = target;
        if (target == pos) [[unlikely]]
            return false;
        return true;
    }
};

// ---- Operand checks made from the command table ----

template <Op kOp>
inline constexpr const CommandInfo& kInfo = *FindCommand(static_cast<uint8_t>(kOp));

// ClearVars names a range whose ends are checked only when it is not empty.
constexpr bool ChecksOwnOperands(Op op) {
    return op == Op::ClearVars;
}

template <OperandKind kKind>
inline bool OperandInRange(uint16_t word) {
    if constexpr (kKind == OperandKind::kVariable) return word < kVariableCount;
    if constexpr (kKind == OperandKind::kSlot) return word < kSlotCount;
    // Offsets, texts and names are checked where they are used.
    return true;
}

// Whether every variable and slot operand of the command lies in the data model.
template <Op kOp>
inline bool OperandsInRange(CommandContext c) {
    if constexpr (ChecksOwnOperands(kOp)) {
        return true;
    } else {
        return [c]<std::size_t... I>(std::index_sequence<I...>) {
            return (OperandInRange<kInfo<kOp>.operands[I]>(c.Word(static_cast<int>(I) + 1)) && ...);
        }
        (std::make_index_sequence<kInfo<kOp>.length - 1>{});
    }
}

// Reports the first operand that OperandsInRange found outside the data model. Returns true.
[[gnu::cold]] bool OperandError(CommandContext c, const CommandInfo& info);

}  // namespace tavro

#pragma once

// The command set, declared once. The interpreter's dispatcher, the assembler, the disassembler and the
// tests are all made from this table.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavro {

// What an operand word means.
enum class OperandKind : uint8_t {
    kImmediate,  // the word's value
    kVariable,   // a variable number
    kSlot,       // a string-slot number
    kOffset,     // a byte offset in the script area: a jump target, a table
    kName,       // an offset whose zero-terminated name begins one byte after it
    kText,       // an offset whose zero-terminated text begins at it
    kUnused,     // read, not used
};

inline constexpr int kMaxOperands = 8;

struct CommandInfo {
    uint8_t code;
    std::string_view name;
    uint8_t length;                                  // in words, the code word included
    std::array<OperandKind, kMaxOperands> operands;  // the first length - 1 count
    // JumpTable alone is followed by a table of offsets of any length, which the command itself does not
    // count in its length: tools must not take the words after it for a command.
    bool tableFollows = false;
};

// The one command followed by a table of offsets (entry 0 is the word right after w1).
inline constexpr uint8_t kJumpTableCode = 19;

// X(code, Name, length, operand kinds...) — one line per command, in code order. The kinds are written
// without their enum prefix (Imm, Var, Slot, Off, Name, Text, Unused). Special operands:
// - 143 LoadScriptKind w1 and 74/75 SaveBank/LoadBank w1 are a script kind (0, 1, 2) and a bank number
//   (0, 1, 2): immediates.
// - 117 DefineGlyph w2 is an offset of 32 bytes of glyph data, not of code.
// - 64 ArmAreaSelect w3 is the offset of the area table; its w4, like 65 ArmClick w4, is a jump target
//   taken when the player chooses.
// - 21 ShowText and 50 ShowNumber w1 and the window operands of 3, 4 and 5 are window numbers; the
//   display commands' coordinates, pages, modes, pattern sets and tick counts are immediates.
// - 118 SetMarkerGlyphs and 117 DefineGlyph w1 are JIS X 0208 character codes.
#define TAVRO_COMMANDS(X)                                                      \
    X(0, End, 1)                                                               \
    X(1, ErrorEnd, 2, Imm)                                                     \
    X(2, LoadImage, 8, Imm, Imm, Imm, Imm, Name, Imm, Imm)                     \
    X(3, OpenWindow, 7, Imm, Imm, Imm, Imm, Imm, Imm)                          \
    X(4, CloseWindow, 2, Imm)                                                  \
    X(5, ClearWindow, 2, Imm)                                                  \
    X(6, ApplyTextColours, 2, Unused)                                          \
    X(7, FadeIn, 3, Imm, Imm)                                                  \
    X(8, FadeOut, 3, Imm, Imm)                                                 \
    X(9, ToggleFadeEntry, 2, Imm)                                              \
    X(10, Jump, 2, Off)                                                        \
    X(11, CompareVars, 3, Var, Var)                                            \
    X(12, CompareVarImm, 3, Var, Imm)                                          \
    X(13, JumpEqual, 2, Off)                                                   \
    X(14, JumpLess, 2, Off)                                                    \
    X(15, JumpGreater, 2, Off)                                                 \
    X(16, JumpNotLess, 2, Off)                                                 \
    X(17, JumpNotGreater, 2, Off)                                              \
    X(18, JumpNotEqual, 2, Off)                                                \
    X(19, JumpTable, 2, Var)                                                   \
    X(20, SetTextColour, 5, Var, Var, Var, Var)                                \
    X(21, ShowText, 3, Imm, Text)                                              \
    X(24, SetVarImm, 3, Var, Imm)                                              \
    X(25, SetVar, 3, Var, Var)                                                 \
    X(26, StartMusic, 2, Name)                                                 \
    X(27, FadeOutMusic, 1)                                                     \
    X(28, HaltMusic, 1)                                                        \
    X(30, WaitButton, 2, Var)                                                  \
    X(31, RunScript, 2, Name)                                                  \
    X(32, ClearPage, 1)                                                        \
    X(33, Wait, 2, Var)                                                        \
    X(34, SetTextSpeed, 2, Var)                                                \
    X(36, AddImm, 3, Var, Imm)                                                 \
    X(37, AbsDiffImm, 3, Var, Imm)                                             \
    X(39, AddVar, 3, Var, Var)                                                 \
    X(40, AbsDiffVar, 3, Var, Var)                                             \
    X(45, ClearVars, 3, Var, Var)                                              \
    X(47, CopyRect, 9, Imm, Imm, Imm, Imm, Imm, Imm, Imm, Imm)                 \
    X(50, ShowNumber, 3, Imm, Var)                                             \
    X(51, ShowPage, 2, Var)                                                    \
    X(52, GetShownPage, 2, Var)                                                \
    X(54, CaptureFrameStyles, 1)                                               \
    X(56, AndVar, 3, Var, Var)                                                 \
    X(57, OrVar, 3, Var, Var)                                                  \
    X(58, CopyRectVars, 9, Var, Var, Var, Var, Var, Var, Var, Var)             \
    X(61, MulVar, 3, Var, Var)                                                 \
    X(62, DivModVar, 3, Var, Var)                                              \
    X(63, SetCursorVars, 3, Var, Var)                                          \
    X(64, ArmAreaSelect, 5, Var, Var, Off, Off)                                \
    X(65, ArmClick, 5, Var, Var, Var, Off)                                     \
    X(66, SetArmed, 2, Imm)                                                    \
    X(67, GetCursor, 3, Var, Var)                                              \
    X(74, SaveBank, 3, Imm, Name)                                              \
    X(75, LoadBank, 3, Imm, Name)                                              \
    X(76, SetCursorImm, 3, Imm, Imm)                                           \
    X(78, NoOp2, 2, Unused)                                                    \
    X(79, SoundEffect, 3, Imm, Imm)                                            \
    X(81, AndImm, 3, Var, Imm)                                                 \
    X(82, OrImm, 3, Var, Imm)                                                  \
    X(83, AppendSlot, 3, Slot, Slot)                                           \
    X(84, Call, 2, Off)                                                        \
    X(85, Return, 1)                                                           \
    X(86, CompareSlots, 3, Slot, Slot)                                         \
    X(87, CopyChars, 4, Slot, Slot, Imm)                                       \
    X(88, GetChar, 4, Slot, Slot, Imm)                                         \
    X(89, AppendText, 3, Slot, Text)                                           \
    X(90, ClearSlot, 2, Slot)                                                  \
    X(91, CopySlot, 3, Slot, Slot)                                             \
    X(94, FillRect, 6, Imm, Imm, Imm, Imm, Imm)                                \
    X(95, DateTimeToSlot, 2, Slot)                                             \
    X(96, SaveFileInfo, 4, Var, Slot, Name)                                    \
    X(98, ShowShifted, 3, Var, Var)                                            \
    X(99, CopyRectTransparent, 9, Imm, Imm, Imm, Imm, Imm, Imm, Imm, Imm)      \
    X(100, CopyRectTransparentVars, 9, Var, Var, Var, Var, Var, Var, Var, Var) \
    X(106, ConfineCursor, 5, Imm, Imm, Imm, Imm)                               \
    X(107, ConfineCursorVars, 5, Var, Var, Var, Var)                           \
    X(110, SlotLength, 3, Var, Slot)                                           \
    X(114, SetTimerImm, 2, Imm)                                                \
    X(115, GetTimer, 2, Var)                                                   \
    X(116, JumpWhileTimerImm, 3, Imm, Off)                                     \
    X(117, DefineGlyph, 3, Imm, Off)                                           \
    X(118, SetMarkerGlyphs, 9, Imm, Imm, Imm, Imm, Imm, Imm, Imm, Imm)         \
    X(119, SetMarkerTimes, 9, Imm, Imm, Imm, Imm, Imm, Imm, Imm, Imm)          \
    X(120, SetMarkerOffset, 3, Imm, Imm)                                       \
    X(122, SetTimerVar, 2, Var)                                                \
    X(123, JumpWhileTimerVar, 3, Var, Off)                                     \
    X(128, LoadName, 3, Slot, Unused)                                          \
    X(129, StoreName, 3, Slot, Name)                                           \
    X(143, LoadScriptKind, 3, Imm, Name)                                       \
    X(144, ResetCalls, 1)                                                      \
    X(145, NoOp3, 3, Unused, Unused)                                           \
    X(146, NameEntry, 1)                                                       \
    X(147, GetInputNow, 2, Var)                                                \
    X(148, NoOp1, 1)                                                           \
    X(149, Dissolve, 9, Imm, Imm, Imm, Imm, Imm, Imm, Imm, Imm)                \
    X(150, SetPatternSet, 3, Imm, Imm)                                         \
    X(151, PlaySequence, 1)                                                    \
    X(240, Halt, 1)                                                            \
    X(250, StartCdTrack, 2, Imm)                                               \
    X(251, FadeOutCd, 1)                                                       \
    X(252, HaltCd, 1)                                                          \
    X(253, SetBackdropTile, 2, Imm)                                            \
    X(254, SetFullScreen, 2, Imm)

// The commands by name, for code that names one (the dispatcher's cases, the tests).
enum class Op : uint8_t {
#define TAVRO_COMMAND_ENUM(code, name, ...) name = code,
    TAVRO_COMMANDS(TAVRO_COMMAND_ENUM)
#undef TAVRO_COMMAND_ENUM
};

namespace command_table_detail {

// Short spellings of the kinds, so that the table above stays one readable line per command.
inline constexpr OperandKind Imm = OperandKind::kImmediate;
inline constexpr OperandKind Var = OperandKind::kVariable;
inline constexpr OperandKind Slot = OperandKind::kSlot;
inline constexpr OperandKind Off = OperandKind::kOffset;
inline constexpr OperandKind Name = OperandKind::kName;
inline constexpr OperandKind Text = OperandKind::kText;
inline constexpr OperandKind Unused = OperandKind::kUnused;

template <typename... Kinds>
constexpr CommandInfo MakeCommand(uint8_t code, std::string_view name, uint8_t length, Kinds... kinds) {
    static_assert(sizeof...(Kinds) <= kMaxOperands);
    CommandInfo info{code, name, length, {}, code == kJumpTableCode};
    info.operands.fill(OperandKind::kUnused);
    int i = 0;
    ((info.operands[i++] = kinds), ...);
    return info;
}

template <typename... Kinds>
constexpr int CountKinds(Kinds...) {
    return static_cast<int>(sizeof...(Kinds));
}

}  // namespace command_table_detail

inline constexpr auto kCommands = [] {
    using namespace command_table_detail;
    return std::array{
#define TAVRO_COMMAND_INFO(code, name, length, ...) \
    MakeCommand(code, #name, length __VA_OPT__(, ) __VA_ARGS__),
        TAVRO_COMMANDS(TAVRO_COMMAND_INFO)
#undef TAVRO_COMMAND_INFO
    };
}();

static_assert(kCommands.size() == 103, "the command set has 103 commands");

namespace command_table_detail {

constexpr bool TableIsConsistent() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (i > 0 && kCommands[i].code <= kCommands[i - 1].code) return false;  // code order, no repeats
        if (kCommands[i].code == 255 || kCommands[i].length < 1 || kCommands[i].length > kMaxOperands + 1) {
            return false;
        }
    }
    return true;
}
static_assert(TableIsConsistent());

// Every line gives exactly length - 1 operand kinds.
#define TAVRO_COMMAND_CHECK(code, name, length, ...) \
    static_assert(CountKinds(__VA_ARGS__) == (length)-1, #name " has length - 1 operand kinds");
TAVRO_COMMANDS(TAVRO_COMMAND_CHECK)
#undef TAVRO_COMMAND_CHECK

// Index into kCommands by code; -1 where the code has no command.
inline constexpr auto kIndexByCode = [] {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < kCommands.size(); ++i) index[kCommands[i].code] = static_cast<int8_t>(i);
    return index;
}();

}  // namespace command_table_detail

// The command with this code, or nullptr for one of the 152 codes without a command (and for 255).
constexpr const CommandInfo* FindCommand(uint8_t code) {
    const int8_t i = command_table_detail::kIndexByCode[code];
    return i < 0 ? nullptr : &kCommands[static_cast<std::size_t>(i)];
}

// The command of this name (exactly as the table spells it), or nullptr.
constexpr const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& info : kCommands) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

// The command's length in words, as a compile-time constant for code that names it.
constexpr uint8_t CommandLength(Op op) {
    return FindCommand(static_cast<uint8_t>(op))->length;
}

}  // namespace tavro

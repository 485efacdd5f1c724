// Script loading and the command cycle: one command per pass of the main loop.

#include "engine/script/interpreter.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/archive/dlib.h"
#include "engine/engine.h"
#include "engine/script/command_context.h"
#include "engine/script/command_table.h"
#include "engine/script/commands_control.h"
#include "engine/script/commands_display.h"
#include "engine/script/commands_input.h"
#include "engine/script/commands_sound.h"
#include "engine/script/commands_strings.h"
#include "engine/script/commands_text.h"
#include "engine/script/scramble.h"
#include "engine/text/selection.h"

namespace tavro {

namespace p = platform;

namespace {

void VScriptError(Engine& engine, uint16_t pos, const char* format, va_list args) {
    char detail[160];
    std::vsnprintf(detail, sizeof(detail), format, args);
    char text[200];
    std::snprintf(text, sizeof(text), "Script error at 0x%04X: %s", static_cast<unsigned>(pos), detail);
    FatalErrMsg(engine, text);
}

}  // namespace

bool ScriptError(Engine& engine, uint16_t pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VScriptError(engine, pos, format, args);
    va_end(args);
    return true;
}

bool OperandError(CommandContext c, const CommandInfo& info) {
    for (int i = 1; i < info.length; ++i) {
        const unsigned word = c.Word(i);
        switch (info.operands[i - 1]) {
            case OperandKind::kVariable:
                if (word >= kVariableCount) return c.Fail("variable %u out of range", word);
                break;
            case OperandKind::kSlot:
                if (word >= kSlotCount) return c.Fail("string slot %u out of range", word);
                break;
            default:
                break;
        }
    }
    return true;
}

bool LoadScript(Engine& engine, std::string_view name, int kind) {
    std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (work.size() < kWorkBlockSize) {
        FatalErrMsg(engine, "Cannot Read File : Script");
        return false;
    }
    uint8_t* buffer = work.data() + (kind == 1 ? kScriptBuffer1Offset : 0);
    auto file = DLibOpen(engine, name);
    if (!file) {
        FatalErrMsg(engine, "Cannot Open File : Script", LookedForText(engine, name));
        return false;
    }
    // A shorter file leaves the rest of the buffer as it was; a longer one is cut.
    if (!file->Read(buffer, kScriptBufferSize)) {
        FatalErrMsg(engine, "Cannot Read File : Script");
        return false;
    }
    // The whole buffer is descrambled, whether or not the file filled it.
    if (engine.config.angou == 1) Descramble(buffer);
    if (kind == 2) engine.script.scriptPos = 0;
    return true;
}

void Descramble(unsigned char* buffer) {
    DescrambleBytes(buffer, kScriptBufferSize);
}

namespace {

[[gnu::cold, gnu::noinline]] bool CommandPastArea(Engine& engine, uint16_t pos, uint16_t code) {
    return ScriptError(engine, pos, "command %u runs past the script area", static_cast<unsigned>(code));
}

// The warning of a code without a command shows the text the engine formatted last. The position does
// not move, so the same code would be met again at every step: the run ends here.
[[gnu::cold, gnu::noinline]] bool UnknownCode(Engine& engine, uint16_t pos, uint16_t code) {
    engine.platform.MessageBox(engine.script.scratchMessage, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
    return ScriptError(engine, pos, "code %u has no command", static_cast<unsigned>(code));
}

// Fetches and carries out the command at ScriptPos. Every case ends in its command, so that the commands
// written out of line are reached by a jump.
[[gnu::noinline]] bool Dispatch(Engine& engine) {
    if (engine.blocks.workBlock.size() < kWorkBlockSize) [[unlikely]]
        return false;
    const uint16_t pos = engine.script.scriptPos;
    if (pos > kScriptArea - 2) [[unlikely]] {
        return ScriptError(engine, pos, "position outside the script area");
    }
    const CommandContext c{engine, pos};
    const uint16_t code = LoadWord(c.work() + pos);
    switch (code) {
#define TAVRO_DISPATCH(value, name, length, ...)             \
    case value:                                              \
        if (pos > kScriptArea - 2 * (length)) [[unlikely]] { \
            return CommandPastArea(engine, pos, code);       \
        }                                                    \
        if (!OperandsInRange<Op::name>(c)) [[unlikely]] {    \
            return OperandError(c, kInfo<Op::name>);         \
        }                                                    \
        return command::name(c);
        TAVRO_COMMANDS(TAVRO_DISPATCH)
#undef TAVRO_DISPATCH
        default:
            return UnknownCode(engine, pos, code);
    }
}

}  // namespace

bool ScriptStep(Engine& engine) {
    const uint16_t before = engine.script.scriptPos;
    SelectionPoll(engine);
    // A selection that fired has moved the position: the step changed something, whatever the command
    // then does.
    if (engine.script.scriptPos != before) [[unlikely]] {
        // The script has left the command it stayed on, so an ErrorEnd reached again is a new visit.
        engine.script.errorEndPhase = 0;
        Dispatch(engine);
        return true;
    }
    return Dispatch(engine);
}

}  // namespace tavro

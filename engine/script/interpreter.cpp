// Script loading and the command cycle: one command per pass of the main loop.

#include "engine/script/interpreter.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "engine/archive/dlib.h"
#include "engine/engine.h"
#include "engine/script/command_context.h"
#include "engine/script/command_table.h"
#include "engine/script/dispatch.h"
#include "engine/script/scramble.h"
#include "engine/script/scramble_detect.h"
#include "engine/shell/windows.h"

namespace tavro {

namespace p = platform;

namespace {

void VScriptError(Engine& engine, uint16_t pos, const char* format, va_list args) {
    char detail[160];
    std::vsnprintf(detail, sizeof(detail), format, args);
    char text[200];
    std::snprintf(text, sizeof(text), "Script error at 0x%04X: %s", static_cast<unsigned>(pos), detail);
    // The box keeps the system's text; stderr also names the script and the place in its file.
    const int buffer = pos >= kScriptBuffer1Offset ? 1 : 0;
    const std::string& script = engine.script.loadedFrom[buffer];
    if (script.empty()) {
        FatalErrMsg(engine, text);
        return;
    }
    char place[64];
    std::snprintf(place, sizeof(place), " at offset 0x%04X of the file",
                  static_cast<unsigned>(pos - (buffer == 1 ? kScriptBuffer1Offset : 0)));
    FatalErrMsg(
        engine, text,
        "in the script " + script + place + "; the script is damaged: reinstall the game to restore it");
}

}  // namespace

bool ScriptError(Engine& engine, uint16_t pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VScriptError(engine, pos, format, args);
    va_end(args);
    return true;
}

bool JumpOutsideArea(Engine& engine, uint16_t pos, uint16_t target) {
    return ScriptError(engine, pos, "jump target 0x%04X outside the script area",
                       static_cast<unsigned>(target));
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

namespace {

// The amount the game's scripts were scrambled with, judged from the start script's bytes as read.
uint8_t FindScrambleAmount(Engine& engine, std::string_view name, std::span<const uint8_t> bytes) {
    const ScrambleGuess guess = GuessScrambleAmount(bytes, kScrambleAmount);
    const std::string script(name);
    char amount[8];
    if (!guess.amount) {
        std::snprintf(amount, sizeof(amount), "%u", static_cast<unsigned>(kScrambleAmount));
        engine.platform.ReportError(
            "cannot tell the scramble amount of the script " + script +
            " (it reads no better under any amount); it is read with the engine's own, " + amount +
            ". If the game does not run, give its amount with --scramble N "
            "(tavro-script detect tells it), or set Angou=0 for plain scripts");
        return kScrambleAmount;
    }
    if (*guess.amount != kScrambleAmount && engine.platform.options().verbose) {
        std::snprintf(amount, sizeof(amount), "%u", static_cast<unsigned>(*guess.amount));
        engine.platform.ReportError(std::string("the scripts are read with the scramble amount ") + amount +
                                    (*guess.amount == 0 ? " (plain)" : "") + ", found from " + script);
    }
    return *guess.amount;
}

}  // namespace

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
    const std::optional<std::size_t> read = file->Read(buffer, kScriptBufferSize);
    if (!read) {
        FatalErrMsg(engine, "Cannot Read File : Script");
        return false;
    }
    if (engine.config.angou == 1) {
        // The first script loaded (the start script) tells the amount for the whole run.
        if (!engine.script.scrambleAmount)
            engine.script.scrambleAmount = FindScrambleAmount(engine, name, std::span(buffer, *read));
        // The whole buffer is descrambled, whether or not the file filled it.
        DescrambleBytes(buffer, kScriptBufferSize, *engine.script.scrambleAmount);
    }
    std::string& from = engine.script.loadedFrom[kind == 1 ? 1 : 0];
    from = std::string(name.substr(0, name.find('\0')));
    if (!engine.archive.lastDataFile.empty()) from += " (in " + engine.archive.lastDataFile + ")";
    if (kind == 2) engine.script.scriptPos = 0;
    engine.script.bufferScripts[kind == 1 ? 1 : 0].assign(name);
    return true;
}

void Descramble(unsigned char* buffer) {
    DescrambleBytes(buffer, kScriptBufferSize);
}

namespace dispatch_detail {

bool CommandPastArea(Engine& engine, uint16_t pos, uint16_t code) {
    return ScriptError(engine, pos, "command %u runs past the script area", static_cast<unsigned>(code));
}

// The warning of a code without a command shows the text the engine formatted last. The position does
// not move, so the same code would be met again at every step: the run ends here.
bool UnknownCode(Engine& engine, uint16_t pos, uint16_t code) {
    engine.platform.MessageBox(engine.script.scratchMessage, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
    return ScriptError(engine, pos, "code %u has no command", static_cast<unsigned>(code));
}

bool DispatchNearEnd(Engine& engine, uint16_t pos) {
    if (pos > kScriptArea - 2) return ScriptError(engine, pos, "position outside the script area");
    return DispatchAt<true>(engine, pos);
}

// The selection's work comes first at every step while one is armed.
bool StepAfterSelection(Engine& engine) {
    const uint16_t before = engine.script.scriptPos;
    SelectionTrack(engine);
    // A selection that fired has moved the position: the step changed something, whatever the command
    // then does.
    if (engine.script.scriptPos != before) {
        // The script has left the command it stayed on, so an ErrorEnd reached again is a new visit.
        engine.script.errorEndPhase = 0;
        Dispatch(engine);
        return true;
    }
    return Dispatch(engine);
}

bool StepWithInput(Engine& engine) {
    const bool changed = engine.selection.active != 0 ? StepAfterSelection(engine) : Dispatch(engine);
    if (!engine.shell.pressUnseen) return changed;
    const uint16_t before = engine.shell.buttonState;
    ButtonStateSeen(engine);
    return changed || engine.shell.buttonState != before;
}

}  // namespace dispatch_detail

bool ScriptStep(Engine& engine) {
    return InlineScriptStep(engine);
}

}  // namespace tavro

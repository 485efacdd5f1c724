// What the editor shows of a stopped game: the stack, the scopes and their variables, evaluation and
// the disassembly.

#include "app/debug/debug_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/debug/session_parts.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "platform/host/ascii.h"
#include "platform/host/cp932.h"

namespace tavro::debug {

using namespace session_parts;

// ---- What the editor shows ------------------------------------------------------------------------------

std::string DebugSession::ScriptAt(uint16_t address) const {
    // Without an engine the script name is empty, so callers such as MapAt can look it up without
    // a check of their own.
    if (engine_ == nullptr) return "";
    // Addresses below 0x4000 belong to buffer 0 and the rest to buffer 1; for instance 0x4120
    // gives the name of the script loaded in buffer 1. The name is lowered because maps_ has
    // lower-case keys, and a name in mixed case would miss its map.
    return host::LowerAscii(engine_->script.bufferScripts[address >= kBuffer1 ? 1 : 0]);
}

// Finds the map through the script that the buffer holds at this moment, so the same address can
// lead to another map once another script is loaded. The pointer leads into maps_ and is not owned
// by the caller; null means that no map is kept under that name, and callers then show bare
// addresses.
const SourceMap* DebugSession::MapAt(uint16_t address) const {
    auto it = maps_.find(ScriptAt(address));
    return it == maps_.end() ? nullptr : &it->second;
}

// Builds one stack entry that stays usable with no source map: it starts with line and column 0,
// and the source fields are filled in only when the address maps to a place. The name falls back
// to the address when there is no label, as in "0x0120 (intro)" for a script called intro.
json DebugSession::Frame(int id, uint16_t address) const {
    const std::string script = ScriptAt(address);
    json frame = {{"id", id}, {"line", 0}, {"column", 0}, {"instructionPointerReference", Hex4(address)}};
    const SourceMap* map = MapAt(address);
    std::string label = map != nullptr ? map->LabelOf(address) : "";
    frame["name"] = (label.empty() ? Hex4(address) : label) + " (" + script + ")";
    if (map != nullptr) {
        if (const SourcePlace* place = map->At(address)) {
            const std::filesystem::path& file = map->files[static_cast<std::size_t>(place->file)];
            frame["source"] = {{"name", file.filename().string()}, {"path", file.string()}};
            frame["line"] = place->line;
            frame["column"] = 1;
        }
    }
    // A frame without a source can't be opened in a text editor, so it is marked to be drawn less
    // prominently; its instruction pointer still lets the disassembly find it.
    if (!frame.contains("source")) frame["presentationHint"] = "subtle";
    return frame;
}

// Frame 0 is the command at the current script position, and the frames after it are the calls
// still waiting, innermost first. An engine must be attached, since its script state is read
// directly.
void DebugSession::StackTrace(const json& request) {
    const ScriptState& s = engine_->script;
    json frames = json::array();
    frames.push_back(Frame(0, s.scriptPos));
    // Walks down from the newest call, with the depth capped at the size of the array so that a
    // larger count can't read past it. With a depth of 2 it takes entry 1 and then entry 0, as
    // frames 1 and 2. A stored return position of 0x0124 is shown as 0x0120, so the frame points
    // at the Call and not at the command after it.
    for (int i = std::min<int>(s.callDepth, kCallDepth); i-- > 0;) {
        // The return position follows the Call, which takes two words.
        frames.push_back(Frame(static_cast<int>(frames.size()),
                               static_cast<uint16_t>(s.callStack[static_cast<std::size_t>(i)] - 4)));
    }
    Respond(request, {{"stackFrames", frames}, {"totalFrames", frames.size()}});
}

// The scopes don't depend on the frame the editor asks about, because variables, slots and
// counters belong to the engine and not to a call. Their references are fixed numbers that
// Variables and SetVariable test for, so a new scope needs a constant here and a branch there.
void DebugSession::Scopes(const json& request) {
    Respond(
        request,
        {{"scopes",
          json::array({
              {{"name", "Variables"},
               {"variablesReference", kVariablesRef},
               {"namedVariables", kGroupCount},
               {"expensive", false}},
              {{"name", "String slots"},
               {"variablesReference", kSlotsRef},
               {"namedVariables", kSlotCount},
               {"expensive", false}},
              {{"name", "Compare and calls"}, {"variablesReference", kRegistersRef}, {"expensive", false}},
              {{"name", "Timers and ticks"}, {"variablesReference", kTicksRef}, {"expensive", false}},
              {{"name", "Text writer"}, {"variablesReference", kTextRef}, {"expensive", false}},
          })}});
}

// Answers for a scope from Scopes or for a group of variables that an earlier answer listed. A
// missing or mistyped reference turns into -1, which matches no branch and ends in the failure at
// the bottom.
void DebugSession::Variables(const json& request) {
    const int64_t ref = IntField(Arguments(request), "variablesReference").value_or(-1);
    const Engine& e = *engine_;
    json list = json::array();
    // A row gets an evaluateName only when EvaluateText understands that name, so rows such as the
    // tick counters go without one. A children value other than 0 is the reference the editor
    // sends back to expand the row.
    auto add = [&](const std::string& name, const std::string& value, const std::string& evaluateName = "",
                   int children = 0) {
        json v = {{"name", name}, {"value", value}, {"variablesReference", children}};
        if (!evaluateName.empty()) v["evaluateName"] = evaluateName;
        list.push_back(v);
    };
    if (ref == kVariablesRef) {
        // The variables are split into groups so that opening the scope doesn't fetch them all.
        // The last group is cut short: with 1032 variables, group 10 is labelled 1000 to 1031 and
        // not 1099.
        for (int g = 0; g < kGroupCount; ++g) {
            int last = std::min(kVariableCount, (g + 1) * kGroupSize) - 1;
            add("V[" + std::to_string(g * kGroupSize) + "…" + std::to_string(last) + "]", "", "",
                kGroupRefBase + g);
        }
    } else if (ref >= kGroupRefBase && ref < kGroupRefBase + kGroupCount) {
        // Undoes the numbering given to the group rows: reference 103 is group 3 and starts at
        // V[300].
        int first = static_cast<int>(ref - kGroupRefBase) * kGroupSize;
        for (int n = first; n < std::min(kVariableCount, first + kGroupSize); ++n) {
            std::string name = "V[" + std::to_string(n) + "]";
            add(name, VariableValue(e.script.vars[static_cast<std::size_t>(n)]), name);
        }
    } else if (ref == kSlotsRef) {
        // Slots are read through EvaluateText, so a slot looks the same here as in a watch
        // expression: converted to UTF-8 and put in quotes. The index is always in range, so the
        // error text has no use.
        for (int n = 0; n < kSlotCount; ++n) {
            std::string name = "S[" + std::to_string(n) + "]";
            std::string unused;
            std::optional<std::string> value = EvaluateText(name, unused);
            add(name, value.value_or(""), name);
        }
    } else if (ref == kRegistersRef) {
        add("ScriptPos", Hex4(e.script.scriptPos) + " in " + ScriptAt(e.script.scriptPos), "ScriptPos");
        add("CompareResult", VariableValue(e.script.compareResult), "CompareResult");
        add("Call depth", std::to_string(e.script.callDepth));
        // These are the raw return positions, oldest first, whereas StackTrace steps back to the
        // Call and lists the newest first.
        for (int i = 0; i < std::min<int>(e.script.callDepth, kCallDepth); ++i)
            add("Return " + std::to_string(i), Hex4(e.script.callStack[static_cast<std::size_t>(i)]));
        add("Buffer 0", e.script.bufferScripts[0]);
        add("Buffer 1", e.script.bufferScripts[1]);
    } else if (ref == kTicksRef) {
        // SetVariable finds a counter by these same row names, so a name changed here must be
        // changed there too.
        const TickCounters& t = e.shell.ticks;
        add("EffectTicks", std::to_string(t.effectTicks));
        add("TextTicks", std::to_string(t.textTicks));
        add("WaitTicks", std::to_string(t.waitTicks));
        add("MarkerTicks", std::to_string(t.markerTicks));
        add("TimerTicks", std::to_string(t.timerTicks));
        add("FadeTicks", std::to_string(t.fadeTicks));
    } else if (ref == kTextRef) {
        // These rows are for reading only: SetVariable has no branch for this scope and refuses
        // any change to them.
        const TextState& t = e.text;
        add("text position", Hex4(t.textPosition));
        add("current window", std::to_string(t.currentWindow));
        add("log window", std::to_string(t.logWindow));
        add("text phase", std::to_string(e.script.textPhase));
        add("text speed", std::to_string(t.textSpeed));
        add("fast-text permission", std::to_string(t.fastTextPermission));
        add("wait style", std::to_string(t.waitStyle));
        add("wrap flag", std::to_string(t.wrapFlag));
        add("hanging indent", std::to_string(t.hangingIndent));
        add("text colour", std::to_string(t.textColour));
        add("cursor", std::to_string(t.cursorX) + ", " + std::to_string(t.cursorY));
    } else {
        return Fail(request, "there are no variables under the reference " + std::to_string(ref));
    }
    Respond(request, {{"variables", list}});
}

// Each branch tests the scope's reference as well as the name, so a valid name sent for the wrong
// scope falls through to the last failure. Values are checked before anything is written, so a
// refused request leaves the engine as it was.
void DebugSession::SetVariable(const json& request) {
    const json& args = Arguments(request);
    const int64_t ref = IntField(args, "variablesReference").value_or(-1);
    const std::string name = StringField(args, "name").value_or("");
    const std::string value = StringField(args, "value").value_or("");
    Engine& e = *engine_;
    auto reg = Register(name);
    if (reg && reg->first == 'V' && ref >= kGroupRefBase && ref < kGroupRefBase + kGroupCount) {
        if (reg->second < 0 || reg->second >= kVariableCount)
            return Fail(request, name + " is not a variable: they are V[0]…V[1031]");
        auto number = ParseInteger(value);
        // The range covers both readings of a 16-bit word, signed and unsigned, so that a value
        // can be typed in hexadecimal as it is displayed.
        if (!number || *number < -32768 || *number > 65535)
            return Fail(request, "a variable takes a number from -32768 to 65535, not '" + value + "'");
        // Going through uint16_t keeps the low 16 bits: 65535 becomes 0xFFFF and is stored as -1,
        // the same as typing -1.
        int16_t v = static_cast<int16_t>(static_cast<uint16_t>(*number));
        e.script.vars[static_cast<std::size_t>(reg->second)] = v;
        // The loop runs through the whole list because two watches may name the same variable, and
        // each keeps its own last value.
        for (Watch& w : watches_) {
            if (w.variable == reg->second) w.last = v;  // the player's change is not the script's
        }
        return Respond(request, {{"value", VariableValue(v)}});
    }
    if (reg && reg->first == 'S' && ref == kSlotsRef) {
        if (reg->second < 0 || reg->second >= kSlotCount)
            return Fail(request, name + " is not a slot: they are S[0]…S[49]");
        // Slot values are displayed in quotes, so an edited value may come back with them; one
        // outer pair is removed. Text typed without quotes is taken as it is.
        std::string text = value;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        // The limit below applies to the converted bytes and not to the typed characters: a kanji
        // takes two bytes in this encoding. A text of exactly kSlotSize bytes is refused, because
        // one byte must be left for the terminating zero.
        std::optional<std::string> bytes = host::Utf8ToCp932(text);
        if (!bytes) return Fail(request, "the text has a character that Shift-JIS cannot hold");
        if (bytes->size() >= static_cast<std::size_t>(kSlotSize))
            return Fail(request, "a slot holds " + std::to_string(kSlotSize - 1) + " bytes; the text has " +
                                     std::to_string(bytes->size()));
        uint8_t* slot = e.blocks.workBlock.data() + kStringSlotsOffset +
                        static_cast<std::size_t>(kSlotSize * reg->second);
        // Clearing the whole slot first removes the tail of a longer old text and supplies the
        // terminating zero, which the copy doesn't write.
        std::memset(slot, 0, kSlotSize);
        std::memcpy(slot, bytes->data(), bytes->size());
        return Respond(request, {{"value", "\"" + text + "\""}});
    }
    if (ref == kRegistersRef && name == "CompareResult") {
        auto number = ParseInteger(value);
        if (!number || *number < -32768 || *number > 65535)
            return Fail(request, "CompareResult takes a number from -32768 to 65535");
        e.script.compareResult = static_cast<int16_t>(static_cast<uint16_t>(*number));
        return Respond(request, {{"value", VariableValue(e.script.compareResult)}});
    }
    if (ref == kTicksRef) {
        TickCounters& t = e.shell.ticks;
        // An unknown name leaves the pointer null. That case and a number out of range both skip
        // the write and reach the general failure at the end.
        int16_t* counter = name == "EffectTicks"   ? &t.effectTicks
                           : name == "TextTicks"   ? &t.textTicks
                           : name == "WaitTicks"   ? &t.waitTicks
                           : name == "MarkerTicks" ? &t.markerTicks
                           : name == "TimerTicks"  ? &t.timerTicks
                           : name == "FadeTicks"   ? &t.fadeTicks
                                                   : nullptr;
        auto number = ParseInteger(value);
        if (counter != nullptr && number && *number >= -32768 && *number <= 65535) {
            *counter = static_cast<int16_t>(static_cast<uint16_t>(*number));
            // The reply shows the number as stored, so 65535 comes back as -1, in the plain
            // decimal form that Variables uses for counters.
            return Respond(request, {{"value", std::to_string(*counter)}});
        }
    }
    Fail(request, "'" + name + "' cannot be set here");
}

// Terms: V[n], S[n], a number, a "text", CompareResult, ScriptPos; an expression is a term, or two with
// ==, !=, <, <=, > or >= between them.
std::optional<std::string> DebugSession::EvaluateText(const std::string& expression,
                                                      std::string& error) const {
    // The text flag says which of the other two fields counts. A default Value is the number 0,
    // which stands in for engine values while no engine is attached, so the form of an expression
    // can be checked even then.
    struct Value {
        bool text = false;
        long number = 0;
        std::string string;
    };
    // Takes its argument by value because it trims the spaces in place. Quoted text is recognised
    // first, so "V[1]" in quotes is a text and not a variable.
    auto term = [&](std::string t) -> std::optional<Value> {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            return Value{true, 0, t.substr(1, t.size() - 2)};
        // The two register names must match in case, while Register accepts v[3] as well as V[3].
        if (t == "CompareResult") {
            if (engine_ == nullptr) return Value{};
            return Value{false, engine_->script.compareResult, ""};
        }
        if (t == "ScriptPos") {
            if (engine_ == nullptr) return Value{};
            return Value{false, engine_->script.scriptPos, ""};
        }
        if (auto reg = Register(t)) {
            if (reg->first == 'V') {
                // The index is checked before the engine, so a wrong index is reported as an error
                // even when nothing is attached.
                if (reg->second < 0 || reg->second >= kVariableCount) {
                    error = t + " is not a variable: they are V[0]…V[1031]";
                    return std::nullopt;
                }
                if (engine_ == nullptr) return Value{};
                return Value{false, engine_->script.vars[static_cast<std::size_t>(reg->second)], ""};
            }
            // Register yields only V or S, so whatever gets past the branch above is a slot.
            if (reg->second < 0 || reg->second >= kSlotCount) {
                error = t + " is not a string slot: they are S[0]…S[49]";
                return std::nullopt;
            }
            // A work block too small to hold all the slots reads as empty text, which keeps the
            // pointer below inside the block.
            if (engine_ == nullptr ||
                engine_->blocks.workBlock.size() < kStringSlotsOffset + kSlotSize * kSlotCount)
                return Value{true, 0, ""};
            const char* slot = reinterpret_cast<const char*>(engine_->blocks.workBlock.data()) +
                               kStringSlotsOffset + kSlotSize * reg->second;
            // The length is bounded by the slot size, so a slot filled to its last byte doesn't
            // run on into the next one. The text is converted because it goes into a JSON message,
            // which must be UTF-8.
            return Value{true, 0, host::Cp932ToUtf8(std::string(slot, strnlen(slot, kSlotSize)))};
        }
        if (auto n = ParseInteger(t)) return Value{false, *n, ""};
        error = "'" + t + "' is not V[n], S[n], a number, a \"text\", CompareResult or ScriptPos";
        return std::nullopt;
    };
    // The two-character operators come first because the first match wins. If "<" were tried
    // before "<=", then "V[1] <= 5" would leave "= 5" on the right, which is no term.
    static const char* const kOps[] = {"==", "!=", "<=", ">=", "<", ">"};
    std::size_t at = std::string::npos;
    std::string op;
    bool inString = false;
    // Looks for the first operator outside quotes, so S[1] == "a<b" splits at the == and not
    // inside the text. Only one split is made: in "1 < 2 < 3" the right side is "2 < 3", which the
    // term reader rejects.
    for (std::size_t i = 0; i < expression.size() && at == std::string::npos; ++i) {
        if (expression[i] == '"') inString = !inString;
        if (inString) continue;
        for (const char* o : kOps) {
            if (expression.compare(i, std::strlen(o), o) == 0) {
                at = i;
                op = o;
                break;
            }
        }
    }
    if (at == std::string::npos) {
        auto v = term(expression);
        if (!v) return std::nullopt;
        if (v->text) return "\"" + v->string + "\"";
        // The form of the answer follows the spelling of the expression: V[n] and CompareResult
        // show decimal and hexadecimal, while ScriptPos and plain numbers show decimal only. The
        // cast loses nothing, as those two hold 16-bit values.
        if (expression.find('[') != std::string::npos || expression.find("Compare") != std::string::npos)
            return VariableValue(static_cast<int16_t>(v->number));
        return std::to_string(v->number);
    }
    auto left = term(expression.substr(0, at));
    if (!left) return std::nullopt;
    auto right = term(expression.substr(at + op.size()));
    if (!right) return std::nullopt;
    if (left->text != right->text) {
        error = "a text compares only with a text";
        return std::nullopt;
    }
    // Both kinds are reduced to a sign, so one table of operators serves texts and numbers. Texts
    // compare byte by byte in UTF-8, and a variable takes part with its signed value: one that
    // holds 0xFFFF counts as -1.
    int c = left->text ? left->string.compare(right->string)
                       : (left->number < right->number ? -1 : left->number > right->number);
    bool result = op == "=="   ? c == 0
                  : op == "!=" ? c != 0
                  : op == "<"  ? c < 0
                  : op == "<=" ? c <= 0
                  : op == ">"  ? c > 0
                               : c >= 0;
    return std::string(result ? "true" : "false");
}

// Expressions read the engine's global state, so the frame named in the request makes no
// difference. The reference 0 in the answer tells the editor that the result can't be expanded.
void DebugSession::Evaluate(const json& request) {
    std::string expression = StringField(Arguments(request), "expression").value_or("");
    std::string error;
    std::optional<std::string> value = EvaluateText(expression, error);
    if (!value) return Fail(request, "cannot evaluate '" + expression + "': " + error);
    Respond(request, {{"result", *value}, {"variablesReference", 0}});
}

// Decodes the command at an address and sets length to its size in bytes, which Disassemble adds
// to reach the next one. An engine must be attached.
std::string DebugSession::InstructionText(uint16_t address, int& length) const {
    const std::vector<uint8_t>& work = engine_->blocks.workBlock;
    // Reads a little-endian word: the bytes 0x34 0x12 give 0x1234. A word that doesn't fit in the
    // script area reads as 0.
    auto word = [&](std::size_t at) -> uint16_t {
        return at + 1 < kScriptAreaSize ? static_cast<uint16_t>(work[at] | work[at + 1] << 8) : 0;
    };
    const uint16_t code = word(address);
    const CommandInfo* info = code <= 0xFF ? FindCommand(static_cast<uint8_t>(code)) : nullptr;
    // A word that is no known command, or a command that would run past the script area, is shown
    // as data and takes two bytes, so decoding goes on at the next word. A three-word command at
    // 0x7FFC would end at 0x8002, past 0x8000, and is shown as data.
    if (info == nullptr || address + 2u * info->length > kScriptAreaSize) {
        length = 2;
        return ".word " + Hex4(code);
    }
    length = 2 * info->length;
    std::string text(info->name);
    // The table's length counts words and includes the command word itself, so a length of 3 means
    // 6 bytes and two operands, at address + 2 and address + 4.
    for (int i = 0; i + 1 < info->length; ++i) {
        const uint16_t v = word(address + 2u + 2u * static_cast<unsigned>(i));
        text += i == 0 ? " " : ", ";
        switch (info->operands[static_cast<std::size_t>(i)]) {
            case OperandKind::kVariable:
                text += "V[" + std::to_string(v) + "]";
                break;
            case OperandKind::kSlot:
                text += "S[" + std::to_string(v) + "]";
                break;
            case OperandKind::kOffset:
            case OperandKind::kText:
                text += Hex4(v);
                break;
            case OperandKind::kName:
                // The address shown is one past the stored word: 0x0200 is printed as 0x0201.
                text += Hex4(static_cast<uint16_t>(v + 1));
                break;
            default:
                // Other operands print as signed numbers, so 0xFFFF appears as -1.
                text += std::to_string(static_cast<int16_t>(v));
                break;
        }
    }
    return text;
}

void DebugSession::Disassemble(const json& request) {
    const json& args = Arguments(request);
    auto base = ParseInteger(StringField(args, "memoryReference").value_or(""));
    if (!base) return Fail(request, "a memory reference is a script-area offset such as 0x0120");
    // The offset counts bytes and is applied to the address, while instructionOffset counts whole
    // commands and is applied only after decoding.
    long start = *base + IntField(args, "offset").value_or(0);
    const int64_t skip = IntField(args, "instructionOffset").value_or(0);
    const int64_t count = IntField(args, "instructionCount").value_or(0);
    if (count < 0 || count > 10000 || skip < -10000 || skip > 10000)
        return Fail(request, "instructionCount is 0 to 10000, and instructionOffset within 10000 of it");
    if (start < 0 || start >= static_cast<long>(kScriptAreaSize))
        return Fail(request, "the memory reference lies outside the script area 0x0000-0x7FFF");
    // Commands are found from the start of the buffer, so that those before the reference are whole.
    std::vector<std::pair<uint16_t, std::string>> decoded;
    // kBuffer1 is both the start of the second buffer and the length of each, so the range is
    // 0x0000 to 0x3FFF or 0x4000 to 0x7FFF. Only the buffer that holds the reference is decoded.
    const long bufferStart = start >= kBuffer1 ? kBuffer1 : 0;
    const long bufferEnd = bufferStart + kBuffer1;
    std::size_t at = 0;
    for (long a = bufferStart; a < bufferEnd;) {
        int length = 2;
        std::string text = InstructionText(static_cast<uint16_t>(a), length);
        // The last command that starts at or before the reference wins, so a reference into the
        // middle of a command selects that command. With commands at 0x0100 and 0x0104, a start of
        // 0x0102 selects the one at 0x0100.
        if (a <= start) at = decoded.size();
        decoded.push_back({static_cast<uint16_t>(a), std::move(text)});
        a += length;
    }
    json instructions = json::array();
    for (int64_t i = 0; i < count; ++i) {
        // The answer has exactly as many entries as were asked for, and places outside the buffer
        // are filled with invalid ones. With the reference at index 5 and a skip of -10, the first
        // five entries are fillers and the sixth is the first command of the buffer.
        const int64_t index = static_cast<int64_t>(at) + skip + i;
        if (index < 0 || index >= static_cast<int64_t>(decoded.size())) {
            instructions.push_back(
                {{"address", "0x0000"}, {"instruction", ""}, {"presentationHint", "invalid"}});
            continue;
        }
        const auto& [address, text] = decoded[static_cast<std::size_t>(index)];
        json instruction = {{"address", Hex4(address)}, {"instruction", text}};
        if (const SourceMap* map = MapAt(address)) {
            std::string label = map->LabelOf(address);
            // A label with a '+' in it is not given as a symbol here, although Frame would show it
            // in a frame's name.
            if (!label.empty() && label.find('+') == std::string::npos) instruction["symbol"] = label;
            if (const SourcePlace* place = map->At(address)) {
                const std::filesystem::path& file = map->files[static_cast<std::size_t>(place->file)];
                instruction["location"] = {{"name", file.filename().string()}, {"path", file.string()}};
                instruction["line"] = place->line;
            }
        }
        instructions.push_back(instruction);
    }
    Respond(request, {{"instructions", instructions}});
}

}  // namespace tavro::debug

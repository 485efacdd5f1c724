/*
 * Moves the texts of assembled scripts into a gettext template and puts finished translations back
 * into the scripts. LoadScripts disassembles the scripts and works out, for the texts it finds, a
 * context name, the windows and slots that use them and whether their length is fixed.
 * WritePoTemplate turns that result into PO entries. ApplyPo matches a translated PO file against
 * the same kind of result, swaps accepted translations into the disassembled source and assembles
 * it again. The source text kept by LoadScripts serves as msgid, so it must come out the same at
 * both times. Reports from libgettextpo arrive through a global list that is set just around a
 * read or write call.
 */
#include "tools/script/po.h"

#include <gettext-po.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <stdlib.h>

#include "app/debug/source_map.h"
#include "engine/script/command_table.h"
#include "engine/script/scramble.h"
#include "platform/fonts/font_resolver.h"
#include "platform/host/ascii.h"
#include "platform/host/cp932.h"
#include "platform/host/files.h"
#include "platform/host/profile.h"
#include "tools/common/cli.h"
#include "tools/script/assembler.h"
#include "tools/script/text_codes.h"
#include "tools/script/text_fit.h"

namespace tavro::tools {

namespace {

// Command codes, compared with the code of a disassembled item. ShowText and AppendText have the
// text's address as operand 1; OpenWindow has the window number as operand 0 and its width and
// height as operands 3 and 4; ArmAreaSelect and DefineGlyph point at data with operands 2 and 1.
constexpr uint8_t kShowText = 21;
constexpr uint8_t kAppendText = 89;
constexpr uint8_t kOpenWindow = 3;
constexpr uint8_t kArmAreaSelect = 64;
constexpr uint8_t kDefineGlyph = 117;
// A string slot holds 80 bytes with its terminator.
constexpr std::size_t kSlotBytes = 80;

// The mask keeps the result at four digits, so it fits the buffer with its terminator: 0x1A4 gives
// "01A4".
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value & 0xFFFF);
    return text;
}

// The folder is dropped, so two scripts from different folders can come out with the same name;
// LoadScripts refuses such a pair.
std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// ---- The readable form of a text ----------------------------------------------------------------------

// The quoted pieces of a .text statement's lines, joined: the text as the assembler reads it.
std::string JoinedString(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        // The outermost quotes are taken, so an escaped quote in the middle stays part of the
        // piece: .text "a\"b" yields a\"b with its backslash. A line with fewer than two quotes
        // adds nothing.
        std::size_t open = line.find('"');
        std::size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        joined += line.substr(open + 1, close - open - 1);
    }
    return joined;
}

// A translator writes a quotation mark as it is; the assembler wants it escaped. Every other escape
// (\\, \{, \}) is the same in both.
std::string Unescaped(const std::string& assembler) {
    std::string text;
    for (std::size_t i = 0; i < assembler.size(); ++i) {
        if (assembler[i] == '\\' && i + 1 < assembler.size() && assembler[i + 1] == '"') {
            text += '"';
            ++i;
        } else if (assembler[i] == '\\' && i + 1 < assembler.size()) {
            text += assembler.substr(i, 2);
            ++i;
        } else {
            text += assembler[i];
        }
    }
    return text;
}

// The way back from Unescaped. Escaped pairs pass through whole, so a quote that the translator
// has already written as \" does not get a second backslash.
std::string Escaped(const std::string& text) {
    std::string assembler;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            assembler += text.substr(i, 2);
            ++i;
        } else if (text[i] == '"') {
            assembler += "\\\"";
        } else {
            assembler += text[i];
        }
    }
    return assembler;
}

// The control codes of a readable text, each in one spelling ("colour 12", "insert S[3]"), in order.
// Raw bytes in braces are characters (external glyphs), and new lines and tabs are the translator's own
// layout: neither counts.
std::vector<std::string> ControlCodes(const std::string& text) {
    // ApplyPo compares these lists for the original and the translation, so two spellings of one
    // code must give the same string here.
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // An escaped brace is a character to be shown and must not open a code, so the
            // character after the backslash is skipped too.
            ++i;
            continue;
        }
        if (text[i] != '{') continue;
        std::size_t close = text.find('}', i);
        // With no closing brace there is no code to name; the codes found so far are returned.
        if (close == std::string::npos) break;
        std::string inside = text.substr(i + 1, close - i - 1);
        i = close;
        std::string name;
        std::string operand;
        std::size_t p = 0;
        while (p < inside.size() && inside[p] == ' ') ++p;
        // The name ends at the first character that is not a letter, and the spaces in the rest
        // are dropped. "{Colour 12}", "{ colour12 }" and "{COLOR 1 2}" therefore all give "colour
        // 12". The operand keeps its case.
        while (p < inside.size() && std::isalpha(static_cast<unsigned char>(inside[p]))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(inside[p])));
            ++p;
        }
        if (name.empty()) continue;  // raw bytes
        for (; p < inside.size(); ++p) {
            if (inside[p] != ' ') operand += inside[p];
        }
        if (name == "color") name = "colour";
        if (name == "nl" || name == "tab") continue;
        codes.push_back(operand.empty() ? name : name + " " + operand);
    }
    return codes;
}

// Bytes of one text in its readable form, or the assembler's message.
std::optional<std::vector<uint8_t>> TextBytes(const std::string& readable, std::string& error) {
    // Unscrambled output is asked for because the fit check in ApplyPo reads these bytes as text.
    AssembleOptions options;
    options.scramble = false;
    // Answers each path with nothing, so assembling a translation cannot pull in the contents of a
    // file.
    options.readFile = [](const std::string&) { return std::optional<std::string>(); };
    AssembleResult result = Assemble(".text \"" + Escaped(readable) + "\"\n", "text", options);
    if (!result.ok()) {
        error = result.errors.front().message;
        return std::nullopt;
    }
    // The size returned is that of the text alone; callers add 1 where a limit includes the
    // terminator.
    if (!result.bytes.empty()) result.bytes.pop_back();  // the terminator
    return result.bytes;
}

// The first character of a readable text that code page 932 cannot hold, as "'X' (U+XXXX)".
std::optional<std::string> CharacterOutsideShiftJis(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // This may step past the end after a trailing backslash; the loop condition then ends
            // the scan.
            i += 2;
            continue;
        }
        if (c == '{') {
            std::size_t close = text.find('}', i);
            // What stands in braces is a code or raw bytes, not characters to convert. An unclosed
            // brace takes the rest of the text with it.
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        // The lead byte gives the length of the UTF-8 sequence. A stray continuation byte (0x80 to
        // 0xBF) counts as one byte, so the scan still moves on.
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string character = text.substr(i, length);
        if (!host::Utf8ToCp932(character)) {
            uint32_t code = 0;
            if (length == 1) {
                code = c;
            } else {
                // Keeps the payload bits of the lead byte, after which each continuation byte adds
                // six. For E2 82 AC the length is 3 and the mask 0x0F: 0x2, then 0x82, then
                // 0x20AC, printed as U+20AC.
                code = c & (0x7F >> length);
                for (std::size_t k = 1; k < character.size(); ++k) {
                    code = (code << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
                }
            }
            char name[16];
            std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(code));
            return "'" + character + "' (" + name + ")";
        }
        i += length;
    }
    return std::nullopt;
}

// ---- Loading ------------------------------------------------------------------------------------------

// How much of a script one reading finds: code, and texts.
std::size_t Found(const DisassembleResult& listing) {
    // Counted in bytes rather than items, so one long text weighs more than a few short commands.
    // Bytes listed as data add nothing, which is what lets LoadScripts compare two readings of one
    // script.
    std::size_t found = 0;
    for (const DisassembledItem& item : listing.items) {
        if (item.kind == DisassembledItem::Kind::kCommand || item.kind == DisassembledItem::Kind::kText) {
            found += item.size;
        }
    }
    return found;
}

// A script between reading and its final listing. The stored bytes stay as they are in the file,
// scrambled or not; buffer is 0 or 1 and decides the base address of the listing.
struct RawScript {
    std::string path;
    std::vector<uint8_t> stored;
    bool scrambled = false;
    int buffer = 0;
};

// The entries are addresses where code is known to start beyond what the disassembler finds for
// itself. Early passes give none, because references from other scripts are known only after all
// of them have been read.
DisassembleResult Listing(const RawScript& raw, const std::vector<uint16_t>& entries) {
    DisassembleOptions options;
    options.buffer = raw.buffer;
    options.entries = entries;
    options.input = raw.scrambled ? ScrambleMode::kScrambled : ScrambleMode::kPlain;
    return Disassemble(raw.stored, options);
}

// Script-area offsets that a script's commands name outside its own bytes, in the other buffer.
struct OutsideReference {
    uint16_t address;
    bool code;  // a jump or call target rather than a text, name or data
};

// Works on a first listing of the script and reports addresses by their place in the other buffer,
// without knowing which script lies there; LoadScripts matches them to scripts afterwards.
std::vector<OutsideReference> OutsideReferences(const RawScript& raw, const DisassembleResult& listing) {
    std::vector<OutsideReference> found;
    const uint16_t base = BufferBase(raw.buffer);
    const uint16_t otherBase = BufferBase(1 - raw.buffer);
    for (const DisassembledItem& item : listing.items) {
        if (item.kind != DisassembledItem::Kind::kCommand) continue;
        const CommandInfo* info = FindCommand(item.code);
        if (info == nullptr) continue;
        for (std::size_t i = 0; i < item.operands.size(); ++i) {
            // info->length is one more than the number of fixed operands. With a length of 3,
            // operands 0 and 1 take their kinds from the command table, and operand 2 and later
            // ones are jump table entries, treated as offsets.
            OperandKind kind = i + 1 < info->length ? info->operands[i] : OperandKind::kOffset;  // table
            if (kind != OperandKind::kOffset && kind != OperandKind::kText && kind != OperandKind::kName)
                continue;
            uint32_t address = item.operands[i];
            // A name operand is one less than the address it stands for; the mask wraps 0xFFFF
            // round to 0.
            if (kind == OperandKind::kName) address = (address + 1) & 0xFFFF;
            // An address within the script's own bytes is its own label, which moves along when
            // the listing is assembled again, so it restricts nothing.
            if (address >= base && address < base + raw.stored.size()) continue;
            if (address < otherBase || address >= otherBase + kScriptBufferSize) continue;
            // These operands are offsets by kind but lead to data. They are still recorded, since
            // the data must stay in place, but must not be disassembled as code.
            bool data = (item.code == kArmAreaSelect && i == 2) || (item.code == kDefineGlyph && i == 1);
            found.push_back({static_cast<uint16_t>(address), kind == OperandKind::kOffset && !data});
        }
    }
    return found;
}

std::vector<std::string> SourceLines(const std::string& source) {
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads windows, areas and slots, so LoadScripts calls it after its pass over the commands that
// use the texts. Each statement ends with a new line, because further comment lines are appended
// to the result.
std::string WindowComment(const ScriptText& text, const TextSettings& settings) {
    std::string comment;
    for (std::size_t i = 0; i < text.windows.size(); ++i) {
        comment += (i == 0 ? "Shown in message window " : " and ") + std::to_string(text.windows[i]);
    }
    if (!text.windows.empty()) {
        // A window can be known while its size is not, when no usable OpenWindow was found for it.
        if (text.areas.empty()) {
            comment += "; text area width: unknown\n";
        } else {
            comment += "; text area width: ";
            for (std::size_t i = 0; i < text.areas.size(); ++i) {
                if (i > 0) comment += " or ";
                comment += std::to_string(text.areas[i].first) + " pixels";
            }
            comment += settings.known && settings.wrap ? " (lines wrap at spaces)\n" : "\n";
        }
    }
    for (int slot : text.slots) {
        // The limit printed is 79, one byte of the 80 being the terminator. AppendText adds to the
        // slot, so what is already there uses up the same space.
        comment += "Stored in string slot S[" + std::to_string(slot) + "]: at most " +
                   std::to_string(kSlotBytes - 1) + " bytes with what the slot holds\n";
    }
    if (text.windows.empty() && text.slots.empty()) comment += "Not reached by any command found\n";
    if (!settings.known) {
        comment += "Face: unknown\n";
    } else if (settings.moji == 0) {
        comment += "Face: " + settings.faceName + ", 16 pixels a full-width character\n";
    } else {
        comment += "Face: " + settings.faceName + "\n";
    }
    return comment;
}

}  // namespace

// Reads the settings that decide face and wrapping. The line pitch is not read here and keeps the
// default of TextSettings.
std::optional<TextSettings> ReadTextSettings(const std::string& configPath, const std::string& game,
                                             std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(configPath, ec)) {
        error = "cannot read the configuration file '" + configPath + "': no such file";
        return std::nullopt;
    }
    TextSettings settings;
    settings.known = true;
    std::string section = game;
    // Without a game name, the configuration file itself says which section to use.
    if (section.empty()) section = host::GetProfileString(configPath, "TAVRO", "Game", "NO_NAME", 16);
    // Only the low byte counts: 256 acts as 0 here, and 257 would switch wrapping on below, while
    // a Wrap of 2 leaves it off.
    settings.moji = host::GetProfileInt(configPath, section, "Moji", 0) & 0xFF;
    settings.wrap = (host::GetProfileInt(configPath, section, "Wrap", 0) & 0xFF) == 1;
    std::string face;
    if (settings.moji == 0) {
        // The default is converted to code page 932 because the face is converted from it to UTF-8
        // below, whether it came from the file or from here. With Moji neither 0 nor 1, the face
        // name stays empty.
        face =
            host::GetProfileString(configPath, section, "FontJ", host::Utf8ToCp932("ＭＳ 明朝").value(), 30);
    } else if (settings.moji == 1) {
        face = host::GetProfileString(configPath, section, "FontE", "Helv", 30);
    }
    settings.faceName = host::Cp932ToUtf8(face);
    return settings;
}

// The labels of a script's source map, when one is beside it or in `folder`: by script-area offset.
std::map<uint16_t, std::string> TextLabels(const std::string& path, const std::string& folder) {
    // A map is an extra: one that is absent, unreadable or made for another script is passed over
    // without a report. The empty result makes LoadScripts name the texts by address.
    const std::string name = FileName(path) + ".srcmap";
    std::vector<std::filesystem::path> places = {std::filesystem::path(path).parent_path() / name};
    // The folder given by the caller goes to the front, so its map wins over one that lies beside
    // the script.
    if (!folder.empty()) places.insert(places.begin(), std::filesystem::path(folder) / name);
    for (const std::filesystem::path& place : places) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
        std::string error;
        auto bytes = ReadInput(place.string(), std::size_t{16} << 20, error);
        if (!bytes) continue;
        auto map = debug::ParseSourceMap(std::string(bytes->begin(), bytes->end()), error);
        // The script name inside the map must match, ignoring ASCII case; otherwise the labels
        // would be put on the texts of a different script.
        if (map && host::LowerAscii(map->script) == host::LowerAscii(FileName(path))) return map->labels;
    }
    return {};
}

// Works in two rounds: first all files are read and assigned to a buffer, then, with the
// references between buffers known, each gets its final listing and its texts. Problems are
// collected so that one run reports several. The list must be empty on entry, since a message
// already in it makes the call return nothing.
std::optional<std::vector<LoadedScript>> LoadScripts(const std::vector<std::string>& paths,
                                                     const TextSettings& settings,
                                                     std::vector<std::string>& errors,
                                                     const std::string& sourceMaps) {
    std::vector<RawScript> raws;
    for (const std::string& path : paths) {
        std::string error;
        std::optional<std::vector<uint8_t>> bytes = ReadInput(path, kScriptBufferSize, error);
        if (!bytes) {
            errors.push_back("tavro-script: " + error);
            continue;
        }
        RawScript raw{path, std::move(*bytes), false, 0};
        // Must be set before the trial listings, because Listing takes its input mode from it.
        raw.scrambled = LooksScrambled(raw.stored);
        // A script made for buffer 1 finds more of itself read from 0x4000.
        raw.buffer = 0;
        std::size_t inZero = Found(Listing(raw, {}));
        raw.buffer = 1;
        std::size_t inOne = Found(Listing(raw, {}));
        // A tie goes to buffer 0. If reading at base 0 finds 300 bytes and reading at base 1 finds
        // 900, the script belongs to buffer 1.
        raw.buffer = inOne > inZero ? 1 : 0;
        raws.push_back(std::move(raw));
    }
    // Stops before references are gathered: without one of the scripts, its references into the
    // others would be unknown, and texts that must keep their length would look free to change.
    if (!errors.empty()) return std::nullopt;

    // Each buffer's scripts may be reached by number from the other buffer's: at such places code may
    // start, and nothing before them may move.
    std::vector<OutsideReference> into[2];
    for (const RawScript& raw : raws) {
        for (const OutsideReference& ref : OutsideReferences(raw, Listing(raw, {}))) {
            // Filed under the buffer that is pointed into, not under that of the script which
            // holds the reference.
            into[1 - raw.buffer].push_back(ref);
        }
    }

    std::vector<LoadedScript> scripts;
    std::set<std::string> names;
    for (const RawScript& raw : raws) {
        LoadedScript script;
        script.path = raw.path;
        script.name = FileName(raw.path);
        // The name is the first half of each msgctxt and also the output file's name, so it has to
        // be unique among the scripts.
        if (!names.insert(script.name).second) {
            errors.push_back("tavro-script: two scripts are named '" + script.name +
                             "'; their entries would share one name in the PO file");
            continue;
        }
        script.scrambled = raw.scrambled;
        script.buffer = raw.buffer;
        const uint16_t base = BufferBase(raw.buffer);
        std::vector<uint16_t> entries;
        bool reachedFromOutside = false;
        uint16_t lastOutside = 0;
        for (const OutsideReference& ref : into[raw.buffer]) {
            // Several scripts can be loaded for one buffer, and the reference says only an
            // address. One beyond the end of this script does not concern it.
            if (ref.address < base || ref.address >= base + raw.stored.size()) continue;
            // Code targets become extra starting points for the disassembler. References to texts
            // and data do not, but they still count for the last fixed address below.
            if (ref.code) entries.push_back(ref.address);
            reachedFromOutside = true;
            lastOutside = std::max(lastOutside, ref.address);
        }
        // This listing is the one kept. Text addresses and line numbers below belong to it, and
        // ApplyPo edits this very source, so it must not be made again with other entries.
        script.listing = Listing(raw, entries);
        if (!script.listing.ok()) {
            errors.push_back(raw.path + ": error: " + script.listing.error);
            continue;
        }
        const std::vector<DisassembledItem>& items = script.listing.items;
        std::vector<std::string> lines = SourceLines(script.listing.source);

        // Data that nothing is known to point at may be code that a computed jump reaches; a text before
        // it must keep its length. Zeros are padding.
        std::set<uint16_t> knownData;
        // Collects the data addresses that commands name, so that the check below leaves them out.
        for (const DisassembledItem& item : items) {
            if (item.kind != DisassembledItem::Kind::kCommand) continue;
            if (item.code == kArmAreaSelect && item.operands.size() > 2) knownData.insert(item.operands[2]);
            if (item.code == kDefineGlyph && item.operands.size() > 1) knownData.insert(item.operands[1]);
        }
        // The highest such address is enough: a text that changes length moves what comes after
        // it, so texts below this address are fixed and those above it are free.
        uint16_t lastUnknownData = 0;
        bool unknownData = false;
        for (const DisassembledItem& item : items) {
            if (item.kind != DisassembledItem::Kind::kData || knownData.count(item.address) != 0) continue;
            // Turns the address into an index into the unscrambled bytes, which start at the
            // buffer's base.
            std::size_t at = item.address - base;
            bool zeros =
                std::all_of(script.listing.plain.begin() + static_cast<std::ptrdiff_t>(at),
                            script.listing.plain.begin() + static_cast<std::ptrdiff_t>(at + item.size),
                            [](uint8_t b) { return b == 0; });
            if (zeros) continue;
            unknownData = true;
            lastUnknownData = std::max<uint16_t>(lastUnknownData, item.address);
        }

        const std::map<uint16_t, std::string> labels = TextLabels(raw.path, sourceMaps);
        script.labelled = !labels.empty();
        std::map<uint16_t, std::size_t> textAt;
        for (const DisassembledItem& item : items) {
            if (item.kind != DisassembledItem::Kind::kText) continue;
            ScriptText text;
            text.address = item.address;
            text.size = item.size;
            // The name by address exists even where a label does. ApplyPo accepts both, so a PO
            // file made without a source map still fits once there is one.
            text.offsetContext = script.name + ":T_" + Hex4(item.address);
            auto label = labels.find(item.address);
            text.context = label != labels.end() ? script.name + ":" + label->second : text.offsetContext;
            text.sourceLine = item.line + 1;  // the listing tavro-script disasm writes starts with its name
            text.sourceLines = item.lineCount;
            text.reference = script.name + ".src:" + std::to_string(text.sourceLine);
            std::vector<std::string> own(lines.begin() + item.line - 1,
                                         lines.begin() + item.line - 1 + item.lineCount);
            // This becomes the msgid, and ApplyPo compares it in full. A change in how it is
            // spelled makes existing PO files count as out of date.
            text.source = Unescaped(JoinedString(own));
            // A text at or after the last outside address has nothing behind it that must stay, so
            // it may change length. Where both reasons apply, this one is given.
            if (reachedFromOutside && item.address < lastOutside) {
                text.fixedReason = "a script of the other buffer reaches 0x" + Hex4(lastOutside) + " in " +
                                   script.name + " by its number";
            } else if (unknownData && item.address < lastUnknownData) {
                text.fixedReason = "the bytes at 0x" + Hex4(lastUnknownData) + " in " + script.name +
                                   ", which no command is known to reach, may be code that a jump computed "
                                   "at run time reaches";
            }
            // An index is stored rather than a pointer, since adding to the vector can move its
            // elements. It has to be taken before the text is added.
            textAt[item.address] = script.texts.size();
            script.texts.push_back(std::move(text));
        }

        // The window of each ShowText is the one that the nearest OpenWindow of its number above it
        // opens, or, with none above, the one size its number is ever opened in.
        struct Opened {
            uint16_t address;
            uint16_t width;
            uint16_t height;
        };
        // Eight windows; the number is masked with 7 both when it is stored and when it is looked
        // up, so it cannot run past the array, and 9 means window 1 in both places.
        std::vector<Opened> opened[8];
        for (const DisassembledItem& item : items) {
            if (item.kind == DisassembledItem::Kind::kCommand && item.code == kOpenWindow &&
                item.operands.size() >= 5) {
                opened[item.operands[0] & 7].push_back({item.address, item.operands[3], item.operands[4]});
            }
        }
        for (const DisassembledItem& item : items) {
            if (item.kind != DisassembledItem::Kind::kCommand || item.operands.size() < 2) continue;
            if (item.code != kShowText && item.code != kAppendText) continue;
            // Only the start address of a text matches. An operand that points elsewhere, such as
            // into the middle of a text, is left alone.
            auto at = textAt.find(item.operands[1]);
            if (at == textAt.end()) continue;
            ScriptText& text = script.texts[at->second];
            if (item.code == kAppendText) {
                if (std::find(text.slots.begin(), text.slots.end(), item.operands[0]) == text.slots.end())
                    text.slots.push_back(item.operands[0]);
                // An appended text goes to a slot and not to a window, so no window or area is
                // noted for it.
                continue;
            }
            int window = item.operands[0] & 7;
            if (std::find(text.windows.begin(), text.windows.end(), window) == text.windows.end())
                text.windows.push_back(window);
            const Opened* size = nullptr;
            for (const Opened& o : opened[window]) {
                // Nearest means by address in the script, not by the order in which it runs. With
                // windows opened at 0x0100 and 0x0300, a ShowText at 0x0280 takes the size from
                // 0x0100.
                if (o.address < item.address && (size == nullptr || o.address > size->address)) size = &o;
            }
            std::set<std::pair<uint16_t, uint16_t>> sizes;
            // A set, so that several commands opening the window at one size count as a single
            // size. With two different sizes there is no telling which applies, and the area stays
            // unknown.
            for (const Opened& o : opened[window]) sizes.insert({o.width, o.height});
            if (size == nullptr && sizes.size() == 1) size = &opened[window].front();
            if (size == nullptr) continue;
            // Window sizes are in units of 16 pixels, and the text area is 32 pixels smaller each
            // way: 20 by 6 gives 288 by 64. A width or height of 2 or less leaves no area and is
            // dropped below.
            std::pair<int, int> area{size->width * 16 - 32, size->height * 16 - 32};
            if (area.first > 0 && area.second > 0 &&
                std::find(text.areas.begin(), text.areas.end(), area) == text.areas.end())
                text.areas.push_back(area);
        }
        // Runs after the loop over all commands, because a text may be used by several and its
        // comment names all their windows and slots.
        for (ScriptText& text : script.texts) {
            text.comments = WindowComment(text, settings);
            std::vector<std::string> codes = ControlCodes(text.source);
            if (!codes.empty()) {
                text.comments += "Keep these codes:";
                for (const std::string& code : codes) text.comments += " {" + code + "}";
                text.comments += "\n";
            }
            if (!text.fixedReason.empty()) {
                // The size includes the terminator, so a text of size 20 is announced as at most
                // 19 bytes.
                text.comments +=
                    "At most " + std::to_string(text.size - 1) + " bytes: " + text.fixedReason + "\n";
            }
        }
        scripts.push_back(std::move(script));
    }
    if (!errors.empty()) return std::nullopt;
    return scripts;
}

// ---- libgettextpo ----------------------------------------------------------------------------------------

namespace {

// What the library reports while it reads or writes, kept as our own lines.
std::vector<std::string>* gPoMessages = nullptr;

// Called by the library for what it has to report. Builds one line in the form "file:line: error:
// message" and adds it to the list the current caller has set.
void PoXerror(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
              const char* text) {
    std::string line;
    if (filename != nullptr) {
        line += filename;
        // The value -1 means that the library knows no line.
        if (lineno != static_cast<size_t>(-1)) line += ":" + std::to_string(lineno);
        line += ": ";
    }
    // ApplyPo searches the messages for ": error: " to tell damage from mere warnings, so this
    // wording must stay in step with it.
    line += severity == PO_SEVERITY_WARNING ? "warning: " : "error: ";
    std::string message = text != nullptr ? text : "";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    line += message;
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        // The library cannot go on from here and must not be returned to.
        std::fprintf(stderr, "%s\n", line.c_str());
        std::exit(1);
    }
    // Outside a read or write call no list is set and the message is dropped.
    if (gPoMessages != nullptr) gPoMessages->push_back(line);
}

// For messages about two places. Both texts are joined into one line, under the position of the
// first.
void PoXerror2(int severity, po_message_t message1, const char* filename1, size_t lineno1, size_t column1,
               int multiline1, const char* text1, po_message_t, const char*, size_t, size_t, int,
               const char* text2) {
    std::string text = std::string(text1 != nullptr ? text1 : "") + " " + (text2 != nullptr ? text2 : "");
    PoXerror(severity, message1, filename1, lineno1, column1, multiline1, text.c_str());
}

const po_xerror_handler kPoHandler = {PoXerror, PoXerror2};

// po_file_t is itself a pointer type, so unique_ptr is given the type it points to. The deleter
// does not run for a null file, such as one that could not be read.
struct PoFileFree {
    void operator()(po_file_t file) const { po_file_free(file); }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, PoFileFree>;

// An iterator refers to its file and must be freed before it. Users declare the file first, so
// that destruction in reverse order gets this right.
struct PoIteratorFree {
    void operator()(po_message_iterator_t it) const { po_message_iterator_free(it); }
};
using PoIterator = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, PoIteratorFree>;

// Goes into the entry with the empty msgid, where PO files keep their header. The capitals are the
// usual blanks for the translator to fill in. The charset must stay UTF-8, since texts and
// comments are written in it and ApplyPo refuses most others.
constexpr const char* kHeader =
    "Project-Id-Version: PACKAGE VERSION\n"
    "Report-Msgid-Bugs-To: \n"
    "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
    "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
    "Language-Team: LANGUAGE <LL@li.org>\n"
    "Language: \n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "X-Generator: tavro-script po extract\n";

// The line of each entry's msgstr, by msgctxt, read from the file's text: the library keeps no line
// numbers of its own for entries.
std::map<std::string, int> MsgstrLines(const std::string& poText) {
    // Scans line by line, gathering a context until the next msgstr. Obsolete entries begin with
    // "#~" and so match no keyword.
    std::map<std::string, int> lines;
    std::istringstream in(poText);
    std::string context;
    bool inContext = false;
    int number = 0;
    auto unquote = [](const std::string& s) {
        std::size_t open = s.find('"');
        std::size_t close = s.rfind('"');
        std::string out;
        if (open == std::string::npos || close <= open) return out;
        for (std::size_t i = open + 1; i < close; ++i) {
            // Undoes the PO escapes, so that the key equals the string the library returns for the
            // same context: \n and \t become control characters, and any other escape stands for
            // its second character.
            if (s[i] == '\\' && i + 1 < close) {
                char c = s[++i];
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("msgctxt", 0) == 0) {
            context = unquote(line);
            inContext = true;
        } else if (inContext && !line.empty() && line[0] == '"') {
            // A long msgctxt may be split over several quoted lines, which belong together.
            context += unquote(line);
        } else if (line.rfind("msgstr", 0) == 0) {
            // The first entry with a context wins. With plural forms, "msgstr[0]" gets here first
            // and the context is then cleared, so "msgstr[1]" adds nothing.
            if (!context.empty() && lines.count(context) == 0) lines[context] = number;
            context.clear();
            inContext = false;
        } else {
            // A msgid line ends the context; otherwise its quoted continuation lines would be
            // added to the key.
            inContext = false;
        }
    }
    return lines;
}

// Returns an empty string when the header, the field or the charset is absent, which ApplyPo
// accepts as if it were UTF-8.
std::string CharsetOf(po_file_t file) {
    const char* header = po_file_domain_header(file, nullptr);
    if (header == nullptr) return "";
    // The library hands over an allocated copy, so it is freed as soon as its contents are in a
    // string.
    char* field = po_header_field(header, "Content-Type");
    if (field == nullptr) return "";
    std::string type = field;
    std::free(field);
    std::size_t at = type.find("charset=");
    if (at == std::string::npos) return "";
    std::string charset = type.substr(at + 8);
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == ';')) charset.pop_back();
    return charset;
}

bool IsUtf8(std::string charset) {
    for (char& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return charset == "utf-8" || charset == "utf8";
}

}  // namespace

// Builds the template in memory, lets the library write it to a temporary file, reads that back
// and passes the bytes to WriteOutput. The output path is thus not touched until the library has
// finished without a message.
bool WritePoTemplate(const std::vector<LoadedScript>& scripts, const std::string& output,
                     std::string& error) {
    PoFile file(po_file_create());
    if (!file) {
        error = "out of memory";
        return false;
    }
    PoIterator it(po_message_iterator(file.get(), nullptr));
    po_message_t header = po_message_create();
    // The empty msgid marks the header; it is inserted first so that it heads the file.
    po_message_set_msgid(header, "");
    po_message_set_msgstr(header, kHeader);
    po_message_insert(it.get(), header);
    for (const LoadedScript& script : scripts) {
        for (const ScriptText& text : script.texts) {
            po_message_t message = po_message_create();
            // The context keeps two texts with the same words apart, so each place in the scripts
            // can have its own translation.
            po_message_set_msgctxt(message, text.context.c_str());
            po_message_set_msgid(message, text.source.c_str());
            po_message_set_msgstr(message, "");
            po_message_set_extracted_comments(message, text.comments.c_str());
            po_message_add_filepos(message, (script.name + ".src").c_str(),
                                   static_cast<size_t>(text.sourceLine));
            // From here on the message belongs to the file and must not be freed separately.
            po_message_insert(it.get(), message);
        }
    }
    it.reset();

    // The library writes to a named file: one in a folder of our own, made for it alone, so that nothing
    // else can stand at that name; the result then goes to its place in one rename.
    std::string folder = (std::filesystem::temp_directory_path() / "tavro-po-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so folder holds the real name afterwards and
    // must be writable until then.
    if (::mkdtemp(folder.data()) == nullptr) {
        error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return false;
    }
    const std::filesystem::path temporary = std::filesystem::path(folder) / "template.pot";
    std::vector<std::string> messages;
    gPoMessages = &messages;
    po_file_t written = po_file_write(file.get(), temporary.c_str(), &kPoHandler);
    // The list is a local variable, so the global pointer is cleared before the function can
    // return.
    gPoMessages = nullptr;
    std::string readError;
    std::optional<std::vector<uint8_t>> bytes;
    // A warning alone is enough to reject the template, as the message list must be empty.
    if (written != nullptr && messages.empty())
        bytes = ReadInput(temporary.string(), std::size_t{256} << 20, readError);
    std::error_code ec;
    // Done before the results are looked at, so that the returns below leave no folder behind.
    std::filesystem::remove_all(folder, ec);
    if (written == nullptr || !messages.empty()) {
        error = messages.empty() ? "the template cannot be written" : messages.front();
        return false;
    }
    if (!bytes) {
        error = readError;
        return false;
    }
    return WriteOutput(output, *bytes, error);
}

// A problem with a single entry is reported and that text stays in the original; fatal is set
// where the whole run has to stop. Entries are checked first, then all scripts are assembled, and
// files are written last.
ApplyReport ApplyPo(const std::vector<LoadedScript>& scripts, const std::string& poPath,
                    const TextSettings& settings, const std::string& outputDir) {
    ApplyReport report;
    const std::string poName = poPath;
    auto problem = [&](int line, const std::string& message) {
        report.problems.push_back(poName + ":" + std::to_string(line) + ": error: " + message);
    };

    std::string readError;
    // The file is read here for its line numbers and size limit; the library below opens the path
    // again and parses it for itself.
    std::optional<std::vector<uint8_t>> poBytes = ReadInput(poPath, std::size_t{64} << 20, readError);
    if (!poBytes) {
        report.problems.push_back("tavro-script: " + readError);
        report.fatal = true;
        return report;
    }
    std::string poText(poBytes->begin(), poBytes->end());
    std::vector<std::string> messages;
    gPoMessages = &messages;
    PoFile file(po_file_read(poPath.c_str(), &kPoHandler));
    gPoMessages = nullptr;
    bool damaged = !file;
    for (const std::string& message : messages) {
        // Warnings are passed on but do not stop the run.
        if (message.find(": error: ") != std::string::npos) damaged = true;
        report.problems.push_back(message);
    }
    if (damaged) {
        report.problems.push_back("tavro-script: " + poPath +
                                  " is not a PO file that can be read; nothing was written (check it with "
                                  "msgfmt --check)");
        report.fatal = true;
        return report;
    }
    std::string charset = CharsetOf(file.get());
    // "CHARSET" is the blank that gettext tools leave in an unfilled header, so it is let through
    // like an absent charset.
    if (!charset.empty() && !IsUtf8(charset) && charset != "CHARSET") {
        problem(1, "the file is in " + charset + "; convert it to UTF-8 first (msgconv --to-code=UTF-8)");
        report.fatal = true;
        return report;
    }

    std::map<std::string, int> lines = MsgstrLines(poText);
    auto lineOf = [&](const std::string& context) {
        auto at = lines.find(context);
        return at == lines.end() ? 0 : at->second;
    };
    // msgctxt -> script and text.
    std::map<std::string, std::pair<std::size_t, std::size_t>> byContext;
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        for (std::size_t t = 0; t < scripts[s].texts.size(); ++t) {
            // Two keys lead to the same text, so entries named by label and entries named by
            // address are both found.
            byContext[scripts[s].texts[t].context] = {s, t};
            byContext[scripts[s].texts[t].offsetContext] = {s, t};
        }
    }
    std::set<std::string> names;
    for (const LoadedScript& script : scripts) names.insert(script.name);

    std::unique_ptr<platform::Font> font;
    // Only Moji 1 opens a font for measuring. In the other cases the fit check gets a null font.
    if (settings.known && settings.moji == 1) {
        platform::FontDesc desc{16, 700, host::Utf8ToCp932(settings.faceName).value_or("")};
        font = platform::fonts::OpenFont(desc, {});
    }

    // The accepted translation of each text, as assembler source.
    std::map<std::pair<std::size_t, std::size_t>, std::string> accepted;
    PoIterator it(po_message_iterator(file.get(), nullptr));
    while (po_message_t message = po_next_message(it.get())) {
        const char* msgid = po_message_msgid(message);
        // Passes over the header, which has the empty msgid, and entries that msgmerge has kept as
        // obsolete.
        if (msgid == nullptr || *msgid == '\0' || po_message_is_obsolete(message)) continue;
        const char* ctxt = po_message_msgctxt(message);
        std::string context = ctxt != nullptr ? ctxt : "";
        int line = lineOf(context);
        if (po_message_msgid_plural(message) != nullptr) {
            problem(line, "the entry has plural forms; a script's text has only one");
            continue;
        }
        // Split at the last colon, so a script name may itself contain one.
        std::size_t colon = context.rfind(':');
        std::string scriptName = colon == std::string::npos ? "" : context.substr(0, colon);
        if (names.count(scriptName) == 0) {
            // An entry for a script that was not loaded is normal, as a PO file may cover more
            // scripts than this run; one without a script name can never be matched and is
            // reported.
            if (context.empty() || colon == std::string::npos) {
                problem(line, "the entry has no msgctxt \"SCRIPT:LABEL\" that says which text it translates");
            }
            continue;  // a script not given this time
        }
        auto found = byContext.find(context);
        if (found == byContext.end()) {
            const std::string label = context.substr(colon + 1);
            // Tells two causes apart. If the script was loaded without labels and the entry uses
            // one, the source map is what is absent; otherwise the text itself is gone.
            const bool unlabelled = std::any_of(scripts.begin(), scripts.end(), [&](const LoadedScript& sc) {
                return sc.name == scriptName && !sc.labelled;
            });
            if (unlabelled && label.rfind("T_", 0) != 0) {
                problem(line, "the entry names the text " + label + " by its label, and no source map of " +
                                  scriptName + " was found: give the folder of " + scriptName +
                                  ".srcmap with --source-maps");
            } else {
                problem(line, "there is no text " + label + " in " + scriptName +
                                  " any more; extract a new template and merge it (msgmerge)");
            }
            continue;
        }
        const ScriptText& text = scripts[found->second.first].texts[found->second.second];
        // A translation of older wording must not replace newer text, so the msgid has to match
        // exactly.
        if (text.source != msgid) {
            problem(line, "the text " + context +
                              " has changed since the PO file was made; extract a new "
                              "template and merge it (msgmerge)");
            continue;
        }
        const char* msgstr = po_message_msgstr(message);
        // Untranslated and fuzzy entries are unfinished rather than wrong, so the original stays
        // without a report.
        if (msgstr == nullptr || *msgstr == '\0' || po_message_is_fuzzy(message)) continue;
        std::string translation = msgstr;

        // Checked before assembling, so that the report can name the character.
        if (auto outside = CharacterOutsideShiftJis(translation)) {
            problem(line, "the character " + *outside + " has no Shift-JIS form; the original text is kept");
            continue;
        }
        std::vector<std::string> want = ControlCodes(text.source);
        std::vector<std::string> have = ControlCodes(translation);
        // Multisets let the translator move codes about but not drop or repeat them.
        std::multiset<std::string> wantSet(want.begin(), want.end());
        std::multiset<std::string> haveSet(have.begin(), have.end());
        if (wantSet != haveSet) {
            std::string missing;
            std::string extra;
            for (const std::string& code : std::set<std::string>(wantSet.begin(), wantSet.end())) {
                // Adds a code once for each time it is short. If the original has {colour 2} twice
                // and the translation once, n runs from 1 to 1 and the code is listed once. The
                // loop below does the same the other way round.
                for (std::size_t n = haveSet.count(code); n < wantSet.count(code); ++n)
                    missing += " {" + code + "}";
            }
            for (const std::string& code : std::set<std::string>(haveSet.begin(), haveSet.end())) {
                for (std::size_t n = wantSet.count(code); n < haveSet.count(code); ++n)
                    extra += " {" + code + "}";
            }
            std::string what = !missing.empty() ? "the translation lacks" + missing : "";
            if (!extra.empty())
                what += (what.empty() ? "the translation has the extra" : "; it has the extra") + extra;
            problem(line, what + "; the original text is kept");
            continue;
        }
        std::string error;
        std::optional<std::vector<uint8_t>> bytes = TextBytes(translation, error);
        if (!bytes) {
            problem(line, "the translation cannot be assembled: " + error + "; the original text is kept");
            continue;
        }
        // The terminator takes a byte too: 79 bytes of text fill the 80 of a slot, and 80 are
        // refused.
        if (!text.slots.empty() && bytes->size() + 1 > kSlotBytes) {
            problem(line, "the translation is " + std::to_string(bytes->size()) +
                              " bytes; a string slot holds " + std::to_string(kSlotBytes - 1) +
                              "; the original text is kept");
            continue;
        }
        if (settings.known) {
            // A text shown in windows of different sizes has to fit all of them, so the first
            // overflow refuses it.
            for (const auto& [areaWidth, areaHeight] : text.areas) {
                FitOptions fit;
                fit.areaWidth = areaWidth;
                fit.areaHeight = areaHeight;
                fit.wrap = settings.wrap;
                fit.linePitch = settings.linePitch;
                fit.font = font.get();
                std::optional<std::string> overflow = Overflow(*bytes, fit);
                if (overflow) {
                    problem(line, *overflow + "; the original text is kept");
                    // The break leaves only the loop over areas; the emptied value tells the code
                    // after it to skip the entry.
                    bytes.reset();
                    break;
                }
            }
            if (!bytes) continue;
        }
        std::string source = "    .text \"" + Escaped(translation) + "\"";
        if (!text.fixedReason.empty()) {
            // The text's size includes its terminator, so the translation is counted with one as
            // well.
            if (bytes->size() + 1 > text.size) {
                problem(line, "the translation is " + std::to_string(bytes->size()) +
                                  " bytes and this text must "
                                  "stay within its " +
                                  std::to_string(text.size - 1) + " because " + text.fixedReason +
                                  "; the original text is kept");
                continue;
            }
            // For a size of 20 and a translation of 12 bytes, 20 - 12 - 1 leaves 7 bytes to fill,
            // and what follows keeps its address.
            std::size_t padding = text.size - bytes->size() - 1;
            // This report does not refuse the translation: control goes on to accept it below.
            problem(line, "the text keeps its old length of " + std::to_string(text.size - 1) +
                              " bytes because " + text.fixedReason + "; the translation is padded with " +
                              std::to_string(padding) + " zero bytes");
            // The fill stands on a line of its own within the same string, so one accepted entry
            // may bring two source lines.
            if (padding > 0) source += "\n    .fill " + std::to_string(padding) + ", 0";
        }
        // If the PO file has entries for one text under both its names, the later one replaces the
        // earlier.
        accepted[found->second] = source;
        ++report.translated;
    }

    // Runs parallel to scripts: the result for scripts[s] is at index s, which the writing loop
    // relies on.
    std::vector<std::vector<uint8_t>> assembled;
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        const LoadedScript& script = scripts[s];
        std::vector<std::string> lines = SourceLines(script.listing.source);
        // From the end, so that the lines of the texts before stay where they were.
        for (std::size_t t = script.texts.size(); t-- > 0;) {
            auto at = accepted.find({s, t});
            if (at == accepted.end()) continue;
            const ScriptText& text = script.texts[t];
            // Turns sourceLine into an index: it counts from 1 and is one more than the line in
            // this listing, hence 2.
            auto first = lines.begin() + (text.sourceLine - 2);
            // The original statement may span several lines; all of them go, and the replacement
            // is inserted as one element.
            lines.erase(first, first + text.sourceLines);
            lines.insert(lines.begin() + (text.sourceLine - 2), at->second);
        }
        std::string source;
        for (const std::string& line : lines) source += line + "\n";
        AssembleOptions options;
        // Buffer and scrambling are taken over from the loaded script, so the result has the same
        // base address and stored form as the original.
        options.buffer = script.buffer;
        options.scramble = script.scrambled;
        options.readFile = [](const std::string&) { return std::optional<std::string>(); };
        AssembleResult result = Assemble(source, script.name + ".src", options);
        if (!result.ok()) {
            // Line numbers in these messages refer to the edited source held in memory, not to the
            // PO file.
            for (const Diagnostic& d : result.errors) report.problems.push_back(FormatDiagnostic(d));
            report.fatal = true;
            return report;
        }
        assembled.push_back(std::move(result.bytes));
    }
    // Only once every script is made, so that a failure leaves no half-translated set.
    std::error_code ec;
    if (!std::filesystem::is_directory(outputDir, ec)) {
        std::filesystem::create_directories(outputDir, ec);
        if (ec) {
            report.problems.push_back("tavro-script: cannot make the folder '" + outputDir +
                                      "': " + ec.message());
            report.fatal = true;
            return report;
        }
    }
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        std::string error;
        // Outputs keep the names of their scripts. LoadScripts has made sure these differ, so no
        // output overwrites another.
        std::string target = (std::filesystem::path(outputDir) / scripts[s].name).string();
        if (!WriteOutput(target, assembled[s], error)) {
            report.problems.push_back("tavro-script: cannot write '" + target + "': " + error);
            report.fatal = true;
            return report;
        }
    }
    return report;
}

}  // namespace tavro::tools

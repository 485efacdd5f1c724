/*
 * Turns the bytes of a compiled script into source text, and judges whether stored bytes are
 * scrambled. A Disassembler claims the bytes of one span in a fixed order: commands reached from
 * the entry points, then the texts and names they refer to, then the remainder as data. These
 * passes share the item list, the owner of each byte and the set of referenced positions, and
 * writing needs them complete, since operand addresses become labels through the owners.
 * Disassemble descrambles a copy if needed and runs all passes; CodeBytesFound stops after the
 * first, which lets LooksScrambled compare two readings of the same bytes.
 */
#include "tools/script/disassembler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "engine/script/command_table.h"
#include "engine/script/scramble.h"
#include "platform/host/cp932.h"
#include "tools/script/assembler.h"
#include "tools/script/text_codes.h"

namespace tavro::tools {

namespace {

// A jump table has no length of its own; a longer guess than this is taken as data.
constexpr std::size_t kMaxTableEntries = 256;
// Runs of one byte value at least this long are written as .fill.
constexpr std::size_t kMinFillRun = 16;
constexpr std::size_t kWordsPerLine = 8;
// Counted in bytes of UTF-8 source, not in characters, and tested only after an element is
// written, so a line can run past it.
constexpr std::size_t kTextLineWidth = 64;

// Commands after which execution does not go on with the next command: the ends of the run, jumps that
// always jump, the jump table, the start of another script and the return from a call.
bool FallsThrough(uint8_t code) {
    // A command not listed here is followed straight into the next bytes, so leaving out one that
    // ends the flow would decode the data behind it as code. Listing one wrongly hides the code
    // after it unless something else leads there.
    switch (code) {
        case 0:    // End
        case 1:    // ErrorEnd
        case 10:   // Jump
        case 19:   // JumpTable
        case 31:   // RunScript
        case 85:   // Return
        case 240:  // Halt
            return false;
        default:
            return true;
    }
}

// Offset operands that point at data rather than code: the area table of ArmAreaSelect and the glyph
// bytes of DefineGlyph. Every other offset operand is a jump, call or selection target.
bool PointsAtData(uint8_t code, std::size_t operand) {
    // Operands count from zero, so operand 2 is the third word after the code. Traverse still
    // records these positions as referenced, which lets data be cut there for a label, but does
    // not follow them as code.
    return (code == 64 && operand == 2) || (code == 117 && operand == 1);
}

// TextSource tests both the current element and the byte after it, so 0x0D 0x0D 0x41, with 0x0D
// written as a named code, breaks the source line once, after the second 0x0D.
bool EndsLine(uint8_t code) {
    return code == 0x01 || code == 0x02 || code == 0x0D || code == 0x1A || code == 0x1C || code == 0x1D ||
           code == 0x1E;
}

std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

std::string HexNumber(uint32_t value) {
    return "0x" + Hex4(value);
}

std::string HexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", static_cast<unsigned>(value));
    return text;
}

// Placed casts these to DisassembledItem::Kind by value, so the order here must match that enum.
enum class ItemKind : uint8_t { kCommand, kText, kName, kData };

// A stretch of bytes with one owner. The start is a file position, not a script-area offset, and
// the size includes a jump table's entries or a string's terminator. The labelled flag is set
// while the source is written, not when the item is made.
struct Item {
    ItemKind kind = ItemKind::kData;
    std::size_t start = 0;
    std::size_t size = 0;
    const CommandInfo* command = nullptr;
    std::size_t tableEntries = 0;
    bool labelled = false;
};

// Builds the source text of one string: literal characters where they survive the trip through UTF-8
// unchanged, named codes in texts, raw bytes in braces for everything else.
class StringWriter {
  public:
    explicit StringWriter(bool isText) : isText_(isText) {}

    void Literal(std::string_view text) {
        // Pending raw bytes come before this text, so they must be written out first to keep the
        // order of the string.
        CloseRaw();
        current_ += text;
    }
    void Code(std::string text, bool endsLine) {
        CloseRaw();
        current_ += "{" + text + "}";
        if (endsLine) Break();
    }
    // Only collects the byte, so that neighbours share one group: 0x80 then 0x81 come out as {0x80
    // 0x81}. CloseRaw must run before anything else joins the line.
    void Raw(uint8_t byte) { raw_.push_back(byte); }
    void SoftBreak() {
        if (current_.size() >= kTextLineWidth) {
            CloseRaw();
            Break();
        }
    }

    // The lines of the string, each a quoted piece; the first follows the directive.
    std::vector<std::string> Finish() {
        CloseRaw();
        // An empty string still gives one empty piece, so the directive always has its quoted
        // operand.
        if (!current_.empty() || lines_.empty()) lines_.push_back(current_);
        std::vector<std::string> quoted;
        for (const std::string& line : lines_) quoted.push_back("\"" + line + "\"");
        return quoted;
    }

    bool isText() const { return isText_; }

  private:
    void CloseRaw() {
        if (raw_.empty()) return;
        std::string group = "{";
        for (std::size_t i = 0; i < raw_.size(); ++i) {
            if (i > 0) group += ' ';
            group += HexByte(raw_[i]);
        }
        group += "}";
        raw_.clear();
        current_ += group;
    }
    void Break() {
        lines_.push_back(current_);
        current_.clear();
    }

    bool isText_;
    std::string current_;
    std::vector<std::string> lines_;
    std::vector<uint8_t> raw_;
};

// The source form of one character, or nullopt when it must be written as raw bytes.
std::optional<std::string> CharacterSource(std::span<const uint8_t> bytes) {
    if (bytes.size() == 1) {
        char c = static_cast<char>(bytes[0]);
        if (bytes[0] >= 0x20 && bytes[0] < 0x7F) {
            // These four have a meaning of their own in a quoted string, so they are written with
            // a backslash before them.
            if (c == '"' || c == '\\' || c == '{' || c == '}') return std::string("\\") + c;
            return std::string(1, c);
        }
        // Of the other single bytes only 0xA1 to 0xDF are characters in CP932, the half-width
        // katakana. Control bytes, 0x7F and lone lead bytes go out raw.
        if (bytes[0] < 0xA1 || bytes[0] > 0xDF) return std::nullopt;
    }
    std::string_view cp932(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::string> utf8 = host::Cp932ToUtf8Exact(cp932);
    if (!utf8 || utf8->empty()) return std::nullopt;
    // Only characters outside ASCII, so that no quote or brace appears by conversion.
    for (char c : *utf8) {
        if (static_cast<uint8_t>(c) < 0x80) return std::nullopt;
    }
    // CP932 holds some characters under more than one code, and converting back may give a
    // different one. A mismatch falls back to raw bytes, so the stored bytes are kept exactly.
    std::optional<std::string> back = host::Utf8ToCp932(*utf8);
    if (!back || *back != cp932) return std::nullopt;
    return utf8;
}

class Disassembler {
  public:
    Disassembler(std::span<const uint8_t> bytes, const DisassembleOptions& options)
        : bytes_(bytes),
          base_(BufferBase(options.buffer)),
          buffer_(options.buffer),
          owner_(bytes.size(), -1) {
        // Position 0 is an entry even when the options name none, and even for an empty script, so
        // later uses of entries_ check against the size.
        entries_.push_back(0);
        for (uint16_t entry : options.entries) {
            // Entries are script-area offsets: in buffer 1, 0x4010 becomes position 0x10. The
            // signed type makes an entry below the base negative, so it is dropped instead of
            // wrapping to a large position.
            int64_t f = static_cast<int64_t>(entry) - base_;
            if (f >= 0 && f < static_cast<int64_t>(bytes.size()))
                entries_.push_back(static_cast<std::size_t>(f));
        }
    }

    // Counts jump table entries too, since GuessTable adds them to the size of their command.
    std::size_t FindCode() {
        Traverse();
        std::size_t total = 0;
        for (const Item& item : items_) {
            if (item.kind == ItemKind::kCommand) total += item.size;
        }
        return total;
    }

    // The order of the passes decides who gets a disputed byte: commands first, then strings, then
    // data. Emit depends on ClaimData having left no byte without an owner.
    std::string Run(std::vector<DisassembledItem>* placed = nullptr, int firstLine = 1) {
        Traverse();
        ClaimStrings();
        ClaimData();
        return Emit(placed, firstLine);
    }

  private:
    std::size_t size() const { return bytes_.size(); }

    // Little-endian: the bytes 0x34 0x12 read as 0x1234. The caller must know that pos + 1 lies
    // inside the script.
    uint16_t Word(std::size_t pos) const {
        return static_cast<uint16_t>(bytes_[pos] | (static_cast<uint16_t>(bytes_[pos + 1]) << 8));
    }

    // File position of a script-area offset inside this script, if it is one.
    std::optional<std::size_t> FilePos(uint32_t address) const {
        // The end is not a position: with 32 bytes in buffer 1, 0x4000 to 0x401F succeed and
        // 0x4020 gives nullopt.
        int64_t f = static_cast<int64_t>(address) - base_;
        if (f < 0 || f >= static_cast<int64_t>(size())) return std::nullopt;
        return static_cast<std::size_t>(f);
    }

    // A stretch that runs past the end counts as not free, so this also serves as the bounds check
    // for the AddItem and Word calls that follow it.
    bool Free(std::size_t pos, std::size_t length) const {
        if (pos + length > size()) return false;
        for (std::size_t i = pos; i < pos + length; ++i) {
            if (owner_[i] != -1) return false;
        }
        return true;
    }

    // Overwrites earlier owners without looking, so callers test Free first or, as ClaimData does,
    // pick only unowned bytes. An index stays valid because items are not removed, but a reference
    // to an item may not survive the next call.
    int AddItem(Item item) {
        int index = static_cast<int>(items_.size());
        for (std::size_t i = item.start; i < item.start + item.size; ++i) owner_[i] = index;
        items_.push_back(item);
        return index;
    }

    void Reference(uint32_t address) {
        // Recorded positions serve twice: they end the guess of a jump table and they cut data
        // into items. Addresses outside the script are ignored.
        if (auto f = FilePos(address)) references_.insert(*f);
    }

    // Follows control flow from the entry points; each command reached, whole and clear of everything
    // found before it, becomes a command item.
    void Traverse() {
        if (traversed_) return;
        traversed_ = true;
        std::vector<bool> tried(size(), false);
        // Pushed in reverse so that position 0 is taken first and the other entries follow in the
        // order given. The order matters, because bytes go to the first command that claims them.
        std::vector<std::size_t> stack(entries_.rbegin(), entries_.rend());
        for (std::size_t entry : entries_) references_.insert(entry);
        while (!stack.empty()) {
            std::size_t p = stack.back();
            stack.pop_back();
            if (p >= size() || tried[p]) continue;
            // Marked before the tests below, so a position that does not decode is not tried again
            // and loops in the script come to an end.
            tried[p] = true;
            if (p + 2 > size()) continue;
            uint16_t code = Word(p);
            // A command code fits in the low byte; a word with anything in its high byte ends this
            // path.
            const CommandInfo* found = code > 0xFF ? nullptr : FindCommand(static_cast<uint8_t>(code));
            if (found == nullptr) continue;
            const CommandInfo& info = *found;
            // The table's length counts words, the code included: 3 means 6 bytes and two
            // operands.
            std::size_t length = std::max<std::size_t>(info.length, 1) * 2;
            // Fails when the command would run past the end or overlap an earlier one, as after a
            // jump into the middle of an operand. The path ends there and the earlier reading
            // stands.
            if (!Free(p, length)) continue;
            int index = AddItem(Item{ItemKind::kCommand, p, length, &info, 0, false});

            std::vector<std::size_t> targets;
            for (std::size_t i = 0; i + 1 < info.length && i < static_cast<std::size_t>(kMaxOperands); ++i) {
                uint16_t value = Word(p + 2 + 2 * i);
                switch (info.operands[i]) {
                    case OperandKind::kOffset:
                        Reference(value);
                        if (!PointsAtData(info.code, i)) {
                            if (auto f = FilePos(value)) targets.push_back(*f);
                        }
                        break;
                    case OperandKind::kText:
                        Reference(value);
                        if (auto f = FilePos(value)) textRefs_.push_back(*f);
                        break;
                    case OperandKind::kName: {
                        // The operand is one less than the address of the name's first byte, so
                        // 0x01FF refers to 0x0200. The mask wraps 0xFFFF to 0, and CommandLine
                        // applies the same shift.
                        uint32_t address = (value + 1u) & 0xFFFF;
                        Reference(address);
                        if (auto f = FilePos(address)) nameRefs_.push_back(*f);
                        break;
                    }
                    default:
                        break;
                }
            }
            if (info.tableFollows) GuessTable(index, targets);
            // The last push is taken first: the next command in line goes before the targets, and
            // the targets follow in operand order.
            for (auto it = targets.rbegin(); it != targets.rend(); ++it) stack.push_back(*it);
            if (FallsThrough(info.code)) stack.push_back(p + length);
        }
    }

    // The table after a jump table runs while its words are free, point into this script and lie before
    // every place the table itself jumps to.
    void GuessTable(int index, std::vector<std::size_t>& targets) {
        // This reference holds only while nothing is added to items_, so the loop below must not
        // call AddItem.
        Item& item = items_[static_cast<std::size_t>(index)];
        std::size_t q = item.start + item.size;
        std::size_t firstTargetAfter = std::numeric_limits<std::size_t>::max();
        std::size_t entries = 0;
        // In buffer 0, a table at 0x10 whose first word is 0x16 can take the words at 0x10, 0x12
        // and 0x14, then stops at its own target. A position that is already referenced also ends
        // it, since something else starts there.
        while (entries < kMaxTableEntries && q < firstTargetAfter && Free(q, 2) &&
               references_.count(q) == 0) {
            auto f = FilePos(Word(q));
            if (!f) break;
            targets.push_back(*f);
            references_.insert(*f);
            if (*f > item.start) firstTargetAfter = std::min(firstTargetAfter, *f);
            // AddItem claimed only the command itself, so the entry is claimed here, before code
            // found later could take its bytes.
            owner_[q] = index;
            owner_[q + 1] = index;
            q += 2;
            ++entries;
        }
        item.tableEntries = entries;
        item.size += 2 * entries;
    }

    void ClaimStrings() {
        // In ascending order the text that starts first takes its whole extent. A repeated
        // reference, or one into the middle of that text, is then skipped, and the latter is
        // written as a label plus a distance.
        std::sort(textRefs_.begin(), textRefs_.end());
        for (std::size_t f : textRefs_) {
            if (owner_[f] != -1) continue;
            // Without an extent, or with one that meets owned bytes, nothing is claimed here and
            // the bytes are left to the later passes.
            std::optional<std::size_t> extent = TextExtent(bytes_, f);
            if (extent && Free(f, *extent)) AddItem(Item{ItemKind::kText, f, *extent, nullptr, 0, false});
        }
        std::sort(nameRefs_.begin(), nameRefs_.end());
        for (std::size_t f : nameRefs_) {
            if (owner_[f] != -1) continue;
            // The zero belongs to the name: two characters of one byte each and a zero give a size
            // of 3. With no zero before the end of the script, no name is made.
            std::size_t end = f;
            while (end < size() && bytes_[end] != 0) ++end;
            if (end < size() && Free(f, end + 1 - f))
                AddItem(Item{ItemKind::kName, f, end + 1 - f, nullptr, 0, false});
        }
    }

    // Every byte left over is data, cut where something points so that a label can stand there.
    void ClaimData() {
        std::size_t f = 0;
        while (f < size()) {
            if (owner_[f] != -1) {
                ++f;
                continue;
            }
            // Starts one past f, so a reference to f itself cannot make an empty item. Twelve free
            // bytes at 0x30 with a reference to 0x38 become items of 8 and 4 bytes.
            std::size_t end = f + 1;
            while (end < size() && owner_[end] == -1 && references_.count(end) == 0) ++end;
            AddItem(Item{ItemKind::kData, f, end - f, nullptr, 0, false});
            f = end;
        }
    }

    // ---- Writing ------------------------------------------------------------------------------------

    static std::string_view Prefix(ItemKind kind) {
        switch (kind) {
            case ItemKind::kCommand:
                return "L_";
            case ItemKind::kText:
                return "T_";
            case ItemKind::kName:
                return "N_";
            case ItemKind::kData:
                return "D_";
        }
        return "L_";
    }

    std::string LabelOf(const Item& item) const {
        // The number is the script-area offset, so a command at position 0x10 of buffer 1 is
        // L_4010. Items do not share a start, which keeps labels distinct.
        return std::string(Prefix(item.kind)) + Hex4(static_cast<uint32_t>(base_ + item.start));
    }

    // A script-area offset as the source writes it: a label (plus a distance into the thing it labels)
    // inside this script, a number outside it.
    std::string Address(uint32_t address) {
        int64_t f = static_cast<int64_t>(address) - base_;
        // The address just past the last byte belongs to no item, so it is noted here and Emit
        // writes its label after everything else.
        if (f == static_cast<int64_t>(size()) && size() > 0) {
            endLabelled_ = true;
            return "L_" + Hex4(address);
        }
        auto pos = FilePos(address);
        if (!pos) return HexNumber(address);
        // Needs an owner for every byte, which holds once ClaimData has run. Marking the item is
        // what makes Emit write the label used here.
        Item& item = items_[static_cast<std::size_t>(owner_[*pos])];
        item.labelled = true;
        std::string label = LabelOf(item);
        // In buffer 0, position 0x103 in a text that starts at 0x100 gives T_0100+3.
        if (*pos > item.start) label += "+" + std::to_string(*pos - item.start);
        return label;
    }

    std::string CommandLine(const Item& item) {
        const CommandInfo& info = *item.command;
        std::string line = "    " + std::string(info.name);
        std::vector<std::string> operands;
        for (std::size_t i = 0; i + 1 < info.length && i < static_cast<std::size_t>(kMaxOperands); ++i) {
            uint16_t value = Word(item.start + 2 + 2 * i);
            switch (info.operands[i]) {
                case OperandKind::kImmediate:
                case OperandKind::kUnused:
                    // Read as signed, so 0xFFFF is written as -1.
                    operands.push_back(std::to_string(static_cast<int16_t>(value)));
                    break;
                case OperandKind::kVariable:
                    operands.push_back("V[" + std::to_string(value) + "]");
                    break;
                case OperandKind::kSlot:
                    operands.push_back("S[" + std::to_string(value) + "]");
                    break;
                case OperandKind::kOffset:
                case OperandKind::kText:
                    operands.push_back(Address(value));
                    break;
                case OperandKind::kName:
                    operands.push_back(Address((value + 1u) & 0xFFFF));
                    break;
            }
        }
        for (std::size_t e = 0; e < item.tableEntries; ++e) {
            operands.push_back(Address(Word(item.start + 2 * info.length + 2 * e)));
        }
        for (std::size_t i = 0; i < operands.size(); ++i) line += (i == 0 ? " " : ", ") + operands[i];
        return line;
    }

    // Characters of a text or name: one or two bytes as the window reads them.
    void WriteCharacter(StringWriter& writer, std::size_t pos, std::size_t length) {
        // A two-byte character is converted whole or not at all; when it has no source form, both
        // bytes go out raw.
        auto source = CharacterSource(bytes_.subspan(pos, length));
        if (source) {
            writer.Literal(*source);
        } else {
            for (std::size_t i = 0; i < length; ++i) writer.Raw(bytes_[pos + i]);
        }
    }

    std::vector<std::string> TextSource(const Item& item) {
        StringWriter writer(true);
        std::size_t end = item.start + item.size - 1;  // the terminator is the directive's own
        // Cut only at the end, so positions in this span equal those in bytes_.
        std::span<const uint8_t> text = bytes_.first(end);
        std::size_t pos = item.start;
        while (pos < end) {
            // When the element cannot be measured, the rest of the text is taken in one piece,
            // which also ends the loop.
            std::size_t length = TextElementLength(text, pos).value_or(end - pos);
            uint8_t b = bytes_[pos];
            const TextCode* code = MatchTextCode(text, pos);
            // The name is used only when the prefix and the operand byte, if there is one, make up
            // exactly the element's length. Otherwise the bytes take one of the forms below.
            if (code != nullptr &&
                code->prefixLength + (code->operand == TextCodeOperand::kNone ? 0u : 1u) == length) {
                std::string form(code->name);
                if (code->operand != TextCodeOperand::kNone) {
                    std::string value = std::to_string(bytes_[pos + code->prefixLength]);
                    if (code->operand == TextCodeOperand::kSlot) value = "S[" + value + "]";
                    if (code->operand == TextCodeOperand::kVariable) value = "V[" + value + "]";
                    form += " " + value;
                }
                // A source line ends after a wait, page break or new line, but not between two of them.
                writer.Code(form, EndsLine(b) && pos + length < end && !EndsLine(bytes_[pos + length]));
            } else if (b >= 0x10 && b != 0x1A && b != 0x1B && b != 0x1C && b != 0x1D && b != 0x1E) {
                WriteCharacter(writer, pos, length);
            } else {
                for (std::size_t i = 0; i < length; ++i) writer.Raw(bytes_[pos + i]);
            }
            pos += length;
            writer.SoftBreak();
        }
        return writer.Finish();
    }

    std::vector<std::string> NameSource(const Item& item) {
        StringWriter writer(false);
        std::size_t end = item.start + item.size - 1;
        std::size_t pos = item.start;
        while (pos < end) {
            // A lead byte just before the terminator is taken alone, so the zero is not drawn into
            // the character.
            std::size_t length = StartsTwoByteCharacter(bytes_[pos]) && pos + 1 < end ? 2 : 1;
            WriteCharacter(writer, pos, length);
            pos += length;
            writer.SoftBreak();
        }
        return writer.Finish();
    }

    std::size_t RunLength(std::size_t pos, std::size_t end) const {
        std::size_t run = 1;
        while (pos + run < end && bytes_[pos + run] == bytes_[pos]) ++run;
        return run;
    }

    std::vector<std::string> DataLines(const Item& item) {
        std::vector<std::string> lines;
        std::size_t pos = item.start;
        std::size_t end = item.start + item.size;
        while (pos < end) {
            std::size_t run = RunLength(pos, end);
            // Twenty zero bytes become .fill 20, 0x00, while a run of fifteen goes on to the byte
            // and word forms.
            if (run >= kMinFillRun) {
                lines.push_back("    .fill " + std::to_string(run) + ", " + HexByte(bytes_[pos]));
                pos += run;
                continue;
            }
            // Words start at even positions, so five bytes at 0x31 give one .byte and then the
            // words at 0x32 and 0x34. A single byte left at the end is written the same way.
            if (pos % 2 != 0 || pos + 1 >= end) {
                lines.push_back("    .byte " + HexByte(bytes_[pos]));
                ++pos;
                continue;
            }
            std::string line = "    .word ";
            std::size_t words = 0;
            // The line ends early where a run long enough for .fill begins, and the outer loop
            // then writes that run.
            while (words < kWordsPerLine && pos + 1 < end &&
                   (words == 0 || RunLength(pos, end) < kMinFillRun)) {
                if (words > 0) line += ", ";
                line += HexNumber(Word(pos));
                pos += 2;
                ++words;
            }
            lines.push_back(line);
        }
        return lines;
    }

    // `placed`, when given, receives the items in order with their lines, counted from `firstLine` for the
    // first line of the returned text.
    std::string Emit(std::vector<DisassembledItem>* placed, int firstLine) {
        std::vector<std::size_t> order(items_.size());
        // Indices are sorted and not the items, because owner_ refers to items by index.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return items_[a].start < items_[b].start; });

        // Labels are known only once every operand is written, so the lines come first.
        std::vector<std::vector<std::string>> body(items_.size());
        std::size_t codeBytes = 0;
        std::size_t stringBytes = 0;
        for (std::size_t index : order) {
            const Item& item = items_[index];
            switch (item.kind) {
                case ItemKind::kCommand:
                    codeBytes += item.size;
                    body[index].push_back(CommandLine(item));
                    break;
                case ItemKind::kText:
                case ItemKind::kName: {
                    stringBytes += item.size;
                    bool text = item.kind == ItemKind::kText;
                    std::vector<std::string> pieces = text ? TextSource(item) : NameSource(item);
                    std::string head = text ? "    .text " : "    .name ";
                    for (std::size_t i = 0; i < pieces.size(); ++i) {
                        body[index].push_back((i == 0 ? head : std::string(head.size(), ' ')) + pieces[i]);
                    }
                    break;
                }
                case ItemKind::kData:
                    body[index] = DataLines(item);
                    break;
            }
        }
        // An entry point gets a label even when no operand refers to it. If it lies inside an
        // item, that item is labelled.
        for (std::size_t entry : entries_) {
            if (entry < size()) items_[static_cast<std::size_t>(owner_[entry])].labelled = true;
        }

        std::string out;
        out += "; " + std::to_string(size()) + " bytes: " + std::to_string(codeBytes) + " in commands, " +
               std::to_string(stringBytes) + " in texts and names, " +
               std::to_string(size() - codeBytes - stringBytes) + " in data\n";
        // The summary has taken firstLine itself. Disassemble passes 2, since it puts one line of
        // its own before this text, so the count goes on from 3.
        int line = firstLine + 1;
        if (buffer_ == 1) {
            out += ".buffer 1\n";
            ++line;
        }
        for (std::size_t index : order) {
            const Item& item = items_[index];
            if (item.labelled) {
                out += LabelOf(item) + ":\n";
                ++line;
            }
            // Runs after the label is counted, so an item's line is its first source line and not
            // its label.
            if (placed != nullptr)
                placed->push_back(Placed(item, line, static_cast<int>(body[index].size())));
            for (const std::string& text : body[index]) {
                out += text + "\n";
                ++line;
            }
        }
        if (endLabelled_) out += "L_" + Hex4(static_cast<uint32_t>(base_ + size())) + ":\n";
        return out;
    }

    DisassembledItem Placed(const Item& item, int line, int lineCount) const {
        DisassembledItem placed;
        placed.kind = static_cast<DisassembledItem::Kind>(item.kind);
        placed.address = static_cast<uint16_t>(base_ + item.start);
        placed.size = item.size;
        placed.line = line;
        placed.lineCount = lineCount;
        if (item.kind == ItemKind::kCommand) {
            placed.code = item.command->code;
            // Runs to the end of the item, so jump table entries are listed too. The values are as
            // stored: a name operand is not shifted by one here.
            for (std::size_t pos = item.start + 2; pos + 1 < item.start + item.size; pos += 2) {
                placed.operands.push_back(Word(pos));
            }
        }
        return placed;
    }

    // A view only: the caller's bytes must outlive this object.
    std::span<const uint8_t> bytes_;
    uint16_t base_;
    int buffer_;
    std::vector<std::size_t> entries_;
    // For each byte the index of its item in items_, or -1 while it is unclaimed.
    std::vector<int> owner_;
    std::vector<Item> items_;
    std::set<std::size_t> references_;
    std::vector<std::size_t> textRefs_;
    std::vector<std::size_t> nameRefs_;
    bool traversed_ = false;
    bool endLabelled_ = false;
};

}  // namespace

DisassembleResult Disassemble(std::span<const uint8_t> file, const DisassembleOptions& options) {
    DisassembleResult result;
    if (options.buffer != 0 && options.buffer != 1) {
        result.error = "the buffer is 0 or 1";
        return result;
    }
    // With at most 0x4000 bytes, even the end of a script in buffer 1, 0x8000, fits a 16-bit
    // address.
    if (file.size() > kScriptBufferSize) {
        result.error = "the script is " + std::to_string(file.size()) + " bytes; a buffer holds " +
                       std::to_string(kScriptBufferSize) + " and the engine reads no more";
        return result;
    }
    result.scrambled = options.input == ScrambleMode::kScrambled ||
                       (options.input == ScrambleMode::kAuto && LooksScrambled(file, options));
    // Descrambling works in place, so it is done on a copy. The Disassembler views this vector,
    // which is why it moves into the result only after Run.
    std::vector<uint8_t> plain(file.begin(), file.end());
    if (result.scrambled) DescrambleBytes(plain.data(), plain.size());
    Disassembler disassembler(plain, options);
    result.source = std::string(result.scrambled ? "; scrambled input: assemble without --plain\n"
                                                 : "; plain input: assemble with --plain\n") +
                    disassembler.Run(&result.items, 2);
    result.plain = std::move(plain);
    return result;
}

std::size_t CodeBytesFound(std::span<const uint8_t> plain, const DisassembleOptions& options) {
    // Longer input is cut instead of refused, as this function has no way to report an error.
    if (plain.size() > kScriptBufferSize) plain = plain.first(kScriptBufferSize);
    Disassembler disassembler(plain, options);
    return disassembler.FindCode();
}

bool LooksScrambled(std::span<const uint8_t> stored, const DisassembleOptions& options) {
    std::vector<uint8_t> unscrambled(stored.begin(), stored.end());
    DescrambleBytes(unscrambled.data(), unscrambled.size());
    // With 300 bytes of commands after descrambling against 12 as stored, the input is taken as
    // scrambled. A tie counts as scrambled too, empty input included.
    return CodeBytesFound(unscrambled, options) >= CodeBytesFound(stored, options);
}

}  // namespace tavro::tools

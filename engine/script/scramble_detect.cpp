/*
 * Works out by which amount a script file was scrambled, by reading it under candidate amounts and
 * counting how much of it makes sense as commands. CommandsReadAs follows the script's flow from
 * offset 0 through a Reading, which unscrambles bytes as they are asked for, and scores the
 * commands and texts that hold up. GuessScrambleAmount tries the caller's expected amount first
 * and compares all 256 only when that one fails at the first command. The file's bytes are never
 * changed, so the caller still has to descramble them with the amount found.
 */
#include "engine/script/scramble_detect.h"

#include <array>
#include <bitset>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_context.h"
#include "engine/script/command_table.h"

namespace tavro {

namespace {

// A text longer than this is taken for data that happens to hold no zero.
constexpr std::size_t kLongestText = 4096;

// The file's bytes as they read under one amount.
class Reading {
  public:
    Reading(std::span<const uint8_t> file, uint8_t amount) : file_(file), amount_(amount) {}
    std::size_t size() const { return file_.size(); }
    // Same arithmetic as DescrambleBytes, with parity counted from the start of the file. Under
    // 0x5A a stored 0x5B at an even offset reads as 1, and a stored 0xA6 at an odd offset wraps
    // round to 0. The offset is not checked here.
    uint8_t Byte(std::size_t at) const {
        const uint8_t b = file_[at];
        return static_cast<uint8_t>((at & 1) == 0 ? b - amount_ : b + amount_);
    }
    // Low byte first; the caller must have made sure that at + 1 is still inside the file.
    uint16_t Word(std::size_t at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8); }

  private:
    // A view only: the file's bytes must outlive the Reading.
    std::span<const uint8_t> file_;
    uint8_t amount_;
};

// A zero-terminated Shift-JIS text inside the file from `at`; an offset past the file is not judged.
enum class TextCheck : uint8_t { kGood, kBad, kOutside };

TextCheck CheckText(const Reading& r, std::size_t at) {
    if (at >= r.size()) return TextCheck::kOutside;
    const std::size_t end = std::min(r.size(), at + kLongestText);
    for (std::size_t i = at; i < end; ++i) {
        const uint8_t b = r.Byte(i);
        if (b == 0) return TextCheck::kGood;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (i + 1 >= end) return TextCheck::kBad;
            // The second byte is consumed together with the first, so one that looks like a first
            // byte does not start another pair. A zero here is below 0x40 and makes the text bad
            // instead of ending it.
            const uint8_t trail = r.Byte(++i);
            if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return TextCheck::kBad;
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            return TextCheck::kBad;
        }
    }
    return TextCheck::kBad;
}

// Commands after which the next word is not the next command.
bool EndsFlow(uint8_t code) {
    switch (static_cast<Op>(code)) {
        case Op::End:
        case Op::ErrorEnd:
        case Op::Jump:
        case Op::JumpTable:
        case Op::RunScript:
        case Op::Return:
        case Op::Halt:
            return true;
        default:
            return false;
    }
}

}  // namespace

int CommandsReadAs(std::span<const uint8_t> file, uint8_t amount) {
    const Reading r(file, amount);
    // One mark per even offset, shared by all paths: loops in the script come to an end and no
    // command is scored twice.
    std::bitset<kScriptArea / 2> seen;
    std::vector<std::size_t> starts{0};
    int good = 0;
    while (!starts.empty()) {
        std::size_t at = starts.back();
        starts.pop_back();
        for (;;) {
            if (at % 2 != 0 || at + 2 > r.size() || seen[at / 2]) break;
            seen[at / 2] = true;
            const uint16_t code = r.Word(at);
            // A word above 0xFF is refused before the cast, which would otherwise turn 0x0105 into
            // code 5.
            const CommandInfo* info = code <= 0xFF ? FindCommand(static_cast<uint8_t>(code)) : nullptr;
            // The whole command must lie in the file before its operands are read, since Word does
            // no check of its own.
            if (!info || at + 2u * info->length > r.size()) break;
            bool fits = true;
            int texts = 0;
            std::array<std::size_t, kMaxOperands> targets{};
            int targetCount = 0;
            for (int i = 1; i < info->length && fits; ++i) {
                const uint16_t word = r.Word(at + 2u * static_cast<std::size_t>(i));
                switch (info->operands[static_cast<std::size_t>(i - 1)]) {
                    case OperandKind::kVariable:
                        fits = word < kVariableCount;
                        break;
                    case OperandKind::kSlot:
                        fits = word < kSlotCount;
                        break;
                    case OperandKind::kOffset:
                        fits = word < kScriptArea;
                        // Targets are held back until every operand has passed, so a misread
                        // command adds no new starts.
                        if (fits) targets[static_cast<std::size_t>(targetCount++)] = word;
                        break;
                    case OperandKind::kName:
                    case OperandKind::kText: {
                        const bool name =
                            info->operands[static_cast<std::size_t>(i - 1)] == OperandKind::kName;
                        if (word >= kScriptArea) {
                            fits = false;
                            break;
                        }
                        const TextCheck check = CheckText(r, word + (name ? 1u : 0u));
                        // A text outside the file does not reject the command, but earns no point
                        // either.
                        fits = check != TextCheck::kBad;
                        if (check == TextCheck::kGood) ++texts;
                        break;
                    }
                    default:
                        break;
                }
            }
            if (!fits) break;
            // A command with one good text scores 2, one without texts scores 1.
            good += 1 + texts;
            // A glyph's data and an area table are no code.
            if (info->code != static_cast<uint8_t>(Op::DefineGlyph) &&
                info->code != static_cast<uint8_t>(Op::ArmAreaSelect)) {
                for (int t = 0; t < targetCount; ++t) starts.push_back(targets[static_cast<std::size_t>(t)]);
            } else if (info->code == static_cast<uint8_t>(Op::ArmAreaSelect)) {
                starts.push_back(targets[1]);
            }
            if (EndsFlow(info->code)) break;
            at += 2u * info->length;
        }
    }
    return good;
}

ScrambleGuess GuessScrambleAmount(std::span<const uint8_t> file, uint8_t first) {
    ScrambleGuess guess;
    // Our own games read under our amount from their first command on: they are never judged further.
    const Reading ours(file, first);
    if (file.size() >= 2) {
        const uint16_t code = ours.Word(0);
        if (code <= 0xFF && FindCommand(static_cast<uint8_t>(code))) {
            // Zero means that the command at offset 0 failed on its length or operands, as no
            // other start is known by then; the full search follows.
            const int read = CommandsReadAs(file, first);
            if (read > 0) {
                guess.amount = first;
                guess.bestAmount = first;
                guess.best = read;
                return guess;
            }
        }
    }
    for (int a = 0; a < 256; ++a) {
        const int read = CommandsReadAs(file, static_cast<uint8_t>(a));
        if (read > guess.best) {
            guess.nextBest = guess.best;
            guess.best = read;
            guess.bestAmount = static_cast<uint8_t>(a);
        } else if (read > guess.nextBest) {
            // A tie with the best lands here too, which makes both scores equal and so rules out a
            // clear winner. With 25 against 12 the best wins (25 > 24); with 25 against 13 it does
            // not.
            guess.nextBest = read;
        }
    }
    // Clearly better: more than twice what any other amount reads.
    if (guess.best > 0 && guess.best > 2 * guess.nextBest) guess.amount = guess.bestAmount;
    return guess;
}

}  // namespace tavro

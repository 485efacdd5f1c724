/*
 * Runs the disassembler and the assembler against each other and compares bytes. Most tests build
 * a script, from source or from a seeded generator, and hand it to ExpectRoundTrip, which
 * disassembles it, assembles the resulting source and looks for the first difference. The reading
 * cases also check the source text, since bytes dumped wholly as data would survive the round trip
 * too. The generators use fixed seeds, so a failing seed can be run again with the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/script/command_table.h"
#include "engine/script/scramble.h"
#include "tools/script/assembler.h"
#include "tools/script/disassembler.h"
#include "tools/script_samples.h"

namespace tavro::tools {
namespace {

std::string Messages(const AssembleResult& result) {
    std::string text;
    for (const Diagnostic& d : result.errors) text += FormatDiagnostic(d) + "\n";
    return text;
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failure
// the test is marked as failed but goes on with whatever bytes came back.
std::vector<uint8_t> AssembleOrFail(const std::string& source, int buffer, bool scramble = false) {
    AssembleOptions options;
    options.buffer = buffer;
    options.scramble = scramble;
    AssembleResult result = Assemble(source, "test.s", options);
    EXPECT_TRUE(result.ok()) << Messages(result) << source;
    return result.bytes;
}

// The contract: disassembling any script and assembling the source again gives the same file. The source
// names its buffer itself and says how the input was read.
void ExpectRoundTrip(const std::vector<uint8_t>& file, int buffer, ScrambleMode mode = ScrambleMode::kPlain,
                     std::vector<uint16_t> entries = {}) {
    DisassembleOptions options;
    options.buffer = buffer;
    options.input = mode;
    options.entries = std::move(entries);
    DisassembleResult disassembled = Disassemble(file, options);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(disassembled.ok()) << disassembled.error;
    // With kAuto there is no expected answer here, and a wrong guess could still give the same
    // bytes back. Callers that use kAuto check the guess themselves.
    if (mode != ScrambleMode::kAuto) {
        EXPECT_EQ(disassembled.scrambled, mode == ScrambleMode::kScrambled);
    }
    // The buffer is not handed over: passing it would hide a source that fails to name its own.
    AssembleOptions again;
    again.scramble = disassembled.scrambled;
    AssembleResult result = Assemble(disassembled.source, "disassembled.s", again);
    ASSERT_TRUE(result.ok()) << Messages(result);
    EXPECT_EQ(result.buffer, buffer);
    // The sizes must agree before the loop, which indexes both vectors by the length of file.
    ASSERT_EQ(result.bytes.size(), file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Stops at the first difference, as each message carries the whole source.
        ASSERT_EQ(result.bytes[i], file[i]) << "first difference at byte " << i << "\n"
                                            << disassembled.source;
    }
}

// Forces the plain reading, so that very short scripts do not depend on the guess. It does not
// check for an error; an unexpected source shows up in the caller's comparisons.
std::string DisassemblePlain(const std::vector<uint8_t>& bytes, int buffer = 0) {
    DisassembleOptions options;
    options.buffer = buffer;
    options.input = ScrambleMode::kPlain;
    return Disassemble(bytes, options).source;
}

class SampleRoundTrip : public testing::TestWithParam<test::SampleScript> {};

TEST_P(SampleRoundTrip, GivesTheSameBytes) {
    const test::SampleScript& sample = GetParam();
    std::vector<uint8_t> plain = AssembleOrFail(sample.source, sample.buffer);
    ExpectRoundTrip(plain, sample.buffer);
    std::vector<uint8_t> scrambled = AssembleOrFail(sample.source, sample.buffer, true);
    ExpectRoundTrip(scrambled, sample.buffer, ScrambleMode::kScrambled);
}

// The sample's name becomes part of the test's name, where gtest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, SampleRoundTrip, testing::ValuesIn(test::kSampleScripts),
                         [](const testing::TestParamInfo<test::SampleScript>& info) {
                             return info.param.name;
                         });

// What the disassembler makes of a script: code where control flow goes, texts and names where commands
// point, data for the rest.
struct ReadingCase {
    const char* name;
    int buffer;
    const char* source;
    std::vector<const char*> lines;  // each must appear as a whole line
    // Searched for anywhere in the source, even within a line, unlike the entries of lines.
    std::vector<const char*> absent;
};

class DisassemblerReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(DisassemblerReading, FindsCodeTextsAndData) {
    const ReadingCase& c = GetParam();
    std::vector<uint8_t> bytes = AssembleOrFail(c.source, c.buffer);
    std::string source = DisassemblePlain(bytes, c.buffer);
    // The added newline lets the very first line match as a whole line too.
    std::string padded = "\n" + source;
    for (const char* line : c.lines) {
        EXPECT_NE(padded.find(std::string("\n").append(line).append("\n")), std::string::npos)
            << "missing: " << line << "\n"
            << source;
    }
    for (const char* text : c.absent) {
        EXPECT_EQ(source.find(text), std::string::npos) << "unexpected: " << text << "\n" << source;
    }
    ExpectRoundTrip(bytes, c.buffer);
}

// Addresses follow from command sizes. In UnreachedCodeIsData the Jump takes 4 bytes and SetVarImm
// 6, so over is 0x000A; nothing leads to the 6 bytes between, and they stay words. In
// CommandPastTheEndIsData SetVarImm needs three words but only two are left. In TextsAndNames the
// commands take 10 bytes and the text another 10, which puts the name at 0x0014. A jump table
// stores no length: in JumpTableGuess its first target, 0x0008, is also where it ends, while in
// JumpTableStopsAtData the word 0x7000 is no address in the script.
const ReadingCase kReadingCases[] = {
    {"StraightCode",
     0,
     "SetVarImm V[1], -2\nCopySlot S[1], S[2]\nEnd",
     {"L_0000:", "    SetVarImm V[1], -2", "    CopySlot S[1], S[2]", "    End"},
     {".word"}},
    {"UnreachedCodeIsData",
     0,
     "Jump over\nSetVarImm V[1], 2\nover: End",
     {"    Jump L_000A", "    .word 0x0018, 0x0001, 0x0002", "L_000A:"},
     {"SetVarImm"}},
    {"BothWaysOfABranch",
     0,
     "CompareVarImm V[1], 0\nJumpEqual yes\nSetVarImm V[2], 1\nEnd\nyes: SetVarImm V[2], 2\nEnd",
     {"    JumpEqual L_0012", "    SetVarImm V[2], 1", "L_0012:", "    SetVarImm V[2], 2"},
     {".word"}},
    {"CallAndReturn",
     0,
     "Call sub\nEnd\nsub: Return",
     {"    Call L_0006", "L_0006:", "    Return"},
     {".word"}},
    {"SelectionTarget",
     0,
     "ArmClick V[1], V[2], V[3], chosen\nHalt\nchosen: End",
     {"    ArmClick V[1], V[2], V[3], L_000C", "L_000C:", "    End"},
     {".word"}},
    {"UnknownCodeIsData", 0, ".word 22, 5", {"    .word 0x0016, 0x0005"}, {}},
    {"CommandPastTheEndIsData",
     0,
     "NoOp1\n.word 24, 1",
     {"    NoOp1", "    .word 0x0018, 0x0001"},
     {"SetVarImm"}},
    {"JumpIntoACommand", 0, "a: SetVarImm V[1], 10\nJump a + 2", {"    Jump L_0000+2"}, {}},
    {"JumpTableGuess",
     0,
     "JumpTable V[1], a, b\na: End\nb: Halt",
     {"    JumpTable V[1], L_0008, L_000A", "L_0008:", "    End", "L_000A:", "    Halt"},
     {".word"}},
    {"JumpTableStopsAtData",
     0,
     "JumpTable V[1], a\n.word 0x7000\na: End",
     {"    JumpTable V[1], L_0008", "    .word 0x7000"},
     {}},
    {"TextsAndNames",
     0,
     "ShowText 0, t\nRunScript n\nt: .text \"Hi{wait}{colour 3}日本\"\nn: .name \"next.dsd\"",
     {"    ShowText 0, T_000A", "    RunScript N_0014", "T_000A:", "    .text \"Hi{wait}\"",
      "          \"{colour 3}日本\"", "N_0014:", "    .name \"next.dsd\""},
     {}},
    {"TextPastTheEndIsData",
     0,
     "ShowText 0, t\nEnd\nt: .byte 0x41, 0x42",
     {"    ShowText 0, D_0008"},
     {".text"}},
    {"TextOperandInsideACommand", 0, "ShowText 0, 2\nEnd", {"    ShowText 0, L_0000+2"}, {".text"}},
    {"NameOutsideTheScript",
     1,
     "StartMusic 0x100\nStartMusic 0",
     {"    StartMusic 0x0100", "    StartMusic 0x0000"},
     {}},
    {"TextWithZeroAfterOptionAndCharacter",
     0,
     "ShowText 0, t\nEnd\nt: .text \"{highlight 0}{colour 0}{0x81 0x00}a\"",
     {"    .text \"{highlight 0}{colour 0}{0x81 0x00}a\""},
     {}},
    // The window takes 0xFD-0xFF as lead bytes too, so the zero after one does not end the text.
    {"LeadByteBeyondShiftJis",
     0,
     "ShowText 0, t\nEnd\nt: .text \"{0xFF 0x00}b\"",
     {"    .text \"{0xFF 0x00}b\""},
     {}},
    {"UnmappedCharacterStaysRaw",
     0,
     "ShowText 0, t\nEnd\nt: .text \"{0x87 0x90}≒\"",
     {"    .text \"{0x87 0x90}≒\""},
     {}},
    {"GlyphDataIsData",
     0,
     "DefineGlyph 0x2330, glyph\nEnd\nglyph: .fill 32, 0xFF",
     {"    DefineGlyph 9008, D_0008", "D_0008:", "    .fill 32, 0xFF"},
     {}},
    {"Buffer1", 1, "Jump a\nNoOp1\na: End", {".buffer 1", "    Jump L_4006", "L_4006:"}, {}},
    {"OffsetToTheEnd", 0, "Jump end\nend:", {"    Jump L_0004", "L_0004:"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DisassemblerReading, testing::ValuesIn(kReadingCases),
                         [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

// Reading starts at the buffer's first byte and stops at End, so the commands behind it are found
// only through an entry. Entries are full addresses: End takes 2 bytes in buffer 1, so the next
// command is at 0x4002.
TEST(Disassembler, FollowsExtraEntryPoints) {
    std::vector<uint8_t> bytes = AssembleOrFail("End\nSetVarImm V[1], 2\nReturn", 1);
    EXPECT_EQ(DisassemblePlain(bytes, 1).find("SetVarImm"), std::string::npos);
    DisassembleOptions options;
    options.buffer = 1;
    options.input = ScrambleMode::kPlain;
    options.entries = {0x4002};
    std::string source = Disassemble(bytes, options).source;
    EXPECT_NE(source.find("L_4002:\n    SetVarImm V[1], 2\n    Return\n"), std::string::npos) << source;
    ExpectRoundTrip(bytes, 1, ScrambleMode::kPlain, {0x4002});
}

TEST(Disassembler, TellsScrambledFromPlain) {
    const std::string source =
        "SetVarImm V[1], 2\nCompareVarImm V[1], 2\nJumpEqual done\nShowText 0, \"x\"\ndone: End";
    for (bool scramble : {false, true}) {
        std::vector<uint8_t> bytes = AssembleOrFail(source, 0, scramble);
        // Default options leave the choice to the disassembler. Finding JumpEqual below shows that
        // the bytes were also read that way, not just labelled so.
        DisassembleResult result = Disassemble(bytes);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.scrambled, scramble);
        EXPECT_NE(result.source.find("    JumpEqual L_"), std::string::npos) << result.source;
        ExpectRoundTrip(bytes, 0, ScrambleMode::kAuto);
    }
}

TEST(Disassembler, RefusesMoreThanOneBuffer) {
    std::vector<uint8_t> bytes(kScriptBufferSize + 1, 0);
    EXPECT_FALSE(Disassemble(bytes).ok());
    // Exactly one full buffer is still accepted. All its words are 0, the code of End.
    bytes.pop_back();
    ExpectRoundTrip(bytes, 0);
}

// Random bytes of every length class: whatever they hold comes back unchanged.
TEST(DisassemblerRoundTrip, RandomBytes) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        // Seeds 1 to 16 fill the buffer; 17 to 24 give 0 to 63 bytes, so odd and very short
        // lengths can occur.
        std::size_t size = seed <= 16 ? kScriptBufferSize : random() % 64;
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The divisors 2 and 3 let both buffers meet both ways of reading.
        ExpectRoundTrip(bytes, static_cast<int>(seed % 2),
                        seed % 3 == 0 ? ScrambleMode::kScrambled : ScrambleMode::kPlain);
    }
}

// Mostly valid commands whose offsets point at the commands and texts made, mixed with stray bytes and
// stray offsets, so that flow, tables, texts, names and overlaps all meet.
std::vector<uint8_t> ScriptLikeBytes(uint32_t seed, int buffer) {
    // Works in two passes. The first appends commands and data, leaving filler where an offset
    // belongs and noting its position; the second fills those words in, once the places of all
    // commands and texts are known, so offsets can point forwards as well as back.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> commands;
    std::vector<std::size_t> texts;
    // Where each offset operand lies, with its kind, which decides whether it gets the address of
    // a command, a text or a name.
    std::vector<std::pair<std::size_t, OperandKind>> pointers;
    // Operands of the jumps over data. They are kept apart from pointers because they must lead to
    // the next command, not to a random one.
    std::vector<std::size_t> jumpsOver;
    // Appends the low 16 bits, low byte first: 0x1234 becomes 34 12.
    auto word = [&](uint32_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    while (bytes.size() < kScriptBufferSize) {
        // The script begins with a command, so commands is never empty when the second pass takes
        // a remainder by its size, and no text lies at offset 0.
        uint32_t pick = bytes.empty() ? 0 : random() % 100;
        if (pick < 70) {
            const CommandInfo& info = kCommands[random() % kCommands.size()];
            // Commands that end a path (End, ErrorEnd, RunScript, Return, Halt) are kept rare, so that
            // control flow reaches most of the script.
            static constexpr uint8_t kEnds[] = {0, 1, 31, 85, 240};
            if (std::find(std::begin(kEnds), std::end(kEnds), info.code) != std::end(kEnds) &&
                random() % 10 != 0) {
                // Nothing has been appended, so the loop simply draws again.
                continue;
            }
            commands.push_back(bytes.size());
            word(info.code);
            // length counts words including the code itself, so there is one operand fewer.
            for (std::size_t i = 0; i + 1 < info.length; ++i) {
                OperandKind kind = info.operands[i];
                if (kind == OperandKind::kOffset || kind == OperandKind::kText ||
                    kind == OperandKind::kName) {
                    pointers.emplace_back(bytes.size(), kind);
                }
                // Mostly small values, with one in eight taken from the full 16-bit range. For the
                // kinds noted above this is filler that the second pass replaces.
                word(random() % 8 == 0 ? random() : random() % 64);
            }
            // The draw happens once, giving a table of 0 to 5 entries.
            for (uint32_t n = info.tableFollows ? random() % 6 : 0; n > 0; --n) {
                pointers.emplace_back(bytes.size(), OperandKind::kOffset);
                word(0);
            }
            continue;
        }
        // Data mostly sits behind a jump over it, as in a real script; the rest is run into.
        if (random() % 10 != 0) {
            // The jump is a command like the others, so offsets elsewhere may lead to it.
            commands.push_back(bytes.size());
            word(static_cast<uint32_t>(Op::Jump));
            jumpsOver.push_back(bytes.size());
            word(0);
        }
        if (pick < 90) {
            // Text-like bytes: characters, control codes with their operands, two-byte characters.
            static constexpr uint8_t kPieces[] = {'A',  ' ',  0x01, 0x02, 0x03, 0x04, 0x05, 0x0D,
                                                  0x0F, 0x00, 0x82, 0xA0, 0x1B, 0x87, 0xFF};
            texts.push_back(bytes.size());
            // The pieces are single bytes, so sizeof gives their count. A zero among them can end
            // a text early, and a 0xFF just before the closing zero can take it as its second
            // byte, so that the text runs on into what follows.
            for (uint32_t n = random() % 24; n > 0; --n) bytes.push_back(kPieces[random() % sizeof(kPieces)]);
            bytes.push_back(0);
        } else if (pick < 95) {
            for (uint32_t n = random() % 40; n > 0; --n) bytes.push_back(0);
        } else {
            // A single byte moves everything after it between even and odd addresses.
            bytes.push_back(static_cast<uint8_t>(random()));
        }
    }
    // The loop may overshoot, so this only ever shortens. Dropping up to 2 bytes more can cut the
    // last command and leave an odd length.
    bytes.resize(kScriptBufferSize - random() % 3);
    const uint16_t base = BufferBase(buffer);
    for (const auto& [pos, kind] : pointers) {
        // The cut may have removed this operand or half of it; writing it would go past the end.
        if (pos + 2 > bytes.size()) continue;
        // One in ten keeps this random value, of which the low 16 bits are stored.
        uint32_t value = random();
        if (random() % 10 != 0) {
            // Without any texts, names and texts point at commands too, which avoids a remainder
            // by zero.
            if (kind == OperandKind::kOffset || texts.empty()) {
                value = base + commands[random() % commands.size()];
            } else {
                // A name operand holds the address one byte before the name. The subtraction
                // cannot go below the base, as a text has at least a command before it.
                value = base + texts[random() % texts.size()] - (kind == OperandKind::kName ? 1 : 0);
            }
        }
        bytes[pos] = static_cast<uint8_t>(value);
        bytes[pos + 1] = static_cast<uint8_t>(value >> 8);
    }
    for (std::size_t pos : jumpsOver) {
        if (pos + 2 > bytes.size()) continue;
        // commands is in ascending order because it was filled while appending, as upper_bound
        // needs. With a jump at 100 its operand is at 102; if the data ends at 110, the first
        // command beyond 102 is the one at 111. When none follows, the jump goes back to offset 0.
        auto next = std::upper_bound(commands.begin(), commands.end(), pos);
        uint32_t value = base + (next == commands.end() ? 0 : *next);
        bytes[pos] = static_cast<uint8_t>(value);
        bytes[pos + 1] = static_cast<uint8_t>(value >> 8);
    }
    return bytes;
}

TEST(DisassemblerRoundTrip, ScriptLikeBytes) {
    std::size_t codeBytes = 0;
    for (uint32_t seed = 100; seed < 124; ++seed) {
        int buffer = static_cast<int>(seed % 2);
        std::vector<uint8_t> bytes = ScriptLikeBytes(seed, buffer);
        SCOPED_TRACE("seed " + std::to_string(seed));
        DisassembleOptions options;
        options.buffer = buffer;
        options.input = ScrambleMode::kPlain;
        codeBytes += CodeBytesFound(bytes, options);
        ExpectRoundTrip(bytes, buffer);
    }
    // A good part reads as commands, so the texts, names, tables and overlaps they lead to are met too.
    EXPECT_GT(codeBytes, 24 * kScriptBufferSize / 8);
}

TEST(DisassemblerRoundTrip, ScrambledScriptLikeBytes) {
    for (uint32_t seed = 200; seed < 208; ++seed) {
        int buffer = static_cast<int>(seed % 2);
        std::vector<uint8_t> bytes = ScriptLikeBytes(seed, buffer);
        ScrambleBytes(bytes.data(), bytes.size());
        SCOPED_TRACE("seed " + std::to_string(seed));
        DisassembleOptions options;
        options.buffer = buffer;
        // Checks the guess directly, since the kAuto round trip below does not.
        EXPECT_TRUE(LooksScrambled(bytes, options));
        ExpectRoundTrip(bytes, buffer, ScrambleMode::kAuto);
    }
}

}  // namespace
}  // namespace tavro::tools

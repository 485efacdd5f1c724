/*
 * Drives the assembler from source text to bytes and diagnostics. Samples and short sources are
 * assembled without scrambling so that their bytes can be compared directly; two tests then relate
 * the scrambled output to that plain form. The rest covers label addresses, the buffer limit,
 * includes served from memory, and the file, line and wording of errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "engine/script/scramble.h"
#include "tools/script/assembler.h"
#include "tools/script_samples.h"

namespace tavro::tools {
namespace {

using test::kSampleScripts;
using test::SampleScript;

// Digits are gathered before they are paired, so the spacing of the hex text has no meaning: "1800
// 0700" gives 18 00 07 00. A last digit without a partner is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Assembles with scrambling off, under the name test.s, which is the file that diagnostics then
// carry. Without a buffer argument the choice is left to the source or to the assembler's default.
AssembleResult AssemblePlain(const std::string& source, std::optional<int> buffer = std::nullopt) {
    AssembleOptions options;
    options.buffer = buffer;
    options.scramble = false;
    return Assemble(source, "test.s", options);
}

// Joins the diagnostics one to a line, so that a failed assertion shows what the assembler
// reported.
std::string Messages(const AssembleResult& result) {
    std::string text;
    for (const Diagnostic& d : result.errors) text += FormatDiagnostic(d) + "\n";
    return text;
}

// Each sample script becomes a test of its own, named after the sample.
class SampleAssembly : public testing::TestWithParam<SampleScript> {};

TEST_P(SampleAssembly, GivesExactBytes) {
    const SampleScript& sample = GetParam();
    // A source that names its buffer is assembled without being told.
    bool namesBuffer = std::string_view(sample.source).find(".buffer") != std::string_view::npos;
    // Passing the buffer for a source that already names it would hide a .buffer line that had no
    // effect; the check of result.buffer below would then prove nothing.
    AssembleResult result =
        AssemblePlain(sample.source, namesBuffer ? std::nullopt : std::optional<int>(sample.buffer));
    ASSERT_TRUE(result.ok()) << Messages(result);
    EXPECT_EQ(result.bytes, FromHex(sample.bytes));
    EXPECT_EQ(result.buffer, sample.buffer);
}

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, SampleAssembly, testing::ValuesIn(kSampleScripts),
                         [](const testing::TestParamInfo<SampleScript>& info) { return info.param.name; });

// NoOp1 takes 2 bytes and Jump 4, which puts the labels at 0, 2 and 6. In buffer 1 the same labels
// start from 0x4000. A label that begins with @ belongs to the plain label before it, so it is
// reported as loop@inner.
TEST(Assembler, ReportsLabelAddressesInTheScriptArea) {
    const std::string source = "start: NoOp1\nloop: Jump loop\n@inner: End";
    for (int buffer : {0, 1}) {
        AssembleResult result = AssemblePlain(source, buffer);
        ASSERT_TRUE(result.ok()) << Messages(result);
        std::map<std::string, uint16_t> labels;
        // The map makes the comparison independent of the order in which labels are reported.
        for (const LabelAddress& label : result.labels) labels[label.name] = label.address;
        uint16_t base = buffer == 1 ? 0x4000 : 0;
        EXPECT_EQ(labels, (std::map<std::string, uint16_t>{
                              {"start", base}, {"loop", base + 2}, {"loop@inner", base + 6}}));
    }
}

TEST(Assembler, ScramblesEveryByteItWrites) {
    // The commands take 6 bytes each and the string 10 plus its terminator, 23 in all. The odd
    // size is wanted, and asserted below, because the last byte then has no partner and must be
    // scrambled all the same.
    const std::string source = "SetVarImm V[10], 5\nShowText 0, \"odd length\"";
    AssembleResult plain = AssemblePlain(source);
    AssembleResult scrambled = Assemble(source, "test.s");
    ASSERT_TRUE(plain.ok() && scrambled.ok());
    ASSERT_EQ(plain.bytes.size(), scrambled.bytes.size());
    ASSERT_EQ(plain.bytes.size() % 2, 1u);
    for (std::size_t i = 0; i < plain.bytes.size(); ++i) {
        // Bytes at even offsets go up by the amount and those at odd offsets go down, counted from
        // the start of the file. The casts keep the result within a byte when it wraps.
        uint8_t expected = i % 2 == 0 ? static_cast<uint8_t>(plain.bytes[i] + kScrambleAmount)
                                      : static_cast<uint8_t>(plain.bytes[i] - kScrambleAmount);
        EXPECT_EQ(scrambled.bytes[i], expected) << "byte " << i;
    }
}

// The engine reads the file over an old buffer and descrambles all 16384 bytes: the file's own bytes come
// out as assembled, and nothing past them can be relied on.
TEST(Assembler, ScrambledFileLoadsAsAssembledOverAnOldBuffer) {
    const std::string source = "SetVarImm V[1], 0x1234\n.text \"テキスト\"";
    AssembleResult plain = AssemblePlain(source);
    AssembleResult scrambled = Assemble(source, "test.s");
    ASSERT_TRUE(plain.ok() && scrambled.ok());
    // The fill stands for what an earlier script left in the buffer.
    std::vector<uint8_t> buffer(kScriptBufferSize, 0xC3);
    std::copy(scrambled.bytes.begin(), scrambled.bytes.end(), buffer.begin());
    DescrambleBytes(buffer.data(), buffer.size());
    EXPECT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.end(), buffer.begin()));
    // Descrambling also runs over the old bytes past the file, so they no longer hold the fill
    // value.
    EXPECT_NE(buffer[plain.bytes.size() + 1], 0xC3);
}

TEST(Assembler, FillsExactlyOneBuffer) {
    // End takes 2 bytes, so 16382 + 2 is exactly the 16384 of a buffer. One more End makes 16386,
    // the total that the message must give, and the error falls on the line that crossed the
    // limit.
    AssembleResult full = AssemblePlain(".fill 16382\nEnd");
    ASSERT_TRUE(full.ok()) << Messages(full);
    EXPECT_EQ(full.bytes.size(), kScriptBufferSize);

    AssembleResult over = AssemblePlain(".fill 16382\nEnd\nEnd");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.errors[0].line, 3);
    EXPECT_NE(over.errors[0].message.find("16386"), std::string::npos) << Messages(over);

    // Inline strings placed at the end count too; the error names the line that asked for the string.
    AssembleResult pool = AssemblePlain(".fill 16370\nShowText 0, \"a long enough text\"\nEnd");
    ASSERT_FALSE(pool.ok());
    EXPECT_EQ(pool.errors[0].line, 2) << Messages(pool);
}

TEST(Assembler, IncludesFilesBesideTheSource) {
    // An include path is taken from the directory of the file that names it, so lib/common.inc in
    // game/main.s is looked up as game/lib/common.inc.
    std::map<std::string, std::string> files = {
        {"game/main.s", "start:\n    .include \"lib/common.inc\"\n    Call sub\n    Jump start\n"},
        {"game/lib/common.inc", "kFlag = 7\nsub:\n    SetVarImm V[kFlag], 1\n    Return\n"},
    };
    AssembleOptions options;
    options.scramble = false;
    // The map is captured by reference, so the edits to it below are seen by the next call. An
    // empty result means that the file can't be read.
    options.readFile = [&](const std::string& path) -> std::optional<std::string> {
        auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
    AssembleResult result = AssembleFile("game/main.s", options);
    ASSERT_TRUE(result.ok()) << Messages(result);
    // The include comes before the other commands of main.s, so start and sub both have address 0,
    // and the operands of Call and Jump are 0. The constant kFlag takes no space.
    EXPECT_EQ(result.bytes, FromHex("1800 0700 0100 5500 5400 0000 0a00 0000"));

    // The path ../main.s has to be reduced to game/main.s to be recognised as the file already
    // being read. The error belongs to the include line that closes the circle.
    files["game/lib/common.inc"] = "sub:\n    .include \"../main.s\"\n";
    result = AssembleFile("game/main.s", options);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(FormatDiagnostic(result.errors[0]),
              "game/lib/common.inc:2: error: 'game/main.s' includes itself");

    // A fault inside an included file is reported with that file's own name and line number, not
    // those of the include line.
    files["game/lib/common.inc"] = "sub:\n    Frobnicate\n";
    result = AssembleFile("game/main.s", options);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].file, "game/lib/common.inc");
    EXPECT_EQ(result.errors[0].line, 2);
}

// One faulty source with the place and wording of its first error. Lines count from 1 and include
// blank and comment lines.
struct ErrorCase {
    const char* name;
    const char* source;
    int line;
    const char* message;  // a part of the message
};

class AssemblerErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(AssemblerErrors, NameTheLineAndTheFault) {
    const ErrorCase& c = GetParam();
    AssembleOptions options;
    // This case needs the caller to ask for buffer 0 while its source says 1; the others leave the
    // buffer open.
    options.buffer = c.name == std::string("BufferConflict") ? std::optional<int>(0) : std::nullopt;
    // No file can be read, so the missing include fails without depending on the disk.
    options.readFile = [](const std::string&) { return std::nullopt; };
    AssembleResult result = Assemble(c.source, "bad.s", options);
    ASSERT_FALSE(result.ok());
    // A failed assembly hands out no bytes, not even those of the lines before the fault.
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_EQ(result.errors[0].file, "bad.s");
    EXPECT_EQ(result.errors[0].line, c.line) << Messages(result);
    EXPECT_NE(result.errors[0].message.find(c.message), std::string::npos) << Messages(result);
}

const ErrorCase kErrorCases[] = {
    {"UnknownCommand", "; header\n\n    Jmp start\nstart: End", 3,
     "unknown command 'Jmp' (did you mean Jump?)"},
    {"TooFewOperands", "SetVarImm V[1]", 1, "SetVarImm takes 2 operands, 1 given"},
    {"TooManyOperands", "End 1", 1, "End takes 0 operands, 1 given"},
    {"NumberForVariable", "SetVarImm 1, 2", 1, "operand 1 of SetVarImm is a variable V[n]"},
    {"VariableForOffset", "Jump V[1]", 1, "operand 1 of Jump is an offset"},
    {"SlotForVariable", "SetVar V[1], S[2]", 1, "operand 2 of SetVar is a variable"},
    {"StringForOffset", "Jump \"x\"", 1, "operand 1 of Jump is an offset"},
    {"UnknownLabel", "End\nJump nowhere", 2, "unknown label or constant 'nowhere'"},
    {"DuplicateLabel", "a: End\na: End", 2, "'a' is already defined at bad.s:1"},
    {"ImmediateTooLarge", "SetVarImm V[1], 70000", 1, "does not fit in a word"},
    {"VariableNegative", "SetVarImm V[-1], 0", 1, "does not fit in a word"},
    {"ByteTooLarge", ".byte 256", 1, "does not fit in a byte"},
    {"StringNotClosed", "ShowText 0, \"abc", 1, "string not closed"},
    {"UnknownTextCode", "NoOp1\n.text \"{blink}\"", 2, "unknown text code 'blink'"},
    {"TextCodeOperandMissing", ".text \"{colour}\"", 1, "write {colour n}"},
    {"TextCodeNeedsSlot", ".text \"{insert 2}\"", 1, "write {insert S[n]}"},
    {"TextCodeTakesNoOperand", ".text \"{wait 2}\"", 1, "{wait} takes no operand"},
    {"OptionZero", ".text \"{option 0}\"", 1, "does not fit in a byte"},
    {"CodeInName", "RunScript \"{wait}\"", 1, "a name holds no text codes"},
    {"StrayBrace", ".text \"a}\"", 1, "written \\}"},
    {"UnclosedBrace", ".text \"{wait\"", 1, "needs its '}'"},
    {"BadEscape", ".text \"\\q\"", 1, "unknown escape \\q"},
    {"NoShiftJisForm", "End\n\n.text \"ok 😀\"", 3, "(U+1F600) has no Shift-JIS form"},
    {"InvalidUtf8", ".text \"\xFF\"", 1, "not valid UTF-8"},
    {"OrgBackwards", ".fill 10\n.org 4", 2, ".org 4 lies before the current position 10"},
    {"FillTooLarge", ".fill 20000", 1, "does not fit in a buffer"},
    {"SizeFromLaterLabel", ".fill later\nlater: End", 1, "label 'later' comes later"},
    {"BufferAfterCode", "End\n.buffer 1", 2, ".buffer must come before"},
    {"BufferConflict", ".buffer 1", 1, "the source is for buffer 1 but buffer 0 was asked for"},
    {"BufferValue", ".buffer 2", 1, ".buffer is 0 or 1"},
    {"UnknownDirective", ".frobnicate 1", 1, "unknown directive '.frobnicate'"},
    {"MissingInclude", "End\n.include \"missing.inc\"", 2, "cannot read included file"},
    {"ConstantCycle", "a = b\nb = a\nJump a", 3, "defined in terms of itself"},
    {"JumpTableWithoutVariable", "JumpTable", 1, "JumpTable takes a variable"},
    {"LonelyContinuation", "\"abc\"", 1, "a line of strings goes on with a string"},
    {"ContinuationAfterNumber", "SetVarImm V[1], 2\n\"abc\"", 2, "a line of strings goes on"},
    {"MissingComma", "SetVarImm V[1] 2", 1, "',' expected before '2'"},
    {"TrailingComma", "SetVarImm V[1],", 1, "operand expected after ','"},
    {"BadNumber", "SetVarImm V[1], 12ab", 1, "bad number '12a'"},
    {"UnclosedRegister", "SetVarImm V[1, 2", 1, "']' expected"},
    {"StrayCharacter", "End !", 1, "unexpected character '!'"},
    {"ConstantNamedLikeCommand", "Jump = 3", 1, "'Jump' is a command name"},
    {"EquWithoutComma", ".equ kA 3", 1, ".equ is written .equ NAME, value"},
    {"TextDirectiveNeedsString", ".text 5", 1, ".text takes one string"},
    {"WordTakesNoString", ".word \"ab\"", 1, ".word takes numbers and labels"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AssemblerErrors, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// One run must go on after a fault and report the others. The three lines fail for different
// reasons: an unknown command, a missing operand and an unknown label. Their errors come out in
// source order, and the correct End lines between them add none.
TEST(Assembler, ReportsEveryFaultyLine) {
    AssembleResult result = AssemblePlain("Jmp 1\nEnd\nSetVarImm V[1]\nEnd\nJump nowhere");
    std::vector<int> lines;
    for (const Diagnostic& d : result.errors) lines.push_back(d.line);
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(FormatDiagnostic(result.errors[0]),
              "test.s:1: error: unknown command 'Jmp' (did you mean Jump?)");
}

}  // namespace
}  // namespace tavro::tools

/*
 * Each row pairs a source with its exact bytes, so one table can drive both directions: the
 * assembler's result can be compared with the bytes, and the round-trip suite assembles the
 * source, plain and scrambled, and disassembles it again. A new row therefore becomes a new case
 * in each suite built on the table.
 */
#pragma once

// Small script sources with the bytes they must assemble to (unscrambled), shared by the assembler tests
// and the round-trip tests.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::test {

struct SampleScript {
    // Must be unique within the table, since gtest does not accept two cases of the same name in a
    // suite.
    const char* name;
    // Either 0 or 1. It decides what labels are worth: in LabelInBuffer1 end lies at offset 6 and
    // is stored as 0x4006, bytes 06 40.
    int buffer;
    // Texts and names are written in UTF-8 here but expected in Shift-JIS, so one kana becomes two
    // bytes.
    const char* source;
    // Words have their low byte first: SetVarImm's code 24 is 1800. The grouping is only for the
    // reader.
    const char* bytes;  // hexadecimal, spaces ignored
};

// Quoted texts and names land behind the commands. In InlineName the command takes 4 bytes, so the
// name is at 4 and the operand holds 3. Equal names share one copy, so both operands in
// EqualNamesShared are 7; equal texts do not, so EqualTextsNotShared has 0x0C and 0x0E. In
// PoolPlacement the text fills bytes 6 to 8, and a zero follows so that End starts at the even
// offset 10. In LocalLabelsAndConstants @again belongs to the label above it: 0 under top, 0x14
// under other.
inline const std::vector<SampleScript> kSampleScripts = {
    // Operand kinds.
    {"VariableAndImmediate", 0, "SetVarImm V[10], 5", "1800 0a00 0500"},
    {"HexAndNegative", 0, "SetVarImm V[0x3FF], -1", "1800 ff03 ffff"},
    {"UnsignedWord", 0, "AddImm V[1], 0xFFFF", "2400 0100 ffff"},
    {"BinaryNumber", 0, "AndImm V[2], 0b1010", "5100 0200 0a00"},
    {"Slots", 0, "CopySlot S[3], S[49]", "5b00 0300 3100"},
    {"UnusedOperands", 0, "NoOp3 7, -2", "9100 0700 feff"},
    {"NoOperands", 0, "ResetCalls\nReturn", "9000 5500"},
    {"CaseOfNames", 0, "setvarimm v[1], 2\nCOPYSLOT s[1], S[2]", "1800 0100 0200 5b00 0100 0200"},
    {"EveryOperandOfLoadImage", 0, "LoadImage 8, 16, 1, 0, \"bg.g\", -1, 2",
     "0200 0800 1000 0100 0000 0f00 ffff 0200 6267 2e67 00"},

    // Labels and offsets.
    {"BackwardLabel", 0, "start: Jump start", "0a00 0000"},
    {"ForwardLabel", 0, "Jump end\nNoOp1\nend: End", "0a00 0600 9400 0000"},
    {"LabelInBuffer1", 1, "Jump end\nNoOp1\nend: End", "0a00 0640 9400 0000"},
    {"BufferDirective", 1, ".buffer 1\nstart:\n    Call start\n    Return", "5400 0040 5500"},
    {"ByteOrderMarkAndCrLf", 0, "\xEF\xBB\xBFNoOp1\r\nNoOp1 ; done\r\n", "9400 9400"},
    {"LabelOnItsOwnLine", 0, "NoOp1\nhere:\n\n    ; a comment\n    Jump here", "9400 0a00 0200"},
    {"Expressions", 0, "Jump end - 2 + (4 - 2)\nend:", "0a00 0400"},
    {"NumberAsOffset", 0, "Jump 0x4010", "0a00 1040"},
    {"TimerJump", 0, "wait: JumpWhileTimerImm 30, wait", "7400 1e00 0000"},
    {"SelectionTarget", 0, "ArmClick V[1], V[2], V[3], chosen\nchosen: End", "4100 0100 0200 0300 0a00 0000"},
    {"LocalLabelsAndConstants", 0,
     "kLimit = 3\n"
     ".equ kVar, 10\n"
     "top:\n"
     "@again: AddImm V[kVar], 1\n"
     "    CompareVarImm V[kVar], kLimit\n"
     "    JumpLess @again\n"
     "    Jump top@again + 0\n"
     "other:\n"
     "@again: Jump @again",
     "2400 0a00 0100 0c00 0a00 0300 0e00 0000 0a00 0000 0a00 1400"},
    {"JumpTable", 0, "JumpTable V[3], a, b\na: End\nb: Halt", "1300 0300 0800 0a00 0000 f000"},
    {"JumpTableInBuffer1", 1, "JumpTable V[3], a\na: End", "1300 0300 0640 0000"},

    // Names: the operand points one byte before the name.
    {"InlineName", 0, "RunScript \"a.dsd\"", "1f00 0300 612e 6473 6400"},
    {"NameByLabel", 0, "RunScript n\nn: .name \"x\"", "1f00 0300 7800"},
    {"NameInBuffer1", 1, "RunScript \"x\"", "1f00 0340 7800"},
    {"NameOperandNumber", 0, "StartMusic 0x100", "1a00 ff00"},
    {"EqualNamesShared", 0, "StartMusic \"m\"\nStartMusic \"m\"", "1a00 0700 1a00 0700 6d00"},
    {"NameOfSecondOperand", 0, "LoadScriptKind 1, \"s1\"", "8f00 0100 0500 7331 00"},

    // Texts: the operand points at the text itself.
    {"InlineText", 0, "ShowText 0, \"Hi\"", "1500 0000 0600 4869 00"},
    {"TextByLabel", 0, "AppendText S[1], t\nt: .text \"A\"", "5900 0100 0600 4100"},
    {"EqualTextsNotShared", 0, "ShowText 0, \"m\"\nShowText 0, \"m\"",
     "1500 0000 0c00 1500 0000 0e00 6d00 6d00"},
    {"TextCodes", 0,
     ".text \"{wait}{page}{colour 3}{color 4}{insert S[2]}{number V[7]}{tab}{nl}{highlight 1}{fast}{waitpage}"
     "{waitcursor}{wrapon}{wrapoff}{option 5}{pagenl}{insertplain S[1]}{wrapnl}{pagekeep}{pagesp}\"",
     "02 01 0303 0304 0402 0507 09 0d 0f0001 0f01 0f02 0f03 0f0a 0f0b 0f05 1a 1b01 1c 1d 1e 00"},
    {"RawBytesInText", 0, ".text \"{0x05}{0x81 0x40}{1, 2}\"", "05 8140 01 02 00"},
    {"ConstantInTextCode", 0, "kGold = 12\n.text \"{number V[kGold]}{colour kGold + 1}\"", "050c 030d 00"},
    {"Japanese", 0, ".text \"日本語テキスト、ｶﾅ～\"", "93fa 967b 8cea 8365 834c 8358 8367 8141 b6c5 8160 00"},
    {"Escapes", 0, ".text \"a\\\"b\\\\c\\{d\\}\"", "61 22 62 5c 63 7b 64 7d 00"},
    {"ContinuationLines", 0, "ShowText 0, \"ab{nl}\"\n            \"cd\" \"e\"\n",
     "1500 0000 0600 6162 0d63 6465 00"},
    {"EmptyText", 0, ".text \"\"", "00"},
    {"JapaneseName", 0, ".name \"画像.g\"", "89e6 919c 2e67 00"},

    // Data and placement.
    {"DataDirectives", 0, ".byte 1\n.align 4\n.word 0x1234, -1\n.fill 3, 0xAA\n.org 12, 0x55\n.byte -1",
     "01 000000 3412 ffff aaaaaa 55 ff"},
    {"WordOfLabel", 0, ".word 0, here\nhere: .byte 7", "0000 0400 07"},
    {"ByteString", 0, ".byte \"AB\", 3", "4142 03"},
    {"PoolPlacement", 0, "ShowText 0, \"AB\"\n.pool\nEnd", "1500 0000 0600 414200 00 0000"},
};

}  // namespace tavro::test

// The command table against the command set: which codes have commands, and what the tools read from it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/script/command_table.h"

namespace tavro::test {
namespace {

// The codes of each group of commands, as the command set lists them.
const std::vector<std::vector<int>>& CodesByGroup() {
    static const std::vector<std::vector<int>> groups = {
        // control flow, variables and timers
        {0,  1,  10, 11, 12, 13, 14, 15, 16, 17, 18,  19,  24,  25,  31,  33,  36,  37,  39,  40,
         45, 56, 57, 61, 62, 78, 81, 82, 84, 85, 114, 115, 116, 122, 123, 143, 144, 145, 148, 240},
        // strings, files and saved data
        {74, 75, 83, 86, 87, 88, 89, 90, 91, 95, 96, 110, 128, 129, 146},
        // display and effects
        {2, 3, 4, 5, 6, 7, 8, 9, 20, 32, 47, 51, 52, 54, 58, 94, 98, 99, 100, 149, 150, 151, 253, 254},
        // text, input and sound
        {21, 26, 27,  28,  30,  34,  50,  63,  64,  65,  66,  67,
         76, 79, 106, 107, 117, 118, 119, 120, 147, 250, 251, 252},
    };
    return groups;
}

TEST(CommandTable, ExactlyTheListedCodesHaveCommands) {
    std::set<int> listed;
    for (const auto& group : CodesByGroup()) listed.insert(group.begin(), group.end());
    ASSERT_EQ(listed.size(), 103u);
    for (int code = 0; code <= 255; ++code) {
        EXPECT_EQ(FindCommand(static_cast<uint8_t>(code)) != nullptr, listed.count(code) == 1)
            << "code " << code;
    }
}

TEST(CommandTable, LookupsByCodeAndNameAgree) {
    std::set<std::string_view> names;
    for (const CommandInfo& info : kCommands) {
        EXPECT_TRUE(names.insert(info.name).second) << info.name << " appears twice";
        EXPECT_EQ(FindCommand(info.code), &info);
        EXPECT_EQ(FindCommand(info.name), &info);
        // Kinds past the command's operands are never anything but unused.
        for (int i = info.length - 1; i < kMaxOperands; ++i)
            EXPECT_EQ(info.operands[i], OperandKind::kUnused);
    }
    EXPECT_EQ(FindCommand("NoSuchCommand"), nullptr);
    EXPECT_EQ(FindCommand("addimm"), nullptr);  // names are spelt exactly
}

// A sample of lines, read back as the assembler and disassembler read them.
TEST(CommandTable, EntriesCarryLengthAndOperandKinds) {
    using K = OperandKind;
    struct Case {
        std::string_view name;
        int code;
        int length;
        std::vector<K> operands;
    };
    const std::vector<Case> cases = {
        {"End", 0, 1, {}},
        {"LoadImage",
         2,
         8,
         {K::kImmediate, K::kImmediate, K::kImmediate, K::kImmediate, K::kName, K::kImmediate,
          K::kImmediate}},
        {"JumpTable", 19, 2, {K::kVariable}},
        {"ShowText", 21, 3, {K::kImmediate, K::kText}},
        {"RunScript", 31, 2, {K::kName}},
        {"ArmAreaSelect", 64, 5, {K::kVariable, K::kVariable, K::kOffset, K::kOffset}},
        {"NoOp2", 78, 2, {K::kUnused}},
        {"CopyChars", 87, 4, {K::kSlot, K::kSlot, K::kImmediate}},
        {"AppendText", 89, 3, {K::kSlot, K::kText}},
        {"SaveFileInfo", 96, 4, {K::kVariable, K::kSlot, K::kName}},
        {"CopyRectTransparentVars", 100, 9, std::vector<K>(8, K::kVariable)},
        {"LoadScriptKind", 143, 3, {K::kImmediate, K::kName}},
        {"NoOp3", 145, 3, {K::kUnused, K::kUnused}},
        {"Halt", 240, 1, {}},
        {"SetFullScreen", 254, 2, {K::kImmediate}},
    };
    for (const Case& c : cases) {
        const CommandInfo* info = FindCommand(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->code, c.code) << c.name;
        EXPECT_EQ(info->length, c.length) << c.name;
        for (std::size_t i = 0; i < c.operands.size(); ++i)
            EXPECT_EQ(info->operands[i], c.operands[i]) << c.name;
    }
}

TEST(CommandTable, OnlyJumpTableIsFollowedByATable) {
    for (const CommandInfo& info : kCommands)
        EXPECT_EQ(info.tableFollows, info.name == "JumpTable") << info.name;
}

}  // namespace
}  // namespace tavro::test

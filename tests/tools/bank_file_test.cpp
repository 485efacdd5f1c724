/*
 * Checks variable-bank images in both directions: assignments are parsed from text, packed into
 * little-endian words, and printed back as assignments. The parsing test stands alone, while the
 * make and dump tests pass literal bytes, so a fault in one direction can't hide behind the other.
 */
#include "tools/bank/bank_file.h"

#include <gtest/gtest.h>

namespace tavro::tools {
namespace {

TEST(BankAssignment, Forms) {
    struct Case {
        const char* text;
        bool ok;
        int variable;
        int16_t value;
    };
    // Values may be signed or unsigned 16-bit, so 65535 is stored as -1 while 70000 is refused;
    // 1031 is the highest index accepted.
    for (const Case& c :
         {Case{"V[12]=5", true, 12, 5}, Case{"12 = -3", true, 12, -3}, Case{"v[1026]=0x10", true, 1026, 16},
          Case{"V[1031]=65535", true, 1031, -1}, Case{"V[1032]=1", false, 0, 0}, Case{"V[-1]=1", false, 0, 0},
          Case{"V[3]=70000", false, 0, 0}, Case{"V[3]", false, 0, 0}, Case{"x=1", false, 0, 0},
          Case{"V[3]=1a", false, 0, 0}}) {
        auto a = ParseAssignment(c.text);
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (a) {
            EXPECT_EQ(a->variable, c.variable) << c.text;
            EXPECT_EQ(a->value, c.value) << c.text;
        }
    }
}

TEST(BankFile, MakeWritesTheBankImage) {
    std::string error;
    auto bank2 = MakeBank(2, {{1026, 18}, {1031, -2}}, error);
    ASSERT_TRUE(bank2);
    // Bank 2 starts at V[1024], so V[1026] lands at byte (1026 - 1024) * 2 = 4 and V[1031] at byte
    // 14.
    EXPECT_EQ(*bank2, (std::vector<uint8_t>{0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF}));
    auto bank1 = MakeBank(1, {{512, 0x1234}}, error);
    ASSERT_TRUE(bank1);
    ASSERT_EQ(bank1->size(), 1024u);
    EXPECT_EQ((*bank1)[0], 0x34);
    EXPECT_EQ((*bank1)[1], 0x12);
    EXPECT_FALSE(MakeBank(0, {{512, 1}}, error));
    EXPECT_NE(error.find("V[512] is not in bank 0"), std::string::npos);
    EXPECT_FALSE(MakeBank(3, {}, error));
}

TEST(BankFile, DumpReadsAShortFileAsTheEngineDoes) {
    // The odd third byte is the low half of V[1025] and its absent high half counts as 0.
    EXPECT_EQ(DumpBank(2, {0, 0, 7}, false), "V[1025] = 7\n");
    EXPECT_EQ(DumpBank(0, {}, false), "");
    EXPECT_EQ(DumpBank(2, {}, true).size(), std::string("V[1024] = 0\n").size() * 8);
}

}  // namespace
}  // namespace tavro::tools

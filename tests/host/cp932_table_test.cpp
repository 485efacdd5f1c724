#include "platform/host/cp932_table.h"

#include <gtest/gtest.h>

#include "platform/host/cp932.h"

namespace tavro::host {
namespace {

TEST(Cp932Table, HoldsWhatTheConverterDoesBothWays) {
    const Cp932Table table = MakeCp932TableFromConverter();
    struct Case {
        uint16_t code;
        char32_t unicode;
    };
    // Plain ASCII, the full-width stop, a kanji, a half-width katakana and an NEC special character.
    for (Case c : {Case{0x41, U'A'}, Case{0x8144, U'\uFF0E'}, Case{0x8E9A, U'\u5B57'}, Case{0xB1, U'\uFF71'},
                   Case{0x8740, U'\u2460'}}) {
        ASSERT_TRUE(table.toUnicode.contains(c.code)) << std::hex << c.code;
        EXPECT_EQ(table.toUnicode.at(c.code), c.unicode) << std::hex << c.code;
    }
    // What has no Unicode form is not in the table.
    EXPECT_FALSE(table.toUnicode.contains(0x80));
    EXPECT_FALSE(table.toUnicode.contains(0x85A0));
    // The compatibility forms of the way back.
    EXPECT_EQ(table.fromUnicode.at(U'\u00A5'), 0x5C);
    EXPECT_EQ(table.fromUnicode.at(U'\u301C'), 0x8160);
    EXPECT_FALSE(table.fromUnicode.contains(U'\u00E9'));
    // Every code's character converts back to a code that converts to the same character.
    for (auto [code, c] : table.toUnicode) {
        ASSERT_TRUE(table.fromUnicode.contains(c)) << std::hex << code;
        EXPECT_EQ(table.toUnicode.at(table.fromUnicode.at(c)), c) << std::hex << code;
    }
}

TEST(Cp932Table, ReadsBackWhatItWroteAndRefusesACutOrForeignFile) {
    const Cp932Table table = MakeCp932TableFromConverter();
    const std::vector<uint8_t> bytes = EncodeCp932Table(table);
    auto back = DecodeCp932Table(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toUnicode, table.toUnicode);
    EXPECT_EQ(back->fromUnicode, table.fromUnicode);
    for (std::size_t n = 0; n < bytes.size(); n += n < 64 ? 1 : 4099) {
        EXPECT_FALSE(DecodeCp932Table(std::span(bytes.data(), n)).has_value()) << n;
    }
    std::vector<uint8_t> foreign = bytes;
    foreign[3] = 'X';
    EXPECT_FALSE(DecodeCp932Table(foreign).has_value());
}

}  // namespace
}  // namespace tavro::host

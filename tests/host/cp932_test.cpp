/*
 * Checks the conversion between code page 932 bytes and UTF-8 in both directions. Cp932ToUtf8 puts
 * a replacement character where bytes have no form, while Cp932ToUtf8Exact and Utf8ToCp932 return
 * nullopt for the whole text instead. Tables of cases cover each direction, then a longer text
 * makes the round trip and several threads convert at once.
 */
#include "platform/host/cp932.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavro::host {
namespace {

// U+FFFD in UTF-8, three bytes long.
const std::string kReplacement = "\xEF\xBF\xBD";

// One row serves both decoders: utf8 is what the replacing one returns, and exact tells whether
// the strict one returns the same text or nullopt.
struct DecodeCase {
    const char* name;
    std::string cp932;
    std::string utf8;
    bool exact;  // converts without replacement
};

TEST(Cp932Test, DecodesAndReplacesWhatHasNoForm) {
    // After the lead byte 0x82, '0' (0x30) is below the trail range and survives, while 'A' (0x41)
    // is within it, so the pair becomes one replacement. Some literals are split because a hex
    // escape would take the following 0, A or b as another digit. The NUL case gives its lengths,
    // 4 and 1 + 1 + 3 = 5, since a plain literal would end at the NUL.
    const DecodeCase cases[] = {
        {"ascii", "SAVE01.DAT", "SAVE01.DAT", true},
        {"backslash and tilde stay ASCII", "a\\b~", "a\\b~", true},
        {"hiragana", "\x82\xA0\x82\xA2", "あい", true},
        {"trail byte 0x5C", "\x83\x5C\x95\x5C", "ソ表", true},
        {"half-width katakana", "\xB1\xDF", "ｱﾟ", true},
        {"NEC special", "\x87\x40", "①", true},
        {"wave dash", "\x81\x60", "～", true},
        {"lone 0x80", "a\x80z", "a" + kReplacement + "z", false},
        {"0xFF", "\xFFx", kReplacement + "x", false},
        {"lead byte cut at the end", "ab\x82", "ab" + kReplacement, false},
        {"lead byte before a non-trail byte keeps that byte",
         "\x82"
         "0\x82\xA0",
         kReplacement + "0あ", false},
        {"lead byte with a trail byte is one character",
         "\x82"
         "A",
         kReplacement, false},
        {"unassigned pair is one character",
         "\x85\x40"
         "b",
         kReplacement + "b", false},
        {"conversion goes on after a bad byte", "\xA0\x82\xA0\xFD\x82\xA2",
         kReplacement + "あ" + kReplacement + "い", false},
        {"NUL kept", std::string("a\0\x82\xA0", 4), std::string("a\0あ", 5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
        auto exact = Cp932ToUtf8Exact(c.cp932);
        if (c.exact) {
            EXPECT_EQ(exact, c.utf8);
        } else {
            EXPECT_EQ(exact, std::nullopt);
        }
    }
}

TEST(Cp932Test, EncodesOnlyWhatCodePage932Holds) {
    // The euro sign and the emoji are valid UTF-8 without a place in the code page; the last three
    // rows are malformed UTF-8. None may yield a partial result.
    const struct {
        const char* name;
        std::string utf8;
        std::optional<std::string> cp932;
    } cases[] = {
        {"ascii", "GAME.INI", "GAME.INI"},
        {"hiragana", "あ", "\x82\xA0"},
        {"trail byte 0x5C", "ソ", "\x83\x5C"},
        {"half-width katakana", "ｱ", "\xB1"},
        {"euro sign", "€", std::nullopt},
        {"emoji", "\xF0\x9F\x98\x80", std::nullopt},
        {"truncated UTF-8", "a\xC3", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(Cp932Test, RoundTripsJapaneseText) {
    // Mixes two-byte characters, one with the trail byte 0x5C, with single-byte katakana and
    // spaces, so the converter must keep finding the right character boundaries.
    const std::string cp932 =
        "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8E\x6E\x82\xDF\x82\xE9\x81\x42"  // ゲームを始める。
        "\x83\x5C\x83\x74\x83\x67 \xB6\xC0\xB6\xC5 \x87\x54 \x8A\xBF\x8E\x9A";  // ソフト ｶﾀｶﾅ Ⅰ 漢字
    std::string utf8 = Cp932ToUtf8(cp932);
    EXPECT_EQ(utf8, "ゲームを始める。ソフト ｶﾀｶﾅ Ⅰ 漢字");
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
}

// Each thread has its own converter; sharing one would mix up their outputs.
TEST(Cp932Test, ConvertsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            // The lengths differ, 100 to 103, so output that came from another thread would not
            // match.
            const std::string text(static_cast<std::size_t>(100 + t), 'x');
            const std::string cp932 = "\x82\xA0" + text + "\x83\x5C";
            const std::string expected = "あ" + text + "ソ";
            for (int i = 0; i < 2000; ++i) {
                // Each thread writes only its own element, so no lock is needed; the vector is
                // compared after all threads have been joined.
                if (Cp932ToUtf8(cp932) != expected || Utf8ToCp932(expected) != cp932) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tavro::host

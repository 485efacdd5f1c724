// Finding the amount a game's scripts were scrambled with, from the start script's bytes, as the engine
// does it at start-up and tavro-script detect tells it.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/script/scramble.h"
#include "engine/script/scramble_detect.h"
#include "tools/script/assembler.h"

namespace tavro::test {
namespace {

std::vector<uint8_t> Plain(const char* source) {
    tools::AssembleOptions options;
    options.scramble = false;
    tools::AssembleResult r = tools::Assemble(source, "test.src", options);
    EXPECT_TRUE(r.ok());
    return r.bytes;
}

const char kScript[] = R"(
    SetVarImm V[1], 3
top:
    ShowText 0, "はじめまして。{wait}"
    CompareVarImm V[1], 0
    JumpEqual done
    AddImm V[1], -1
    Jump top
done:
    RunScript "next.dsd"
)";

TEST(ScrambleDetect, EveryAmountIsFoundAndOursIsTakenFirst) {
    const std::vector<uint8_t> plain = Plain(kScript);
    for (int a = 0; a < 256; ++a) {
        std::vector<uint8_t> bytes = plain;
        ScrambleBytes(bytes.data(), bytes.size(), static_cast<uint8_t>(a));
        const ScrambleGuess guess = GuessScrambleAmount(bytes, kScrambleAmount);
        ASSERT_TRUE(guess.amount) << a;
        EXPECT_EQ(*guess.amount, a);
        EXPECT_GE(guess.best, 6) << a;
        // Ours is never weighed against the others.
        if (a == kScrambleAmount) {
            EXPECT_EQ(guess.nextBest, 0);
        }
    }
}

TEST(ScrambleDetect, TheShortestScriptsAndWhatIsNoScript) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::optional<uint8_t> amount;
    };
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // A text that is no Shift-JIS: the command that names it does not read.
    std::vector<uint8_t> badText = Plain("ShowText 0, \"{0x80}{0xff}\"\nEnd");
    const Case cases[] = {
        {{0x00, 0x00}, 0},                                      // End alone, plain
        {{0x18, 0x00, 0x03, 0x00, 0x4D, 0x00, 0x00, 0x00}, 0},  // SetVarImm V[3], 77; End
        {{}, std::nullopt},
        {{0x00}, std::nullopt},
        {noise, std::nullopt},
        {badText, std::nullopt},
    };
    for (const Case& c : cases) {
        const ScrambleGuess guess = GuessScrambleAmount(c.bytes, kScrambleAmount);
        EXPECT_EQ(guess.amount, c.amount) << c.bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace tavro::test

// Scripts assembled from source run in the whole program, headless, and leave their variables in the
// --dump-vars file; every script source in the repository survives a disassemble-assemble round trip.

#include <gtest/gtest.h>

#include "engine/script/scramble.h"
#include "support/sample_game.h"
#include "support/test_support.h"
#include "tools/script/assembler.h"
#include "tools/script/disassembler.h"

namespace tavro::test {
namespace {

// Joins the assembler's bytes into words, low byte first: 0x10, 0x27 become 0x2710. A single byte
// left at the end is dropped, and an empty input gives no words, as i + 1 keeps the test from
// going below zero.
std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return words;
}

// Assembles the source, puts it in a game of its own and runs that for at most 2000 ms. A source
// that does not assemble is noted as a failure, but the run still goes on.
RunResult RunSource(const std::string& source, const std::string& ini = "") {
    tools::AssembleOptions options;
    // The words are handed over plain, to go with the Angou=0 of the configurations used here.
    options.scramble = false;
    tools::AssembleResult assembled = tools::Assemble(source, "test.src", options);
    EXPECT_TRUE(assembled.ok());
    SampleGame game(Words(assembled.bytes));
    // Without an ini the configuration that SampleGame made itself stays in place.
    if (!ini.empty()) game.SetConfig(ini);
    return game.Run({"--until", "2000"});
}

// 30000 minus -30000 is 60000, which in 16 bits is -5536, so the jump is taken and V[3] becomes 2.
// DivModVar leaves the quotient in its first variable and the remainder in the one after it: 17 by
// 5 gives 3 in V[5] and 2 in V[6]. It divides without sign, so -1 counts as 65535, and by 2 gives
// 32767 with 1 left over, which replaces the divisor in V[11].
TEST(ScriptRun, VariablesReachTheDump) {
    RunResult r = RunSource(R"(
        SetVarImm V[1], 30000
        SetVarImm V[2], -30000
        CompareVars V[1], V[2]
        JumpLess wrapped
        SetVarImm V[3], 1
        End
    wrapped:
        SetVarImm V[3], 2
        SetVarImm V[5], 17
        SetVarImm V[9], 5
        DivModVar V[5], V[9]
        SetVarImm V[10], -1
        SetVarImm V[11], 2
        DivModVar V[10], V[11]
        End
    )");
    EXPECT_EQ(r.exitCode, 0);
    // Guards the indexing below, which would read past the end if the dump were missing or short.
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[3], 2);  // the wrapped difference is negative
    EXPECT_EQ(r.vars[5], 3);
    EXPECT_EQ(r.vars[6], 2);
    EXPECT_EQ(r.vars[10], 32767);
    EXPECT_EQ(r.vars[11], 1);
}

TEST(ScriptRun, GameKindAndMojiAreSetAfterTheBanks) {
    struct Case {
        const char* game;
        int moji;
        int16_t kind;
    };
    // The script only ends, so what is found in V[1028] and V[1029] was put there by the engine
    // and not by the script. Of 300 the low byte is kept, which is 44.
    for (const Case& c : {Case{"VELJ", 0, 4}, Case{"KWOE", 1, 5}, Case{"XXIX", 300, 99}}) {
        std::string ini = std::string("[TAVRO]\r\nGame=") + c.game + "\r\n[" + c.game +
                          "]\r\nAngou=0\r\nMoji=" + std::to_string(c.moji) + "\r\n";
        RunResult r = RunSource("End\n", ini);
        ASSERT_EQ(r.vars.size(), 1032u) << c.game;
        EXPECT_EQ(r.vars[1028], c.kind) << c.game;
        // Moji is kept in a byte.
        EXPECT_EQ(r.vars[1029], c.moji & 0xFF) << c.game;
    }
}

TEST(ScriptRun, TimedWaitEndsAfterItsTicks) {
    // Wait 62 ticks (about a second), then note the timer.
    RunResult r = RunSource(R"(
        SetTimerImm 0
        SetVarImm V[0], 62
        Wait V[0]
        GetTimer V[1]
        End
    )");
    ASSERT_EQ(r.vars.size(), 1032u);
    // The timer starts from 0 just before the wait, so less than 62 would mean the wait ended
    // early. Up to two ticks more are allowed.
    EXPECT_GE(r.vars[1], 62);
    EXPECT_LE(r.vars[1], 64);
}

// A game made for an engine with another scramble amount: the start script, and the script it runs,
// scrambled with each of 20 amounts that are not ours, run exactly as our own scrambled game does; a plain
// game with Angou=1 runs as plain.
TEST(ScriptRun, ScriptsScrambledWithAnotherAmountRunAsWithOurs) {
    // V[1] goes from 11 to 16 only if the call reaches sub, and the return is what leads on to
    // RunScript.
    const char* start = R"(
        SetVarImm V[1], 11
        AppendText S[0], "あName{nl}"
        SlotLength V[2], S[0]
        CompareVarImm V[2], 7
        JumpEqual six
        SetVarImm V[3], 99
    six:
        SetVarImm V[3], 33
        Call sub
        RunScript "next.dsd"
    sub:
        AddImm V[1], 5
        Return
    )";
    // V[4] is set nowhere else, so 44 there shows that the second script was read and run too.
    const char* next = R"(
        SetVarImm V[4], 44
        End
    )";
    struct Run {
        std::vector<int16_t> vars;
        std::vector<std::string> trace;
    };
    // Builds and runs the same two scripts with the given amount, or plain when there is none.
    // Both files get the same amount, and the configuration says Angou=1 in either case.
    const auto run = [&](std::optional<uint8_t> amount) {
        tools::AssembleOptions options;
        options.scramble = amount.has_value();
        if (amount) options.scrambleAmount = *amount;
        tools::AssembleResult first = tools::Assemble(start, "begin.src", options);
        tools::AssembleResult second = tools::Assemble(next, "next.src", options);
        EXPECT_TRUE(first.ok() && second.ok());
        SampleGame game;
        WriteFile(game.gameDir() / "begin.dsd", std::string(first.bytes.begin(), first.bytes.end()));
        WriteFile(game.gameDir() / "next.dsd", std::string(second.bytes.begin(), second.bytes.end()));
        std::string ini = ReadFile(game.configFile());
        ini.replace(ini.find("Angou=0"), 7, "Angou=1");
        game.SetConfig(ini);
        RunResult r = game.Run({"--until", "2000"});
        return Run{r.vars, r.trace};
    };
    // The run with our own amount is the reference. Its values are checked one by one first, so
    // that the later comparisons cannot pass on two runs that both came to nothing.
    const Run ours = run(kScrambleAmount);
    ASSERT_EQ(ours.vars.size(), 1032u);
    EXPECT_EQ(ours.vars[1], 16);
    EXPECT_EQ(ours.vars[3], 33);
    EXPECT_EQ(ours.vars[4], 44);
    int tried = 0;
    // Goes 1, 14, 27 and so on, cut to a byte. 13 shares no factor with 256, so no amount comes
    // twice, and 0 is not met within these steps. Our own amount is passed over without being
    // counted.
    for (int a = 1; tried < 20; a += 13) {
        const auto amount = static_cast<uint8_t>(a);
        if (amount == kScrambleAmount) continue;
        ++tried;
        const Run other = run(amount);
        EXPECT_EQ(other.vars, ours.vars) << "amount " << a;
        // The trace has to agree as well, so the same end values reached by another way would not
        // do.
        EXPECT_EQ(other.trace, ours.trace) << "amount " << a;
    }
    const Run plain = run(std::nullopt);
    EXPECT_EQ(plain.vars, ours.vars);
}

TEST(ScriptRoundTrip, EverySourceInTheRepository) {
    for (const char* path : {"games/sample/begin.src"}) {
        std::string file = std::string(TAVRO_SOURCE_DIR) + "/" + path;
        tools::AssembleResult first = tools::AssembleFile(file);
        ASSERT_TRUE(first.ok()) << path;
        tools::DisassembleResult source = tools::Disassemble(first.bytes);
        ASSERT_TRUE(source.ok()) << source.error;
        tools::AssembleOptions options;
        // The second assembly scrambles only if the first bytes were found scrambled, otherwise
        // the two could not be equal.
        options.scramble = source.scrambled;
        tools::AssembleResult again = tools::Assemble(source.source, path, options);
        ASSERT_TRUE(again.ok()) << source.source;
        // The bytes are compared and not the sources, since the disassembled text need not look
        // like the one written by hand.
        EXPECT_EQ(again.bytes, first.bytes) << path;
    }
}

}  // namespace
}  // namespace tavro::test

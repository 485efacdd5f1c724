// Pointer selections and the name entry through the whole program, headless: input timelines move the
// pointer, click and type, and the variables, the configuration file and the trace tell what the engine
// made of it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/sample_game.h"
#include "support/test_support.h"
#include "tools/picture/pi_encoder.h"
#include "tools/script/assembler.h"

namespace tavro::test {
namespace {

std::vector<uint16_t> Assembled(const std::string& source) {
    tools::AssembleOptions options;
    options.scramble = false;
    tools::AssembleResult assembled = tools::Assemble(source, "test.src", options);
    EXPECT_TRUE(assembled.ok());
    std::vector<uint16_t> words;
    for (std::size_t i = 0; i + 1 < assembled.bytes.size(); i += 2)
        words.push_back(static_cast<uint16_t>(assembled.bytes[i] | (assembled.bytes[i + 1] << 8)));
    return words;
}

RunResult RunWithInput(SampleGame& game, const std::string& timeline) {
    const auto input = game.gameDir() / "input.txt";
    WriteFile(input, timeline);
    return game.Run({"--input", input.string(), "--until", "3000"});
}

// Watches the result variable while the selection is armed: bit 0 once it was 3, bit 1 once it was 5.
const char kAreaScript[] = R"(
    ConfineCursor 0, 0, 640, 400
    ArmAreaSelect V[10], V[11], areas, chosen
watch:
    CompareVarImm V[10], 3
    JumpNotEqual @not3
    OrImm V[30], 1
@not3:
    CompareVarImm V[10], 5
    JumpNotEqual @not5
    OrImm V[30], 2
@not5:
    Jump watch
chosen:
    GetCursor V[12], V[13]
    End
areas:
    .word 3, 100, 100, 200, 150
    .word 5, 150, 120, 300, 200
    .word 0
)";

TEST(SelectionRun, TheResultFollowsTheFirstMatchingAreaAndTheClickEndsIt) {
    SampleGame game(Assembled(kAreaScript));
    RunResult r = RunWithInput(game, R"(
        100 move 160 130
        300 move 250 180
        500 move 600 350
        700 lbutton down
        750 lbutton up
    )");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[30], 3) << "over area 3 (listed first where both overlap), then area 5";
    EXPECT_EQ(r.vars[10], 0) << "over no area when clicked";
    EXPECT_EQ(r.vars[11], 2);
    EXPECT_EQ(r.vars[12], 600);
    EXPECT_EQ(r.vars[13], 350);
    // The pointer was held one pixel in from the client area's top-left corner until the choice (the
    // shutdown releases it once more).
    std::vector<std::string> clip = EventsOf(r.trace, "clip");
    ASSERT_GE(clip.size(), 2u);
    EXPECT_NE(clip[0].find("\"rect\":[193,185,832,584]"), std::string::npos) << clip[0];
    EXPECT_NE(clip[1].find("\"rect\":null"), std::string::npos) << clip[1];
}

// The index a dumped picture shows at a client pixel (rows bottom first behind 1078 bytes of header).
int DumpedIndex(const std::string& bmp, int x, int y) {
    const std::size_t at = 1078 + static_cast<std::size_t>(399 - y) * 640 + static_cast<std::size_t>(x);
    return at < bmp.size() ? static_cast<uint8_t>(bmp[at]) : -1;
}

int CountIndex(const std::string& bmp, int index) {
    int count = 0;
    for (std::size_t i = 1078; i < bmp.size(); ++i) count += static_cast<uint8_t>(bmp[i]) == index ? 1 : 0;
    return count;
}

TEST(SelectionRun, TheHighlightFollowsThePointerAndIsParkedOverNoArea) {
    // Frame tiles of colour 3 of bank 1 (index 0x13) from page 1, then the selection over a black page.
    SampleGame game(Assembled(R"(
        LoadImage 0, 0, 0, 1, "tiles.g", 0, 1
        CaptureFrameStyles
        ArmAreaSelect V[10], V[11], areas, chosen
    idle:
        Jump idle
    chosen:
        End
    areas:
        .word 3, 100, 100, 200, 150
        .word 5, 150, 120, 300, 200
        .word 0
    )"));
    tools::IndexedPicture tiles;
    tiles.width = 384;
    tiles.height = 48;
    tiles.pixels.assign(384u * 48u, 3);
    auto bytes = tools::EncodePi(tiles, {});
    ASSERT_TRUE(bytes.has_value());
    WriteFile(game.gameDir() / "tiles.g", std::string(bytes->begin(), bytes->end()));
    const auto dir = game.gameDir();
    RunResult r = RunWithInput(game, "100 move 160 130\n200 dump " + (dir / "a.bmp").string() +
                                         "\n300 move 250 180\n400 dump " + (dir / "b.bmp").string() +
                                         "\n500 move 600 350\n600 dump " + (dir / "c.bmp").string() +
                                         "\n700 lbutton down\n750 lbutton up\n");
    ASSERT_EQ(r.vars.size(), 1032u);
    const std::string a = ReadFile(dir / "a.bmp");
    const std::string b = ReadFile(dir / "b.bmp");
    const std::string c = ReadFile(dir / "c.bmp");
    // Over both areas: the frame is 16 pixels around area 3, the first listed.
    EXPECT_EQ(DumpedIndex(a, 84, 84), 0x13);
    EXPECT_EQ(DumpedIndex(a, 83, 84), 0);
    EXPECT_EQ(DumpedIndex(a, 205, 155), 0x13);  // in the last tile, which the frame places 16 pixels apart
    EXPECT_EQ(DumpedIndex(a, 216, 150), 0);
    // Over area 5 alone: area 3's frame is gone, area 5's drawn.
    EXPECT_EQ(DumpedIndex(b, 84, 84), 0);
    EXPECT_EQ(DumpedIndex(b, 134, 104), 0x13);
    EXPECT_EQ(DumpedIndex(b, 300, 210), 0x13);
    // Over none: the highlight lies below the visible rows.
    EXPECT_EQ(CountIndex(c, 0x13), 0);
    EXPECT_EQ(r.vars[10], 0);
}

TEST(SelectionRun, TheRightButtonCancelsWithTheAreaUnderThePointer) {
    SampleGame game(Assembled(kAreaScript));
    RunResult r = RunWithInput(game, R"(
        100 move 290 190
        300 rbutton down
        350 rbutton up
    )");
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[10], 5);
    EXPECT_EQ(r.vars[11], 1);
}

TEST(SelectionRun, PositionModeStoresWhereThePlayerClicked) {
    SampleGame game(Assembled(R"(
        ArmClick V[40], V[41], V[42], got
    idle:
        Jump idle
    got:
        End
    )"));
    RunResult r = RunWithInput(game, R"(
        100 move 100 50
        200 lbutton down
        250 lbutton up
    )");
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[40], 100);
    EXPECT_EQ(r.vars[41], 50);
    EXPECT_EQ(r.vars[42], 2);
}

TEST(SelectionRun, APressAndReleaseAtTheSameMomentAreAClick) {
    // Both reach the window between two steps: the press is kept until a step has seen it.
    const char* scripts[] = {
        R"(
        WaitButton V[42]
        End
        )",
        R"(
        ArmClick V[40], V[41], V[42], got
    idle:
        Jump idle
    got:
        End
        )",
    };
    for (const char* script : scripts) {
        SampleGame game(Assembled(script));
        RunResult r = RunWithInput(game, R"(
            100 move 100 50
            200 lbutton down
            200 lbutton up
        )");
        ASSERT_EQ(r.vars.size(), 1032u);
        EXPECT_EQ(r.vars[42], 2) << script;
        // The run ended at the End, long before --until.
        const std::vector<std::string> exits = EventsOf(r.trace, "exit");
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_LT(std::stoi(exits[0].substr(exits[0].find("\"t\":") + 4)), 1000) << script;
    }
}

TEST(SelectionRun, AClickWhileTheTextIsWrittenIsNotTaken) {
    // One character per tick: the text takes well over a second.
    SampleGame game(Assembled(R"(
        SetVarImm V[1], 1
        SetTextSpeed V[1]
        OpenWindow 0, 0, 0, 40, 6, 0
        ArmClick V[40], V[41], V[42], got
        ShowText 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"
        SetVarImm V[43], 1
    idle:
        Jump idle
    got:
        End
    )"));
    RunResult r = RunWithInput(game, R"(
        100 move 10 20
        200 lbutton down
        250 lbutton up
        2500 move 30 40
        2600 lbutton down
        2650 lbutton up
    )");
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[43], 1) << "the text ended before the selection fired";
    EXPECT_EQ(r.vars[40], 30);
    EXPECT_EQ(r.vars[41], 40);
}

// ---- The name entry ----

class NameEntryRun : public ::testing::Test {
  protected:
    NameEntryRun()
        : game(Assembled(R"(
            NameEntry
            LoadName S[0], 0
            SlotLength V[1], S[0]
            End
          )")) {
        tools::IndexedPicture picture;
        picture.width = 208;
        picture.height = 120;
        picture.pixels.assign(208u * 120u, 2);
        auto bytes = tools::EncodePi(picture, {});
        EXPECT_TRUE(bytes.has_value());
        std::filesystem::create_directories(game.gameDir() / "end");
        WriteFile(game.gameDir() / "end" / "name.g", std::string(bytes->begin(), bytes->end()));
    }
    std::string Config() { return ReadFile(game.configFile()); }

    SampleGame game;
};

TEST_F(NameEntryRun, TwelveTypedLettersAcceptedStoreEight) {
    RunResult r = RunWithInput(game, R"(
        100 type ABCDEFGHIJKL
        300 move 250 210
        400 lbutton down
        450 lbutton up
    )");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(Config().find("Name=ABCDEFGH\r\n"), std::string::npos) << Config();
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[1], 8);
    // The screen put the pointer between the buttons.
    std::vector<std::string> cursor = EventsOf(r.trace, "cursor");
    ASSERT_FALSE(cursor.empty());
    EXPECT_NE(cursor[0].find("\"x\":272"), std::string::npos) << cursor[0];
    EXPECT_NE(cursor[0].find("\"y\":232"), std::string::npos) << cursor[0];
    std::vector<std::string> profile = EventsOf(r.trace, "profile");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_NE(profile[0].find("\"value\":\"ABCDEFGH\""), std::string::npos) << profile[0];
}

TEST_F(NameEntryRun, DoubleByteTextIsCutOnACharacterBoundary) {
    RunResult r = RunWithInput(game, R"(
        100 type ABCあいう
        300 move 250 210
        400 lbutton down
        450 lbutton up
    )");
    // ABC and two characters of two bytes fill seven bytes; the third would be the ninth.
    EXPECT_NE(Config().find("Name=ABC\x82\xA0\x82\xA2\r\n"), std::string::npos) << Config();
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[1], 7);
}

TEST_F(NameEntryRun, CancelWritesNothing) {
    game.SetConfig(ReadFile(game.configFile()) + "Name=Bob\r\n");
    const std::string before = Config();
    RunResult r = RunWithInput(game, R"(
        100 type ABCDEFGHIJKL
        300 move 350 215
        400 lbutton down
        450 lbutton up
    )");
    EXPECT_EQ(Config(), before);
    EXPECT_TRUE(EventsOf(r.trace, "profile").empty());
    ASSERT_EQ(r.vars.size(), 1032u);
    EXPECT_EQ(r.vars[1], 3);
}

}  // namespace
}  // namespace tavro::test

/*
 * Drives the two closing sequences pass by pass and checks the rows rolled, the span presented,
 * the pictures loaded and the return value of a pass. The fixture writes small stand-alone
 * pictures, then PassA and PassB advance the tick counter by one and run one pass. Both sequences
 * keep their place in sequencePhase: a plain stage number is still to be prepared, the number plus
 * 100 is running, and the finished stage leaves the next number. Tests can therefore start at a
 * late stage by setting sequencePhase. The last test reaches the sequences through a script
 * command instead.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/sequences.h"
#include "engine/script/interpreter.h"
#include "graphics/graphics_fixture.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test {
namespace {

// A one-colour picture of colour `colour` (1-15) with its top and bottom rows in colour 1; each one is
// encoded once.
std::string Picture(int width, int height, int colour) {
    static std::map<std::tuple<int, int, int>, std::string> made;
    // The reference points into the cache, so filling it below stores the picture for later calls.
    // An empty string means not made yet; after a failed encoding it stays empty and the next call
    // tries again.
    std::string& file = made[{width, height, colour}];
    if (!file.empty()) return file;
    tools::IndexedPicture picture;
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.pixels.assign(static_cast<std::size_t>(width) * height, static_cast<uint8_t>(colour));
    for (int x = 0; x < width; ++x) {
        picture.pixels[static_cast<std::size_t>(x)] = 1;
        picture.pixels[static_cast<std::size_t>(height - 1) * width + x] = 1;
    }
    for (int i = 0; i < 16; ++i) {
        // Red rises and blue falls with the index, so the 16 colours all differ: colour 2 is 32,
        // 128, 223. At index 15 the values are 240 and 15, still within a byte.
        picture.colours[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(16 * i), 0x80,
                                                        static_cast<uint8_t>(255 - 16 * i)};
    }
    auto bytes = tools::EncodePi(picture, {});
    EXPECT_TRUE(bytes);
    if (bytes) file.assign(bytes->begin(), bytes->end());
    return file;
}

class SequenceTest : public GraphicsFixture {
  protected:
    void SetUp() override {
        OpenWindow();
        std::filesystem::create_directories(temp_ / "end");
        // Stage 1 has the letter A, stage 2 the letter B and so on, with a 64 x 32 caption under 0
        // and a full-width picture under 1. The remainders keep the colours within 2-14, apart
        // from the colour 1 of the edge rows.
        for (int s = 0; s < kRollAStages; ++s) {
            const char letter = static_cast<char>('A' + s);
            WriteFile(temp_ / "end" / (std::string("0") + letter + ".g"), Picture(64, 32, 2 + s % 13));
            WriteFile(temp_ / "end" / (std::string("1") + letter + ".g"), Picture(640, 16, 3 + s % 12));
        }
        WriteFile(temp_ / "91.g", Picture(64, 64, 4));
        WriteFile(temp_ / "90.g", Picture(64, 64, 5));
        // Sets 0 and 2 each get five pictures, 00.g to 04.g and 20.g to 24.g; 90.g above belongs
        // to the last stage.
        for (char set : {'0', '2'}) {
            for (char k = '0'; k <= '4'; ++k)
                WriteFile(temp_ / (std::string(1, set) + k + ".g"), Picture(64, 64, 6));
        }
    }
    // One pass a tick after the last.
    SequenceStep PassA() {
        ++engine_.shell.ticks.effectTicks;
        return EndingRollA(engine_);
    }
    SequenceStep PassB(uint8_t set = 0, uint8_t noHurry = 0) {
        ++engine_.shell.ticks.effectTicks;
        return EndingRollB(engine_, set, noHurry);
    }
    // 0 begins a sequence, 1 means stage 1 is to be prepared and 101 that it is running.
    uint8_t Stage() const { return engine_.script.sequencePhase; }
    const SequenceState& Seq() const { return engine_.screen.sequence; }
    std::string Name() const { return Seq().seqName.data(); }
};

TEST_F(SequenceTest, FirstSequenceStageTakes360StepsOfTwoTicks) {
    EXPECT_EQ(SequenceStep::kChanged, PassA());  // clears pages 0 and 1
    EXPECT_EQ(1, Stage());
    PassA();  // stage 1 prepared and started
    EXPECT_EQ(101, Stage());
    EXPECT_EQ("end\\1A.g", Name());
    EXPECT_EQ(platform_.GetCapture(), Main()) << "the mouse is captured during the stage";
    int passes = 0;
    int waited = 0;
    // The limit of 5000 passes makes a stage that never finishes fail the checks below instead of
    // hanging the test.
    while (Stage() == 101 && passes < 5000) {
        if (PassA() == SequenceStep::kWaited) ++waited;
        ++passes;
    }
    EXPECT_EQ(2, Stage());
    // Each of the 360 steps moves the band by two rows.
    EXPECT_EQ(720, Seq().rollRows);
    // 360 steps, each a tick after a pass that waited, and the pass of state 4; 32 of the passes between
    // steps made a fade step instead of waiting.
    EXPECT_EQ(2 * 360 + 1, passes);
    EXPECT_EQ(360 - 32, waited);
    EXPECT_EQ(0u, platform_.GetCapture());
    EXPECT_EQ(0, engine_.script.fadePhase);
}

TEST_F(SequenceTest, FirstSequenceBandRisesUnderTheCaption) {
    PassA();
    PassA();
    // After 160 steps page 1's rows 0-319 stand at screen rows 80-399.
    while (Seq().rollRows < 320) PassA();
    // The band's top is at row 400 - 320 = 80, which is byte 80 * 640 = 51200. The length is also
    // 51200, but in four-byte words: 320 rows * 640 / 4.
    EXPECT_EQ(51200u, engine_.screen.presentSpan.destinationOffset);
    EXPECT_EQ(51200, engine_.screen.presentSpan.length);
    EXPECT_EQ(SurfacePixel(300, 80 + 5), Pixel(1, 300, 5));
    // The caption of stage 1 (64 x 32 here, at 384, 112) is drawn over it, its colour 0 left out.
    EXPECT_EQ(SurfacePixel(384 + 10, 112 + 10), Pixel(2, 10, 10));
    EXPECT_EQ(16, engine_.script.fadePhase) << "the colours faded in during the first 160 rows";
}

TEST_F(SequenceTest, ClickHurriesEveryPassUntilTheNextStage) {
    PassA();
    PassA();
    engine_.shell.buttonState = 2;
    for (int i = 0; i < 20; ++i) {
        // With the counter held at 0 no step falls due by time, so the 20 steps of two rows each
        // come from the click alone.
        engine_.shell.ticks.effectTicks = 0;
        EndingRollA(engine_);
    }
    EXPECT_EQ(40, Seq().rollRows);
}

TEST_F(SequenceTest, DeveloperKeyEndsAStageButNotTheLast) {
    struct Case {
        uint8_t nazo;
        uint8_t stage;
        bool ends;
    };
    for (Case c :
         {Case{kNazoDeveloperValue, 3, true}, Case{0, 3, false}, Case{kNazoDeveloperValue, 11, false}}) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        engine_.config.nazo = c.nazo;
        engine_.script.sequencePhase = c.stage;
        // The case before leaves its stage half done; state 0 makes the next pass prepare the new
        // stage from the start.
        engine_.screen.sequence.rollState = 0;
        PassA();
        while (Seq().rollRows < 12) PassA();
        // The key is down for exactly one pass and released again, so the next case begins without
        // it.
        platform_.Key('N', true);
        PassA();
        platform_.Key('N', false);
        // Stage 3 goes on to 4 when ended, and otherwise stays running as 103; stage 11 stays at
        // 111 even with the developer value.
        EXPECT_EQ(c.ends ? c.stage + 1 : c.stage + 100, Stage());
    }
}

TEST_F(SequenceTest, LastStageStopsAt374RowsAndTheSequenceEnds) {
    engine_.script.sequencePhase = 11;
    PassA();
    while (Stage() == 111) PassA();
    // 187 steps of two rows, where stage 1 rolls 720 rows.
    EXPECT_EQ(374, Seq().rollRows);
    EXPECT_EQ(12, Stage());
    EXPECT_EQ(SequenceStep::kEnded, PassA());
    EXPECT_EQ(0, Stage());
    // The ending pass puts back the span of one whole page, 64000 words from offset 0, so later
    // presents show a normal page again.
    EXPECT_EQ(64000, engine_.screen.presentSpan.length);
    EXPECT_EQ(0u, engine_.screen.presentSpan.sourceOffset);
}

TEST_F(SequenceTest, SpanNeverReadsOutsideThePagesWhateverPageIsShown) {
    // The span counts from the shown page, so the same source offset reaches further into the
    // block for pages 1 and 2. The stage must still run to its end from each of them.
    for (uint16_t shown : {0, 1, 2}) {
        engine_.screen.shownPage = shown;
        engine_.script.sequencePhase = 1;
        engine_.screen.sequence.rollState = 0;
        engine_.shell.buttonState = 2;
        while (Stage() == 1 || Stage() == 101) PassA();
        EXPECT_EQ(2, Stage());
    }
}

TEST_F(SequenceTest, SecondSequenceLoadsTheSetsPicturesInOrder) {
    std::vector<std::string> names;
    PassB(2);
    names.push_back(Name());
    uint8_t last = Stage();
    int passes = 0;
    while (passes++ < 20000) {
        engine_.shell.buttonState = 2;  // hurried
        if (PassB(2) == SequenceStep::kEnded) break;
        // A name is noted only when a stage has just started running, so each load is listed once.
        // The first 21.g comes from the opening pass before the loop.
        if (Stage() != last && Stage() > 100) names.push_back(Name());
        last = Stage();
    }
    EXPECT_EQ((std::vector<std::string>{"21.g", "20.g", "21.g", "22.g", "23.g", "24.g", "90.g"}), names);
    EXPECT_EQ(0, Stage());
}

TEST_F(SequenceTest, SecondSequenceNoHurryIgnoresClicks) {
    PassB(0, 1);
    PassB(0, 1);
    engine_.shell.buttonState = 2;
    engine_.shell.ticks.effectTicks = 0;
    EXPECT_EQ(SequenceStep::kWaited, EndingRollB(engine_, 0, 1));
    engine_.shell.ticks.effectTicks = 0;
    // Clearing the stored flag is enough although the call still passes 1: a running step goes by
    // the value kept in the sequence state.
    engine_.screen.sequence.noHurry = 0;
    EXPECT_EQ(SequenceStep::kChanged, EndingRollB(engine_, 0, 1)) << "a click hurries the step otherwise";
}

TEST_F(SequenceTest, SecondSequenceLastBlockIsNarrowAndStopsAt176) {
    engine_.script.sequencePhase = 6;
    engine_.shell.buttonState = 2;
    PassB();
    EXPECT_EQ("90.g", Name());
    while (Stage() == 106) {
        engine_.shell.buttonState = 2;
        PassB();
    }
    EXPECT_EQ(7, Stage());
    EXPECT_EQ(176, Seq().blockY);
    // The block's left column is at 432 and it is 160 wide: page 2's pixels stand there.
    EXPECT_EQ(SurfacePixel(432, 176 + 100), Pixel(2, 0, 100));
    // Column 432 + 159 = 591 is the last one of the block, so both edges are checked.
    EXPECT_EQ(SurfacePixel(432 + 159, 176 + 100), Pixel(2, 159, 100));
    EXPECT_EQ(SequenceStep::kEnded, PassB());
}

TEST_F(SequenceTest, CommandRunsTheGameKindsSequenceAndAdvancesWhenItEnds) {
    // Command 151 at 0, End after it.
    engine_.blocks.workBlock[0] = 151;
    engine_.config.gameKind = kGameKindVel;
    // Phase 12 is the first sequence's ending pass, so a single script step finishes the command
    // and moves past its two bytes.
    engine_.script.sequencePhase = 12;
    ScriptStep(engine_);
    EXPECT_EQ(2, engine_.script.scriptPos);

    engine_.script.scriptPos = 0;
    engine_.config.gameKind = kGameKindKwo;
    engine_.script.vars[336] = 0x0102;  // the low byte is the set
    ScriptStep(engine_);
    // An unfinished sequence leaves the position on the command, so the next script step runs
    // another pass of it.
    EXPECT_EQ(0, engine_.script.scriptPos);
    EXPECT_EQ(2, Seq().pictureSet);

    // A kind without a sequence: the warning once, and the run ends.
    engine_.script.sequencePhase = 0;
    engine_.config.gameKind = kGameKindNone;
    ScriptStep(engine_);
    // ASSERT rather than EXPECT, because boxes[1] below must not be read if there are fewer boxes.
    ASSERT_EQ(2u, platform_.boxes.size());
    EXPECT_EQ("Script error at 0x0000: game kind 0 has no closing sequence", platform_.boxes[1]);
}

}  // namespace
}  // namespace tavro::test

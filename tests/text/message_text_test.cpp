#include <gtest/gtest.h>

#include <string>

#include "engine/text/message_text.h"
#include "text/text_fixture.h"

namespace tavro::test {
namespace {

constexpr std::size_t kText = 0x1000;

// Window 0 at (32, 32), 192 x 96: lines start at x 48, the margin of the word check is x 208, and with
// the line pitch of 24 a new line below y 104 is the last.
class MessageTextTest : public TextTest {
  protected:
    MessageTextTest() { Open(0, 2, 2, 12, 6); }
    std::string Work(std::size_t at, std::size_t count) {
        return std::string(reinterpret_cast<const char*>(engine.blocks.workBlock.data() + at), count);
    }
    std::string Log() {
        return std::string(reinterpret_cast<const char*>(engine.blocks.workBlock.data() + kTextLogOffset));
    }
};

TEST_F(MessageTextTest, TypesOneCharacterPerTextSpeedInterval) {
    engine.text.textSpeed = 3;
    PutText(kText, "ABC");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    std::string seen;
    for (int tick = 0; tick < 20 && Pos() == 0; ++tick) {
        Step();
        seen += std::to_string(blocks->drawn);
        ++engine.shell.ticks.textTicks;
    }
    // Three ticks a character, then one more interval for the end code.
    EXPECT_EQ("0001112223333", seen);
    EXPECT_EQ(6, Pos());
    EXPECT_EQ(0, engine.script.textPhase);
    EXPECT_EQ("########################", Row(60, 48, 24));
}

TEST_F(MessageTextTest, CapsLockTypesEveryPassButWaitsStillWait) {
    engine.text.textSpeed = 50;
    platform.Toggle(platform::VK_CAPITAL, true);
    PutText(kText,
            "AB\x02"
            "C");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(2, blocks->drawn) << "the marker has not been shown yet";
    EXPECT_EQ(0, Pos());
    // Without the permission the text speed holds again.
    engine.text.fastTextPermission = 0;
    platform.Toggle(platform::VK_CAPITAL, false);
    engine.shell.buttonState = 2;
    Step();
    Step();
    EXPECT_EQ(0, Pos());
}

TEST_F(MessageTextTest, SecondTextInTheSameWindowContinuesWhereTheFirstStopped) {
    Type(0, kText, "AB");
    Type(0, kText + 0x100, "C");
    EXPECT_EQ("########################........", Row(60, 48, 32));
    EXPECT_EQ(72, engine.text.windows[0].cursorX);
}

TEST_F(MessageTextTest, ControlCodes) {
    // Colour 3, a tab to x 64, a new line, an ignored code with its operand, a narrow letter.
    Type(0, kText,
         "\x03\x03"
         "A\x09"
         "B\x0D\x06\x41i");
    EXPECT_EQ(19, Pixel(48, 55));
    EXPECT_EQ(19, Pixel(64, 55));
    EXPECT_EQ(0, Pixel(57, 55));
    EXPECT_EQ("####....", Row(79, 48, 8));
    EXPECT_EQ(52, engine.text.windows[0].cursorX);
    EXPECT_EQ(72, engine.text.windows[0].cursorY);
}

TEST_F(MessageTextTest, NumbersShowFiveDigits) {
    // Records each character the writer hands to the font.
    class Recorder : public BlockFont {
      public:
        void DrawText(platform::GlyphCell& cell, int x, int y, std::string_view text) override {
            seen += text;
            BlockFont::DrawText(cell, x, y, text);
        }
        std::string seen;
    };
    auto recorder = std::make_unique<Recorder>();
    Recorder* r = recorder.get();
    engine.text.textFont = std::move(recorder);
    engine.text.glyphFont = r;
    struct Case {
        int16_t value;
        const char* digits;
    };
    for (Case c : {Case{42, "00042"}, Case{-1, "-0001"}, Case{-12345, "12345"}, Case{32767, "32767"}}) {
        SCOPED_TRACE(c.value);
        r->seen.clear();
        V(7) = c.value;
        ClearMessageWindow(engine, 0);
        // The code takes seven steps: a start, five digits and the step past it.
        EXPECT_EQ(9, Type(0, kText, "\x05\x07"));
        EXPECT_EQ(c.digits, r->seen);
    }
}

TEST_F(MessageTextTest, ShowNumberTypesFromTheWindowCornerOneDigitPerInterval) {
    V(9) = 42;
    Put(0, ScriptWords()(Op::ShowNumber, {0, 9}));
    engine.text.textSpeed = 2;
    int passes = 0;
    while (Pos() == 0 && passes < 100) {
        ++passes;
        Step();
        ++engine.shell.ticks.textTicks;
    }
    // A first pass, six intervals of two ticks, and a last pass.
    EXPECT_EQ(1 + 6 * 2 + 1, passes);
    EXPECT_EQ(5, blocks->drawn);
    EXPECT_EQ("########################################........", Row(60, 48, 48));
    EXPECT_EQ(48, engine.text.windows[0].cursorX) << "the record is not changed";

    engine.script.scriptPos = 0;
    RunAt0(Op::ShowNumber, {17, 9});
    EXPECT_TRUE(platform.QuitPosted());
}

TEST_F(MessageTextTest, WrapBreaksBeforeTheWordThatReachesTheMargin) {
    engine.text.wrapFlag = 1;
    ClearMessageWindow(engine, 0);
    // Words of 4 letters are 32 pixels: after "aaaa bbbb cccc " the cursor is at 168; "dddd" would reach
    // 200 and the space before it at 160 is tested with 160 + 32 = 192 < 208, so it stays; "eeee" at 208
    // does not.
    std::string text = "aaaa bbbb cccc dddd eeee";
    Type(0, kText, text);
    // The space became a line break and then a space again.
    EXPECT_EQ(text, Work(kText, text.size()));
    EXPECT_EQ("################################........", Row(79, 48, 40));
    EXPECT_EQ(80, engine.text.windows[0].cursorX);
    EXPECT_EQ(72, engine.text.windows[0].cursorY);
}

TEST_F(MessageTextTest, InsertedNameStartsAtTheMarginAndIndentsLaterLines) {
    engine.text.wrapFlag = 1;
    ClearMessageWindow(engine, 0);
    SetSlot(0, "Wi\0"s);
    Type(0, kText,
         "\x04\x00"
         "aa\x0D"
         "b"s);
    // The name's width (12 + 4) indents the second line.
    EXPECT_EQ("################################", Row(55, 48, 32));
    EXPECT_EQ("................########", Row(79, 48, 24));
    EXPECT_EQ(0, engine.text.hangingIndent) << "the end of the text resets the indent";

    // Slots past the last and inserts inside an inserted text are passed over.
    SetSlot(1,
            "\x04\x01"
            "c\0"s);
    ClearMessageWindow(engine, 0);
    EXPECT_LT(Type(0, kText,
                   "\x04\x01\x1B\x63"
                   "d"),
              100);
}

TEST_F(MessageTextTest, NewLineOnTheLastLineBecomesAPageBreakThatWaitsForTheAdvanceInput) {
    engine.text.wrapFlag = 1;
    ClearMessageWindow(engine, 0);
    PutText(kText,
            "a\x0D"
            "b\x0D"
            "c\x0D"
            "d");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    for (int i = 0; i < 40; ++i) {
        ++engine.shell.ticks.textTicks;
        ++engine.shell.ticks.markerTicks;
        Step();
    }
    // Lines at y 48, 72 and 96; the third new line would start at 120, below the last line.
    EXPECT_EQ(0x1A, engine.blocks.workBlock[kText + 5]);
    EXPECT_EQ("########", Row(100, 48, 8)) << "the window is cleared only after the advance input";
    EXPECT_EQ(0, Pos());
    engine.shell.buttonState = 2;
    for (int i = 0; i < 40 && Pos() == 0; ++i) {
        ++engine.shell.ticks.textTicks;
        Step();
    }
    EXPECT_EQ(6, Pos());
    EXPECT_EQ(0x0D, engine.blocks.workBlock[kText + 5]);
    EXPECT_EQ("........", Row(100, 48, 8));
    EXPECT_EQ("########", Row(55, 48, 8)) << "d starts at the top";
    EXPECT_EQ("", Log()) << "a page break empties the log";
}

TEST_F(MessageTextTest, WaitMarkerCyclesItsGlyphsAndEndsOnePassAfterTheInput) {
    engine.text.marker.offsetX = 1;
    engine.text.marker.offsetY = 1;
    engine.text.marker.durations = {2, 5, 1, 1, 1, 1, 1, 1};
    PutText(kText, "\x02");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    // The marker sits at (32 + 192 - 16 - 32, 32 + 96 - 16 - 32) = (176, 80).
    Pixel(180, 85) = 5;
    Step();  // the command starts
    Pass();  // the wait starts and saves the cell
    int firstShown = 0;
    for (int tick = 1; tick <= 20 && firstShown == 0; ++tick) {
        Pass();
        if (Pixel(180, 85) == 31) firstShown = tick;
    }
    // duration[0] + 10 ticks after the wait began, with the second code.
    EXPECT_EQ(12, firstShown);
    EXPECT_EQ(1, engine.text.marker.frame);
    EXPECT_FALSE(Pass()) << "a pass of the wait that shows nothing new changes nothing";
    engine.shell.buttonState = 2;
    EXPECT_TRUE(Pass());
    EXPECT_EQ(0, Pos());
    Pass();
    EXPECT_EQ(5, Pixel(180, 85)) << "the cell under the marker is put back";
}

TEST_F(MessageTextTest, HoldingControlEndsEveryWait) {
    platform.Key(platform::VK_CONTROL, true);
    EXPECT_LT(Type(0, kText,
                   "A\x02"
                   "B\x02\x02"
                   "C"),
              20);
    EXPECT_EQ(3, blocks->drawn);
}

TEST_F(MessageTextTest, PageToggleFlipsPagesOnCancelAndReturnsOnAdvance) {
    PutText(kText, "\x0F\x02\x02");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    Step();
    Pass();
    Pass();
    EXPECT_EQ(1, engine.text.waitStyle);
    for (int shown : {1, 0, 1}) {
        engine.shell.buttonState = 1;
        Pass();
        EXPECT_EQ(shown, engine.screen.shownPage);
    }
    engine.shell.buttonState = 2;
    Pass();
    EXPECT_EQ(0, engine.screen.shownPage);
    Pass();
    EXPECT_EQ(6, Pos());
}

TEST_F(MessageTextTest, OptionsSetTheHighlightStyleAndTheFastTextPermission) {
    Type(0, kText,
         "\x0F\x00\x01"
         "A"s);
    EXPECT_EQ(2, engine.text.windows[kHighlightWindow].frameStyle);
    EXPECT_EQ(0, engine.text.fastTextPermission);
    EXPECT_EQ(1, blocks->drawn);
    engine.text.wrapFlag = 1;
    Type(0, kText, "\x0F\x0B");
    EXPECT_EQ(9, engine.text.wrapFlag);
    Type(0, kText, "\x0F\x0A");
    EXPECT_EQ(1, engine.text.wrapFlag);
}

TEST_F(MessageTextTest, LogKeepsTheWindowsTextAndRedisplaysItWithoutWaiting) {
    platform.Key(platform::VK_CONTROL, true);  // the waits end at once
    Type(0, kText, "AB");
    Type(0, kText + 0x40,
         std::string("\x0F\x00\x03"
                     "C\x02"
                     "D",
                     7));
    EXPECT_EQ(std::string("AB\x0F\x00\x03"
                          "C\x02"
                          "D",
                          9),
              std::string(reinterpret_cast<const char*>(engine.blocks.workBlock.data() + kTextLogOffset), 9));
    // Texts of other windows are not logged.
    Open(1, 20, 2, 10, 6);
    Type(0, kText, "E");
    EXPECT_EQ(0, engine.blocks.workBlock[kTextLogOffset]);
    // The log follows window 1, opened last.
    Type(1, kText,
         "AB\x02"
         "C");
    std::fill(engine.blocks.pageBlock.begin(), engine.blocks.pageBlock.end(), uint8_t{0});
    blocks->drawn = 0;
    TextLogRedisplay(engine);
    EXPECT_EQ(3, blocks->drawn);
    EXPECT_EQ(0, engine.script.textPhase);
    EXPECT_EQ("########################", Row(55, 336, 24));
}

TEST_F(MessageTextTest, LogStopsGrowingAtItsLastByte) {
    std::string text(300, 'A');
    text[299] = 'Z';
    PutText(kText, text);
    TextLogAppend(engine, kText);
    EXPECT_EQ(254, engine.text.textLogIndex);
    EXPECT_EQ('Z', engine.blocks.workBlock[kTextLogOffset + 254]);
    EXPECT_EQ(0, engine.blocks.workBlock[kTextLogOffset + 255]);
}

TEST_F(MessageTextTest, RedisplayWhileATextRunsLeavesThatTextWhereItWas) {
    engine.text.textSpeed = 1;
    PutText(kText, "ABCD");
    Put(0, ScriptWords()(Op::ShowText, {0, static_cast<int>(kText)}));
    for (int i = 0; i < 3; ++i) {
        ++engine.shell.ticks.textTicks;
        Step();
    }
    const uint16_t position = engine.text.textPosition;
    const int16_t x = engine.text.cursorX;
    TextLogRedisplay(engine);
    EXPECT_EQ(position, engine.text.textPosition);
    EXPECT_EQ(x, engine.text.cursorX);
    EXPECT_EQ(1, engine.script.textPhase);
}

TEST_F(MessageTextTest, TextsRunningOffTheWorkBlockEnd) {
    // A text without a terminator at the end of the block ends there.
    const std::size_t last = kWorkBlockSize - 2;
    engine.blocks.workBlock[last] = 'A';
    engine.blocks.workBlock[last + 1] = 0x82;
    engine.text.textPosition = static_cast<uint16_t>(last);
    engine.script.textPhase = 1;
    for (int i = 0; i < 4 && engine.script.textPhase != 2; ++i) TextWriter(engine);
    EXPECT_EQ(2, engine.script.textPhase);
    // A redisplay of a log that inserts a slot which inserts itself ends.
    SetSlot(0, "\x04\x00"s);
    engine.blocks.workBlock[kTextLogOffset] = 0x04;
    engine.blocks.workBlock[kTextLogOffset + 1] = 0x00;
    engine.script.textPhase = 0;
    TextLogRedisplay(engine);
    EXPECT_EQ(0, engine.script.textPhase);
}

TEST_F(MessageTextTest, MarkerCommandsStoreCodesTimesAndOffsets) {
    RunAt0(Op::SetMarkerGlyphs, {0x2330, 0x2331, 0x7621, 0x2121, 0x2330, 0x2330, 0x2330, 0x0041});
    EXPECT_EQ(0x824F, engine.text.marker.codes[0]);
    EXPECT_EQ(0x8250, engine.text.marker.codes[1]);
    EXPECT_EQ(0xEB9F, engine.text.marker.codes[2]);
    EXPECT_EQ(0, engine.text.marker.codes[7]);
    RunAt0(Op::SetMarkerTimes, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(8, engine.text.marker.durations[7]);
    RunAt0(Op::SetMarkerOffset, {3, 0xFFFF});
    EXPECT_EQ(3, engine.text.marker.offsetX);
    EXPECT_EQ(-1, engine.text.marker.offsetY);
    V(4) = 0x1203;
    RunAt0(Op::SetTextSpeed, {4});
    EXPECT_EQ(3, engine.text.textSpeed);
}

}  // namespace
}  // namespace tavro::test

// The string-slot commands, the date and time, save-file information and the bank commands.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/script/commands_strings.h"
#include "script/script_fixture.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

using namespace std::string_literals;

// ---- Slots ----

TEST_F(ScriptTest, AppendSlotWritesOverTheOldLeftoversAndTerminates) {
    // CD goes over the old terminator and the X, and the new terminator over the Y, so only Z and
    // W are left of the old bytes. The QQ behind the source's terminator is not copied.
    SetSlot(3, "AB\0XYZW"s);
    SetSlot(4, "CD\0QQ"s);
    EXPECT_TRUE(RunOne(Op::AppendSlot, {3, 4}));
    EXPECT_EQ(SlotBytes(3, 7), "ABCD\0ZW"s);
    // The opcode and two operands are three words, or 6 bytes.
    EXPECT_EQ(Pos(), 6);
}

TEST_F(ScriptTest, AppendSlotOfAnEmptySlotChangesNothing) {
    // Slot 4 still holds the zeros of the fresh WorkBlock. The terminator is written where one
    // already stood, so even the leftover XY stays.
    SetSlot(3, "AB\0XY"s);
    const std::string before = SlotBytes(3);
    RunOne(Op::AppendSlot, {3, 4});
    EXPECT_EQ(SlotBytes(3), before);
}

TEST_F(ScriptTest, AppendSlotToItselfDoublesTheText) {
    // The first byte appended lands on the terminator that also ends the source, so the source's
    // length has to be settled before anything is written.
    SetSlot(3, "AB"s);
    RunOne(Op::AppendSlot, {3, 3});
    EXPECT_EQ(SlotBytes(3, 5), "ABAB\0"s);
}

// A text that would not fit its 80 bytes is cut to 79 and terminated; the next slot is not touched.
TEST_F(ScriptTest, AppendedTextsAreCutToFitTheSlot) {
    struct Case {
        Op op;
        std::string start;
    };
    for (const Case& c :
         {Case{Op::AppendSlot, std::string(60, 'a')}, Case{Op::AppendText, std::string(60, 'a')},
          // a slot with no terminator at all (CopyChars can leave one)
          Case{Op::AppendSlot, std::string(80, 'a')}}) {
        // SetSlot writes just the bytes it is given and adds no terminator, so the slot is zeroed
        // first to end the text and remove the last case's bytes.
        SetSlot(1, std::string(80, '\0'));
        SetSlot(1, c.start);
        SetSlot(2, std::string(40, 'b'));
        SetSlot(3, "next");
        PutText(0x200, std::string(40, 'b'));
        // RunOne puts its command at 0 but does not move the script there, so a loop has to rewind
        // before each run.
        engine.script.scriptPos = 0;
        RunOne(c.op, {1, c.op == Op::AppendSlot ? 2 : 0x200});
        // 60 + 40 bytes make 100, of which 79 are kept before the terminator. With 80 bytes at the
        // start nothing is appended, and the last of them gives way to the terminator.
        const std::string expected = (c.start + std::string(40, 'b')).substr(0, 79) + '\0';
        EXPECT_EQ(SlotBytes(1), expected);
        EXPECT_EQ(SlotBytes(3, 4), "next");
    }
}

// A cut never leaves the first byte of a double-byte character without its second: the text is read
// character by character from its start, so a second byte that looks like a first byte is kept.
TEST_F(ScriptTest, ACutAppendDropsALoneFirstByte) {
    struct Case {
        const char* name;
        std::string start;
        std::string appended;
        std::string expected;  // the first 80 bytes of the slot afterwards
    };
    // With 78 bytes and one pair, the cut at 79 would keep only 0x82, so it goes and two zeros
    // follow. With 77 bytes the pair ends exactly at 79. In the third case the last byte kept,
    // 0x9F, could itself begin a pair, so a look at that byte alone would wrongly drop it.
    const Case cases[] = {
        {"lone first byte dropped", std::string(78, 'a'), "\x82\xA0", std::string(78, 'a') + '\0' + '\0'},
        {"whole pair kept", std::string(77, 'a'), "\x82\xA0\x82\xA1",
         std::string(77, 'a') + "\x82\xA0" + '\0'},
        {"second byte in the first-byte range kept", std::string(77, 'a'), "\x88\x9F\x88\x9F",
         std::string(77, 'a') + "\x88\x9F" + '\0'},
        {"pairs then a lone first byte", std::string(74, 'a'), "\x82\x82\x82\x82\xE0\x40",
         std::string(74, 'a') + "\x82\x82\x82\x82" + '\0' + '\0'},
        {"single bytes cut as before", std::string(78, 'a'), "bc", std::string(78, 'a') + "b" + '\0'},
    };
    for (const Op op : {Op::AppendSlot, Op::AppendText}) {
        for (const Case& c : cases) {
            SetSlot(1, std::string(80, '\0'));
            SetSlot(1, c.start);
            // The appended texts differ in length, and a shorter one would otherwise run on into
            // the bytes of a longer one from the case before.
            SetSlot(2, std::string(80, '\0'));
            SetSlot(2, c.appended);
            SetSlot(3, "next");
            PutText(0x200, c.appended);
            engine.script.scriptPos = 0;
            RunOne(op, {1, op == Op::AppendSlot ? 2 : 0x200});
            EXPECT_EQ(SlotBytes(1), c.expected) << c.name;
            EXPECT_EQ(SlotBytes(3, 4), "next") << c.name;
        }
    }
}

// The text begins at the offset itself, unlike a name.
TEST_F(ScriptTest, AppendTextTakesTheBytesAtTheOffset) {
    // X and Y go over the terminator and the first Z, and the new terminator over the second, so
    // the third Z is the first leftover to survive.
    SetSlot(5, "Q\0ZZZZ"s);
    PutText(0x200, "XY");
    RunOne(Op::AppendText, {5, 0x200});
    EXPECT_EQ(SlotBytes(5, 5), "QXY\0Z"s);
}

TEST_F(ScriptTest, CompareSlotsCountsTheBytesAfterTheTerminators) {
    struct Case {
        std::string a;
        std::string b;
        int result;
    };
    // The result says only whether the slots differ, not which is greater. In the second case both
    // texts are A, yet the x and y behind the terminators make the slots unequal.
    for (const Case& c :
         {Case{"A", "A", 0}, Case{"A\0\0\0\0\0\0\0\0\0x"s, "A\0\0\0\0\0\0\0\0\0y"s, 1}, Case{"A", "B", 1},
          // only the first 50 bytes take part
          Case{std::string(50, 'z') + "1", std::string(50, 'z') + "2", 0}}) {
        // Bytes behind the terminator count here, so leftovers of an earlier case would change the
        // result.
        SetSlot(1, std::string(80, '\0'));
        SetSlot(2, std::string(80, '\0'));
        SetSlot(1, c.a);
        SetSlot(2, c.b);
        // 99 is not a possible result, so a 0 afterwards shows that the command really stored it.
        engine.script.compareResult = 99;
        engine.script.scriptPos = 0;
        RunOne(Op::CompareSlots, {1, 2});
        EXPECT_EQ(engine.script.compareResult, c.result) << c.a << " / " << c.b;
    }
}

TEST_F(ScriptTest, CopyCharsCopiesTwoBytesACharacterWithoutATerminator) {
    SetSlot(1, "abcdefgh");
    SetSlot(2, "WXYZ");
    // The operands are the target, the source and the number of characters. Two characters are 4
    // bytes, so WXYZ replaces abcd and efgh stays.
    RunOne(Op::CopyChars, {1, 2, 2});
    EXPECT_EQ(SlotBytes(1, 8), "WXYZefgh");
    EXPECT_EQ(Pos(), 8);
}

TEST_F(ScriptTest, GetCharCopiesOneCharacterOverTheFirstTwoBytes) {
    SetSlot(1, "abcdefgh");
    SetSlot(2, "\x82\xa0\x82\xa2"s);  // two double-byte characters
    // Characters are counted from 0 and are two bytes wide, so character 1 is the pair at byte 2.
    RunOne(Op::GetChar, {1, 2, 1});
    EXPECT_EQ(SlotBytes(1, 8),
              "\x82\xa2"
              "cdefgh"s);
}

TEST_F(ScriptTest, ClearSlotAndCopySlotWorkOnTheFirstFiftyBytes) {
    SetSlot(1, std::string(80, 'a'));
    RunOne(Op::ClearSlot, {1});
    EXPECT_EQ(SlotBytes(1), std::string(50, '\0') + std::string(30, 'a'));

    SetSlot(2, std::string(80, 'b'));
    SetSlot(3, std::string(80, 'c'));
    engine.script.scriptPos = 0;
    // The target comes first. The last 30 bytes of the target keep their old c, even though the
    // source holds text there as well.
    RunOne(Op::CopySlot, {3, 2});
    EXPECT_EQ(SlotBytes(3), std::string(50, 'b') + std::string(30, 'c'));
}

TEST_F(ScriptTest, SlotLengthCountsBytesBeforeTheFirstZero) {
    struct Case {
        std::string bytes;
        int length;
    };
    // Two double-byte characters count as 4, because bytes are counted and not characters. A slot
    // filled to the end without a terminator gives its full size of 80.
    for (const Case& c :
         {Case{"", 0}, Case{"\x82\xa0\x82\xa2"s, 4}, Case{"ab\0cd"s, 2}, Case{std::string(80, 'x'), 80}}) {
        SetSlot(2, std::string(80, '\0'));
        SetSlot(2, c.bytes);
        engine.script.scriptPos = 0;
        RunOne(Op::SlotLength, {7, 2});
        EXPECT_EQ(V(7), c.length);
    }
}

// ---- Date and time ----

TEST(DateTimeText, IsNineteenCharactersAndTwoZeros) {
    // One byte more than the text needs, filled with x like the rest: it shows that the formatter
    // stops after its 21 bytes.
    uint8_t out[kDateTimeTextSize + 1];
    std::memset(out, 'x', sizeof(out));
    FormatDateTime({1997, 3, 1, 9, 5, 7}, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof(out)), "1997-03-01 09:05:07\0\0x"s);
}

TEST(DateTimeText, DosStampHasTwoSecondSteps) {
    // A DOS date counts years from 1980, so 16 is 1996. The time holds seconds in units of two, so
    // 29 is 58.
    const uint16_t date = (16 << 9) | (12 << 5) | 31;
    const uint16_t time = (23 << 11) | (59 << 5) | 29;
    uint8_t out[kDateTimeTextSize];
    FormatDateTime(DateTimeFromDos(date, time), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 19), "1996-12-31 23:59:58");
}

TEST_F(ScriptTest, DateTimeToSlotWritesTheLocalTimeNow) {
    SetSlot(4, std::string(80, 'x'));
    // The second may change while the command runs. The time is therefore taken before and after
    // it, and the slot may match either.
    uint8_t before[kDateTimeTextSize];
    uint8_t after[kDateTimeTextSize];
    FormatDateTime(LocalDateTimeNow(), before);
    RunOne(Op::DateTimeToSlot, {4});
    FormatDateTime(LocalDateTimeNow(), after);
    const std::string written = SlotBytes(4, kDateTimeTextSize);
    EXPECT_TRUE(written == std::string(reinterpret_cast<char*>(before), kDateTimeTextSize) ||
                written == std::string(reinterpret_cast<char*>(after), kDateTimeTextSize))
        << written;
    EXPECT_EQ(SlotBytes(4).substr(kDateTimeTextSize), std::string(80 - kDateTimeTextSize, 'x'));
}

// ---- Save files ----

class SaveFileTest : public ScriptTest {
  protected:
    // The names that scripts use, such as bank.dat, are then looked up in the temporary directory.
    SaveFileTest() { engine.config.saveDir = dir.path().string() + "/"; }

    // Sets a file's last-written time to a moment of local time.
    static void SetLocalWriteTime(const std::filesystem::path& file, int year, int month, int day, int hour,
                                  int minute, int second) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // A negative value lets mktime work out whether daylight saving time applies at that
        // moment.
        local.tm_isdst = -1;
        const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local));
        // The file clock may have another epoch than the system clock, so the time has to be
        // converted.
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(moment));
    }

    TempDir dir;
};

TEST_F(SaveFileTest, SaveFileInfoGivesTheStampOfAnExistingFile) {
    WriteFile(dir / "SAVE1.DAT", "data");
    // The odd second is deliberate: the stamp has two-second steps, so 59 comes back as 58.
    SetLocalWriteTime(dir / "SAVE1.DAT", 1996, 12, 31, 23, 59, 59);
    // The name begins one byte after the operand 0x200. Its lower-case letters must still find
    // SAVE1.DAT where file names are case-sensitive.
    PutText(0x201, "save1.dat");
    SetSlot(2, std::string(80, 'x'));
    EXPECT_TRUE(RunOne(Op::SaveFileInfo, {3, 2, 0x200}));
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(SlotBytes(2, 22), "1996-12-31 23:59:58\0\0x"s);
    EXPECT_EQ(Pos(), 8);
}

TEST_F(SaveFileTest, SaveFileInfoOfAMissingFileLeavesTheSlot) {
    PutText(0x201, "save9.dat");
    SetSlot(2, "keep");
    // Starts as neither 0 nor 1, so the 0 below must have been written by the command.
    V(3) = 5;
    RunOne(Op::SaveFileInfo, {3, 2, 0x200});
    EXPECT_EQ(V(3), 0);
    EXPECT_EQ(SlotBytes(2, 4), "keep");
    // A missing save file is an ordinary answer, not an error shown to the player.
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(SaveFileTest, BankTwoGoesToAFileAndComesBack) {
    for (int i = 0; i < 8; ++i) V(1024 + i) = static_cast<int16_t>(100 + i);
    PutText(0x201, "bank.dat");
    // The script saves the variables, clears them and loads them again, one command for each Step
    // below. Each command is three words long, so the script ends at byte 18.
    Put(0, ScriptWords()(Op::SaveBank, {2, 0x200})(Op::ClearVars, {1024, 1031})(Op::LoadBank, {2, 0x200}));
    Step();
    EXPECT_TRUE(std::filesystem::exists(dir / "bank.dat"));
    Step();
    // With the variables cleared in between, the values checked after the load can only have come
    // from the file.
    EXPECT_EQ(V(1024), 0);
    Step();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(V(1024 + i), 100 + i);
    EXPECT_EQ(Pos(), 18);
    EXPECT_TRUE(platform.boxes.empty());
}

}  // namespace
}  // namespace tavro::test

// The player's name: the load-name and store-name commands over the configuration file, and the
// name-entry screen from its opening through typing to accepting or cancelling.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "engine/engine.h"
#include "engine/script/interpreter.h"
#include "engine/shell/config.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "engine/state/name_entry.h"
#include "script/script_fixture.h"
#include "support/recording_platform.h"
#include "support/test_support.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test {
namespace {

namespace p = platform;

// Eight bytes in all: two for each bracket and for the kanji, plus two spaces. With its terminator
// it just fills a 9-byte name buffer, so the default comes through uncut.
const std::string kDefault = "\x81\x74\x20\x93\xE4\x20\x81\x73";  // "》 謎 《"

// Makes the base platform's input events callable from the tests, so that typing and clicks go
// through the message queue and the window procedures instead of being written into engine state.
class TypingPlatform : public RecordingPlatform {
  public:
    explicit TypingPlatform(p::Options options) : RecordingPlatform(std::move(options)) {}
    using Platform::ButtonEvent;
    using Platform::CharEvent;
    using Platform::KeyEvent;
    using Platform::MouseMoveEvent;

    // Drains the queue, including messages that a handler posts while it runs. A WM_QUIT is taken
    // out but not dispatched, as it belongs to no window.
    void DispatchAll() {
        p::Message message;
        while (PeekMessage(message)) {
            if (message.message != p::WM_QUIT) DispatchMessage(message);
        }
    }
};

// A game directory with the name-entry picture, the configuration beside it, and an engine with its
// blocks and main window.
class NameEntry : public ::testing::Test {
  protected:
    // The blocks and the configuration must be filled before the main window is created, and the
    // messages of its creation are handled before the page gets its pattern, so each test starts
    // with a known page and an empty queue.
    NameEntry()
        : gameDir_(MakeDir(temp_ / "game")),
          windir_(MakeDir(temp_ / "windows")),
          cwd_(gameDir_),
          platform(OptionsWithWindir(windir_)),
          engine(platform, false) {
        WritePicture();
        WriteFile(windir_ / "VELE.INI", "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\n");
        engine.config.gameId = "VELE";
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0x21);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.config.angou = 0;
        SizeMainWindow(engine, false);
        EXPECT_TRUE(CreateMainWindow(engine, p::SW_SHOWNORMAL));
        platform.DispatchAll();
        // The pattern goes over the whole 640 x 400 page, one byte a pixel, so any pixel can later
        // be checked from its index alone.
        for (std::size_t i = 0; i < 640 * 400; ++i) engine.blocks.pageBlock[i] = Pattern(i);
    }

    static std::filesystem::path MakeDir(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        return dir;
    }
    // Gives 1 to 5 and never 0, so a pattern pixel differs from cleared memory and from the
    // picture's 0x13. As 640 is a multiple of 5, each row holds the same sequence.
    static uint8_t Pattern(std::size_t i) { return static_cast<uint8_t>(i % 5 + 1); }

    // 8 x 2 pixels: colour 3 on the first row, colour 0 (not drawn) on the second.
    void WritePicture() {
        tools::IndexedPicture picture;
        picture.width = 8;
        picture.height = 2;
        picture.pixels.assign(16, 0);
        for (int x = 0; x < 8; ++x) picture.pixels[static_cast<std::size_t>(x)] = 3;
        auto bytes = tools::EncodePi(picture, {});
        // A fatal assertion needs a function returning void, which a constructor is not. On
        // failure it leaves this helper, but the constructor carries on.
        ASSERT_TRUE(bytes.has_value());
        std::filesystem::create_directories(gameDir_ / "end");
        WriteFile(gameDir_ / "end" / "name.g", std::string(bytes->begin(), bytes->end()));
    }

    void Put(std::size_t at, const ScriptWords& words) {
        std::memcpy(engine.blocks.workBlock.data() + at, words.bytes().data(), words.size());
    }
    bool Step() { return ScriptStep(engine); }
    uint16_t Pos() const { return engine.script.scriptPos; }
    // No range check: the caller must stay within the slots. The pointer goes straight into the
    // work block, so it is good until that block is resized.
    uint8_t* Slot(int n) { return engine.blocks.workBlock.data() + kStringSlotsOffset + kSlotSize * n; }
    std::string SlotText(int n) { return reinterpret_cast<const char*>(Slot(n)); }
    // Copies the terminator too, so a shorter text hides what the slot held before. The text and
    // its terminator must fit in kSlotSize or they run into the next slot.
    void SetSlot(int n, const std::string& text) { std::memcpy(Slot(n), text.c_str(), text.size() + 1); }

    std::string Config() { return ReadFile(windir_ / "VELE.INI"); }
    std::string StoredName() {
        return platform.GetPrivateProfileString("VELE", "Name", "<none>", 80, kConfigFile);
    }

    // Tests give positions inside the main window, while mouse events and window rectangles use
    // screen coordinates; this is the difference between them.
    p::Point Origin() const { return platform.ClientToScreen(engine.shell.mainWindow, {0, 0}); }
    // Leaves 2 in the button state for a left press and 1 for a right one, for the next Step to
    // find. Nothing acts on the click until that step.
    void Click(int x, int y, bool left = true) {
        platform.MouseMoveEvent({Origin().x + x, Origin().y + y});
        platform.ButtonEvent(left, true);
        platform.ButtonEvent(left, false);
        platform.DispatchAll();
        // The release clears the button state, as the window procedure does; the press is what counts.
        engine.shell.buttonState = left ? 2 : 1;
    }
    void Type(const std::string& cp932) {
        platform.CharEvent(cp932);
        platform.DispatchAll();
    }
    // Runs the command at 0 until it has advanced; returns the steps taken.
    int RunUntilAdvanced(int limit = 10) {
        // Position 0 means that the command is still running, so it must have been put at 0. The
        // count includes the step that advanced: a click on a button gives 2, one step to notice
        // it and one to close the screen.
        for (int i = 1; i <= limit; ++i) {
            Step();
            if (Pos() != 0) return i;
        }
        return -1;
    }
    // Does not reset the script position, so a test that opens the screen again must set it to 0
    // first. The step reports a change yet stays at 0, because the same command is run again until
    // the player has finished.
    void StartEntry() {
        Put(0, ScriptWords()(Op::NameEntry));
        EXPECT_TRUE(Step());
        EXPECT_EQ(Pos(), 0);
    }
    // Covers the 208 x 120 panel at (216, 128): 216 + 208 = 424 and 128 + 120 = 248 are the first
    // column and row outside it.
    bool PanelShowsPage() const {
        for (int y = 128; y < 248; ++y)
            for (int x = 216; x < 424; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
                if (engine.blocks.pageBlock[i] != Pattern(i)) return false;
            }
        return true;
    }

    // Members are built in this order and destroyed in reverse. The directories must exist before
    // the current directory and the platform use them, and the engine must go before the platform
    // it refers to.
    TempDir temp_;
    std::filesystem::path gameDir_;
    std::filesystem::path windir_;
    ScopedCurrentDirectory cwd_;
    TypingPlatform platform;
    Engine engine;
};

TEST_F(NameEntry, LoadNameFillsBothSlotsFromTheConfigurationOrTheDefault) {
    // Leaves no zero byte in slots 3 and 4, so the terminators found below must come from the
    // command.
    std::memset(Slot(3), 'x', 2 * kSlotSize);
    Put(0, ScriptWords()(Op::LoadName, {3, 0}));
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 6);
    EXPECT_EQ(SlotText(3), kDefault);
    EXPECT_EQ(SlotText(4), kDefault);

    // A longer name is read as the 9-byte buffer gives it.
    platform.WritePrivateProfileString("VELE", "Name", "Alexandria", kConfigFile);
    // The command is still in the work block, so going back to 0 runs it a second time. Eight of
    // the ten letters fit in the buffer beside the terminator.
    engine.script.scriptPos = 0;
    Step();
    EXPECT_EQ(SlotText(3), "Alexandr");
    EXPECT_EQ(SlotText(4), "Alexandr");
}

TEST_F(NameEntry, TheNameCommandsRefuseTheLastSlotWhoseNeighbourIsNoSlot) {
    for (Op op : {Op::LoadName, Op::StoreName}) {
        engine.script.scriptPos = 0;
        // Slot 49 is itself valid, but both commands also use the slot after it, and 50 is out of
        // range. Each is refused with its own box.
        Put(0, ScriptWords()(op, {49, 0x200}));
        Step();
    }
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[0].text, "Script error at 0x0000: string slot 50 out of range");
    EXPECT_EQ(StoredName(), "<none>");
    // The text log after the slots is untouched.
    EXPECT_EQ(engine.blocks.workBlock[kTextLogOffset], 0);
}

TEST_F(NameEntry, StoreNameCutsTheSecondSlotToTheFirstOnesLength) {
    struct Case {
        std::string first, second, stored;
    };
    // The limit is the first text's length in bytes: "abcd" allows 4, which keeps two of the three
    // double-byte characters. A limit beyond the second text, 8 against 2, leaves it whole.
    const Case cases[] = {
        {"abc", "ABCDEF", "ABC"},
        {"", "ABCDEF", "A"},  // at least one byte
        {"abcdefgh", "AB", "AB"},
        {"abcd", "\x82\xA0\x82\xA2\x82\xA4", "\x82\xA0\x82\xA2"},
    };
    for (const Case& c : cases) {
        SetSlot(6, c.first);
        SetSlot(7, c.second);
        engine.script.scriptPos = 0;
        Put(0, ScriptWords()(Op::StoreName, {6, 0x1FF}));
        // The key's name lies at 0x200, one byte after the operand 0x1FF, and the value is then
        // looked up under that name. An operand of 0, as in the load test, goes with the key
        // "Name".
        std::memcpy(engine.blocks.workBlock.data() + 0x200, "Hero\0", 5);
        EXPECT_TRUE(Step());
        EXPECT_EQ(Pos(), 6);
        EXPECT_EQ(platform.GetPrivateProfileString("VELE", "Hero", "<none>", 80, kConfigFile), c.stored)
            << c.first << "/" << c.second;
    }
    EXPECT_EQ(StoredName(), "<none>");
}

TEST_F(NameEntry, CutNameNeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string typed, stored;
    };
    // With a limit of 8, "A", one double-byte character and "BCDEF" make 1 + 2 + 5 = 8 bytes, so
    // the G goes. That literal is written in two parts because B to F are hex digits and would be
    // read as part of the escape before them.
    const Case cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGH"},
        {"Taro", "Taro"},
        {"ABCDEFG\x82\xA0", "ABCDEFG"},  // the lead byte would be the 8th
        {"\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6"},  // four of five
        {"A\x82\xA0"
         "BCDEFG",
         "A\x82\xA0"
         "BCDEF"},
        {"AB\x82", "AB"},  // a lead byte without its second byte
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutName(c.typed, 8), c.stored) << c.typed;
}

TEST_F(NameEntry, TheScreenOpensOverThePageWithTheEditControlAndThePointerInPlace) {
    // A colour other than 0, so that the change to 0 on opening can be seen.
    engine.text.textColour = 9;
    StartEntry();
    EXPECT_TRUE(platform.boxes.empty()) << (platform.boxes.empty() ? "" : platform.boxes[0].text);
    const WindowRecord& panel = engine.text.windows[kHighlightWindow];
    EXPECT_EQ(panel.x, 216);
    EXPECT_EQ(panel.y, 128);
    EXPECT_EQ(panel.width, 208);
    EXPECT_EQ(panel.height, 120);
    // One byte a pixel for the whole panel; closing the screen needs it to put the page back.
    EXPECT_EQ(panel.savedBackground.size(), 208u * 120u);
    EXPECT_EQ(panel.frameStyle, 6) << "the highlight keeps its style";
    EXPECT_EQ(engine.text.textColour, 0);
    // The picture at (216, 128), bank 1, its colour 0 not drawn.
    const auto& page = engine.blocks.pageBlock;
    for (int x = 0; x < 8; ++x) {
        // Bank 1 is the high digit and the picture's colour 3 the low one: 0x10 + 3 = 0x13.
        EXPECT_EQ(page[128 * 640 + 216 + x], 0x13) << x;
        EXPECT_EQ(page[129 * 640 + 216 + x], Pattern(129 * 640 + 216 + x)) << x;
    }
    // No frame: everything else of the panel shows the page.
    EXPECT_EQ(page[247 * 640 + 423], Pattern(247 * 640 + 423));

    const p::WindowId edit = engine.shell.editWindow;
    EXPECT_EQ(platform.GetWindowRect(edit),
              (p::Rect{Origin().x + 336, Origin().y + 175, Origin().x + 400, Origin().y + 194}));
    EXPECT_TRUE(platform.IsVisible(edit));
    EXPECT_EQ(platform.GetFocus(), edit);
    const p::Point pointer = platform.GetCursorPos();
    EXPECT_EQ(pointer.x - Origin().x, 272);
    EXPECT_EQ(pointer.y - Origin().y, 232);
    EXPECT_EQ(engine.text.glyphFont, engine.text.textFont.get());
    // Waiting for a button changes nothing, so the main loop sleeps.
    EXPECT_FALSE(Step());
    EXPECT_FALSE(Step());
}

TEST_F(NameEntry, AcceptStoresTheFirstEightTypedBytesAndClosesTheScreen) {
    struct Case {
        std::string typed, stored;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGH"},
        {"Taro", "Taro"},
        {"\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6"},
        {"ABCDEFG\x82\xA0", "ABCDEFG"},
    };
    // One engine goes through the screen four times, so a round also fails if the one before left
    // the phase, the colour or the saved background behind.
    for (const Case& c : cases) {
        engine.script.scriptPos = 0;
        engine.text.textColour = 9;
        StartEntry();
        // The control still holds its text (first "edit", then the last name typed); the focus selected
        // it, so typing replaces it.
        Type(c.typed);
        Click(250, 210);
        // The first step only takes the click and moves to phase 2, with the script still at 0.
        // The second stores the name, closes the screen and passes the 2-byte command.
        EXPECT_TRUE(Step());
        EXPECT_EQ(Pos(), 0);
        EXPECT_EQ(engine.script.nameEntryPhase, 2);
        EXPECT_TRUE(Step());
        EXPECT_EQ(Pos(), 2);
        EXPECT_EQ(StoredName(), c.stored) << c.typed;
        EXPECT_EQ(engine.script.nameEntryPhase, 0);
        EXPECT_EQ(engine.text.textColour, 9);
        EXPECT_TRUE(PanelShowsPage());
        EXPECT_TRUE(engine.text.windows[kHighlightWindow].savedBackground.empty());
        const p::WindowId edit = engine.shell.editWindow;
        EXPECT_EQ(platform.GetClientRect(edit), (p::Rect{0, 0, 0, 0}));
        // The closed control is kept, not destroyed: it has no size and sits just right of the
        // 640-pixel page.
        EXPECT_EQ(platform.GetWindowRect(edit).left, Origin().x + 640);
        EXPECT_EQ(platform.GetFocus(), engine.shell.mainWindow);
        EXPECT_EQ(platform.GetWindowText(edit), c.typed) << "the typed text stays in the control";
    }
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(NameEntry, OnlyTheAdvanceInputOnAButtonActsAndCancelWritesNothing) {
    StartEntry();
    Type("Bob");
    // Beside both buttons, the right button on accept, the corners just outside.
    for (auto [x, y, left] :
         {std::tuple{300, 215, true}, std::tuple{250, 210, false}, std::tuple{247, 215, true},
          std::tuple{296, 215, true}, std::tuple{270, 207, true}, std::tuple{270, 224, true},
          std::tuple{392, 215, true}}) {
        // Two steps, since a click that counted would need both to finish: one alone could miss a
        // late effect. The points at 247, 296, 207 and 224 bound the accept area to x 248 to 295
        // and y 208 to 223.
        Click(x, y, left);
        Step();
        Step();
        EXPECT_EQ(engine.script.nameEntryPhase, 1) << x << "," << y;
        EXPECT_EQ(Pos(), 0);
    }
    Click(391, 223);  // the cancel area's bottom-right corner
    EXPECT_EQ(RunUntilAdvanced(), 2);
    EXPECT_EQ(StoredName(), "<none>");
    EXPECT_TRUE(PanelShowsPage());
    EXPECT_EQ(platform.GetFocus(), engine.shell.mainWindow);
}

TEST_F(NameEntry, TheFirstTextOfTheControlIsEditAndBackspaceTakesWholeCharacters) {
    const p::WindowId edit = engine.shell.editWindow;
    EXPECT_EQ(platform.GetWindowText(edit), "edit");
    StartEntry();
    // The literal is split because "a" is a hex digit and would otherwise join the escape before
    // it.
    Type(
        "\x82\xA0"
        "a\x82\xA2");
    // One backspace removes both bytes of the last character; the next two remove the "a" and the
    // first double-byte character.
    Type("\b");
    EXPECT_EQ(platform.GetWindowText(edit),
              "\x82\xA0"
              "a");
    Type("\b\b");
    EXPECT_EQ(platform.GetWindowText(edit), "");
    Click(260, 215);
    RunUntilAdvanced();
    EXPECT_EQ(StoredName(), "");
}

TEST_F(NameEntry, AMissingPictureIsReportedAndEndsTheRun) {
    // The fixture has already created the window by now, so the missing picture is noticed when
    // the screen opens. StartEntry's own checks still hold here: the step reports a change and the
    // script stays at 0.
    std::filesystem::remove(gameDir_ / "end" / "name.g");
    StartEntry();
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_TRUE(platform.QuitPosted());
}

}  // namespace
}  // namespace tavro::test

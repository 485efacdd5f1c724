// The main loop's tick arithmetic against the virtual clock, and the window procedures' input handling.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "platform/headless/headless_platform.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

namespace p = platform;

// The headless back end with its event entries opened for the tests.
struct InputPlatform : p::HeadlessPlatform {
    InputPlatform() : p::HeadlessPlatform(p::Options{}, {}, {}) {}
    using p::HeadlessPlatform::KeyEvent;
};

// Each test gets a fresh engine on its own headless platform and calls the shell functions
// directly. The pure tick tests need no windows; the others call OpenWindows first.
class ShellTest : public ::testing::Test {
  protected:
    ShellTest() : engine_(platform_, false) {}

    // Builds the windows as start-up does, without a game.
    void OpenWindows() {
        // The zero fill does more than clear the blocks: what follows the code 10 is its operand,
        // so the jump goes back to offset 0. The script never ends by itself, so a test can make
        // as many main loop passes as it needs.
        engine_.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine_.blocks.workBlock.assign(kWorkBlockSize, 0);
        // The script jumps to itself for ever.
        engine_.blocks.workBlock[0] = 10;
        // Sizing fills shell.mainRect, so it goes before the window is created.
        SizeMainWindow(engine_, false);
        // A failed ASSERT returns only from this helper; the calling test still runs on.
        ASSERT_TRUE(CreateMainWindow(engine_, p::SW_SHOWNORMAL));
    }

    // Calls the window procedure directly, past the message queue. The platform's own key state is
    // not touched, so a test that needs Shift held must also call KeyEvent.
    int32_t Key(uint32_t message, int vk) {
        return WNDPROC(engine_, engine_.shell.mainWindow, message, static_cast<uint32_t>(vk), 0);
    }

    // Must stay above engine_: members are built in declaration order and destroyed in reverse, so
    // the platform exists before the engine that is built on it and outlives it.
    InputPlatform platform_;
    Engine engine_;
};

// A tick is 16 ms: 40 / 16 gives 2 whole ticks and leaves 8 ms.
TEST_F(ShellTest, FortyMillisecondsAddTwoTicksAndDropEight) {
    engine_.shell.tickReference = 1000;
    CreditTicks(engine_, 1040);
    // A reference, so the later checks see what the later calls add.
    const TickCounters& t = engine_.shell.ticks;
    for (int16_t v : {t.effectTicks, t.textTicks, t.waitTicks, t.markerTicks, t.timerTicks, t.fadeTicks}) {
        EXPECT_EQ(v, 2);
    }
    EXPECT_EQ(engine_.shell.tickReference, 1040u);
    // The dropped 8 ms are not carried: 8 more ms make no tick.
    CreditTicks(engine_, 1048);
    // Only 8 ms have passed since 1040, so there is no tick and the reference stays put. Were it
    // moved on every call, passes shorter than 16 ms would never add up to a tick. At 1056 the
    // full 16 ms are there and the count goes from 2 to 3.
    EXPECT_EQ(t.waitTicks, 2);
    EXPECT_EQ(engine_.shell.tickReference, 1040u);
    CreditTicks(engine_, 1056);
    EXPECT_EQ(t.waitTicks, 3);
}

// 32 ms are 2 ticks: 32767 + 2 = 32769, which is -32767 in a signed 16-bit counter, and -1 + 2 =
// 1.
TEST_F(ShellTest, CountersWrapAtSixteenBits) {
    engine_.shell.ticks.timerTicks = 32767;
    engine_.shell.ticks.fadeTicks = -1;
    engine_.shell.tickReference = 0;
    CreditTicks(engine_, 32);
    EXPECT_EQ(engine_.shell.ticks.timerTicks, -32767);
    EXPECT_EQ(engine_.shell.ticks.fadeTicks, 1);
}

// The difference is taken in unsigned 32-bit arithmetic: 0x10 - 0xFFFFFFF0 = 0x20, so 32 ms and 2
// ticks across the clock's wrap.
TEST_F(ShellTest, TickReferenceWrapsWithTheClock) {
    engine_.shell.tickReference = 0xFFFFFFF0u;
    CreditTicks(engine_, 0x10);
    EXPECT_EQ(engine_.shell.ticks.textTicks, 2);
}

// Ten minutes are 600000 / 16 = 37500 ticks, more than a 16-bit counter holds; without the cap it
// would come out as -28036.
TEST_F(ShellTest, LongGapIsCapped) {
    engine_.shell.tickReference = 0;
    CreditTicks(engine_, 10 * 60 * 1000);
    EXPECT_EQ(engine_.shell.ticks.waitTicks, static_cast<int16_t>(kMaxCreditedTicks));
}

TEST_F(ShellTest, NothingCountsWhileInactive) {
    OpenWindows();
    engine_.shell.activeFlag = 0;
    int code = 0;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(MainLoopPass(engine_, code));
    // Showing the window activated the application; deactivate and see no tick counted.
    platform_.SendMessage(engine_.shell.mainWindow, p::WM_ACTIVATEAPP, 0, 0);
    // A copy, not a reference: it has to keep the counts from before the inactive passes.
    TickCounters before = engine_.shell.ticks;
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(MainLoopPass(engine_, code));
    EXPECT_EQ(engine_.shell.ticks.waitTicks, before.waitTicks);
    // Active again: counting resumes from now, the time away is not credited.
    platform_.SendMessage(engine_.shell.mainWindow, p::WM_ACTIVATEAPP, 1, 0);
    // Exactly one tick comes from these twenty passes. Time credited from the inactive stretch
    // would show up here as extra ticks.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(MainLoopPass(engine_, code));
    EXPECT_EQ(engine_.shell.ticks.waitTicks, static_cast<int16_t>(before.waitTicks + 1));
}

// The expected corner follows from a 1024 by 768 screen: (1024 - 640) / 2 = 192 and (768 - 400) /
// 2 = 184.
TEST_F(ShellTest, WindowedMainWindowIsCentredOnTheScreen) {
    SizeMainWindow(engine_, false);
    EXPECT_EQ(engine_.shell.mainRect.x, 192);
    EXPECT_EQ(engine_.shell.mainRect.y, 184);
    EXPECT_EQ(engine_.shell.mainRect.width, 640);
    EXPECT_EQ(engine_.shell.mainRect.height, 400);
    OpenWindows();
    // Client point (0, 0) lands on the corner of mainRect, so it is the 640 by 400 client area
    // that is centred, with the frame and caption lying outside it.
    EXPECT_EQ(platform_.ClientToScreen(engine_.shell.mainWindow, {0, 0}), (p::Point{192, 184}));
}

TEST_F(ShellTest, WindowsMadeWithTheMainWindow) {
    OpenWindows();
    const ShellState& s = engine_.shell;
    EXPECT_EQ(platform_.ClassName(s.cdWindow), "CD");
    EXPECT_EQ(platform_.ClassName(s.editWindow), "edit");
    EXPECT_EQ(platform_.ClassName(s.backdropWindow), "BG");
    EXPECT_FALSE(platform_.IsVisible(s.backdropWindow));
    EXPECT_EQ(platform_.GetWindowStyle(s.backdropWindow), p::WS_POPUP | p::WS_MAXIMIZE);
    // WS_CAPTION, WS_SYSMENU and WS_MINIMIZEBOX together: 0x00C00000 + 0x00080000 + 0x00020000.
    // There is no sizing border and no maximize box.
    EXPECT_EQ(platform_.GetWindowStyle(s.mainWindow), 0x00CA0000u);
    EXPECT_EQ(s.activeFlag, 1);
}

TEST_F(ShellTest, ConfirmAndCancelKeys) {
    OpenWindows();
    struct Case {
        int vk;
        uint16_t state;
    };
    for (const Case& c :
         {Case{p::VK_RETURN, 2}, Case{p::VK_SPACE, 2}, Case{'X', 2}, Case{p::VK_ESCAPE, 1}, Case{'0', 1},
          Case{'Z', 1}, Case{p::VK_NUMPAD0, 1}, Case{p::VK_SHIFT, 0}, Case{'A', 0}}) {
        engine_.shell.buttonState = 7;
        Key(p::WM_KEYDOWN, c.vk);
        EXPECT_EQ(engine_.shell.buttonState, c.state) << c.vk;
        // A step has read it; the release clears it.
        ButtonStateSeen(engine_);
        Key(p::WM_KEYUP, c.vk);
        EXPECT_EQ(engine_.shell.buttonState, 0) << c.vk;
    }
    WNDPROC(engine_, engine_.shell.mainWindow, p::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(engine_.shell.buttonState, 2);
    WNDPROC(engine_, engine_.shell.mainWindow, p::WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(engine_.shell.buttonState, 1);
    ButtonStateSeen(engine_);
    WNDPROC(engine_, engine_.shell.mainWindow, p::WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(engine_.shell.buttonState, 0);
}

// A press and its release that both come before any step are still a press to the next step, and the
// release takes effect once that step has had it to read; a key pressed meanwhile cancels it.
TEST_F(ShellTest, AReleaseBeforeAnyStepWaitsUntilAStepHasSeenThePress) {
    OpenWindows();
    const p::WindowId main = engine_.shell.mainWindow;
    WNDPROC(engine_, main, p::WM_LBUTTONDOWN, 0, 0);
    WNDPROC(engine_, main, p::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(engine_.shell.buttonState, 2);
    ButtonStateSeen(engine_);
    EXPECT_EQ(engine_.shell.buttonState, 0);
    // Seen before the release: the release clears it at once.
    Key(p::WM_KEYDOWN, p::VK_ESCAPE);
    ButtonStateSeen(engine_);
    Key(p::WM_KEYUP, p::VK_ESCAPE);
    EXPECT_EQ(engine_.shell.buttonState, 0);
    // Another key's press clears an unseen one.
    WNDPROC(engine_, main, p::WM_RBUTTONDOWN, 0, 0);
    WNDPROC(engine_, main, p::WM_RBUTTONUP, 0, 0);
    Key(p::WM_KEYDOWN, p::VK_SHIFT);
    EXPECT_EQ(engine_.shell.buttonState, 0);
    ButtonStateSeen(engine_);
    EXPECT_EQ(engine_.shell.buttonState, 0);
}

// Arrow keys move by 16 pixels with or without Shift. The digits 4, 6, 8 and 2, on the main row or
// the number pad, move by 1, or by 16 with Shift.
TEST_F(ShellTest, KeyboardSteersTheCursor) {
    OpenWindows();
    struct Case {
        int vk;
        bool shift;
        int dx;
        int dy;
    };
    for (const Case& c :
         {Case{p::VK_LEFT, false, -16, 0}, Case{p::VK_UP, false, 0, -16}, Case{p::VK_RIGHT, true, 16, 0},
          Case{p::VK_DOWN, true, 0, 16}, Case{'4', false, -1, 0}, Case{p::VK_NUMPAD0 + 6, false, 1, 0},
          Case{'6', true, 16, 0}, Case{'8', true, 0, -16}, Case{p::VK_NUMPAD0 + 2, false, 0, 1},
          Case{'A', true, 0, 0}}) {
        platform_.SetCursorPos(500, 400);
        // Shift is not part of the key message; the handler has to get it from the platform, so it
        // is pressed there first and released after the case.
        platform_.KeyEvent(p::VK_SHIFT, c.shift);
        Key(p::WM_KEYDOWN, c.vk);
        EXPECT_EQ(platform_.GetCursorPos(), (p::Point{500 + c.dx, 400 + c.dy})) << c.vk << " " << c.shift;
        platform_.KeyEvent(p::VK_SHIFT, false);
    }
}

// Confirm keys are looked at before cancel keys and the later result replaces the earlier, so
// Space and Escape held together give 1.
TEST_F(ShellTest, PollInputLaterGroupWins) {
    OpenWindows();
    InputPlatform& input = platform_;
    EXPECT_EQ(PollInput(engine_), 0);
    input.KeyEvent(p::VK_SPACE, true);
    EXPECT_EQ(PollInput(engine_), 2);
    input.KeyEvent(p::VK_ESCAPE, true);
    EXPECT_EQ(PollInput(engine_), 1);
    input.KeyEvent(p::VK_SPACE, false);
    input.KeyEvent(p::VK_ESCAPE, false);
    EXPECT_EQ(PollInput(engine_), 0);
    // A key pressed and released between two polls still counts once.
    input.KeyEvent('X', true);
    input.KeyEvent('X', false);
    EXPECT_EQ(PollInput(engine_), 2);
    // The poll before used up the remembered press, so one quick tap is not reported twice.
    EXPECT_EQ(PollInput(engine_), 0);
}

TEST_F(ShellTest, BackdropFocusMinimizesTheGame) {
    OpenWindows();
    const ShellState& s = engine_.shell;
    // OpenWindows sizes for windowed play, so the flag is set by hand to get the full-screen
    // behaviour of both window procedures.
    engine_.screen.fullScreenFlag = 1;
    platform_.ShowWindow(s.backdropWindow, p::SW_SHOWNA);
    BGWNDPROC(engine_, s.backdropWindow, p::WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(platform_.IsIconic(s.mainWindow));
    EXPECT_FALSE(platform_.IsVisible(s.backdropWindow));
    // Restoring the game shows the backdrop again.
    WNDPROC(engine_, s.mainWindow, p::WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(platform_.IsVisible(s.backdropWindow));
}

// The message's first parameter names the window that changed the palette. Under Windows a program
// must not realize its palette in answer to its own change, or the message would call itself forth
// again without end.
TEST_F(ShellTest, OwnPaletteChangeGoesToDefaultHandling) {
    OpenWindows();
    platform_.BeginPaint(engine_.shell.mainWindow);
    // Another window changed the palette: the engine realizes its own again (nothing changes now).
    EXPECT_EQ(WNDPROC(engine_, engine_.shell.mainWindow, p::WM_PALETTECHANGED, 12345, 0), 0);
    EXPECT_EQ(WNDPROC(engine_, engine_.shell.mainWindow, p::WM_PALETTECHANGED, engine_.shell.mainWindow, 0),
              0);
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// Keys pressed after the player comes back to the program reach the main window again.
TEST(Reactivation, KeysReachTheMainWindowAgain) {
    // The close at 500 ends this run, as no --until is given. Both keys come after the return at
    // 200, so they test the state that reactivation leaves.
    SampleGame game({24, 0, 0x7FFF, 33, 0, 10, 6});
    TempDir temp;
    WriteFile(temp / "input",
              "100 activate 0\n200 activate 1\n300 key Return down\n400 key Left down\n500 close\n");
    RunResult r = game.Run({"--input", (temp / "input").string()});
    EXPECT_EQ(r.exitCode, 0);
    // The Left arrow moved the pointer 16 pixels: only the main window's key handling does that.
    auto moves = EventsOf(r.trace, "cursor");
    // Stops here on a wrong count, as the lines below index both entries.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NE(moves[0].find("\"t\":300"), std::string::npos);
    EXPECT_NE(moves[1].find("\"t\":400"), std::string::npos);
}

}  // namespace
}  // namespace tavro::test

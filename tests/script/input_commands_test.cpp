// The input commands and the pointer selections as a script runs them: the cursor through the main
// window's client coordinates, the confinement, the button wait and the poll, and a selection following
// the pointer with the highlight window until a click ends it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "engine/text/selection.h"
#include "script/script_fixture.h"

namespace tavro::test {
namespace {

namespace p = platform;

class InputPlatform : public RecordingPlatform {
  public:
    using Platform::ButtonEvent;
    using Platform::KeyEvent;
    using Platform::MouseMoveEvent;

    void DispatchAll() {
        p::Message message;
        while (PeekMessage(message)) {
            if (message.message != p::WM_QUIT) DispatchMessage(message);
        }
    }
};

// An engine with its blocks and its main window, shown and active, as the first script step finds it.
class InputCommands : public ::testing::Test {
  protected:
    InputCommands() : engine(platform, false) {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.config.angou = 0;
        SizeMainWindow(engine, false);
        EXPECT_TRUE(CreateMainWindow(engine, p::SW_SHOWNORMAL));
        platform.DispatchAll();
    }

    void Put(std::size_t at, const ScriptWords& words) {
        ASSERT_LE(at + words.size(), kWorkBlockSize);
        std::memcpy(engine.blocks.workBlock.data() + at, words.bytes().data(), words.size());
    }
    void PutWords(std::size_t at, std::initializer_list<int> words) { Put(at, ScriptWords().Words(words)); }
    bool RunOne(Op op, std::initializer_list<int> operands = {}) {
        engine.script.scriptPos = 0;
        Put(0, ScriptWords()(op, operands));
        return ScriptStep(engine);
    }
    bool Step() { return ScriptStep(engine); }
    int16_t& V(int n) { return engine.script.vars.at(static_cast<std::size_t>(n)); }
    uint16_t Pos() const { return engine.script.scriptPos; }

    p::Point Origin() const { return platform.ClientToScreen(engine.shell.mainWindow, {0, 0}); }
    // Moves the player's pointer to a client position.
    void PointAt(int32_t x, int32_t y) {
        platform.MouseMoveEvent({Origin().x + x, Origin().y + y});
        platform.DispatchAll();
    }
    p::Point Pointer() const {
        const p::Point at = platform.GetCursorPos();
        return {at.x - Origin().x, at.y - Origin().y};
    }
    const WindowRecord& Highlight() const { return engine.text.windows[kHighlightWindow]; }

    InputPlatform platform;
    Engine engine;
};

TEST_F(InputCommands, CursorCommandsWorkInClientCoordinates) {
    // The headless screen puts the client area's origin away from the screen's.
    ASSERT_NE(Origin().x, 0);
    EXPECT_TRUE(RunOne(Op::SetCursorImm, {100, 50}));
    EXPECT_EQ(Pointer(), (p::Point{100, 50}));
    EXPECT_EQ(Pos(), 6);

    V(3) = 300;
    V(4) = 7;
    EXPECT_TRUE(RunOne(Op::SetCursorVars, {3, 4}));
    EXPECT_EQ(Pointer(), (p::Point{300, 7}));

    PointAt(12, 345);
    EXPECT_TRUE(RunOne(Op::GetCursor, {8, 9}));
    EXPECT_EQ(V(8), 12);
    EXPECT_EQ(V(9), 345);
    EXPECT_EQ(Pos(), 6);
}

TEST_F(InputCommands, ConfineHoldsThePointerOneInFromTheFirstCornerOrReleasesIt) {
    struct Case {
        int x1, y1, x2, y2;
        std::optional<p::Rect> client;  // the clip less the client origin
    };
    const Case cases[] = {
        {10, 20, 300, 200, p::Rect{11, 21, 300, 200}},
        {0, 0, 640, 400, p::Rect{1, 1, 640, 400}},
        {-1, 0, 0, 0, std::nullopt},
        {-5, 30, 40, 50, std::nullopt},
    };
    for (bool fromVariables : {false, true}) {
        for (const Case& c : cases) {
            const p::Rect before{0, 0, 5, 5};
            platform.ClipCursor(&before);
            if (fromVariables) {
                V(1) = static_cast<int16_t>(c.x1);
                V(2) = static_cast<int16_t>(c.y1);
                V(3) = static_cast<int16_t>(c.x2);
                V(4) = static_cast<int16_t>(c.y2);
                EXPECT_TRUE(RunOne(Op::ConfineCursorVars, {1, 2, 3, 4}));
            } else {
                EXPECT_TRUE(RunOne(Op::ConfineCursor, {c.x1, c.y1, c.x2, c.y2}));
            }
            EXPECT_EQ(Pos(), 10);
            const std::optional<p::Rect> clip = platform.CursorClip();
            ASSERT_EQ(clip.has_value(), c.client.has_value()) << c.x1 << " " << fromVariables;
            if (!clip) continue;
            const p::Point o = Origin();
            EXPECT_EQ(*clip, (p::Rect{c.client->left + o.x, c.client->top + o.y, c.client->right + o.x,
                                      c.client->bottom + o.y}));
        }
    }
}

TEST_F(InputCommands, GetInputNowPollsTheKeysAndButtons) {
    struct Case {
        std::vector<int> keys;
        int16_t result;
    };
    const Case cases[] = {
        {{}, 0},
        {{p::VK_RETURN}, 2},
        {{'X'}, 2},
        {{p::VK_ESCAPE}, 1},
        {{p::VK_NUMPAD0}, 1},
        {{p::VK_SPACE, p::VK_ESCAPE}, 1},  // the cancel keys win
    };
    for (const Case& c : cases) {
        for (int key : c.keys) platform.KeyEvent(key, true);
        platform.DispatchAll();
        V(5) = -1;
        EXPECT_TRUE(RunOne(Op::GetInputNow, {5}));
        EXPECT_EQ(V(5), c.result);
        EXPECT_EQ(Pos(), 4);
        for (int key : c.keys) platform.KeyEvent(key, false);
        platform.DispatchAll();
        RunOne(Op::GetInputNow, {5});  // takes the pressed-since flags
    }
}

TEST_F(InputCommands, WaitButtonWaitsWithoutChangingAnythingUntilANewPress) {
    engine.shell.buttonState = 2;  // held from before the wait
    engine.shell.screenshotTaken = 1;
    EXPECT_TRUE(RunOne(Op::WaitButton, {7}));
    EXPECT_EQ(engine.shell.buttonState, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Step()) << "a wait lets the main loop sleep";
        EXPECT_EQ(Pos(), 0);
    }
    platform.ButtonEvent(false, true);  // the right button, over the window
    PointAt(10, 10);
    platform.ButtonEvent(false, true);
    platform.DispatchAll();
    EXPECT_TRUE(Step());
    EXPECT_EQ(V(7), 1);
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(engine.script.inputWaitPhase, 0);
    EXPECT_EQ(engine.shell.screenshotTaken, 0);
}

// ---- Selections ----

constexpr int kTable = 0x1000;
constexpr int kTarget = 0x0200;
constexpr int kIdle = 0x0100;  // a jump onto itself: the script waits there

class Selection : public InputCommands {
  protected:
    Selection() {
        // Two overlapping areas, 3 listed first, then the end of the table.
        PutWords(kTable, {3, 100, 100, 200, 150, 5, 150, 120, 300, 200, 0});
        Put(kIdle, ScriptWords()(Op::Jump, {kIdle}));
        Put(kTarget, ScriptWords()(Op::Jump, {kTarget}));
        // A page with a pattern, and frame tiles that draw.
        for (std::size_t i = 0; i < 640 * 400; ++i)
            engine.blocks.pageBlock[i] = static_cast<uint8_t>(i % 7 + 1);
        std::fill(engine.blocks.frameTileBlock.begin(), engine.blocks.frameTileBlock.end(), uint8_t{0x21});
    }

    void ArmAreas(int table = kTable) {
        engine.script.scriptPos = 0;
        Put(0, ScriptWords()(Op::ArmAreaSelect, {10, 11, table, kTarget})(Op::Jump, {kIdle}));
        Step();
        Step();
        ASSERT_EQ(Pos(), kIdle);
    }
    uint8_t PagePixel(int x, int y) const {
        return engine.blocks.pageBlock[static_cast<std::size_t>(y) * 640 + x];
    }
    static uint8_t Pattern(int x, int y) { return static_cast<uint8_t>((y * 640 + x) % 7 + 1); }
    bool RectShowsPattern(int x, int y, int w, int h) const {
        for (int yy = std::max(0, y); yy < std::min(400, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(640, x + w); ++xx)
                if (PagePixel(xx, yy) != Pattern(xx, yy)) return false;
        return true;
    }
};

TEST_F(Selection, TheFirstListedAreaUnderThePointerIsReportedAndHighlighted) {
    struct Case {
        int x, y;
        int16_t id;
        struct {
            int16_t x, y, width, height;
        } expected;  // record 16
    };
    const Case cases[] = {
        {160, 130, 3, {84, 84, 132, 82}},     // inside both: the first one
        {100, 100, 3, {84, 84, 132, 82}},     // the top-left corner is inside
        {200, 130, 5, {134, 104, 182, 112}},  // x2 of area 3 is outside it
        {299, 199, 5, {134, 104, 182, 112}},
        {300, 199, 0, {504, 400, 48, 48}},  // over none: parked below the visible rows
        {10, 10, 0, {504, 400, 48, 48}},
    };
    PointAt(1, 1);
    ArmAreas();
    for (const Case& c : cases) {
        PointAt(c.x, c.y);
        Step();
        EXPECT_EQ(V(10), c.id) << c.x << "," << c.y;
        EXPECT_EQ(Highlight().x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(Highlight().y, c.expected.y);
        EXPECT_EQ(Highlight().width, c.expected.width);
        EXPECT_EQ(Highlight().height, c.expected.height);
        EXPECT_EQ(Highlight().savedBackground.size(),
                  static_cast<std::size_t>(c.expected.width) * c.expected.height);
        EXPECT_EQ(engine.selection.highlightedId, c.id);
        EXPECT_EQ(engine.selection.mode, kSelectAreasShown);
    }
    EXPECT_EQ(Pos(), kIdle);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(Selection, MovingBetweenAreasRestoresTheOldFrameAndDrawsTheNew) {
    PointAt(110, 110);
    ArmAreas();
    EXPECT_EQ(V(10), 3);
    EXPECT_FALSE(RectShowsPattern(84, 84, 132, 82)) << "the frame around area 3 is drawn";
    PointAt(290, 190);
    Step();
    EXPECT_EQ(V(10), 5);
    // Area 3's frame is gone where area 5's does not cover it; area 5's is drawn.
    EXPECT_TRUE(RectShowsPattern(84, 84, 50, 82));
    EXPECT_FALSE(RectShowsPattern(134, 104, 182, 112));
    // Staying over the same area changes nothing and lets the loop sleep.
    EXPECT_FALSE(Step());
    EXPECT_FALSE(Step());
}

TEST_F(Selection, AClickEndsTheSelectionOnlyWhileNoTextIsBeingTyped) {
    PointAt(250, 180);
    const p::Rect confine{0, 0, 1000, 700};
    platform.ClipCursor(&confine);
    ArmAreas();
    engine.script.textPhase = 1;
    engine.shell.buttonState = 2;
    Step();
    EXPECT_EQ(Pos(), kIdle) << "not taken while the text is written";
    EXPECT_EQ(engine.selection.active, 1);
    engine.script.textPhase = 0;
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), kTarget);
    EXPECT_EQ(V(10), 5);
    EXPECT_EQ(V(11), 2);
    EXPECT_EQ(engine.selection.active, 0);
    EXPECT_EQ(engine.selection.mode, kSelectAreas);
    // The frame stays on the screen; its saved background is let go; the pointer is free.
    EXPECT_TRUE(Highlight().savedBackground.empty());
    EXPECT_FALSE(RectShowsPattern(134, 104, 182, 112));
    EXPECT_FALSE(platform.CursorClip().has_value());
}

TEST_F(Selection, CancelAlsoEndsAnAreaSelection) {
    PointAt(120, 140);
    ArmAreas();
    engine.shell.buttonState = 1;
    Step();
    EXPECT_EQ(Pos(), kTarget);
    EXPECT_EQ(V(11), 1);
    EXPECT_EQ(V(10), 3);
}

TEST_F(Selection, PositionModeStoresTheClickPositionWithoutAHighlight) {
    PointAt(100, 50);
    Put(0, ScriptWords()(Op::ArmClick, {20, 21, 22, kTarget})(Op::Jump, {kIdle}));
    Step();
    Step();
    EXPECT_FALSE(Step());
    EXPECT_EQ(Pos(), kIdle);
    platform.ButtonEvent(true, true);
    platform.DispatchAll();
    Step();
    EXPECT_EQ(Pos(), kTarget);
    EXPECT_EQ(V(20), 100);
    EXPECT_EQ(V(21), 50);
    EXPECT_EQ(V(22), 2);
    EXPECT_TRUE(Highlight().savedBackground.empty());
    EXPECT_TRUE(RectShowsPattern(0, 0, 640, 400));
}

TEST_F(Selection, ArmingClearsTheButtonAndIsIgnoredWhileArmed) {
    PointAt(120, 140);
    engine.shell.buttonState = 2;
    ArmAreas();
    EXPECT_EQ(engine.shell.buttonState, 0);
    // A second arming keeps the first selection's variables.
    engine.script.scriptPos = 0x300;
    Put(0x300, ScriptWords()(Op::ArmClick, {20, 21, 22, 0x400}));
    Step();
    EXPECT_EQ(engine.selection.mode, kSelectAreasShown);
    EXPECT_EQ(engine.selection.continuation, kTarget);
}

TEST_F(Selection, TheSwitchDisarmsAndRearmsWithTheStoredValues) {
    PointAt(120, 140);
    ArmAreas();
    engine.script.scriptPos = 0x300;
    Put(0x300, ScriptWords()(Op::SetArmed, {0x100})(Op::Jump, {0x304}));
    engine.shell.buttonState = 2;
    Step();  // the poll takes the click first: the selection fires
    EXPECT_EQ(Pos(), kTarget);

    ArmAreas();
    engine.script.scriptPos = 0x300;
    Step();  // low byte 0: disarmed
    EXPECT_EQ(engine.selection.active, 0);
    EXPECT_EQ(engine.shell.buttonState, 0);
    engine.shell.buttonState = 2;
    Step();
    EXPECT_EQ(Pos(), 0x304) << "a disarmed selection does not fire";
    EXPECT_FALSE(Highlight().savedBackground.empty()) << "the shown highlight stays";
    engine.script.scriptPos = 0x310;
    Put(0x310, ScriptWords()(Op::SetArmed, {1}));
    Step();
    engine.shell.buttonState = 2;
    Step();
    EXPECT_EQ(Pos(), kTarget);
    EXPECT_EQ(V(10), 3);
}

TEST_F(Selection, ATableWithoutItsEndStopsAtTheEndOfTheWorkBlock) {
    // The last whole record of the WorkBlock is an area the pointer is not over; nothing follows.
    const int last = static_cast<int>(kWorkBlockSize) - 10;
    PutWords(static_cast<std::size_t>(last), {9, 0, 0, 5, 5});
    PointAt(300, 300);
    ArmAreas(last);
    EXPECT_EQ(V(10), 0);
    EXPECT_EQ(Highlight().x, 504);
    // Over it, it is found.
    PointAt(2, 2);
    Step();
    EXPECT_EQ(V(10), 9);
    // A table that starts in the last bytes has no whole record: no area.
    ArmAreas(static_cast<int>(kWorkBlockSize) - 4);
    EXPECT_EQ(V(10), 9) << "armed again only once the first has ended";
    engine.shell.buttonState = 2;
    Step();
    ArmAreas(static_cast<int>(kWorkBlockSize) - 4);
    EXPECT_EQ(V(10), 0);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(Selection, AHighlightTheSystemCannotGiveIsAFatalError) {
    // An area 60000 pixels wide: its highlight's width wraps to a negative 16-bit number.
    PutWords(kTable, {4, -30000, 0, 30000, 400, 0});
    PointAt(20, 20);
    ArmAreas();
    EXPECT_EQ(V(10), 4);
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_EQ(platform.boxes[0].text, "MEMORY ALLOCATION ERROR(selector).");
    EXPECT_TRUE(platform.QuitPosted());
}

}  // namespace
}  // namespace tavro::test

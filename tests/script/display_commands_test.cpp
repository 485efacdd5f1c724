// The display and effect commands as a script runs them: what they do to the pages, the display surface,
// what the main window shows, the palette tables, and how the multi-pass ones spread over passes.

#include <gtest/gtest.h>

#include "support/colours.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/effects.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pixels.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "engine/shell/shell.h"
#include "engine/shell/windows.h"
#include "script/script_fixture.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace p = platform;

// The script tests' back end, with the player's mouse in reach.
class PointerPlatform : public RecordingPlatform {
  public:
    using Platform::ButtonEvent;
    using Platform::MouseMoveEvent;

    // Hands the waiting messages to the window procedures.
    void DispatchAll() {
        p::Message message;
        while (PeekMessage(message)) {
            if (message.message != p::WM_QUIT) DispatchMessage(message);
        }
    }
};

// Makes a directory current for as long as it lives, so that pictures are found there.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~InDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

// The colour entry i has at start-up here: (i, 255 - i, i / 2) as red, green, blue.
uint32_t StartColour(int i) {
    return static_cast<uint32_t>(i << 16 | (255 - i) << 8 | i / 2);
}

// An engine as far as start-up takes it before the first script step: the three blocks, the start-up
// palette and the main window with its surface and backdrop, shown and active.
class DisplayCommands : public ::testing::Test {
  protected:
    DisplayCommands() : cwd_(temp_.path()), engine(platform, false) {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.config.angou = 0;
        SetStartPalette();
        SizeMainWindow(engine, false);
        EXPECT_TRUE(CreateMainWindow(engine, p::SW_SHOWNORMAL));
        // The first paint: the window shows the cleared surface.
        platform.UpdateWindow(Main());
    }

    // What the default palette file gives at start-up, with the system's static colours at both ends.
    void SetStartPalette() {
        ScreenState& s = engine.screen;
        std::array<p::PaletteEntry, 256> system{};
        platform.GetSystemPaletteEntries(0, 256, system.data());
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = StartColour(i);
            const auto red = static_cast<uint8_t>(c >> 16);
            const auto green = static_cast<uint8_t>(c >> 8);
            const auto blue = static_cast<uint8_t>(c);
            s.targetPalette[i] = {blue, green, red, 0};
            if (i >= 10 && i < 246) {
                s.livePalette[i] = {red, green, blue, p::PC_RESERVED};
            } else {
                s.livePalette[i] = {system[i].red, system[i].green, system[i].blue, 0};
            }
            const p::PaletteEntry& e = s.livePalette[i];
            s.initialSurfaceColours[i] = {e.blue, e.green, e.red, 0};
        }
        s.creationPalette = s.livePalette;
        for (int i = 16; i < 32; ++i) s.surfaceColours[i] = s.initialSurfaceColours[i];
    }

    p::WindowId Main() const { return engine.shell.mainWindow; }
    p::WindowId Backdrop() const { return engine.shell.backdropWindow; }

    void Put(std::size_t at, const ScriptWords& words) {
        ASSERT_LE(at + words.size(), kWorkBlockSize);
        std::memcpy(engine.blocks.workBlock.data() + at, words.bytes().data(), words.size());
    }
    // A name operand's text starts one byte after the offset the operand gives.
    void PutName(std::size_t offset, std::string_view name) {
        std::memcpy(engine.blocks.workBlock.data() + offset + 1, name.data(), name.size());
        engine.blocks.workBlock[offset + 1 + name.size()] = 0;
    }
    // Puts one command at ScriptPos 0 and runs one step of it.
    bool RunOne(Op op, std::initializer_list<int> operands = {}) {
        engine.script.scriptPos = 0;
        Put(0, ScriptWords()(op, operands));
        return ScriptStep(engine);
    }
    bool Step() { return ScriptStep(engine); }
    uint16_t Pos() const { return engine.script.scriptPos; }
    int16_t& V(int n) { return engine.script.vars.at(static_cast<std::size_t>(n)); }

    uint8_t& Pixel(int page, int x, int y) {
        return engine.blocks.pageBlock.at(static_cast<std::size_t>(page) * kPageBytes +
                                          static_cast<std::size_t>(y) * kPitch + x);
    }
    uint8_t& SurfacePixel(int x, int y) {
        return engine.screen.displaySurface->pixels.at(static_cast<std::size_t>(y) * kPitch + x);
    }
    // The index the main window shows at (x, y) of its client area.
    uint8_t Shown(int x, int y) const { return ShownBy(Main(), x, y); }
    uint8_t ShownBy(p::WindowId window, int x, int y) const {
        p::Size size;
        const std::vector<uint8_t> shown = platform.ShownIndices(window, &size);
        return shown.at(static_cast<std::size_t>(y) * size.width + x);
    }
    // The colour the screen shows for an index.
    uint32_t ShownColour(int index) const { return platform.ShownColours(Main()).at(index); }

    // Fills a page with a pattern that tells its pixels apart.
    void Paint(int page, uint8_t seed) {
        for (int y = 0; y < kPageRows; ++y) {
            for (int x = 0; x < kPitch; ++x) Pixel(page, x, y) = static_cast<uint8_t>(seed + x + 3 * y);
        }
    }
    std::vector<uint8_t> PageBytes(int page) const {
        auto start = engine.blocks.pageBlock.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes;
        return {start, start + kPageBytes};
    }
    bool Quit() { return platform.QuitPosted(); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : platform.boxes) texts.push_back(box.text);
        return texts;
    }

    TempDir temp_;
    InDirectory cwd_;
    PointerPlatform platform;
    Engine engine;
};

// ---- Rectangle copies and fills ----

struct CopyCase {
    const char* label;
    Op op;
    bool transparent;
    bool fromVariables;
};

class RectangleCopies : public DisplayCommands, public ::testing::WithParamInterface<CopyCase> {
  protected:
    // Runs the command with the eight operands, as immediates or through variables 100-107.
    bool Copy(std::array<int, 8> w) {
        const CopyCase& c = GetParam();
        if (!c.fromVariables) {
            return RunOne(c.op, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]});
        }
        for (int i = 0; i < 8; ++i) V(100 + i) = static_cast<int16_t>(w[static_cast<std::size_t>(i)]);
        return RunOne(c.op, {100, 101, 102, 103, 104, 105, 106, 107});
    }
};

TEST_P(RectangleCopies, CopyTheRectangleInUnitsOf8AndPresentTheShownPage) {
    Paint(1, 1);
    Paint(0, 100);
    const std::vector<uint8_t> before = PageBytes(0);
    // 24 x 20 pixels from (16, 10) of page 1 to (40, 30) of page 0.
    EXPECT_TRUE(Copy({1, 2, 10, 3, 20, 0, 5, 30}));
    EXPECT_EQ(Pos(), 18);
    const bool transparent = GetParam().transparent;
    for (int y = 0; y < kPageRows; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            const bool inside = x >= 40 && x < 64 && y >= 30 && y < 50;
            const uint8_t source = inside ? Pixel(1, x - 24, y - 20) : 0;
            const uint8_t old = before[static_cast<std::size_t>(y) * kPitch + x];
            const uint8_t expected = !inside ? old : transparent && (source & 15) == 0 ? old : source;
            ASSERT_EQ(Pixel(0, x, y), expected) << x << "," << y;
        }
    }
    // Only the destination rectangle reached the screen.
    EXPECT_EQ(Shown(40, 30), Pixel(0, 40, 30));
    EXPECT_EQ(Shown(63, 49), Pixel(0, 63, 49));
    EXPECT_EQ(Shown(39, 30), 0);
    EXPECT_EQ(Shown(64, 49), 0);
}

TEST_P(RectangleCopies, SkipSourceIndicesWithLowBitsZeroOnlyWhenTransparent) {
    const std::array<uint8_t, 8> source = {0, 16, 32, 33, 5, 240, 241, 17};
    for (int x = 0; x < 8; ++x) Pixel(1, x, 0) = source[static_cast<std::size_t>(x)];
    for (int x = 0; x < 8; ++x) Pixel(0, 80 + x, 7) = 99;
    Copy({1, 0, 0, 1, 1, 0, 10, 7});
    for (int x = 0; x < 8; ++x) {
        const uint8_t s = source[static_cast<std::size_t>(x)];
        const uint8_t expected = GetParam().transparent && (s & 15) == 0 ? 99 : s;
        EXPECT_EQ(Pixel(0, 80 + x, 7), expected) << "index " << int{s};
    }
}

TEST_P(RectangleCopies, WriteTheSurfaceForPage3AndPresentNothing) {
    Paint(1, 7);
    Copy({1, 0, 0, 2, 4, 3, 4, 444});
    Copy({1, 0, 0, 2, 4, 3, 1, 2});
    for (int x = 0; x < 16; ++x) {
        if (GetParam().transparent && (Pixel(1, x, 3) & 15) == 0) continue;
        EXPECT_EQ(SurfacePixel(32 + x, 447), Pixel(1, x, 3));
        EXPECT_EQ(SurfacePixel(8 + x, 5), Pixel(1, x, 3));
    }
    // The window shows the surface as it was painted last; the next repaint shows the copy.
    EXPECT_EQ(Shown(8, 5), 0);
    EXPECT_EQ(Shown(9, 5), 0);
    const std::vector<uint8_t> page0 = PageBytes(0);
    EXPECT_EQ(std::count(page0.begin(), page0.end(), 0), static_cast<long>(kPageBytes));
}

TEST_P(RectangleCopies, TakePageNumbersOtherThan0And1AsPage2) {
    Paint(2, 50);
    // Source page 7 is page 2, destination page 9 is page 2 as well.
    Copy({7, 0, 0, 1, 1, 9, 1, 1});
    for (int x = 0; x < 8; ++x) {
        if (GetParam().transparent && (Pixel(2, x, 0) & 15) == 0) continue;
        EXPECT_EQ(Pixel(2, 8 + x, 1), Pixel(2, x, 0));
    }
    EXPECT_EQ(Pixel(0, 8, 1), 0);
    EXPECT_EQ(Pixel(1, 8, 1), 0);
}

TEST_P(RectangleCopies, ClipWhatLeavesThePages) {
    Paint(1, 3);
    // From x 632 a width of 16 pixels leaves the page after 8; 0xFFFF units of 8 wrap to x 65528.
    Copy({1, 79, 396, 2, 10, 0, 79, 396});
    Copy({1, 0, 0, 40, 40, 0, 0xFFFF, 0xFFFF});
    Copy({1, 0xFFFF, 0, 0x7FFF, 0x7FFF, 0, 0, 0});
    EXPECT_EQ(Pixel(0, 632, 396), Pixel(1, 632, 396));
    EXPECT_EQ(Pixel(0, 639, 399), Pixel(1, 639, 399));
    EXPECT_EQ(Pixel(0, 631, 396), 0);
    EXPECT_EQ(Pixel(0, 0, 0), 0);
    EXPECT_EQ(Pos(), 18);
    EXPECT_TRUE(platform.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    All, RectangleCopies,
    ::testing::Values(CopyCase{"CopyRect", Op::CopyRect, false, false},
                      CopyCase{"CopyRectVars", Op::CopyRectVars, false, true},
                      CopyCase{"CopyRectTransparent", Op::CopyRectTransparent, true, false},
                      CopyCase{"CopyRectTransparentVars", Op::CopyRectTransparentVars, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DisplayCommands, CopyIntoAPageNotShownPresentsNothing) {
    Paint(1, 9);
    EXPECT_TRUE(RunOne(Op::CopyRect, {1, 0, 0, 4, 4, 2, 0, 0}));
    EXPECT_EQ(Pixel(2, 5, 3), Pixel(1, 5, 3));
    EXPECT_EQ(SurfacePixel(5, 3), 0);
}

TEST_F(DisplayCommands, FillRectUsesIndex16AndPresentsOnlyTheShownPage) {
    EXPECT_TRUE(RunOne(Op::FillRect, {0, 2, 5, 3, 4}));
    EXPECT_EQ(Pos(), 12);
    EXPECT_EQ(Pixel(0, 16, 5), 16);
    EXPECT_EQ(Pixel(0, 39, 8), 16);
    EXPECT_EQ(Pixel(0, 40, 8), 0);
    EXPECT_EQ(Pixel(0, 16, 9), 0);
    EXPECT_EQ(Shown(39, 8), 16);
    // Page 1 is filled but not presented.
    RunOne(Op::FillRect, {1, 0, 0, 1, 1});
    EXPECT_EQ(Pixel(1, 7, 0), 16);
    EXPECT_EQ(Shown(7, 0), 0);
    // Page 5 is page 0, but it is not the shown page's number: nothing is presented.
    RunOne(Op::FillRect, {5, 70, 0, 1, 1});
    EXPECT_EQ(Pixel(0, 560, 0), 16);
    EXPECT_EQ(Shown(560, 0), 0);
}

TEST_F(DisplayCommands, ClearPageFillsTheShownPageWithIndex17) {
    Paint(0, 4);
    V(1) = 1;
    RunOne(Op::ShowPage, {1});
    EXPECT_TRUE(RunOne(Op::ClearPage));
    EXPECT_EQ(Pos(), 2);
    const std::vector<uint8_t> page1 = PageBytes(1);
    EXPECT_EQ(std::count(page1.begin(), page1.end(), 17), static_cast<long>(kPageBytes));
    EXPECT_EQ(Pixel(0, 10, 10), static_cast<uint8_t>(4 + 10 + 30));
    EXPECT_EQ(Shown(639, 399), 17);
}

// ---- The shown page ----

TEST_F(DisplayCommands, ShowPageShowsTheVariablesPageAndGetShownPageReadsIt) {
    Paint(1, 20);
    V(5) = 1;
    EXPECT_TRUE(RunOne(Op::ShowPage, {5}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(engine.screen.shownPage, 1);
    EXPECT_EQ(Shown(100, 200), Pixel(1, 100, 200));
    EXPECT_TRUE(RunOne(Op::GetShownPage, {6}));
    EXPECT_EQ(V(6), 1);

    // Any number but 1 and 2 shows page 0, and is kept as given.
    Paint(0, 70);
    V(5) = 7;
    RunOne(Op::ShowPage, {5});
    EXPECT_EQ(Shown(100, 200), Pixel(0, 100, 200));
    RunOne(Op::GetShownPage, {6});
    EXPECT_EQ(V(6), 7);
}

TEST_F(DisplayCommands, ShowShiftedMovesTheShownPictureWithWrapAroundUntilTheNextPresent) {
    Paint(0, 0);
    V(1) = 0;
    V(2) = 1;
    EXPECT_TRUE(RunOne(Op::ShowShifted, {1, 2}));
    EXPECT_EQ(Pos(), 6);
    // Up one row: the first row is at the bottom.
    EXPECT_EQ(Shown(3, 0), Pixel(0, 3, 1));
    EXPECT_EQ(Shown(3, 398), Pixel(0, 3, 399));
    EXPECT_EQ(Shown(3, 399), Pixel(0, 3, 0));
    // Left 16 pixels: the row's first 16 pixels come in at the right of the row above.
    V(1) = 1;
    V(2) = 0;
    RunOne(Op::ShowShifted, {1, 2});
    EXPECT_EQ(Shown(0, 5), Pixel(0, 16, 5));
    EXPECT_EQ(Shown(624, 4), Pixel(0, 0, 5));
    EXPECT_EQ(Shown(624, 399), Pixel(0, 0, 0));
    // The pages keep their pixels: showing the page again takes the shift away.
    V(3) = 0;
    RunOne(Op::ShowPage, {3});
    EXPECT_EQ(Shown(0, 5), Pixel(0, 0, 5));
    EXPECT_EQ(Shown(3, 399), Pixel(0, 3, 399));
}

// ---- Text colours ----

TEST_F(DisplayCommands, SetTextColourMakesFourBitLevelsVisibleAtOnce) {
    struct Case {
        int entry;
        int red, green, blue;
        uint32_t expected;
    };
    for (const Case& c : {Case{3, 15, 15, 15, Rgb(255, 255, 254)}, Case{0, 8, 0, 4, Rgb(128, 0, 64)},
                          Case{15, 16, 1, 31, Rgb(0, 16, 254)}}) {
        V(10) = static_cast<int16_t>(c.entry);
        V(11) = static_cast<int16_t>(c.red);
        V(12) = static_cast<int16_t>(c.green);
        V(13) = static_cast<int16_t>(c.blue);
        EXPECT_TRUE(RunOne(Op::SetTextColour, {10, 11, 12, 13}));
        EXPECT_EQ(Pos(), 10);
        const int index = 16 + c.entry;
        EXPECT_EQ(Rgb(engine.screen.targetPalette[index]), c.expected) << index;
        EXPECT_EQ(ShownColour(index), c.expected) << index;
    }
}

TEST_F(DisplayCommands, ApplyTextColoursShowsTheTargetsOfEntries16To31) {
    for (int i = 0; i < 32; ++i) engine.screen.targetPalette[i] = {9, 8, 7, 0};
    EXPECT_TRUE(RunOne(Op::ApplyTextColours, {12345}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(ShownColour(16), Rgb(7, 8, 9));
    EXPECT_EQ(ShownColour(31), Rgb(7, 8, 9));
    EXPECT_EQ(ShownColour(15), StartColour(15));
    EXPECT_EQ(ShownColour(32), StartColour(32));
}

TEST_F(DisplayCommands, ToggleFadeEntryFlipsOneMaskByte) {
    EXPECT_TRUE(RunOne(Op::ToggleFadeEntry, {3}));
    EXPECT_EQ(Pos(), 4);
    std::array<uint8_t, 16> expected;
    expected.fill(1);
    expected[3] = 0;
    EXPECT_EQ(engine.screen.fadeMask, expected);
    RunOne(Op::ToggleFadeEntry, {3});
    RunOne(Op::ToggleFadeEntry, {16});
    expected[3] = 1;
    EXPECT_EQ(engine.screen.fadeMask, expected);
}

// ---- Fades ----

// Runs a fade command at ScriptPos 0, crediting one tick before every pass that waits for one. Returns
// the passes it took, the ticks credited and how many passes reported no change.
struct FadeRun {
    int passes = 0;
    int ticks = 0;
    int unchanged = 0;
};

class Fades : public DisplayCommands {
  protected:
    FadeRun RunFade(Op op, int direction, int ticksPerStep,
                    const std::function<void(int pass)>& afterPass = nullptr) {
        FadeRun run;
        engine.script.scriptPos = 0;
        Put(0, ScriptWords()(op, {direction, ticksPerStep}));
        while (Pos() == 0 && run.passes < 1000) {
            // Only the steps wait for ticks.
            if (engine.script.fadePhase == 1) {
                ++engine.shell.ticks.effectTicks;
                ++run.ticks;
            }
            if (!Step()) ++run.unchanged;
            ++run.passes;
            if (afterPass) afterPass(run.passes);
        }
        return run;
    }
    uint32_t Live(int entry) const { return Rgb(engine.screen.livePalette[entry]); }
};

TEST_F(Fades, FadeInWithTwoTicksAStepTakes34TicksAndTwoPasses) {
    std::vector<uint8_t> phases;
    const FadeRun run = RunFade(Op::FadeIn, 0, 2, [&](int) { phases.push_back(engine.script.fadePhase); });
    EXPECT_EQ(Pos(), 6);
    EXPECT_EQ(run.ticks, 34);
    EXPECT_EQ(run.passes, 36);
    // Every other pass between the steps only waits.
    EXPECT_EQ(run.unchanged, 17);
    ASSERT_EQ(phases.size(), 36u);
    EXPECT_EQ(phases.front(), 1);
    EXPECT_EQ(phases[33], 1);
    EXPECT_EQ(phases[34], 2);
    EXPECT_EQ(phases.back(), 0);
}

TEST_F(Fades, FadeInStartsMaskedEntriesAtTheirEndColourAndEndsWithEveryTarget) {
    ScreenState& s = engine.screen;
    RunOne(Op::ToggleFadeEntry, {3});
    // Entry 19 is not masked: it keeps its colour during the steps however far its target is.
    s.targetPalette[19] = {200, 100, 50, 0};
    s.targetPalette[20] = {10, 20, 30, 0};
    const uint32_t before19 = Live(19);
    FadeRun run = RunFade(Op::FadeIn, 1, 0, [&](int pass) {
        if (pass == 1) {
            EXPECT_EQ(Live(16), Rgb(LightTextColours[0]));
            EXPECT_EQ(ShownColour(20), Rgb(LightTextColours[4]));
        }
        if (pass <= 18) {
            EXPECT_EQ(ShownColour(19), before19) << pass;
        }
        if (pass == 2) {
            EXPECT_EQ(Live(20), Rgb(LightTextColours[4].red - 16, LightTextColours[4].green - 16,
                                    LightTextColours[4].blue - 16));
        }
    });
    EXPECT_EQ(run.passes, 19);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(ShownColour(i), Rgb(s.targetPalette[i])) << i;
    EXPECT_EQ(ShownColour(19), Rgb(50, 100, 200));
}

TEST_F(Fades, FadeOutBringsMaskedEntriesToTheirEndColourAndLeavesTheOthers) {
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        SetStartPalette();
        ApplyPalette(engine, 16, 16);
        engine.screen.fadeMask.fill(1);
        engine.screen.fadeMask[5] = 0;
        RunFade(Op::FadeOut, direction, 1);
        EXPECT_EQ(Pos(), 6);
        const auto& ends = direction == 0 ? DarkTextColours : LightTextColours;
        for (int i = 16; i < 32; ++i) {
            const uint32_t expected = i == 21 ? StartColour(21) : Rgb(ends[static_cast<std::size_t>(i - 16)]);
            EXPECT_EQ(ShownColour(i), expected) << i;
            EXPECT_EQ(Live(i), expected) << i;
        }
        // Nothing else changed.
        EXPECT_EQ(ShownColour(32), StartColour(32));
        EXPECT_EQ(ShownColour(15), StartColour(15));
    }
}

TEST_F(Fades, CaptureTheMouseSoThatClicksBesideTheGameReachIt) {
    // Full screen puts the backdrop under every point of the screen but the game's.
    RunOne(Op::SetFullScreen, {1});
    platform.MouseMoveEvent({5, 5});
    platform.DispatchAll();

    std::vector<uint16_t> buttons;
    RunFade(Op::FadeOut, 0, 1, [&](int pass) {
        if (pass != 5) return;
        EXPECT_EQ(platform.GetCapture(), Main());
        platform.ButtonEvent(true, true);
        platform.DispatchAll();
        buttons.push_back(engine.shell.buttonState);
        platform.ButtonEvent(true, false);
        platform.DispatchAll();
    });
    EXPECT_EQ(buttons, std::vector<uint16_t>{2});
    EXPECT_EQ(platform.GetCapture(), 0u);
    // Once the fade is over the click beside the game goes to the backdrop.
    platform.ButtonEvent(true, true);
    platform.DispatchAll();
    EXPECT_EQ(engine.shell.buttonState, 0);
}

// ---- Dissolve ----

class Dissolves : public DisplayCommands {
  protected:
    // Pattern cells in the top rows of page 1: cell j copies column j of every group of 8.
    void BuildCells(int set, int count) {
        for (int j = 0; j < count; ++j) {
            for (int r = 0; r < 8; ++r) {
                for (int k = 0; k < 8; ++k) Pixel(1, 8 * j + k, r) = k == j ? 1 : 2;
            }
        }
        LoadPatternSet(engine, static_cast<uint16_t>(set), static_cast<uint16_t>(count));
    }
    // The source: 32 x 16 pixels at (0, 0) of page 1, over the pattern picture once its cells are built.
    void PaintSource() {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) Pixel(1, x, y) = static_cast<uint8_t>(100 + x % 8 + 8 * y);
        }
    }
    // Columns of each group of 8 of the destination at (64, 100) of page 0 that hold the source.
    std::string CopiedColumns() {
        std::string columns;
        for (int x = 0; x < 8; ++x) {
            bool copied = true;
            for (int y = 0; y < 16; ++y) {
                for (int g = 0; g < 4; ++g)
                    copied = copied && Pixel(0, 64 + 8 * g + x, 100 + y) == Pixel(1, 8 * g + x, y);
            }
            columns += copied ? '#' : '.';
        }
        return columns;
    }
};

TEST_F(Dissolves, ASetWhoseCountIs3DrawsFourFramesEachW8TicksApart) {
    // Cell 3 is built but not counted: the last frame uses it all the same.
    BuildCells(0, 5);
    LoadPatternSet(engine, 0, 3);
    PaintSource();
    Put(0, ScriptWords()(Op::Dissolve, {0, 0, 4, 16, 8, 100, 0, 3}));
    std::vector<std::string> frames;
    std::vector<bool> changed;
    int passes = 0;
    while (Pos() == 0 && passes < 100) {
        if (passes > 0) ++engine.shell.ticks.waitTicks;
        changed.push_back(Step());
        ++passes;
        if (frames.empty() || frames.back() != CopiedColumns()) frames.push_back(CopiedColumns());
    }
    EXPECT_EQ(Pos(), 18);
    EXPECT_EQ(frames, (std::vector<std::string>{"........", "#.......", "##......", "###.....", "####...."}));
    // The first pass starts the wait; then each frame comes 3 ticks after the previous one. The pass that
    // finds the frames counted out moves the phase on while it waits.
    EXPECT_EQ(passes, 13);
    const std::vector<bool> expected = {true,  false, false, true, false, false, true,
                                        false, false, true,  true, false, true};
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(engine.script.dissolvePhase, 0);
    EXPECT_EQ(engine.script.waitPhase, 0);
    // The frames were presented as they were drawn.
    EXPECT_EQ(Shown(64, 100), Pixel(0, 64, 100));
    EXPECT_EQ(Shown(67, 115), Pixel(0, 67, 115));
}

TEST_F(Dissolves, ASetOfCount0MakesOneStepWithCell0) {
    BuildCells(1, 1);
    LoadPatternSet(engine, 1, 0);
    PaintSource();
    Put(0, ScriptWords()(Op::Dissolve, {0, 0, 4, 16, 8, 100, 1, 0}));
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    EXPECT_EQ(Pos(), 18);
    EXPECT_EQ(CopiedColumns(), "#.......");
}

// ---- Message windows ----

class MessageWindows : public DisplayCommands {
  protected:
    MessageWindows() {
        // Frame styles in the top 48 rows of page 1: tile t of style k is filled with 16 * k + t + 1,
        // except that index 16 * k (transparent) marks the centre of every tile.
        for (int k = 0; k < 8; ++k) {
            for (int t = 0; t < 9; ++t) {
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
                        Pixel(1, 48 * k + 16 * (t % 3) + x, 16 * (t / 3) + y) =
                            static_cast<uint8_t>(centre ? 16 * k : 16 * k + t + 1);
                    }
                }
            }
        }
        EXPECT_TRUE(RunOne(Op::CaptureFrameStyles));
        EXPECT_EQ(Pos(), 2);
        Paint(0, 3);
        before_ = PageBytes(0);
    }
    uint8_t Before(int x, int y) const { return before_.at(static_cast<std::size_t>(y) * kPitch + x); }
    // The tile the frame of a window at (x, y) of w x h pixels has at (px, py).
    static int TileAt(int x, int y, int w, int h, int px, int py) {
        const int col = (px - x) / 16;
        const int row = (py - y) / 16;
        const int across = col == 0 ? 0 : col == w / 16 - 1 ? 2 : 1;
        const int down = row == 0 ? 0 : row == h / 16 - 1 ? 6 : 3;
        return down + across;
    }
    const WindowRecord& Record(int n) const { return engine.text.windows.at(static_cast<std::size_t>(n)); }

    std::vector<uint8_t> before_;
};

TEST_F(MessageWindows, OpenSavesTheAreaAndDrawsTheOpaqueFrame) {
    // Window 2 at (32, 48), 64 x 48 pixels, style 3.
    EXPECT_TRUE(RunOne(Op::OpenWindow, {2, 2, 3, 4, 3, 3}));
    EXPECT_EQ(Pos(), 14);
    const WindowRecord& w = Record(2);
    EXPECT_EQ(w.x, 32);
    EXPECT_EQ(w.y, 48);
    EXPECT_EQ(w.width, 64);
    EXPECT_EQ(w.height, 48);
    EXPECT_EQ(w.frameMode, 0);
    EXPECT_EQ(w.frameStyle, 3);
    ASSERT_EQ(w.savedBackground.size(), 64u * 48u);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(w.savedBackground[static_cast<std::size_t>(y) * 64 + x], Before(32 + x, 48 + y));
            const int tile = TileAt(32, 48, 64, 48, 32 + x, 48 + y);
            const bool centre = x % 16 >= 6 && x % 16 < 10 && y % 16 >= 6 && y % 16 < 10;
            // Style 3 is tile set 2; opaque tiles write their transparent indices too.
            ASSERT_EQ(Pixel(0, 32 + x, 48 + y), centre ? 32 : 32 + tile + 1) << x << "," << y;
        }
    }
    EXPECT_EQ(Pixel(0, 31, 48), Before(31, 48));
    EXPECT_EQ(Pixel(0, 96, 95), Before(96, 95));
    EXPECT_EQ(Shown(40, 50), Pixel(0, 40, 50));
    EXPECT_EQ(w.cursorX, 48);
    EXPECT_EQ(w.cursorY, 64);
}

TEST_F(MessageWindows, AnOperandOf8OrMoreOpensTheWindowWithTheTransparentFrameOnce) {
    EXPECT_TRUE(RunOne(Op::OpenWindow, {9, 1, 1, 3, 3, 2}));
    const WindowRecord& w = Record(1);
    EXPECT_EQ(w.frameMode, 1);
    // Style 2 in frame mode 1 is tile set 5, drawn transparently: the tiles' centres keep the picture.
    EXPECT_EQ(Pixel(0, 16, 16), 5 * 16 + 1);
    EXPECT_EQ(Pixel(0, 16 + 7, 16 + 7), Before(16 + 7, 16 + 7));
    EXPECT_EQ(Pixel(0, 16 + 16 + 7, 16 + 16 + 3), 5 * 16 + 4 + 1);

    // A second open of window 1 changes nothing.
    const std::vector<uint8_t> page = PageBytes(0);
    const std::vector<uint8_t> saved = w.savedBackground;
    EXPECT_TRUE(RunOne(Op::OpenWindow, {1, 10, 10, 4, 4, 1}));
    EXPECT_EQ(Pos(), 14);
    EXPECT_EQ(w.x, 16);
    EXPECT_EQ(w.width, 48);
    EXPECT_EQ(w.frameMode, 1);
    EXPECT_EQ(w.frameStyle, 2);
    EXPECT_EQ(w.savedBackground, saved);
    EXPECT_EQ(PageBytes(0), page);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(MessageWindows, ClearPutsTheSavedAreaBackAndDrawsTheFrameAgain) {
    RunOne(Op::OpenWindow, {0, 2, 2, 4, 4, 0});
    const std::vector<uint8_t> opened = PageBytes(0);
    // Style 0 has no frame: the area is as it was.
    EXPECT_EQ(opened, before_);
    RunOne(Op::FillRect, {0, 5, 40, 2, 8});
    EXPECT_TRUE(RunOne(Op::ClearWindow, {8}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(PageBytes(0), before_);

    RunOne(Op::OpenWindow, {12, 10, 10, 5, 4, 3});
    const std::vector<uint8_t> framed = PageBytes(0);
    RunOne(Op::FillRect, {0, 21, 165, 4, 20});
    RunOne(Op::ClearWindow, {4});
    EXPECT_EQ(PageBytes(0), framed);
    EXPECT_EQ(Shown(170, 170), Pixel(0, 170, 170));
}

TEST_F(MessageWindows, CloseRestoresTheAreaAndOnlyAnOpenWindowCloses) {
    RunOne(Op::OpenWindow, {5, 30, 20, 6, 3, 8});
    RunOne(Op::OpenWindow, {6, 31, 21, 4, 4, 1});
    EXPECT_NE(PageBytes(0), before_);
    // Closed in the reverse order, each puts back what it saved.
    EXPECT_TRUE(RunOne(Op::CloseWindow, {6}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_TRUE(RunOne(Op::CloseWindow, {13}));
    EXPECT_EQ(PageBytes(0), before_);
    EXPECT_TRUE(Record(5).savedBackground.empty());
    EXPECT_TRUE(Record(6).savedBackground.empty());
    EXPECT_EQ(Shown(500, 330), Before(500, 330));

    // Closing a closed window does nothing.
    EXPECT_TRUE(RunOne(Op::CloseWindow, {5}));
    EXPECT_EQ(PageBytes(0), before_);
    EXPECT_TRUE(platform.boxes.empty());
}

struct WindowFailure {
    const char* label;
    std::vector<int> open;  // the operands of OpenWindow; empty: none
    int clear;              // the operand of ClearWindow; -1: none
    std::string message;
};

class WindowFailures : public MessageWindows, public ::testing::WithParamInterface<WindowFailure> {};

TEST_P(WindowFailures, ReportTheBlockThatCannotBeHadAndLeaveTheWindowClosed) {
    const WindowFailure& c = GetParam();
    int window = c.clear;
    if (!c.open.empty()) {
        EXPECT_TRUE(
            RunOne(Op::OpenWindow, {c.open[0], c.open[1], c.open[2], c.open[3], c.open[4], c.open[5]}));
        window = c.open[0];
    }
    if (c.clear >= 0) {
        EXPECT_TRUE(RunOne(Op::ClearWindow, {c.clear}));
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(Quit());
    EXPECT_TRUE(Record(window & 7).savedBackground.empty());
    EXPECT_EQ(PageBytes(0), before_);
}

INSTANTIATE_TEST_SUITE_P(
    All, WindowFailures,
    ::testing::Values(
        // 32000 x 32000 bytes is more than the largest block; 16 x 0xFFF wraps to -16 pixels.
        WindowFailure{"TooLarge", {1, 0, 0, 2000, 2000, 1}, -1, "MEMORY ALLOCATION ERROR(open_window)."},
        WindowFailure{"NegativeSize", {2, 0, 0, 0xFFF, 3, 1}, -1, "MEMORY ALLOCATION ERROR(open_window)."},
        // An empty block cannot be locked.
        WindowFailure{"NoPixels", {4, 3, 3, 0, 3, 1}, -1, "MEMORY ALLOCATION ERROR(WriteWin)."},
        WindowFailure{"ClearOfAClosedWindow", {}, 11, "MEMORY ALLOCATION ERROR(WriteWin)."}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Pictures ----

// A BMP picture as the engine reads it: colour table entry i is (i ^ 0x33, i, 255 - i) as red, green,
// blue; rows in file order.
std::string BmpFile(uint16_t width, int16_t height, const std::vector<uint8_t>& rows) {
    std::string out(1078, '\0');
    out[0] = 'B';
    out[1] = 'M';
    out[18] = static_cast<char>(width & 0xFF);
    out[19] = static_cast<char>(width >> 8);
    out[22] = static_cast<char>(static_cast<uint16_t>(height) & 0xFF);
    out[23] = static_cast<char>(static_cast<uint16_t>(height) >> 8);
    for (int i = 0; i < 256; ++i) {
        out[static_cast<std::size_t>(54 + 4 * i)] = static_cast<char>(255 - i);
        out[static_cast<std::size_t>(55 + 4 * i)] = static_cast<char>(i);
        out[static_cast<std::size_t>(56 + 4 * i)] = static_cast<char>(i ^ 0x33);
    }
    out.append(rows.begin(), rows.end());
    return out;
}

uint32_t BmpFileColour(int i) {
    return Rgb(static_cast<uint8_t>(i ^ 0x33), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i));
}

class Pictures : public DisplayCommands {
  protected:
    // LoadImage at ScriptPos 0 with its name at offset 0x100.
    bool Load(int x, int y, int mode, int page, std::string_view name, int transparent = 0, int bank = 0) {
        PutName(0x100, name);
        return RunOne(Op::LoadImage, {x, y, mode, page, 0x100, transparent, bank});
    }
};

TEST_F(Pictures, ABmpInMode3IntoTheShownPageShowsItsColoursAndPresentsItsRectangle) {
    std::vector<uint8_t> rows(16 * 4);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(40 + i);
    WriteFile(temp_ / "pic.bmp", BmpFile(16, 4, rows));
    // Drawn into page 0 beside the picture without being presented.
    Pixel(0, 99, 50) = 7;
    EXPECT_TRUE(Load(100, 50, 3, 0, "pic.bmp"));
    EXPECT_EQ(Pos(), 16);
    // Bottom row first in the file.
    EXPECT_EQ(Pixel(0, 100, 53), 40);
    EXPECT_EQ(Pixel(0, 100, 50), 40 + 48);
    EXPECT_EQ(Shown(115, 50), 40 + 63);
    EXPECT_EQ(Shown(99, 50), 0);
    for (int i : {10, 40, 245}) EXPECT_EQ(ShownColour(i), BmpFileColour(i)) << i;
    for (int i : {9, 246}) EXPECT_NE(ShownColour(i), BmpFileColour(i)) << i;
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(Pictures, ABmpInMode2KeepsItsColoursForLater) {
    WriteFile(temp_ / "pic.bmp", BmpFile(8, -2, std::vector<uint8_t>(16, 77)));
    EXPECT_TRUE(Load(0, 0, 2, 1, "pic.bmp"));
    EXPECT_EQ(Pixel(1, 7, 1), 77);
    EXPECT_EQ(Shown(7, 1), 0);
    EXPECT_EQ(Rgb(engine.screen.targetPalette[77]), BmpFileColour(77));
    EXPECT_EQ(ShownColour(77), StartColour(77));
}

TEST_F(Pictures, ACompressedPictureGoesIntoItsBankTransparentlyOrNot) {
    // 4 x 1 pixels without the magic: colours 0, 15, 0, 15, every palette byte 0x70.
    std::string pi = {0, 4, 0, 1};
    pi.append(48, '\x70');
    // The first unit: colour 0 after 0 is entry 0 (1 0), colour 15 after 0 is entry 1 (1 1); then a copy
    // of two units from before the picture (0 0, length 1 0 0).
    pi.push_back(static_cast<char>(0b10110010));
    pi.push_back(0);
    WriteFile(temp_ / "four.g", pi);
    for (int x = 200; x < 204; ++x) Pixel(0, x, 10) = 5;
    EXPECT_TRUE(Load(200, 10, 1, 0, "four.g", 1, 2));
    EXPECT_EQ(Pos(), 16);
    EXPECT_EQ(Pixel(0, 200, 10), 5);
    EXPECT_EQ(Pixel(0, 201, 10), 47);
    EXPECT_EQ(Pixel(0, 202, 10), 5);
    EXPECT_EQ(Pixel(0, 203, 10), 47);
    EXPECT_EQ(Shown(203, 10), 47);
    // 0x70 is level 7: 7 * 16 + 1, nudged per colour.
    EXPECT_EQ(ShownColour(32), Rgb(113, 113, 114));
    EXPECT_EQ(ShownColour(47), Rgb(113, 114, 112));

    EXPECT_TRUE(Load(200, 10, 0, 0, "four.g", 0, 3));
    EXPECT_EQ(Pixel(0, 200, 10), 48);
    EXPECT_EQ(Rgb(engine.screen.targetPalette[48]), Rgb(113, 113, 114));
    EXPECT_EQ(ShownColour(48), StartColour(48));
}

TEST_F(Pictures, AMissingPictureIsReportedAndTheScriptMovesOn) {
    EXPECT_TRUE(Load(0, 0, 3, 0, "nothere.bmp"));
    EXPECT_EQ(Pos(), 16);
    // The archive library reports its own missing index first.
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_EQ(BoxTexts().back(), "Can't Open File : @cgl (nothere.bmp)");
    EXPECT_TRUE(Quit());
}

// ---- Backdrop tiles and full screen ----

TEST_F(DisplayCommands, SetBackdropTileCopiesWithTheModeTheLastCopyLeft) {
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) Pixel(1, x, y) = static_cast<uint8_t>(x + y);
    }
    // Nothing copied yet: opaque.
    EXPECT_TRUE(RunOne(Op::SetBackdropTile, {0}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(SurfacePixel(128, 444), 0);
    EXPECT_EQ(SurfacePixel(128 + 17, 444 + 3), 20);
    EXPECT_EQ(SurfacePixel(128 + 255, 444 + 255), static_cast<uint8_t>(510));
    EXPECT_EQ(SurfacePixel(384, 444), 0);

    // After a transparent copy the tile's transparent indices leave the surface as it was.
    for (int y = 444; y < 700; ++y) {
        for (int x = 384; x < 640; ++x) SurfacePixel(x, y) = 3;
    }
    RunOne(Op::CopyRectTransparent, {1, 0, 0, 1, 1, 2, 0, 0});
    RunOne(Op::SetBackdropTile, {1});
    EXPECT_EQ(SurfacePixel(384 + 16, 444), 3);
    EXPECT_EQ(SurfacePixel(384 + 17, 444), 17);
    RunOne(Op::CopyRect, {1, 0, 0, 1, 1, 2, 0, 0});
    RunOne(Op::SetBackdropTile, {1});
    EXPECT_EQ(SurfacePixel(384 + 16, 444), 16);

    // A dissolve leaves its last frame number: 1 is transparent.
    RunOne(Op::SetPatternSet, {0, 1});
    Put(0, ScriptWords()(Op::Dissolve, {0, 0, 1, 1, 0, 0, 0, 0}));
    engine.script.scriptPos = 0;
    Step();
    Step();
    Step();
    EXPECT_EQ(Pos(), 18);
    for (int y = 444; y < 700; ++y) {
        for (int x = 384; x < 640; ++x) SurfacePixel(x, y) = 3;
    }
    RunOne(Op::SetBackdropTile, {1});
    EXPECT_EQ(SurfacePixel(384 + 16, 444), 3);
    EXPECT_EQ(SurfacePixel(384 + 17, 444), 17);

    // A tile number other than 0 and 1 lies beside the surface.
    RunOne(Op::SetBackdropTile, {2});
    RunOne(Op::SetBackdropTile, {0xFFFF});
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(DisplayCommands, SetFullScreen1Then0ShowsAndHidesTheBackdrop) {
    for (int y = 444; y < 700; ++y) {
        for (int x = 128; x < 640; ++x) SurfacePixel(x, y) = x < 384 ? 50 : 60;
    }
    EXPECT_TRUE(RunOne(Op::SetFullScreen, {1}));
    EXPECT_EQ(Pos(), 4);
    EXPECT_EQ(engine.screen.fullScreenFlag, 1);
    EXPECT_EQ(platform.GetWindowStyle(Main()), 0x14880000u);
    EXPECT_TRUE(platform.IsVisible(Backdrop()));
    EXPECT_TRUE(platform.IsVisible(Main()));
    // The backdrop shows tile 0 over the whole screen.
    EXPECT_EQ(ShownBy(Backdrop(), 0, 0), 50);
    EXPECT_EQ(ShownBy(Backdrop(), 1023, 767), 50);
    // The game lies above the backdrop: a click on it is the game's.
    platform.MouseMoveEvent({300, 300});
    platform.ButtonEvent(true, true);
    platform.DispatchAll();
    EXPECT_EQ(engine.shell.buttonState, 2);
    platform.ButtonEvent(true, false);
    platform.DispatchAll();

    RunOne(Op::SetFullScreen, {2});
    EXPECT_EQ(ShownBy(Backdrop(), 700, 10), 60);

    // The low byte counts: 0x100 is windowed.
    EXPECT_TRUE(RunOne(Op::SetFullScreen, {0x100}));
    EXPECT_EQ(engine.screen.fullScreenFlag, 0);
    EXPECT_EQ(platform.GetWindowStyle(Main()), 0x00CA0000u);
    EXPECT_FALSE(platform.IsVisible(Backdrop()));
    EXPECT_TRUE(platform.IsVisible(Main()));
    const p::Rect r = platform.GetWindowRect(Main());
    EXPECT_EQ(r.left, (1024 - 640) / 2);
    EXPECT_EQ(r.top, (768 - 400) / 2);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 400);
}

// ---- Operands outside the data model ----

// Every display command with extreme operands, with and without the blocks and the window: each step
// advances or reports, and touches nothing outside its buffers.
TEST(DisplayCommandOperands, ExtremeValuesNeverReachOutsideTheBuffers) {
    const std::vector<Op> ops = {Op::LoadImage,
                                 Op::OpenWindow,
                                 Op::CloseWindow,
                                 Op::ClearWindow,
                                 Op::ApplyTextColours,
                                 Op::FadeIn,
                                 Op::FadeOut,
                                 Op::ToggleFadeEntry,
                                 Op::SetTextColour,
                                 Op::ClearPage,
                                 Op::CopyRect,
                                 Op::ShowPage,
                                 Op::GetShownPage,
                                 Op::CaptureFrameStyles,
                                 Op::CopyRectVars,
                                 Op::FillRect,
                                 Op::ShowShifted,
                                 Op::CopyRectTransparent,
                                 Op::CopyRectTransparentVars,
                                 Op::Dissolve,
                                 Op::SetPatternSet,
                                 Op::SetBackdropTile,
                                 Op::SetFullScreen};
    TempDir temp;
    InDirectory cwd(temp.path());
    for (bool blocks : {true, false}) {
        for (Op op : ops) {
            const CommandInfo& info = *FindCommand(static_cast<uint8_t>(op));
            for (int value : {0, 1, 7, 8, 0x7FFF, 0x8000, 0xFFF0, 0xFFFF}) {
                SCOPED_TRACE(std::string(info.name) + " " + std::to_string(value) +
                             (blocks ? "" : " without blocks"));
                RecordingPlatform platform;
                Engine engine(platform, false);
                engine.blocks.workBlock.assign(kWorkBlockSize, 0);
                if (blocks) {
                    engine.blocks.pageBlock.assign(kPageBlockSize, 0);
                    engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
                    SizeMainWindow(engine, false);
                    ASSERT_TRUE(CreateMainWindow(engine, p::SW_SHOWNORMAL));
                }
                engine.script.vars.fill(static_cast<int16_t>(value));
                ScriptWords words;
                words.Words({info.code});
                for (int i = 1; i < info.length; ++i) {
                    const bool variable =
                        info.operands[static_cast<std::size_t>(i - 1)] == OperandKind::kVariable;
                    words.Words({variable ? 9 : value});
                }
                std::memcpy(engine.blocks.workBlock.data(), words.bytes().data(), words.size());
                // The multi-pass commands get the ticks they wait for.
                for (int pass = 0; pass < 100 && engine.script.scriptPos == 0; ++pass) {
                    engine.shell.ticks.effectTicks = 0x7FFF;
                    engine.shell.ticks.waitTicks = 0x7FFF;
                    ScriptStep(engine);
                }
                // A name past the script area ends the run where it is; everything else moves on.
                const bool nameOutside = op == Op::LoadImage && value >= 0x7FFF;
                EXPECT_EQ(engine.script.scriptPos, nameOutside ? 0 : 2 * info.length);
            }
        }
    }
}

}  // namespace
}  // namespace tavro::test

// The SDL back end on SDL's display-less video driver: events are pushed into SDL's queue as a desktop
// would send them, and the picture is read back from the software renderer.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shown_picture.h"
#include "sdl_test_support.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using sdltest::MainWindowHarness;

// Packs a point the way the mouse messages carry it in lParam: y in the upper 16 bits, x in the
// lower 16. The mask keeps the sign bits of a negative x out of y's half. {10, 20} gives (20 <<
// 16) | 10 = 1310730. The WM_SIZE check uses it too, with the width as x and the height as y.
int32_t PointParam(Point p) {
    return (p.y << 16) | (p.x & 0xFFFF);
}

// Holds one back end and the harness with its main window. Tests queue SDL events through the Push
// helpers, let them through with the harness's Pump, then look at the messages received or at the
// rendered pixels. A test that needs options Start does not take builds the platform itself, but
// stores it in the same fields, because the helpers read sdl_.
class SdlPlatformTest : public ::testing::Test {
  protected:
    // SDL reads this hint when its video starts, so it has to be set before a test makes a
    // platform.
    void SetUp() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"); }
    void TearDown() override {
        // The harness was built on *platform_, so it goes while the platform still exists.
        harness_.reset();
        platform_.reset();
        // Puts the hint back to what the environment or SDL's default gives, also after the test
        // that names another driver.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    // Starts the back end at the given scale with a shown main window.
    void Start(int scale = 2, bool fullscreen = false) {
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = scale;
        options.fullscreen = fullscreen;
        platform_ = MakeSdlPlatform(options);
        // A fatal assertion in a helper leaves only the helper: the calling test would go on after
        // a failure here.
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        // Lets the messages of starting and showing the window through and then forgets them, so
        // that the counts in a test cover only what the test itself causes.
        harness_->Pump(40);
        harness_->Clear();
    }

    // Asked for again at each use, since the ID is 0 before the main window is shown and after it
    // is destroyed.
    uint32_t SdlId() const { return sdl_->SdlWindowId(); }

    // Only queues the event; the engine's side sees nothing until messages are pumped. The
    // modifiers are whatever the caller says: pushing a Shift or Alt press does not add them to
    // later events.
    void PushKey(SDL_Keycode key, SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE,
                 bool repeat = false) {
        sdltest::PushKey(SdlId(), key, scancode, down, mod, repeat);
    }
    void PushWindowEvent(SDL_WindowEventID kind) { sdltest::PushWindowEvent(SdlId(), kind); }
    void PushMotion(int32_t x, int32_t y) { sdltest::PushMotion(SdlId(), x, y); }
    void PushButton(uint8_t button, bool down, int32_t x, int32_t y) {
        sdltest::PushButton(SdlId(), button, down, x, y);
    }

    void PushText(const std::string& utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SdlId();
        // The event holds its text in a small fixed array, so snprintf cuts a longer string and
        // still ends it with a zero. SDL_PushEvent copies the event, which may therefore be a
        // local.
        std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8.c_str());
        SDL_PushEvent(&event);
    }

    // What the renderer shows, 0x00RRGGBB.
    std::vector<uint32_t> Shown(Size* size) { return sdltest::RendererPixels(SdlId(), size); }

    // Counts the output pixels in `shown` that are not the pattern at `scale` from `origin`.
    int CountWrongPixels(int scale, Point origin, uint32_t left = sdltest::kLeftColour) {
        Size size;
        std::vector<uint32_t> pixels = Shown(&size);
        // A negative count makes a comparison with 0 fail; without it a picture that could not be
        // read would have no wrong pixels and pass.
        if (pixels.empty()) return -1;
        int wrong = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                int32_t cx = x - origin.x;
                int32_t cy = y - origin.y;
                // `origin` is where the picture's top left corner lies in the output, and
                // everything outside the 640×400 picture must be black. With scale 1 and origin
                // {192, 184}, output pixel (191, 184) gives cx = -1 and is border, while (192,
                // 184) is picture pixel (0, 0).
                bool inside = cx >= 0 && cy >= 0 && cx < 640 * scale && cy < 400 * scale;
                // Whole division gives a block of scale × scale output pixels the same picture
                // pixel: at 2, columns 20 and 21 both show column 10. A blended edge would
                // therefore count as wrong.
                uint32_t expected = inside ? sdltest::PatternColour(cx / scale, cy / scale, left) : 0;
                if (pixels[static_cast<std::size_t>(y) * size.width + x] != expected) ++wrong;
            }
        }
        return wrong;
    }

    // Declared first and so destroyed last, after the platform that was given its path.
    test::TempDir dir_;
    std::unique_ptr<Platform> platform_;
    // Borrowed from platform_ for the calls that Platform does not offer. It is valid only as long
    // as platform_ holds that object, so it has to be set again with each new platform.
    SdlPlatform* sdl_ = nullptr;
    std::unique_ptr<MainWindowHarness> harness_;
};

// ---- Starting ----

TEST_F(SdlPlatformTest, StartFailsWithOneLineWhenThereIsNoVideo) {
    // Replaces the driver chosen in SetUp, before the platform is made.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-driver");
    ::testing::internal::CaptureStderr();
    Options options;
    options.windir = dir_.path();
    options.allowInvisibleDisplay = true;
    std::unique_ptr<Platform> platform = MakeSdlPlatform(options);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform, nullptr);
    // Needed before the next check: for an empty string size() - 1 wraps round to npos, which is
    // also what find returns, and the comparison would pass.
    ASSERT_FALSE(printed.empty());
    // The first line feed must be the last character, which means one line, properly ended.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

TEST_F(SdlPlatformTest, ScreenIsTheDesktopInEngineUnits) {
    // A request of 0 leaves the scale to the back end; 2 and 3 are kept even though the scaled
    // window is larger than the desktop. The screen is the desktop divided by the scale and
    // rounded down: 1024 / 3 = 341, 768 / 3 = 256.
    struct ScaleCase {
        int requested;
        int scale;
        Size screen;
    };
    // The display-less driver's desktop is 1024×768: too small for 2× with a frame.
    const std::vector<ScaleCase> cases = {{0, 1, {1024, 768}}, {2, 2, {512, 384}}, {3, 3, {341, 256}}};
    for (const ScaleCase& c : cases) {
        Start(c.requested);
        EXPECT_EQ(sdl_->scale(), c.scale) << c.requested;
        EXPECT_EQ(platform_->ScreenSize().width, c.screen.width) << c.requested;
        EXPECT_EQ(platform_->ScreenSize().height, c.screen.height) << c.requested;
        // Start makes the new platform before it lets go of the one in platform_, so the old one
        // is ended here to keep two from being alive at once.
        harness_.reset();
        platform_.reset();
    }
}

// ---- The window ----

TEST_F(SdlPlatformTest, WindowAppearsWhenShownAndGoesWithTheMainWindow) {
    // Start is no use here, because it hands over a window that is already shown, and this test
    // looks at the time before that.
    Options options;
    options.windir = dir_.path();
    options.allowInvisibleDisplay = true;
    options.scale = 2;
    platform_ = MakeSdlPlatform(options);
    ASSERT_NE(platform_, nullptr);
    sdl_ = static_cast<SdlPlatform*>(platform_.get());
    WindowDesc desc;
    desc.className = "TAVRO";
    // The engine's titles are Shift-JIS bytes and SDL's are UTF-8, so the comparisons below also
    // check the conversion, both for the title given at creation and for a later change.
    desc.title = "\x83\x65\x83\x58\x83\x67";
    desc.width = 640;
    desc.height = 400;
    WindowId main = platform_->CreateWindow(desc, nullptr);
    ASSERT_NE(main, 0u);
    EXPECT_EQ(sdl_->SdlWindowId(), 0u);
    platform_->ShowWindow(main, SW_SHOWNORMAL);
    ASSERT_NE(sdl_->SdlWindowId(), 0u);
    SDL_Window* window = SDL_GetWindowFromID(sdl_->SdlWindowId());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "テスト");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);

    platform_->SetWindowText(main, "\x82\xa0");  // "あ"
    EXPECT_STREQ(SDL_GetWindowTitle(window), "あ");
    platform_->ShowWindow(main, SW_HIDE);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    platform_->DestroyWindow(main);
    EXPECT_EQ(sdl_->SdlWindowId(), 0u);
}

TEST_F(SdlPlatformTest, ShowsThePictureScaledWithoutBlending) {
    Start(2);
    EXPECT_EQ(CountWrongPixels(2, {0, 0}), 0);
}

TEST_F(SdlPlatformTest, PaletteAnimationShowsWithoutRepainting) {
    Start(2);
    const PaletteEntry animated{0x28, 0x28, 0xC8, PC_RESERVED};
    // Only an entry marked PC_RESERVED may be animated. One entry is replaced, the one the left
    // part of the pattern is drawn with; the window's pixels keep their indices.
    platform_->AnimatePalette(harness_->palette, sdltest::kLeftIndex, {&animated, 1});
    harness_->Pump(40);
    // Start cleared the messages, so an empty list shows that the new colour came through the
    // palette alone and not through a repaint.
    EXPECT_TRUE(harness_->Received(WM_PAINT).empty());
    EXPECT_EQ(CountWrongPixels(2, {0, 0}, sdltest::kAnimatedColour), 0);
}

TEST_F(SdlPlatformTest, CloseButtonAsksTheMainWindowToClose) {
    Start();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_CLOSE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_CLOSE)[0].window, harness_->main);
    EXPECT_TRUE(platform_->IsWindow(harness_->main));  // closing is the engine's choice
}

TEST_F(SdlPlatformTest, MinimizingAndRestoringReachTheEngine) {
    Start();
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    harness_->Pump(20);
    EXPECT_TRUE(platform_->IsIconic(harness_->main));
    ASSERT_EQ(harness_->Received(WM_SIZE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_SIZE)[0].wParam, 1u);
    harness_->Clear();

    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    harness_->Pump(20);
    EXPECT_FALSE(platform_->IsIconic(harness_->main));
    ASSERT_EQ(harness_->Received(WM_SIZE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_SIZE)[0].wParam, 0u);
    // The size is in engine units: 640×400, although the window on the desktop is 1280×800 at
    // scale 2.
    EXPECT_EQ(harness_->Received(WM_SIZE)[0].lParam, PointParam({640, 400}));
    EXPECT_FALSE(harness_->Received(WM_PAINT).empty());
    EXPECT_EQ(platform_->GetFocus(), harness_->main);
}

TEST_F(SdlPlatformTest, FocusChangesActivateTheApplication) {
    Start();
    // Pressed and deliberately not released: after the focus is lost, the release would go to
    // another window, so the back end has to let go of the key itself.
    PushKey(SDLK_a, SDL_SCANCODE_A, true);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_ACTIVATEAPP).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_ACTIVATEAPP)[0].wParam, 0u);
    EXPECT_EQ(platform_->GetFocus(), 0u);
    // A key held while the keyboard went elsewhere does not stay down.
    EXPECT_FALSE(platform_->IsKeyDown('A'));
    harness_->Clear();

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_ACTIVATEAPP).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_ACTIVATEAPP)[0].wParam, 1u);
    EXPECT_EQ(harness_->Received(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(platform_->GetFocus(), harness_->main);
}

// ---- Keys and text ----

TEST_F(SdlPlatformTest, KeysArriveAsKeyMessagesWithRepeats) {
    Start();
    PushKey(SDLK_a, SDL_SCANCODE_A, true);
    PushKey(SDLK_a, SDL_SCANCODE_A, true, KMOD_NONE, true);
    PushKey(SDLK_a, SDL_SCANCODE_A, false);
    PushKey(SDLK_KP_4, SDL_SCANCODE_KP_4, true);
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    harness_->Pump(20);
    std::vector<Message> downs = harness_->Received(WM_KEYDOWN);
    std::vector<Message> ups = harness_->Received(WM_KEYUP);
    // The first press, its repeat, the keypad's 4 and Shift.
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].wParam, static_cast<uint32_t>('A'));
    // Bit 30 of lParam is the key's previous state: clear for a first press, set for a repeat.
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    EXPECT_EQ(downs[1].wParam, static_cast<uint32_t>('A'));
    EXPECT_NE(downs[1].lParam & (1 << 30), 0);  // the key was down already
    // The keypad's digits have codes of their own, apart from '4' in the main row, and the left
    // Shift below arrives under the general VK_SHIFT.
    EXPECT_EQ(downs[2].wParam, static_cast<uint32_t>(VK_NUMPAD0 + 4));
    EXPECT_EQ(downs[3].wParam, static_cast<uint32_t>(VK_SHIFT));
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].wParam, static_cast<uint32_t>('A'));
    EXPECT_TRUE(platform_->IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(platform_->IsKeyDown('A'));
}

TEST_F(SdlPlatformTest, CapsLockToggleFollowsTheKeyboard) {
    Start();
    PushKey(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS);
    PushKey(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, false, KMOD_CAPS);
    harness_->Pump(20);
    // The lowest bit of the key state is the toggle and not whether the key is held, so it is
    // still 1 after the release.
    EXPECT_EQ(platform_->GetKeyState(VK_CAPITAL) & 1, 1);
    PushKey(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, true, KMOD_NONE);
    harness_->Pump(20);
    EXPECT_EQ(platform_->GetKeyState(VK_CAPITAL) & 1, 0);
}

TEST_F(SdlPlatformTest, AltEnterSwitchesFullScreenAndStaysWithTheBackEnd) {
    Start(2);
    PushKey(SDLK_LALT, SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_LALT);
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_LALT);
    PushKey(SDLK_LALT, SDL_SCANCODE_LALT, false);
    harness_->Pump(40);
    EXPECT_TRUE(sdl_->fullscreen());
    std::vector<Message> sysDowns = harness_->Received(WM_SYSKEYDOWN);
    std::vector<Message> sysUps = harness_->Received(WM_SYSKEYUP);
    // Alt itself reaches the engine, but neither the press nor the release of Enter may: a release
    // let through would show up as a second WM_SYSKEYUP.
    ASSERT_EQ(sysDowns.size(), 1u);
    EXPECT_EQ(sysDowns[0].wParam, static_cast<uint32_t>(VK_MENU));
    ASSERT_EQ(sysUps.size(), 1u);
    EXPECT_EQ(sysUps[0].wParam, static_cast<uint32_t>(VK_MENU));
    EXPECT_TRUE(harness_->Received(WM_KEYDOWN).empty());
    EXPECT_TRUE(harness_->Received(WM_KEYUP).empty());

    // The 1024×768 desktop holds the picture at 1×, letterboxed.
    EXPECT_EQ(CountWrongPixels(1, {192, 184}), 0);
    harness_->Clear();
    // The bars are (1024 - 640) / 2 = 192 wide and (768 - 400) / 2 = 184 high. They have to be
    // taken off before the pointer's position is scaled, so this point is (10, 20) in the picture.
    PushMotion(192 + 10, 184 + 20);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_MOUSEMOVE)[0].lParam, PointParam({10, 20}));

    // The right Alt counts as well, and no press of Alt is queued this time: the modifier carried
    // by the Enter event is enough.
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_RALT);
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_RALT);
    harness_->Pump(40);
    EXPECT_FALSE(sdl_->fullscreen());
    // Back in the window the scale asked for at the start holds again.
    EXPECT_EQ(CountWrongPixels(2, {0, 0}), 0);
}

TEST_F(SdlPlatformTest, FullScreenFromTheStart) {
    Start(2, true);
    EXPECT_TRUE(sdl_->fullscreen());
    EXPECT_EQ(CountWrongPixels(1, {192, 184}), 0);
}

// Full screen from the settings file, --fullscreen over it for the run, and a change of the setting at
// once, kept in the file.
TEST_F(SdlPlatformTest, FullScreenFromTheSettingsAndTheirChange) {
    struct Case {
        const char* file;
        bool option;
        bool startsFull;
        int changeTo;
    };
    // The file alone turns full screen on; the option wins over a 0 in the file; with neither, the
    // run starts in a window. Each case then changes the setting to the opposite of how it
    // started.
    const Case cases[] = {
        {"[Display]\nFullscreen=1\n", false, true, 0},
        {"[Display]\nFullscreen=0\n", true, true, 0},
        {"", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = dir_ / "settings.ini";
        test::WriteFile(file, c.file);
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = 2;
        options.fullscreen = c.option;
        options.settingsFile = file.string();
        harness_.reset();
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        harness_->Pump(40);
        EXPECT_EQ(sdl_->fullscreen(), c.startsFull);
        // Has to work on the running window as well as on the file, so both are checked after the
        // next pump.
        platform_->ChangeSetting(sound::Setting::kFullscreen, c.changeTo);
        harness_->Pump(40);
        EXPECT_EQ(sdl_->fullscreen(), c.changeTo != 0);
        EXPECT_NE(test::ReadFile(file).find("Fullscreen=" + std::to_string(c.changeTo)), std::string::npos);
    }
}

TEST_F(SdlPlatformTest, TypedTextGoesToAFocusedEditControlOnly) {
    Start();
    // The main window has the focus here, and typed text for it is dropped instead of becoming
    // WM_CHAR.
    PushText("x");
    harness_->Pump(20);
    EXPECT_TRUE(harness_->Received(WM_CHAR).empty());

    std::vector<Message> editReceived;
    WindowDesc desc;
    desc.className = "edit";
    desc.style = WS_CHILD | WS_VISIBLE;
    desc.parent = harness_->main;
    desc.width = 100;
    desc.height = 20;
    WindowId edit = platform_->CreateWindow(
        desc, [&](WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
            editReceived.push_back({window, message, wParam, lParam});
            return platform_->DefWindowProc(window, message, wParam, lParam);
        });
    ASSERT_NE(edit, 0u);
    platform_->SetFocus(edit);
    PushText("a");
    PushText("あ");
    PushText("€");  // no form in the code page: left out
    PushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
    PushText("b");
    harness_->Pump(20);
    std::vector<uint32_t> chars;
    for (const Message& m : editReceived) {
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
    }
    // Characters arrive as code page bytes, one WM_CHAR for each, so あ gives 0x82 and 0xA0.
    // Backspace comes from a key event but must keep its place between the typed texts.
    EXPECT_EQ(chars, (std::vector<uint32_t>{'a', 0x82, 0xA0, VK_BACK, 'b'}));
}

// ---- The pointer ----

TEST_F(SdlPlatformTest, PointerAndButtonsUseClientPixels) {
    Start(2);
    // Odd on purpose, to show the rounding down: 21 / 2 = 10 and 41 / 2 = 20.
    PushMotion(21, 41);
    harness_->Pump(20);
    ASSERT_EQ(harness_->Received(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_MOUSEMOVE)[0].lParam, PointParam({10, 20}));
    Point onScreen = platform_->ClientToScreen(harness_->main, {10, 20});
    EXPECT_EQ(platform_->GetCursorPos(), onScreen);
    harness_->Clear();

    // Moves of one batch count as one.
    PushMotion(300, 300);
    PushMotion(301, 302);
    PushButton(SDL_BUTTON_LEFT, true, 101, 61);
    PushButton(SDL_BUTTON_MIDDLE, true, 101, 61);
    PushButton(SDL_BUTTON_LEFT, false, 101, 61);
    PushButton(SDL_BUTTON_RIGHT, true, 101, 61);
    harness_->Pump(20);
    std::vector<Message> moves = harness_->Received(WM_MOUSEMOVE);
    // The two motions leave only the last, (301, 302), which is (150, 151) at scale 2. The first
    // button event lies elsewhere, at (101, 61), and so brings a move to (50, 30) before it; the
    // later ones are at the same place and add none.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].lParam, PointParam({150, 151}));
    EXPECT_EQ(moves[1].lParam, PointParam({50, 30}));
    ASSERT_EQ(harness_->Received(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_LBUTTONDOWN)[0].lParam, PointParam({50, 30}));
    EXPECT_EQ(harness_->Received(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(harness_->Received(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(platform_->IsKeyDown(VK_RBUTTON));
}

TEST_F(SdlPlatformTest, MovingThePointerDoesNotEchoBack) {
    Start(2);
    PushMotion(600, 300);
    harness_->Pump(20);
    harness_->Clear();
    // Client point (10, 20) is window pixel (20, 40) at scale 2, the position of the second motion
    // pushed below.
    Point target = platform_->ClientToScreen(harness_->main, {10, 20});
    platform_->SetCursorPos(target.x, target.y);
    EXPECT_EQ(platform_->GetCursorPos(), target);
    // A report from before the move, then the move itself as the desktop reports it.
    PushMotion(602, 300);
    PushMotion(20, 40);
    harness_->Pump(20);
    // Neither report may become a message: the late one would throw the pointer back to where it
    // was, and the other only repeats what the engine has just set.
    EXPECT_TRUE(harness_->Received(WM_MOUSEMOVE).empty());
    EXPECT_EQ(platform_->GetCursorPos(), target);
}

TEST_F(SdlPlatformTest, ClipConfinesThePointerToTheScaledRectangle) {
    Start(2);
    SDL_Window* window = SDL_GetWindowFromID(SdlId());
    Point origin = platform_->ClientToScreen(harness_->main, {0, 0});
    // The engine's rectangle is in screen units and SDL's in window pixels, so the client origin
    // is taken off and the rest multiplied by the scale: left 10 becomes 20, top 20 becomes 40,
    // and 100×200 becomes 200×400.
    Rect clip{origin.x + 10, origin.y + 20, origin.x + 110, origin.y + 220};
    platform_->ClipCursor(&clip);
    const SDL_Rect* confined = SDL_GetWindowMouseRect(window);
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->x, 20);
    EXPECT_EQ(confined->y, 40);
    EXPECT_EQ(confined->w, 200);
    EXPECT_EQ(confined->h, 400);

    // A rectangle of exactly the client area still confines the pointer, to the whole window; one
    // unit more on every side, as below, does not.
    Rect client{origin.x, origin.y, origin.x + 640, origin.y + 400};
    platform_->ClipCursor(&client);
    confined = SDL_GetWindowMouseRect(window);
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->w, 1280);
    EXPECT_EQ(confined->h, 800);

    // Larger than the window on every side: the pointer may leave it.
    Rect around{origin.x - 1, origin.y - 1, origin.x + 641, origin.y + 401};
    platform_->ClipCursor(&around);
    EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
    // Confines the pointer again first, so that the null after it has something to lift.
    platform_->ClipCursor(&clip);
    platform_->ClipCursor(nullptr);
    EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

// ---- Waiting ----

TEST_F(SdlPlatformTest, IdleLeavesArrivedEventsForTheQueue) {
    Start();
    PushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, true);
    PushKey(SDLK_SPACE, SDL_SCANCODE_SPACE, false);
    // The wake time is 5000 ms ahead, but events are already waiting. Idle may notice them and
    // must not use them up: the loop below has to find both, in their order.
    sdl_->Idle(platform_->GetTickCount() + 5000);
    Message message;
    std::vector<uint32_t> kinds;
    while (platform_->PeekMessage(message)) kinds.push_back(message.message);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYUP}));
    // A wake time already passed returns at once.
    sdl_->Idle(platform_->GetTickCount() - 10);
}

// ---- The picture at 4:3 ----

TEST_F(SdlPlatformTest, TheShownPictureAtTheWindowsScaleIsWhatTheWindowShows) {
    struct Case {
        int scale;
        bool aspect;
        Size size;
    };
    // With the 4:3 option only the height grows, by 480 / 400: 1280×800 at scale 2 becomes
    // 1280×960.
    const std::vector<Case> cases = {
        {1, false, {640, 400}}, {2, false, {1280, 800}}, {1, true, {640, 480}}, {2, true, {1280, 960}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.aspect ? " 4:3" : ""));
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = c.scale;
        options.aspect = c.aspect;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        sdl_ = static_cast<SdlPlatform*>(platform_.get());
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        harness_->Pump(40);
        const Size size = platform_->ShownPictureSize(harness_->main);
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        // The captured picture, scaled by the program itself, is compared with what the renderer
        // really shows, so the two ways of scaling have to agree.
        const ShownPicture picture = ScalePicture(CaptureShownPicture(*platform_, harness_->main), size);
        Size shownSize;
        const std::vector<uint32_t> shown = Shown(&shownSize);
        ASSERT_EQ(shownSize.width, size.width);
        ASSERT_EQ(shownSize.height, size.height);
        ASSERT_EQ(picture.indices.size(), shown.size());
        // A renderer that scales on the graphics card may take the row above or below where a 4:3 row
        // falls between two; a whole scale is the same everywhere.
        const int slack = c.aspect ? size.width : 0;
        // The picture holds an index for each pixel and looks its colour up in a table. Clamping y
        // keeps the search for neighbours below inside the picture at its first and last rows.
        const auto colourAt = [&](int32_t x, int32_t y) {
            y = std::clamp(y, 0, size.height - 1);
            return picture.colours[picture.indices[static_cast<std::size_t>(y) * size.width + x]];
        };
        int wrong = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                const uint32_t got = shown[static_cast<std::size_t>(y) * size.width + x];
                bool near = got == colourAt(x, y);
                // Runs only at 4:3, and only for a pixel that does not match its own row. It looks
                // as many output rows up and down as the scale, since a picture row is about that
                // tall: 960 / 400 = 2.4 rows at scale 2.
                for (int32_t d = 1; !near && slack > 0 && d <= c.scale; ++d)
                    near = got == colourAt(x, y - d) || got == colourAt(x, y + d);
                wrong += !near;
            }
        }
        EXPECT_EQ(wrong, 0);
        harness_.reset();
        platform_.reset();
    }
}

TEST_F(SdlPlatformTest, AspectShowsEachRowTallerAndMapsThePointerBack) {
    Options options;
    options.windir = dir_.path();
    options.allowInvisibleDisplay = true;
    options.scale = 1;
    options.aspect = true;
    platform_ = MakeSdlPlatform(options);
    ASSERT_NE(platform_, nullptr);
    sdl_ = static_cast<SdlPlatform*>(platform_.get());
    harness_ = std::make_unique<MainWindowHarness>(*platform_);
    harness_->Pump(40);
    Size size;
    std::vector<uint32_t> pixels = Shown(&size);
    ASSERT_EQ(size.width, 640);
    ASSERT_EQ(size.height, 480);
    // Output row y shows picture row y * 400 / 480.
    for (int32_t y : {0, 5, 6, 239, 240, 479}) {
        // The rows are the two ends and the places where the picture row steps: 5 shows row 4 and
        // 6 shows row 5, 239 shows 199 and 240 shows 200, and 479 shows the last, 399.
        for (int32_t x : {0, 100, 639}) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(y) * size.width + x],
                      sdltest::PatternColour(x, y * 400 / 480))
                << x << "," << y;
        }
    }
    // A click at output row 240 is picture row 200.
    harness_->Clear();
    // The way back from output to picture: 240 * 400 / 480 = 200, while x stays 320 because only
    // the height is stretched.
    PushButton(SDL_BUTTON_LEFT, true, 320, 240);
    harness_->Pump(20);
    auto downs = harness_->Received(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].lParam, (200 << 16) | 320);
}

}  // namespace
}  // namespace tavro::platform

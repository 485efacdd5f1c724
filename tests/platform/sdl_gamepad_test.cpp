// A gamepad on the SDL back end: a virtual controller plugged into SDL moves the pointer with its stick,
// stands for keys with its buttons, and lets go of what it held when it is pulled out.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "sdl_test_support.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using sdltest::MainWindowHarness;

class SdlGamepadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        // SDL holds a pad's events back while none of the program's windows has the focus, which a
        // window on the display-less driver never gets.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        Options options;
        options.windir = dir_.path();
        options.allowInvisibleDisplay = true;
        options.scale = 1;
        platform_ = MakeSdlPlatform(options);
        ASSERT_NE(platform_, nullptr);
        harness_ = std::make_unique<MainWindowHarness>(*platform_);
        harness_->Pump(40);
        device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device_, 0) << SDL_GetError();
        stick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(stick_, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device_)) << "SDL gives the virtual pad no controller mapping";
        // The back end opens the pad when SDL says it was added.
        harness_->Pump(40);
        harness_->Clear();
    }
    void TearDown() override {
        if (stick_) SDL_JoystickClose(stick_);
        if (device_ >= 0 && attached_) SDL_JoystickDetachVirtual(device_);
        harness_.reset();
        platform_.reset();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(stick_, button, down ? 1 : 0);
    }
    void Axis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(stick_, axis, value); }
    void Unplug() {
        SDL_JoystickClose(stick_);
        stick_ = nullptr;
        SDL_JoystickDetachVirtual(device_);
        attached_ = false;
    }
    bool GotKey(uint32_t message, int key) const {
        for (const Message& m : harness_->Received(message)) {
            if (m.wParam == static_cast<uint32_t>(key)) return true;
        }
        return false;
    }

    test::TempDir dir_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<MainWindowHarness> harness_;
    int device_ = -1;
    bool attached_ = true;
    SDL_Joystick* stick_ = nullptr;
};

// Where the desktop's own pointer is, on a display that has one.
std::optional<Point> DesktopPointer() {
    if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") return std::nullopt;
    Point p;
    SDL_GetGlobalMouseState(&p.x, &p.y);
    return p;
}

TEST_F(SdlGamepadTest, TheStickMovesThePointerOnlyWhilePushed) {
    const Point start = platform_->GetCursorPos();
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    harness_->Pump(100);
    // From the first step on the pointer is on the window, where the desktop's follows the engine's.
    const std::optional<Point> desktopStart = DesktopPointer();
    const Point first = platform_->GetCursorPos();
    harness_->Pump(200);
    const Point pushed = platform_->GetCursorPos();
    EXPECT_GT(pushed.x - start.x, 40);
    EXPECT_GT(pushed.y - start.y, 40);
    EXPECT_FALSE(harness_->Received(WM_MOUSEMOVE).empty());
    // On a real display the pointer the player sees goes along.
    if (desktopStart) {
        const Point desktop = *DesktopPointer();
        EXPECT_NEAR(desktop.x - desktopStart->x, pushed.x - first.x, 16);
        EXPECT_NEAR(desktop.y - desktopStart->y, pushed.y - first.y, 16);
        EXPECT_GT(pushed.x - first.x, 20);
    }
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    harness_->Pump(40);
    const Point released = platform_->GetCursorPos();
    harness_->Pump(200);
    EXPECT_EQ(platform_->GetCursorPos(), released);
    // Pushed left, it comes back.
    Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    harness_->Pump(200);
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    harness_->Pump(20);
    EXPECT_LT(platform_->GetCursorPos().x, released.x - 20);
}

TEST_F(SdlGamepadTest, ButtonsAreTheirKeysAndAPadPulledOutLetsGo) {
    struct Case {
        SDL_GameControllerButton button;
        int key;
    };
    for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_A, VK_RETURN}, Case{SDL_CONTROLLER_BUTTON_B, VK_ESCAPE},
                          Case{SDL_CONTROLLER_BUTTON_START, VK_F1}, Case{SDL_CONTROLLER_BUTTON_Y, VK_F2}}) {
        SCOPED_TRACE(c.key);
        harness_->Clear();
        Button(c.button, true);
        harness_->Pump(30);
        Button(c.button, false);
        harness_->Pump(30);
        EXPECT_TRUE(GotKey(WM_KEYDOWN, c.key));
        EXPECT_TRUE(GotKey(WM_KEYUP, c.key));
    }
    harness_->Clear();
    Button(SDL_CONTROLLER_BUTTON_X, true);
    harness_->Pump(30);
    EXPECT_EQ(harness_->Received(WM_RBUTTONDOWN).size(), 1u);
    Button(SDL_CONTROLLER_BUTTON_X, false);
    // RB held is Control held, until the pad goes.
    Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    harness_->Pump(30);
    EXPECT_TRUE(platform_->IsKeyDown(VK_CONTROL));
    Unplug();
    harness_->Pump(40);
    EXPECT_FALSE(platform_->IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(platform_->PadMovesPointer());
}

}  // namespace
}  // namespace tavro::platform

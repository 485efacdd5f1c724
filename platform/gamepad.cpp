#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/platform.h"

namespace tavro::platform {

namespace {

// A stick at rest seldom reads 0: less than this is taken as no push.
constexpr int kStickDeadZone = 8000;
// A stick pushed all the way moves the pointer this many pixels a second; the speed grows with the square
// of the push so that small pushes aim.
constexpr double kStickFullSpeed = 640.0;
// A held D-pad away from a choice moves the pointer as a full push of the stick.
constexpr int kDpadSpeed = 400;

// The key each button stands for; 0 for those with a meaning of their own.
int KeyOf(PadButton button) {
    switch (button) {
        case PadButton::kA:
            return VK_RETURN;
        case PadButton::kB:
            return VK_ESCAPE;
        case PadButton::kY:
            return VK_F2;
        case PadButton::kLb:
            return VK_PRIOR;
        case PadButton::kRb:
            return VK_CONTROL;
        case PadButton::kStart:
            return VK_F1;
        case PadButton::kBack:
            return VK_F11;
        default:
            return 0;
    }
}

int ArrowOf(PadButton button) {
    switch (button) {
        case PadButton::kDpUp:
            return VK_UP;
        case PadButton::kDpDown:
            return VK_DOWN;
        case PadButton::kDpLeft:
            return VK_LEFT;
        default:
            return VK_RIGHT;
    }
}

bool IsDpad(PadButton button) {
    return button == PadButton::kDpUp || button == PadButton::kDpDown || button == PadButton::kDpLeft ||
           button == PadButton::kDpRight;
}

int StickSpeed(int16_t value) {
    const int magnitude = std::abs(int{value});
    if (magnitude < kStickDeadZone) return 0;
    const double push = static_cast<double>(magnitude - kStickDeadZone) / (32768 - kStickDeadZone);
    const int speed = std::max(1, static_cast<int>(std::lround(push * push * kStickFullSpeed)));
    return value < 0 ? -speed : speed;
}

}  // namespace

void Platform::PadButtonEvent(PadButton button, bool down) {
    const auto index = static_cast<std::size_t>(button);
    if (index >= kPadButtonCount) return;
    const bool wasDown = padDown_[index] != 0;
    padDown_[index] = down ? 1 : 0;
    if (wasDown == down) return;
    if (IsDpad(button)) {
        PadDpad(button, down);
    } else if (button == PadButton::kX) {
        ButtonEvent(false, down);
    } else if (int key = KeyOf(button)) {
        KeyEvent(key, down);
    }
}

void Platform::PadDpad(PadButton button, bool down) {
    PadView view = padViewSource_ ? padViewSource_() : PadView{};
    if (view.arrowKeys) {
        // Pressed over a view, the arrow goes up with the press so that no release is left for the game.
        if (down) {
            KeyEvent(ArrowOf(button), true);
            KeyEvent(ArrowOf(button), false);
        }
        PadUpdateVelocity();
        return;
    }
    if (!view.targets.empty()) {
        if (down) {
            // From the area under the pointer (else from before the first) to the next in reading order.
            const WindowId main = FindWindowByClass("TAVRO");
            const Point client = main ? ScreenToClient(main, cursor_) : cursor_;
            const auto count = static_cast<int>(view.targets.size());
            int at = -1;
            for (int i = 0; i < count; ++i) {
                if (view.targets[static_cast<std::size_t>(i)] == client) at = i;
            }
            const bool forward = button == PadButton::kDpRight || button == PadButton::kDpDown;
            int next = 0;
            if (at < 0) {
                next = forward ? 0 : count - 1;
            } else {
                next = (at + (forward ? 1 : count - 1)) % count;
            }
            const Point target = view.targets[static_cast<std::size_t>(next)];
            PadMovePointer(main ? ClientToScreen(main, target) : target);
        }
        PadUpdateVelocity();
        return;
    }
    PadUpdateVelocity();
}

void Platform::PadAxisEvent(PadAxis axis, int16_t value) {
    const auto index = static_cast<std::size_t>(axis);
    if (index >= padAxes_.size()) return;
    padAxes_[index] = value;
    PadUpdateVelocity();
}

void Platform::PadGone() {
    for (std::size_t i = 0; i < kPadButtonCount; ++i) {
        if (padDown_[i]) PadButtonEvent(static_cast<PadButton>(i), false);
    }
    padAxes_ = {};
    PadUpdateVelocity();
}

void Platform::PadUpdateVelocity() {
    const bool wasMoving = PadMovesPointer();
    Point velocity{StickSpeed(padAxes_[0]), StickSpeed(padAxes_[1])};
    // The D-pad drives the pointer only where it has no areas to jump between or view to work.
    bool dpadHeld = false;
    for (PadButton b : {PadButton::kDpUp, PadButton::kDpDown, PadButton::kDpLeft, PadButton::kDpRight})
        dpadHeld |= padDown_[static_cast<std::size_t>(b)] != 0;
    if (dpadHeld) {
        const PadView view = padViewSource_ ? padViewSource_() : PadView{};
        if (!view.arrowKeys && view.targets.empty()) {
            const auto held = [this](PadButton b) { return padDown_[static_cast<std::size_t>(b)] != 0; };
            velocity.x +=
                (held(PadButton::kDpRight) ? kDpadSpeed : 0) - (held(PadButton::kDpLeft) ? kDpadSpeed : 0);
            velocity.y +=
                (held(PadButton::kDpDown) ? kDpadSpeed : 0) - (held(PadButton::kDpUp) ? kDpadSpeed : 0);
        }
    }
    padVelocity_ = velocity;
    if (!wasMoving && PadMovesPointer()) {
        padLastStepMs_ = GetTickCount();
        padCarryX_ = 0;
        padCarryY_ = 0;
    }
}

void Platform::PadStep() {
    if (!PadMovesPointer()) return;
    const uint32_t now = GetTickCount();
    const uint32_t elapsed = now - padLastStepMs_;
    if (elapsed == 0) return;
    padLastStepMs_ = now;
    padCarryX_ += padVelocity_.x * (elapsed / 1000.0);
    padCarryY_ += padVelocity_.y * (elapsed / 1000.0);
    const double dx = std::trunc(padCarryX_);
    const double dy = std::trunc(padCarryY_);
    if (dx == 0 && dy == 0) return;
    padCarryX_ -= dx;
    padCarryY_ -= dy;
    Point to{cursor_.x + static_cast<int32_t>(dx), cursor_.y + static_cast<int32_t>(dy)};
    // The pointer stays on the game's window.
    if (const WindowId main = FindWindowByClass("TAVRO")) {
        const Rect r = GetWindowRect(main);
        if (r.right > r.left && r.bottom > r.top) {
            to.x = std::clamp(to.x, r.left, r.right - 1);
            to.y = std::clamp(to.y, r.top, r.bottom - 1);
        }
    }
    PadMovePointer(to);
}

// The player moved the pointer, not the program: it goes as a mouse move, and the back end's own pointer
// follows.
void Platform::PadMovePointer(Point screen) {
    MouseMoveEvent(screen);
    OnCursorMoved(cursor_);
}

}  // namespace tavro::platform

/*
 * Turns key, button and pointer events into state that can be polled and into window messages. An
 * event first updates the shared key tables or the cursor position. It then picks a window from
 * the capture, the focus or, for buttons, a search under the pointer, and posts to the queue.
 * Polling therefore sees a key before the program has taken its message. Activation works
 * differently: it sends its messages at once, so window procedures run before the call returns.
 */
#include "platform/platform.h"

#include <utility>

namespace tavro::platform {

// ---- Input ----

int16_t Platform::GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    int16_t state =
        static_cast<int16_t>((keyDown_[virtualKey] ? 0x8000 : 0) | (keyPressed_[virtualKey] ? 1 : 0));
    // The press bit is handed out once: a key pressed and released between two polls still gives 1
    // here and 0 at the next call, while bit 0x8000 follows the key itself.
    keyPressed_[virtualKey] = 0;
    return state;
}

bool Platform::IsKeyDown(int virtualKey) const {
    return virtualKey >= 0 && virtualKey <= 255 && keyDown_[virtualKey] != 0;
}

int16_t Platform::GetKeyState(int virtualKey) const {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return static_cast<int16_t>((keyDown_[virtualKey] ? 0x8000 : 0) | (keyToggled_[virtualKey] ? 1 : 0));
}

void Platform::SetKeyToggle(int virtualKey, bool on) {
    if (virtualKey >= 0 && virtualKey <= 255) keyToggled_[virtualKey] = on ? 1 : 0;
}

void Platform::CharEvent(std::string_view cp932) {
    if (!focus_) return;
    // Each byte is a message of its own, so a double-byte character arrives as two WM_CHAR. The
    // unsigned type keeps bytes from 0x80 up from turning negative.
    for (unsigned char c : cp932) PostMessage(focus_, WM_CHAR, c, 1);
}

void Platform::KeyEvent(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    bool wasDown = keyDown_[virtualKey] != 0;
    keyDown_[virtualKey] = down ? 1 : 0;
    if (down) keyPressed_[virtualKey] = 1;
    // The tables are already updated at this point, so polling works even while no window has the
    // focus.
    if (!focus_) return;
    bool alt = keyDown_[VK_MENU] != 0;
    uint32_t message =
        alt || virtualKey == VK_MENU ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // Bit 30 of the long parameter: the key was down before.
    int32_t lParam = 1 | (wasDown ? (1 << 30) : 0) | (down ? 0 : static_cast<int32_t>(0xC0000000u));
    PostMessage(focus_, message, static_cast<uint32_t>(virtualKey), lParam);
}

void Platform::ButtonEvent(bool left, bool down) {
    int vk = left ? VK_LBUTTON : VK_RBUTTON;
    keyDown_[vk] = down ? 1 : 0;
    if (down) keyPressed_[vk] = 1;
    // The button goes to the window holding the capture, else to the window under the pointer: the
    // topmost visible top-level window holding it.
    WindowId target = capture_;
    for (auto it = creationOrder_.rbegin(); !target && it != creationOrder_.rend(); ++it) {
        const Window* w = Find(*it);
        if (!w || !w->visible || w->iconic || w->desc.parent != 0) continue;
        Rect r = GetWindowRect(*it);
        if (cursor_.x >= r.left && cursor_.x < r.right && cursor_.y >= r.top && cursor_.y < r.bottom) {
            target = *it;
            break;
        }
    }
    if (!target) target = focus_;
    if (!target) return;
    // A press on another top-level window of the program gives that window the focus, as a click on the
    // desktop does (a click on the full-screen backdrop beside the game is how the player leaves it); the
    // press itself still reaches the window.
    WindowId active = focus_;
    // Climbs from the focused window to its top-level parent, so that a press on a window whose
    // own child has the focus does not count as a change of window.
    while (const Window* w = Find(active)) {
        if (w->desc.parent == 0) break;
        active = w->desc.parent;
    }
    if (down && active != 0 && active != target && Find(target)->desc.parent == 0) {
        SetFocus(target);
        // The change of focus can end in the target being destroyed, so it is looked up again
        // before use.
        if (!Find(target)) return;
    }
    Point client = ScreenToClient(target, cursor_);
    uint32_t message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    // The y goes in the high half and x in the low half. The mask keeps a negative x out of the
    // high half: (-1, 5) gives 0x0005FFFF.
    PostMessage(target, message, 0, (client.y << 16) | (client.x & 0xFFFF));
}

void Platform::MouseMoveEvent(Point screen) {
    if (clip_) {
        // The right and bottom edges lie outside the rectangle, hence the -1. The max keeps the
        // upper limit from falling below the lower one for an empty rectangle, which std::clamp
        // does not allow.
        screen.x = std::clamp(screen.x, clip_->left, std::max(clip_->left, clip_->right - 1));
        screen.y = std::clamp(screen.y, clip_->top, std::max(clip_->top, clip_->bottom - 1));
    }
    if (screen == cursor_) return;
    cursor_ = screen;
    if (WindowId target = capture_ ? capture_ : focus_) {
        Point client = ScreenToClient(target, cursor_);
        PostMessage(target, WM_MOUSEMOVE, 0, (client.y << 16) | (client.x & 0xFFFF));
    }
}

void Platform::SetCursorPos(int32_t x, int32_t y) {
    Point p{x, y};
    if (clip_) {
        p.x = std::clamp(p.x, clip_->left, std::max(clip_->left, clip_->right - 1));
        p.y = std::clamp(p.y, clip_->top, std::max(clip_->top, clip_->bottom - 1));
    }
    // The screen limits come after the clip rectangle and so win where that reaches beyond the
    // screen. No WM_MOUSEMOVE is posted from here.
    Size screen = ScreenSize();
    p.x = std::clamp(p.x, 0, std::max(0, screen.width - 1));
    p.y = std::clamp(p.y, 0, std::max(0, screen.height - 1));
    cursor_ = p;
    WindowId main = FindWindowByClass("TAVRO");
    Point client = main ? ScreenToClient(main, p) : p;
    trace_.Event("cursor").Int("x", client.x).Int("y", client.y);
    OnCursorMoved(p);
}

void Platform::ClipCursor(const Rect* rect) {
    if (rect) {
        clip_ = *rect;
        std::string box = "[";
        for (const int32_t side : {rect->left, rect->top, rect->right, rect->bottom}) {
            if (box.size() > 1) box += ',';
            box += std::to_string(side);
        }
        box += ']';
        trace_.Event("clip").Raw("rect", box);
        // Puts the present position through the new limits; a move is posted only if that changes
        // it.
        MouseMoveEvent(cursor_);
    } else {
        clip_.reset();
        trace_.Event("clip").Raw("rect", "null");
    }
    OnCursorClip(clip_);
}

// An unknown window leaves the capture as it was and gives 0, the same result as when nothing held
// it before.
WindowId Platform::SetCapture(WindowId window) {
    if (!Find(window)) return 0;
    WindowId previous = capture_;
    capture_ = window;
    if (previous != window) OnCaptureChanged(capture_);
    return previous;
}

void Platform::ReleaseCapture() {
    if (!capture_) return;
    capture_ = 0;
    OnCaptureChanged(0);
}

void Platform::ActivateApp(bool active) {
    if (appActive_ == active) return;
    appActive_ = active;
    // The ids are collected first because the procedures run by SendMessage may create or destroy
    // windows and so change creationOrder_.
    std::vector<WindowId> topLevel;
    for (WindowId id : creationOrder_) {
        const Window* w = Find(id);
        if (w && w->desc.parent == 0) topLevel.push_back(id);
    }
    for (WindowId id : topLevel) SendMessage(id, WM_ACTIVATEAPP, active ? 1 : 0, 0);
    if (!active && focus_) {
        WindowId old = focus_;
        // Cleared before the message is sent, so that the procedure already finds the focus gone.
        focus_ = 0;
        focusBeforeDeactivation_ = old;
        SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
    // Coming back, the window that had the focus gets it again, as when the player clicks the program.
    if (active && !focus_) {
        // The remembered window is used up here even if it turns out to be gone, hidden or
        // minimised.
        WindowId back = std::exchange(focusBeforeDeactivation_, 0);
        if (const Window* w = Find(back); w && w->visible && !w->iconic) SetFocus(back);
    }
}

}  // namespace tavro::platform

/*
 * Holds the message queue and the default handling of messages. Posted messages wait in the queue
 * until TakeMessage hands them out and DispatchMessage passes them to the window's procedure,
 * while SendMessage calls the procedure directly. Quit and paint are not queued: they are made up
 * from quitCode_ and each window's invalid mark once the queue is empty. InvalidateRect sets that
 * mark and BeginPaint clears it.
 */
#include "platform/platform.h"

namespace tavro::platform {

// ---- Messages ----

bool Platform::TakeMessage(Message& message) {
    if (!queue_.empty()) {
        message = queue_.front();
        queue_.pop_front();
        return true;
    }
    // Quit comes after all queued messages, and the reset makes sure it is given once.
    if (quitCode_) {
        message = {0, WM_QUIT, static_cast<uint32_t>(*quitCode_), 0};
        quitCode_.reset();
        return true;
    }
    // Most passes find nothing to paint; only look when something was marked since the last look.
    if (!maybeInvalid_) {
        messageMayWait_ = false;
        return false;
    }
    for (WindowId id : creationOrder_) {
        const Window* w = Find(id);
        if (w && w->invalid && w->visible) {
            // The mark stays set here, so the same window is offered again at each call until
            // BeginPaint clears it.
            message = {id, WM_PAINT, 0, 0};
            return true;
        }
    }
    // Reached only when a full pass found no visible window to paint; the next InvalidateRect
    // turns the search on again.
    maybeInvalid_ = false;
    messageMayWait_ = false;
    return false;
}

int32_t Platform::DispatchMessage(const Message& message) {
    Window* w = Find(message.window);
    if (!w) return 0;
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

int32_t Platform::SendMessage(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
    Window* w = Find(window);
    // A window destroyed after a message was posted to it ends up here, and the message is
    // dropped.
    if (!w) return 0;
    if (!w->proc) return DefWindowProc(window, message, wParam, lParam);
    // The procedure may destroy the window, so it runs on a copy.
    WindowProc proc = w->proc;
    return proc(window, message, wParam, lParam);
}

void Platform::PostMessage(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
    queue_.push_back({window, message, wParam, lParam});
    MessageMayWait();
}

void Platform::PostQuitMessage(int32_t code) {
    // A second call before WM_QUIT is taken replaces the code of the first.
    quitCode_ = code;
    MessageMayWait();
}

int32_t Platform::DefWindowProc(WindowId window, uint32_t message, uint32_t wParam, int32_t) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT:
            // Nothing is drawn, but the mark must be cleared, or TakeMessage would return WM_PAINT
            // for this window without end.
            BeginPaint(window);
            EndPaint(window);
            return 0;
        case WM_SYSKEYDOWN:
            // Posted as WM_CLOSE, not destroyed outright, so that the window's own procedure gets
            // to see the request and can handle it differently.
            if (wParam == VK_F4) PostMessage(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_CHAR:
            // An edit control keeps what is typed into it; the text is its window text.
            if (Window* w = Find(window); w && w->desc.className == "edit") {
                EditChar(*w, static_cast<uint8_t>(wParam));
                OnWindowChanged(window);
            }
            return 0;
        case WM_KEYDOWN:
            if (Window* w = Find(window); w && w->desc.className == "edit") {
                EditKey(*w, wParam);
                OnWindowChanged(window);
            }
            return 0;
        case WM_KILLFOCUS:
            if (ClassName(window) == "edit") OnWindowChanged(window);
            return 0;
        case WM_SETFOCUS:
            // An edit control taking the focus selects its whole text, so that typing replaces it.
            if (Window* w = Find(window); w && w->desc.className == "edit") {
                w->anchor = 0;
                w->caret = w->desc.title.size();
                w->pendingLead.reset();
                OnWindowChanged(window);
            }
            return 0;
        default:
            return 0;
    }
}

void Platform::InvalidateRect(WindowId window, const Rect* rect) {
    Window* w = Find(window);
    if (!w) return;
    Rect client = GetClientRect(window);
    Rect r = rect ? *rect : client;
    if (w->invalid) {
        // One rectangle is kept per window, so it grows to hold both: {0,0,10,10} and
        // {50,50,60,60} become {0,0,60,60}.
        r = {std::min(r.left, w->invalidRect.left), std::min(r.top, w->invalidRect.top),
             std::max(r.right, w->invalidRect.right), std::max(r.bottom, w->invalidRect.bottom)};
    }
    w->invalid = true;
    w->invalidRect = r;
    maybeInvalid_ = true;
    MessageMayWait();
}

void Platform::UpdateWindow(WindowId window) {
    Window* w = Find(window);
    // Paints now, ahead of anything in the queue; a window that is hidden or has nothing marked is
    // left alone.
    if (w && w->invalid && w->visible) SendMessage(window, WM_PAINT, 0, 0);
}

Rect Platform::BeginPaint(WindowId window) {
    Window* w = Find(window);
    if (!w) return {};
    // The area must be read before the mark goes. A window with nothing marked gives an empty
    // rectangle.
    Rect r = w->invalid ? w->invalidRect : Rect{};
    w->invalid = false;
    return r;
}

void Platform::EndPaint(WindowId) {}

}  // namespace tavro::platform

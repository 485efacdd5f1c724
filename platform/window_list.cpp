/*
 * Keeps the platform's windows as records looked up by id, beside a list of ids whose order is
 * also the stacking order, with the topmost window last. Creating, showing, moving and destroying
 * a window change that state, may run window procedures through SendMessage, and tell the back end
 * through OnWindowChanged. A window procedure can call back in here and destroy windows, so
 * creation, destruction and focus changes look the id up again after a message. An unknown id is
 * not an error: setters ignore it and getters return a neutral value.
 */
#include "platform/platform.h"

#include <algorithm>

#include "platform/shown_picture.h"

namespace tavro::platform {

namespace {

// These show commands also activate the application when used on a top-level window; SW_MINIMIZE
// and SW_HIDE do not.
bool Activates(int show) {
    return show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_SHOWMAXIMIZED || show == SW_RESTORE ||
           show == SW_SHOWMINIMIZED;
}

}  // namespace

// ---- Windows ----

Platform::Window* Platform::Find(WindowId window) {
    // The pointer leads into windows_ and dangles once that window is destroyed, so do not keep it
    // across a call that can run a window procedure.
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const Platform::Window* Platform::Find(WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowId Platform::CreateWindow(const WindowDesc& desc, WindowProc proc) {
    // Parent 0 means a top-level window; any other parent must exist already.
    if (desc.parent != 0 && !Find(desc.parent)) return 0;
    WindowId id = nextWindow_++;
    Window& w = windows_[id];
    w.id = id;
    w.desc = desc;
    w.proc = std::move(proc);
    w.visible = (desc.style & WS_VISIBLE) != 0;
    creationOrder_.push_back(id);
    // The window is in the table before WM_CREATE goes out, so its procedure can already use the
    // id. An answer of -1 refuses the creation, and the half-made window goes through the normal
    // destruction, WM_DESTROY included.
    if (SendMessage(id, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(id);
        return 0;
    }
    // The procedure may have destroyed the window during WM_CREATE without answering -1.
    if (!Find(id)) return 0;
    if (desc.parent == 0 && desc.className == "TAVRO") trace_.Event("window").Text("title", desc.title);
    OnWindowChanged(id);
    return id;
}

void Platform::DestroyWindow(WindowId window) {
    Window* w = Find(window);
    if (!w) return;
    // The parent hears WM_DESTROY while its children still exist; they are destroyed after it.
    SendMessage(window, WM_DESTROY, 0, 0);
    // The children are gathered first because each nested DestroyWindow erases from
    // creationOrder_, which would upset a loop running over it.
    std::vector<WindowId> children;
    for (WindowId id : creationOrder_) {
        const Window* c = Find(id);
        if (c && c->desc.parent == window) children.push_back(id);
    }
    for (WindowId child : children) DestroyWindow(child);
    // The window procedure may have destroyed the window itself.
    if (!Find(window)) return;
    // The picture stays for --dump-screen and later dumps once the main window has gone.
    if (window == FindWindowByClass("TAVRO")) lastMainPicture_ = CaptureShownPicture(*this, window);
    windows_.erase(window);
    std::erase(creationOrder_, window);
    // Messages still queued for the window go with it, so none is delivered to an id that no
    // longer exists.
    std::erase_if(queue_, [window](const Message& m) { return m.window == window; });
    if (focus_ == window) focus_ = 0;
    if (capture_ == window) ReleaseCapture();
    // By now Find no longer knows the id, which is how the receiver can tell a destruction from a
    // change.
    OnWindowChanged(window);
}

bool Platform::IsWindow(WindowId window) const {
    return Find(window) != nullptr;
}

void Platform::ShowWindow(WindowId window, int showCommand) {
    Window* w = Find(window);
    if (!w) return;
    bool wasVisible = w->visible;
    switch (showCommand) {
        case SW_HIDE:
            w->visible = false;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            w->visible = true;
            w->iconic = true;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            w->visible = true;
            w->iconic = false;
            break;
        // Other commands, SW_SHOW and SW_SHOWMAXIMIZED among them, make the window visible but
        // leave iconic as it was.
        default:
            w->visible = true;
            break;
    }
    // Only the step from hidden to visible asks for a repaint; showing a visible window again does
    // not.
    if (w->visible && !wasVisible) InvalidateRect(window, nullptr);
    bool topLevel = w->desc.parent == 0;
    OnWindowChanged(window);
    if (topLevel && w->visible && Activates(showCommand)) {
        if (!appActive_) ActivateApp(true);
        // A window shown minimized activates the application but does not take the focus.
        if (showCommand != SW_SHOWMINIMIZED) SetFocus(window);
    }
    if (topLevel && (showCommand == SW_MINIMIZE || showCommand == SW_HIDE) && focus_ == window) {
        focus_ = 0;
    }
}

bool Platform::IsVisible(WindowId window) const {
    const Window* w = Find(window);
    return w && w->visible;
}

bool Platform::IsIconic(WindowId window) const {
    const Window* w = Find(window);
    return w && w->iconic;
}

void Platform::MoveWindow(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) {
    Window* w = Find(window);
    if (!w) return;
    // Compared before the new size is stored: a pure move sends no WM_SIZE and causes no repaint.
    bool resized = w->desc.width != width || w->desc.height != height;
    w->desc.x = x;
    w->desc.y = y;
    w->desc.width = width;
    w->desc.height = height;
    OnWindowChanged(window);
    if (resized) {
        Rect client = GetClientRect(window);
        // The client height goes in the high 16 bits and the width in the low 16, so 640x400 is
        // sent as 0x01900280.
        SendMessage(window, WM_SIZE, 0, (client.Height() << 16) | (client.Width() & 0xFFFF));
        InvalidateRect(window, nullptr);
    }
}

void Platform::SetWindowStyle(WindowId window, uint32_t style) {
    if (Window* w = Find(window)) {
        w->desc.style = style;
        OnWindowChanged(window);
    }
}

uint32_t Platform::GetWindowStyle(WindowId window) const {
    const Window* w = Find(window);
    return w ? w->desc.style : 0;
}

void Platform::SetWindowText(WindowId window, std::string_view title) {
    if (Window* w = Find(window)) {
        w->desc.title = title;
        // Caret and selection are offsets into the old text, so they return to the start, and a
        // pending lead byte is dropped with it.
        w->caret = w->anchor = 0;
        w->pendingLead.reset();
        OnWindowChanged(window);
    }
}

Rect Platform::GetWindowRect(WindowId window) const {
    const Window* w = Find(window);
    if (!w) return {};
    Point origin{w->desc.x, w->desc.y};
    // A child's position is relative to its parent's client area, so this climbs through all the
    // ancestors. With no frames, a child at (10, 20) in a parent at (100, 50) starts at (110, 70).
    if (w->desc.parent) origin = ClientToScreen(w->desc.parent, origin);
    return {origin.x, origin.y, origin.x + w->desc.width, origin.y + w->desc.height};
}

Rect Platform::GetClientRect(WindowId window) const {
    const Window* w = Find(window);
    if (!w) return {};
    // Adjusting an empty rectangle yields the frame alone; a window smaller than its frame gets an
    // empty client area, not a negative one.
    Rect frame = AdjustWindowRect({0, 0, 0, 0}, w->desc.style);
    return {0, 0, std::max(0, w->desc.width - frame.Width()), std::max(0, w->desc.height - frame.Height())};
}

Point Platform::ClientToScreen(WindowId window, Point p) const {
    const Window* w = Find(window);
    if (!w) return p;
    Rect outer = GetWindowRect(window);
    Rect frame = AdjustWindowRect({0, 0, 0, 0}, w->desc.style);
    return {p.x + outer.left - frame.left, p.y + outer.top - frame.top};
}

Point Platform::ScreenToClient(WindowId window, Point p) const {
    Point origin = ClientToScreen(window, {0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

void Platform::BringWindowToTop(WindowId window) {
    if (!Find(window)) return;
    // The pointer finds the topmost window first: the full-screen backdrop, made after the main window,
    // must not take the main window's clicks once the main window has been brought above it.
    std::erase(creationOrder_, window);
    creationOrder_.push_back(window);
    OnWindowChanged(window);
}

void Platform::SetFocus(WindowId window) {
    if (!Find(window) || focus_ == window) return;
    WindowId old = focus_;
    // The new focus is stored before any message goes out, so a procedure asking during
    // WM_KILLFOCUS already sees it.
    focus_ = window;
    if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, window, 0);
    // A top-level window about to take the focus is asked to realize its palette, as the system does.
    if (const Window* w = Find(window); w && w->desc.parent == 0)
        SendMessage(window, WM_QUERYNEWPALETTE, 0, 0);
    if (!Find(window)) return;
    SendMessage(window, WM_SETFOCUS, old, 0);
}

void Platform::SetClassImages(WindowId window, std::string_view icon, std::string_view cursor) {
    if (Window* w = Find(window)) {
        w->icon = icon;
        w->cursor = cursor;
    }
}

std::string_view Platform::WindowIcon(WindowId window) const {
    const Window* w = Find(window);
    return w ? std::string_view(w->icon) : std::string_view();
}

std::string_view Platform::WindowCursor(WindowId window) const {
    const Window* w = Find(window);
    return w ? std::string_view(w->cursor) : std::string_view();
}

std::string_view Platform::ClassName(WindowId window) const {
    const Window* w = Find(window);
    return w ? std::string_view(w->desc.className) : std::string_view();
}

std::string Platform::GetWindowText(WindowId window) const {
    const Window* w = Find(window);
    return w ? w->desc.title : std::string();
}

std::optional<Platform::EditView> Platform::GetEditView(WindowId window) const {
    const Window* w = Find(window);
    if (!w || w->desc.className != "edit") return std::nullopt;
    // The selection is given in ascending order whichever way it was made: caret 2 and anchor 5
    // give 2 and 5.
    return EditView{w->desc.title, w->caret, std::min(w->caret, w->anchor), std::max(w->caret, w->anchor)};
}

void Platform::SetWindowFont(WindowId window, const FontDesc& font) {
    if (Window* w = Find(window)) {
        w->font = font;
        OnWindowChanged(window);
    }
}

std::optional<FontDesc> Platform::WindowFont(WindowId window) const {
    const Window* w = Find(window);
    return w ? w->font : std::nullopt;
}

WindowId Platform::FindWindowByClass(std::string_view className) const {
    // The search runs from the bottom of the stacking order, so of two windows of one class the
    // lower is found.
    for (WindowId id : creationOrder_) {
        const Window* w = Find(id);
        if (w && w->desc.className == className) return id;
    }
    return 0;
}

Rect Platform::AdjustWindowRect(Rect client, uint32_t) const {
    // There are no frames here, so a window's client area fills its whole rectangle.
    return client;
}

}  // namespace tavro::platform

#include "platform/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/host/exec.h"
#include "platform/host/paths.h"
#include "platform/host/profile.h"
#include "platform/host/system_info.h"
#include "platform/shown_picture.h"
#include "platform/sound/simulated_audio.h"

namespace tavro::platform {

namespace {

// out[i] = colours[in[i]] for n pixels; on a little-endian machine eight at a time from one 64-bit load
// of indices.
void ConvertIndices(const uint8_t* in, uint32_t* out, std::size_t n, const uint32_t* colours) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, in + i, sizeof eight);
            for (int k = 0; k < 8; ++k) out[i + k] = colours[(eight >> (8 * k)) & 0xFF];
        }
    }
    for (; i < n; ++i) out[i] = colours[in[i]];
}

std::string IconName(uint32_t flags) {
    switch (flags & 0xF0) {
        case MB_ICONHAND:
            return "hand";
        case MB_ICONQUESTION:
            return "question";
        case MB_ICONEXCLAMATION:
            return "exclamation";
        case MB_ICONASTERISK:
            return "asterisk";
        default:
            return "none";
    }
}

std::string ButtonsName(uint32_t flags) {
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            return "okcancel";
        case MB_ABORTRETRYIGNORE:
            return "abortretryignore";
        case MB_YESNOCANCEL:
            return "yesnocancel";
        case MB_YESNO:
            return "yesno";
        case MB_RETRYCANCEL:
            return "retrycancel";
        default:
            return "ok";
    }
}

std::string AnswerName(int answer) {
    switch (answer) {
        case IDOK:
            return "ok";
        case IDCANCEL:
            return "cancel";
        case IDABORT:
            return "abort";
        case IDRETRY:
            return "retry";
        case IDIGNORE:
            return "ignore";
        case IDYES:
            return "yes";
        case IDNO:
            return "no";
        case kMessageBoxNotShown:
            return "none";
        default:
            return std::to_string(answer);
    }
}

std::string ShowName(int show) {
    switch (show) {
        case SW_HIDE:
            return "SW_HIDE";
        case SW_SHOWNORMAL:
            return "SW_SHOWNORMAL";
        case SW_SHOWMINIMIZED:
            return "SW_SHOWMINIMIZED";
        case SW_SHOWMAXIMIZED:
            return "SW_SHOWMAXIMIZED";
        case SW_SHOWNOACTIVATE:
            return "SW_SHOWNOACTIVATE";
        case SW_SHOW:
            return "SW_SHOW";
        case SW_MINIMIZE:
            return "SW_MINIMIZE";
        case SW_SHOWNA:
            return "SW_SHOWNA";
        case SW_RESTORE:
            return "SW_RESTORE";
        default:
            return std::to_string(show);
    }
}

bool Activates(int show) {
    return show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_SHOWMAXIMIZED || show == SW_RESTORE ||
           show == SW_SHOWMINIMIZED;
}

}  // namespace

const std::array<PaletteEntry, 20>& Platform::StaticColours() {
    static const std::array<PaletteEntry, 20> colours = {{
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    }};
    return colours;
}

Platform::Platform(Options options) : options_(std::move(options)) {
    windir_ = host::WindowsDirectory(options_.windir);
    const auto& statics = StaticColours();
    for (int i = 0; i < 10; ++i) {
        systemPalette_[i] = statics[i];
        systemPalette_[246 + i] = statics[10 + i];
    }
    trace_.SetClock([this] { return GetTickCount(); });
    if (!options_.traceFile.empty() && !trace_.Open(options_.traceFile)) {
        std::fprintf(stderr, "tavro: cannot write the trace file %s\n", options_.traceFile.c_str());
    }
    audio_ = std::make_unique<sound::SimulatedAudio>();
    MakeMci();
}

Platform::~Platform() = default;

// ---- Windows ----

Platform::Window* Platform::Find(WindowId window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const Platform::Window* Platform::Find(WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowId Platform::CreateWindow(const WindowDesc& desc, WindowProc proc) {
    if (desc.parent != 0 && !Find(desc.parent)) return 0;
    WindowId id = nextWindow_++;
    Window& w = windows_[id];
    w.id = id;
    w.desc = desc;
    w.proc = std::move(proc);
    w.visible = (desc.style & WS_VISIBLE) != 0;
    creationOrder_.push_back(id);
    if (SendMessage(id, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(id);
        return 0;
    }
    if (!Find(id)) return 0;
    if (desc.parent == 0 && desc.className == "TAVRO") trace_.Event("window").Text("title", desc.title);
    OnWindowChanged(id);
    return id;
}

void Platform::DestroyWindow(WindowId window) {
    Window* w = Find(window);
    if (!w) return;
    SendMessage(window, WM_DESTROY, 0, 0);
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
    std::erase_if(queue_, [window](const Message& m) { return m.window == window; });
    if (focus_ == window) focus_ = 0;
    if (capture_ == window) ReleaseCapture();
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
        default:
            w->visible = true;
            break;
    }
    if (w->visible && !wasVisible) InvalidateRect(window, nullptr);
    bool topLevel = w->desc.parent == 0;
    OnWindowChanged(window);
    if (topLevel && w->visible && Activates(showCommand)) {
        if (!appActive_) ActivateApp(true);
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
    bool resized = w->desc.width != width || w->desc.height != height;
    w->desc.x = x;
    w->desc.y = y;
    w->desc.width = width;
    w->desc.height = height;
    OnWindowChanged(window);
    if (resized) {
        Rect client = GetClientRect(window);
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
        w->caret = w->anchor = 0;
        w->pendingLead.reset();
        OnWindowChanged(window);
    }
}

Rect Platform::GetWindowRect(WindowId window) const {
    const Window* w = Find(window);
    if (!w) return {};
    Point origin{w->desc.x, w->desc.y};
    if (w->desc.parent) origin = ClientToScreen(w->desc.parent, origin);
    return {origin.x, origin.y, origin.x + w->desc.width, origin.y + w->desc.height};
}

Rect Platform::GetClientRect(WindowId window) const {
    const Window* w = Find(window);
    if (!w) return {};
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

namespace {

// The start of the character before byte `at` of a system code page text (walked from its start, as a
// second byte may look like a first one).
std::size_t PreviousCharacter(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    std::size_t previous = 0;
    while (i < at && i < text.size()) {
        previous = i;
        i += host::IsCp932LeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return previous;
}

std::size_t NextCharacter(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return std::min(text.size(), at + (host::IsCp932LeadByte(static_cast<uint8_t>(text[at])) ? 2 : 1));
}

}  // namespace

// Typed bytes replace the selection at the caret; a double-byte character goes in once its second byte
// has come, and a lead byte followed by anything else is dropped. Backspace takes the selection, or the
// character before the caret, away.
void Platform::EditChar(Window& w, uint8_t byte) {
    std::string& text = w.desc.title;
    std::string typed;
    if (w.pendingLead) {
        const uint8_t lead = *w.pendingLead;
        w.pendingLead.reset();
        // A lead byte without its second byte is dropped.
        if (!host::IsCp932TrailByte(byte)) return EditChar(w, byte);
        typed = {static_cast<char>(lead), static_cast<char>(byte)};
    } else if (host::IsCp932LeadByte(byte)) {
        w.pendingLead = byte;
        return;
    } else if (byte == VK_BACK) {
        std::size_t from = std::min(w.caret, w.anchor);
        std::size_t to = std::max(w.caret, w.anchor);
        if (from == to) from = PreviousCharacter(text, to);
        text.erase(from, to - from);
        w.caret = w.anchor = from;
        return;
    } else if (byte >= 0x20 && byte != 0x7F) {
        typed = {static_cast<char>(byte)};
    } else {
        return;
    }
    const std::size_t from = std::min(w.caret, w.anchor);
    const std::size_t to = std::max(w.caret, w.anchor);
    std::string edited(text, 0, from);
    edited.append(typed).append(text, std::min(to, text.size()));
    text = std::move(edited);
    w.caret = w.anchor = from + typed.size();
}

// The caret keys: Left, Right, Home and End move the caret (with Shift, the selection's end); Delete
// takes the selection, or the character after the caret, away.
void Platform::EditKey(Window& w, uint32_t virtualKey) {
    std::string& text = w.desc.title;
    const bool extend = IsKeyDown(VK_SHIFT);
    std::size_t caret = w.caret;
    switch (virtualKey) {
        case VK_LEFT:
            caret = PreviousCharacter(text, caret);
            break;
        case VK_RIGHT:
            caret = NextCharacter(text, caret);
            break;
        case VK_HOME:
            caret = 0;
            break;
        case VK_END:
            caret = text.size();
            break;
        case VK_DELETE: {
            std::size_t from = std::min(w.caret, w.anchor);
            std::size_t to = std::max(w.caret, w.anchor);
            if (from == to) to = NextCharacter(text, from);
            text.erase(from, to - from);
            w.caret = w.anchor = from;
            return;
        }
        default:
            return;
    }
    w.caret = caret;
    if (!extend) w.anchor = caret;
}

WindowId Platform::FindWindowByClass(std::string_view className) const {
    for (WindowId id : creationOrder_) {
        const Window* w = Find(id);
        if (w && w->desc.className == className) return id;
    }
    return 0;
}

Rect Platform::AdjustWindowRect(Rect client, uint32_t) const {
    return client;
}

// ---- Messages ----

void Platform::UseVirtualClock(uint32_t passUs) {
    virtualPassUs_ = passUs;
    passTicks_ = passUs % 1000 == 0 ? passUs / 1000 : 0;
    virtualUs_ = 0;
    tickCount_ = 0;
    nextPumpUs_ = 0;
    pumpCountdown_ = syncCountdown_ = 1;
    setAside_ = 0;
}

void Platform::SetPumpCountdown(int32_t passes) {
    pumpCountdown_ = passes;
    setAside_ = 0;
    if (messageMayWait_) SetAsideForMessages();
}

void Platform::MessageMayWait() {
    messageMayWait_ = true;
    SetAsideForMessages();
}

void Platform::SetAsideForMessages() {
    // The virtual clock counts the passes since it was set from syncCountdown_ - pumpCountdown_, which
    // both move by the same amount.
    if (pumpCountdown_ > 1) {
        const int32_t passes = pumpCountdown_ - 1;
        setAside_ += passes;
        syncCountdown_ -= passes;
        pumpCountdown_ = 1;
    }
}

void Platform::SetNextPump(uint64_t virtualUs) {
    nextPumpUs_ = virtualUs;
    if (virtualPassUs_ != 0) CountToNextPump();
}

void Platform::CountToNextPump() {
    // A countdown that runs out before the time only brings the clock up to date and counts again.
    constexpr uint64_t kLongestCountdown = 1u << 30;
    virtualUs_ = VirtualMicroseconds();
    uint64_t passes = 1;
    if (passTicks_ != 0 && nextPumpUs_ > virtualUs_) {
        const uint64_t ahead = nextPumpUs_ - virtualUs_;
        passes = std::min(ahead / virtualPassUs_ + (ahead % virtualPassUs_ != 0), kLongestCountdown);
    }
    pumpCountdown_ = syncCountdown_ = static_cast<int32_t>(passes);
    setAside_ = 0;
    if (messageMayWait_) SetAsideForMessages();
}

bool Platform::CountedDown() {
    if (setAside_ != 0) {
        pumpCountdown_ += setAside_;
        syncCountdown_ += setAside_;
        setAside_ = 0;
        // The countdown had not run out: only the messages are looked at.
        if (pumpCountdown_ > 0) {
            if (messageMayWait_) SetAsideForMessages();
            return messageMayWait_;
        }
    }
    if (virtualPassUs_ == 0) {
        PumpEvents();
    } else {
        virtualUs_ = VirtualMicroseconds();
        syncCountdown_ = pumpCountdown_;
        tickCount_ = static_cast<uint32_t>(virtualUs_ / 1000);
        if (virtualUs_ >= nextPumpUs_) PumpEvents();
        // PumpEvents sets the next time (a pump from inside a pump does not).
        CountToNextPump();
    }
    // A back end whose pump did not set the countdown leaves it run out: the next pass pumps again.
    if (messageMayWait_) SetAsideForMessages();
    return messageMayWait_;
}

bool Platform::TakeMessage(Message& message) {
    if (!queue_.empty()) {
        message = queue_.front();
        queue_.pop_front();
        return true;
    }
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
            message = {id, WM_PAINT, 0, 0};
            return true;
        }
    }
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
    quitCode_ = code;
    MessageMayWait();
}

int32_t Platform::DefWindowProc(WindowId window, uint32_t message, uint32_t wParam, int32_t) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT:
            BeginPaint(window);
            EndPaint(window);
            return 0;
        case WM_SYSKEYDOWN:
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
    if (w && w->invalid && w->visible) SendMessage(window, WM_PAINT, 0, 0);
}

Rect Platform::BeginPaint(WindowId window) {
    Window* w = Find(window);
    if (!w) return {};
    Rect r = w->invalid ? w->invalidRect : Rect{};
    w->invalid = false;
    return r;
}

void Platform::EndPaint(WindowId) {}

// ---- Input ----

int16_t Platform::GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    int16_t state =
        static_cast<int16_t>((keyDown_[virtualKey] ? 0x8000 : 0) | (keyPressed_[virtualKey] ? 1 : 0));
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
    for (unsigned char c : cp932) PostMessage(focus_, WM_CHAR, c, 1);
}

void Platform::KeyEvent(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    bool wasDown = keyDown_[virtualKey] != 0;
    keyDown_[virtualKey] = down ? 1 : 0;
    if (down) keyPressed_[virtualKey] = 1;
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
    while (const Window* w = Find(active)) {
        if (w->desc.parent == 0) break;
        active = w->desc.parent;
    }
    if (down && active != 0 && active != target && Find(target)->desc.parent == 0) {
        SetFocus(target);
        if (!Find(target)) return;
    }
    Point client = ScreenToClient(target, cursor_);
    uint32_t message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    PostMessage(target, message, 0, (client.y << 16) | (client.x & 0xFFFF));
}

void Platform::MouseMoveEvent(Point screen) {
    if (clip_) {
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
        MouseMoveEvent(cursor_);
    } else {
        clip_.reset();
        trace_.Event("clip").Raw("rect", "null");
    }
    OnCursorClip(clip_);
}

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
    std::vector<WindowId> topLevel;
    for (WindowId id : creationOrder_) {
        const Window* w = Find(id);
        if (w && w->desc.parent == 0) topLevel.push_back(id);
    }
    for (WindowId id : topLevel) SendMessage(id, WM_ACTIVATEAPP, active ? 1 : 0, 0);
    if (!active && focus_) {
        WindowId old = focus_;
        focus_ = 0;
        focusBeforeDeactivation_ = old;
        SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
    // Coming back, the window that had the focus gets it again, as when the player clicks the program.
    if (active && !focus_) {
        WindowId back = std::exchange(focusBeforeDeactivation_, 0);
        if (const Window* w = Find(back); w && w->visible && !w->iconic) SetFocus(back);
    }
}

// ---- Palette display ----

PaletteId Platform::CreatePalette(std::span<const PaletteEntry> entries) {
    PaletteId id = nextPalette_++;
    palettes_[id].entries.assign(entries.begin(), entries.end());
    return id;
}

void Platform::DeletePalette(PaletteId palette) {
    palettes_.erase(palette);
    if (realized_ == palette) realized_ = 0;
}

void Platform::AnimatePalette(PaletteId palette, int first, std::span<const PaletteEntry> entries) {
    auto it = palettes_.find(palette);
    if (it == palettes_.end() || first < 0) return;
    auto& logical = it->second.entries;
    bool changed = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t index = static_cast<std::size_t>(first) + i;
        if (index >= logical.size()) break;
        // Only entries reserved for animation can be changed in place.
        if (!(logical[index].flags & PC_RESERVED)) continue;
        logical[index].red = entries[i].red;
        logical[index].green = entries[i].green;
        logical[index].blue = entries[i].blue;
        if (realized_ == palette && index >= 10 && index < 246) {
            PaletteEntry shown{entries[i].red, entries[i].green, entries[i].blue, 0};
            if (!(systemPalette_[index] == shown)) {
                systemPalette_[index] = shown;
                changed = true;
            }
        }
    }
    if (changed && HasPaletteDevice()) ShownColoursChanged();
}

int Platform::RealizePalette(PaletteId palette) {
    auto it = palettes_.find(palette);
    if (it == palettes_.end()) return 0;
    realized_ = palette;
    int changed = 0;
    const auto& logical = it->second.entries;
    for (std::size_t i = 10; i < 246 && i < logical.size(); ++i) {
        PaletteEntry shown{logical[i].red, logical[i].green, logical[i].blue, 0};
        if (!(systemPalette_[i] == shown)) {
            systemPalette_[i] = shown;
            ++changed;
        }
    }
    if (changed && HasPaletteDevice()) ShownColoursChanged();
    return changed;
}

void Platform::GetSystemPaletteEntries(int first, int count, PaletteEntry* out) const {
    for (int i = 0; i < count; ++i) {
        int index = first + i;
        out[i] = index >= 0 && index < 256 ? systemPalette_[index] : PaletteEntry{};
    }
}

std::unique_ptr<Surface> Platform::CreateSurface(int32_t width, int32_t height,
                                                 std::span<const RgbQuad> colours) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    auto surface = std::make_unique<Surface>();
    surface->width = width;
    surface->height = height;
    surface->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), 256), surface->colours.begin());
    return surface;
}

void Platform::SetSurfaceColours(Surface& surface, int first, std::span<const RgbQuad> colours) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::size_t index = static_cast<std::size_t>(first) + i;
        if (first < 0 || index >= 256) break;
        surface.colours[index] = colours[i];
    }
}

void Platform::BlitSurface(WindowId window, const Surface& surface, Rect source, Point destination) {
    Window* w = Find(window);
    if (!w) return;
    Rect client = GetClientRect(window);
    Size size{client.Width(), client.Height()};
    if (w->shownSize.width != size.width || w->shownSize.height != size.height) {
        w->shown.assign(static_cast<std::size_t>(size.width) * size.height, 0);
        w->shownSize = size;
        w->shownChangedAll = true;
    }
    // Only the part inside both the surface and the client area is copied, a row at a time.
    int64_t x0 = std::max<int64_t>({0, -int64_t{source.left}, -int64_t{destination.x}});
    int64_t x1 = std::min<int64_t>(
        {source.Width(), int64_t{surface.width} - source.left, int64_t{size.width} - destination.x});
    int64_t y0 = std::max<int64_t>({0, -int64_t{source.top}, -int64_t{destination.y}});
    int64_t y1 = std::min<int64_t>(
        {source.Height(), int64_t{surface.height} - source.top, int64_t{size.height} - destination.y});
    // Rows that already show these pixels are left out of the change, so that presenting a whole page
    // in which a few rows changed converts only those rows for the screen.
    int64_t firstChanged = y1;
    int64_t lastChanged = y0 - 1;
    if (x0 < x1) {
        auto n = static_cast<std::size_t>(x1 - x0);
        for (int64_t y = y0; y < y1; ++y) {
            auto from = static_cast<std::size_t>((source.top + y) * surface.width + source.left + x0);
            auto to = static_cast<std::size_t>((destination.y + y) * size.width + destination.x + x0);
            if (std::memcmp(surface.pixels.data() + from, w->shown.data() + to, n) == 0) continue;
            std::copy_n(surface.pixels.data() + from, n, w->shown.data() + to);
            firstChanged = std::min(firstChanged, y);
            lastChanged = y;
        }
    }
    if (x0 < x1 && firstChanged <= lastChanged) {
        const Rect part{
            static_cast<int32_t>(destination.x + x0), static_cast<int32_t>(destination.y + firstChanged),
            static_cast<int32_t>(destination.x + x1), static_cast<int32_t>(destination.y + lastChanged + 1)};
        Rect& c = w->shownChange;
        c = c.Empty() ? part
                      : Rect{std::min(c.left, part.left), std::min(c.top, part.top),
                             std::max(c.right, part.right), std::max(c.bottom, part.bottom)};
    }
    // Without a hardware palette the surface's colours are what the window shows.
    if (!HasPaletteDevice() && w->shownColours != surface.colours) {
        w->shownChangedAll = true;
        w->rgbOfIndexStale = true;
    }
    w->shownColours = surface.colours;
    OnShownPixelsChanged(window);
}

void Platform::ShownColoursChanged() {
    for (WindowId id : creationOrder_) {
        if (Window* w = Find(id)) {
            w->shownChangedAll = true;
            w->rgbOfIndexStale = true;
        }
        OnShownPixelsChanged(id);
    }
}

Rect Platform::TakeShownPixels(WindowId window, std::vector<uint32_t>& rgb, Size* size, bool all) {
    Window* w = Find(window);
    if (size) *size = w ? w->shownSize : Size{};
    if (!w) {
        rgb.clear();
        return {};
    }
    const Size s = w->shownSize;
    const std::vector<uint8_t>& indices = w->shown;
    Rect change = w->shownChange;
    if (all || w->shownChangedAll || rgb.size() != indices.size()) {
        rgb.resize(indices.size());
        change = {0, 0, s.width, s.height};
    }
    w->shownChange = {};
    w->shownChangedAll = false;
    change = {std::max(change.left, 0), std::max(change.top, 0), std::min(change.right, s.width),
              std::min(change.bottom, s.height)};
    if (change.Empty()) return {};
    if (w->rgbOfIndexStale) {
        w->rgbOfIndex = ShownColours(window);
        w->rgbOfIndexStale = false;
    }
    const uint32_t* colours = w->rgbOfIndex.data();
    const auto width = static_cast<std::size_t>(s.width);
    const auto count = static_cast<std::size_t>(change.Width());
    // A picture as wide as the window is one run of pixels.
    const bool whole = change.left == 0 && count == width;
    const int32_t runs = whole ? 1 : change.Height();
    const std::size_t runLength = whole ? width * static_cast<std::size_t>(change.Height()) : count;
    for (int32_t r = 0; r < runs; ++r) {
        const std::size_t first = static_cast<std::size_t>(change.top + r) * width + change.left;
        ConvertIndices(indices.data() + first, rgb.data() + first, runLength, colours);
    }
    return change;
}

std::array<uint32_t, 256> Platform::ShownColours(WindowId window) const {
    std::array<uint32_t, 256> colours{};
    const Window* w = Find(window);
    for (int i = 0; i < 256; ++i) {
        if (HasPaletteDevice()) {
            const PaletteEntry& e = systemPalette_[i];
            colours[i] = (e.red << 16) | (e.green << 8) | e.blue;
        } else if (w) {
            const RgbQuad& q = w->shownColours[i];
            colours[i] = (q.red << 16) | (q.green << 8) | q.blue;
        }
    }
    return colours;
}

std::vector<uint8_t> Platform::ShownIndices(WindowId window, Size* size) const {
    const Window* w = Find(window);
    if (!w) {
        if (size) *size = {};
        return {};
    }
    if (size) *size = w->shownSize;
    return w->shown;
}

std::vector<uint32_t> Platform::ShownPixels(WindowId window, Size* size) const {
    const Window* w = Find(window);
    if (size) *size = w ? w->shownSize : Size{};
    if (!w) return {};
    const auto colours = ShownColours(window);
    const std::vector<uint8_t>& indices = w->shown;
    // Converted straight from the window's own indices: this runs for every frame a back end shows.
    std::vector<uint32_t> rgb(indices.size());
    ConvertIndices(indices.data(), rgb.data(), indices.size(), colours.data());
    return rgb;
}

// ---- Boxes, programs, machine ----

int Platform::MessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    int answer = ShowMessageBox(text, caption, flags);
    trace_.Event("msgbox")
        .Text("text", text)
        .Text("caption", caption)
        .Utf8("icon", IconName(flags))
        .Utf8("buttons", ButtonsName(flags))
        .Utf8("answer", AnswerName(answer));
    return answer;
}

int Platform::WinExec(std::string_view commandLine, int showCommand) {
    trace_.Event("exec").Text("cmd", commandLine).Utf8("show", ShowName(showCommand));
    return StartProgram(commandLine, showCommand);
}

int Platform::StartProgram(std::string_view commandLine, int) {
    return host::StartProgram(commandLine, host::OwnProgramDirectory());
}

std::string Platform::ProgramNotStartedText(std::string_view commandLine) const {
    const std::filesystem::path beside = host::OwnProgramDirectory();
    const std::string text = host::ProgramNotStartedText(host::LookUpProgram(commandLine, beside), beside);
    return host::Utf8ToCp932(text).value_or(text);
}

void Platform::OutputDebugString(std::string_view text) {
    trace_.Event("debug").Text("text", text);
}

uint64_t Platform::FreeMemory() const {
    return options_.freeMemory ? *options_.freeMemory : host::AvailableMemoryBytes();
}

// ---- Profile files ----

std::filesystem::path Platform::ProfilePath(std::string_view file) const {
    // A bare name is found in the Windows directory by the rule the installer uses too, so that both
    // programs read and write the same VELE.INI whatever case each spells it in.
    if (file.find_first_of("\\/:") == std::string_view::npos && !file.empty() && file != "." &&
        file != "..") {
        const std::string name = host::Cp932ToUtf8Exact(file).value_or(std::string(file));
        struct stat dir {};
        if (::stat(windir_.c_str(), &dir) != 0) return windir_ / name;
        ProfileName now{name,
                        static_cast<uint64_t>(dir.st_ino),
                        static_cast<int64_t>(dir.st_mtim.tv_sec),
                        static_cast<int64_t>(dir.st_mtim.tv_nsec),
                        static_cast<int64_t>(dir.st_ctim.tv_sec),
                        static_cast<int64_t>(dir.st_ctim.tv_nsec),
                        {}};
        const ProfileName* kept = profileName_ ? &*profileName_ : nullptr;
        if (kept && kept->name == now.name && kept->inode == now.inode && kept->seconds == now.seconds &&
            kept->nanoseconds == now.nanoseconds && kept->changeSeconds == now.changeSeconds &&
            kept->changeNanoseconds == now.changeNanoseconds) {
            return kept->path;
        }
        now.path = host::ProfileFileIn(windir_, name);
        profileName_ = now;
        return now.path;
    }
    std::filesystem::path path = host::MapWindowsPath(file, windir_);
    if (auto found = host::FindExisting(path)) return *found;
    return host::ResolveForCreate(path);
}

const host::ProfileDocument* Platform::Profile(std::string_view file) {
    const std::filesystem::path path = ProfilePath(file);
    const host::ProfileCache::Result read = profiles_.Get(path);
    if (read.status == host::ProfileLoad::kTooLarge && tooLargeReported_ != read.size) {
        // Said once for each size the file has, not at every key.
        tooLargeReported_ = read.size;
        std::fprintf(
            stderr,
            "tavro: cannot read %s: it holds %llu bytes, more than the %llu a configuration file may "
            "hold. Its settings are taken as missing; shorten the file or remove it.\n",
            path.string().c_str(), static_cast<unsigned long long>(read.size),
            static_cast<unsigned long long>(host::ProfileDocument::kMaxBytes));
    }
    return read.document;
}

std::string Platform::GetPrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view defaultValue, std::size_t bufferSize,
                                              std::string_view file) {
    return host::ProfileString(Profile(file), section, key, defaultValue, bufferSize);
}

int32_t Platform::GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                                       std::string_view file) {
    return host::ProfileInt(Profile(file), section, key, defaultValue);
}

namespace {

bool WriteProfile(Trace& trace, const std::filesystem::path& windir, const std::filesystem::path& path,
                  std::string_view file, std::span<const host::ProfileEdit> edits) {
    for (const host::ProfileEdit& edit : edits) {
        auto event = trace.Event("profile");
        event.Text("file", file).Text("section", edit.section);
        if (edit.key)
            event.Text("key", *edit.key);
        else
            event.Raw("key", "null");
        if (edit.value)
            event.Text("value", *edit.value);
        else
            event.Raw("value", "null");
    }
    std::error_code ec;
    std::filesystem::create_directories(windir, ec);
    bool ok = host::WriteProfileStrings(path, edits);
    if (!ok) {
        std::fprintf(stderr, "tavro: cannot write %s in %s\n", std::string(file).c_str(),
                     windir.string().c_str());
    }
    return ok;
}

}  // namespace

bool Platform::WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                         std::optional<std::string_view> value, std::string_view file) {
    host::ProfileEdit edit{std::string(section), std::nullopt, std::nullopt};
    if (key) edit.key = std::string(*key);
    if (value) edit.value = std::string(*value);
    const std::filesystem::path path = ProfilePath(file);
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, std::span<const host::ProfileEdit>(&edit, 1));
}

bool Platform::WritePrivateProfileStrings(std::span<const ProfileWrite> writes, std::string_view file) {
    std::vector<host::ProfileEdit> edits;
    for (const ProfileWrite& w : writes)
        edits.push_back({std::string(w.section), std::string(w.key), std::string(w.value)});
    const std::filesystem::path path = ProfilePath(file);
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, edits);
}

// ---- Data files ----

std::filesystem::path Platform::MapPath(std::string_view windowsPath) const {
    return host::MapWindowsPath(windowsPath, std::filesystem::current_path());
}

std::optional<host::File> Platform::OpenRead(std::string_view windowsPath) const {
    return host::File::OpenRead(MapPath(windowsPath));
}

void Platform::RemoveLeftoverTemporaryFiles(std::string_view windowsDirectory) {
    // The profile files are written only at the top of the Windows directory.
    host::RemoveLeftoverTemporaryFiles(windir_, 0);
    const std::filesystem::path directory = MapPath(windowsDirectory);
    // The saves' own folders too, one level down, but no deeper: the save directory may be a large one.
    if (auto found = host::FindExisting(directory)) host::RemoveLeftoverTemporaryFiles(*found, 1);
}

void Platform::ReportError(std::string_view text, std::string_view detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "tavro: %s\n", host::Cp932ToUtf8(text).c_str());
    } else {
        // A host path may hold any byte but NUL and '/'; control characters would break the line.
        std::string shown(detail);
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        std::fprintf(stderr, "tavro: %s (%s)\n", host::Cp932ToUtf8(text).c_str(), shown.c_str());
    }
}

// ---- Sound ----

void Platform::MakeMci() {
    // The CD-track directory is the game directory unless the player names another.
    std::filesystem::path cdDir =
        options_.cdDir.empty() ? std::filesystem::path(".") : std::filesystem::path(options_.cdDir);
    mci_ = std::make_unique<sound::Mci>(
        *audio_, noticeSink_, [this](std::string_view name) { return host::FindExisting(MapPath(name)); },
        std::move(cdDir));
}

void Platform::UseAudioOutput(std::unique_ptr<sound::AudioOutput> output) {
    mci_.reset();
    audio_ = std::move(output);
    MakeMci();
}

void Platform::NoticeSink::PostNotice(WindowId window, uint32_t status, uint32_t deviceId) {
    if (window != 0) platform_.PostMessage(window, MM_MCINOTIFY, status, static_cast<int32_t>(deviceId));
}

void Platform::NoticeSink::WithdrawNotices(uint32_t deviceId) {
    std::erase_if(platform_.queue_, [deviceId](const Message& m) {
        return m.message == MM_MCINOTIFY && static_cast<uint32_t>(m.lParam) == deviceId;
    });
}

uint32_t Platform::MciSendString(std::string_view command, std::string* reply, WindowId callback) {
    trace_.Event("mci").Text("cmd", command);
    const uint32_t result = mci_->Send(command, reply, callback, GetTickCount());
    OnSoundScheduled();
    return result;
}

bool Platform::PlaySound(std::optional<std::string_view> file, uint32_t flags) {
    const bool loop = (flags & SND_LOOP) != 0;
    {
        TraceEvent event = trace_.Event("wave");
        event.Text("file", file.value_or("")).Utf8("mode", !file ? "stop" : loop ? "loop" : "once");
    }
    if (!file) {
        audio_->StopWave();
        return true;
    }
    std::optional<std::filesystem::path> path = host::FindExisting(MapPath(*file));
    if (!path) {
        // A wave that is not there is silence; the player hears of it once.
        if (missingWaves_.emplace(*file).second) {
            std::fprintf(stderr, "tavro: the wave file %s is not there\n", host::Cp932ToUtf8(*file).c_str());
        }
        audio_->StopWave();
        return false;
    }
    audio_->PlayWave(*path, loop);
    return true;
}

void Platform::AuxSetVolume(int device, uint32_t volume) {
    if (device < 0 || device >= AuxDeviceCount()) return;
    audio_->SetGain(sound::Source::kCd, static_cast<uint16_t>(volume & 0xFFFF),
                    static_cast<uint16_t>(volume >> 16));
}

void Platform::MidiOutSetVolume(int device, uint32_t volume) {
    if (device < 0 || device >= MidiOutDeviceCount()) return;
    audio_->SetGain(sound::Source::kMusic, static_cast<uint16_t>(volume & 0xFFFF),
                    static_cast<uint16_t>(volume >> 16));
}

void Platform::PollSound() {
    mci_->Poll(GetTickCount());
}

std::optional<uint32_t> Platform::NextSoundEventMs() const {
    return mci_->NextEventMs(GetTickCount());
}

void Platform::Finish(int exitCode) {
    // The sound ends with the program.
    mci_->CloseAll();
    audio_->StopWave();
    if (!options_.dumpScreen.empty()) DumpMainPicture(options_.dumpScreen);
    trace_.Event("exit").Int("code", exitCode);
}

ShownPicture Platform::MainPicture() const {
    WindowId main = FindWindowByClass("TAVRO");
    if (!main && lastMainPicture_) return *lastMainPicture_;
    return CaptureShownPicture(*this, main);
}

void Platform::DumpMainPicture(const std::string& file) const {
    if (!WritePicture(MainPicture(), file))
        std::fprintf(stderr, "tavro: cannot write the picture %s\n", file.c_str());
}

}  // namespace tavro::platform

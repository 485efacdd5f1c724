#include "installer/desktop_x11.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <vector>

namespace tavro::installer::desktop {

namespace {

Atom Intern(const char* name) {
    return XInternAtom(fl_display, name, False);
}

void SleepMs(int ms) {
    const timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Whether the window manager still holds the window: its WM_STATE is there and not Withdrawn.
bool Managed(Window window) {
    const Atom wmState = Intern("WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) != Success) {
        return false;
    }
    const bool managed =
        data != nullptr && format == 32 && count >= 1 && reinterpret_cast<long*>(data)[0] != 0;
    if (data != nullptr) XFree(data);
    return managed;
}

bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(fl_display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void SetAtoms(Window window, const char* property, std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names) atoms.push_back(Intern(name));
    if (atoms.empty()) {
        XDeleteProperty(fl_display, window, Intern(property));
        return;
    }
    XChangeProperty(fl_display, window, Intern(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// Waits, sleeping, until the condition holds or about a second has gone.
template <typename Condition>
void WaitFor(Condition done) {
    for (int i = 0; i < 200; ++i) {
        XSync(fl_display, False);
        if (done()) return;
        SleepMs(5);
    }
}

}  // namespace

std::string OpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        return "no display to open the installer's windows on (DISPLAY is not set)";
    }
    // The connection is FLTK's from here on: one that was closed again could be the server's last, and a
    // server that resets when its last client leaves would refuse the next one for a moment.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::string("cannot open the display \"") + name + "\"";
    fl_open_display(display);
    return std::string();
}

bool HasWindowManager() {
    fl_open_display();
    const std::string selection = "WM_S" + std::to_string(fl_screen);
    return XGetSelectionOwner(fl_display, Intern(selection.c_str())) != None;
}

void SetRole(Fl_Window& window, Role role) {
    const Window xid = fl_xid(&window);
    if (xid == 0) return;
    // The window manager takes the window first and then lets it go again, in that order: a withdrawal it
    // sees before it has taken the window would leave the window unmanaged and unmapped.
    const bool managed = HasWindowManager();
    if (managed) WaitFor([xid] { return Managed(xid); });
    XWithdrawWindow(fl_display, xid, fl_screen);
    WaitFor([xid] { return !Managed(xid); });
    if (role == Role::kBackdrop) {
        SetAtoms(xid, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
        SetAtoms(xid, "_NET_WM_STATE",
                 {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        // It takes no input: the window manager never gives it the keyboard.
        XWMHints* hints = XGetWMHints(fl_display, xid);
        if (hints == nullptr) hints = XAllocWMHints();
        if (hints != nullptr) {
            hints->flags |= InputHint;
            hints->input = False;
            XSetWMHints(fl_display, xid, hints);
            XFree(hints);
        }
    } else {
        SetAtoms(xid, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"});
        SetAtoms(xid, "_NET_WM_STATE", {});
    }
    XMapWindow(fl_display, xid);
    if (managed) WaitFor([xid] { return Managed(xid); });
    XSync(fl_display, False);
}

void Lower(Fl_Window& window) {
    const Window xid = fl_xid(&window);
    if (xid == 0) return;
    XLowerWindow(fl_display, xid);
    XFlush(fl_display);
}

void TakeFocus(Fl_Window& window) {
    const Window xid = fl_xid(&window);
    if (xid == 0) return;
    WaitFor([xid] { return Viewable(xid); });
    if (!Viewable(xid)) return;
    if (HasWindowManager()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xid;
        event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // asked by the application
        event.xclient.data.l[1] = static_cast<long>(fl_event_time);
        event.xclient.data.l[2] = 0;
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(fl_display, xid);
        XSetInputFocus(fl_display, xid, RevertToPointerRoot, CurrentTime);
    }
    XFlush(fl_display);
}

std::string JapaneseFamily() {
    if (FcInit() == FcFalse) return std::string();
    // あ, ソ (whose Shift-JIS code ends in a backslash) and 漢 must all be there.
    const FcChar32 needed[] = {0x3042, 0x30BD, 0x6F22};
    for (const char* request : {"IPAMincho:lang=ja", "IPAGothic:lang=ja", ":lang=ja"}) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
        if (pattern == nullptr) continue;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) continue;
        std::string family;
        FcCharSet* charset = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            bool all = true;
            for (FcChar32 c : needed) all = all && FcCharSetHasChar(charset, c) == FcTrue;
            if (all) family = reinterpret_cast<const char*>(name);
        }
        FcPatternDestroy(match);
        if (!family.empty()) return family;
    }
    return std::string();
}

}  // namespace tavro::installer::desktop

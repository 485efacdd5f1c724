#include "platform/sdl/sdl_desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavro::platform::sdl {

namespace {

// The first `count` 32-bit items (as X gives them, in longs) of a window's property of this type.
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name, Atom type,
                                        long count) {
    std::vector<unsigned long> values;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, count, False, type, &actualType, &format, &items,
                           &after, &data) == Success &&
        data && actualType == type && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
    }
    if (data) XFree(data);
    return values;
}

// Whether the window names this machine as its client's, or names none.
bool OnThisMachine(Display* display, Window window) {
    XTextProperty machine{};
    if (!XGetWMClientMachine(display, window, &machine)) return true;
    char host[256] = {};
    const bool same = ::gethostname(host, sizeof host - 1) != 0 || machine.value == nullptr ||
                      (machine.format == 8 &&
                       std::string(reinterpret_cast<const char*>(machine.value), machine.nitems) == host);
    if (machine.value) XFree(machine.value);
    return same;
}

// The process's top-level window: among the manager's clients when it lists them, else among the root's
// children (where a bare X server keeps them).
Window FindWindowOfProcess(Display* display, long process) {
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> candidates = LongProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 4096);
    if (candidates.empty()) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
            candidates.assign(children, children + count);
        if (children) XFree(children);
    }
    for (const unsigned long window : candidates) {
        const std::vector<unsigned long> pid = LongProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (pid.size() == 1 && static_cast<long>(pid[0]) == process && OnThisMachine(display, window))
            return window;
    }
    return 0;
}

// Whether a manager that follows the desktop conventions runs: it names its check window on the root.
bool ManagerRuns(Display* display) {
    const std::vector<unsigned long> check =
        LongProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return check.size() == 1 && check[0] != 0;
}

// A window may go at any moment while it is asked about; X's default answer to the error that follows
// would end the program.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool HasWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    return !display || ManagerRuns(display);
}

bool ActivateWindowOfProcess(long process) {
    if (process <= 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const auto previousHandler = XSetErrorHandler(IgnoreError);
    const Window window = FindWindowOfProcess(display, process);
    if (window != 0) {
        const Window root = DefaultRootWindow(display);
        if (ManagerRuns(display)) {
            // Asked as a pager asks, so that the manager's guard against stolen focus lets it through.
            XEvent event;
            std::memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XMapRaised(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return window != 0;
}

}  // namespace tavro::platform::sdl

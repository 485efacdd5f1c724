/*
 * Decides whether a window manager is running by reading one property of the X root window through
 * the display connection SDL holds. A missing window, a failed query or a display other than X
 * ends early with true, so only X can give false.
 */
#include "platform/sdl/sdl_desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavro::platform::sdl {

bool HasWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    if (!display) return true;
    // A manager that follows the desktop conventions names its check window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // The True above asks for an existing atom only, so None means no client has ever used the
    // name.
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1) {
        // Xlib hands format 32 items over as unsigned long, even where that is 64 bits wide, so a
        // uint32_t pointer would be wrong here.
        found = *reinterpret_cast<unsigned long*>(data) != 0;
    }
    if (data) XFree(data);
    return found;
}

}  // namespace tavro::platform::sdl

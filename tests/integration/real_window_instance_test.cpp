// A second start of the engine while the game runs in a real window (Xvfb in CI): the second copy ends
// at once with status 0 and no window, says which process runs the game, and the running copy's window
// comes to the front with the focus, even from behind another program's window.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/sample_game.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const fs::path kEngine = fs::path(TAVRO_BINARY_DIR) / "tavro";

// A window property of 32-bit items, as X gives them (in longs).
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name, Atom type) {
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actualType, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
    }
    if (data) XFree(data);
    return values;
}

bool ManagerRuns(Display* display) {
    return !LongProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

// The top-level windows, bottom first: the manager's clients in stacking order, else the root's children.
std::vector<unsigned long> TopLevelWindows(Display* display) {
    if (ManagerRuns(display))
        return LongProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    std::vector<unsigned long> windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children)
        windows.assign(children, children + count);
    if (children) XFree(children);
    return windows;
}

// The viewable top-level window whose _NET_WM_PID is `process`, or 0.
Window WindowOfProcess(Display* display, pid_t process) {
    for (const unsigned long window : TopLevelWindows(display)) {
        const auto pid = LongProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes attributes{};
        if (pid.size() == 1 && pid[0] == static_cast<unsigned long>(process) &&
            XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }
    return 0;
}

// Where `window` lies among the top-level windows, bottom first; -1 when it is not one of them.
int StackingPlace(Display* display, Window window) {
    const std::vector<unsigned long> windows = TopLevelWindows(display);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == window) return static_cast<int>(i);
    }
    return -1;
}

// The window with the focus: the manager's active window when one runs.
Window FocusWindow(Display* display) {
    if (ManagerRuns(display)) {
        const auto active =
            LongProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : active[0];
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

template <typename Done>
bool WaitFor(Done done, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(RealWindowSecondCopy, SaysWhichProcessRunsAndRaisesItsWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A script that waits for ever.
    SampleGame game({24, 0, 0x7FFF, 33, 0, 10, 6});
    game.SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nTitle=SecondCopyTest\r\n");
    const std::vector<std::string> args = {
        kEngine.string(), "--windir", game.windir().string(), "--scale", "1", "--until", "60000"};
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        if (::chdir(game.gameDir().c_str()) != 0) ::_exit(127);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Window engineWindow = 0;
    const bool shown = WaitFor([&] { return (engineWindow = WindowOfProcess(display, first)) != 0; }, 20000);

    // Another program's window over it, with the focus.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    WaitFor(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, other, &attributes) && attributes.map_state == IsViewable;
        },
        2000);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    WaitFor([&] { return FocusWindow(display) == other && StackingPlace(display, other) >= 0; }, 2000);

    ChildOutcome second;
    if (shown) {
        EXPECT_EQ(FocusWindow(display), other);
        EXPECT_GT(StackingPlace(display, other), StackingPlace(display, engineWindow));
        second = RunChild(kEngine, {"--windir", game.windir().string(), "--scale", "1"}, game.gameDir(),
                          {{"SDL_AUDIODRIVER", "dummy"}});
    }
    const bool raised =
        shown && WaitFor(
                     [&] {
                         return FocusWindow(display) == engineWindow &&
                                StackingPlace(display, engineWindow) > StackingPlace(display, other);
                     },
                     3000);
    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    XDestroyWindow(display, other);
    XCloseDisplay(display);

    ASSERT_TRUE(shown) << "the first copy's window did not appear";
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("tavro: the game already runs (process " + std::to_string(first) +
                              "); its window is brought to the front\n"),
              std::string::npos)
        << second.err;
    EXPECT_TRUE(raised);
}

}  // namespace
}  // namespace tavro::test

/*
 * Makes the main window with its two child windows and the full-screen backdrop, and turns their
 * messages into engine state. CreateMainWindow starts it all: the WM_CREATE it causes makes the
 * fonts, the children, the display surface and the backdrop, and WM_DESTROY ends by posting the
 * quit message that stops the main loop. Key and mouse messages leave a button state (2 confirm, 1
 * cancel) that holds a short click until ButtonStateSeen is called. PollInput and SaveScreenKey go
 * round that state and ask the platform about the keys directly.
 */
#include "engine/shell/windows.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/graphics/capture.h"
#include "engine/graphics/palette.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"
#include "engine/text/glyphs.h"

namespace tavro {

namespace p = platform;

namespace {

// The pointer resource of the engine's window classes.
constexpr char kCursorName[] = "myCursor";

// The three classes share the icon of the game's kind and the game's pointer.
void GiveClassImages(Engine& engine, p::WindowId window) {
    // A window that could not be made has id 0 and is passed over, so callers may hand in the
    // result of CreateWindow unchecked.
    if (window) engine.platform.SetClassImages(window, engine.config.iconName, kCursorName);
}

// The child windows and the backdrop, made while the main window is created.
void CreateChildren(Engine& engine, p::WindowId main) {
    p::Platform& platform = engine.platform;
    ShellState& s = engine.shell;

    p::WindowDesc cd{kCdClass, "cd", p::WS_CHILD | p::WS_VISIBLE, 0, 0, 0, 0, main, 2};
    // The procedure keeps a reference to the engine, so the engine must outlive the window.
    s.cdWindow = platform.CreateWindow(cd, [&engine](p::WindowId w, uint32_t m, uint32_t wp, int32_t lp) {
        return CWNDPROC(engine, w, m, wp, lp);
    });
    GiveClassImages(engine, s.cdWindow);
    // The edit control is the system's own; the name entry moves and sizes it when it needs it.
    p::WindowDesc edit{"edit", "edit", p::WS_CHILD | p::WS_VISIBLE, 0, 0, 0, 0, main, 1};
    s.editWindow = platform.CreateWindow(edit, nullptr);
    // It draws with EditFont: the message font at height 16 and normal weight.
    if (s.editWindow) platform.SetWindowFont(s.editWindow, {16, 400, engine.config.faceName});
}

// A top-level window rather than a child, made without WS_VISIBLE: it stays hidden until the main
// window takes the focus with fullScreenFlag set.
void CreateBackdrop(Engine& engine) {
    p::Platform& platform = engine.platform;
    p::Size screen = platform.ScreenSize();
    p::WindowDesc bg{
        kBackdropClass, kCaption, p::WS_POPUP | p::WS_MAXIMIZE, 0, 0, screen.width, screen.height, 0, 0};
    engine.shell.backdropWindow =
        platform.CreateWindow(bg, [&engine](p::WindowId w, uint32_t m, uint32_t wp, int32_t lp) {
            return BGWNDPROC(engine, w, m, wp, lp);
        });
    GiveClassImages(engine, engine.shell.backdropWindow);
}

int32_t OnCreate(Engine& engine, p::WindowId window) {
    // Stored here because CreateWindow has not yet returned the id to CreateMainWindow while
    // WM_CREATE is being handled.
    engine.shell.mainWindow = window;
    // The glyph context takes the bold font; the normal one is the name entry's.
    CreateTextFonts(engine);
    CreateChildren(engine, window);
    // Creation goes on without a surface, but no backdrop is made then; the paint and focus
    // handlers test for whichever is absent.
    if (!CreateDisplaySurface(engine)) return 0;
    CreateBackdrop(engine);
    return 0;
}

void OnDestroy(Engine& engine) {
    DeleteTextFonts(engine);
    engine.screen.displaySurface.reset();
    engine.platform.PostQuitMessage(0);
}

void OnPaint(Engine& engine, p::WindowId window) {
    p::Platform& platform = engine.platform;
    // BeginPaint and EndPaint are called even when nothing is copied, since a region left
    // unpainted would bring WM_PAINT again. The picture fills the surface's top left 640 by 400,
    // so a dirty area of (600, 380) to (700, 450) is cut to (600, 380) to (640, 400) and keeps out
    // the backdrop tiles stored further down.
    const p::Rect dirty = platform.BeginPaint(window);
    // Only the part that needs painting is copied: a write straight into the surface shows when a repaint
    // covers it, and typing a character copies one cell, not the whole picture.
    const p::Rect area{std::max(dirty.left, 0), std::max(dirty.top, 0), std::min(dirty.right, 640),
                       std::min(dirty.bottom, 400)};
    if (engine.screen.displaySurface && !area.Empty()) {
        platform.BlitSurface(window, *engine.screen.displaySurface, area, {area.left, area.top});
    }
    platform.EndPaint(window);
}

// A press sets the button state at once; every key down clears what an earlier press left.
void Press(ShellState& s, uint16_t state) {
    s.buttonState = state;
    // Only a real button counts as unseen. A state of 0, as from an arrow key, also drops a
    // release still being held back.
    s.pressUnseen = state != 0;
    s.releaseHeld = false;
}

// Works the buttons and the pointer from the keyboard. Arrows change pos directly, while digits
// set dx and dy, which Shift can enlarge; a key that is neither leaves the pointer where it was
// but still clears the button state.
void OnKeyDown(Engine& engine, uint32_t key) {
    p::Platform& platform = engine.platform;
    p::Point pos = platform.GetCursorPos();
    engine.shell.buttonState = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    switch (key) {
        case p::VK_RETURN:
        case p::VK_SPACE:
        case 'X':
            engine.shell.buttonState = 2;
            break;
        case p::VK_ESCAPE:
        case '0':
        case 'Z':
        case p::VK_NUMPAD0:
            engine.shell.buttonState = 1;
            break;
        // The arrows move a whole 16 pixels, with or without Shift.
        case p::VK_LEFT:
            pos.x -= 16;
            break;
        case p::VK_UP:
            pos.y -= 16;
            break;
        case p::VK_RIGHT:
            pos.x += 16;
            break;
        case p::VK_DOWN:
            pos.y += 16;
            break;
        case '4':
        case p::VK_NUMPAD0 + 4:
            dx = -1;
            break;
        case '6':
        case p::VK_NUMPAD0 + 6:
            dx = 1;
            break;
        case '8':
        case p::VK_NUMPAD0 + 8:
            dy = -1;
            break;
        case '2':
        case p::VK_NUMPAD0 + 2:
            dy = 1;
            break;
        default:
            break;
    }
    Press(engine.shell, engine.shell.buttonState);
    // The high bit means Shift is down now. The digit 6 moves the pointer 1 pixel right, or 16
    // with Shift.
    if (platform.GetKeyState(p::VK_SHIFT) & 0x8000) {
        dx *= 16;
        dy *= 16;
    }
    platform.SetCursorPos(pos.x + dx, pos.y + dy);
}

}  // namespace

// The main rectangle must have been filled in by SizeMainWindow beforehand.
bool CreateMainWindow(Engine& engine, int showCommand) {
    p::Platform& platform = engine.platform;
    const MainWindowRect& r = engine.shell.mainRect;
    p::WindowDesc desc{kMainClass, engine.config.title, kMainStyle, r.x, r.y, r.width, r.height, 0, 0};
    p::WindowId main =
        platform.CreateWindow(desc, [&engine](p::WindowId w, uint32_t m, uint32_t wp, int32_t lp) {
            return WNDPROC(engine, w, m, wp, lp);
        });
    if (!main) return false;
    GiveClassImages(engine, main);
    platform.ShowWindow(main, showCommand);
    return true;
}

// To be called after buttonState has been read, as it may clear it. If a click's release came
// first, the state was kept at 2 with releaseHeld set, and it falls to 0 here; if the button is
// still down, the state stays 2 and the later release clears it at once.
void ButtonStateSeen(Engine& engine) {
    ShellState& s = engine.shell;
    s.pressUnseen = false;
    if (s.releaseHeld) s.buttonState = 0;
    s.releaseHeld = false;
}

int32_t WNDPROC(Engine& engine, p::WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
    p::Platform& platform = engine.platform;
    ShellState& s = engine.shell;
    switch (message) {
        case p::WM_CREATE:
            return OnCreate(engine, window);
        case p::WM_DESTROY:
            OnDestroy(engine);
            return 0;
        case p::WM_PAINT:
            OnPaint(engine, window);
            return 0;
        case p::WM_ACTIVATEAPP:
            // While this is 0 the main loop runs no script step and credits no ticks.
            s.activeFlag = static_cast<uint8_t>(wParam & 0xFF);
            return platform.DefWindowProc(window, message, wParam, lParam);
        case p::WM_SETFOCUS:
            if (engine.screen.fullScreenFlag != 0 && s.backdropWindow) {
                // Shown without activation, because a backdrop that took the focus would minimize
                // the game; the main window is then raised above it again.
                platform.ShowWindow(s.backdropWindow, p::SW_SHOWNA);
                platform.BringWindowToTop(window);
                platform.InvalidateRect(s.backdropWindow, nullptr);
            }
            return platform.DefWindowProc(window, message, wParam, lParam);
        case p::WM_KEYDOWN:
            OnKeyDown(engine, wParam);
            return 0;
        case p::WM_KEYUP:
        case p::WM_LBUTTONUP:
        case p::WM_RBUTTONUP:
            if (s.pressUnseen) {
                s.releaseHeld = true;
            } else {
                s.buttonState = 0;
            }
            return 0;
        case p::WM_LBUTTONDOWN:
            Press(s, 2);
            return 0;
        case p::WM_RBUTTONDOWN:
            Press(s, 1);
            return 0;
        case p::WM_QUERYNEWPALETTE:
            return RealizeGamePalette(engine, window);
        case p::WM_PALETTECHANGED:
            // The window's own palette change is not answered by realizing again, which could go
            // on without end.
            if (wParam == window) return platform.DefWindowProc(window, message, wParam, lParam);
            return RealizeGamePalette(engine, window);
        case p::WM_SIZE:
            return RealizeGamePalette(engine, window);
        case p::MM_MCINOTIFY:
            if (engine.sound.musicFlag) ReplayMusic(engine);
            return 0;
        default:
            return platform.DefWindowProc(window, message, wParam, lParam);
    }
}

// CD notifications come to this window of their own, which tells them apart from the music's, sent
// to the main window.
int32_t CWNDPROC(Engine& engine, p::WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
    switch (message) {
        case p::WM_CREATE:
            return 0;
        case p::MM_MCINOTIFY:
            ReplayCd(engine);
            return 0;
        default:
            return engine.platform.DefWindowProc(window, message, wParam, lParam);
    }
}

int32_t BGWNDPROC(Engine& engine, p::WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
    p::Platform& platform = engine.platform;
    switch (message) {
        case p::WM_CREATE:
            return 0;
        case p::WM_SETFOCUS:
            // The player has clicked beside the game in full-screen mode.
            platform.ShowWindow(engine.shell.mainWindow, p::SW_MINIMIZE);
            // The main window's WM_SETFOCUS shows the backdrop again when the player returns in
            // full-screen mode.
            platform.ShowWindow(window, p::SW_HIDE);
            return 0;
        case p::WM_PAINT: {
            platform.BeginPaint(window);
            const auto& surface = engine.screen.displaySurface;
            if (surface) {
                // The tiles lie side by side from row 444 of the surface: flag 1 takes columns 128
                // to 384, flag 2 would take 384 to 640.
                int32_t tileX = 256 * (engine.screen.fullScreenFlag - 1) + 128;
                int32_t tileY = 444;
                p::Rect r = platform.GetClientRect(window);
                // Tiles run past the right and bottom edges so that no strip stays bare: a client
                // area of 800 by 600 takes 4 columns and 3 rows.
                for (int32_t y = 0; y < r.bottom; y += 256) {
                    for (int32_t x = 0; x < r.right; x += 256) {
                        platform.BlitSurface(window, *surface, {tileX, tileY, tileX + 256, tileY + 256},
                                             {x, y});
                    }
                }
            }
            platform.EndPaint(window);
            return 0;
        }
        default:
            return platform.DefWindowProc(window, message, wParam, lParam);
    }
}

// Returns 2 for confirm, 1 for cancel and 0 for neither. Cancel keys are asked last, so cancel
// wins when both are pressed. Any nonzero answer counts, so a key tapped and let go since the last
// poll is still noticed.
uint16_t PollInput(Engine& engine) {
    p::Platform& platform = engine.platform;
    uint16_t result = 0;
    // Every key is asked, in this order, so that each one's pressed-since flag is taken.
    for (int key : {p::VK_LBUTTON, p::VK_RETURN, p::VK_SPACE, static_cast<int>('X')}) {
        if (platform.GetAsyncKeyState(key) != 0) result = 2;
    }
    for (int key :
         {p::VK_RBUTTON, p::VK_ESCAPE, static_cast<int>('Z'), static_cast<int>('0'), p::VK_NUMPAD0}) {
        if (platform.GetAsyncKeyState(key) != 0) result = 1;
    }
    return result;
}

void SaveScreenKey(Engine& engine) {
    p::Platform& platform = engine.platform;
    // The first question only clears the key's pressed-since flag.
    platform.GetAsyncKeyState('C');
    // Nonzero now only if C is down at this moment, not for an earlier tap. A nonzero
    // screenshotTaken blocks the capture; it is only read here.
    int16_t state = platform.GetAsyncKeyState('C');
    if (state != 0 && engine.shell.screenshotTaken == 0 && engine.config.nazo == kNazoDeveloperValue) {
        CaptureScreen(engine);
    }
}

}  // namespace tavro

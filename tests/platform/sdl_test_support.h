#pragma once

// For the SDL back end's tests: a main window that records every message it gets and paints a known
// pattern through a realized palette, and a full-screen backdrop that tiles another pattern around it as
// the engine's does.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace tavro::platform::sdltest {

// Indices of the pattern: the left half, the right half, and an 8×8 checkerboard of two more in the
// top-left corner that shows whether pixels are scaled without blending.
inline constexpr uint8_t kLeftIndex = 10;  // marked for animation
inline constexpr uint8_t kRightIndex = 11;
inline constexpr uint8_t kCheckIndexA = 12;
inline constexpr uint8_t kCheckIndexB = 13;
inline constexpr uint32_t kLeftColour = 0xC82828;
inline constexpr uint32_t kRightColour = 0x28C828;
inline constexpr uint32_t kCheckColourA = 0x0A14FA;
inline constexpr uint32_t kCheckColourB = 0xFAFAFA;
inline constexpr uint32_t kAnimatedColour = 0x2828C8;
// The backdrop's 256×256 tile: four squares of 128, two of each index.
inline constexpr uint8_t kTileIndexA = 14;  // marked for animation
inline constexpr uint8_t kTileIndexB = 15;
inline constexpr uint32_t kTileColourA = 0x806020;
inline constexpr uint32_t kTileColourB = 0x206080;
inline constexpr int32_t kTileSize = 256;

// The index of the pattern at a client pixel.
inline uint8_t PatternIndex(int32_t x, int32_t y) {
    if (x < 8 && y < 8) return (x + y) % 2 == 0 ? kCheckIndexA : kCheckIndexB;
    return x < 320 ? kLeftIndex : kRightIndex;
}

// The tile's index at a pixel of the backdrop.
inline uint8_t TileIndex(int32_t x, int32_t y) {
    return ((x % kTileSize) < kTileSize / 2) == ((y % kTileSize) < kTileSize / 2) ? kTileIndexA : kTileIndexB;
}

inline uint32_t TileColour(int32_t x, int32_t y, uint32_t a = kTileColourA) {
    return TileIndex(x, y) == kTileIndexA ? a : kTileColourB;
}

inline uint32_t PatternColour(int32_t x, int32_t y, uint32_t left = kLeftColour) {
    switch (PatternIndex(x, y)) {
        case kCheckIndexA:
            return kCheckColourA;
        case kCheckIndexB:
            return kCheckColourB;
        case kLeftIndex:
            return left;
        default:
            return kRightColour;
    }
}

// Events pushed into SDL's queue as a desktop sends them to the SDL window `windowId`.
inline void PushKey(uint32_t windowId, SDL_Keycode key, SDL_Scancode scancode, bool down,
                    uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

inline void PushWindowEvent(uint32_t windowId, SDL_WindowEventID kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = kind;
    SDL_PushEvent(&event);
}

inline void PushMotion(uint32_t windowId, int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void PushButton(uint32_t windowId, uint8_t button, bool down, int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// What the SDL window shows, 0x00RRGGBB, from its renderer or from its own pixels when it draws without
// one; empty when it cannot be read.
inline std::vector<uint32_t> RendererPixels(uint32_t windowId, Size* size) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer) {
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface || surface->format->BytesPerPixel != 4) return {};
        *size = {surface->w, surface->h};
        std::vector<uint32_t> pixels(static_cast<std::size_t>(surface->w) * surface->h);
        for (int y = 0; y < surface->h; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < surface->w; ++x)
                pixels[static_cast<std::size_t>(y) * surface->w + x] = row[x] & 0xFFFFFF;
        }
        return pixels;
    }
    SDL_GetRendererOutputSize(renderer, &size->width, &size->height);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size->width) * size->height);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), size->width * 4) !=
        0) {
        return {};
    }
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// The main window ("TAVRO", 640×400 at `position` on the engine's screen), shown at once.
class MainWindowHarness {
  public:
    explicit MainWindowHarness(Platform& platform, Point position = {16, 8}) : platform_(platform) {
        std::vector<PaletteEntry> entries(256);
        entries[kLeftIndex] = Entry(kLeftColour, PC_RESERVED);
        entries[kRightIndex] = Entry(kRightColour, 0);
        entries[kCheckIndexA] = Entry(kCheckColourA, 0);
        entries[kCheckIndexB] = Entry(kCheckColourB, 0);
        entries[kTileIndexA] = Entry(kTileColourA, PC_RESERVED);
        entries[kTileIndexB] = Entry(kTileColourB, 0);
        palette = platform.CreatePalette(entries);
        platform.RealizePalette(palette);
        surface = platform.CreateSurface(640, 400, {});
        for (int32_t y = 0; y < 400; ++y) {
            for (int32_t x = 0; x < 640; ++x)
                surface->pixels[static_cast<std::size_t>(y) * 640 + x] = PatternIndex(x, y);
        }
        WindowDesc desc;
        desc.className = "TAVRO";
        desc.title = "\x83\x65\x83\x58\x83\x67";  // "テスト"
        desc.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        desc.x = position.x;
        desc.y = position.y;
        desc.width = 640;
        desc.height = 400;
        main = platform.CreateWindow(
            desc, [this](WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
                return Procedure(window, message, wParam, lParam);
            });
        platform.ShowWindow(main, SW_SHOWNORMAL);
    }
    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    // Takes and dispatches messages for at least `ms` milliseconds and at least three passes a millisecond
    // apart, so that the back end has looked at its events more than once however busy the machine is.
    void Pump(uint32_t ms) {
        uint64_t end = SDL_GetTicks64() + ms;
        for (int passes = 0; passes < 3 || SDL_GetTicks64() < end; ++passes) {
            Message message;
            while (platform_.PeekMessage(message)) platform_.DispatchMessage(message);
            SDL_Delay(1);
        }
    }

    // The messages of one kind received since the last Clear.
    std::vector<Message> Received(uint32_t kind) const {
        std::vector<Message> found;
        for (const Message& m : received) {
            if (m.message == kind) found.push_back(m);
        }
        return found;
    }
    void Clear() { received.clear(); }

    WindowId main = 0;
    PaletteId palette = 0;
    std::unique_ptr<Surface> surface;
    std::vector<Message> received;  // sent and dispatched, in order
    // Called with each message after it is recorded.
    std::function<void(uint32_t message)> onMessage;

  private:
    static PaletteEntry Entry(uint32_t rgb, uint8_t flags) {
        return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                flags};
    }

    int32_t Procedure(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
        received.push_back({window, message, wParam, lParam});
        if (message == WM_PAINT) {
            platform_.BeginPaint(window);
            platform_.BlitSurface(window, *surface, {0, 0, 640, 400}, {0, 0});
            platform_.EndPaint(window);
        }
        if (onMessage) onMessage(message);
        return 0;
    }

    Platform& platform_;
};

// The engine's full screen over a MainWindowHarness: a backdrop window of class "BG" covering the screen
// that tiles kTileSize squares of the tile pattern, hands the game to the taskbar when it gets the focus,
// and the steps with which the engine enters and leaves full screen. The main window shows the backdrop
// again when it gets the focus back in full screen.
class FullScreenHarness {
  public:
    // WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_SYSMENU.
    static constexpr uint32_t kFullScreenStyle = 0x14880000;

    FullScreenHarness(Platform& platform, MainWindowHarness& main) : platform_(platform), main_(main) {
        tile = platform.CreateSurface(kTileSize, kTileSize, {});
        for (int32_t y = 0; y < kTileSize; ++y) {
            for (int32_t x = 0; x < kTileSize; ++x)
                tile->pixels[static_cast<std::size_t>(y) * kTileSize + x] = TileIndex(x, y);
        }
        Size screen = platform.ScreenSize();
        WindowDesc desc;
        desc.className = "BG";
        desc.title = "TAVRO";
        desc.style = WS_POPUP | WS_MAXIMIZE;
        desc.width = screen.width;
        desc.height = screen.height;
        backdrop = platform.CreateWindow(
            desc, [this](WindowId window, uint32_t message, uint32_t wParam, int32_t lParam) {
                return Procedure(window, message, wParam, lParam);
            });
        main_.onMessage = [this](uint32_t message) {
            if (message == WM_SETFOCUS && on_) ShowBackdrop();
        };
    }
    ~FullScreenHarness() { main_.onMessage = nullptr; }
    FullScreenHarness(const FullScreenHarness&) = delete;
    FullScreenHarness& operator=(const FullScreenHarness&) = delete;

    // Where the main window's client area lies on the screen in full screen: centred.
    Point MainPosition() const {
        Size screen = platform_.ScreenSize();
        return {(screen.width - 640) / 2, (screen.height - 400) / 2};
    }

    void Enter() {
        on_ = true;
        platform_.SetWindowStyle(main_.main, kFullScreenStyle);
        ShowBackdrop();
        platform_.UpdateWindow(backdrop);
        Place();
    }

    void Leave() {
        on_ = false;
        platform_.SetWindowStyle(main_.main, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        platform_.ShowWindow(backdrop, SW_HIDE);
        Place();
    }

    WindowId backdrop = 0;
    std::unique_ptr<Surface> tile;
    int focusMessages = 0;  // WM_SETFOCUS received by the backdrop

  private:
    void ShowBackdrop() {
        platform_.ShowWindow(backdrop, SW_SHOWNA);
        platform_.BringWindowToTop(main_.main);
        platform_.InvalidateRect(backdrop, nullptr);
    }

    void Place() {
        Point at = MainPosition();
        platform_.ShowWindow(main_.main, SW_SHOW);
        platform_.MoveWindow(main_.main, at.x, at.y, 640, 400);
        platform_.InvalidateRect(main_.main, nullptr);
        platform_.UpdateWindow(main_.main);
    }

    int32_t Procedure(WindowId window, uint32_t message, uint32_t, int32_t) {
        switch (message) {
            case WM_SETFOCUS:
                ++focusMessages;
                platform_.ShowWindow(main_.main, SW_MINIMIZE);
                platform_.ShowWindow(window, SW_HIDE);
                return 0;
            case WM_PAINT: {
                platform_.BeginPaint(window);
                Rect r = platform_.GetClientRect(window);
                for (int32_t y = 0; y < r.bottom; y += kTileSize) {
                    for (int32_t x = 0; x < r.right; x += kTileSize)
                        platform_.BlitSurface(window, *tile, {0, 0, kTileSize, kTileSize}, {x, y});
                }
                platform_.EndPaint(window);
                return 0;
            }
            default:
                return 0;
        }
    }

    Platform& platform_;
    MainWindowHarness& main_;
    bool on_ = false;
};

// The colour the engine's full screen shows at a pixel of the screen, with the main window's client area
// at `main`.
inline uint32_t FullScreenColour(int32_t x, int32_t y, Point main, uint32_t tileA = kTileColourA) {
    int32_t cx = x - main.x;
    int32_t cy = y - main.y;
    if (cx >= 0 && cy >= 0 && cx < 640 && cy < 400) return PatternColour(cx, cy);
    return TileColour(x, y, tileA);
}

}  // namespace tavro::platform::sdltest

#pragma once

// For the SDL back end's tests: a main window that records every message it gets and paints a known
// pattern through a realized palette.

#include <SDL.h>

#include <cstdint>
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

// The index of the pattern at a client pixel.
inline uint8_t PatternIndex(int32_t x, int32_t y) {
    if (x < 8 && y < 8) return (x + y) % 2 == 0 ? kCheckIndexA : kCheckIndexB;
    return x < 320 ? kLeftIndex : kRightIndex;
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

// The main window ("TAVRO", 640×400 at `position` on the engine's screen), shown at once.
class MainWindowHarness {
  public:
    explicit MainWindowHarness(Platform& platform, Point position = {16, 8}) : platform_(platform) {
        std::vector<PaletteEntry> entries(256);
        entries[kLeftIndex] = Entry(kLeftColour, PC_RESERVED);
        entries[kRightIndex] = Entry(kRightColour, 0);
        entries[kCheckIndexA] = Entry(kCheckColourA, 0);
        entries[kCheckIndexB] = Entry(kCheckColourB, 0);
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
        return 0;
    }

    Platform& platform_;
};

}  // namespace tavro::platform::sdltest

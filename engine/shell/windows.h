#pragma once

// The engine's windows: the main window, the CD window, the name edit control and the full-screen
// backdrop, with their window procedures, and the two input polls the commands use.

#include <cstdint>

#include "platform/types.h"

namespace tavro {

class Engine;

inline constexpr char kMainClass[] = "TAVRO";
inline constexpr char kCdClass[] = "CD";
inline constexpr char kBackdropClass[] = "BG";
inline constexpr uint32_t kMainStyle = 0x00CA0000;  // caption, system menu, minimize box

// Creates the main window (its creation makes the child windows, the palette, the surface and the
// backdrop) and shows it. Returns false when no window could be made.
bool CreateMainWindow(Engine& engine, int showCommand);

// A script step has had the button state to read: a release that came with the press, before any step,
// takes effect now.
void ButtonStateSeen(Engine& engine);

int32_t WNDPROC(Engine& engine, platform::WindowId window, uint32_t message, uint32_t wParam, int32_t lParam);
int32_t CWNDPROC(Engine& engine, platform::WindowId window, uint32_t message, uint32_t wParam,
                 int32_t lParam);
int32_t BGWNDPROC(Engine& engine, platform::WindowId window, uint32_t message, uint32_t wParam,
                  int32_t lParam);

}  // namespace tavro

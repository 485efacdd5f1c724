#pragma once

// What the installer's windows ask of the X desktop: their place in the window manager's stacking and
// task bar, the keyboard focus, and a face that draws Japanese.

#include <string>

class Fl_Window;

namespace tavro::installer::desktop {

// Opens the display for FLTK; why no window can be shown here, or empty when it opened.
std::string OpenDisplay();

// Whether a window manager runs on the display (one holds the screen's WM_Sn selection).
bool HasWindowManager();

enum class Role {
    // Below every other window, never focused, no task-bar button.
    kBackdrop,
    // An ordinary window with its own task-bar button, although it has no frame.
    kMainForm,
};

// FLTK maps a window as it makes it, with the properties it chooses; this withdraws the shown window, gives
// it those of its role and maps it again, so that the window manager takes it for what it is.
void SetRole(Fl_Window& window, Role role);

// Puts the shown window below its siblings.
void Lower(Fl_Window& window);

// Gives the shown window the keyboard focus (through the window manager where one runs) once it is on
// screen, and raises it.
void TakeFocus(Fl_Window& window);

// The family of an installed face that draws Japanese, the engine's Mincho first, then its Gothic, then any
// face fontconfig offers for Japanese; empty when there is none.
std::string JapaneseFamily();

}  // namespace tavro::installer::desktop

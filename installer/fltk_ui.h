#pragma once

#include <string>

#include "installer/installer.h"

namespace tavro::installer {

// Runs the installer with real windows (FLTK) until the main form closes; the exit code. With a
// screenshot file, the main form is drawn once, its pixels written there as PNG, and the program ends.
int RunFltk(Installer& app, const std::string& screenshotFile = "");

}  // namespace tavro::installer

#pragma once

namespace tavro::app {

// Parses the long options, builds the chosen back end and runs the engine. Returns the exit code.
int Main(int argc, char** argv, bool displayModeSwitch);

}  // namespace tavro::app

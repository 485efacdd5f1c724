#include "engine/engine.h"

#include <string>

namespace tavro {

namespace p = platform;

Engine::Engine(platform::Platform& platform, bool displayModeSwitch) : platform(platform) {
    shell.displayModeSwitch = displayModeSwitch;
}

void FatalErrMsg(Engine& engine, std::string_view text, std::string_view detail) {
    engine.platform.OutputDebugString("FatalErrMsg!");
    // Also for whoever runs the game from a terminal, where the box may not be seen.
    engine.platform.ReportError(text, detail);
    engine.platform.MessageBox(text, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
    engine.platform.ClipCursor(nullptr);
    engine.platform.PostQuitMessage(0);
    engine.shell.failed = true;
}

}  // namespace tavro

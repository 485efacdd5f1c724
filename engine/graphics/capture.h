#pragma once

namespace tavro {

class Engine;

// Writes the shown surface as the next KABE%03d.BMP in the current directory.
void CaptureScreen(Engine& engine);

}  // namespace tavro

#pragma once

// tavro --debug-adapter: the engine as a Debug Adapter Protocol server for editors, on standard input and
// output, or with --debug-adapter-port N on one connection to 127.0.0.1:N.

#include "app/debug/debug_session.h"

namespace tavro::debug {

struct AdapterOptions {
    // -1: standard input and output; 0: any free port (told on stderr); else the port.
    int port = -1;
};

// Serves one editor; returns the process's exit status (0 when the session ended as the editor asked).
int RunDebugAdapter(const AdapterOptions& options, const RunEngineFn& run);

}  // namespace tavro::debug

#pragma once

// ---- Commands still to be written ----
// The closing sequences belong to another part of the engine.
// Until each is written, the dispatcher only moves past its words, so that scripts using it still run.
// Writing one means deleting its line here and defining command::<Name> (bool, taking the
// CommandContext&) where the dispatcher sees it.

// clang-format off
#define TAVRO_DEFERRED_COMMANDS(X) \
    /* the closing sequences */    \
    X(PlaySequence)
// clang-format on

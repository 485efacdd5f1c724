#pragma once

// ---- Commands still to be written ----
// The closing sequences, the text, input and sound commands and the name entry belong to other parts of
// the engine.
// Until each is written, the dispatcher only moves past its words, so that scripts using it still run.
// Writing one means deleting its line here and defining command::<Name> (bool, taking the
// CommandContext&) where the dispatcher sees it.

// clang-format off
#define TAVRO_DEFERRED_COMMANDS(X) \
    /* the closing sequences */    \
    X(PlaySequence)                \
    /* text, input and sound */    \
    X(StartMusic)                  \
    X(FadeOutMusic)                \
    X(HaltMusic)                   \
    X(WaitButton)                  \
    X(SetCursorVars)               \
    X(ArmAreaSelect)               \
    X(ArmClick)                    \
    X(SetArmed)                    \
    X(GetCursor)                   \
    X(SetCursorImm)                \
    X(SoundEffect)                 \
    X(ConfineCursor)               \
    X(ConfineCursorVars)           \
    X(GetInputNow)                 \
    X(StartCdTrack)                \
    X(FadeOutCd)                   \
    X(HaltCd)                      \
    /* the name entry */           \
    X(LoadName)                    \
    X(StoreName)                   \
    X(NameEntry)
// clang-format on

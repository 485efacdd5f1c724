#include "engine/script/commands_sound.h"

#include <string>

#include "engine/sound/sound.h"

namespace tavro::command {

namespace {

// V[1027]: the ticks between two volume steps.
constexpr int kFadeIntervalVariable = 1027;

// Phase 0 starts counting, phase 1 steps the volume down every V[1027] ticks until FadeStep moves the
// phase on at 0, phase 2 stops the source and advances.
template <void (*Stop)(Engine&)>
bool Fade(CommandContext c) {
    Engine& engine = c.engine;
    uint8_t& phase = engine.script.volumeFadePhase;
    int16_t& ticks = engine.shell.ticks.fadeTicks;
    switch (phase) {
        case 0:
            phase = 1;
            ticks = 0;
            return true;
        case 1:
            if (ticks < engine.script.vars[kFadeIntervalVariable]) return false;
            FadeStep(engine);
            ticks = 0;
            return true;
        default:
            phase = 0;
            Stop(engine);
            return c.Advance(1);
    }
}

}  // namespace

// The name goes to the media control interface as it stands, not through the archive.
bool StartMusic(CommandContext c) {
    const auto name = c.Name(1);
    if (!name) return true;
    PlayMusic(c.engine, *name);
    return c.Advance(2);
}

bool FadeOutMusic(CommandContext c) {
    return Fade<StopMusic>(c);
}

bool HaltMusic(CommandContext c) {
    StopMusic(c.engine);
    return c.Advance(1);
}

bool SoundEffect(CommandContext c) {
    tavro::SoundEffect(c.engine, c.Word(1), c.Word(2));
    return c.Advance(3);
}

bool StartCdTrack(CommandContext c) {
    PlayCdTrack(c.engine, c.Signed(1));
    return c.Advance(2);
}

bool FadeOutCd(CommandContext c) {
    return Fade<StopCd>(c);
}

// Unlike the end of a CD fade, the volume stays as it is.
bool HaltCd(CommandContext c) {
    HaltCdAudio(c.engine);
    return c.Advance(1);
}

}  // namespace tavro::command

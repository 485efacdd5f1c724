#pragma once

// The sound commands: MIDI music, CD-audio tracks, sound effects and the fades of music and CD. The
// fades are multi-pass (the volume-fade phase, measured with FadeTicks against V[1027]); the others
// advance at once.

#include "engine/script/command_context.h"

namespace tavro::command {

bool StartMusic(CommandContext c);
bool FadeOutMusic(CommandContext c);
bool HaltMusic(CommandContext c);
bool SoundEffect(CommandContext c);
bool StartCdTrack(CommandContext c);
bool FadeOutCd(CommandContext c);
bool HaltCd(CommandContext c);

}  // namespace tavro::command

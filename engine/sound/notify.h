#pragma once

namespace tavro {

class Engine;

// Sent when the sequencer or the CD reports the end of play: start the piece again, so that it loops.
void ReplayMusic(Engine& engine);
void ReplayCd(Engine& engine);

}  // namespace tavro

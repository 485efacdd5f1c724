#include "engine/sound/notify.h"

#include "engine/engine.h"

namespace tavro {

// The music and CD players keep no state yet: nothing is playing, so there is nothing to start again.
void ReplayMusic(Engine&) {}
void ReplayCd(Engine&) {}

}  // namespace tavro

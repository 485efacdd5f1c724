#pragma once

// The closing sequences of the two titles: pictures rolling up through the screen under a caption (game
// kind 4), and a picture beside a block that rises through the screen (kinds 5 and 99). One pass each; the
// stage, the animation's state and the name of the next picture stay between passes.

#include <cstdint>

namespace tavro {

class Engine;

// The number of stages of each sequence, the end included.
inline constexpr uint8_t kRollAStages = 11;
inline constexpr uint8_t kRollBStages = 6;

// What a pass of a sequence did.
enum class SequenceStep : uint8_t {
    kWaited,   // nothing changed: the pass may sleep
    kChanged,  // a step was drawn, a colour faded or a stage began
    kEnded,    // the sequence is over; the command may advance
};

// One pass of the first sequence.
SequenceStep EndingRollA(Engine& engine);
// One pass of the second sequence with picture set `pictureSet` (a digit of the names) and, when
// `noHurry` is not 0, clicks that do not hurry it; both are taken when it starts.
SequenceStep EndingRollB(Engine& engine, uint8_t pictureSet, uint8_t noHurry);
// Pages 0 and 1 filled with index 0.
void ClearPages01(Engine& engine);

}  // namespace tavro

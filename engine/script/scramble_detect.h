#pragma once

// Finding the scramble amount of a game's scripts. The amount is a constant of the engine a game was made
// for, and the games of other engines of this kind were scrambled with amounts of their own; ours is
// kScrambleAmount. A script file is judged as the command stream it would be under each amount: from
// offset 0, and on from every jump target it reaches inside the file, each command must have a known code
// and operands that fit (variable and slot numbers in range, offsets inside the script area, the texts and
// names it points to inside the file ended and valid Shift-JIS). The amount under which the most commands
// read is the script's, when it reads clearly more than under any other. Only the bytes the file holds are
// judged: a script shorter than a buffer is scrambled over its own bytes alone.

#include <cstdint>
#include <optional>
#include <span>

namespace tavro {

// How many commands (and the texts they name) read well from offset 0 of the file under `amount`.
int CommandsReadAs(std::span<const uint8_t> file, uint8_t amount);

struct ScrambleGuess {
    // The amount that reads clearly best (0 for a plain script); nullopt when none does.
    std::optional<uint8_t> amount;
    uint8_t bestAmount = 0;
    int best = 0;      // what the best amount reads
    int nextBest = 0;  // what the next best reads
};

// Tries `first` (the engine's own amount), and takes it when the script's first command reads under it;
// otherwise every one of the 256 amounts.
ScrambleGuess GuessScrambleAmount(std::span<const uint8_t> file, uint8_t first);

}  // namespace tavro

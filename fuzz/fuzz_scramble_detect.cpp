// Drives the search for a script's scramble amount with an arbitrary start script (at most a buffer, as
// the engine reads it). Beyond not crashing it checks that an amount it is sure of reads best, and that
// the figures it gives are what the amounts read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/script/scramble.h"
#include "engine/script/scramble_detect.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> file(data, std::min<std::size_t>(size, 16384));
    const tavro::ScrambleGuess guess = tavro::GuessScrambleAmount(file, tavro::kScrambleAmount);
    Check(guess.best >= guess.nextBest && guess.nextBest >= 0);
    Check(tavro::CommandsReadAs(file, guess.bestAmount) == guess.best);
    if (guess.amount) Check(*guess.amount == guess.bestAmount && guess.best > 0);
    return 0;
}

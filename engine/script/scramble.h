#pragma once

// The scrambling of stored script files, shared by the engine and the tool that prepares scripts.

#include <cstddef>
#include <cstdint>

namespace tavro {

// Stored scripts have every even-offset byte raised and every odd-offset byte lowered by this amount
// (modulo 256); loading undoes it. Changing it makes every scrambled script unreadable.
inline constexpr uint8_t kScrambleAmount = 0x5A;

// Undoes the scrambling in place: even offsets down, odd offsets up. Offsets count from the start of the
// buffer, which always begins at an even script offset. A game made for another engine of this kind may
// have been scrambled with another amount (see scramble_detect.h).
constexpr void DescrambleBytes(uint8_t* bytes, std::size_t count, uint8_t amount = kScrambleAmount) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i & 1) == 0 ? bytes[i] - amount : bytes[i] + amount);
    }
}

// The opposite change, made by the tool that stores scripts.
constexpr void ScrambleBytes(uint8_t* bytes, std::size_t count, uint8_t amount = kScrambleAmount) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i & 1) == 0 ? bytes[i] + amount : bytes[i] - amount);
    }
}

}  // namespace tavro

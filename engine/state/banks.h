#pragma once

// The three variable banks and their file image: each variable as 2 bytes, low byte first, no header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/files.h"

namespace tavro {

struct ScriptState;

struct BankLayout {
    int firstVariable = 0;
    int variableCount = 0;
    std::size_t Bytes() const { return static_cast<std::size_t>(variableCount) * 2; }
};

// Banks 0 (V[0]-V[511]), 1 (V[512]-V[1023]) and 2 (V[1024]-V[1031]); nullopt for any other number.
std::optional<BankLayout> BankOf(int bank);

std::vector<uint8_t> BankImage(const ScriptState& script, BankLayout layout);

// Replaces the first bytes of the bank's image with `bytes` (at most the bank's size); the rest of the
// bank keeps its values, and an odd count changes only the low byte of the last variable it reaches.
void StoreBankImage(ScriptState& script, BankLayout layout, std::span<const uint8_t> bytes);

// Reads up to the bank's size from the file into the bank and gives the bytes read. A file that ends
// early fills what it has; nullopt only when the read itself fails.
std::optional<std::size_t> ReadBank(ScriptState& script, BankLayout layout, host::File& file);

}  // namespace tavro

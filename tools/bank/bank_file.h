#pragma once

// Variable bank files as a person writes and reads them: "V[n] = value" assignments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/script_state.h"

namespace tavro::tools {

struct BankAssignment {
    int variable = 0;
    int16_t value = 0;
};

// "V[12]=5", "12=-3", "V[1026]=0x10": the variable as a number of the whole variable space. A value is
// -32768..65535 (stored in 16 bits, the upper half as the negative number of the same bits). On failure
// `error`, when given, says what is wrong with the text.
std::optional<BankAssignment> ParseAssignment(std::string_view text, std::string* error = nullptr);

// The bank file of bank 0, 1 or 2 with these variables set and all others 0. Fails (with a message in
// `error`) when a variable is not in the bank.
std::optional<std::vector<uint8_t>> MakeBank(int bank, const std::vector<BankAssignment>& assignments,
                                             std::string& error);

// "V[n] = value" lines for the non-zero variables of a bank file (all of them with `all`); a short file
// leaves the rest zero, as the engine reads it.
std::string DumpBank(int bank, const std::vector<uint8_t>& bytes, bool all);

}  // namespace tavro::tools

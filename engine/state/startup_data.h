#pragma once

#include <string_view>

namespace tavro {

class Engine;

// Loads the three variable banks, the start script, the external glyphs and the default palette, and clears
// the string slots. False when a file could not be opened (already reported through FatalErrMsg).
bool LoadStartupData(Engine& engine);

// Bank transfer of the save and load commands: bank 0, 1 or 2 to or from the file SaveDir + name.
enum class BankDirection { kWrite, kRead };
void TransferBank(Engine& engine, int bank, std::string_view name, BankDirection direction);

}  // namespace tavro

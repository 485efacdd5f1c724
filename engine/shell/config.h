#pragma once

#include <string_view>

namespace tavro {

class Engine;

// The title the engine has before it has read one.
inline constexpr char kBuiltInTitle[] = "Mirethaly Quor'vaine for Windows";

// Reads the configuration, applying a command-line switch first. Returns false when the engine must end
// with exit code 0 (no known game and the player declined to start the installer).
bool ReadConfiguration(Engine& engine, std::string_view commandLine);

// The game kind named by the third character of a game ID.
uint8_t GameKindOf(std::string_view gameId);

}  // namespace tavro

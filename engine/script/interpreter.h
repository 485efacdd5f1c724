#pragma once

#include <cstddef>
#include <string_view>

namespace tavro {

class Engine;

// Each of the two script buffers; a script file longer than this is cut.
inline constexpr std::size_t kScriptBufferSize = 0x4000;

// Loads a compiled script: kind 1 into buffer 1, any other kind into buffer 0; kind 2 also starts it at
// offset 0. Only the first 16384 bytes of the file are used; a shorter file leaves the rest of the buffer.
// Returns false after a fatal error.
bool LoadScript(Engine& engine, std::string_view name, int kind);

// Undoes the scrambling of one 16384-byte script buffer.
void Descramble(unsigned char* buffer);

// One pass of the interpreter. Returns false when the step left everything as it was (the command stays,
// waiting for ticks or input), so the main loop may let the machine rest until the next tick.
bool ScriptStep(Engine& engine);

}  // namespace tavro

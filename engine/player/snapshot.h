#pragma once

// A moment of the engine as bytes: everything the game's scripts can see or that shows on the screen —
// the memory blocks and pages, the display surface and the palettes, the interpreter with its variables,
// call stack and phases, the tick counters, the text writer and the message windows, the selection, the
// name entry with its edit control, the closing sequences and the sound. Not kept: what belongs to the
// machine or the run (the windows themselves, the fonts, the archive's caches, the configuration), which
// a moment of the same game shares with every other.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavro {

class Engine;

// The layout of the bytes; a moment of another layout is not read.
inline constexpr uint16_t kSnapshotLayout = 1;
// No moment is longer (the blocks and the surface take 1.3 MB; the rest is the saved backgrounds of open
// windows): a longer one is neither kept nor read.
inline constexpr std::size_t kMaxSnapshotSize = 64u << 20;

// The engine's moment now. Empty before the memory blocks and the surface exist.
std::vector<uint8_t> TakeSnapshot(const Engine& engine);
// The same into `moment`, whose room is used again (a moment at every wait would otherwise cost the
// machine fresh pages each time). False, and `moment` empty, when there is none.
bool TakeSnapshot(const Engine& engine, std::vector<uint8_t>& moment);

// Puts the engine back at the moment: the screen shows it, the edit control is where it was, and the music
// or CD track that played then starts again from its beginning. A moment that cannot be read whole
// (cut short, of another layout, with a value out of its range) changes nothing: false, with the reason in
// `why`.
bool RestoreSnapshot(Engine& engine, std::span<const uint8_t> bytes, std::string& why);

}  // namespace tavro

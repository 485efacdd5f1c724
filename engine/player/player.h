#pragma once

// The player's layer above the game: quick states and the state browser's slots, the rewind through the
// moments kept at each wait for the player, skipping read text, auto-advance and the text history. The
// game's own windows never see the layer's keys, and a game whose player never presses them runs exactly
// as without the layer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tavro {

class Engine;

// A message taken by the main loop, before it is dispatched: true when it was one of the layer's (its
// keys, the wheel, or any input while the history is shown), which the game then does not see.
bool PlayerMessage(Engine& engine, const platform::Message& message);
// After a step that changed nothing: a wait for the player that has just begun keeps its moment; skip and
// auto-advance end waits.
void PlayerAtRest(Engine& engine);
// After a step that changed something during a wait for the player: the wait may have ended.
void PlayerAfterChange(Engine& engine);
// While it lives, the platform's gamepad asks the layer what the D-pad works on: the layer's views, or an
// armed choice's areas.
class PadConnection {
  public:
    explicit PadConnection(Engine& engine);
    ~PadConnection();
    PadConnection(const PadConnection&) = delete;
    PadConnection& operator=(const PadConnection&) = delete;

  private:
    Engine& engine_;
};
// At the end of the run: the read marks are written.
void PlayerShutdown(Engine& engine);
// What the layer did or could not do, said for a moment at the bottom of the window (ASCII; a failure's
// whole line goes to stderr besides).
void ShowNotice(Engine& engine, const std::string& text);

// The states: slot 0 is the quick state (F3/F4), 1-10 the state browser's. Each says what it did in the
// trace and, when it fails, in one line on stderr; a failed load changes nothing.
bool SaveState(Engine& engine, int slot);
bool LoadState(Engine& engine, int slot);
bool DeleteState(Engine& engine, int slot);
// The file of a slot: <data home>/tavro/states/<game ID>/quick.state or slotNN.state.
std::string StateFileName(int slot);

// What a slot holds, for the state browser: nullopt when it is empty or cannot be read (`why` says which).
struct SlotSummary {
    int64_t savedAt = 0;
    std::string firstWords;  // Shift-JIS
    std::vector<uint32_t> thumbnail;
};
std::optional<SlotSummary> ReadSlotSummary(Engine& engine, int slot, std::string& why);

// Back to the moment before the current wait, and forward again while the player has not acted since.
bool Rewind(Engine& engine);
bool Forward(Engine& engine);

void SetSkip(Engine& engine, bool on);
void SetAutoAdvance(Engine& engine, bool on);

// A number for the game's folder: its archive index files, so that a state of another copy or another
// build of the game is told apart.
uint64_t GameFolderIdentity(Engine& engine);

}  // namespace tavro

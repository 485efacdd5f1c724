#pragma once

// The text history: every page typed in this run, kept as the player read it (the inserted names and
// numbers in their places), shown over the picture in the game's face and text colours, scrollable.

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavro {

class Engine;

// At a wait of the text: the page up to it joins the history. Returns its text as one line, to be read
// aloud.
std::string RecordHistoryPage(Engine& engine, uint16_t textStart, uint16_t waitPosition);
// After the wait: the next page of the text starts after it.
void HistoryPageEnded(Engine& engine, uint16_t waitPosition);

void OpenHistory(Engine& engine);
// A message while the history is shown: the wheel scrolls it, any click or key closes it.
void HistoryMessage(Engine& engine, const platform::Message& message);

}  // namespace tavro

#pragma once

// Text read aloud (V, and the menu): each page once it has been typed, the choice that comes under the
// pointer and the menu's items as they are selected, through the platform's speech service in the game's
// language. Off until the player turns it on; with it off nothing is said and nothing traced.

#include <string_view>

namespace tavro {

class Engine;

void SetSpeech(Engine& engine, bool on);
// Says the text (Shift-JIS) when speech is on, cutting short what was being said.
void SpeakText(Engine& engine, std::string_view text);
// At rest: when the pointer has come onto another choice of an area selection, the text shown inside its
// area is read.
void SpeakChoiceUnderPointer(Engine& engine);
// The page the player read is over: what is still being said of it stops.
void StopSpeaking(Engine& engine);

}  // namespace tavro

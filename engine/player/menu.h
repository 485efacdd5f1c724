#pragma once

// The player's menu (F1): drawn over the held picture in the game's face and language, with the layer's
// actions (the states, the history, the modes, a screenshot), a page of every key and button, and Quit, which
// asks first. Mouse and keys: Up and Down move, Left and Right turn a mode on or off, Return chooses, Escape,
// F1 or the right button closes. While it is open the game waits, as under every view of the layer.

#include "platform/types.h"

namespace tavro {

class Engine;

void OpenMenu(Engine& engine);
// A message while the menu, its page of keys or its question before quitting is shown.
void MenuMessage(Engine& engine, const platform::Message& message);

}  // namespace tavro

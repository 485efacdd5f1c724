#pragma once

// The state browser: the ten slots of saved states drawn over the picture, each with its picture, its
// date and the first words of its text; in save mode a slot takes the moment the game is at, in load mode
// the game goes back to a slot's moment; Delete removes one. Mouse and keys. A menu of the layer opens it
// as Shift+F3 and Shift+F4 do.

#include "platform/types.h"

namespace tavro {

class Engine;

void OpenStateBrowser(Engine& engine, bool saving);
// A message while the browser is shown.
void StateBrowserMessage(Engine& engine, const platform::Message& message);

}  // namespace tavro

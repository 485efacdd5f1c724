#pragma once

// What the player's layer draws over the picture (the history, the state browser): drawn into the display
// surface while the game is held, with the surface's own colours, and taken away again when it closes,
// so that the game's picture comes back as it was. Whatever shows the window (a real one, a screen dump)
// shows the layer's picture as it shows the game's.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/types.h"

namespace tavro {

class Engine;

// Keeps the picture and dims it, every other pixel black, so that the layer's text stands out over it.
void OpenOverlay(Engine& engine);
// Puts the game's picture back and shows it.
void CloseOverlay(Engine& engine);
// Starts the layer's picture again from the kept, dimmed one.
void ClearOverlay(Engine& engine);
// Shows what was drawn.
void ShowOverlay(Engine& engine);

void FillOverlay(Engine& engine, platform::Rect rect, uint8_t index);
void FrameOverlay(Engine& engine, platform::Rect rect, uint8_t index);
// A line of Shift-JIS text in the game's face; returns the x after it. Cut at `right`.
int TextOverlay(Engine& engine, int x, int y, std::string_view text, uint8_t index, int right = 640);
// A picture of 0x00RRGGBB pixels, each shown in the surface colour nearest to it.
void PictureOverlay(Engine& engine, int x, int y, int width, int height, std::span<const uint32_t> rgb);

// The surface index that shows nearest to the colour now.
uint8_t NearestIndex(const Engine& engine, uint32_t rgb);

}  // namespace tavro

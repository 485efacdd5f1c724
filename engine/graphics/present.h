#pragma once

// Presenting: copying the changed part of the shown page into the display surface and having the main
// window repaint it before returning, so that every step of an effect is seen.

#include <cstdint>

#include "platform/types.h"

namespace tavro {

class Engine;

// Copies w / 4 words of each of the h rows from (x, y) of the shown page to the same place of the surface,
// then repaints the window rectangle (x, y)-(x + w, y + h) at once.
void PresentRect(Engine& engine, int32_t x, int32_t y, int32_t width, int32_t height);
// Copies the present span and repaints the whole main window at once.
void PresentPage(Engine& engine);
// PresentPage's copy without its repaint.
void CopyPresentSpan(Engine& engine);
// Marks a rectangle of the main window (all of it for nullptr) for repainting and repaints it now.
void RepaintMainWindow(Engine& engine, const platform::Rect* rect = nullptr);

}  // namespace tavro

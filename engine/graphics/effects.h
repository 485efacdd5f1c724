#pragma once

// The screen effects behind the display commands and the closing sequences: the step-wise fades of the
// sixteen text colours, single-colour changes, one step of the pattern dissolve, the wrap-around shake,
// the frame and backdrop tiles, and the page operations of the display commands. Each call makes one
// complete change and returns; the commands keep the phases of the effects that take several passes.

#include <cstdint>

namespace tavro {

class Engine;

// The fade commands' codes, as PrepareTextFade takes them.
inline constexpr uint16_t kFadeInCode = 7;
inline constexpr uint16_t kFadeOutCode = 8;
// The fade commands make this many steps: 17 x 16 > 255 reaches the end from any colour.
inline constexpr int kFadeSteps = 17;
// The fill colour of FillRect and the clear colour of ClearPage.
inline constexpr uint8_t kFillRectColour = 16;
inline constexpr uint8_t kClearPageColour = 17;

// Entries 16-31 of the logical palette and of the surface's colour table take the live colours; no
// repaint.
void AnimateTextColours(Engine& engine);
// Code 7 (fade-in) first puts every masked entry at its dark (direction 0) or light end colour; every
// code then shows the live text colours, so a fade-out starts from what is on the screen.
void PrepareTextFade(Engine& engine, uint16_t code, uint16_t direction);
// Direction 0: up by 16, at most to the target; otherwise down by 16, at least to the target.
uint8_t StepToward(uint8_t value, uint8_t target, uint16_t direction);
// One step of every channel of the masked entries toward their target colours.
void FadeTextStepIn(Engine& engine, uint16_t direction);
// One step of every channel of the masked entries toward their dark (direction 0) or light end colours.
void FadeTextStepOut(Engine& engine, uint16_t direction);
// Sets one target colour from 4-bit levels (level 15 is full red and green, 254 of blue) and shows it.
void SetTextLevels(Engine& engine, int entry, uint16_t red, uint16_t green, uint16_t blue);
// Flips whether text colour 16 + entry takes part in the fades.
void ToggleFadeEntry(Engine& engine, uint16_t entry);

// Builds `count` cells of a dissolve pattern set from page 1 and remembers the count.
void LoadPatternSet(Engine& engine, uint16_t set, uint16_t count);
// The cells built for a pattern set; 0 for a set the dissolve does not have.
uint16_t PatternCount(const Engine& engine, uint16_t set);
// One frame of the dissolve: page 1 to page 0 through one pattern cell, then the destination is
// presented. Positions and the width in units of 8 pixels.
void DissolveStep(Engine& engine, uint16_t sourceX8, uint16_t sourceY, uint16_t width8, uint16_t height,
                  uint16_t destinationX8, uint16_t destinationY, uint16_t set, uint16_t cell);
// Shows the shown page moved up by dy rows and left by 16 * dx16 pixels with wrap-around; the pages keep
// their pixels, so the next present takes the shift away.
void ShakeStep(Engine& engine, uint16_t dx16, uint16_t dy);

// Cuts the eight window-frame tile sets from the top 48 rows of page 1, one 48 x 48 area after another.
void CaptureFrameStyles(Engine& engine);
// The 256 x 256 block at (0, 0) of page 1 becomes backdrop tile 0 or 1 in the surface's hidden rows.
// `mode` is the copy mode the last rectangle copy left (1 transparent).
void SetBackdropTile(Engine& engine, uint16_t tile, uint16_t mode);

// The page operations of the display commands. Positions and widths in pixels; a page that is the shown
// page (the same number) is presented where it changed.
void ApplyTextColours(Engine& engine);
void ClearPage(Engine& engine);
void FillRect(Engine& engine, uint16_t page, int32_t x, int32_t y, int32_t width, int32_t height);
void CopyRect(Engine& engine, uint16_t sourcePage, int32_t sourceX, int32_t sourceY, int32_t width,
              int32_t height, uint16_t destinationPage, int32_t destinationX, int32_t destinationY,
              uint16_t mode);
void ShowPage(Engine& engine, uint16_t page);

}  // namespace tavro

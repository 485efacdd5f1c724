#pragma once

// The pointer selections that scripts arm: an area selection over a table of rectangles, or a click
// anywhere.

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace tavro {

// The hit record of "no area": the parked record (id 0, 520, 416, 536, 432), whose highlight lies below
// the visible rows.
inline constexpr int32_t kParkedRecord = -1;
inline constexpr int16_t kParkedX1 = 520;
inline constexpr int16_t kParkedY1 = 416;
inline constexpr int16_t kParkedX2 = 536;
inline constexpr int16_t kParkedY2 = 432;

// An area record of the table: id, x1, y1 (inclusive), x2, y2 (exclusive), five little-endian words.
inline constexpr uint32_t kAreaRecordSize = 10;

// The armed selection's work at each step: follows the pointer and, once no text is being typed and a
// button has been pressed, stores the results and moves the script position to the armed target.
void SelectionTrack(Engine& engine);

// The arming commands. Arming does nothing while a selection is armed; otherwise the button state is
// cleared and the selection armed with the given variables (checked by the dispatcher) and offsets.
void ArmAreaSelection(Engine& engine, uint16_t resultVariable, uint16_t inputVariable, uint16_t tableOffset,
                      uint16_t continuation);
void ArmPositionSelection(Engine& engine, uint16_t xVariable, uint16_t yVariable, uint16_t inputVariable,
                          uint16_t continuation);
// Clears the button state and arms (non-zero) or disarms (0) the selection as it stands.
void SetSelectionArmed(Engine& engine, uint8_t active);

// The centres of the armed area selection's areas in reading order (top to bottom, then left to right),
// client coordinates; none when no area selection is armed.
std::vector<platform::Point> AreaCentres(const Engine& engine);

// The pointer in the main window's client coordinates.
platform::Point PointerInClient(Engine& engine);

}  // namespace tavro

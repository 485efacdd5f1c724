#pragma once

// How the edit control looks in the desktop back end: a white field with black text in the control's
// font, the selection in white on dark blue and a one-pixel caret while it has the focus. The text
// scrolls sideways to keep the caret in view. Drawn in the engine's pixels, so that it is scaled with the
// picture under it.

#include <cstdint>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

inline constexpr uint32_t kEditBackground = 0xFFFFFF;
inline constexpr uint32_t kEditText = 0x000000;
inline constexpr uint32_t kEditSelection = 0x000080;
inline constexpr uint32_t kEditSelectedText = 0xFFFFFF;
// The text's first column and its cell's top row inside the field.
inline constexpr int32_t kEditTextLeft = 2;
inline constexpr int32_t kEditTextTop = 1;
inline constexpr int32_t kEditLineHeight = 16;

// The advance of the character at byte `at` (one byte, or a lead byte and its second byte).
int32_t EditCharWidth(Font* font, std::string_view text, std::size_t at);
// The x of byte `at` from the text's start.
int32_t EditTextX(Font* font, std::string_view text, std::size_t at);

// The field of `size` as 0x00RRGGBB pixels, top row first. `scroll` (pixels of text hidden at the left)
// is moved so that the caret stays inside the field. `focused` shows the caret and the selection.
std::vector<uint32_t> RenderEditField(const Platform::EditView& view, Font* font, Size size, bool focused,
                                      int32_t& scroll);

}  // namespace tavro::platform::sdl

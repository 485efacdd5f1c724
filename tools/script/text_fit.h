#pragma once

// Whether a text fits its message window: the text is laid out as the window lays it out while it types
// it, with the face's own widths (English) or 8 pixels a byte (Japanese, 16 a full-width character), with
// the word wrap of Wrap=1, and the first place where it runs past the window is told.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/fonts/font.h"

namespace tavro::tools {

struct FitOptions {
    int areaWidth = 0;   // pixels between the left and right margins of 16
    int areaHeight = 0;  // pixels between the top and bottom margins of 16
    bool wrap = false;   // the configuration's Wrap=1
    int linePitch = 0;   // pixels a new line goes down; 0: lines are not counted
    // The English face; null: 8 pixels a byte.
    platform::Font* font = nullptr;
};

// nullopt when the text fits; else what runs over ("the line 'Begin the story' is 210 pixels wide; the
// window has 160"). Inserted string slots count as empty: their content is known only at run time.
std::optional<std::string> Overflow(std::span<const uint8_t> text, const FitOptions& options);

}  // namespace tavro::tools

#pragma once

// The sign of the player's sound volume, shown over the picture for a moment after a sound key: a label
// ("Music", "Effects"), the volume in per cent or "muted", and a bar of ten steps. Drawn over the
// window's output only; the engine's picture is never changed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

inline constexpr Size kIndicatorSize{176, 44};
// Where it shows, in the main window's client pixels.
inline constexpr Point kIndicatorOrigin{8, 8};
inline constexpr uint32_t kIndicatorShowMs = 1500;

// The text it shows: "Music 80%", "Effects muted".
std::string IndicatorText(const std::string& label, int percent, bool muted);

// 0x00RRGGBB pixels of kIndicatorSize. Without a font the text is left out.
std::vector<uint32_t> RenderIndicator(const std::string& text, int percent, bool muted, Font* font);

}  // namespace tavro::platform::sdl

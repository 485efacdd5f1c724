#pragma once

// The palettes and the display surface: the start-up palette, the engine's logical palette with entries
// 10-245 marked for animation, and the 640x704 surface whose top 400 rows the main window shows.

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace tavro {

class Engine;

inline constexpr int kSurfaceWidth = 640;
inline constexpr int kSurfaceHeight = 704;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;

// Palette entries 16-31: the sixteen text colours, shared with pictures decoded into colour bank 1.
inline constexpr int kTextColourFirst = 16;
inline constexpr int kTextColourCount = 16;

struct TextColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const TextColour&) const = default;
};

// Where the text-colour fades start or end, one row for each of entries 16-31: near-black and near-white,
// each a unit off in one or two channels so that the sixteen entries stay distinct colours.
inline constexpr std::array<TextColour, kTextColourCount> DarkTextColours = {{
    {1, 1, 2},
    {1, 2, 1},
    {2, 1, 1},
    {1, 2, 2},
    {2, 2, 1},
    {2, 1, 2},
    {1, 1, 0},
    {1, 0, 1},
    {0, 1, 1},
    {1, 0, 0},
    {0, 0, 1},
    {0, 1, 0},
    {1, 0, 2},
    {0, 2, 1},
    {2, 1, 0},
    {1, 2, 0},
}};
inline constexpr std::array<TextColour, kTextColourCount> LightTextColours = {{
    {254, 254, 255},
    {254, 255, 254},
    {255, 254, 254},
    {254, 255, 255},
    {255, 255, 254},
    {255, 254, 255},
    {254, 254, 253},
    {254, 253, 254},
    {253, 254, 254},
    {254, 253, 253},
    {253, 253, 254},
    {253, 254, 253},
    {254, 253, 255},
    {253, 255, 254},
    {255, 254, 253},
    {254, 255, 253},
}};

void ResetSystemPalette(Engine& engine);
// Reads the default palette file's colour table. False when the file cannot be opened (after the fatal
// error); a failed seek or read is reported and still gives true, so that start-up goes on.
bool LoadDefaultPalette(Engine& engine);
// Makes the logical palette and the surface. False after the fatal error.
bool CreateDisplaySurface(Engine& engine);
int RealizeGamePalette(Engine& engine, platform::WindowId window);
void DeleteEnginePalette(Engine& engine);

void CopyPalette(Engine& engine, int first, int count);
void ApplyPalette(Engine& engine, int first, int count);
void RepaintIfNoPalette(Engine& engine);

}  // namespace tavro

#pragma once

// The palettes and the display surface: the start-up palette, the engine's logical palette with entries
// 10-245 marked for animation, and the 640x704 surface whose top 400 rows the main window shows.

#include <cstdint>

#include "platform/types.h"

namespace tavro {

class Engine;

inline constexpr int kSurfaceWidth = 640;
inline constexpr int kSurfaceHeight = 704;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;

void ResetSystemPalette(Engine& engine);
// Reads the default palette file's colour table. False after a fatal error.
bool LoadDefaultPalette(Engine& engine);
// Makes the logical palette and the surface. False after the fatal error.
bool CreateDisplaySurface(Engine& engine);
int RealizeGamePalette(Engine& engine, platform::WindowId window);
void DeleteEnginePalette(Engine& engine);

void CopyPalette(Engine& engine, int first, int count);
void ApplyPalette(Engine& engine, int first, int count);
void RepaintIfNoPalette(Engine& engine);

}  // namespace tavro

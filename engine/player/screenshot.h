#pragma once

// The screenshot key (F12, and the menu's entry): the picture the window shows, at the size the player
// sees it, as a PNG in <pictures folder>/tavro/, named by the game and the time.

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

class Engine;

// Writes the shown picture; says what it wrote in the trace (`screenshot`) and for a moment in the
// window, or why it could not in one line on stderr. The game goes on either way.
std::optional<std::filesystem::path> TakeScreenshot(Engine& engine);

// The file's name for a game taken at `when` (local time, seconds since the epoch), with `count` above 1
// telling apart the screenshots of one second: VELE-2027-01-04-07-30-12.png, VELE-...-12-2.png.
std::string ScreenshotName(const std::string& gameId, int64_t when, int count);

}  // namespace tavro

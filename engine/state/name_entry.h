#pragma once

// The player's name: kept in the game section of the configuration file under "Name", copied into two
// string slots for the text, written back from a slot, and typed anew on the name-entry screen (a
// picture with the stored name, the edit control and two button areas, drawn in the highlight window).

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro {

class Engine;

// The name when the configuration has none: "》 謎 《".
inline constexpr char kDefaultName[] = "\x81\x74\x20\x93\xE4\x20\x81\x73";
// The name is read into a buffer of 9 bytes, so it is at most 8 bytes long.
inline constexpr std::size_t kNameBufferSize = 9;
inline constexpr std::size_t kNameMaxBytes = kNameBufferSize - 1;
inline constexpr char kNameKey[] = "Name";
inline constexpr char kNamePicture[] = "end\\name.g";

// Screen geometry, client pixels.
inline constexpr int16_t kNamePanelX = 216;
inline constexpr int16_t kNamePanelY = 128;
inline constexpr int16_t kNamePanelWidth = 208;
inline constexpr int16_t kNamePanelHeight = 120;
inline constexpr int16_t kStoredNameX = 240;
inline constexpr int16_t kStoredNameY = 176;
inline constexpr int32_t kNameEditX = 336;
inline constexpr int32_t kNameEditY = 175;
inline constexpr int32_t kNameEditWidth = 64;
inline constexpr int32_t kNameEditHeight = 19;
inline constexpr int32_t kNamePointerX = 272;
inline constexpr int32_t kNamePointerY = 232;
// The button areas, both corners inclusive.
inline constexpr int32_t kAcceptLeft = 248, kAcceptRight = 295;
inline constexpr int32_t kCancelLeft = 344, kCancelRight = 391;
inline constexpr int32_t kButtonsTop = 208, kButtonsBottom = 223;

// The stored name ("Name" of the game section, or the default), at most 8 bytes.
std::string ReadPlayerName(Engine& engine);

// At most `limit` bytes of a text, ended at its first zero byte or line break, cut so that no double-byte
// character is split: a lead byte whose second byte would lie past the limit, or is missing, is dropped.
std::string CutName(std::string_view text, std::size_t limit);

// One step of the name-entry screen; true once it has closed and the command may advance. `changed` is
// set when the step did anything.
bool NameEntryStep(Engine& engine, bool& changed);

}  // namespace tavro

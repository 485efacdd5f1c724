#pragma once

// Strings, files and saved data: the string-slot commands, the date and time, save-file information and
// the variable banks on disk.

#include <cstddef>
#include <cstdint>

#include "engine/script/command_context.h"

namespace tavro {

// The date-and-time text: "YYYY-MM-DD HH:MM:SS" (19 characters) and two zero bytes.
inline constexpr std::size_t kDateTimeTextSize = 21;

struct DateTime {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Writes the kDateTimeTextSize bytes of the text. Fields too wide for their digits are clamped.
void FormatDateTime(const DateTime& moment, uint8_t* out);

// A DOS file stamp: year 1980 + date bits 9-15, month bits 5-8, day bits 0-4; hour time bits 11-15,
// minute bits 5-10, second twice bits 0-4.
DateTime DateTimeFromDos(uint16_t date, uint16_t time);

// The system clock in local time.
DateTime LocalDateTimeNow();

}  // namespace tavro

namespace tavro::command {

bool SaveBank(CommandContext c);
bool LoadBank(CommandContext c);
bool AppendSlot(CommandContext c);
bool CompareSlots(CommandContext c);
bool CopyChars(CommandContext c);
bool GetChar(CommandContext c);
bool AppendText(CommandContext c);
bool ClearSlot(CommandContext c);
bool CopySlot(CommandContext c);
bool DateTimeToSlot(CommandContext c);
bool SaveFileInfo(CommandContext c);
bool SlotLength(CommandContext c);

}  // namespace tavro::command

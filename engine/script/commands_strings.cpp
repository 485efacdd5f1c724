#include "engine/script/commands_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/state/startup_data.h"
#include "platform/host/files.h"

namespace tavro {

namespace {

// The commands that copy, clear or compare a slot as a field take its first 50 bytes.
constexpr std::size_t kSlotField = 50;
constexpr std::size_t kSlotBytes = kSlotSize;

// The bytes before the slot's first zero; a slot without one counts as full.
std::size_t SlotTextLength(const uint8_t* slot) {
    const void* zero = std::memchr(slot, 0, kSlotBytes);
    return zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - slot) : kSlotBytes;
}

// A byte that starts a double-byte character, as the text writer reads it.
constexpr bool IsFirstOfPair(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// Appends bytes and a terminator to the slot's text. A text that would not fit is cut to 79 bytes; when
// the cut leaves the first byte of a double-byte character without its second, that byte goes too, so
// that a reader of the text never takes the terminator for the second byte and reads on past it. The
// text is walked from its start, since a second byte may look like a first one.
void AppendToSlot(uint8_t* slot, const uint8_t* bytes, std::size_t count) {
    const std::size_t length = std::min(SlotTextLength(slot), kSlotBytes - 1);
    const bool cut = count > kSlotBytes - 1 - length;
    count = std::min(count, kSlotBytes - 1 - length);
    std::memmove(slot + length, bytes, count);
    std::size_t end = length + count;
    if (cut && count > 0) {
        std::size_t i = 0;
        while (i + 1 < end) i += IsFirstOfPair(slot[i]) ? 2 : 1;
        if (i + 1 == end && IsFirstOfPair(slot[i])) --end;
    }
    slot[end] = 0;
}

int Clamp(int value, int high) {
    return std::clamp(value, 0, high);
}

}  // namespace

void FormatDateTime(const DateTime& t, uint8_t* out) {
    char text[kDateTimeTextSize + 8];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", Clamp(t.year, 9999),
                  Clamp(t.month, 99), Clamp(t.day, 99), Clamp(t.hour, 99), Clamp(t.minute, 99),
                  Clamp(t.second, 99));
    std::memcpy(out, text, kDateTimeTextSize - 2);
    out[kDateTimeTextSize - 2] = 0;
    out[kDateTimeTextSize - 1] = 0;
}

DateTime DateTimeFromDos(uint16_t date, uint16_t time) {
    return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
            time >> 11,         (time >> 5) & 0x3F, 2 * (time & 0x1F)};
}

DateTime LocalDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) return {};
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
            local->tm_hour,        local->tm_min,     local->tm_sec};
}

}  // namespace tavro

namespace tavro::command {

bool SaveBank(CommandContext c) {
    const auto name = c.Name(2);
    if (!name) return true;
    TransferBank(c.engine, c.Signed(1), *name, BankDirection::kWrite);
    return c.Advance(3);
}

bool LoadBank(CommandContext c) {
    const auto name = c.Name(2);
    if (!name) return true;
    TransferBank(c.engine, c.Signed(1), *name, BankDirection::kRead);
    return c.Advance(3);
}

// An empty S[w2] leaves S[w1] as it was; otherwise the text after the old terminator is overwritten.
bool AppendSlot(CommandContext c) {
    uint8_t* to = c.S(1);
    const uint8_t* from = c.S(2);
    if (const std::size_t count = SlotTextLength(from); count > 0) AppendToSlot(to, from, count);
    return c.Advance(3);
}

// Bytes after the terminators count: equal texts with different leftovers compare as different.
bool CompareSlots(CommandContext c) {
    const uint8_t* a = c.S(1);
    const uint8_t* b = c.S(2);
    c.script().compareResult = std::memcmp(a, b, kSlotField) == 0 ? 0 : 1;
    return c.Advance(3);
}

// No terminator is written: the rest of S[w1] stays.
bool CopyChars(CommandContext c) {
    uint8_t* to = c.S(1);
    const uint8_t* from = c.S(2);
    const std::size_t bytes = 2 * std::size_t{c.Word(3)};
    if (bytes > kSlotBytes) return c.Fail("character count %u past the end of a string slot", c.Word(3));
    std::memmove(to, from, bytes);
    return c.Advance(4);
}

// Only bytes 0 and 1 of S[w1] change.
bool GetChar(CommandContext c) {
    uint8_t* to = c.S(1);
    const uint8_t* from = c.S(2);
    const std::size_t at = 2 * std::size_t{c.Word(3)};
    if (at + 2 > kSlotBytes) return c.Fail("character index %u past the end of a string slot", c.Word(3));
    const uint8_t pair[2] = {from[at], from[at + 1]};
    to[0] = pair[0];
    to[1] = pair[1];
    return c.Advance(4);
}

// The text begins at the offset itself, not one byte further on as a name does.
bool AppendText(CommandContext c) {
    uint8_t* to = c.S(1);
    const auto text = c.Text(2);
    if (!text) return true;
    AppendToSlot(to, reinterpret_cast<const uint8_t*>(text->data()), text->size());
    return c.Advance(3);
}

bool ClearSlot(CommandContext c) {
    uint8_t* slot = c.S(1);
    std::memset(slot, 0, kSlotField);
    return c.Advance(2);
}

bool CopySlot(CommandContext c) {
    uint8_t* to = c.S(1);
    const uint8_t* from = c.S(2);
    std::memmove(to, from, kSlotField);
    return c.Advance(3);
}

bool DateTimeToSlot(CommandContext c) {
    uint8_t* slot = c.S(1);
    FormatDateTime(LocalDateTimeNow(), slot);
    return c.Advance(2);
}

// The name is looked for in capitals, byte by byte (both bytes of a double-byte character are kept as
// they are unless they are small letters).
bool SaveFileInfo(CommandContext c) {
    int16_t& found = c.V(1);
    uint8_t* slot = c.S(2);
    const auto name = c.Name(3);
    if (!name) return true;
    std::string path = c.engine.config.saveDir;
    for (const char ch : *name) path += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    auto file = c.engine.platform.OpenRead(path);
    if (!file) {
        found = 0;
        return c.Advance(4);
    }
    found = 1;
    // The stamp is kept in the DOS form, in two-second steps.
    const int64_t written = host::ModificationTimeUnix(c.engine.platform.MapPath(path)).value_or(0);
    FormatDateTime(DateTimeFromDos(host::DosDate(written), host::DosTime(written)), slot);
    return c.Advance(4);
}

bool SlotLength(CommandContext c) {
    int16_t& length = c.V(1);
    const uint8_t* slot = c.S(2);
    length = static_cast<int16_t>(SlotTextLength(slot));
    return c.Advance(3);
}

}  // namespace tavro::command

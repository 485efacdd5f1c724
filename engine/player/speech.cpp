/*
 * Decides what is read aloud and passes it to the platform's speech service. Text from any caller
 * goes through SpeakText, which drops what cannot be pronounced and says nothing if no text
 * remains. For a choice by areas, the rectangle comes from the record in the work block and the
 * words from the characters the text writer has shown inside it. The flag in the player's state
 * gates both speaking and stopping.
 */
#include "engine/player/speech.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/text/selection.h"
#include "platform/host/cp932.h"

namespace tavro {

namespace {

std::string_view Language(const Engine& engine) {
    return engine.config.moji == 0 ? "ja" : "en";
}

// The first byte of a two-byte Shift-JIS character. 0xA1 to 0xDF lie between the two ranges
// because they are single-byte katakana.
bool IsLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// The text as it is read: a game's own glyphs (codes that no character set has) say nothing, and blanks
// only part words.
std::string Spoken(std::string_view text) {
    // A blank is only remembered and is written before the next spoken character, so runs shrink
    // to one space and none stands at either end. The two-byte 81 40 is the full-width space.
    std::string out;
    bool blank = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto b = static_cast<uint8_t>(text[pos]);
        const std::size_t length = IsLead(b) && pos + 1 < text.size() ? 2 : 1;
        const std::string_view character = text.substr(pos, length);
        pos += length;
        if (character == " " || character == "\x81\x40") {
            blank = true;
            continue;
        }
        if (b >= 0x80 && !host::Cp932ToUtf8Exact(character)) continue;
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += character;
    }
    return out;
}

// Little-endian and signed: FE FF gives -2. The caller makes sure that both bytes exist.
int16_t WordAt(const std::vector<uint8_t>& work, std::size_t at) {
    return static_cast<int16_t>(work[at] | (work[at + 1] << 8));
}

// The characters whose cells lie in the rectangle, the newest at each place, row by row.
std::string TextInside(const Engine& engine, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const std::vector<ShownChar>& shown = engine.text.shownChars;
    std::vector<const ShownChar*> inside;
    for (auto c = shown.rbegin(); c != shown.rend(); ++c) {
        // The middle of the cell decides: one 16 wide at (100, 40) counts as the point (108, 48).
        // The right and bottom edges are outside.
        const int cx = c->x + c->width / 2;
        const int cy = c->y + 8;
        if (cx < x1 || cx >= x2 || cy < y1 || cy >= y2) continue;
        // Going from newest to oldest, a character is skipped if a newer one in the same row
        // overlaps it, as it has been drawn over.
        const bool covered = std::any_of(inside.begin(), inside.end(), [&](const ShownChar* newer) {
            return newer->y == c->y && c->x < newer->x + newer->width && newer->x < c->x + c->width;
        });
        if (!covered) inside.push_back(&*c);
    }
    std::sort(inside.begin(), inside.end(), [](const ShownChar* a, const ShownChar* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::string text;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (i > 0 && inside[i]->y != inside[i - 1]->y) text += ' ';
        text.append(reinterpret_cast<const char*>(inside[i]->bytes.data()), inside[i]->length);
    }
    return text;
}

}  // namespace

void SpeakChoiceUnderPointer(Engine& engine) {
    const SelectionState& s = engine.selection;
    PlayerState& player = engine.player;
    // -2 stands for no choice by areas. The change is noted even with speech off, so turning
    // speech on does not read a choice the pointer was already on.
    const int32_t hit = s.active != 0 && s.mode == kSelectAreasShown ? s.hitRecord : -2;
    if (hit == player.choiceUnderPointer) return;
    player.choiceUnderPointer = hit;
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (!player.speech || hit < 0 || static_cast<std::size_t>(hit) + kAreaRecordSize > work.size()) return;
    const auto at = static_cast<std::size_t>(hit);
    SpeakText(engine, TextInside(engine, WordAt(work, at + 2), WordAt(work, at + 4), WordAt(work, at + 6),
                                 WordAt(work, at + 8)));
}

void SetSpeech(Engine& engine, bool on) {
    if (engine.player.speech == on) return;
    engine.player.speech = on;
    // Calls the platform directly, because StopSpeaking below does nothing once the flag is off.
    if (!on) engine.platform.StopSpeaking();
}

void SpeakText(Engine& engine, std::string_view text) {
    if (!engine.player.speech) return;
    const std::string spoken = Spoken(text);
    if (!spoken.empty()) engine.platform.Speak(spoken, Language(engine));
}

void StopSpeaking(Engine& engine) {
    if (engine.player.speech) engine.platform.StopSpeaking();
}

}  // namespace tavro

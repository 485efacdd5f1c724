#include "engine/player/speech.h"

#include "engine/engine.h"
#include "platform/host/cp932.h"

namespace tavro {

namespace {

std::string_view Language(const Engine& engine) {
    return engine.config.moji == 0 ? "ja" : "en";
}

bool IsLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// The text as it is read: a game's own glyphs (codes that no character set has) say nothing, and blanks
// only part words.
std::string Spoken(std::string_view text) {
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

}  // namespace

void SetSpeech(Engine& engine, bool on) {
    if (engine.player.speech == on) return;
    engine.player.speech = on;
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

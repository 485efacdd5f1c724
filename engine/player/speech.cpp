#include "engine/player/speech.h"

#include "engine/engine.h"

namespace tavro {

namespace {

std::string_view Language(const Engine& engine) {
    return engine.config.moji == 0 ? "ja" : "en";
}

}  // namespace

void SetSpeech(Engine& engine, bool on) {
    if (engine.player.speech == on) return;
    engine.player.speech = on;
    if (!on) engine.platform.StopSpeaking();
}

void SpeakText(Engine& engine, std::string_view text) {
    if (!engine.player.speech || text.empty()) return;
    engine.platform.Speak(text, Language(engine));
}

void StopSpeaking(Engine& engine) {
    if (engine.player.speech) engine.platform.StopSpeaking();
}

}  // namespace tavro

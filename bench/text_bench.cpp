// What typing costs, headless, with the glyph cache warm: characters a second through the text writer,
// the glyph routine and the present of each character's rectangle, for Japanese and English text in the
// fonts the engine picks; the goal is 200 000 a second, so that fast text looks instantaneous. Also the
// first use of a font: making the two fonts of the main window and drawing one character.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"
#include "engine/text/write_win.h"
#include "graphics_scene.h"
#include "platform/host/cp932.h"

namespace {

using namespace tavro;

constexpr std::size_t kTextAt = 0x1000;

// "吾輩は猫である。名前はまだ無い。" and an English sentence, each repeated to a page of text.
const std::string kJapanese =
    "\x8c\xe1\x94\x79\x82\xcd\x94\x4c\x82\xc5\x82\xa0\x82\xe9\x81\x42\x96\xbc\x91\x4f\x82\xcd\x82\xdc\x82"
    "\xbe\x96\xb3\x82\xa2\x81\x42";
const std::string kEnglish = "The quick brown fox jumps over the lazy dog. ";

// The characters a text shows: a double-byte character is one, and a new line is none.
int64_t CharacterCount(const std::string& text) {
    int64_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == 0x0D) continue;
        if (host::IsCp932LeadByte(b)) ++i;
        ++count;
    }
    return count;
}

void TypeText(benchmark::State& state, uint8_t moji, const char* face, const std::string& line) {
    bench::GraphicsScene scene;
    Engine& engine = scene.engine;
    engine.config.moji = moji;
    engine.config.faceName = face;
    CreateTextFonts(engine);
    OpenMessageWindow(engine, 0, 1, 1, 38, 23, 0);
    engine.script.vars[1026] = 24;
    // Lines of text with new lines between them, as much as the window holds.
    std::string text;
    for (int row = 0; row < 14; ++row) text += line + "\x0D";
    std::memcpy(engine.blocks.workBlock.data() + kTextAt, text.c_str(), text.size() + 1);
    int64_t characters = 0;
    for (auto _ : state) {
        ClearMessageWindow(engine, 0);
        engine.text.textPosition = static_cast<uint16_t>(kTextAt);
        engine.script.textPhase = 1;
        const WindowRecord& w = engine.text.windows[0];
        engine.text.cursorX = static_cast<int16_t>(w.x + 16);
        engine.text.cursorY = static_cast<int16_t>(w.y + 16);
        while (engine.script.textPhase != 2) TextWriter(engine);
        characters += CharacterCount(text);
    }
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
}

void BM_TypeJapanese(benchmark::State& state) {
    TypeText(state, 0, "\x82\x6c\x82\x72 \x96\xbe\x92\xa9", kJapanese);
}
BENCHMARK(BM_TypeJapanese)->Unit(benchmark::kMicrosecond);

void BM_TypeEnglish(benchmark::State& state) {
    TypeText(state, 1, "Helv", kEnglish);
}
BENCHMARK(BM_TypeEnglish)->Unit(benchmark::kMicrosecond);

void FirstUse(benchmark::State& state, uint8_t moji, const char* face, std::string character) {
    for (auto _ : state) {
        bench::GraphicsScene scene;
        Engine& engine = scene.engine;
        engine.config.moji = moji;
        engine.config.faceName = face;
        const auto start = std::chrono::steady_clock::now();
        CreateTextFonts(engine);
        engine.text.charBuffer = {static_cast<uint8_t>(character[0]),
                                  static_cast<uint8_t>(character.size() > 1 ? character[1] : 0)};
        DrawChar(engine, character.size() > 1 ? kDoubleByteChar : kSingleByteChar);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_FirstUseMincho(benchmark::State& state) {
    FirstUse(state, 0, "\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "\x94\x4c");
}
BENCHMARK(BM_FirstUseMincho)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstUseHelv(benchmark::State& state) {
    FirstUse(state, 1, "Helv", "A");
}
BENCHMARK(BM_FirstUseHelv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Random text through the text writer: the first bytes are the text, the rest fill the string slots and
// the log, and a few bytes of the input choose the window, the wrap flag and the language. Whatever the
// bytes are, the writer must neither crash nor read or write outside its blocks; a step count bounds the
// run, since a text may wait for ever. The glyphs come from the pinned outline font, or from nothing when
// it is not installed. The engines and their buffers are made once and reset between inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"
#include "engine/text/write_win.h"
#include "fuzz/fuzz_sandbox.h"
#include "tests/support/recording_platform.h"

namespace {

constexpr int kMaxSteps = 4000;
constexpr std::size_t kTextAt = 0x1000;
constexpr std::size_t kTextMax = 0x800;
constexpr std::size_t kSlotBytes = 50 * 80 + 256;

tavro::test::RecordingPlatform& SharedPlatform() {
    static tavro::test::RecordingPlatform platform;
    return platform;
}

// One engine for each language, made once with its blocks and its fonts (making a font asks fontconfig,
// which costs more than most inputs); each input starts it from the state a fresh engine has.
tavro::Engine& FreshEngine(int moji) {
    using namespace tavro;
    static std::unique_ptr<Engine> engines[2];
    std::unique_ptr<Engine>& engine = engines[moji];
    if (!engine) {
        engine = std::make_unique<Engine>(SharedPlatform(), false);
        engine->blocks.workBlock.assign(kWorkBlockSize, 0);
        engine->blocks.pageBlock.assign(kPageBlockSize, 0);
        engine->blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine->config.moji = static_cast<uint8_t>(moji);
        engine->config.faceName = moji ? "Helv" : "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";
        CreateTextFonts(*engine);
    }
    Engine& e = *engine;
    std::unique_ptr<platform::Font> editFont = std::move(e.text.editFont);
    std::unique_ptr<platform::Font> textFont = std::move(e.text.textFont);
    e.text = TextState{};
    e.text.editFont = std::move(editFont);
    e.text.textFont = std::move(textFont);
    e.text.glyphFont = e.text.textFont.get();
    e.shell = ShellState{};
    e.script = ScriptState{};
    e.screen = ScreenState{};
    e.selection = SelectionState{};
    e.nameEntry = NameEntryState{};
    for (std::vector<uint8_t>* block : {&e.blocks.workBlock, &e.blocks.pageBlock, &e.blocks.frameTileBlock})
        std::fill(block->begin(), block->end(), uint8_t{0});
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tavro;
    if (size < 4) return 0;
    fuzz::Sandbox();
    test::RecordingPlatform& platform = SharedPlatform();
    Engine& engine = FreshEngine(data[0] & 1);
    engine.text.wrapFlag = (data[0] >> 1) & 1;
    engine.script.vars[1026] = static_cast<int16_t>(data[1] % 40);
    const uint16_t window = data[2] & 7;
    // Some windows at odd places, partly off the page.
    OpenMessageWindow(engine, window, data[3] % 44, (data[3] >> 4) % 28, 1 + data[2] % 40, 1 + data[1] % 26,
                      0);
    data += 4;
    size -= 4;

    const std::size_t text = std::min(size, kTextMax);
    std::memcpy(engine.blocks.workBlock.data() + kTextAt, data, text);
    if (size > text) {
        std::memcpy(engine.blocks.workBlock.data() + kStringSlotsOffset, data + text,
                    std::min(size - text, kSlotBytes));
    }

    for (int i = 0; i < kMaxSteps; ++i) {
        TickCounters& t = engine.shell.ticks;
        ++t.textTicks;
        ++t.markerTicks;
        // Now and then the player clicks, so that waits end.
        engine.shell.buttonState = i % 7 == 0 ? 2 : 0;
        if (ShowText(engine, window, kTextAt) == TextStep::kDone) break;
        // The log is drawn again once while the text goes on and once after it: each redrawing types
        // the whole log, and more of them would only repeat it.
        if (i == 97) TextLogRedisplay(engine);
        if (platform.QuitPosted()) break;
    }
    TextLogRedisplay(engine);
    platform.QuitPosted();
    return 0;
}

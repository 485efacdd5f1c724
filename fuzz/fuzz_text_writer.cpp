// Random text through the text writer: the first bytes are the text, the rest fill the string slots and
// the log, and a few bytes of the input choose the window, the wrap flag and the language. Whatever the
// bytes are, the writer must neither crash nor read or write outside its blocks; a step count bounds the
// run, since a text may wait for ever. The glyphs come from the pinned outline font, or from nothing when
// it is not installed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"
#include "engine/text/write_win.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tavro;
    if (size < 4) return 0;
    test::RecordingPlatform& platform = SharedPlatform();
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    engine.blocks.pageBlock.assign(kPageBlockSize, 0);
    engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
    engine.config.moji = data[0] & 1;
    engine.config.faceName = engine.config.moji ? "Helv" : "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";
    CreateTextFonts(engine);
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
        if (i % 97 == 0) TextLogRedisplay(engine);
        if (platform.QuitPosted()) break;
    }
    platform.QuitPosted();
    return 0;
}

// Random scripts in both buffers, run for a bounded number of steps on a fresh engine whose back end never
// blocks. Whatever the words are, the interpreter must neither crash nor read or write outside its
// buffers; a step count bounds the run, since a script may loop for ever. The configuration file and
// anything else a script writes lie in the harness's own folder and are taken away after each input.
//
// The input is the script area as it stands: its first 16384 bytes are buffer 0, the next 16384 buffer 1
// (scripts/run-fuzz lets inputs grow to the whole 32768 bytes); bytes past the area are not used.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/script/interpreter.h"
#include "fuzz/fuzz_sandbox.h"
#include "tests/support/recording_platform.h"

namespace {

constexpr int kMaxSteps = 20000;
constexpr std::size_t kBufferSize = 0x4000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tavro;
    fuzz::ResetSandbox();
    test::RecordingPlatform platform;
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    engine.config.angou = 0;
    // Bank saves go to a folder of the sandbox that does not exist, so a run never writes a save file.
    engine.config.saveDir = (fuzz::Sandbox().root / "no-saves/").string();

    // Buffer 0, then buffer 1 right after it.
    static_assert(kScriptBuffer1Offset == kBufferSize && kScriptAreaSize == 2 * kBufferSize);
    if (size > 0) std::memcpy(engine.blocks.workBlock.data(), data, std::min(size, kScriptAreaSize));

    for (int i = 0; i < kMaxSteps; ++i) {
        // Time passes between steps, so waits end.
        TickCounters& t = engine.shell.ticks;
        for (int16_t* counter :
             {&t.effectTicks, &t.textTicks, &t.waitTicks, &t.markerTicks, &t.timerTicks, &t.fadeTicks}) {
            *counter = static_cast<int16_t>(static_cast<uint16_t>(*counter) + 1);
        }
        ScriptStep(engine);
        // The run ended (a fatal report, or End): the main loop would take the quit message now.
        if (platform.QuitPosted()) break;
    }
    return 0;
}

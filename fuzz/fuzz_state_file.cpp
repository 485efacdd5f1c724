// The state reader: whole state files as they come from disk, and moments that pass the file's checks
// but hold anything (a file's checksum is no guard against a file made to pass it). Neither may crash,
// read or write outside a buffer, or leave the engine half restored.
//
// The first byte chooses: even, the rest is a state file; odd, the rest is a list of changes to a real
// moment (a 24-bit offset and a byte to put there, four bytes each), which is then restored.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/player/snapshot.h"
#include "engine/player/state_file.h"
#include "tests/support/recording_platform.h"

namespace {

using namespace tavro;

// A started engine: its blocks and its surface, with a window of text open.
struct Started {
    test::RecordingPlatform platform;
    Engine engine{platform, false};
    Started() {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.screen.displaySurface = platform.CreateSurface(kSurfaceWidth, kSurfaceHeight, {});
        WindowRecord& w = engine.text.windows[1];
        w.width = 64;
        w.height = 32;
        w.savedBackground.assign(64 * 32, 7);
        engine.sound.cdPlayCommand = "play CDAudio from 2 to 3 notify";
    }
};

const std::vector<uint8_t>& RealMoment() {
    static const std::vector<uint8_t> moment = [] {
        Started s;
        return TakeSnapshot(s.engine);
    }();
    return moment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Started s;
    std::string why;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        if (auto file = DecodeStateFile(rest, true, why)) RestoreSnapshot(s.engine, file->moment, why);
        return 0;
    }
    std::vector<uint8_t> moment = RealMoment();
    for (std::size_t i = 0; i + 4 <= rest.size(); i += 4) {
        const std::size_t at =
            (std::size_t{rest[i]} | std::size_t{rest[i + 1]} << 8 | std::size_t{rest[i + 2]} << 16);
        if (rest[i + 3] == 0xFF && at < moment.size()) {
            // Cut the moment short here.
            moment.resize(at);
        } else if (at < moment.size()) {
            moment[at] = rest[i + 3];
        }
    }
    RestoreSnapshot(s.engine, moment, why);
    return 0;
}

// Drives the wave reader with arbitrary bytes, in memory only. Beyond not crashing it checks that the
// data it finds lies inside the input, holds whole frames, and that the format it accepts is one the
// players can take.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sound/mci.h"
#include "platform/sound/wave_file.h"

namespace {

namespace s = tavro::platform::sound;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto wave = s::ReadWave(std::span<const uint8_t>(data, size));
    if (wave) {
        Check(wave->data.empty() ||
              (wave->data.data() >= data && wave->data.data() + wave->data.size() <= data + size));
        Check(wave->blockAlign != 0 && wave->data.size() % wave->blockAlign == 0);
        Check(wave->channels >= 1 && wave->channels <= 8);
        Check(wave->sampleRate >= 1 && wave->sampleRate <= 384000);
        Check(wave->blockAlign == wave->channels * (wave->bitsPerSample / 8));
        (void)wave->Milliseconds();
    }
    // The same bytes as a command text for the media control stand-in's word splitter.
    const auto words = s::SplitMciWords(std::string_view(reinterpret_cast<const char*>(data), size));
    if (words) {
        std::size_t total = 0;
        for (const std::string& w : *words) total += w.size();
        Check(total <= size);
    }
    return 0;
}

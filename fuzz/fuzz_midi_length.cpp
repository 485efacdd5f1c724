// Drives the MIDI length reader with arbitrary bytes, in memory only. Beyond not crashing or hanging it
// checks that a length is never beyond its cap, that a file it reads has at least one track, and that
// the same bytes wrapped as a RIFF MIDI file give the same answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sound/midi_length.h"

namespace {

using tavro::platform::sound::kMaxMidiMicroseconds;
using tavro::platform::sound::ReadMidiLength;

void Check(bool condition) {
    if (!condition) std::abort();
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto length = ReadMidiLength(bytes);
    if (length) {
        Check(length->microseconds <= kMaxMidiMicroseconds);
        Check(length->tracks >= 1);
    }
    // The same file wrapped in a RIFF "RMID" data chunk (one wrapping is read, not two).
    if (size >= 4 && data[0] == 'R' && data[1] == 'I' && data[2] == 'F' && data[3] == 'F') return 0;
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
    PutLe32(riff, static_cast<uint32_t>(size + 12));
    riff.insert(riff.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    PutLe32(riff, static_cast<uint32_t>(size));
    riff.insert(riff.end(), data, data + size);
    const auto wrapped = ReadMidiLength(riff);
    Check(wrapped.has_value() == length.has_value());
    if (length) Check(wrapped->microseconds == length->microseconds && wrapped->ticks == length->ticks);
    return 0;
}

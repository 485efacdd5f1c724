// Drives the compressed-picture decoder with arbitrary bytes, in memory only.
//
// The first four input bytes place the picture and choose the target: x (a signed byte times 8), y (a
// signed byte divided by 8: rows above the area cost decoding work but show nothing), the area's height
// and transparency, and the bank; the rest is the file. Beyond not crashing it checks that nothing outside
// the area changes (guard rows around it), that opaque pixels lie in the bank, and that the file decodes
// the same with zero bytes after it (missing bits are 0).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/pi_decoder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr int32_t kPitch = 640;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int32_t x = static_cast<int8_t>(data[0]) * 8;
    const int32_t y = static_cast<int8_t>(data[1]) / 8;
    const bool transparent = data[2] & 2;
    const uint8_t bank = data[3] & 15;
    const std::vector<uint8_t> file(data + 4, data + size);
    const tavro::PiHeader header = tavro::ReadPiHeader(file);
    Check(header.dataOffset <= file.size());

    // A page, the surface or a few rows; fewer rows for wide pictures, so that each run stays quick (the
    // work grows with the rows decoded times the width).
    int32_t rows = (data[2] & 7) == 7 ? (data[2] & 8 ? 704 : 400) : 1 + (data[2] >> 4);
    const int32_t widthRows = static_cast<int32_t>((uint32_t{1} << 20) / std::max<uint32_t>(header.width, 1));
    rows = std::max(1, std::min(rows, widthRows - std::max(0, -y)));

    // Guard rows above and below the area.
    const std::size_t areaBytes = static_cast<std::size_t>(rows) * kPitch;
    std::vector<uint8_t> block(areaBytes + 2 * kPitch, kGuard);
    const tavro::PixelTarget target{std::span<uint8_t>(block).subspan(kPitch, areaBytes), kPitch, x, y};
    tavro::DecodePiPixels(file, header, target, {static_cast<uint8_t>(16 * bank), transparent});
    for (int32_t i = 0; i < kPitch; ++i) {
        Check(block[i] == kGuard);
        Check(block[kPitch + areaBytes + i] == kGuard);
    }
    for (std::size_t i = 0; i < areaBytes; ++i) {
        const uint8_t v = block[kPitch + i];
        Check(v == kGuard || v >> 4 == bank);
    }

    // Zero bytes after the file change nothing.
    std::vector<uint8_t> padded = file;
    padded.resize(file.size() + 64, 0);
    std::vector<uint8_t> again(areaBytes + 2 * kPitch, kGuard);
    const tavro::PixelTarget target2{std::span<uint8_t>(again).subspan(kPitch, areaBytes), kPitch, x, y};
    // The header must not read into the padding, or the two files would not be the same picture.
    if (header.dataOffset < file.size()) {
        tavro::DecodePiPixels(padded, tavro::ReadPiHeader(padded), target2,
                              {static_cast<uint8_t>(16 * bank), transparent});
        Check(std::memcmp(block.data(), again.data(), block.size()) == 0);
    }
    return 0;
}

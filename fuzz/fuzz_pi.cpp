// Drives the compressed-picture decoder with arbitrary bytes, in memory only.
//
// The first four input bytes place the picture and choose the target: x (a signed byte times 8), y (a
// signed byte divided by 8: rows above the area cost decoding work but show nothing), the area's height
// (bits 3-7) and transparency (bit 1), and the bank; the rest is the file. Beyond not crashing it checks that
// nothing outside the area changes (guard rows around it), that opaque pixels lie in the bank, that the
// file decodes the same with zero bytes after it (missing bits are 0), and that the portable path and the
// reference decoder draw the same bytes as the fastest path.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/pi_decoder.h"
#include "graphics/pi_reference_decoder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr int32_t kPitch = 640;
constexpr uint8_t kGuard = 0xA5;
// Pixels decoded per input at most (a little more when the picture starts above the area): enough for
// every code and for copies across rows of any width, and small enough for some thousand runs a second.
constexpr uint32_t kMaxDecodedPixels = uint32_t{1} << 15;
constexpr uint16_t kMaxWidth = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int32_t x = static_cast<int8_t>(data[0]) * 8;
    int32_t y = static_cast<int8_t>(data[1]) / 8;
    const bool transparent = data[2] & 2;
    const uint8_t bank = data[3] & 15;
    const std::vector<uint8_t> file(data + 4, data + size);
    const tavro::PiHeader header = tavro::ReadPiHeader(file);
    Check(header.dataOffset <= file.size());
    // Far wider pictures than the format has (1-640) cost the decoder a window of some rows each; they
    // are decoded and clipped the same way as these, and a unit test draws one 65535 pixels wide.
    if (header.width > kMaxWidth) return 0;

    // An area of 1 to 32 rows, fewer for wide pictures, so that each run stays quick: the decoder stops
    // after the last row the area shows, so its work is the width times the rows down to there (the rows
    // above the area included), which kMaxDecodedPixels bounds. The clipping at the area's edges is the same
    // for any height, so the area need not be a whole page, and its bytes are all checked after every run.
    const auto budgetRows =
        static_cast<int32_t>(std::max<uint32_t>(1, kMaxDecodedPixels / std::max<uint32_t>(header.width, 1)));
    y = std::max(y, 1 - budgetRows);
    const int32_t rows = std::max(1, std::min(1 + (data[2] >> 3), budgetRows - std::max(0, -y)));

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

    // Every path draws the same bytes.
    const auto drawAgain = [&](auto decode, tavro::PiDecodePath path) {
        std::vector<uint8_t> other(areaBytes + 2 * kPitch, kGuard);
        const tavro::PixelTarget t{std::span<uint8_t>(other).subspan(kPitch, areaBytes), kPitch, x, y};
        decode(file, header, t, {static_cast<uint8_t>(16 * bank), transparent, path});
        Check(other == block);
    };
    drawAgain(tavro::DecodePiPixels, tavro::PiDecodePath::kPortable);
    drawAgain(tavro::reference::DecodePiPixels, tavro::PiDecodePath::kPortable);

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

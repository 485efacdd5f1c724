// Drives the BMP row reader with arbitrary bytes, in memory only: the first two input bytes place the
// picture (x, y as signed bytes times 8), the rest is the file. Beyond not crashing it checks that
// nothing outside the page changes (guard rows around it) and that the row count follows the height.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/image_bmp.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr int32_t kPitch = 640;
constexpr int32_t kRows = 400;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int32_t x = static_cast<int8_t>(data[0]) * 8;
    const int32_t y = static_cast<int8_t>(data[1]) * 8;
    const std::span<const uint8_t> file(data + 2, size - 2);

    const std::size_t pageBytes = static_cast<std::size_t>(kRows) * kPitch;
    std::vector<uint8_t> block(pageBytes + 2 * kPitch, kGuard);
    const tavro::PixelTarget target{std::span<uint8_t>(block).subspan(kPitch, pageBytes), kPitch, x, y};
    const tavro::BmpInfo info = tavro::ReadBmpInfo(file);
    const int32_t rows = tavro::DrawBmpRows(file, info, target, tavro::kBmpMaxBottomUpRows);
    Check(rows >= 0 && rows <= 32768);
    Check(info.height > 0 ? rows <= tavro::kBmpMaxBottomUpRows : rows == -info.height);
    for (int32_t i = 0; i < kPitch; ++i) {
        Check(block[i] == kGuard);
        Check(block[kPitch + pageBytes + i] == kGuard);
    }
    for (int i = 0; i < 256; ++i) Check(tavro::BmpColour(file, i).reserved == 0);
    return 0;
}

/*
 * Reads 8-bit BMP pictures from bytes that may be fewer than the header promises. ReadBmpInfo
 * takes the size and BmpDamage only words a complaint; drawing does not wait for its verdict.
 * DrawBmpRows takes its row count from BmpRowCount, clips the picture to the target and writes 0
 * for pixels the bytes do not hold.
 */
#include "engine/graphics/image_bmp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/graphics/byte_reader.h"

namespace tavro {

BmpInfo ReadBmpInfo(std::span<const uint8_t> file) {
    ByteReader r(file);
    BmpInfo info;
    r.Seek(kBmpWidthOffset);
    info.width = r.u16le();
    r.Seek(kBmpHeightOffset);
    info.height = r.s16le();
    return info;
}

// The order of the tests matters: the size test guards file[0] and file[1], and the header test
// makes sure the size fields are really there before they are judged.
std::string BmpDamage(std::span<const uint8_t> file, bool cut) {
    if (file.empty()) return "it is empty";
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return "it is no BMP picture (it does not begin with BM)";
    if (file.size() < kBmpPixelOffset) {
        return "it holds " + std::to_string(file.size()) + " bytes, fewer than the " +
               std::to_string(kBmpPixelOffset) + " of a BMP picture's header and colour table";
    }
    const BmpInfo info = ReadBmpInfo(file);
    if (info.width == 0 || info.height == 0) {
        return "its header gives it a size of " + std::to_string(info.width) + "x" +
               std::to_string(info.height);
    }
    // Widened before the sign changes, so -32768 gives 32768. No row cap applies here: a 640 x 480
    // picture has to hold 1078 + 307200 = 308278 bytes even if fewer rows are drawn.
    const std::size_t rows =
        static_cast<std::size_t>(info.height < 0 ? -static_cast<int32_t>(info.height) : info.height);
    const std::size_t needed = kBmpPixelOffset + rows * info.width;
    if (!cut && file.size() < needed) {
        return "it ends after " + std::to_string(file.size()) + " of the " + std::to_string(needed) +
               " bytes its header promises";
    }
    return {};
}

platform::RgbQuad BmpColour(std::span<const uint8_t> file, int i) {
    ByteReader r(file);
    // The mask keeps the index inside the table: 256 reads entry 0 again.
    r.Seek(kBmpColourTableOffset + 4 * static_cast<std::size_t>(i & 255));
    const uint8_t blue = r.u8();
    const uint8_t green = r.u8();
    const uint8_t red = r.u8();
    return {blue, green, red, 0};
}

int32_t BmpRowCount(const BmpInfo& info, int32_t maxBottomUpRows) {
    if (info.BottomUp()) return std::min<int32_t>(info.height, maxBottomUpRows);
    // A height of 0 also ends here and gives 0 rows; -200 gives 200.
    return -static_cast<int32_t>(info.height);
}

int32_t DrawBmpRows(std::span<const uint8_t> file, const BmpInfo& info, const PixelTarget& target,
                    int32_t maxBottomUpRows) {
    const int32_t rows = BmpRowCount(info, maxBottomUpRows);
    const int64_t width = info.width;
    const VisiblePart visible = VisiblePartOf(target, width, rows);
    if (visible.Empty()) return rows;
    const int64_t count = visible.endColumn - visible.firstColumn;
    for (int64_t r = visible.firstRow; r < visible.endRow; ++r) {
        // Counted from the capped total: with 480 rows capped at 400, file row 399 is drawn at the
        // top and file row 0 at the bottom, and the picture's top 80 rows are left out.
        const int64_t fileRow = info.BottomUp() ? rows - 1 - r : r;
        // 64-bit offsets: a 65535-wide picture's rows reach far past any file the engine loads.
        const uint64_t start = kBmpPixelOffset + static_cast<uint64_t>(fileRow * width + visible.firstColumn);
        // For x = -10 the row offset lies 10 bytes before the row and firstColumn is 10, so the
        // sum lands on column 0.
        uint8_t* dst = target.area.data() + TargetRowOffset(target, r) + visible.firstColumn;
        // Compared before subtracting, because the unsigned difference would wrap for a row that
        // starts past the end. Such a row gets n = 0 and is zeroed whole.
        const uint64_t available = start < file.size() ? file.size() - start : 0;
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(available, static_cast<uint64_t>(count)));
        if (n > 0) std::memcpy(dst, file.data() + start, n);
        std::memset(dst + n, 0, static_cast<std::size_t>(count) - n);
    }
    return rows;
}

}  // namespace tavro

#include "engine/player/zstd_moment.h"

#include <zstd.h>

#include <memory>

#include "engine/player/snapshot.h"

namespace tavro {

namespace {

// The fastest level keeps a moment at a wait well under the time of a frame; pictures of this age
// compress well at any level.
constexpr int kCompressionLevel = 1;

}  // namespace

bool HaveZstd() {
    return true;
}

std::size_t ZstdMomentBound() {
    return ZSTD_COMPRESSBOUND(kMaxSnapshotSize);
}

std::vector<uint8_t> ZstdCompress(std::span<const uint8_t> moment) {
    // One context and one room for the run: making them for each moment would cost more than compressing it.
    static thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                                     &ZSTD_freeCCtx);
    static thread_local std::vector<uint8_t> room;
    if (!context) return {};
    if (room.size() < ZSTD_compressBound(moment.size())) room.resize(ZSTD_compressBound(moment.size()));
    const std::size_t n = ZSTD_compressCCtx(context.get(), room.data(), room.size(), moment.data(),
                                            moment.size(), kCompressionLevel);
    if (ZSTD_isError(n)) return {};
    return std::vector<uint8_t>(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
}

std::optional<std::vector<uint8_t>> ZstdUncompress(std::span<const uint8_t> compressed) {
    const unsigned long long size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxSnapshotSize)
        return std::nullopt;
    std::vector<uint8_t> out(static_cast<std::size_t>(size));
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), compressed.data(), compressed.size());
    if (ZSTD_isError(n) || n != out.size()) return std::nullopt;
    return out;
}

}  // namespace tavro

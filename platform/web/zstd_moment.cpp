// The web page has no libzstd: it keeps its moments as they are (state_file.h), and a state file whose
// moment was compressed with zstd (one saved by the desktop engine and imported) is refused as one it
// cannot read.
#include "engine/player/zstd_moment.h"

namespace tavro {

bool HaveZstd() {
    return false;
}

std::size_t ZstdMomentBound() {
    return 0;
}

std::vector<uint8_t> ZstdCompress(std::span<const uint8_t>) {
    return {};
}

std::optional<std::vector<uint8_t>> ZstdUncompress(std::span<const uint8_t>) {
    return std::nullopt;
}

}  // namespace tavro

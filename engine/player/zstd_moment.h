#pragma once

// zstd for the moments of the state files and the rewind. A build with libzstd has zstd_moment.cpp; one
// without it (the web page's) has an implementation of its own that says zstd is not there, and keeps its
// moments as they are (state_file.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavro {

// Whether this build can compress and uncompress with zstd.
bool HaveZstd();
// The longest a moment of kMaxSnapshotSize bytes may be once compressed; 0 without zstd.
std::size_t ZstdMomentBound();
// The moment compressed; empty when it cannot be (or there is no zstd).
std::vector<uint8_t> ZstdCompress(std::span<const uint8_t> moment);
// The moment again; nullopt when the bytes are no zstd frame, it would be longer than kMaxSnapshotSize,
// or there is no zstd.
std::optional<std::vector<uint8_t>> ZstdUncompress(std::span<const uint8_t> compressed);

}  // namespace tavro

#include "engine/player/state_file.h"

#include <zstd.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/player/snapshot.h"

namespace tavro {

namespace {

constexpr char kMagic[8] = {'T', 'A', 'V', 'R', 'O', '-', 'S', 'T'};
constexpr std::size_t kThumbnailBytes = std::size_t{kThumbnailWidth} * kThumbnailHeight * 3;
constexpr std::size_t kThumbnailOffset = 128;
constexpr std::size_t kSizesOffset = kThumbnailOffset + kThumbnailBytes;
static_assert(kSizesOffset + 8 == kStateHeaderSize);
// The fastest level keeps a moment at a wait well under the time of a frame; pictures of this age
// compress well at any level.
constexpr int kCompressionLevel = 1;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A text in a zero-padded field; a longer one is cut to leave one zero.
void PutField(std::vector<uint8_t>& out, const std::string& text, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), size - n, uint8_t{0});
}

std::string Field(std::span<const uint8_t> bytes, std::size_t offset, std::size_t size) {
    const auto field = bytes.subspan(offset, size);
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n));
}

uint64_t GetLe(std::span<const uint8_t> bytes, std::size_t offset, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{bytes[offset + static_cast<std::size_t>(i)]} << (8 * i);
    return value;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::size_t MaxStateFileSize() {
    return kStateHeaderSize + ZSTD_COMPRESSBOUND(kMaxSnapshotSize) + 4;
}

std::vector<uint8_t> CompressMoment(std::span<const uint8_t> moment) {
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

std::optional<std::vector<uint8_t>> UncompressMoment(std::span<const uint8_t> compressed) {
    const unsigned long long size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxSnapshotSize)
        return std::nullopt;
    std::vector<uint8_t> out(static_cast<std::size_t>(size));
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), compressed.data(), compressed.size());
    if (ZSTD_isError(n) || n != out.size()) return std::nullopt;
    return out;
}

std::vector<uint8_t> EncodeStateFile(const StateHeader& header, std::span<const uint8_t> moment) {
    const std::vector<uint8_t> compressed = CompressMoment(moment);
    if (compressed.empty()) return {};
    std::vector<uint8_t> out;
    out.reserve(kStateHeaderSize + compressed.size() + 4);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    PutLe(out, header.formatVersion, 2);
    PutLe(out, 0, 2);
    PutField(out, header.engineVersion, 16);
    PutField(out, header.gameId, 16);
    PutLe(out, header.folderIdentity, 8);
    PutLe(out, static_cast<uint64_t>(header.savedAt), 8);
    PutField(out, header.firstWords, kFirstWordsSize);
    PutLe(out, kThumbnailWidth, 2);
    PutLe(out, kThumbnailHeight, 2);
    for (std::size_t i = 0; i < std::size_t{kThumbnailWidth} * kThumbnailHeight; ++i) {
        const uint32_t rgb = i < header.thumbnail.size() ? header.thumbnail[i] : 0;
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb));
    }
    PutLe(out, moment.size(), 4);
    PutLe(out, compressed.size(), 4);
    out.insert(out.end(), compressed.begin(), compressed.end());
    PutLe(out, Crc32(out), 4);
    return out;
}

std::optional<StateFile> DecodeStateFile(std::span<const uint8_t> bytes, bool withMoment, std::string& why) {
    if (bytes.size() < sizeof(kMagic) + 2 || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        why = "is not a state file of this engine";
        return std::nullopt;
    }
    if (bytes.size() < kStateHeaderSize + 4) {
        why = "is damaged (it is cut short)";
        return std::nullopt;
    }
    const std::size_t body = bytes.size() - 4;
    if (Crc32(bytes.first(body)) != static_cast<uint32_t>(GetLe(bytes, body, 4))) {
        why = "is damaged (its checksum does not match its content)";
        return std::nullopt;
    }
    StateFile file;
    StateHeader& h = file.header;
    h.formatVersion = static_cast<uint16_t>(GetLe(bytes, 8, 2));
    if (h.formatVersion != kStateFormatVersion) {
        why = "was saved in state format " + std::to_string(h.formatVersion) +
              ", and this engine reads format " + std::to_string(kStateFormatVersion) + " only";
        return std::nullopt;
    }
    const uint64_t momentSize = GetLe(bytes, kSizesOffset, 4);
    const uint64_t compressedSize = GetLe(bytes, kSizesOffset + 4, 4);
    if (GetLe(bytes, 124, 2) != kThumbnailWidth || GetLe(bytes, 126, 2) != kThumbnailHeight ||
        kStateHeaderSize + compressedSize != body || momentSize > kMaxSnapshotSize) {
        why = "is damaged (its sizes do not match)";
        return std::nullopt;
    }
    h.engineVersion = Field(bytes, 12, 16);
    h.gameId = Field(bytes, 28, 16);
    h.folderIdentity = GetLe(bytes, 44, 8);
    h.savedAt = static_cast<int64_t>(GetLe(bytes, 52, 8));
    h.firstWords = Field(bytes, 60, kFirstWordsSize);
    h.thumbnail.resize(std::size_t{kThumbnailWidth} * kThumbnailHeight);
    for (std::size_t i = 0; i < h.thumbnail.size(); ++i) {
        const std::size_t at = kThumbnailOffset + 3 * i;
        h.thumbnail[i] = uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    }
    if (withMoment) {
        auto moment =
            UncompressMoment(bytes.subspan(kStateHeaderSize, static_cast<std::size_t>(compressedSize)));
        if (!moment || moment->size() != momentSize) {
            why = "is damaged (its moment cannot be uncompressed)";
            return std::nullopt;
        }
        file.moment = std::move(*moment);
    }
    return file;
}

}  // namespace tavro

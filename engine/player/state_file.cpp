/*
 * Turns a moment and its header into the bytes of a state file and back, and packs moments for
 * memory as well. Encoding appends fields in a fixed order, while decoding reads them at fixed
 * offsets, so the two must change together. Both go through PackMoment and UnpackMoment, which
 * either call zstd or copy the bytes. Decoding checks the bytes step by step before it fills the
 * header, and unpacks the moment last, only when asked. The functions share nothing but constants.
 */
#include "engine/player/state_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/player/snapshot.h"
#include "engine/player/zstd_moment.h"

namespace tavro {

namespace {

constexpr char kMagic[8] = {'T', 'A', 'V', 'R', 'O', '-', 'S', 'T'};
constexpr std::size_t kThumbnailBytes = std::size_t{kThumbnailWidth} * kThumbnailHeight * 3;
constexpr std::size_t kThumbnailOffset = 128;
constexpr std::size_t kSizesOffset = kThumbnailOffset + kThumbnailBytes;
// With 160 x 100 pixels of 3 bytes the picture takes 48000 bytes, so the sizes begin at 128 +
// 48000 = 48128 and the moment at 48136. A changed thumbnail size stops the build here until the
// header size follows.
static_assert(kSizesOffset + 8 == kStateHeaderSize);
constexpr std::size_t kPackingOffset = 10;

// Entry n is the remainder left by the byte n after eight shifts, lowest bit first. For 128, seven
// shifts bring the bit down to 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Lowest byte first whatever the machine's own order: 160 in 2 bytes becomes A0 00. Higher bytes
// that do not fit are dropped.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A text in a zero-padded field; a longer one is cut to leave one zero.
void PutField(std::vector<uint8_t>& out, const std::string& text, std::size_t size) {
    // The size must be at least 1. A 20-byte text in a 16-byte field keeps 15 bytes and one zero.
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

// The caller must have checked that offset + count lies inside the bytes. Each byte is widened to
// 64 bits before the shift, since an int could not be shifted by up to 56.
uint64_t GetLe(std::span<const uint8_t> bytes, std::size_t offset, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{bytes[offset + static_cast<std::size_t>(i)]} << (8 * i);
    return value;
}

}  // namespace

// Starting from all ones makes leading zero bytes count. No bytes at all give 0.
uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::size_t MaxStateFileSize() {
    // The larger of the two bounds, because a build with zstd also reads moments kept as they are,
    // and without zstd the first bound is 0.
    return kStateHeaderSize + std::max(ZstdMomentBound(), kMaxSnapshotSize) + 4;
}

MomentPacking WrittenPacking() {
    return HaveZstd() ? MomentPacking::kZstd : MomentPacking::kStored;
}

std::vector<uint8_t> PackMoment(std::span<const uint8_t> moment, MomentPacking packing) {
    if (packing == MomentPacking::kZstd) return ZstdCompress(moment);
    // An empty result stands for failure, so an empty moment is refused here.
    if (moment.empty() || moment.size() > kMaxSnapshotSize) return {};
    return std::vector<uint8_t>(moment.begin(), moment.end());
}

std::optional<std::vector<uint8_t>> UnpackMoment(std::span<const uint8_t> packed, MomentPacking packing) {
    if (packing == MomentPacking::kZstd) return ZstdUncompress(packed);
    if (packed.size() > kMaxSnapshotSize) return std::nullopt;
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

std::vector<uint8_t> CompressMoment(std::span<const uint8_t> moment) {
    return PackMoment(moment, WrittenPacking());
}

std::optional<std::vector<uint8_t>> UncompressMoment(std::span<const uint8_t> compressed) {
    // The packing is not recorded with the bytes, so this undoes only what CompressMoment made in
    // the same build.
    return UnpackMoment(compressed, WrittenPacking());
}

std::vector<uint8_t> EncodeStateFile(const StateHeader& header, std::span<const uint8_t> moment,
                                     MomentPacking packing) {
    const std::vector<uint8_t> compressed = PackMoment(moment, packing);
    if (compressed.empty()) return {};
    std::vector<uint8_t> out;
    out.reserve(kStateHeaderSize + compressed.size() + 4);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    PutLe(out, header.formatVersion, 2);
    PutLe(out, static_cast<uint16_t>(packing), 2);
    PutField(out, header.engineVersion, 16);
    PutField(out, header.gameId, 16);
    PutLe(out, header.folderIdentity, 8);
    PutLe(out, static_cast<uint64_t>(header.savedAt), 8);
    PutField(out, header.firstWords, kFirstWordsSize);
    PutLe(out, kThumbnailWidth, 2);
    PutLe(out, kThumbnailHeight, 2);
    for (std::size_t i = 0; i < std::size_t{kThumbnailWidth} * kThumbnailHeight; ++i) {
        // Missing pixels are written black and surplus ones ignored, so the picture always fills
        // its 48000 bytes and the later offsets hold.
        const uint32_t rgb = i < header.thumbnail.size() ? header.thumbnail[i] : 0;
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb));
    }
    PutLe(out, moment.size(), 4);
    PutLe(out, compressed.size(), 4);
    out.insert(out.end(), compressed.begin(), compressed.end());
    // The checksum is computed before PutLe appends anything, so it covers everything but itself.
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
    // Checked before the version, so that a damaged version number is reported as damage and not
    // as another format.
    if (Crc32(bytes.first(body)) != static_cast<uint32_t>(GetLe(bytes, body, 4))) {
        why = "is damaged (its checksum does not match its content)";
        return std::nullopt;
    }
    StateFile file;
    StateHeader& h = file.header;
    h.formatVersion = static_cast<uint16_t>(GetLe(bytes, 8, 2));
    // The fields after the version are read only once the format is known to be this one.
    if (h.formatVersion != kStateFormatVersion) {
        why = "was saved in state format " + std::to_string(h.formatVersion) +
              ", and this engine reads format " + std::to_string(kStateFormatVersion) + " only";
        return std::nullopt;
    }
    const uint64_t packingCode = GetLe(bytes, kPackingOffset, 2);
    if (packingCode != static_cast<uint16_t>(MomentPacking::kZstd) &&
        packingCode != static_cast<uint16_t>(MomentPacking::kStored)) {
        why = "is damaged (it keeps its moment in no way this engine knows)";
        return std::nullopt;
    }
    const auto packing = static_cast<MomentPacking>(packingCode);
    const uint64_t momentSize = GetLe(bytes, kSizesOffset, 4);
    const uint64_t compressedSize = GetLe(bytes, kSizesOffset + 4, 4);
    // The sum is made in 64 bits and cannot wrap. It must equal the body exactly: a body of 48236
    // bytes needs a compressed size of 100. This rejects surplus bytes and keeps the subspan below
    // in range.
    if (GetLe(bytes, 124, 2) != kThumbnailWidth || GetLe(bytes, 126, 2) != kThumbnailHeight ||
        kStateHeaderSize + compressedSize != body || momentSize > kMaxSnapshotSize ||
        (packing == MomentPacking::kStored && compressedSize != momentSize)) {
        why = "is damaged (its sizes do not match)";
        return std::nullopt;
    }
    // This holds even when only the header is wanted, so such a file gives no header in a build
    // without zstd.
    if (packing == MomentPacking::kZstd && !HaveZstd()) {
        why = "keeps its moment compressed with zstd, which this build of the engine cannot uncompress";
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
        // Pixel 1 is read from bytes 131 to 133, red first.
        h.thumbnail[i] = uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    }
    if (withMoment) {
        auto moment =
            UnpackMoment(bytes.subspan(kStateHeaderSize, static_cast<std::size_t>(compressedSize)), packing);
        // The unpacked length must also agree with the one in the header.
        if (!moment || moment->size() != momentSize) {
            why = "is damaged (its moment cannot be uncompressed)";
            return std::nullopt;
        }
        file.moment = std::move(*moment);
    }
    return file;
}

}  // namespace tavro

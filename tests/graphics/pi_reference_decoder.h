#pragma once

// The straightforward decoder the engine shipped before its fast paths: one colour at a time from a
// checked bit reader, the colour lists as 128-bit numbers, copies in 8-byte pieces. Kept as the yardstick
// the fast paths must match pixel for pixel (tests) and beat (benchmark).

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/graphics/byte_reader.h"
#include "engine/graphics/pi_decoder.h"

namespace tavro::reference {

namespace detail {

// Colour index codes by their first six bits: the index and the code's length.
struct IndexEntry {
    uint8_t index;
    uint8_t bits;
};
inline constexpr std::array<IndexEntry, 64> MakeIndexTable() {
    std::array<IndexEntry, 64> t{};
    for (int i = 0; i < 16; ++i) {
        const int bits = pi::IndexCodeBits(i);
        const uint32_t first = pi::IndexCode(i) << (6 - bits);
        for (uint32_t rest = 0; rest < (1u << (6 - bits)); ++rest) {
            t[first | rest] = {static_cast<uint8_t>(i), static_cast<uint8_t>(bits)};
        }
    }
    return t;
}
inline constexpr std::array<IndexEntry, 64> kIndexTable = MakeIndexTable();

// Position codes by their first three bits.
struct PositionEntry {
    uint8_t position;
    uint8_t bits;
};
inline constexpr std::array<PositionEntry, 8> kPositionTable = {{
    {0, 2},
    {0, 2},
    {1, 2},
    {1, 2},
    {2, 2},
    {2, 2},
    {3, 3},
    {4, 3},
}};

inline constexpr int kNoPosition = 5;

// Pixels kept before the two virtual rows: only a one-pixel-wide picture reaches back that far (its
// position 0 is 4 back while the virtual rows hold 2 pixels). They continue the virtual rows' pattern.
inline constexpr int64_t kLeadIn = 4;

// Copies n pixels from `distance` back to dst, pixel after pixel in effect, so that a source closer than
// n repeats the pattern. Writes up to 7 bytes past dst + n, which the window has room for and which later
// pixels overwrite.
inline void CopyPixels(uint8_t* dst, int64_t distance, int64_t n) {
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
        // Every 8 bytes read lie before the 8 written, so overlapping copies come out right.
        for (int64_t j = 0; j < n; j += 8) {
            uint64_t v;
            std::memcpy(&v, src + j, 8);
            std::memcpy(dst + j, &v, 8);
        }
        return;
    }
    uint64_t pattern;
    switch (distance) {
        case 1:
            pattern = 0x0101010101010101ull * src[0];
            break;
        case 2: {
            uint16_t v;
            std::memcpy(&v, src, 2);
            pattern = 0x0001000100010001ull * v;
            break;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, src, 4);
            pattern = 0x0000000100000001ull * v;
            break;
        }
        case 0:
            // A zero distance (position 3 of a one-pixel-wide picture) copies each pixel onto itself.
            return;
        default:
            for (int64_t j = 0; j < n; ++j) dst[j] = src[j];
            return;
    }
    for (int64_t j = 0; j < n; j += 8) std::memcpy(dst + j, &pattern, 8);
}

// Bytes 0 .. i of a 128-bit number, for each i.
inline constexpr std::array<unsigned __int128, 16> MakeUpToEntry() {
    std::array<unsigned __int128, 16> t{};
    for (int i = 0; i < 16; ++i)
        t[i] = i == 15 ? ~static_cast<unsigned __int128>(0)
                       : (static_cast<unsigned __int128>(1) << (8 * (i + 1))) - 1;
    return t;
}
inline constexpr std::array<unsigned __int128, 16> kUpToEntry = MakeUpToEntry();

// Room past the end of the window for the copies' overrun.
inline constexpr int64_t kWindowSlack = 16;

// The decoder's sliding window over the pixel stream. It keeps the history that copies reach back into
// (two rows and a little) and a run of new pixels; when the run is full, the finished rows are written to
// the target and the history moves to the front.
class Decoder {
  public:
    Decoder(std::span<const uint8_t> file, const PiHeader& header, const PixelTarget& target,
            const PiDecodeOptions& options, const VisiblePart& visible)
        : reader_(file), target_(target), options_(options), visible_(visible), width_(header.width) {
        reader_.Seek(header.dataOffset);
        keep_ = 2 * width_ + kLeadIn;
        const int64_t run = std::max<int64_t>(16 * width_, 32768);
        capacity_ = keep_ + run;
        window_.assign(static_cast<std::size_t>(capacity_ + kWindowSlack), 0);
        pictureStart_ = kLeadIn + 2 * width_;
        streamEnd_ = pictureStart_ + visible.endRow * width_;
    }

    void Run() {
        // The hot state lives in locals: stores through the byte pointer could otherwise alias it.
        ByteReader r = reader_;
        // Each recency list as one 128-bit number, entry j in byte j, so that moving an entry to the front
        // is a few shifts and masks, with no loop or branch whose course depends on the data.
        using List = unsigned __int128;
        std::array<List, 16> lists{};
        {
            const pi::ColourLists start;
            for (int a = 0; a < 16; ++a) {
                for (int j = 0; j < 16; ++j) lists[a] |= static_cast<List>(start.list[a][j]) << (8 * j);
            }
        }
        // Takes entry i of list a and moves it to the front: entries 0 .. i - 1 move up one place.
        auto take = [&](uint8_t a, int i) {
            List& l = lists[a];
            const auto c = static_cast<uint8_t>(l >> (8 * i));
            const List upTo = kUpToEntry[i];
            l = (l & ~upTo) | ((l << 8) & upTo) | c;
            return c;
        };
        auto colour = [&](uint8_t a) {
            const IndexEntry e = kIndexTable[r.peekBits(6)];
            r.skipBits(e.bits);
            return take(a, e.index);
        };

        // The first unit, with 0 as the colour before it, fills both virtual rows (and the lead-in).
        const uint8_t first = colour(0);
        const uint8_t second = colour(first);
        for (int64_t i = 0; i < pictureStart_; ++i)
            window_[static_cast<std::size_t>(i)] = (i & 1) ? second : first;

        uint8_t* const w = window_.data();
        const int64_t capacity = capacity_;
        int64_t cur = pictureStart_;
        int64_t end = streamEnd_;  // window index where decoding stops
        auto slide = [&] {
            cur_ = cur;
            Slide();
            cur = cur_;
            end = streamEnd_ - base_;
        };

        const std::array<int64_t, 5> distances = pi::PositionDistances(width_);
        int previous = kNoPosition;
        while (cur < end) {
            // A position code and a length code of up to 32767 units fit in one look at the stream.
            const uint32_t v = r.peekBits(32);
            const PositionEntry code = kPositionTable[v >> 29];
            if (code.position == previous) {
                r.skipBits(code.bits);
                // Literal units until a 0 bit.
                for (;;) {
                    if (cur + 2 > capacity) slide();
                    // Both codes and the bit after them take at most 13 bits: one look at the stream finds
                    // all three before the colour lists are touched.
                    const uint32_t v = r.peekBits(32);
                    const IndexEntry e1 = kIndexTable[v >> 26];
                    const uint32_t v2 = v << e1.bits;
                    const IndexEntry e2 = kIndexTable[v2 >> 26];
                    const bool more = (v2 << e2.bits) >> 31;
                    r.skipBits(e1.bits + e2.bits + 1);
                    const uint8_t c1 = take(w[cur - 1], e1.index);
                    const uint8_t c2 = take(c1, e2.index);
                    w[cur] = c1;
                    w[cur + 1] = c2;
                    cur += 2;
                    if (!more || cur >= end) break;
                }
                previous = kNoPosition;
                continue;
            }
            previous = code.position;
            const int64_t distance =
                code.position == 0 && w[cur - 1] == w[cur - 2] ? pi::kNearDistance : distances[code.position];

            // The length in units: 0 -> 1, 1 0 x -> 2-3, 1 1 0 xx -> 4-7, ...: with k leading 1 bits, 2^k
            // plus the k bits after the 0 (for k = 0 that is 1 plus nothing, so one formula serves).
            int64_t units;
            const uint32_t lv = v << code.bits;
            if (const int k = std::countl_one(lv); k <= 14) {
                const int used = 2 * k + 1;
                units = (int64_t{1} << k) + ((lv >> (32 - used)) & ((1u << k) - 1));
                r.skipBits(code.bits + used);
            } else {
                r.skipBits(code.bits + 1);
                const uint32_t prefix = 1 + r.ones();
                // From 2^32 units on, any length covers more than can be left.
                units = prefix >= 32 ? end - cur : (int64_t{1} << prefix) + r.bits(static_cast<int>(prefix));
            }

            int64_t pixels = std::min(2 * units, end - cur);
            if (pixels == 2 && cur + 2 <= capacity) {
                // The commonest copy, one unit; pixel after pixel also holds for distances 1 and 0.
                w[cur] = w[cur - distance];
                w[cur + 1] = w[cur + 1 - distance];
                cur += 2;
                continue;
            }
            if (cur + pixels <= capacity) {
                CopyPixels(w + cur, distance, pixels);
                cur += pixels;
                continue;
            }
            while (pixels > 0) {
                if (cur >= capacity) slide();
                const int64_t take = std::min(pixels, capacity - cur);
                CopyPixels(w + cur, distance, take);
                cur += take;
                pixels -= take;
            }
        }
        cur_ = cur;
        Flush();
    }

  private:
    void Slide() {
        Flush();
        const int64_t from = cur_ - keep_;
        std::memmove(window_.data(), window_.data() + from, static_cast<std::size_t>(keep_));
        base_ += from;
        cur_ = keep_;
    }

    // Writes every finished row not written yet.
    void Flush() {
        const int64_t decoded = base_ + cur_ - pictureStart_;
        const int64_t doneRows = std::min(decoded / width_, visible_.endRow);
        for (; row_ < doneRows; ++row_) {
            if (row_ < visible_.firstRow) continue;
            const uint8_t* src =
                window_.data() + (pictureStart_ + row_ * width_ - base_) + visible_.firstColumn;
            uint8_t* dst = target_.area.data() + TargetRowOffset(target_, row_) + visible_.firstColumn;
            const int64_t count = visible_.endColumn - visible_.firstColumn;
            WriteRow(src, dst, count);
        }
    }

    // Colours are 0-15 and the bank's first index a multiple of 16, so adding it never carries into the
    // next byte: eight pixels go at a time.
    void WriteRow(const uint8_t* src, uint8_t* dst, int64_t count) const {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        const auto base = static_cast<uint8_t>(options_.indexBase & 0xF0);
        const uint64_t add = kOnes * base;
        int64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t v;
            std::memcpy(&v, src + i, 8);
            uint64_t out = v + add;
            if (options_.transparent) {
                // 0xFF in every byte whose colour is not 0.
                const uint64_t set = (((v + 0x7F * kOnes) | v) >> 7 & kOnes) * 0xFF;
                uint64_t old;
                std::memcpy(&old, dst + i, 8);
                out = (out & set) | (old & ~set);
            }
            std::memcpy(dst + i, &out, 8);
        }
        for (; i < count; ++i) {
            if (!options_.transparent || src[i]) dst[i] = static_cast<uint8_t>(src[i] + base);
        }
    }

    ByteReader reader_;
    const PixelTarget& target_;
    const PiDecodeOptions& options_;
    const VisiblePart& visible_;
    std::vector<uint8_t> window_;
    int64_t width_;
    int64_t keep_ = 0;
    int64_t capacity_ = 0;
    int64_t pictureStart_ = 0;  // stream index of the picture's first pixel
    int64_t streamEnd_ = 0;     // stream index after the last pixel that is needed
    int64_t base_ = 0;          // stream index of window_[0]
    int64_t cur_ = 0;           // window index of the next pixel (kept here only across a slide)
    int64_t row_ = 0;           // next picture row to write
};

}  // namespace detail

inline void DecodePiPixels(std::span<const uint8_t> file, const PiHeader& header, const PixelTarget& target,
                           const PiDecodeOptions& options) {
    if (header.width == 0 || header.height == 0 || target.pitch <= 0) return;
    const VisiblePart visible = VisiblePartOf(target, header.width, header.height);
    if (visible.Empty()) return;
    detail::Decoder decoder(file, header, target, options, visible);
    decoder.Run();
}

}  // namespace tavro::reference

#include "engine/graphics/pi_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/byte_reader.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRO_PI_SHUFFLE 1
#else
#define TAVRO_PI_SHUFFLE 0
#endif

namespace tavro {

namespace {

// Per-colour nudges (red, green, blue) that keep the sixteen colours of a bank distinct.
constexpr std::array<std::array<int8_t, 3>, 16> kColourNudge = {{
    {0, 0, 1},
    {0, 1, 0},
    {1, 0, 0},
    {0, 1, 1},
    {1, 1, 0},
    {1, 0, 1},
    {0, 0, -1},
    {0, -1, 0},
    {-1, 0, 0},
    {0, -1, -1},
    {-1, -1, 0},
    {-1, 0, -1},
    {0, -1, 1},
    {-1, 1, 0},
    {-1, 0, 1},
    {0, 1, -1},
}};

// Colour index codes by their first six bits: the index and the code's length.
struct IndexEntry {
    uint8_t index;
    uint8_t bits;
};
constexpr std::array<IndexEntry, 64> MakeIndexTable() {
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
constexpr std::array<IndexEntry, 64> kIndexTable = MakeIndexTable();

// The two colour index codes of a literal unit by their first twelve bits (each code takes at most six):
// both indices, and the bits the two codes take.
struct UnitEntry {
    uint8_t indices;  // first index in the low 4 bits, second in the high 4
    uint8_t bits;
};
constexpr std::array<UnitEntry, 4096> MakeUnitTable() {
    std::array<UnitEntry, 4096> t{};
    for (uint32_t v = 0; v < 4096; ++v) {
        const IndexEntry first = kIndexTable[v >> 6];
        const IndexEntry second = kIndexTable[((v << first.bits) >> 6) & 63];
        t[v] = {static_cast<uint8_t>(first.index | second.index << 4),
                static_cast<uint8_t>(first.bits + second.bits)};
    }
    return t;
}
constexpr std::array<UnitEntry, 4096> kUnitTable = MakeUnitTable();

// Position codes by their first three bits.
struct PositionEntry {
    uint8_t position;
    uint8_t bits;
};
constexpr std::array<PositionEntry, 8> kPositionTable = {{
    {0, 2},
    {0, 2},
    {1, 2},
    {1, 2},
    {2, 2},
    {2, 2},
    {3, 3},
    {4, 3},
}};

constexpr int kNoPosition = 5;

// Pixels kept before the two virtual rows: only a one-pixel-wide picture reaches back that far (its
// position 0 is 4 back while the virtual rows hold 2 pixels). They continue the virtual rows' pattern.
constexpr int64_t kLeadIn = 4;

// Room past the end of the window for the copies' overrun (at most 15 bytes).
constexpr int64_t kWindowSlack = 32;

// The bit stream, most significant bit of each byte first, its next bits at the top of a 64-bit buffer.
// Past the end of the data every bit reads as 0, and nothing past it is ever read.
class BitStream {
  public:
    BitStream(std::span<const uint8_t> data, std::size_t offset)
        : p_(data.data() + std::min(offset, data.size())), end_(data.data() + data.size()) {}

    // Tops the buffer up to at least 56 bits.
    void Refill() {
        if (end_ - p_ >= 8) {
            // Eight bytes, first one highest (compilers make this one load and a byte swap). The bits of
            // a partly taken byte come in again with that byte, the same bits at the same place; whole
            // bytes are taken until the buffer holds 56 to 63 bits.
            const uint64_t word = uint64_t{p_[0]} << 56 | uint64_t{p_[1]} << 48 | uint64_t{p_[2]} << 40 |
                                  uint64_t{p_[3]} << 32 | uint64_t{p_[4]} << 24 | uint64_t{p_[5]} << 16 |
                                  uint64_t{p_[6]} << 8 | uint64_t{p_[7]};
            acc_ |= word >> count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        // The last few bytes one at a time, then zeros. Once here the fast form above is never taken
        // again, so the count may reach 64.
        while (count_ <= 56) {
            if (p_ < end_) acc_ |= uint64_t{*p_++} << (56 - count_);
            count_ += 8;
        }
    }
    // The next 32 bits; Refill must have made them available.
    uint32_t Peek32() const { return static_cast<uint32_t>(acc_ >> 32); }
    void Skip(int n) {
        acc_ <<= n;
        count_ -= n;
    }
    // The next n bits (0-32) as an unsigned number, first bit highest.
    uint32_t Bits(int n) {
        if (n <= 0) return 0;
        if (count_ < n) Refill();
        const auto v = static_cast<uint32_t>(acc_ >> (64 - n));
        Skip(n);
        return v;
    }
    // Takes 1 bits up to and including the next 0 bit; returns how many 1 bits there were. The zeros
    // past the end always stop it.
    uint32_t Ones() {
        uint32_t total = 0;
        for (;;) {
            if (count_ < 33) Refill();
            const int run = std::countl_one(acc_);
            if (run < 32) {
                Skip(run + 1);
                return total + static_cast<uint32_t>(run);
            }
            Skip(32);
            // The count only has to tell long prefixes from short ones.
            total = total > 0x7FFFFFFFu ? total : total + 32;
        }
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;  // the next bit is bit 63
    int count_ = 0;     // bits of acc_ that are valid
};

// Bytes 0 .. i of a 128-bit number, for each i.
constexpr std::array<unsigned __int128, 16> MakeUpToEntry() {
    std::array<unsigned __int128, 16> t{};
    for (int i = 0; i < 16; ++i)
        t[i] = i == 15 ? ~static_cast<unsigned __int128>(0)
                       : (static_cast<unsigned __int128>(1) << (8 * (i + 1))) - 1;
    return t;
}
constexpr std::array<unsigned __int128, 16> kUpToEntry = MakeUpToEntry();

// The colour lists for any CPU: each list as one 128-bit number, entry j in byte j, so that moving an
// entry to the front is a few shifts and masks, with no loop or branch whose course depends on the data.
class WordLists {
  public:
    WordLists() {
        const pi::ColourLists start;
        for (int a = 0; a < 16; ++a) {
            for (int j = 0; j < 16; ++j)
                lists_[a] |= static_cast<unsigned __int128>(start.list[a][j]) << (8 * j);
        }
    }
    // Takes entry i of list a and moves it to the front: entries 0 .. i - 1 move up one place.
    uint8_t Take(uint8_t a, int i) {
        unsigned __int128& l = lists_[a & 15];
        const auto c = static_cast<uint8_t>(l >> (8 * i));
        const unsigned __int128 upTo = kUpToEntry[i];
        l = (l & ~upTo) | ((l << 8) & upTo) | c;
        return c;
    }

  private:
    std::array<unsigned __int128, 16> lists_{};
};

// Copies n pixels from `distance` (at least 1) back to dst, pixel after pixel in effect, so that a source
// closer than n repeats the pattern. Writes up to 7 bytes past dst + n.
inline void CopyInWords(uint8_t* dst, int64_t distance, int64_t n) {
    // Smallest multiple of each distance below 8 that is 8 or more: the pattern repeats that far back.
    constexpr std::array<uint8_t, 8> kWordStep = {8, 8, 8, 9, 8, 10, 12, 14};
    if (distance == 2 || distance == 4) {
        // Position 0's distances: the pattern, repeated in each lane of a word (in the machine's own
        // byte order, so any order), is stored again and again.
        uint64_t pattern;
        if (distance == 4) {
            uint32_t v;
            std::memcpy(&v, dst - 4, 4);
            pattern = 0x0000000100000001ull * v;
        } else {
            uint16_t v;
            std::memcpy(&v, dst - 2, 2);
            pattern = 0x0001000100010001ull * v;
        }
        for (int64_t j = 0; j < n; j += 8) std::memcpy(dst + j, &pattern, 8);
        return;
    }
    int64_t step = distance;
    int64_t j = 0;
    if (distance < 8) {
        // The first 8 pixels one by one build the pattern, then whole periods of it are copied.
        for (; j < 8; ++j) dst[j] = dst[j - distance];
        step = kWordStep[static_cast<std::size_t>(distance)];
    }
    // Every 8 bytes read lie before the 8 written (step >= 8), and no further back than the source.
    for (; j < n; j += 8) {
        uint64_t v;
        std::memcpy(&v, dst + j - step, 8);
        std::memcpy(dst + j, &v, 8);
    }
}

// The portable decoding path: word-wide colour lists and copies.
struct WordPath {
    WordLists lists;
    uint8_t Take(uint8_t a, int i) { return lists.Take(a, i); }
    void Copy(uint8_t* dst, int64_t distance, int64_t n) { CopyInWords(dst, distance, n); }
    void CopyPart(uint8_t* dst, int64_t distance, int64_t n) { CopyInWords(dst, distance, n); }
};

// A one-pixel-wide picture can copy a pixel onto itself (position 3 is 0 back), which shows whatever the
// window held there: its bytes past the current place must then come out the same on every CPU and in
// every version, so this path writes exactly what the first form of the decoder wrote. Every other width
// only ever reads pixels it has decoded.
inline void CopyExactly(uint8_t* dst, int64_t distance, int64_t n) {
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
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
            return;
        default:
            for (int64_t j = 0; j < n; ++j) dst[j] = src[j];
            return;
    }
    for (int64_t j = 0; j < n; j += 8) std::memcpy(dst + j, &pattern, 8);
}

struct OneWidePath {
    WordLists lists;
    uint8_t Take(uint8_t a, int i) { return lists.Take(a, i); }
    void Copy(uint8_t* dst, int64_t distance, int64_t n) {
        if (n == 2) {
            dst[0] = dst[-distance];
            dst[1] = dst[1 - distance];
            return;
        }
        CopyExactly(dst, distance, n);
    }
    void CopyPart(uint8_t* dst, int64_t distance, int64_t n) { CopyExactly(dst, distance, n); }
};

#if TAVRO_PI_SHUFFLE
// Byte shuffles that move entry i of a list to the front: entry 0 takes byte i, entries 1 .. i the bytes
// before them, the rest stay.
constexpr std::array<std::array<uint8_t, 16>, 16> MakeToFront() {
    std::array<std::array<uint8_t, 16>, 16> t{};
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) t[i][j] = static_cast<uint8_t>(j == 0 ? i : j <= i ? j - 1 : j);
    }
    return t;
}
alignas(16) constexpr std::array<std::array<uint8_t, 16>, 16> kToFront = MakeToFront();

// Byte shuffles that repeat the first d bytes over 16 (d = 1 .. 16; 16 leaves them as they are).
constexpr std::array<std::array<uint8_t, 16>, 17> MakeRepeat() {
    std::array<std::array<uint8_t, 16>, 17> t{};
    for (int d = 1; d <= 16; ++d) {
        for (int j = 0; j < 16; ++j) t[d][j] = static_cast<uint8_t>(j % d);
    }
    return t;
}
alignas(16) constexpr std::array<std::array<uint8_t, 16>, 17> kRepeat = MakeRepeat();

// Smallest multiple of each distance below 16 that is 16 or more.
constexpr std::array<uint8_t, 16> MakeShuffleStep() {
    std::array<uint8_t, 16> t{};
    for (int d = 1; d < 16; ++d) t[d] = static_cast<uint8_t>((16 + d - 1) / d * d);
    return t;
}
constexpr std::array<uint8_t, 16> kShuffleStep = MakeShuffleStep();

// The path for CPUs with byte shuffles (SSSE3): a list moves an entry to the front with one shuffle, and
// a copy's first 16 pixels, whatever its distance, are one load, one shuffle and one store. Its functions
// are only ever run after the CPU has been asked.
struct ShufflePath {
    alignas(16) std::array<std::array<uint8_t, 16>, 16> lists;

    ShufflePath() : lists(pi::ColourLists().list) {}

    [[gnu::target("ssse3")]] uint8_t Take(uint8_t a, int i) {
        uint8_t* l = lists[a & 15].data();
        const uint8_t c = l[i];
        const __m128i moved =
            _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(l)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(kToFront[i].data())));
        _mm_store_si128(reinterpret_cast<__m128i*>(l), moved);
        return c;
    }

    // Copies n pixels from `distance` (at least 1) back, pixel after pixel in effect. Writes up to 15
    // bytes past dst + n.
    [[gnu::target("ssse3")]] void Copy(uint8_t* dst, int64_t distance, int64_t n) {
        // The 16 bytes from the source on hold the pattern's first `distance` bytes; repeated, they are
        // the first 16 pixels.
        const int64_t period = std::min<int64_t>(distance, 16);
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - distance));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(from, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                    kRepeat[static_cast<std::size_t>(period)].data()))));
        if (n <= 16) return;
        // Then whole periods, from far enough back that each 16 bytes read lie before the 16 written.
        const int64_t step = distance >= 16 ? distance : kShuffleStep[static_cast<std::size_t>(distance)];
        for (int64_t j = 16; j < n; j += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j - step)));
        }
    }
    [[gnu::target("ssse3")]] void CopyPart(uint8_t* dst, int64_t distance, int64_t n) {
        Copy(dst, distance, n);
    }
};

bool CpuHasShuffle() {
    return __builtin_cpu_supports("ssse3");
}
#else
bool CpuHasShuffle() {
    return false;
}
#endif

// The decoder's sliding window over the pixel stream. It keeps the history that copies reach back into
// (two rows and a little) and a run of new pixels; when the run is full, the finished rows are written to
// the target and the history moves to the front.
class Decoder {
  public:
    Decoder(std::span<const uint8_t> file, const PiHeader& header, const PixelTarget& target,
            const PiDecodeOptions& options, const VisiblePart& visible)
        : bits_(file, header.dataOffset),
          target_(target),
          options_(options),
          visible_(visible),
          width_(header.width) {
        keep_ = 2 * width_ + kLeadIn;
        const int64_t run = std::max<int64_t>(16 * width_, 32768);
        capacity_ = keep_ + run;
        window_.assign(static_cast<std::size_t>(capacity_ + kWindowSlack), 0);
        pictureStart_ = kLeadIn + 2 * width_;
        streamEnd_ = pictureStart_ + visible.endRow * width_;
    }

    // The decoding loop, the same for every path; a path supplies the colour lists and the copies.
    template <class Path>
    void Run() {
        // The hot state lives in locals: stores through the byte pointer could otherwise alias it.
        BitStream bits = bits_;
        Path path;
        auto colour = [&](uint8_t a) {
            bits.Refill();
            const IndexEntry e = kIndexTable[bits.Peek32() >> 26];
            bits.Skip(e.bits);
            return path.Take(a, e.index);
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

        // How far back each position copies from, and in a sixth place position 0's distance after two
        // pixels of the same colour.
        const std::array<int64_t, 5> far = pi::PositionDistances(width_);
        const std::array<int64_t, 6> distances = {far[0], far[1], far[2], far[3], far[4], pi::kNearDistance};
        int previous = kNoPosition;
        while (cur < end) {
            // A position code and a length code of up to 32767 units fit in one look at the stream.
            bits.Refill();
            const uint32_t v = bits.Peek32();
            const PositionEntry code = kPositionTable[v >> 29];
            if (code.position == previous) {
                bits.Skip(code.bits);
                // Literal units until a 0 bit.
                for (;;) {
                    if (cur + 2 > capacity) slide();
                    // Both codes and the bit after them take at most 13 bits: one look at the stream and one
                    // at the table of code pairs finds all three before the colour lists are touched.
                    bits.Refill();
                    const uint32_t u = bits.Peek32();
                    const UnitEntry unit = kUnitTable[u >> 20];
                    const bool more = (u << unit.bits) >> 31;
                    bits.Skip(unit.bits + 1);
                    const uint8_t c1 = path.Take(w[cur - 1], unit.indices & 15);
                    const uint8_t c2 = path.Take(c1, unit.indices >> 4);
                    w[cur] = c1;
                    w[cur + 1] = c2;
                    cur += 2;
                    if (!more || cur >= end) break;
                }
                previous = kNoPosition;
                continue;
            }
            previous = code.position;
            // Chosen without a branch: the comparison's outcome follows the picture, not a pattern.
            const int near =
                static_cast<int>(code.position == 0) & static_cast<int>(w[cur - 1] == w[cur - 2]);
            const int64_t distance = distances[static_cast<std::size_t>(code.position + 5 * near)];

            // The length in units: 0 -> 1, 1 0 x -> 2-3, 1 1 0 xx -> 4-7, ...: with k leading 1 bits, 2^k
            // plus the k bits after the 0 (for k = 0 that is 1 plus nothing, so one formula serves).
            int64_t units;
            const uint32_t lv = v << code.bits;
            if (const int k = std::countl_one(lv); k <= 14) {
                const int used = 2 * k + 1;
                units = (int64_t{1} << k) + ((lv >> (32 - used)) & ((1u << k) - 1));
                bits.Skip(code.bits + used);
            } else {
                bits.Skip(code.bits + 1);
                const uint32_t prefix = 1 + bits.Ones();
                // From 2^32 units on, any length covers more than can be left.
                units =
                    prefix >= 32 ? end - cur : (int64_t{1} << prefix) + bits.Bits(static_cast<int>(prefix));
            }

            int64_t pixels = std::min(2 * units, end - cur);
            if (cur + pixels <= capacity) {
                path.Copy(w + cur, distance, pixels);
                cur += pixels;
                continue;
            }
            while (pixels > 0) {
                if (cur >= capacity) slide();
                const int64_t part = std::min(pixels, capacity - cur);
                path.CopyPart(w + cur, distance, part);
                cur += part;
                pixels -= part;
            }
        }
        cur_ = cur;
        Flush();
    }

    int64_t width() const { return width_; }

  private:
    [[gnu::noinline]] void Slide() {
        Flush();
        const int64_t from = cur_ - keep_;
        std::memmove(window_.data(), window_.data() + from, static_cast<std::size_t>(keep_));
        base_ += from;
        cur_ = keep_;
    }

    // Writes every finished row not written yet.
    [[gnu::noinline]] void Flush() {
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

    BitStream bits_;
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

#if TAVRO_PI_SHUFFLE
// Everything the loop calls is built into this one function, so that the shuffles are inlined here, the
// only place compiled for SSSE3.
[[gnu::target("ssse3"), gnu::flatten]] void RunShuffle(Decoder& decoder) {
    decoder.Run<ShufflePath>();
}
#endif
}  // namespace

PiHeader ReadPiHeader(std::span<const uint8_t> file) {
    PiHeader h;
    ByteReader r(file);
    if (file.size() >= 2 && file[0] == 'P' && file[1] == 'i') {
        h.hasMagic = true;
        r.Skip(2);
        h.commentOffset = 2;
        while (r.remaining() > 0 && r.u8() != 0) ++h.commentLength;
        r.Skip(8);
        r.Skip(r.u16be());
    }
    h.width = r.u16be();
    h.height = r.u16be();
    for (auto& colour : h.fileColours) {
        for (uint8_t& channel : colour) channel = r.u8();
    }
    h.dataOffset = r.position();
    h.cut = r.overrun();
    return h;
}

std::string PiDamage(std::span<const uint8_t> file, const PiHeader& header) {
    // The widest page is 640 pixels and the tallest surface 704 rows: a larger picture is not one a
    // game shows, but the size read from something that is no picture.
    constexpr uint16_t kWidest = 640;
    constexpr uint16_t kTallest = 704;
    if (file.empty()) return "it is empty";
    if (header.cut || file.size() < header.dataOffset) {
        return "it ends inside its header, after " + std::to_string(file.size()) + " bytes";
    }
    const std::string size = std::to_string(header.width) + "x" + std::to_string(header.height);
    if (header.width == 0 || header.height == 0) return "its header gives it a size of " + size;
    if (header.width > kWidest || header.height > kTallest) {
        return "its header gives it a size of " + size +
               ", larger than any page: it is no compressed picture";
    }
    if (file.size() == header.dataOffset) return "it holds no picture data after its header";
    return {};
}

platform::RgbQuad PiBankColour(const PiHeader& header, int e) {
    e &= 15;
    std::array<uint8_t, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const int v = header.fileColours[e][c] >> 4;
        const int value = (v == 15 ? 254 : 16 * v + 1) + kColourNudge[e][c];
        rgb[c] = static_cast<uint8_t>(value);
    }
    return {rgb[2], rgb[1], rgb[0], 0};
}

bool PiShufflePathAvailable() {
    return CpuHasShuffle();
}

void DecodePiPixels(std::span<const uint8_t> file, const PiHeader& header, const PixelTarget& target,
                    const PiDecodeOptions& options) {
    if (header.width == 0 || header.height == 0 || target.pitch <= 0) return;
    const VisiblePart visible = VisiblePartOf(target, header.width, header.height);
    if (visible.Empty()) return;
    Decoder decoder(file, header, target, options, visible);
    if (header.width == 1) return decoder.Run<OneWidePath>();
#if TAVRO_PI_SHUFFLE
    if (options.path == PiDecodePath::kFastest && CpuHasShuffle()) return RunShuffle(decoder);
#endif
    decoder.Run<WordPath>();
}

}  // namespace tavro

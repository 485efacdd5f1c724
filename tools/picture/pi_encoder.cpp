#include "tools/picture/pi_encoder.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "engine/graphics/pi_decoder.h"

namespace tavro::tools {

namespace {

// The pixel past the end of a picture with an odd pixel count: its unit is decoded but never shown, so any
// colour will do.
constexpr uint8_t kAnyColour = 16;
// Pixels before the two virtual rows, as the decoder keeps them.
constexpr int64_t kLeadIn = 4;

constexpr int kStates = 6;        // 0-4: the previous copy's position; 5: after a literal unit
constexpr int kAfterLiteral = 5;  // the previous position is none, and the literal run may go on
constexpr int kStart = 6;         // before the first copy: no previous position, no literal run
constexpr uint32_t kNoCost = std::numeric_limits<uint32_t>::max();
constexpr int64_t kAllShortLengths = 32;

class BitWriter {
  public:
    void Put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> b) & 1));
            if (++count_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    void PutLength(uint64_t n) {
        if (n <= 1) {
            Put(0, 1);
            return;
        }
        const int k = static_cast<int>(std::bit_width(n)) - 1;
        // 1, then k - 1 more 1 bits and a 0, then the k bits below the top one.
        Put(1, 1);
        for (int i = 1; i < k; ++i) Put(1, 1);
        Put(0, 1);
        for (int i = k - 1; i >= 0; --i) Put(static_cast<uint32_t>((n >> i) & 1), 1);
    }
    std::vector<uint8_t> Finish() {
        if (count_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        acc_ = 0;
        count_ = 0;
        return std::move(out_);
    }

  private:
    std::vector<uint8_t> out_;
    uint8_t acc_ = 0;
    int count_ = 0;
};

// The rank colour c would have after taking colour `first` from list `a`, for the second colour of a unit
// (list `first`), given the lists before the unit.
int SecondIndex(const pi::ColourLists& lists, int a, uint8_t first, int firstIndex, uint8_t second) {
    int j = lists.IndexOf(first, second);
    // Taking the first colour changed list a; that is the second colour's list when both are the same.
    if (first == a) {
        if (second == first) return 0;
        if (j < firstIndex) return j + 1;
    }
    return j;
}

// One step of a parse, ending at unit `unit`.
struct Step {
    uint32_t from = 0;      // the unit it starts at
    uint8_t fromState = 0;  // the parser state there
};

class Encoder {
  public:
    explicit Encoder(const IndexedPicture& picture)
        : picture_(picture),
          width_(picture.width),
          pixels_(static_cast<int64_t>(picture.width) * picture.height),
          units_((pixels_ + 1) / 2),
          pictureStart_(kLeadIn + 2 * width_) {}

    std::vector<uint8_t> Encode(int passes) {
        std::vector<uint8_t> best;
        const uint8_t a = picture_.pixels[0];
        const uint8_t b = pixels_ > 1 ? picture_.pixels[1] : a;
        // The first copy must reproduce the first unit from the virtual rows, whose pattern it is, either
        // way round.
        std::vector<std::array<uint8_t, 2>> firstUnits = {{a, b}};
        if (a != b) firstUnits.push_back({b, a});
        for (const auto& first : firstUnits) {
            BuildStream(first[0], first[1]);
            BuildRuns();
            EstimateAllLiteral();
            for (int pass = 0; pass < std::max(passes, 1); ++pass) {
                // The first unit the other way round cannot always be copied at the start.
                if (!Parse()) break;
                std::vector<uint8_t> bits = Emit();
                if (best.empty() || bits.size() < best.size()) best = std::move(bits);
                if (pass + 1 < passes) EstimateFromParse();
            }
        }
        return best;
    }

  private:
    // The decoder's stream: lead-in, the two virtual rows, the picture, and the spare pixel.
    void BuildStream(uint8_t c1, uint8_t c2) {
        c1_ = c1;
        c2_ = c2;
        stream_.assign(static_cast<std::size_t>(pictureStart_ + 2 * units_), kAnyColour);
        for (int64_t i = 0; i < pictureStart_; ++i) stream_[i] = (i & 1) ? c2 : c1;
        std::copy(picture_.pixels.begin(), picture_.pixels.end(), stream_.begin() + pictureStart_);
    }

    // Only copies that every decoder of the format reads alike are used: none from one pixel back (or
    // none at all, position 3 of a one-pixel-wide picture), which a decoder that copies a whole unit at a
    // time would read before writing it, and none whose source begins before the two rows ahead of the
    // picture (4 back at the first unit of a one-pixel-wide picture), where decoders hold different things.
    bool Matches(int64_t i, int64_t distance) const {
        if (distance < pi::kNearDistance || i - distance < kLeadIn) return false;
        return stream_[i] == kAnyColour || stream_[i] == stream_[i - distance];
    }

    // For each fixed distance, how many units from each unit on a copy would reproduce.
    void BuildRuns() {
        const std::array<int64_t, 5> far = pi::PositionDistances(width_);
        const std::array<int64_t, 6> distances = {pi::kNearDistance, far[0], far[1], far[2], far[3], far[4]};
        for (std::size_t k = 0; k < distances.size(); ++k) {
            std::vector<uint32_t>& run = runs_[k];
            run.assign(static_cast<std::size_t>(units_ + 1), 0);
            const int64_t d = distances[k];
            for (int64_t u = units_ - 1; u >= 0; --u) {
                const int64_t i = pictureStart_ + 2 * u;
                run[u] = Matches(i, d) && Matches(i + 1, d) ? run[u + 1] + 1 : 0;
            }
        }
    }

    uint32_t Run(int position, int64_t u) const {
        const int64_t i = pictureStart_ + 2 * u;
        switch (position) {
            case 0:
                return stream_[i - 1] == stream_[i - 2] ? runs_[0][u] : runs_[1][u];
            default:
                return runs_[position + 1][u];
        }
    }

    // The bits of unit u's two colours as literals, and the lists updated when `take` is set.
    uint32_t UnitCost(pi::ColourLists& lists, int64_t u, bool take) const {
        const int64_t i = pictureStart_ + 2 * u;
        const uint8_t a = stream_[i - 1];
        const uint8_t c1 = stream_[i];
        const uint8_t c2 = stream_[i + 1];
        const int i1 = lists.IndexOf(a, c1);
        const int i2 = c2 == kAnyColour ? 0 : SecondIndex(lists, a, c1, i1, c2);
        if (take) {
            lists.Take(a, i1);
            lists.Take(c1, i2);
        }
        return static_cast<uint32_t>(pi::IndexCodeBits(i1) + pi::IndexCodeBits(i2));
    }

    pi::ColourLists StartLists() const {
        pi::ColourLists lists;
        lists.Take(0, lists.IndexOf(0, c1_));
        lists.Take(c1_, lists.IndexOf(c1_, c2_));
        return lists;
    }

    void EstimateAllLiteral() {
        literalCost_.assign(static_cast<std::size_t>(units_), 0);
        pi::ColourLists lists = StartLists();
        for (int64_t u = 0; u < units_; ++u) literalCost_[u] = UnitCost(lists, u, true);
    }

    void EstimateFromParse() {
        pi::ColourLists lists = StartLists();
        for (int64_t u = 0; u < units_; ++u) literalCost_[u] = UnitCost(lists, u, literal_[u] != 0);
    }

    void Relax(int64_t to, int state, uint32_t cost, int64_t from, int fromState) {
        const std::size_t at = static_cast<std::size_t>(to) * kStates + state;
        if (cost < cost_[at]) {
            cost_[at] = cost;
            step_[at] = {static_cast<uint32_t>(from), static_cast<uint8_t>(fromState)};
        }
    }

    // False when no parse reaches the end.
    bool Parse() {
        const std::size_t nodes = static_cast<std::size_t>(units_ + 1) * kStates;
        cost_.assign(nodes, kNoCost);
        step_.assign(nodes, {});
        for (int64_t u = 0; u < units_; ++u) {
            const uint32_t* here = cost_.data() + static_cast<std::size_t>(u) * kStates;
            // The cheapest state to copy from, and the cheapest other one for a copy whose position is that
            // state's (a repeated position would start a literal run instead).
            int best = kStart;
            int second = kStart;
            uint32_t bestCost = 0;
            uint32_t secondCost = 0;
            if (u > 0) {
                bestCost = secondCost = kNoCost;
                for (int s = 0; s < kStates; ++s) {
                    if (here[s] < bestCost) {
                        second = best;
                        secondCost = bestCost;
                        best = s;
                        bestCost = here[s];
                    } else if (here[s] < secondCost) {
                        second = s;
                        secondCost = here[s];
                    }
                }
            }
            for (int p = 0; p < 5; ++p) {
                const int from = best == p ? second : best;
                const uint32_t base = best == p ? secondCost : bestCost;
                if (base == kNoCost) continue;
                const int64_t longest = Run(p, u);
                if (longest == 0) continue;
                const uint32_t start = base + pi::kPositionCodeBits[p];
                const int64_t shortEnd = std::min(longest, kAllShortLengths);
                for (int64_t n = 1; n <= shortEnd; ++n) {
                    Relax(u + n, p, start + static_cast<uint32_t>(pi::LengthCodeBits(n)), u, from);
                }
                for (int64_t n = 2 * kAllShortLengths - 1; n < longest; n = 2 * n + 1) {
                    Relax(u + n, p, start + static_cast<uint32_t>(pi::LengthCodeBits(n)), u, from);
                }
                if (longest > kAllShortLengths) {
                    Relax(u + longest, p, start + static_cast<uint32_t>(pi::LengthCodeBits(longest)), u,
                          from);
                }
            }
            if (u == 0) continue;
            // A literal unit: entered by repeating the previous position's code, or going on with a run. Each
            // unit is followed by one bit, 1 to go on, 0 to end.
            const uint32_t literal = literalCost_[u] + 1;
            for (int s = 0; s < 5; ++s) {
                if (here[s] == kNoCost) continue;
                Relax(u + 1, kAfterLiteral, here[s] + pi::kPositionCodeBits[s] + literal, u, s);
            }
            if (here[kAfterLiteral] != kNoCost) {
                Relax(u + 1, kAfterLiteral, here[kAfterLiteral] + literal, u, kAfterLiteral);
            }
        }

        // Walk back from the cheapest end.
        const uint32_t* end = cost_.data() + static_cast<std::size_t>(units_) * kStates;
        int state = static_cast<int>(std::min_element(end, end + kStates) - end);
        if (end[state] == kNoCost) return false;
        ops_.clear();
        literal_.assign(static_cast<std::size_t>(units_), 0);
        int64_t u = units_;
        while (u > 0) {
            const Step s = step_[static_cast<std::size_t>(u) * kStates + state];
            ops_.push_back({static_cast<uint32_t>(s.from), static_cast<uint32_t>(u - s.from),
                            static_cast<uint8_t>(state), s.fromState});
            if (state == kAfterLiteral) literal_[s.from] = 1;
            u = s.from;
            state = s.fromState;
        }
        std::reverse(ops_.begin(), ops_.end());
        return true;
    }

    std::vector<uint8_t> Emit() const {
        BitWriter w;
        pi::ColourLists lists;
        auto putColour = [&](int a, uint8_t colour) {
            const int i = colour == kAnyColour ? 0 : lists.IndexOf(a, colour);
            w.Put(pi::IndexCode(i), pi::IndexCodeBits(i));
            return lists.Take(a, i);
        };
        putColour(0, c1_);
        putColour(c1_, c2_);
        for (std::size_t k = 0; k < ops_.size(); ++k) {
            const Op& op = ops_[k];
            if (op.state != kAfterLiteral) {
                w.Put(pi::kPositionCodes[op.state], pi::kPositionCodeBits[op.state]);
                w.PutLength(op.units);
                continue;
            }
            if (op.fromState != kAfterLiteral) {
                w.Put(pi::kPositionCodes[op.fromState], pi::kPositionCodeBits[op.fromState]);
            }
            const int64_t i = pictureStart_ + 2 * static_cast<int64_t>(op.unit);
            const uint8_t c1 = putColour(stream_[i - 1], stream_[i]);
            putColour(c1, stream_[i + 1]);
            const bool more = k + 1 < ops_.size() && ops_[k + 1].state == kAfterLiteral &&
                              ops_[k + 1].fromState == kAfterLiteral;
            w.Put(more ? 1 : 0, 1);
        }
        return w.Finish();
    }

    struct Op {
        uint32_t unit;
        uint32_t units;
        uint8_t state;      // the position of a copy, or kAfterLiteral for one literal unit
        uint8_t fromState;  // the state before it
    };

    const IndexedPicture& picture_;
    int64_t width_;
    int64_t pixels_;
    int64_t units_;
    int64_t pictureStart_;
    uint8_t c1_ = 0;
    uint8_t c2_ = 0;
    std::vector<uint8_t> stream_;
    std::array<std::vector<uint32_t>, 6> runs_;  // distances 2, 4, W, 2W, W - 1, W + 1
    std::vector<uint32_t> literalCost_;
    std::vector<uint32_t> cost_;
    std::vector<Step> step_;
    std::vector<Op> ops_;
    std::vector<uint8_t> literal_;
};

void PutU16be(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePi(const IndexedPicture& picture, const PiEncodeOptions& options,
                                             std::string* error) {
    auto fail = [&](std::string text) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    const uint64_t count = static_cast<uint64_t>(picture.width) * picture.height;
    if (count == 0) return fail("the picture is empty");
    if (count > kMaxEncodePixels) return fail("the picture has more than 4194304 pixels");
    if (picture.pixels.size() != count) return fail("the pixel count does not match the size");
    for (uint8_t p : picture.pixels) {
        if (p > 15) return fail("a pixel has a colour above 15");
    }
    if (options.comment.find('\0') != std::string::npos) return fail("the comment holds a 0 byte");
    if (options.comment.find('\x1A') != std::string::npos) return fail("the comment holds a 0x1A byte");

    std::vector<uint8_t> out;
    if (options.magic) {
        out = {'P', 'i'};
        out.insert(out.end(), options.comment.begin(), options.comment.end());
        // The comment ends with 0x1A, as other readers of the format look for, and the header's dummy area
        // with the 0 byte that the engine looks for.
        out.push_back(0x1A);
        out.push_back(0);
        // Fixed header: mode, aspect ratio (none), 4 planes, no machine code; then no extension.
        const std::array<uint8_t, 8> fixed = {0, 0, 0, 4, 0, 0, 0, 0};
        out.insert(out.end(), fixed.begin(), fixed.end());
        PutU16be(out, 0);
    }
    PutU16be(out, picture.width);
    PutU16be(out, picture.height);
    for (const auto& colour : picture.colours) out.insert(out.end(), colour.begin(), colour.end());
    Encoder encoder(picture);
    std::vector<uint8_t> bits = encoder.Encode(options.passes);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

}  // namespace tavro::tools

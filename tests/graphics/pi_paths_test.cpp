// The decoder's fast paths (byte shuffles where the CPU has them, the portable word-wide form everywhere)
// against the straightforward reference decoder, byte for byte over a whole page: on the demo and sample
// games' pictures and made-up ones, cut short, drawn opaque or transparent, clipped; and on streams of
// random bits of every mix, at the widths where copies reach back only a few pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/graphics/pi_decoder.h"
#include "graphics/image_fixture.h"
#include "graphics/pi_reference_decoder.h"
#include "tools/picture/pi_encoder.h"

namespace tavro::test {
namespace {

constexpr int32_t kPitch = 640;
constexpr uint8_t kBackground = 0xC3;

struct Placement {
    const char* name;
    int32_t x;
    int32_t y;
    int32_t rows;  // of the area
    uint8_t bank;
    bool transparent;
};

constexpr Placement kPlacements[] = {
    {"opaque at the corner", 0, 0, 400, 1, false},
    {"transparent into bank 2, clipped left and top", -13, -7, 400, 2, true},
    {"opaque, clipped right and bottom", 601, 350, 400, 15, false},
};

// Decodes the file with each decoder onto the same background; every byte of the area must agree.
void ExpectPathsAgree(const Bytes& file, const Placement& place, const std::string& what) {
    const PiHeader header = ReadPiHeader(file);
    const auto draw = [&](auto decode, PiDecodePath path) {
        Bytes area(static_cast<std::size_t>(place.rows) * kPitch, kBackground);
        const PixelTarget target{area, kPitch, place.x, place.y};
        decode(file, header, target,
               PiDecodeOptions{static_cast<uint8_t>(16 * place.bank), place.transparent, path});
        return area;
    };
    const Bytes expected = draw(reference::DecodePiPixels, PiDecodePath::kPortable);
    const Bytes portable = draw(tavro::DecodePiPixels, PiDecodePath::kPortable);
    const Bytes fastest = draw(tavro::DecodePiPixels, PiDecodePath::kFastest);
    const auto firstDifference = [&](const Bytes& got) {
        return std::mismatch(expected.begin(), expected.end(), got.begin()).first - expected.begin();
    };
    EXPECT_TRUE(portable == expected)
        << what << ", " << place.name << ": portable path differs at byte " << firstDifference(portable);
    EXPECT_TRUE(fastest == expected) << what << ", " << place.name << ": fastest path differs at byte "
                                     << firstDifference(fastest);
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes EncodePattern(int width, int height, Pattern pattern, uint32_t seed) {
    tools::IndexedPicture p;
    p.width = static_cast<uint16_t>(width);
    p.height = static_cast<uint16_t>(height);
    p.pixels = MakePixels(width, height, pattern, seed);
    std::string error;
    auto file = tools::EncodePi(p, tools::PiEncodeOptions{}, &error);
    EXPECT_TRUE(file) << error;
    return file.value_or(Bytes{});
}

struct PictureCase {
    const char* name;
    // A picture the games' build made (under the build folder), or else a made-up one.
    const char* built = nullptr;
    int width = 0;
    int height = 0;
    Pattern pattern = Pattern::kNoise;
};

class PiPathsPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PiPathsPictureTest, WholeAndCutShortMatchTheReference) {
    const PictureCase& c = GetParam();
    Bytes file;
    if (c.built) {
        const std::filesystem::path path = std::filesystem::path(TAVRO_BINARY_DIR) / c.built;
        file = ReadFile(path);
        ASSERT_FALSE(file.empty()) << path << " is missing: the games are part of the build";
    } else {
        file = EncodePattern(c.width, c.height, c.pattern, 17u * c.width + c.height);
    }
    const std::size_t data = ReadPiHeader(file).dataOffset;
    ASSERT_LT(data, file.size());
    // The whole file, then cut inside its header, after a few bits and at points through its stream:
    // missing bits read as 0 on every path.
    for (const std::size_t keep : {file.size(), data - 1, data + 1, data + (file.size() - data) / 3,
                                   data + (file.size() - data) * 9 / 10}) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        for (const Placement& place : kPlacements)
            ExpectPathsAgree(cut, place,
                             std::to_string(keep) + " of " + std::to_string(file.size()) + " bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PiPathsPictureTest,
                         ::testing::Values(PictureCase{"DemoEndingFull", "games/demo/stage/90.g"},
                                           PictureCase{"DemoEndingFullSecond", "games/demo/stage/91.g"},
                                           PictureCase{"DemoRoll", "games/demo/stage/30.g"},
                                           PictureCase{"DemoDither", "games/demo/stage/patdith.g"},
                                           PictureCase{"DemoTile", "games/demo/stage/tile.g"},
                                           PictureCase{"DemoFace", "games/demo/stage/mira.g"},
                                           PictureCase{"SampleCharacter", "games/sample/stage/chara.g"},
                                           PictureCase{"NoiseScreen", nullptr, 640, 400, Pattern::kNoise},
                                           PictureCase{"DitheredScreen", nullptr, 640, 400,
                                                       Pattern::kDithered},
                                           PictureCase{"SparseOddSize", nullptr, 639, 399, Pattern::kSparse},
                                           PictureCase{"DiagonalSmall", nullptr, 5, 9, Pattern::kDiagonal},
                                           PictureCase{"NoiseTwoWide", nullptr, 2, 60, Pattern::kNoise},
                                           PictureCase{"NoiseOneWide", nullptr, 1, 300, Pattern::kNoise}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// Streams of random bits: 1 bits dense (long lengths and the rank codes of high indices), even, or
// sparse (short codes, literal runs of position 0).
enum class BitMix { kDenseOnes, kEven, kSparseOnes };

struct RandomCase {
    const char* name;
    BitMix mix;
};

class PiPathsRandomTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(PiPathsRandomTest, RandomStreamsMatchTheReference) {
    const RandomCase& c = GetParam();
    std::mt19937 rng(static_cast<uint32_t>(c.mix) + 11);
    // Widths where position 3 copies a pixel onto itself (1), the distances 1 to 17 (rows of a few
    // pixels: shorter than a 16-byte piece), and real ones.
    for (const uint16_t width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 320, 640}) {
        for (int run = 0; run < 6; ++run) {
            Bytes data(static_cast<std::size_t>(200 + rng() % 3000));
            for (uint8_t& b : data) {
                const auto r = static_cast<uint8_t>(rng());
                const auto s = static_cast<uint8_t>(rng());
                b = c.mix == BitMix::kDenseOnes ? r | s : c.mix == BitMix::kEven ? r : r & s;
            }
            const auto height = static_cast<uint16_t>(1 + rng() % (width < 100 ? 400 : 40));
            const Bytes file = HeaderlessPi(width, height, data);
            const Placement place = kPlacements[run % 3];
            ExpectPathsAgree(file, place, "width " + std::to_string(width) + " run " + std::to_string(run));
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mixes, PiPathsRandomTest,
                         ::testing::Values(RandomCase{"DenseOnes", BitMix::kDenseOnes},
                                           RandomCase{"Even", BitMix::kEven},
                                           RandomCase{"SparseOnes", BitMix::kSparseOnes}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavro::test

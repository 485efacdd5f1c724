#pragma once

// Helpers for the picture tests: pictures made up in memory, compressed-picture streams written bit by
// bit, BMP files in the layout the engine reads, and an engine over a recording back end whose current
// directory is a fresh temporary one (so that DLibOpen finds loose picture files there).

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/pixels.h"
#include "platform/headless/headless_platform.h"
#include "support/test_support.h"

namespace tavro::test {

using Bytes = std::vector<uint8_t>;

// Bits written most significant first, from a text of '0' and '1' (anything else is skipped, so that
// the codes can be spaced out as they read).
inline Bytes BitsFromText(std::string_view text) {
    Bytes out;
    int count = 0;
    uint8_t acc = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        acc = static_cast<uint8_t>((acc << 1) | (c == '1'));
        if (++count == 8) {
            out.push_back(acc);
            acc = 0;
            count = 0;
        }
    }
    if (count > 0) out.push_back(static_cast<uint8_t>(acc << (8 - count)));
    return out;
}

// A compressed picture without the magic: width, height, 48 palette bytes, then the data.
inline Bytes HeaderlessPi(uint16_t width, uint16_t height, const Bytes& data, uint8_t paletteByte = 0x80) {
    // Sized at once (growing it makes GCC 12 at -O3 warn falsely): the size, the palette, the data.
    const std::size_t count = data.size();
    Bytes out(4 + 48 + count, paletteByte);
    out[0] = static_cast<uint8_t>(width >> 8);
    out[1] = static_cast<uint8_t>(width);
    out[2] = static_cast<uint8_t>(height >> 8);
    out[3] = static_cast<uint8_t>(height);
    if (count > 0) std::memcpy(out.data() + 4 + 48, data.data(), count);
    return out;
}

// The same picture behind a "Pi" header with a comment, the fixed header and an extension.
inline Bytes WithPiHeader(const Bytes& headerless, std::string_view comment, const Bytes& extension) {
    Bytes out = {'P', 'i'};
    out.insert(out.end(), comment.begin(), comment.end());
    out.push_back(0);
    out.insert(out.end(), {0, 1, 1, 4, 'T', 'E', 'S', 'T'});
    out.push_back(static_cast<uint8_t>(extension.size() >> 8));
    out.push_back(static_cast<uint8_t>(extension.size()));
    out.insert(out.end(), extension.begin(), extension.end());
    out.insert(out.end(), headerless.begin(), headerless.end());
    return out;
}

// An 8-bit BMP file as the engine reads it: width and height fields, colour table entry i = (i, 255 - i,
// i ^ 0x5A), then the rows as given (already in file order).
inline Bytes BmpFile(uint16_t width, int16_t height, const Bytes& rows) {
    Bytes out(1078, 0);
    out[0] = 'B';
    out[1] = 'M';
    out[18] = static_cast<uint8_t>(width);
    out[19] = static_cast<uint8_t>(width >> 8);
    out[22] = static_cast<uint8_t>(height);
    out[23] = static_cast<uint8_t>(static_cast<uint16_t>(height) >> 8);
    // A sign-extended 32-bit height, as writers put it; only the low half is read.
    out[24] = out[25] = height < 0 ? 0xFF : 0;
    out[28] = 8;
    for (int i = 0; i < 256; ++i) {
        out[54 + 4 * i] = static_cast<uint8_t>(i);
        out[55 + 4 * i] = static_cast<uint8_t>(255 - i);
        out[56 + 4 * i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Kinds of made-up 16-colour pictures, from incompressible to very regular.
enum class Pattern { kNoise, kFewColours, kStripes, kDithered, kDiagonal, kFlat, kSparse };

inline Bytes MakePixels(int width, int height, Pattern pattern, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes p(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = 0;
            switch (pattern) {
                case Pattern::kNoise:
                    v = static_cast<uint8_t>(rng() & 15);
                    break;
                case Pattern::kFewColours:
                    v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 : (x / 5 + y / 3) % 4);
                    break;
                case Pattern::kStripes:
                    v = static_cast<uint8_t>((x / 3 + seed) % 16);
                    break;
                case Pattern::kDithered: {
                    // A horizontal ramp over 16 colours with an ordered dither.
                    const int level = width > 1 ? x * 15 * 4 / (width - 1) : 0;
                    v = static_cast<uint8_t>(
                        std::min(15, level / 4 + ((level % 4) > ((x + 2 * y) % 4) ? 1 : 0)));
                    break;
                }
                case Pattern::kDiagonal:
                    v = static_cast<uint8_t>(((x + y) / 2) % 7 + 3);
                    break;
                case Pattern::kFlat:
                    v = static_cast<uint8_t>(seed & 15);
                    break;
                case Pattern::kSparse:
                    v = static_cast<uint8_t>(rng() % 50 == 0 ? 1 + rng() % 15 : 0);
                    break;
            }
            p[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    return p;
}

// The headless back end, remembering the boxes it showed (each gets its first button).
class ImageTestPlatform : public platform::HeadlessPlatform {
  public:
    struct Box {
        std::string text;
        std::string caption;
    };
    explicit ImageTestPlatform(platform::Options options) : HeadlessPlatform(std::move(options), {}, {}) {}
    std::vector<Box> boxes;

  protected:
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t) override {
        boxes.push_back({std::string(text), std::string(caption)});
        return platform::IDOK;
    }
};

// An engine with its page block over the headless back end, in a fresh current directory.
class ImageFixture : public ::testing::Test {
  protected:
    ImageFixture()
        : previous_(std::filesystem::current_path()), platform_(Options()), engine_(platform_, false) {
        std::filesystem::current_path(temp_.path());
        engine_.blocks.pageBlock.assign(kPageBlockSize, 0);
    }
    ~ImageFixture() override {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

    platform::Options Options() const {
        platform::Options options;
        options.windir = temp_ / "windows";
        options.headless = true;
        return options;
    }

    void Put(const std::string& name, const Bytes& bytes) {
        WriteFile(temp_ / name, std::string(bytes.begin(), bytes.end()));
    }

    uint8_t& Pixel(int page, int x, int y) {
        return engine_.blocks.pageBlock.at(static_cast<std::size_t>(page) * kPageBytes +
                                           static_cast<std::size_t>(y) * kPitch + x);
    }
    // Fills the whole page block with a pattern no picture here draws (indices 250-255).
    void Fill() {
        for (std::size_t i = 0; i < engine_.blocks.pageBlock.size(); ++i) {
            engine_.blocks.pageBlock[i] = static_cast<uint8_t>(250 + i % 6);
        }
    }
    uint8_t Filled(int page, int x, int y) const {
        return static_cast<uint8_t>(
            250 +
            (static_cast<std::size_t>(page) * kPageBytes + static_cast<std::size_t>(y) * kPitch + x) % 6);
    }

    TempDir temp_;
    std::filesystem::path previous_;
    ImageTestPlatform platform_;
    Engine engine_;
};

}  // namespace tavro::test

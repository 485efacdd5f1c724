#pragma once

// Golden screens: a small game draws with the display commands, the engine runs it headless and dumps
// the shown picture as an 8-bit BMP, and the dump is compared index by index and colour by colour with
// tests/golden/<name>.bmp. With TAVRO_UPDATE_GOLDEN=1 (scripts/update-golden) the dump is written there
// instead. Scripts are made here as words, pictures as bytes (BMP files and compressed pictures).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/command_table.h"
#include "support/sample_game.h"
#include "support/test_support.h"

namespace tavro::test::golden {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// ---- Scripts ----

// A start script: commands one after another from offset 0, checked against the command table, and the
// names that LoadImage reads in a data area of their own.
class Script {
  public:
    Script& operator()(Op op, std::initializer_list<int> operands = {}) {
        const CommandInfo* info = FindCommand(static_cast<uint8_t>(op));
        EXPECT_EQ(operands.size() + 1, info->length)
            << info->name << " takes " << info->length - 1 << " operands";
        code_.push_back(static_cast<uint16_t>(op));
        for (int w : operands) code_.push_back(static_cast<uint16_t>(w));
        EXPECT_LT(2 * code_.size(), kNameArea) << "the code runs into the names";
        return *this;
    }
    // V[n] = value.
    Script& Set(int n, int value) { return (*this)(Op::SetVarImm, {n, value}); }
    // The offset of the next command, for jumps to it.
    int Here() const { return static_cast<int>(2 * code_.size()); }
    // The operand that names `name`: its text starts one byte after the offset.
    int Name(std::string_view name) {
        const std::size_t offset = kNameArea + names_.size();
        names_.push_back(0);
        names_.insert(names_.end(), name.begin(), name.end());
        names_.push_back(0);
        return static_cast<int>(offset);
    }
    // The operand that shows `text` (system code page bytes, control codes included): its text starts at
    // the offset itself.
    int Text(std::string_view text) {
        const std::size_t offset = kNameArea + names_.size();
        names_.insert(names_.end(), text.begin(), text.end());
        names_.push_back(0);
        return static_cast<int>(offset);
    }
    std::vector<uint16_t> Words() const {
        std::vector<uint16_t> words(kNameArea / 2, 0);
        std::copy(code_.begin(), code_.end(), words.begin());
        Bytes names = names_;
        if (names.size() % 2) names.push_back(0);
        for (std::size_t i = 0; i < names.size(); i += 2)
            words.push_back(static_cast<uint16_t>(names[i] | names[i + 1] << 8));
        return words;
    }

  private:
    static constexpr std::size_t kNameArea = 0x2000;
    std::vector<uint16_t> code_;
    Bytes names_;
};

// ---- Pictures ----

inline void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// An 8-bit BMP file: the colour table from `colour`, the rows top row first in `pixels`, stored bottom
// row first when `bottomUp` (a positive height) and top row first otherwise (a negative height).
inline std::string BmpFile(int width, int height, const Bytes& pixels, const std::function<Rgb(int)>& colour,
                           bool bottomUp) {
    std::string out = "BM";
    const auto imageBytes = static_cast<uint32_t>(width * height);
    Put32(out, 1078 + imageBytes);
    Put32(out, 0);
    Put32(out, 1078);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(bottomUp ? height : -height));
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 256);
    Put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colour(i);
        out.push_back(static_cast<char>(c.blue));
        out.push_back(static_cast<char>(c.green));
        out.push_back(static_cast<char>(c.red));
        out.push_back(0);
    }
    for (int r = 0; r < height; ++r) {
        const int row = bottomUp ? height - 1 - r : r;
        out.append(reinterpret_cast<const char*>(pixels.data()) + static_cast<std::size_t>(row) * width,
                   static_cast<std::size_t>(width));
    }
    return out;
}

// Bits written most significant first.
class BitWriter {
  public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> (bits_ % 8)));
            ++bits_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
    std::size_t bits_ = 0;
};

// A compressed 16-colour picture that spells every pixel out: the first unit is copied from the two rows
// before the picture (which repeat it), every later one is a literal unit. `pixels` are colours 0-15, top
// row first; the width must be even. The palette's bytes are stored as given (only their upper 4 bits
// count). With `magic` the file has the "Pi" header with a comment and an empty extension.
inline std::string PiFile(int width, int height, const Bytes& pixels, const std::array<Rgb, 16>& palette,
                          bool magic) {
    std::string out;
    if (magic) {
        out += "Pi";
        out += "golden";
        out.push_back(0);
        out += std::string("\x00\x01\x01\x04TEST", 8);
        out += std::string(2, '\0');
    }
    out.push_back(static_cast<char>(width >> 8));
    out.push_back(static_cast<char>(width & 0xFF));
    out.push_back(static_cast<char>(height >> 8));
    out.push_back(static_cast<char>(height & 0xFF));
    for (const Rgb& c : palette) {
        out.push_back(static_cast<char>(c.red));
        out.push_back(static_cast<char>(c.green));
        out.push_back(static_cast<char>(c.blue));
    }

    // The colour lists: list a holds the colours in the order they last followed colour a.
    std::array<std::array<uint8_t, 16>, 16> lists;
    for (int a = 0; a < 16; ++a) {
        for (int i = 0; i < 16; ++i) lists[a][i] = static_cast<uint8_t>((a - i) & 15);
    }
    BitWriter bits;
    auto colour = [&](int previous, int c) {
        std::array<uint8_t, 16>& list = lists[static_cast<std::size_t>(previous)];
        const int i = static_cast<int>(std::find(list.begin(), list.end(), c) - list.begin());
        if (i < 2) {
            bits.Put(0b10u | static_cast<uint32_t>(i), 2);
        } else if (i < 4) {
            bits.Put(static_cast<uint32_t>(i - 2), 3);
        } else if (i < 8) {
            bits.Put(0b01000u | static_cast<uint32_t>(i - 4), 5);
        } else {
            bits.Put(0b011000u | static_cast<uint32_t>(i - 8), 6);
        }
        std::rotate(list.begin(), list.begin() + i, list.begin() + i + 1);
    };
    const std::size_t units = pixels.size() / 2;
    colour(0, pixels[0]);
    colour(pixels[0], pixels[1]);
    // Position 0 with length 1: the unit before the picture, which is the first unit itself.
    bits.Put(0b00, 2);
    bits.Put(0, 1);
    if (units > 1) {
        // Position 0 again: literal units, each followed by 1 while more follow.
        bits.Put(0b00, 2);
        for (std::size_t u = 1; u < units; ++u) {
            colour(pixels[2 * u - 1], pixels[2 * u]);
            colour(pixels[2 * u], pixels[2 * u + 1]);
            bits.Put(u + 1 < units ? 1 : 0, 1);
        }
    }
    bits.Put(0, 32);
    out.append(bits.bytes().begin(), bits.bytes().end());
    return out;
}

// A colour table that is easy on the eye: bank b (entries 16b ... 16b + 15) is one hue, from dark to
// bright along the entry's low 4 bits; the first entry of every bank, which transparent copies skip, is
// white.
inline Rgb BankColour(int i) {
    static constexpr std::array<Rgb, 16> kHues = {{{255, 255, 255},
                                                   {255, 80, 80},
                                                   {255, 160, 60},
                                                   {240, 230, 70},
                                                   {120, 230, 80},
                                                   {60, 200, 150},
                                                   {70, 200, 240},
                                                   {80, 120, 255},
                                                   {160, 90, 250},
                                                   {240, 90, 200},
                                                   {200, 150, 110},
                                                   {150, 150, 150},
                                                   {255, 120, 140},
                                                   {140, 255, 200},
                                                   {120, 160, 200},
                                                   {230, 200, 160}}};
    if (i % 16 == 0) return {255, 255, 255};
    const Rgb& hue = kHues[static_cast<std::size_t>(i / 16)];
    const int level = 60 + (i % 16) * 195 / 15;
    return {static_cast<uint8_t>(hue.red * level / 255), static_cast<uint8_t>(hue.green * level / 255),
            static_cast<uint8_t>(hue.blue * level / 255)};
}

// ---- Running and comparing ----

// A BMP dump as the comparison reads it.
struct Screen {
    int width = 0;
    int height = 0;
    std::array<Rgb, 256> colours{};
    Bytes indices;  // top row first
};

inline bool ReadScreen(const std::filesystem::path& file, Screen& screen, std::string& why) {
    const std::string bytes = ReadFile(file);
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (bytes.size() < 1078 || bytes[0] != 'B' || bytes[1] != 'M') {
        why = file.string() + " is not a BMP file";
        return false;
    }
    screen.width = static_cast<int>(u32(18));
    screen.height = static_cast<int>(u32(22));
    const uint32_t pixels = u32(10);
    const std::size_t stride = static_cast<std::size_t>((screen.width + 3) / 4 * 4);
    if (screen.width <= 0 || screen.height <= 0 || screen.width > 4096 || screen.height > 4096 ||
        pixels + stride * static_cast<std::size_t>(screen.height) > bytes.size()) {
        why = file.string() + " has no picture of the size it gives";
        return false;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * i;
        screen.colours[i] = {static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                             static_cast<uint8_t>(bytes[at])};
    }
    screen.indices.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        const std::size_t from = pixels + static_cast<std::size_t>(screen.height - 1 - y) * stride;
        std::memcpy(
            screen.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width),
            bytes.data() + from, static_cast<std::size_t>(screen.width));
    }
    return true;
}

inline std::filesystem::path GoldenFile(const std::string& name) {
    return std::filesystem::path(TAVRO_SOURCE_DIR) / "tests" / "golden" / (name + ".bmp");
}

inline bool UpdatingGoldens() {
    const char* update = std::getenv("TAVRO_UPDATE_GOLDEN");
    return update && std::string_view(update) == "1";
}

// Compares a dump with its golden screen: the size, every colour the picture uses (and every other entry
// of the colour table), and every pixel's index. Or, while the goldens are being updated, replaces the
// golden screen by the dump.
inline void ExpectGoldenScreen(const std::string& name, const std::filesystem::path& dump) {
    const std::filesystem::path golden = GoldenFile(name);
    if (UpdatingGoldens()) {
        std::filesystem::create_directories(golden.parent_path());
        const std::filesystem::path temporary = golden.string() + ".new";
        std::filesystem::copy_file(dump, temporary, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(temporary, golden);
        std::printf("wrote %s\n", golden.string().c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing: run scripts/update-golden";
    Screen expected;
    Screen actual;
    std::string why;
    ASSERT_TRUE(ReadScreen(golden, expected, why)) << why;
    ASSERT_TRUE(ReadScreen(dump, actual, why)) << why;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int colourDifferences = 0;
    for (int i = 0; i < 256; ++i) {
        const Rgb& a = actual.colours[static_cast<std::size_t>(i)];
        const Rgb& e = expected.colours[static_cast<std::size_t>(i)];
        if (a.red != e.red || a.green != e.green || a.blue != e.blue) {
            if (++colourDifferences <= 5) {
                ADD_FAILURE() << name << ": colour " << i << " is (" << int{a.red} << ", " << int{a.green}
                              << ", " << int{a.blue} << "), the golden screen has (" << int{e.red} << ", "
                              << int{e.green} << ", " << int{e.blue} << ")";
            }
        }
    }
    std::size_t pixelDifferences = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.indices.size(); ++i) {
        if (actual.indices[i] != expected.indices[i] && pixelDifferences++ == 0) first = i;
    }
    EXPECT_EQ(colourDifferences, 0) << name << ": colour table entries differ";
    EXPECT_EQ(pixelDifferences, 0u) << name << ": pixels differ, the first at (" << first % actual.width
                                    << ", " << first / actual.width << "): index "
                                    << int{actual.indices[first]} << ", the golden screen has "
                                    << int{expected.indices[first]};
}

// Runs the game headless until its script ends (or `untilMs` of engine time) with the screen dumped at
// exit; the run must end cleanly without any box. Returns the dump.
inline std::filesystem::path RunAndDump(const SampleGame& game, const std::string& name,
                                        std::vector<std::string> extra = {}, int untilMs = 60000) {
    const std::filesystem::path dump = game.gameDir() / (name + ".bmp");
    std::vector<std::string> args = {"--dump-screen", dump.string(), "--until", std::to_string(untilMs)};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult result = game.Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(EventsOf(result.trace, "msgbox"), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(dump)) << dump;
    return dump;
}

// Writes a file of the game.
inline void Place(const SampleGame& game, const std::string& file, const std::string& bytes) {
    WriteFile(game.gameDir() / file, bytes);
}

}  // namespace tavro::test::golden

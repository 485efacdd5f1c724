#pragma once

// The compressed 16-colour picture format (".g" files, magic "Pi"): its header, its palette as the engine
// shows it, and the pixel decoder. The engine's image loading and the picture converter both use this one
// decoder.
//
// File layout, 16-bit numbers big-endian: "Pi", a comment ended by a 0 byte, 8 bytes of fixed header, an
// extension length and that many bytes, width, height, 16 colours of red, green, blue, then the bit
// stream. Without the magic the file starts at the width.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/graphics/image_target.h"
#include "platform/platform.h"

namespace tavro {

struct PiHeader {
    bool hasMagic = false;
    std::size_t commentOffset = 0;  // the comment's first byte
    std::size_t commentLength = 0;  // without its closing 0
    uint16_t width = 0;
    uint16_t height = 0;
    std::array<std::array<uint8_t, 3>, 16> fileColours{};  // red, green, blue as stored
    std::size_t dataOffset = 0;                            // may lie past the end of a short file
    bool cut = false;                                      // the file ends inside the header
};

// Never fails: fields past the end of the bytes read as 0.
PiHeader ReadPiHeader(std::span<const uint8_t> file);

// Why the bytes cannot be the compressed picture they are loaded as (empty, cut off inside the header, no
// size or a size larger than any page, or no picture data), or empty when nothing is wrong that can be
// seen.
std::string PiDamage(std::span<const uint8_t> file, const PiHeader& header);

// Colour e of the picture as it goes into its bank: the upper 4 bits of each channel spread over 0-255
// (v * 16 + 1, and 254 for 15), nudged by one unit per colour so that no two of the sixteen are equal
// even where the file repeats a colour. Blue, green, red, 0.
platform::RgbQuad PiBankColour(const PiHeader& header, int e);

// The colour model and the position codes, shared with the encoder so that both read the same tables.
namespace pi {

// Position codes in reading order: 00 -> 0, 01 -> 1, 10 -> 2, 110 -> 3, 111 -> 4.
inline constexpr std::array<uint8_t, 5> kPositionCodeBits = {2, 2, 2, 3, 3};
inline constexpr std::array<uint8_t, 5> kPositionCodes = {0b00, 0b01, 0b10, 0b110, 0b111};

// Colour index codes: 1x -> 0-1, 00x -> 2-3, 010xx -> 4-7, 011xxx -> 8-15.
inline constexpr int IndexCodeBits(int i) {
    return i < 2 ? 2 : i < 4 ? 3 : i < 8 ? 5 : 6;
}
inline constexpr uint32_t IndexCode(int i) {
    return i < 2   ? 0b10u | static_cast<uint32_t>(i)
           : i < 4 ? static_cast<uint32_t>(i - 2)
           : i < 8 ? 0b01000u | static_cast<uint32_t>(i - 4)
                   : 0b011000u | static_cast<uint32_t>(i - 8);
}

// Bits of the length code of n units (n >= 1): 0 -> 1, 1 0 x -> 2-3, 1 1 0 xx -> 4-7, ...
inline int LengthCodeBits(uint64_t n) {
    return n <= 1 ? 1 : 2 * (std::bit_width(n) - 1) + 1;
}

// The recency lists of the colour model: list a holds the sixteen colours in the order they last
// followed colour a; initially a, a - 1, ... a - 15 (modulo 16).
struct ColourLists {
    std::array<std::array<uint8_t, 16>, 16> list;

    ColourLists() {
        for (int a = 0; a < 16; ++a) {
            for (int i = 0; i < 16; ++i) list[a][i] = static_cast<uint8_t>((a - i) & 15);
        }
    }
    // Takes entry i of list a and moves it to the front.
    uint8_t Take(int a, int i) {
        std::array<uint8_t, 16>& l = list[a];
        const uint8_t c = l[i];
        for (int j = i; j > 0; --j) l[j] = l[j - 1];
        l[0] = c;
        return c;
    }
    int IndexOf(int a, uint8_t colour) const {
        for (int i = 0; i < 16; ++i) {
            if (list[a][i] == colour) return i;
        }
        return 0;
    }
};

// How far back in the pixel stream each position copies from, for rows of `width` pixels: 4 (position 0),
// one row, two rows, one row less one pixel (up and right), one row and one pixel (up and left). Position
// 0 takes 2 instead when the two pixels before the current place are the same colour.
inline std::array<int64_t, 5> PositionDistances(int64_t width) {
    return {4, width, 2 * width, width - 1, width + 1};
}
inline constexpr int64_t kNearDistance = 2;

}  // namespace pi

// How the colour lists and copies are done: the fastest this CPU has (byte shuffles where there are
// some), or the portable word-wide form that every CPU runs. Both give the same pixels.
enum class PiDecodePath : uint8_t { kFastest, kPortable };

struct PiDecodeOptions {
    uint8_t indexBase = 0;     // added to every colour: 16 x the bank (the low 4 bits are ignored)
    bool transparent = false;  // colour 0 leaves the target as it was
    PiDecodePath path = PiDecodePath::kFastest;
};

// The CPU runs the byte-shuffle path (kFastest then differs from kPortable).
bool PiShufflePathAvailable();

// Decodes the picture's pixels into the target: row r to (x, y + r), clipped to the target's area. Reads
// nothing past the end of `file` (missing bits are 0) and stops after the last row the area can show, so
// however high the picture claims to be, the work is at most the width times the rows down to there.
void DecodePiPixels(std::span<const uint8_t> file, const PiHeader& header, const PixelTarget& target,
                    const PiDecodeOptions& options);

}  // namespace tavro

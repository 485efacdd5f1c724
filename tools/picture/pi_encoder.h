#pragma once

// The encoder of the compressed 16-colour pictures (".g"), the counterpart of the engine's decoder in
// engine/graphics/pi_decoder.h.
//
// How it chooses. The stream is a sequence of copies (one of five positions: 2 or 4 back, one row up, two
// rows up, one row up and right or left; a length in 2-pixel units) and literal runs (entered by
// repeating the previous copy's position code; colours coded by their rank in a recency list chosen by
// the colour before them). The encoder finds, for every unit and position, how far a copy would match,
// and then picks the cheapest sequence of copies and literal runs over the whole picture by dynamic
// programming (optimal parsing) on the bit cost, with the previous position as the parser's state, since
// it decides which position codes start a literal run and which one cannot be used for a copy. Copy lengths
// tried at each unit: every length up to 32, each length just below a power of two (the longest of its
// code length) and the longest match. Literal costs depend on the recency lists, that is on the literal
// colours chosen before; the parser takes them from a model of the lists, first with every unit counted
// as literal, then from the lists the previous parse leaves, and keeps the smallest of a few such passes.
// The first unit of the stream (which fills the two rows before the picture) is tried both ways round.
// It writes no copy from one pixel back and none whose source begins before those two rows (both occur
// only in pictures one or two pixels wide): decoders of the format read such copies differently.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::tools {

// A picture of at most 16 colours.
struct IndexedPicture {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> pixels;                       // colour 0-15 per pixel, rows top first
    std::array<std::array<uint8_t, 3>, 16> colours{};  // red, green, blue; the decoder uses the upper 4 bits
};

struct PiEncodeOptions {
    bool magic = true;    // the "Pi" header with comment, or none (the file starts at the width)
    std::string comment;  // must hold neither a 0 byte nor 0x1A, which end it
    int passes = 3;       // parses with refined literal costs
};

// Pictures with more pixels than this are refused (the engine shows at most 640 x 704).
inline constexpr uint64_t kMaxEncodePixels = uint64_t{1} << 22;

// The whole file. nullopt (and a reason) for an empty picture, a size that does not fit, pixels of more
// than 16 colours or a comment with a 0 or 0x1A byte.
std::optional<std::vector<uint8_t>> EncodePi(const IndexedPicture& picture, const PiEncodeOptions& options,
                                             std::string* error = nullptr);

}  // namespace tavro::tools

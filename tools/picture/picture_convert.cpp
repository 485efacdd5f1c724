/*
 * Converts pictures between decoded PNG images and the two formats the engine reads, Pi and 8-bit
 * BMP. Towards the engine, colours are reduced to palette indices: an indexed PNG keeps its
 * numbering where it fits, while an RGBA one is numbered by first appearance. Away from it, the
 * engine's own header, pixel and palette routines fill a zeroed index buffer, so the result
 * follows the engine's reading of the file. What cannot be converted ends in an empty optional
 * with a reason, while mere differences from what the engine would show are added to the warnings.
 */
#include "tools/picture/picture_convert.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "engine/graphics/byte_reader.h"
#include "engine/graphics/image_bmp.h"
#include "engine/graphics/image_load.h"
#include "engine/graphics/pi_decoder.h"

namespace tavro::tools {

namespace {

// 67108864 pixels. At one byte a pixel this bounds the index buffer that a header's claimed size
// can ask for.
constexpr uint64_t kMaxConvertPixels = uint64_t{1} << 26;

// Returns nullopt_t rather than a particular optional, so the same helper serves functions with
// different result types.
std::nullopt_t Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

// Alpha is left out, so colours that differ only in alpha share a key and count as one.
uint32_t Key(const PngColour& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// The distinct colours of an RGBA image in order of first appearance, and each pixel's place in that order.
// Fully transparent pixels are one colour of their own, put first, when `transparentFirst`.
struct ColourOrder {
    std::vector<PngColour> colours;
    std::vector<uint32_t> pixels;
};

// Gives nullopt as soon as one colour more than `limit` turns up. The transparent entry counts
// towards the limit: with 16 and a transparent pixel present, 15 other colours fit.
std::optional<ColourOrder> OrderColours(const PngImage& png, std::size_t limit, bool transparentFirst) {
    ColourOrder order;
    std::map<uint32_t, uint32_t> seen;
    const bool anyTransparent =
        transparentFirst &&
        std::any_of(png.rgba.begin(), png.rgba.end(), [](const PngColour& c) { return c.alpha == 0; });
    if (anyTransparent) order.colours.push_back({0, 0, 0, 0});
    order.pixels.reserve(png.rgba.size());
    for (const PngColour& c : png.rgba) {
        if (anyTransparent && c.alpha == 0) {
            order.pixels.push_back(0);
            continue;
        }
        // The size is taken before the colour is appended, so it is the index the colour is about
        // to get. The transparent entry is not in `seen`, which keeps opaque black apart from it
        // although both are stored as 0, 0, 0.
        auto [it, fresh] = seen.try_emplace(Key(c), static_cast<uint32_t>(order.colours.size()));
        if (fresh) {
            if (order.colours.size() == limit) return std::nullopt;
            order.colours.push_back({c.red, c.green, c.blue, 255});
        }
        order.pixels.push_back(it->second);
    }
    return order;
}

// BMP fields are little-endian, unlike the big-endian sizes of the Pi encoder: 0x1234 goes out as
// 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The result meets what EncodePi checks: no side of 0, no more than kMaxEncodePixels pixels, and
// colours 0-15 only.
std::optional<IndexedPicture> PictureFromPng(const PngImage& png, Warnings& warnings, std::string* error) {
    if (png.width == 0 || png.height == 0) return Fail(error, "the picture is empty");
    if (png.width > 65535 || png.height > 65535)
        return Fail(error, "the picture is larger than 65535 pixels a side");
    if (static_cast<uint64_t>(png.width) * png.height > kMaxEncodePixels) {
        return Fail(error, "the picture has more than " + std::to_string(kMaxEncodePixels) + " pixels");
    }
    IndexedPicture picture;
    picture.width = static_cast<uint16_t>(png.width);
    picture.height = static_cast<uint16_t>(png.height);
    if (png.width > 640) warnings.push_back("the engine shows at most 640 columns of a picture");

    if (png.indexed) {
        std::array<bool, 256> used{};
        for (uint8_t i : png.indices) used[i] = true;
        std::vector<int> usedList;
        for (int i = 0; i < 256; ++i) {
            if (used[i]) usedList.push_back(i);
        }
        // Every used index must have a palette entry, because the palette is read by these indices
        // further down.
        for (int i : usedList) {
            if (static_cast<std::size_t>(i) >= png.palette.size()) {
                return Fail(error, "a pixel's index " + std::to_string(i) + " lies outside the palette");
            }
        }
        std::array<int, 256> map{};
        // usedList ascends, so its front and back are the lowest and highest index used. Order
        // matters here: keeping the numbers comes first, then keeping places within a bank of 16,
        // and only then renumbering, which loses the original places.
        if (usedList.back() < 16) {
            for (int i = 0; i < 16; ++i) map[i] = i;
        } else if (usedList.front() / 16 == usedList.back() / 16) {
            // One colour bank of a 256-colour palette: its colours keep their places in the bank.
            const int group = usedList.front() / 16 * 16;
            // Used entries 35 and 40 give group 32 and become colours 3 and 8.
            for (int i = 0; i < 16; ++i) map[group + i] = i;
            warnings.push_back("using palette entries " + std::to_string(group) + "-" +
                               std::to_string(group + 15) + " as colours 0-15");
        } else if (usedList.size() <= 16) {
            // Used entries 5, 20 and 200 become 0, 1 and 2.
            for (std::size_t k = 0; k < usedList.size(); ++k) map[usedList[k]] = static_cast<int>(k);
            warnings.push_back("the used palette entries are renumbered 0-" +
                               std::to_string(usedList.size() - 1));
        } else {
            return Fail(error,
                        "the picture uses " + std::to_string(usedList.size()) + " colours; at most 16 fit");
        }
        // Unused entries of the group keep their colours too, so the palette goes over whole.
        std::array<bool, 256> taken = used;
        // In the renumbered case `taken` stays equal to `used`. Here a short palette limits it:
        // with 10 entries, colours 10-15 stay at 0, 0, 0.
        if (usedList.back() < 16 || usedList.front() / 16 == usedList.back() / 16) {
            const int group = usedList.front() / 16 * 16;
            for (int i = group; i < group + 16; ++i)
                taken[i] = static_cast<std::size_t>(i) < png.palette.size();
        }
        for (int i = 0; i < 256; ++i) {
            // Entries outside the mapping have 0 in `map`, so without this test they would
            // overwrite colour 0.
            if (taken[i]) {
                const PngColour& c = png.palette[i];
                picture.colours[map[i]] = {c.red, c.green, c.blue};
            }
        }
        picture.pixels.resize(png.indices.size());
        for (std::size_t k = 0; k < png.indices.size(); ++k)
            picture.pixels[k] = static_cast<uint8_t>(map[png.indices[k]]);
        return picture;
    }

    // Transparent pixels, if there are any, become colour 0, stored as black.
    std::optional<ColourOrder> order = OrderColours(png, 16, true);
    if (!order) return Fail(error, "the picture has more than 16 colours");
    for (std::size_t k = 0; k < order->colours.size(); ++k) {
        const PngColour& c = order->colours[k];
        picture.colours[k] = {c.red, c.green, c.blue};
    }
    picture.pixels.assign(order->pixels.begin(), order->pixels.end());
    return picture;
}

// Shortens the file to what the engine would load before anything is parsed, so header and pixels
// are both read from the same bytes.
std::optional<ConvertedPicture> PictureFromPi(std::span<const uint8_t> file, Warnings& warnings,
                                              std::string* error) {
    const std::size_t room = kImageFileBufferSize - kPiLoadOffset;
    if (file.size() > room) {
        warnings.push_back("the engine reads only the first " + std::to_string(room) + " bytes of the file");
        file = file.first(room);
    }
    const PiHeader header = ReadPiHeader(file);
    if (header.width == 0 || header.height == 0)
        return Fail(error, "the picture is empty (width or height 0)");
    if (static_cast<uint64_t>(header.width) * header.height > kMaxConvertPixels) {
        return Fail(error, "the picture is too large to convert");
    }
    // Only a warning: the conversion goes on, and pixels that the decoder does not write keep the
    // 0 set below.
    if (header.dataOffset >= file.size()) warnings.push_back("the file ends before its pixel data");
    if (header.width > 640) warnings.push_back("the engine shows at most 640 columns of a picture");

    ConvertedPicture out;
    out.width = header.width;
    out.height = header.height;
    out.indices.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    // The target refers to out.indices, so the buffer must have its full size before this and must
    // not be resized until decoding is done.
    const PixelTarget target{out.indices, static_cast<int32_t>(out.width), 0, 0};
    DecodePiPixels(file, header, target, PiDecodeOptions{});
    for (int e = 0; e < 16; ++e) {
        const platform::RgbQuad q = PiBankColour(header, e);
        out.palette.push_back({q.red, q.green, q.blue, 255});
    }
    return out;
}

// Checks the header fields itself, then leaves rows and colours to the engine's routines, which
// use the fixed kBmpPixelOffset whatever offset the file states.
std::optional<ConvertedPicture> PictureFromBmp(std::span<const uint8_t> file, Warnings& warnings,
                                               std::string* error) {
    ByteReader r(file);
    if (r.u8() != 'B' || r.u8() != 'M') return Fail(error, "not a BMP file");
    r.Seek(10);
    const uint32_t pixelOffset = r.u32le();
    // Bits per pixel are at byte 28, with the compression field directly after them at byte 30.
    r.Seek(28);
    const uint16_t depth = r.u16le();
    const uint32_t compression = r.u32le();
    if (depth != 8)
        return Fail(error, "the picture has " + std::to_string(depth) + " bits a pixel; the engine reads 8");
    if (compression != 0)
        return Fail(error, "the picture is compressed; the engine reads only uncompressed pictures");
    if (pixelOffset != kBmpPixelOffset) {
        warnings.push_back("the pixels start at byte " + std::to_string(pixelOffset) +
                           "; the engine reads them from " + std::to_string(kBmpPixelOffset));
    }
    const BmpInfo info = ReadBmpInfo(file);
    // BMP rows are padded to 4 bytes. A row of 5 pixels takes 8 bytes in an ordinary file, so
    // reading without padding would shift each following row by 3 more.
    if (info.width % 4 != 0)
        warnings.push_back("the width is not a multiple of 4; the engine reads rows without padding");
    const int32_t rows = BmpRowCount(info, std::numeric_limits<int32_t>::max());
    if (info.width == 0 || rows == 0) return Fail(error, "the picture is empty (width or height 0)");
    const uint64_t bytes = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(rows);
    if (bytes > kMaxConvertPixels) return Fail(error, "the picture is too large to convert");
    if (kBmpPixelOffset + bytes > file.size())
        warnings.push_back("the file ends before its last row; the rest reads as 0");
    if (kBmpPixelOffset + bytes > kImageFileBufferSize) {
        warnings.push_back("the engine reads only the first " + std::to_string(kImageFileBufferSize) +
                           " bytes of the file");
    }
    if (info.BottomUp() && rows > kBmpMaxBottomUpRows) {
        warnings.push_back("the engine shows only the bottom " + std::to_string(kBmpMaxBottomUpRows) +
                           " rows");
    }

    ConvertedPicture out;
    out.width = info.width;
    out.height = static_cast<uint32_t>(rows);
    out.indices.assign(static_cast<std::size_t>(bytes), 0);
    const PixelTarget target{out.indices, static_cast<int32_t>(out.width), 0, 0};
    DrawBmpRows(file, info, target, std::numeric_limits<int32_t>::max());
    for (int i = 0; i < 256; ++i) {
        const platform::RgbQuad q = BmpColour(file, i);
        out.palette.push_back({q.red, q.green, q.blue, 255});
    }
    return out;
}

// Refuses a width that PictureFromBmp only warns about, since the rows are written without
// padding.
std::optional<std::vector<uint8_t>> BmpFromPng(const PngImage& png, bool topDown, Warnings& warnings,
                                               std::string* error) {
    if (png.width == 0 || png.height == 0) return Fail(error, "the picture is empty");
    if (png.width % 4 != 0) {
        return Fail(error, "the width " + std::to_string(png.width) +
                               " is not a multiple of 4; the engine reads rows without padding");
    }
    if (png.height > 32767) return Fail(error, "the picture is higher than 32767 rows");
    // This limit also keeps the 32-bit pixel and file sizes computed below from overflowing.
    if (static_cast<uint64_t>(png.width) * png.height > kMaxConvertPixels) {
        return Fail(error, "the picture is too large to convert");
    }

    std::array<PngColour, 256> table{};
    std::vector<uint8_t> indices;
    if (png.indexed) {
        if (png.palette.size() > 256) return Fail(error, "the palette has more than 256 entries");
        std::copy(png.palette.begin(), png.palette.end(), table.begin());
        indices = png.indices;
        // Indices are written unchanged even when they lie outside the range the engine takes from
        // the file, so the user is only warned.
        const bool outside = std::any_of(indices.begin(), indices.end(), [](uint8_t i) {
            return i < kBmpFirstColour || i >= kBmpFirstColour + kBmpColourCount;
        });
        if (outside) warnings.push_back("entries 0-9 and 246-255 keep the system's colours in the engine");
    } else {
        // Transparent pixels get no entry of their own here: they count by their red, green and
        // blue and become opaque.
        std::optional<ColourOrder> order = OrderColours(png, kBmpColourCount, false);
        if (!order) return Fail(error, "the picture has more than 236 colours (entries 10-245)");
        for (std::size_t k = 0; k < order->colours.size(); ++k)
            table[kBmpFirstColour + k] = order->colours[k];
        indices.resize(order->pixels.size());
        // The highest possible value is 10 + 235 = 245, so the cast loses nothing.
        for (std::size_t k = 0; k < indices.size(); ++k)
            indices[k] = static_cast<uint8_t>(kBmpFirstColour + order->pixels[k]);
    }

    const uint32_t pixelBytes = png.width * png.height;
    const uint32_t fileSize = static_cast<uint32_t>(kBmpPixelOffset) + pixelBytes;
    if (fileSize > kImageFileBufferSize) {
        warnings.push_back("the engine reads only the first " + std::to_string(kImageFileBufferSize) +
                           " bytes of the file");
    }
    if (!topDown && png.height > static_cast<uint32_t>(kBmpMaxBottomUpRows)) {
        warnings.push_back("the engine shows only the bottom " + std::to_string(kBmpMaxBottomUpRows) +
                           " rows");
    }

    std::vector<uint8_t> out;
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, fileSize);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(kBmpPixelOffset));
    // The 40-byte info header starts here. With the 14 bytes before it and the 1024-byte colour
    // table after it, the pixels begin at byte 1078, which kBmpPixelOffset has to match.
    PutU32(out, 40);
    PutU32(out, png.width);
    // A negative height marks rows stored top first: 200 rows are written as -200, or 0xFFFFFF38.
    const int32_t height = topDown ? -static_cast<int32_t>(png.height) : static_cast<int32_t>(png.height);
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0);
    PutU32(out, pixelBytes);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 256);
    PutU32(out, 0);
    // BMP stores blue first and a reserved 0 in fourth place, so alpha is dropped.
    for (const PngColour& c : table) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (uint32_t r = 0; r < png.height; ++r) {
        // Bottom-up files start with the last row: a height of 3 gives rows 2, 1, 0.
        const uint32_t row = topDown ? r : png.height - 1 - r;
        auto start = indices.begin() + static_cast<std::ptrdiff_t>(row) * png.width;
        out.insert(out.end(), start, start + png.width);
    }
    return out;
}

}  // namespace tavro::tools

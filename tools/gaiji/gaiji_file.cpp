/*
 * Converts between the glyph file's packed bits and a picture with one byte a pixel, and between
 * that picture and PNG. ByteOf is the one place that maps a pixel to its byte, so packing and
 * unpacking share the same layout. GaijiFromPng reduces a decoded image to set and clear pixels
 * and hands them to GaijiFromPixels; GaijiToPng unpacks with GaijiToPixels and encodes with two
 * colours.
 */
#include "tools/gaiji/gaiji_file.h"

#include "tools/picture/png_file.h"

namespace tavro::tools {

namespace {

constexpr int kBankRows = 96;
constexpr int kRowBytes = 32;
// 96 rows of 32 bytes make 3072 bytes a bank. Two banks fill the first 6144 bytes of the file and
// leave the last 1024 untouched.
constexpr int kBankBytes = kBankRows * kRowBytes;

// Expects a pixel inside the picture. For x = 20, y = 100 the bank is 1 and the row in it 4, so
// the byte is 3072 + 4 * 32 + 2 = 3202; the last pixel, 255 and 191, lands in byte 6143.
std::size_t ByteOf(int x, int y) {
    int bank = y / kBankRows;
    return static_cast<std::size_t>(bank * kBankBytes + (y % kBankRows) * kRowBytes + x / 8);
}

// The weights add up to 1000, so luminance is compared in whole numbers without dividing. Grey 127
// gives 127000 and is dark, grey 128 gives 128000 and is not. A pixel with alpha below 128 counts
// as clear whatever its colour.
bool Dark(const PngColour& c) {
    return c.alpha >= 128 && (c.red * 299 + c.green * 587 + c.blue * 114) < 128 * 1000;
}

}  // namespace

std::vector<uint8_t> GaijiFromPixels(std::span<const uint8_t> pixels) {
    std::vector<uint8_t> file(kGaijiFileSize, 0);
    for (int y = 0; y < kGaijiPictureHeight; ++y) {
        for (int x = 0; x < kGaijiPictureWidth; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * kGaijiPictureWidth + x;
            // The leftmost pixel of a byte is its top bit: x = 20 has x % 8 = 4 and sets 0x08. A
            // value other than 0 counts as set, and pixels beyond the end of a short input stay
            // clear.
            if (i < pixels.size() && pixels[i]) file[ByteOf(x, y)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return file;
}

std::vector<uint8_t> GaijiToPixels(std::span<const uint8_t> file) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kGaijiPictureWidth) * kGaijiPictureHeight);
    for (int y = 0; y < kGaijiPictureHeight; ++y) {
        for (int x = 0; x < kGaijiPictureWidth; ++x) {
            std::size_t b = ByteOf(x, y);
            pixels[static_cast<std::size_t>(y) * kGaijiPictureWidth + x] =
                b < file.size() && (file[b] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
        }
    }
    return pixels;
}

std::optional<std::vector<uint8_t>> GaijiFromPng(std::span<const uint8_t> png, std::string* error) {
    auto image = DecodePng(png, error);
    if (!image) return std::nullopt;
    // The picture is not scaled or cropped, because each pixel stands for one bit of the file.
    if (image->width != kGaijiPictureWidth || image->height != kGaijiPictureHeight) {
        if (error) {
            *error = "the picture is " + std::to_string(image->width) + " x " +
                     std::to_string(image->height) + "; the two glyph banks make 256 x 192";
        }
        return std::nullopt;
    }
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kGaijiPictureWidth) * kGaijiPictureHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (image->indexed) {
            uint8_t index = image->indices[i];
            // A colour number beyond the palette has no colour to judge and counts as clear.
            pixels[i] = index < image->palette.size() && Dark(image->palette[index]) ? 1 : 0;
        } else {
            pixels[i] = Dark(image->rgba[i]) ? 1 : 0;
        }
    }
    return GaijiFromPixels(pixels);
}

std::optional<std::vector<uint8_t>> GaijiToPng(std::span<const uint8_t> file, std::string* error) {
    std::vector<uint8_t> pixels = GaijiToPixels(file);
    std::vector<uint8_t> indices(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) indices[i] = pixels[i] ? 1 : 0;
    // Entry 0 is white and entry 1 black, matching the pixel values. Dark picks out the black one,
    // so GaijiFromPng gets the same glyph bits back; the file's last 1024 bytes are not in the
    // picture and come back as zeros.
    const PngColour palette[] = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    return EncodeIndexedPng(kGaijiPictureWidth, kGaijiPictureHeight, indices, palette, error);
}

}  // namespace tavro::tools

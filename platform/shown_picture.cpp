/*
 * Takes a copy of what a window shows, as palette indices with their colours, and can rescale it
 * or write it to an image file. CaptureShownPicture substitutes a blank picture when the window
 * gives no usable one. The other functions work on that copy alone and need no window.
 * ScalePicture and WritePicture check that the number of indices matches the size, while EncodeBmp
 * relies on its caller for that.
 */
#include "platform/shown_picture.h"

#include "platform/host/files.h"

namespace tavro::platform {

namespace {

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 400;
constexpr uint32_t kColourTableOffset = 14 + 40;
// The pixels start at 54 + 1024 = 1078, which holds only while exactly 256 colour entries of 4
// bytes are written before them.
constexpr uint32_t kPixelOffset = kColourTableOffset + 256 * 4;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the low byte first whatever the byte order of the machine, as BMP requires.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Only the characters of `s` are lowered, so the suffix has to be given in lower case.
bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

ShownPicture CaptureShownPicture(const Platform& platform, WindowId window) {
    ShownPicture picture;
    picture.indices = platform.ShownIndices(window, &picture.size);
    picture.colours = platform.ShownColours(window);
    bool usable =
        picture.size.width > 0 && picture.size.height > 0 &&
        picture.indices.size() == static_cast<std::size_t>(picture.size.width) * picture.size.height;
    if (!usable) {
        picture.size = {kDefaultWidth, kDefaultHeight};
        // Only the size and the indices are replaced; the colours already read stay, so the blank
        // picture appears in colour 0 of that palette.
        picture.indices.assign(static_cast<std::size_t>(kDefaultWidth) * kDefaultHeight, 0);
    }
    return picture;
}

std::vector<uint8_t> EncodeBmp(const ShownPicture& picture) {
    const auto width = static_cast<uint32_t>(picture.size.width);
    const auto height = static_cast<uint32_t>(picture.size.height);
    // Rounds the row length up to a multiple of 4: a width of 640 stays 640, while 641 becomes 644
    // and each row gets 3 bytes of padding.
    const uint32_t stride = (width + 3) / 4 * 4;
    const uint32_t imageSize = stride * height;

    std::vector<uint8_t> out;
    out.reserve(kPixelOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, kPixelOffset + imageSize);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, kPixelOffset);
    PutU32(out, 40);
    PutU32(out, width);
    // A positive height tells readers that the rows come bottom row first, which the last loop
    // must keep to.
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 256);
    PutU32(out, 0);
    for (uint32_t colour : picture.colours) {
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour >> 16));
        out.push_back(0);
    }
    // The test runs before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter ends the loop without using a wrapped value.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* source = picture.indices.data() + static_cast<std::size_t>(row) * width;
        out.insert(out.end(), source, source + width);
        out.insert(out.end(), stride - width, 0);
    }
    return out;
}

ShownPicture ScalePicture(const ShownPicture& picture, Size size) {
    const Size from = picture.size;
    if (size.width <= 0 || size.height <= 0 || from.width <= 0 || from.height <= 0 ||
        (size.width == from.width && size.height == from.height) ||
        picture.indices.size() != static_cast<std::size_t>(from.width) * from.height)
        return picture;
    ShownPicture out;
    out.size = size;
    out.colours = picture.colours;
    out.indices.resize(static_cast<std::size_t>(size.width) * size.height);
    // The source column of each target column is the same in every row, so the divisions are done
    // once here.
    std::vector<int32_t> column(static_cast<std::size_t>(size.width));
    for (int32_t x = 0; x < size.width; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<int32_t>(int64_t{x} * from.width / size.width);
    for (int32_t y = 0; y < size.height; ++y) {
        // Rounds down to the source row. From 400 rows to 480, target rows 0 to 6 take source rows
        // 0, 0, 1, 2, 3, 4 and 5, so one row in five appears twice.
        const auto row = static_cast<int32_t>(int64_t{y} * from.height / size.height);
        const uint8_t* source = picture.indices.data() + static_cast<std::size_t>(row) * from.width;
        uint8_t* target = out.indices.data() + static_cast<std::size_t>(y) * size.width;
        for (int32_t x = 0; x < size.width; ++x) target[x] = source[column[static_cast<std::size_t>(x)]];
    }
    return out;
}

bool WritePicture(const ShownPicture& picture, const std::string& file) {
    // EncodeBmp reads width bytes for every row without checking, so a picture with too few
    // indices must be turned away here.
    if (picture.size.width <= 0 || picture.size.height <= 0 ||
        picture.indices.size() != static_cast<std::size_t>(picture.size.width) * picture.size.height) {
        return false;
    }
    if (EndsWithNoCase(file, ".bmp")) return host::WriteFileAtomic(file, EncodeBmp(picture));
    if (EndsWithNoCase(file, ".png")) return WritePng(picture, file);
    return false;
}

}  // namespace tavro::platform

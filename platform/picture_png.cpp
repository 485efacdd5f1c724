/*
 * Turns a picture of palette indices into a PNG: EncodePng looks up each index, packs the colours
 * as RGB bytes and has libpng encode them in memory, and WritePng saves the result. An empty
 * vector means the encoding failed, and WritePng then returns false without writing the file.
 */
#include <png.h>

#include "platform/host/files.h"
#include "platform/shown_picture.h"

namespace tavro::platform {

std::vector<uint8_t> EncodePng(const ShownPicture& picture) {
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.indices.size() * 3);
    for (uint8_t index : picture.indices) {
        uint32_t colour = picture.colours[index];
        // PNG_FORMAT_RGB wants red first: 0x123456 is stored as 0x12, 0x34, 0x56.
        rgb.push_back(static_cast<uint8_t>(colour >> 16));
        rgb.push_back(static_cast<uint8_t>(colour >> 8));
        rgb.push_back(static_cast<uint8_t>(colour));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.size.width);
    image.height = static_cast<png_uint_32>(picture.size.height);
    image.format = PNG_FORMAT_RGB;
    const png_int_32 stride = picture.size.width * 3;
    // The first call only measures; the picture is encoded in memory so that the file is replaced whole.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> encoded(size);
    int ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), stride, nullptr);
    png_image_free(&image);
    if (!ok) return {};
    // The second call sets `size` to the bytes it wrote, so no spare bytes follow the picture.
    encoded.resize(size);
    return encoded;
}

bool WritePng(const ShownPicture& picture, const std::string& file) {
    const std::vector<uint8_t> encoded = EncodePng(picture);
    return !encoded.empty() && host::WriteFileAtomic(file, encoded);
}

}  // namespace tavro::platform

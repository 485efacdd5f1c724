/*
 * Reads, writes and crops pictures held as tightly packed 8-bit RGB rows, and checks them against
 * stored PNG files. ExpectGolden ties these together: in update mode it saves the picture and
 * compares nothing, otherwise it loads the golden file and requires identical bytes.
 */
#include "installer/golden_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace installer_test {

std::optional<Picture> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE below
    // depends on it.
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
    return p;
}

namespace {

bool UpdatingGoldens() {
    const char* update = std::getenv("TAVRO_UPDATE_GOLDEN");
    // Only the first character counts, so "10" also turns updating on; unset or empty leaves it
    // off.
    return update != nullptr && update[0] == '1';
}

bool WritePng(const fs::path& file, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

}  // namespace

Picture Crop(const Picture& p, int x, int y, int w, int h) {
    Picture out;
    out.width = w;
    out.height = h;
    for (int row = y; row < y + h; ++row) {
        // With width 4, x 1 and row 2 the offset is (2 * 4 + 1) * 3 = 27 bytes. Nothing is
        // clipped, so the rectangle must lie inside the picture.
        const auto start = p.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * p.width + x) * 3;
        out.rgb.insert(out.rgb.end(), start, start + static_cast<std::ptrdiff_t>(w) * 3);
    }
    return out;
}

void ExpectGolden(const Picture& taken, const std::string& golden, const std::string& context) {
    const fs::path goldenFile = fs::path(TAVRO_SOURCE_DIR) / "tests/installer/golden" / golden;
    if (UpdatingGoldens()) {
        fs::create_directories(goldenFile.parent_path());
        ASSERT_TRUE(WritePng(goldenFile, taken)) << goldenFile;
        return;
    }
    const std::optional<Picture> expected = ReadPng(goldenFile);
    // A failed ASSERT returns here, so expected is never dereferenced empty.
    ASSERT_TRUE(expected) << goldenFile;
    // Sizes are checked separately because 2x3 and 3x2 pictures both hold 18 bytes.
    EXPECT_EQ(taken.width, expected->width) << golden << " " << context;
    EXPECT_EQ(taken.height, expected->height) << golden << " " << context;
    EXPECT_TRUE(taken.rgb == expected->rgb) << context << ": the picture differs from " << goldenFile;
}

}  // namespace installer_test

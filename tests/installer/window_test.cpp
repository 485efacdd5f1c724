// The FLTK main form under a display, compared with golden pictures. TAVRO_UPDATE_GOLDEN=1 writes the
// pictures into tests/installer/golden/ instead of comparing.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "installer/installer_harness.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

std::optional<Picture> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
    return p;
}

void CheckMainForm(const char* golden, bool installed) {
    installer_test::Medium m;
    m.SetupIni("[GENERAL]\nDEFAULTDIR=Quorvane\n");
    if (installed) m.Write("win/VelE.ini", "[TAVRO]\nGAME=VELE\n");
    const fs::path shot = m.root() / "shot.png";
    const std::string cmd = "cd '" + m.root().string() + "' && '" + (m.med() / "gamesetup").string() +
                            "' --windir '" + m.win().string() + "' --screenshot '" + shot.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::optional<Picture> taken = ReadPng(shot);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->width, 458);
    EXPECT_EQ(taken->height, 280);
    const fs::path goldenFile = fs::path(TAVRO_SOURCE_DIR) / "tests/installer/golden" / golden;
    if (const char* update = std::getenv("TAVRO_UPDATE_GOLDEN"); update != nullptr && update[0] == '1') {
        fs::create_directories(goldenFile.parent_path());
        fs::copy_file(shot, goldenFile, fs::copy_options::overwrite_existing);
        return;
    }
    const std::optional<Picture> expected = ReadPng(goldenFile);
    ASSERT_TRUE(expected) << goldenFile;
    EXPECT_EQ(taken->width, expected->width);
    EXPECT_EQ(taken->height, expected->height);
    EXPECT_TRUE(taken->rgb == expected->rgb) << "the main form differs from " << goldenFile;
}

TEST(InstallerWindow, MainFormNotInstalled) {
    CheckMainForm("main_not_installed.png", false);
}

TEST(InstallerWindow, MainFormInstalled) {
    CheckMainForm("main_installed.png", true);
}

}  // namespace

// The developer's screen capture: a 640 x 400 8-bit BMP of the surface's shown rows with the target
// palette, numbered from KABE000.BMP in each run.

#include <gtest/gtest.h>

#include "engine/graphics/capture.h"
#include "engine/graphics/image_bmp.h"
#include "graphics/image_fixture.h"

namespace tavro::test {
namespace {

// Assembles four bytes lowest first. Each char becomes a uint8_t before widening, because a signed
// char of 0x80 or more would fill the higher bits with ones: 257078 is stored as 36 EC 03 00, and
// the EC needs this.
uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

class CaptureTest : public ImageFixture {
  protected:
    // The surface has 704 rows, more than the 400 the capture takes. Each pixel is its row number
    // plus i % 7, cut to a byte, so a shifted row or column gives different values.
    void SetUp() override {
        std::array<platform::RgbQuad, 256> colours{};
        engine_.screen.displaySurface = platform_.CreateSurface(kPitch, 704, colours);
        ASSERT_TRUE(engine_.screen.displaySurface);
        auto& pixels = engine_.screen.displaySurface->pixels;
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / kPitch + i % 7);
        // The first and third fields are i and 255 - i, which are equal for no i, so swapping blue
        // and red cannot go unnoticed.
        for (int i = 0; i < 256; ++i) {
            engine_.screen.targetPalette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2),
                                               static_cast<uint8_t>(255 - i), 0};
        }
    }
};

TEST_F(CaptureTest, WritesTheShownRowsBottomFirstWithTheTargetPalette) {
    // An older capture of 10 bytes is already there. The size check below shows that it is
    // replaced, not appended to or skipped for the next number.
    Put("KABE000.BMP", Bytes(10, 'x'));
    CaptureScreen(engine_);
    const std::string file = ReadFile(temp_ / "KABE000.BMP");
    ASSERT_EQ(file.size(), 257078u);
    // The size is 14 + 40 + 256 * 4 + 640 * 400 = 257078, with the pixels starting at 1078.
    const std::pair<std::size_t, uint32_t> fields32[] = {{2, 257078}, {10, 1078}, {14, 40},     {18, 640},
                                                         {22, 400},   {30, 0},    {34, 256000}, {38, 0},
                                                         {42, 0},     {46, 256},  {50, 0}};
    EXPECT_EQ(file.substr(0, 2), "BM");
    for (const auto& [at, value] : fields32) EXPECT_EQ(U32(file, at), value) << "offset " << at;
    EXPECT_EQ(U32(file, 6), 0u);
    EXPECT_EQ(U16(file, 26), 1);
    EXPECT_EQ(U16(file, 28), 8);
    for (int i : {0, 17, 255}) {
        EXPECT_EQ(static_cast<uint8_t>(file[54 + 4 * i]), engine_.screen.targetPalette[i].blue);
        EXPECT_EQ(static_cast<uint8_t>(file[56 + 4 * i]), engine_.screen.targetPalette[i].red);
    }
    const auto& pixels = engine_.screen.displaySurface->pixels;
    for (int row : {0, 1, 399}) {
        for (int x : {0, 5, 639}) {
            // File rows are 640 bytes apart and surface rows kPitch. Surface row 399 is at offset
            // 1078, row 0 at 1078 + 399 * 640 = 256438.
            EXPECT_EQ(static_cast<uint8_t>(file[1078 + static_cast<std::size_t>(399 - row) * 640 + x]),
                      pixels[static_cast<std::size_t>(row) * kPitch + x]);
        }
    }
    EXPECT_EQ(engine_.screen.captureCounter, 1);
    EXPECT_EQ(engine_.shell.screenshotTaken, 1);

    // The engine reads its own capture back as the picture it shows.
    const Bytes bytes(file.begin(), file.end());
    const BmpInfo info = ReadBmpInfo(bytes);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 400);
}

TEST_F(CaptureTest, NumbersFollowOnInTheRun) {
    CaptureScreen(engine_);
    CaptureScreen(engine_);
    EXPECT_TRUE(std::filesystem::exists(temp_ / "KABE000.BMP"));
    EXPECT_TRUE(std::filesystem::exists(temp_ / "KABE001.BMP"));
    // The counter holds the next number to use, so it is 2 after files 000 and 001.
    EXPECT_EQ(engine_.screen.captureCounter, 2);
}

TEST_F(CaptureTest, NeverWritesThroughALink) {
    // A link in the capture's place, to a file outside the game folder, is left as it is, and so is the
    // file it points to; the player hears why there is no capture.
    TempDir outside;
    WriteFile(outside / "precious.bmp", "keep me");
    std::filesystem::create_symlink(outside / "precious.bmp", temp_ / "KABE000.BMP");
    testing::internal::CaptureStderr();
    CaptureScreen(engine_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(outside / "precious.bmp"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(temp_ / "KABE000.BMP"));
    EXPECT_NE(err.find("cannot write the screen capture KABE000.BMP"), std::string::npos) << err;
    EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
    // The next capture takes the next number, as it did when a write failed.
    CaptureScreen(engine_);
    EXPECT_EQ(ReadFile(temp_ / "KABE001.BMP").size(), 257078u);
}

}  // namespace
}  // namespace tavro::test

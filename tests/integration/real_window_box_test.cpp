// The engine's message boxes on a real display (Xvfb in CI): a box with Japanese text, shown before the
// main window exists, is drawn with the engine's own face exactly as the box renderer draws it, and is
// answered from the keyboard.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/font_resolver.h"
#include "platform/host/cp932.h"
#include "platform/sdl/sdl_own_box.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

// The pixels (0x00RRGGBB) of a binary PPM file that ImageMagick wrote.
std::vector<uint32_t> ReadPpm(const std::filesystem::path& file, platform::Size* size) {
    const std::string bytes = ReadFile(file);
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> size->width >> size->height >> maximum;
    in.get();
    const std::size_t sampleBytes = maximum == 255 ? 1 : maximum == 65535 ? 2 : 0;
    if (magic != "P6" || size->width <= 0 || size->height <= 0 || sampleBytes == 0) return {};
    const auto start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(size->width) * size->height;
    if (bytes.size() < start + count * 3 * sampleBytes) return {};
    std::vector<uint32_t> pixels(count);
    const auto* samples = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t rgb = 0;
        for (std::size_t c = 0; c < 3; ++c) rgb = (rgb << 8) | samples[(i * 3 + c) * sampleBytes];
        pixels[i] = rgb;
    }
    return pixels;
}

TEST(RealWindow, JapaneseBoxIsDrawnWithTheEnginesFaceAndAnsweredFromTheKeyboard) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (std::system("command -v xwininfo >/dev/null && command -v import >/dev/null && "
                    "command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "xwininfo, import or xdotool missing";
    }
    // A game directory without the archive: the first file the engine opens through it is not there.
    TempDir dir;
    std::filesystem::create_directories(dir / "win");
    std::filesystem::create_directories(dir / "game");
    WriteFile(dir / "win" / "VELE.INI", "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nAngou=0\r\nTitle=BoxTest\r\n");
    const auto trace = dir / "trace.jsonl";
    const auto shot = dir / "box.ppm";
    const std::string engine = std::string(TAVRO_BINARY_DIR) + "/tavro";
    // Each box the run shows (the archive's, then the fatal ones after it) is answered with Return, typed
    // to whatever window has the keyboard (the box takes it when it comes up); the first is photographed
    // before.
    const std::string script =
        "cd '" + (dir / "game").string() + "' && ('" + engine + "' --windir '" + (dir / "win").string() +
        "' --scale 1 --trace '" + trace.string() +
        "' & pid=$!; shot=0; "
        "for i in $(seq 1 100); do "
        "  if xwininfo -name TAVRO >/dev/null 2>&1; then "
        "    sleep 0.3; "
        "    if [ $shot = 0 ]; then xwininfo -name TAVRO; import -window root -depth 8 '" +
        shot.string() +
        "'; shot=1; fi; "
        "    xdotool key Return; "
        "    sleep 0.3; "
        "  fi; "
        "  kill -0 $pid 2>/dev/null || break; sleep 0.1; "
        "done; kill $pid 2>/dev/null; wait $pid; echo exit=$?)";
    const std::string out = Capture(script);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m,
        std::regex(
            R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+)[\s\S]*?Width: (\d+)\s+Height: (\d+))")))
        << out;
    const platform::Point at{std::stoi(m[1]), std::stoi(m[2])};
    const platform::Size shown{std::stoi(m[3]), std::stoi(m[4])};

    // What the box renderer draws for that text with the engine's face.
    platform::FontDesc desc;
    desc.faceName = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";  // ＭＳ 明朝
    std::unique_ptr<platform::Font> font = platform::fonts::OpenFont(desc, {});
    const std::string text = "DLib:Cannot Open ????.LST\x81\x44";
    const platform::sdl::MessageBoxPlan plan =
        platform::sdl::PlanMessageBox(platform::MB_ICONEXCLAMATION | platform::MB_OK);
    const platform::sdl::OwnBoxLayout layout = platform::sdl::LayoutOwnBox(text, "TAVRO", plan, font.get());
    const std::vector<uint32_t> expected =
        platform::sdl::RenderOwnBox(layout, plan, platform::sdl::StartOwnBox(plan), font.get());
    ASSERT_EQ(shown.width, layout.size.width);
    ASSERT_EQ(shown.height, layout.size.height);

    platform::Size size;
    const std::vector<uint32_t> screen = ReadPpm(shot, &size);
    ASSERT_FALSE(screen.empty());
    int wrong = 0;
    for (int32_t y = 0; y < shown.height; ++y) {
        for (int32_t x = 0; x < shown.width; ++x) {
            const int32_t sx = at.x + x;
            const int32_t sy = at.y + y;
            if (sx < 0 || sy < 0 || sx >= size.width || sy >= size.height) {
                ++wrong;
                continue;
            }
            if (screen[static_cast<std::size_t>(sy) * size.width + sx] !=
                expected[static_cast<std::size_t>(y) * shown.width + x])
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);

    // The box was answered by the key, and the engine went on to its end.
    const std::vector<std::string> boxes = EventsOf(ReadLines(trace), "msgbox");
    ASSERT_FALSE(boxes.empty()) << out;
    EXPECT_NE(boxes[0].find("\"text\":\"" + host::Cp932ToUtf8(text) + "\""), std::string::npos) << boxes[0];
    for (const std::string& box : boxes) EXPECT_NE(box.find("\"answer\":\"ok\""), std::string::npos) << box;
    EXPECT_EQ(EventsOf(ReadLines(trace), "exit").size(), 1u) << out;
}

}  // namespace
}  // namespace tavro::test

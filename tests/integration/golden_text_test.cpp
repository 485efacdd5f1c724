// Golden screens of typed text in the fonts the engine picks for the configured faces: Japanese text in
// the 16-dot Mincho with half-width letters and katakana, colours, numbers (negative too), a tab, external
// glyphs and one redefined by the script; English text in the Helvetica-like face with word wrap, an
// inserted name that indents the lines after it, and a page break that clears the window only after the
// advance input, with the key-wait marker shown while it waits.

#include <gtest/gtest.h>

#include <string>

#include "integration/golden_screen.h"

using namespace std::string_literals;

namespace tavro::test::golden {
namespace {

Bytes Backdrop() {
    Bytes pixels(640 * 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            pixels[static_cast<std::size_t>(y) * 640 + x] =
                static_cast<uint8_t>(16 * (6 + y / 100) + 1 + x / 64);
        }
    }
    return pixels;
}

// An external-glyph file with a ring in bank 0 glyph 1 (EB9F) and a cross in bank 1 glyph 1 (EC40).
std::string GaijiFile() {
    std::string table(7168, '\0');
    for (int row = 0; row < 16; ++row) {
        const uint16_t ring = row == 0 || row == 15 ? 0xFFFF : 0x8001;
        const uint16_t cross = static_cast<uint16_t>((0x8000 >> row) | (1 << row));
        table[static_cast<std::size_t>(2 + row * 32)] = static_cast<char>(ring >> 8);
        table[static_cast<std::size_t>(3 + row * 32)] = static_cast<char>(ring & 0xFF);
        table[static_cast<std::size_t>(3072 + 2 + row * 32)] = static_cast<char>(cross >> 8);
        table[static_cast<std::size_t>(3072 + 3 + row * 32)] = static_cast<char>(cross & 0xFF);
    }
    return table;
}

// The start-up palette: the sixteen text colours of the old PC displays, from black to white, and the
// picture's banks as the backdrop gives them.
std::string StartupPalette() {
    static constexpr uint32_t kTextColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    std::vector<uint32_t> colours(256);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = BankColour(i);
        colours[static_cast<std::size_t>(i)] = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    }
    for (int k = 0; k < 16; ++k) colours[static_cast<std::size_t>(16 + k)] = kTextColours[k];
    return PaletteBmp(colours);
}

std::string Config(const SampleGame& game, int moji, int wrap) {
    return "[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nMoji=" + std::to_string(moji) +
           "\r\nWrap=" + std::to_string(wrap) +
           "\r\nAngou=0\r\nSaveDir=" + (game.gameDir() / "save").string() + "/\r\n";
}

TEST(GoldenScreen, JapaneseText) {
    Script s;
    s(Op::LoadImage, {0, 0, 2, 0, s.Name("back.bmp"), 0, 0});
    s.Set(1026, 20);
    s.Set(100, 0);
    s(Op::SetTextSpeed, {100});
    s(Op::OpenWindow, {0, 1, 1, 38, 12, 0});
    // 吾輩は猫である。 / 名前は (colour 12) まだ無い。 / ABC abc 123 ｱｲｳ ¥ / a tab, the external glyphs,
    // a redefined one / a number.
    const std::string text =
        "\x8c\xe1\x94\x79\x82\xcd\x94\x4c\x82\xc5\x82\xa0\x82\xe9\x81\x42\x0d"
        "\x03\x0c\x96\xbc\x91\x4f\x82\xcd\x03\x0f\x82\xdc\x82\xbe\x96\xb3\x82\xa2\x81\x42\x0d"
        "ABC abc 123 \xb1\xb2\xb3 \x5c\x0d"
        "\x09\xeb\x9f\xec\x40\xec\x41\x0d"
        "\x05\x65\x09\x05\x66"s;
    const int textAt = s.Text(text);
    // Glyph EC41 (JIS 7722) becomes a checkerboard.
    std::string checker;
    for (int row = 0; row < 16; ++row) checker += row % 2 ? "\x55\x55"s : "\xaa\xaa"s;
    const int glyphAt = s.Text(checker);
    s(Op::DefineGlyph, {0x7722, glyphAt});
    s.Set(101, 42);
    s.Set(102, -1);
    s(Op::ShowText, {0, textAt});
    s(Op::OpenWindow, {1, 1, 15, 20, 5, 0});
    s(Op::ShowNumber, {1, 102});
    s(Op::End);

    SampleGame game(s.Words());
    game.SetConfig(Config(game, 0, 0));
    Place(game, "back.bmp", BmpFile(640, 400, Backdrop(), BankColour, true));
    Place(game, "gaiji.G", GaijiFile());
    Place(game, "palbase.bmp", StartupPalette());
    ExpectGoldenScreen("text_japanese", RunAndDump(game, "text_japanese"));
}

TEST(GoldenScreen, EnglishTextWrapsAndBreaksPages) {
    Script s;
    s(Op::LoadImage, {0, 0, 2, 0, s.Name("back.bmp"), 0, 0});
    s.Set(1026, 24);
    s.Set(100, 0);
    s(Op::SetTextSpeed, {100});
    s(Op::AppendText, {0, s.Text("Alexandra")});
    s(Op::OpenWindow, {0, 2, 2, 30, 7, 0});
    // The name starts at the margin and the rest of its paragraph hangs from its width; a new paragraph
    // starts without the indent; the window fills up and breaks its page at a space.
    const std::string text =
        "\x04\x00: \"I have walked the whole length of the long gallery twice, and the portraits watch "
        "me every step of the way.\"\x00"s;
    const std::string more =
        "Nobody answered her. The candles flickered in the draught from the open door, and somewhere far "
        "below, a clock began to strike the hour, slowly, as if it were tired of counting."s;
    s(Op::ShowText, {0, s.Text(text)});
    s(Op::ShowText, {0, s.Text("\x0d\x0d" + more)});
    s(Op::End);

    SampleGame game(s.Words());
    game.SetConfig(Config(game, 1, 1));
    Place(game, "back.bmp", BmpFile(640, 400, Backdrop(), BankColour, true));
    Place(game, "palbase.bmp", StartupPalette());
    // The page is full and waits, with the marker cycling; the advance input clears it.
    Place(game, "input.txt", "1500 dump waiting.bmp\n2000 lbutton down\n2050 lbutton up\n");
    const auto dump = RunAndDump(game, "text_english", {"--input", (game.gameDir() / "input.txt").string()});
    ExpectGoldenScreen("text_english_waiting", game.gameDir() / "waiting.bmp");
    ExpectGoldenScreen("text_english", dump);
}

// The page toggle: at the wait the cancel input shows page 1, behind the text, and the advance input
// brings page 0 back and lets the text go on.
TEST(GoldenScreen, PageToggleWaitShowsThePageBehind) {
    Script s;
    s(Op::LoadImage, {0, 0, 2, 0, s.Name("back.bmp"), 0, 0});
    s(Op::LoadImage, {0, 0, 2, 1, s.Name("behind.bmp"), 0, 0});
    s.Set(1026, 24);
    s.Set(100, 0);
    s(Op::SetTextSpeed, {100});
    s(Op::OpenWindow, {0, 2, 16, 36, 6, 0});
    s(Op::ShowText, {0, s.Text("\x0f\x02Look behind you.\x02 Nothing there.")});
    s(Op::End);

    SampleGame game(s.Words());
    game.SetConfig(Config(game, 1, 0));
    Place(game, "back.bmp", BmpFile(640, 400, Backdrop(), BankColour, true));
    Bytes behind = Backdrop();
    for (std::size_t i = 0; i < behind.size(); ++i) behind[i] = static_cast<uint8_t>(behind[i] + 64);
    Place(game, "behind.bmp", BmpFile(640, 400, behind, BankColour, true));
    Place(game, "palbase.bmp", StartupPalette());
    Place(game, "input.txt",
          "500 rbutton down\n520 rbutton up\n600 dump behind.bmp\n"
          "800 rbutton down\n820 rbutton up\n900 rbutton down\n920 rbutton up\n"
          "1000 lbutton down\n1020 lbutton up\n");
    const auto dump = RunAndDump(game, "text_toggle", {"--input", (game.gameDir() / "input.txt").string()});
    ExpectGoldenScreen("text_toggle_behind", game.gameDir() / "behind.bmp");
    ExpectGoldenScreen("text_toggle", dump);
}

}  // namespace
}  // namespace tavro::test::golden

// The demo game translated through a PO file made from its own scripts: the template gives the same
// scripts back, and three translated lines give scripts that run with the new text on screen and two
// problems told on their lines. The PO is made here from whatever the demo's texts are now, so the test
// follows changes to them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_game.h"
#include "support/test_support.h"
#include "tools/script/po.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;
using tools::ApplyPo;
using tools::ApplyReport;
using tools::LoadedScript;
using tools::ScriptText;

// The tests only read from this built folder; everything they write goes into a temporary
// directory, so neither the packed game nor its stage is changed.
const fs::path kGame = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
// The scripts of both story editions are loaded, put into the template and compared byte for byte,
// although only story_e.dsd is later replaced and played.
const std::vector<std::string> kScripts = {"begin.dsd", "lib.dsd", "story_e.dsd", "story_j.dsd",
                                           "ending.dsd"};

// Escapes a text for a quoted PO string: a"b\c becomes a\"b\\c. All other bytes pass unchanged, so
// UTF-8 sequences stay whole.
std::string Quoted(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// Works on its own copy of the PO, so the fixture's template stays untranslated. The context must
// exist and its msgstr must still be empty: the search runs forward from the msgctxt and would
// otherwise stop at a later entry. The 9 is the length of msgstr "" with its two quotes.
std::string Translate(std::string po, const std::string& context, const std::string& msgstr) {
    std::size_t str = po.find("msgstr \"\"", po.find("msgctxt \"" + context + "\""));
    return po.replace(str, 9, "msgstr \"" + Quoted(msgstr) + "\"");
}

int LineOf(const std::string& po, const std::string& context) {
    std::size_t at = po.find("msgstr", po.find("msgctxt \"" + context + "\""));
    return 1 + static_cast<int>(std::count(po.begin(), po.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The palette indices of an 8-bit BMP as --dump-screen writes it, top row first.
std::vector<uint8_t> Pixels(const fs::path& bmp, int& width, int& height) {
    std::string file = ReadFile(bmp);
    // Reads a little-endian number. The casts to uint8_t keep bytes from 0x80 up from being
    // sign-extended, and the top byte is widened before its shift so that it cannot overflow an
    // int.
    auto u32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) |
                                     static_cast<uint8_t>(file[at + 1]) << 8 |
                                     static_cast<uint8_t>(file[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
    };
    // The file header (14 bytes) and the info header (40 bytes) must be there before any field is
    // read. A shorter file leaves width and height as the caller set them.
    if (file.size() < 54) return {};
    width = static_cast<int>(u32(18));
    height = static_cast<int>(u32(22));
    const std::size_t offset = u32(10);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width * height));
    if (file.size() < offset + pixels.size()) return {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP rows are stored bottom up: in a picture 400 high, row 0 comes from file row 399.
            // Rows are taken as exactly width bytes long, which holds for 640 because it is a
            // multiple of 4 and needs no padding.
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<uint8_t>(file[offset + static_cast<std::size_t>((height - 1 - y) * width + x)]);
        }
    }
    return pixels;
}

class DemoTranslation : public testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on loaded
    // scripts and a written template.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kGame / "stage" / "story_e.dsd"))
            << "the demo game is not built (target demo_game)";
        for (const std::string& name : kScripts) paths_.push_back((kGame / "stage" / name).string());
        settings_ = tools::ReadTextSettings((kGame / "win-VELE" / "VELE.INI").string(), "", error_).value();
        std::vector<std::string> errors;
        scripts_ = tools::LoadScripts(paths_, settings_, errors).value();
        ASSERT_TRUE(tools::WritePoTemplate(scripts_, (dir_ / "demo.pot").string(), error_)) << error_;
        pot_ = ReadFile(dir_ / "demo.pot");
    }

    // Relies on story_e.dsd being among the loaded scripts. The result refers into scripts_, so
    // pointers to its texts stay valid only while that vector is left alone.
    const LoadedScript& Story() const {
        return *std::find_if(scripts_.begin(), scripts_.end(),
                             [](const LoadedScript& s) { return s.name == "story_e.dsd"; });
    }

    // Plays the English edition with the stage's files and `story` in place of story_e.dsd until the
    // first choice stands on the screen; returns the picture.
    fs::path Play(const std::string& name, const fs::path& story) {
        // Each call needs a name of its own, because copying VELE.INI into a folder that already
        // holds one would fail.
        const fs::path root = dir_ / name;
        fs::create_directories(root / "game" / "save");
        fs::create_directories(root / "win");
        fs::copy(kGame / "stage", root / "stage", fs::copy_options::recursive);
        // The stage copied just before already holds a story_e.dsd, so the copy must be allowed to
        // overwrite it, and this must happen before packing.
        fs::copy_file(story, root / "stage" / "story_e.dsd", fs::copy_options::overwrite_existing);
        std::string pack = "'" + std::string(TAVRO_BINARY_DIR) + "/tavro-archive' pack --output '" +
                           (root / "game").string() + "' '" + (root / "stage").string() + "' >/dev/null";
        EXPECT_EQ(std::system(pack.c_str()), 0);
        fs::copy_file(kGame / "win-VELE" / "VELE.INI", root / "win" / "VELE.INI");
        for (const auto& entry : fs::directory_iterator(kGame)) {
            const std::string file = entry.path().filename().string();
            if (file.ends_with(".wav") || file.ends_with(".mid"))
                fs::copy_file(entry.path(), root / "game" / file);
        }
        WriteFile(root / "input.txt", "0 caps on\n");
        const fs::path shot = root / "screen.bmp";
        EXPECT_EQ(
            RunEngineMain({"--headless", "--windir", (root / "win").string(), "--input",
                           (root / "input.txt").string(), "--until", "1500", "--dump-screen", shot.string()},
                          root / "game"),
            0);
        return shot;
    }

    TempDir dir_;
    std::vector<std::string> paths_;
    tools::TextSettings settings_;
    std::vector<LoadedScript> scripts_;
    std::string pot_;
    std::string error_;
};

TEST_F(DemoTranslation, TheTemplateGivesByteIdenticalScripts) {
    // Without this check, a template that lacked the story's texts could still give identical
    // scripts.
    EXPECT_NE(pot_.find("msgctxt \"story_e.dsd:"), std::string::npos);
    ApplyReport report = ApplyPo(scripts_, (dir_ / "demo.pot").string(), settings_, (dir_ / "out").string());
    // The message is evaluated only on failure, when the list is not empty, so front() has an
    // element to return.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    for (const std::string& name : kScripts) {
        EXPECT_EQ(ReadFile(dir_ / "out" / name), ReadFile(kGame / "stage" / name)) << name;
    }
}

TEST_F(DemoTranslation, ThreeTranslatedLinesShowTheNewTextAndTellTwoProblems) {
    const LoadedScript& story = Story();
    // The title: the first text of the first window the story types into before anything else; a text with
    // a code to lose; any other text for a character Shift-JIS lacks.
    const ScriptText* title = nullptr;
    const ScriptText* coded = nullptr;
    const ScriptText* other = nullptr;
    // Each text fills at most one role, in the order title, coded, other, so the three
    // translations never land on the same entry. The third must also contain a brace; a later text
    // with {page} can serve once the coded one is chosen.
    for (const ScriptText& text : story.texts) {
        if (title == nullptr && !text.windows.empty() && !text.areas.empty()) {
            title = &text;
        } else if (coded == nullptr && text.source.find("{page}") != std::string::npos) {
            coded = &text;
        } else if (other == nullptr && text.source.find('{') != std::string::npos) {
            other = &text;
        }
    }
    ASSERT_TRUE(title != nullptr && coded != nullptr && other != nullptr);
    const std::string longer = title->source + " and the long night that the lamp kept watch over";
    std::string po = Translate(pot_, title->context, longer);
    std::string lost = coded->source;
    // The 6 is the length of {page}. Only its first occurrence goes, which is enough to make the
    // codes differ from the source.
    lost.erase(lost.find("{page}"), 6);
    po = Translate(po, coded->context, lost);
    po = Translate(po, other->context, other->source + " \xe2\x98\x83");  // ☃
    WriteFile(dir_ / "demo.po", po);

    ApplyReport report = ApplyPo(scripts_, (dir_ / "demo.po").string(), settings_, (dir_ / "out").string());
    // Stops the test on any other count, since the messages below index both problems.
    ASSERT_EQ(report.problems.size(), 2u);
    const std::string poPath = (dir_ / "demo.po").string();
    // The line numbers are taken from the finished PO that was written to disk, the same text
    // ApplyPo read.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {poPath + ":" + std::to_string(LineOf(po, coded->context)) + ": error: ", "lacks {page}"},
        {poPath + ":" + std::to_string(LineOf(po, other->context)) + ": error: ", "U+2603"},
    };
    for (const auto& [start, message] : expected) {
        EXPECT_TRUE(std::any_of(report.problems.begin(), report.problems.end(),
                                [&](const std::string& p) {
                                    // Finding the start at position 0 makes this a prefix test;
                                    // the message may stand anywhere after it, and the order of
                                    // the two problems does not matter.
                                    return p.rfind(start, 0) == 0 && p.find(message) != std::string::npos;
                                }))
            << start << "... " << message << "\n"
            << report.problems[0] << "\n"
            << report.problems[1];
    }
    // Only the title counts as translated; the two entries with problems do not.
    EXPECT_EQ(report.translated, 1);
    EXPECT_GT(ReadFile(dir_ / "out" / "story_e.dsd").size(),
              ReadFile(kGame / "stage" / "story_e.dsd").size());

    // The title's window is the one the story opens for it; the two pictures differ there and nowhere else.
    int w = 0;
    int h = 0;
    int w2 = 0;
    int h2 = 0;
    std::vector<uint8_t> before = Pixels(Play("original", kGame / "stage" / "story_e.dsd"), w, h);
    std::vector<uint8_t> after = Pixels(Play("translated", dir_ / "out" / "story_e.dsd"), w2, h2);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    ASSERT_EQ(before.size(), after.size());
    const int window = title->windows.front();
    int left = 0, top = 0, right = 0, bottom = 0;
    // The last matching command before the title's address wins, so a window opened again counts
    // with its latest place. The low three bits of the first operand select the window, and the
    // next four are scaled by 16 to pixels: 2, 3, 10, 4 give left 32, top 48, right 192, bottom
    // 112.
    for (const tools::DisassembledItem& item : story.listing.items) {
        if (item.kind == tools::DisassembledItem::Kind::kCommand && item.code == 3 &&
            item.operands.size() >= 5 && (item.operands[0] & 7) == window && item.address < title->address) {
            left = item.operands[1] * 16;
            top = item.operands[2] * 16;
            right = left + item.operands[3] * 16;
            bottom = top + item.operands[4] * 16;
        }
    }
    // The edges all stay 0 when no command matched, and this stops the test then.
    ASSERT_GT(right, left);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Palette indices are compared, not colours. The right and bottom edges are exclusive,
            // so a pixel at x equal to right counts as outside.
            if (before[static_cast<std::size_t>(y * w + x)] == after[static_cast<std::size_t>(y * w + x)])
                continue;
            (x >= left && x < right && y >= top && y < bottom ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 200) << "the translated title is not on the screen";
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace tavro::test

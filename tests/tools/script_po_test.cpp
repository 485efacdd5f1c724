// Translation through PO files: the template made from compiled scripts, and translated scripts made
// from a PO file, with every problem told on the PO file's line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/script/assembler.h"
#include "tools/script/po.h"
#include "tools/script/text_fit.h"

namespace tavro::tools {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Takes small scripts through the whole translation round: assemble, load, write a PO template,
// fill in entries, apply the PO file and compare the scripts that come out. Script, Load,
// Template, Translate and Apply are the steps of that path in order, and Out reads the result.
// They share one temporary folder with fixed names for the template, the PO file and the output
// folder, so a result has to be read before the next Apply. The checks rest on exact byte offsets,
// because entries are named by where their text lies in the compiled script. The last tests
// measure text against a window's area and load scripts that cannot be read.
class PoTest : public testing::Test {
  protected:
    // Assembles `source` into `name` in the temporary folder (scrambled, as the engine's default).
    std::string Script(const std::string& name, const std::string& source) {
        AssembleResult result = Assemble(source, name + ".s");
        // errors.front() may be evaluated only after a failure, hence the inner condition. EXPECT
        // is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : FormatDiagnostic(result.errors.front()));
        fs::path path = dir_ / name;
        // The iterator pair carries the zero bytes of the compiled script into the string; a C
        // string would end at the first one.
        WriteFile(path, std::string(result.bytes.begin(), result.bytes.end()));
        return path.string();
    }

    std::vector<LoadedScript> Load(const std::vector<std::string>& paths, const TextSettings& settings = {}) {
        std::vector<std::string> errors;
        auto scripts = LoadScripts(paths, settings, errors);
        EXPECT_TRUE(scripts.has_value()) << (errors.empty() ? "" : errors.front());
        // After a failed load the test goes on with an empty list, so a caller that indexes the
        // result checks its size first.
        return scripts.value_or(std::vector<LoadedScript>{});
    }

    std::string Template(const std::vector<LoadedScript>& scripts) {
        std::string error;
        fs::path pot = dir_ / "t.pot";
        EXPECT_TRUE(WritePoTemplate(scripts, pot.string(), error)) << error;
        return ReadFile(pot);
    }

    // The template with `msgstr` filled in for the entry of `context`.
    static std::string Translate(std::string po, const std::string& context, const std::string& msgstr) {
        std::size_t at = po.find("msgctxt \"" + context + "\"");
        EXPECT_NE(at, std::string::npos) << context;
        if (at == std::string::npos) return po;
        // Finds the first empty msgstr after the context. The entry must still be untranslated, or
        // the search runs on into a later entry and fills that one.
        std::size_t str = po.find("msgstr \"\"", at);
        std::string quoted;
        for (char c : msgstr) {
            // PO strings escape quotes and backslashes with a backslash, so msgstr is given here
            // as the plain text meant.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        // 9 is the length of msgstr, a space and the two quotes.
        return po.replace(str, 9, "msgstr \"" + quoted + "\"");
    }

    // The line of the msgstr of `context`.
    static int LineOf(const std::string& po, const std::string& context) {
        // The context must be in po, since the position found is used as an offset without a
        // check. Lines count from 1, hence the newlines before it plus one.
        std::size_t at = po.find("msgstr", po.find("msgctxt \"" + context + "\""));
        return 1 +
               static_cast<int>(std::count(po.begin(), po.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }

    ApplyReport Apply(const std::vector<LoadedScript>& scripts, const std::string& po,
                      const TextSettings& settings = {}) {
        WriteFile(dir_ / "t.po", po);
        return ApplyPo(scripts, (dir_ / "t.po").string(), settings, (dir_ / "out").string());
    }

    std::string Out(const std::string& name) { return ReadFile(dir_ / "out" / name); }

    TempDir dir_;
};

// The commands take 14, 6, 6, 6, 4 and 2 bytes, so greeting starts at 38, or 0x26. Its text takes
// 22 bytes with its codes and end, which puts suffix at 0x3C. The tests name their entries T_0026
// and T_003C after these offsets, so a change to a command or to the first text changes those
// names too.
constexpr const char* kStory =
    "start:\n"
    "    OpenWindow 0, 2, 16, 12, 4, 1\n"
    "    ShowText 0, greeting\n"
    "    AppendText S[2], suffix\n"
    "    CompareVarImm V[1], 0\n"
    "    JumpEqual start\n"
    "    End\n"
    "greeting:\n"
    "    .text \"Hello {insert S[0]}, {colour 12}welcome.{wait}\"\n"
    "suffix:\n"
    "    .text \"-san\"\n";

TEST_F(PoTest, TemplateHoldsEveryTextWithItsWindowAndCodesAndPassesMsgfmt) {
    auto scripts = Load({Script("a.dsd", kStory)});
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_EQ(scripts[0].texts.size(), 2u);
    std::string pot = Template(scripts);
    EXPECT_NE(pot.find("msgctxt \"a.dsd:T_0026\"\nmsgid \"Hello {insert S[0]}, {colour 12}welcome.{wait}\""),
              std::string::npos)
        << pot;
    // The window is 12 units of 16 pixels wide, 192 in all; the area for text is 32 pixels
    // narrower.
    EXPECT_NE(pot.find("#. Shown in message window 0; text area width: 160 pixels\n"), std::string::npos);
    EXPECT_NE(pot.find("#. Keep these codes: {insert S[0]} {colour 12} {wait}\n"), std::string::npos);
    EXPECT_NE(pot.find("#. Stored in string slot S[2]"), std::string::npos);
    EXPECT_NE(pot.find("#. Face: unknown\n"), std::string::npos);
    EXPECT_NE(pot.find("#: a.dsd.src:"), std::string::npos);
    // Needs gettext's msgfmt on the PATH; without it the shell's status is not zero and the test
    // fails.
    std::string check = "msgfmt --check -o /dev/null '" + (dir_ / "t.pot").string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(PoTest, TemplateGivesTheSameBytesAndATranslationMovesTheReferences) {
    std::string path = Script("a.dsd", kStory);
    auto scripts = Load({path});
    std::string pot = Template(scripts);
    // With no msgstr filled in, each text falls back to its original, so the output must match the
    // input byte for byte.
    ApplyReport same = Apply(scripts, pot);
    EXPECT_TRUE(same.problems.empty()) << same.problems.front();
    EXPECT_EQ(Out("a.dsd"), ReadFile(path));

    std::string po =
        Translate(pot, "a.dsd:T_0026", "Bonjour {insert S[0]}, {colour 12}et bienvenue \"ici\".{wait}");
    ApplyReport translated = Apply(scripts, po);
    EXPECT_TRUE(translated.problems.empty()) << translated.problems.front();
    EXPECT_EQ(translated.translated, 1);
    const std::string original = "Hello {insert S[0]}, {colour 12}welcome.{wait}";
    // The expected bytes come from assembling the story with the new text in its source. That text
    // is 13 bytes longer, so suffix moves and the operand of AppendText must follow it; a text
    // swapped in without mending that reference would differ here. The quotes are escaped for the
    // assembler, as Translate escapes them for PO.
    AssembleResult expected = Assemble(
        std::string(kStory).replace(std::string(kStory).find(original), original.size(),
                                    "Bonjour {insert S[0]}, {colour 12}et bienvenue \\\"ici\\\".{wait}"),
        "b.s");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(Out("a.dsd"), std::string(expected.bytes.begin(), expected.bytes.end()));
}

TEST_F(PoTest, RefusedEntriesAreToldOnTheirLinesAndKeepTheOriginal) {
    std::string path = Script("a.dsd", kStory);
    auto scripts = Load({path});
    std::string pot = Template(scripts);
    struct Case {
        std::string context;
        std::string msgstr;
        std::string message;
    };
    // One entry is spoilt at a time: a code lost, a code doubled, a character Shift-JIS cannot
    // express, a value too large for a byte (0x1FF is 511) and 90 characters for a slot that holds
    // 79.
    const std::vector<Case> cases = {
        {"a.dsd:T_0026", "Hello {insert S[0]}, welcome.{wait}", "lacks {colour 12}"},
        {"a.dsd:T_0026", "Hello {insert S[0]}, {colour 12}welcome.{wait}{wait}", "has the extra {wait}"},
        {"a.dsd:T_0026", "Hello {insert S[0]}, {colour 12}welcome ☃.{wait}",
         "'☃' (U+2603) has no Shift-JIS form"},
        {"a.dsd:T_0026", "Hello {insert S[0]}, {colour 12}{0x1FF}.{wait}", "cannot be assembled"},
        {"a.dsd:T_003C", std::string(90, 'x'), "a string slot holds 79"},
    };
    for (const Case& c : cases) {
        std::string po = Translate(pot, c.context, c.msgstr);
        ApplyReport report = Apply(scripts, po);
        ASSERT_EQ(report.problems.size(), 1u) << c.msgstr;
        EXPECT_FALSE(report.fatal);
        // The problem is placed on the msgstr line, where the translator has to edit, not on the
        // msgctxt line that opens the entry.
        std::string line = "t.po:" + std::to_string(LineOf(po, c.context)) + ": error: ";
        EXPECT_NE(report.problems[0].find(line), std::string::npos) << report.problems[0];
        EXPECT_NE(report.problems[0].find(c.message), std::string::npos) << report.problems[0];
        // A refused entry is not fatal: the script is still written, with its original text.
        EXPECT_EQ(Out("a.dsd"), ReadFile(path)) << c.msgstr;
    }
}

TEST_F(PoTest, ASourceMapNamesTheEntriesByTheTextsLabels) {
    std::string path = Script("a.dsd", kStory);
    std::filesystem::create_directories(dir_ / "maps");
    // The offsets must be those at which the two texts of kStory really lie, for they tie a label
    // to its text.
    WriteFile(dir_ / "maps" / "a.dsd.srcmap",
              "script a.dsd\nbuffer 0\nlabel 0x0026 greeting\nlabel 0x003C suffix\n");
    std::vector<std::string> errors;
    auto named = LoadScripts({path}, {}, errors, (dir_ / "maps").string());
    ASSERT_TRUE(named);
    ASSERT_EQ(named->front().texts.size(), 2u);
    EXPECT_EQ(named->front().texts[0].context, "a.dsd:greeting");
    std::string po = Translate(Template(*named), "a.dsd:suffix", "-kun");
    EXPECT_TRUE(Apply(*named, po).problems.empty());
    // An entry named by its offset still finds the text; one named by a label needs the map.
    EXPECT_TRUE(Apply(*named, Translate(Template(Load({path})), "a.dsd:T_003C", "-kun")).problems.empty());
    // Without the map nothing ties the label suffix to an offset, and the second problem tells
    // which folder to give.
    ApplyReport unnamed = Apply(Load({path}), po);
    ASSERT_EQ(unnamed.problems.size(), 2u);
    EXPECT_NE(unnamed.problems[1].find("give the folder of a.dsd.srcmap with --source-maps"),
              std::string::npos)
        << unnamed.problems[1];
}

TEST_F(PoTest, FuzzyAndUntranslatedEntriesKeepTheOriginal) {
    std::string path = Script("a.dsd", kStory);
    auto scripts = Load({path});
    std::string po = Translate(Template(scripts), "a.dsd:T_003C", "-kun");
    // Replacing zero characters inserts the flag line in front of the entry. The translation below
    // it is complete, so the flag alone must keep it out.
    po.replace(po.find("msgctxt \"a.dsd:T_003C\""), 0, "#, fuzzy\n");
    ApplyReport report = Apply(scripts, po);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.translated, 0);
    EXPECT_EQ(Out("a.dsd"), ReadFile(path));
}

TEST_F(PoTest, BadPoFilesGiveClearErrors) {
    std::string path = Script("a.dsd", kStory);
    auto scripts = Load({path});
    std::string pot = Template(scripts);
    std::string latin = pot;
    // 13 is the length of the text searched for, as 12 is for the msgid replaced further down.
    latin.replace(latin.find("charset=UTF-8"), 13, "charset=ISO-8859-1");
    std::string plural =
        pot + "\nmsgctxt \"a.dsd:T_0026\"\nmsgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"\"\n";
    std::string stale = pot + "\nmsgctxt \"a.dsd:T_0100\"\nmsgid \"gone\"\nmsgstr \"parti\"\n";
    std::string changed = Translate(pot, "a.dsd:T_003C", "-kun");
    // Altering the msgid stands in for a script edited after the PO file was made: the entry's
    // original no longer matches the text at that offset.
    changed.replace(changed.find("msgid \"-san\""), 12, "msgid \"-sama\"");
    struct Case {
        std::string name;
        std::string po;
        bool fatal;
        std::string message;
    };
    // Damage, a wrong encoding or a missing file makes the whole PO file unusable and is fatal; a
    // fault in a single entry is told without being fatal.
    const std::vector<Case> cases = {
        {"damaged", "msgid \"open\nmsgstr 12 \x01\n", true, "nothing was written"},
        {"another encoding", latin, true, "is in ISO-8859-1; convert it to UTF-8"},
        {"plural forms", plural, false, "plural forms"},
        {"a text no longer there", stale, false, "there is no text T_0100 in a.dsd any more"},
        {"a text that changed", changed, false, "has changed since the PO file was made"},
        {"no such file", "", true, ""},
    };
    for (const Case& c : cases) {
        ApplyReport report;
        // Apply would create the PO file it is given, so this case calls ApplyPo itself with a
        // path that was never written.
        if (c.name == "no such file") {
            report = ApplyPo(scripts, (dir_ / "missing.po").string(), {}, (dir_ / "out").string());
        } else {
            report = Apply(scripts, c.po);
        }
        ASSERT_FALSE(report.problems.empty()) << c.name;
        EXPECT_EQ(report.fatal, c.fatal) << c.name;
        std::string all;
        for (const std::string& p : report.problems) all += p + "\n";
        EXPECT_NE(all.find(c.message), std::string::npos) << c.name << ":\n" << all;
    }
}

// A library in buffer 1 whose routine after a text is called by number from a script in buffer 0: the
// text keeps its length, so the routine stays where the caller reaches it.
TEST_F(PoTest, TextsBeforeWhatTheOtherBufferReachesKeepTheirLength) {
    // ShowText and Return take 8 bytes, so note lies at 0x4008. Its 21 characters and the end byte
    // take 22 more, which puts routine at 0x401E, the number main.dsd calls. Changing the text's
    // length here means changing that number.
    std::string lib = Script("lib.dsd",
                             ".buffer 1\n"
                             "    ShowText 0, note\n"
                             "    Return\n"
                             "note:\n"
                             "    .text \"A note of some length\"\n"
                             "routine:\n"
                             "    SetVarImm V[3], 7\n"
                             "    Return\n");
    std::string main = Script("main.dsd",
                              "    Call 0x4000\n"
                              "    Call 0x401E\n"
                              "    End\n");
    // Both scripts are loaded together, because the calls in main.dsd are what fix the place of
    // the library's text.
    auto scripts = Load({main, lib});
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].buffer, 1);
    ASSERT_EQ(scripts[1].texts.size(), 1u);
    EXPECT_FALSE(scripts[1].texts[0].fixedReason.empty());
    std::string pot = Template(scripts);

    // "Une note" has 8 bytes against 21, so 13 zero bytes fill the gap. The translation is used,
    // yet the padding is still told as a problem.
    ApplyReport shorter = Apply(scripts, Translate(pot, "lib.dsd:T_4008", "Une note"));
    ASSERT_EQ(shorter.problems.size(), 1u);
    EXPECT_NE(shorter.problems[0].find("padded with 13 zero bytes"), std::string::npos)
        << shorter.problems[0];
    std::string out = Out("lib.dsd");
    EXPECT_EQ(out.size(), ReadFile(lib).size());
    EXPECT_EQ(Out("main.dsd"), ReadFile(main));

    // 40 bytes cannot fit in 21 without moving routine, so the entry is refused and the library
    // keeps its original bytes.
    ApplyReport longer = Apply(scripts, Translate(pot, "lib.dsd:T_4008", std::string(40, 'n')));
    ASSERT_EQ(longer.problems.size(), 1u);
    EXPECT_NE(longer.problems[0].find("must stay within its 21"), std::string::npos) << longer.problems[0];
    EXPECT_EQ(Out("lib.dsd"), ReadFile(lib));
}

TEST_F(PoTest, OverflowFollowsTheWindowsLayout) {
    // 8 pixels a byte: 16 pixels a full-width character, as the Japanese face.
    struct Case {
        std::string name;
        std::string text;  // Shift-JIS bytes
        bool wrap;
        int linePitch;
        bool fits;
    };
    const std::string fullWidth = "\x82\xa0";  // あ
    std::string tenWide;
    for (int i = 0; i < 10; ++i) tenWide += fullWidth;
    // The area is 160 by 56 pixels. Ten wide characters fill a line exactly and an eleventh makes
    // 176; a word of 25 letters needs 200 and has no place to break. At a pitch of 20 a fourth
    // line would start at 60, below the area, while a page break starts again from the top. The
    // literals are split after each hex escape because an escape takes in the hex digits that
    // follow: \x0b before an 'a' would read as one longer number.
    const std::vector<Case> cases = {
        {"a line that fills the area", tenWide, false, 0, true},
        {"one character more", tenWide + fullWidth, false, 0, false},
        {"broken by a new line", tenWide + "\x0d" + tenWide, false, 0, true},
        {"English words wrap", "aaaa bbbb cccc dddd eeee ffff gggg", true, 0, true},
        {"a word longer than the line", std::string(25, 'a'), true, 0, false},
        {"wrap suspended",
         "\x0f\x0b"
         "aaaa bbbb cccc dddd eeee ffff gggg",
         true, 0, false},
        {"lines below the window",
         "a\x0d"
         "b\x0d"
         "c\x0d"
         "d",
         false, 20, false},
        {"lines within the window",
         "a\x0d"
         "b\x0d"
         "c",
         false, 20, true},
        {"a page break starts at the top",
         "a\x0d"
         "b\x0d"
         "c\x01"
         "d\x0d"
         "e",
         false, 20, true},
    };
    for (const Case& c : cases) {
        FitOptions options;
        options.areaWidth = 160;
        options.areaHeight = 56;
        options.wrap = c.wrap;
        options.linePitch = c.linePitch;
        std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        // Overflow returns a value when something does not fit, so an empty result means the text
        // fits.
        EXPECT_EQ(!Overflow(bytes, options).has_value(), c.fits) << c.name;
    }
}

TEST_F(PoTest, ScriptsThatCannotBeReadAreNamed) {
    WriteFile(dir_ / "big.dsd", std::string(20000, '\0'));
    std::vector<std::string> errors;
    auto scripts = LoadScripts({(dir_ / "big.dsd").string(), (dir_ / "none.dsd").string()}, {}, errors);
    EXPECT_FALSE(scripts.has_value());
    // Loading goes on after the first failure, so one run names both files, in the order given.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("big.dsd"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("none.dsd"), std::string::npos) << errors[1];
}

}  // namespace
}  // namespace tavro::tools

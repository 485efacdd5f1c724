// tavro-glyphs: draws the glyph files that the web page reads in place of a font renderer.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts/font_resolver.h"
#include "platform/fonts/glyph_file.h"
#include "platform/host/cp932.h"
#include "platform/host/cp932_table.h"
#include "platform/host/profile.h"
#include "tools/common/cli.h"

namespace {

using namespace tavro;

// Gathers face names from built-in defaults, --face options and profile files into one set, then
// writes a glyph file for each face in two weights, and last the code page table. Face names
// travel as code page 932 bytes, so UTF-8 from the command line is converted first. The whole
// command line is parsed before a profile is read or the folder is made, so wrong usage ends with
// 2 and nothing written. A later failure ends with 1 and leaves the files already written in
// place.
constexpr char kUsage[] =
    "usage: tavro-glyphs --out DIR [--face NAME]... [--font FILE|FAMILY] [CONFIG.INI]...\n"
    "       tavro-glyphs --help | --version\n"
    "\n"
    "Draws every character of the system code page the engine can show, with the fonts the desktop\n"
    "engine would choose, into glyph files in DIR: one for each face at the message text's height of 16\n"
    "pixels, normal and bold. The faces are the engine's defaults (\"\xef\xbc\xad\xef\xbc\xb3 "
    "\xe6\x98\x8e\xe6\x9c\x9d\" and \"Helv\"), the fonts\n"
    "the FontJ and FontE keys of each CONFIG.INI name, every --face (UTF-8) and the box font (no name).\n"
    "--font (default $TAVRO_FONT) draws every character it has before the face, as the engine's --font.\n"
    "Beside them it writes cp932.tbl, the system code page as the C library converts it, for the page.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

constexpr int kMessageFontHeight = 16;
// The engine reads a face name into a buffer of 30 bytes.
constexpr std::size_t kFaceNameBytes = 29;

// Returns the exit code as well as printing, so main can end with "return Usage(...)".
int Usage(const std::string& message) {
    std::fprintf(stderr, "tavro-glyphs: %s (see tavro-glyphs --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (tools::AsksForVersion(args)) {
        tools::PrintVersion("tavro-glyphs");
        return 0;
    }
    std::string out;
    std::string fontSetting;
    // Read before the options so that --font replaces it; a variable set to nothing counts as not
    // set.
    if (const char* env = std::getenv("TAVRO_FONT"); env && *env) fontSetting = env;
    std::string fontOrigin = fontSetting.empty() ? "" : "TAVRO_FONT";
    // "ＭＳ 明朝" and "Helv" in the system code page, and the box font.
    std::set<std::string> faces = {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "Helv", ""};
    std::vector<std::string> configs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string value;
        // kNotThis lets the argument fall through to the next test. On kTaken, i may already stand
        // on the value, which the loop then steps over. A second --out replaces the first, while
        // each --face adds one more.
        if (auto r = tools::TakeOption(args, i, {"--out"}, value); r != tools::OptionValue::kNotThis) {
            if (r == tools::OptionValue::kMissing) return Usage("--out needs a folder");
            out = value;
        } else if (auto r = tools::TakeOption(args, i, {"--face"}, value);
                   r != tools::OptionValue::kNotThis) {
            if (r == tools::OptionValue::kMissing) return Usage("--face needs a name");
            auto cp932 = host::Utf8ToCp932(value);
            if (!cp932) return Usage("--face " + value + " has characters the system code page lacks");
            // The cut counts bytes, not characters: 15 two-byte characters make 30 bytes and keep
            // 29. Names from a CONFIG.INI get the same cut, so equal names from both sources
            // become one entry of the set.
            faces.insert(cp932->substr(0, kFaceNameBytes));
        } else if (auto r = tools::TakeOption(args, i, {"--font"}, value);
                   r != tools::OptionValue::kNotThis) {
            if (r == tools::OptionValue::kMissing) return Usage("--font needs a file or family");
            fontSetting = value;
            fontOrigin = "--font";
        } else if (args[i].starts_with("-")) {
            // A lone "-" also ends here, so a CONFIG.INI cannot come from standard input.
            return Usage("unknown option " + args[i]);
        } else {
            configs.push_back(args[i]);
        }
    }
    if (out.empty()) return Usage("no --out folder");

    for (const std::string& config : configs) {
        std::string error;
        auto bytes = tools::ReadInput(config, host::ProfileDocument::kMaxBytes, error);
        if (!bytes) {
            std::fprintf(stderr, "tavro-glyphs: %s\n", error.c_str());
            return 1;
        }
        auto doc = host::ProfileDocument::Parse(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // A profile that does not parse adds no faces and the run goes on; one that cannot be read
        // has already ended it above.
        if (!doc) continue;
        for (const std::string& section : doc->Sections()) {
            for (const char* key : {"FontJ", "FontE"}) {
                if (auto face = doc->Lookup(section, key)) faces.insert(face->substr(0, kFaceNameBytes));
            }
        }
    }

    std::error_code ec;
    // Missing parent folders are made too, and a folder that already exists is no error.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "tavro-glyphs: cannot make the folder %s: %s\n", out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const platform::fonts::FontOverride override{fontSetting, fontOrigin};
    for (const std::string& face : faces) {
        // Normal and bold: the three default faces alone give six files.
        for (int weight : {400, 700}) {
            const platform::FontDesc desc{kMessageFontHeight, weight, face};
            std::unique_ptr<platform::Font> font = platform::fonts::OpenFont(desc, override);
            const std::vector<uint8_t> file = platform::fonts::MakeGlyphFile(*font);
            const std::string path =
                (std::filesystem::path(out) / platform::fonts::GlyphFileName(desc)).string();
            std::string error;
            if (!tools::WriteOutput(path, file, error)) {
                std::fprintf(stderr, "tavro-glyphs: %s\n", error.c_str());
                return 1;
            }
        }
    }
    // The page's code page, which its C library has no converter for.
    const host::Cp932Table table = host::MakeCp932TableFromConverter();
    // An empty table is the sign that there is no converter. The glyph files are already written
    // by now and stay.
    if (table.toUnicode.empty()) {
        std::fprintf(stderr, "tavro-glyphs: the C library has no converter for code page 932 (CP932)\n");
        return 1;
    }
    std::string error;
    if (!tools::WriteOutput((std::filesystem::path(out) / "cp932.tbl").string(),
                            host::EncodeCp932Table(table), error)) {
        std::fprintf(stderr, "tavro-glyphs: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// tavro-picture: converts between PNG and the engine's picture formats.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics/pi_decoder.h"
#include "tools/common/cli.h"
#include "tools/picture/palette_map.h"
#include "tools/picture/pi_encoder.h"
#include "tools/picture/picture_convert.h"
#include "tools/picture/png_file.h"

namespace {

using namespace tavro::tools;

// Runs one of five commands on one picture file. The main function finds the command's row in a
// table, fills an Arguments with the options that row allows, and calls the row's function. Each
// command reads its whole input, converts it in memory and writes as its last step, so a failed
// conversion leaves the output file untouched. Messages go to standard error, because standard
// output may carry the picture itself. The verbose flag is shared state, set while the options are
// parsed and read when a command has warnings.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// No picture file a game uses comes near this.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// The options named here are granted per command in kCommands, and the range 10-245 stands as
// numbers in PngToBmp; a change in either place needs one here.
constexpr const char* kHelp =
    "usage: tavro-picture encode IN.png [-o] OUT.g [--no-magic] [--comment TEXT] [--palette FILE "
    "[--dither]]\n"
    "       tavro-picture decode IN.g [-o] OUT.png\n"
    "       tavro-picture info IN.g [-o OUT.txt]\n"
    "       tavro-picture bmp2png IN.bmp [-o] OUT.png\n"
    "       tavro-picture png2bmp IN.png [-o] OUT.bmp [--top-down] [--palette FILE [--dither]]\n"
    "       tavro-picture --help | --version\n"
    "\n"
    "encode   compresses a PNG of at most 16 colours into a compressed picture (.g). A palette PNG\n"
    "         keeps its colour numbers (colour 0 is the one a transparent load leaves out); other\n"
    "         PNGs number their colours in order of appearance, fully transparent pixels as colour 0.\n"
    "         --no-magic leaves out the \"Pi\" header (the file starts at the width); --comment puts\n"
    "         TEXT into the header's comment.\n"
    "decode   decodes a compressed picture with the engine's decoder into a 16-colour PNG, with the\n"
    "         colours the engine gives the picture's colour bank.\n"
    "info     prints the size, header and comment of a compressed picture.\n"
    "bmp2png  converts an 8-bit BMP picture, as the engine reads it, into a 256-colour PNG.\n"
    "png2bmp  converts a PNG into an 8-bit BMP picture the engine reads: a palette PNG keeps its\n"
    "         colour numbers, another PNG of at most 236 colours gets entries 10-245. Rows are\n"
    "         stored bottom row first, or top row first with --top-down. The width must be a\n"
    "         multiple of 4.\n"
    "--palette FILE  maps a true-colour PNG, or one whose palette an image editor reordered, onto\n"
    "         the colours of FILE (a BMP or a palette PNG of the game): each colour to its nearest\n"
    "         entry in CIELAB, entries 10-245 for png2bmp, the closest bank of 16 for encode; it\n"
    "         says how many pixels changed colour and by how much at most. --dither dithers (4x4).\n"
    "\n"
    "-o, --output, --output=FILE  the file to write (or give it after the input; info prints to\n"
    "         standard output without it). A file name - is standard input or output.\n"
    "--verbose  also say what the conversion could not keep as it is (each warning once).\n"
    "\n"
    "Exit status: 0 done, 1 the conversion failed, 2 wrong arguments.\n";

void PrintError(const std::string& text) {
    std::fprintf(stderr, "tavro-picture: %s\n", text.c_str());
}

// Warnings are for a person looking into a picture: said with --verbose only, each once.
bool verbose = false;

void PrintWarnings(const Warnings& warnings) {
    // Kept for the whole run, because one encode can print warnings twice: from MapOntoBank and
    // again after PictureFromPng.
    static std::set<std::string> said;
    if (!verbose) return;
    for (const std::string& w : warnings) {
        if (said.insert(w).second) std::fprintf(stderr, "tavro-picture: warning: %s\n", w.c_str());
    }
}

// A compressed picture's header that cannot be one (an empty file, text, a file cut inside the header)
// is said, and nothing made of it.
bool CheckPi(const std::string& file, std::span<const uint8_t> bytes) {
    // An empty text from PiDamage means the header can be used. Decode and Info call this before
    // they do anything with the header's fields.
    const std::string why = tavro::PiDamage(bytes, tavro::ReadPiHeader(bytes));
    if (why.empty()) return true;
    PrintError(file + ": " + why);
    return false;
}

// Returns the exit code so that main can print and leave in one statement.
int Usage(const std::string& text) {
    PrintError(text);
    std::fprintf(stderr, "Try 'tavro-picture --help'.\n");
    return kExitUsage;
}

// Reports the failure itself, so a caller that gets nothing just returns its exit code without a
// second message. The qualified call inside reaches the shared function of the same name.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& path) {
    std::string error;
    auto bytes = tavro::tools::ReadInput(path, kMaxInputBytes, error);
    if (!bytes) PrintError(error);
    return bytes;
}

bool WriteOutput(const std::string& path, std::span<const uint8_t> bytes) {
    std::string error;
    if (!tavro::tools::WriteOutput(path, bytes, error)) {
        PrintError(error);
        return false;
    }
    return true;
}

// Fails for a file that cannot be read and for one that is no usable PNG; either way the message
// is already printed.
std::optional<PngImage> ReadPngInput(const std::string& path) {
    auto bytes = ReadInput(path);
    if (!bytes) return std::nullopt;
    std::string error;
    auto png = DecodePng(*bytes, &error);
    if (!png) PrintError(path + ": " + error);
    return png;
}

// The PNG is built whole before the file is touched, so a failed encoding writes nothing.
bool WritePicturePng(const std::string& path, const ConvertedPicture& picture) {
    std::string error;
    auto png = EncodeIndexedPng(picture.width, picture.height, picture.indices, picture.palette, &error);
    if (!png) {
        PrintError(path + ": " + error);
        return false;
    }
    return WriteOutput(path, *png);
}

// What main hands to a command. files holds the input first and the output, if there is one,
// second. The optional members tell "not given" from "given but empty": --comment with an empty
// text still clashes with --no-magic.
struct Arguments {
    std::vector<std::string> files;
    bool noMagic = false;
    bool topDown = false;
    std::optional<std::string> comment;
    std::optional<std::string> palette;
    bool dither = false;
};

// The number of colours is not checked here. Each caller deals with it: MapOntoBank refuses fewer
// than 16, PngToBmp brings the palette to 256.
std::optional<std::vector<PngColour>> ReadPalette(const std::string& path) {
    auto bytes = ReadInput(path);
    if (!bytes) return std::nullopt;
    std::string error;
    auto palette = ReadPaletteFile(*bytes, &error);
    if (!palette) PrintError(path + ": " + error);
    return palette;
}

// Printed with or without --verbose, unlike the warnings, since --palette may alter the picture's
// colours.
void TellMapping(const std::string& picture, const PaletteMapping& mapping, const std::string& onto) {
    if (mapping.changed == 0) {
        std::fprintf(stderr, "tavro-picture: %s: every pixel's colour is in %s\n", picture.c_str(),
                     onto.c_str());
        return;
    }
    std::fprintf(stderr,
                 "tavro-picture: %s: %zu pixels changed colour onto %s, by at most %.1f (CIELAB delta E)\n",
                 picture.c_str(), mapping.changed, onto.c_str(), mapping.largestChange);
}

// A compressed picture holds one bank of 16 colours: the bank of the palette that keeps the picture
// closest (fewest pixels changed, then the smallest change).
std::optional<PngImage> MapOntoBank(const Arguments& args, const PngImage& png) {
    auto palette = ReadPalette(*args.palette);
    if (!palette) return std::nullopt;
    // With fewer than 16 colours the loop below would try no bank and best would stay empty, yet
    // it is dereferenced afterwards.
    if (palette->size() < 16) {
        PrintError(*args.palette + ": the palette has " + std::to_string(palette->size()) +
                   " colours; a bank takes 16");
        return std::nullopt;
    }
    std::optional<PaletteMapping> best;
    std::size_t bestBank = 0;
    // Only whole banks are tried: a palette of 40 colours gives banks 0 and 1, and its last 8
    // colours are left out.
    for (std::size_t bank = 0; 16 * bank + 16 <= palette->size(); ++bank) {
        PaletteMapping mapping = MapOntoPalette(png, *palette, 16 * bank, 16, args.dither, true);
        // With 120 pixels changed for bank 0, 40 by at most 9.0 for bank 1 and 40 by at most 3.5
        // for bank 2, bank 2 wins. The comparisons are strict, so on a full tie the lower bank
        // stays.
        if (!best || mapping.changed < best->changed ||
            (mapping.changed == best->changed && mapping.largestChange < best->largestChange)) {
            best = std::move(mapping);
            bestBank = bank;
        }
    }
    // Serves the warning only; the mapping is already chosen. It looks at the picture as it was
    // read, not at the mapped one.
    std::vector<int> banks = BanksOutside(png, *palette, 16 * bestBank, 16);
    if (!banks.empty()) {
        std::string list;
        for (std::size_t i = 0; i < banks.size(); ++i)
            list += (i == 0 ? "" : ", ") + std::to_string(banks[i]);
        PrintWarnings({"the picture has colours of the palette's bank " + list + " besides bank " +
                       std::to_string(bestBank) +
                       "; a compressed picture holds one bank of 16, so they are "
                       "mapped onto bank " +
                       std::to_string(bestBank)});
    }
    TellMapping(args.files[0], *best, "bank " + std::to_string(bestBank) + " of " + *args.palette);
    // The counts in best are reported above; from here on only its image is used, and it is moved
    // out.
    PngImage bankImage = std::move(best->image);
    bankImage.palette.assign(palette->begin() + static_cast<std::ptrdiff_t>(16 * bestBank),
                             palette->begin() + static_cast<std::ptrdiff_t>(16 * bestBank + 16));
    // The mapped indices count from the start of the whole palette, while the image now carries
    // only the bank's 16 colours. For bank 2, index 37 becomes 5.
    for (uint8_t& index : bankImage.indices) index = static_cast<uint8_t>(index - 16 * bestBank);
    return bankImage;
}

// The order is read, map if --palette is given, number the colours, compress, write. Mapping must
// come first, because a compressed picture holds at most 16 colours and a true-colour PNG may have
// more.
int Encode(const Arguments& args) {
    auto png = ReadPngInput(args.files[0]);
    if (!png) return kExitError;
    if (args.palette) {
        png = MapOntoBank(args, *png);
        if (!png) return kExitError;
    }
    Warnings warnings;
    std::string error;
    auto picture = PictureFromPng(*png, warnings, &error);
    // Printed before the result is checked, so the warnings are seen even when the conversion
    // fails.
    PrintWarnings(warnings);
    if (!picture) {
        PrintError(args.files[0] + ": " + error);
        return kExitError;
    }
    PiEncodeOptions options;
    options.magic = !args.noMagic;
    // No --comment and an empty one give the same header comment.
    options.comment = args.comment.value_or("");
    auto file = EncodePi(*picture, options, &error);
    if (!file) {
        PrintError(args.files[0] + ": " + error);
        return kExitError;
    }
    return WriteOutput(args.files[1], *file) ? kExitOk : kExitError;
}

int Decode(const Arguments& args) {
    auto bytes = ReadInput(args.files[0]);
    // The order matters: CheckPi dereferences the bytes, so a failed read must stop the test
    // first. Both have printed their own message.
    if (!bytes || !CheckPi(args.files[0], *bytes)) return kExitError;
    Warnings warnings;
    std::string error;
    auto picture = PictureFromPi(*bytes, warnings, &error);
    PrintWarnings(warnings);
    if (!picture) {
        PrintError(args.files[0] + ": " + error);
        return kExitError;
    }
    return WritePicturePng(args.files[1], *picture) ? kExitOk : kExitError;
}

// Prints what the header says and does not decode the pixels.
int Info(const Arguments& args) {
    auto bytes = ReadInput(args.files[0]);
    if (!bytes || !CheckPi(args.files[0], *bytes)) return kExitError;
    // Read a second time, because CheckPi only answers yes or no and does not hand the header
    // back.
    const tavro::PiHeader header = tavro::ReadPiHeader(*bytes);
    std::string text;
    char line[160];
    std::snprintf(line, sizeof(line), "width %u\nheight %u\nheader %s\n", header.width, header.height,
                  header.hasMagic ? "Pi" : "none");
    text += line;
    if (header.hasMagic) {
        // The comment has its own string, since it may be longer than the line buffer. Going
        // through c_str() ends it at its first 0 byte, so binary data after the text is not
        // printed.
        std::string comment(reinterpret_cast<const char*>(bytes->data() + header.commentOffset),
                            header.commentLength);
        text += "comment " + std::string(comment.c_str()) + "\n";
    }
    // The sizes are unsigned, so a data offset past the end of the file must be caught before
    // subtracting. A file of 120 bytes with data at 70 shows 50; one of 60 bytes shows 0 instead
    // of a huge number.
    std::snprintf(line, sizeof(line), "data %zu bytes from byte %zu\n",
                  bytes->size() > header.dataOffset ? bytes->size() - header.dataOffset : 0,
                  header.dataOffset);
    text += line;
    for (int e = 0; e < 16; ++e) {
        const auto& c = header.fileColours[e];
        std::snprintf(line, sizeof(line), "colour %d %02x %02x %02x\n", e, c[0], c[1], c[2]);
        text += line;
    }
    // main lets info through with one file or two; with one, the text goes to standard output.
    const std::string target = args.files.size() > 1 ? args.files[1] : "-";
    return WriteOutput(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
               ? kExitOk
               : kExitError;
}

// Takes the same path as Decode but has no header check of its own: PictureFromBmp is what refuses
// a bad file.
int BmpToPng(const Arguments& args) {
    auto bytes = ReadInput(args.files[0]);
    if (!bytes) return kExitError;
    Warnings warnings;
    std::string error;
    auto picture = PictureFromBmp(*bytes, warnings, &error);
    PrintWarnings(warnings);
    if (!picture) {
        PrintError(args.files[0] + ": " + error);
        return kExitError;
    }
    return WritePicturePng(args.files[1], *picture) ? kExitOk : kExitError;
}

int PngToBmp(const Arguments& args) {
    auto png = ReadPngInput(args.files[0]);
    if (!png) return kExitError;
    if (args.palette) {
        // Entries 0-9 and 246-255 keep the system's colours: the picture takes 10-245.
        auto palette = ReadPalette(*args.palette);
        if (!palette) return kExitError;
        // Gives the palette 256 entries whatever FILE held, so that the range 10-245 used below
        // exists in a shorter one too.
        palette->resize(256);
        std::vector<int> banks = BanksOutside(*png, *palette, 10, 236);
        if (!banks.empty()) {
            PrintWarnings(
                {"the picture has colours of entries 0-9 or 246-255, which keep the system's colours "
                 "in the engine: they are mapped onto entries 10-245"});
        }
        // 236 entries from 10 on end at 245. The resulting indices are used as they are; unlike in
        // MapOntoBank, nothing is subtracted.
        PaletteMapping mapping = MapOntoPalette(*png, *palette, 10, 236, args.dither, false);
        TellMapping(args.files[0], mapping, "entries 10-245 of " + *args.palette);
        png = std::move(mapping.image);
    }
    Warnings warnings;
    std::string error;
    auto bmp = BmpFromPng(*png, args.topDown, warnings, &error);
    PrintWarnings(warnings);
    if (!bmp) {
        PrintError(args.files[0] + ": " + error);
        return kExitError;
    }
    return WriteOutput(args.files[1], *bmp) ? kExitOk : kExitError;
}

// One row of the command table. files counts input and output together. The three flags say which
// options main accepts for the command: --no-magic and --comment, --top-down, and --palette with
// --dither.
struct Command {
    std::string_view name;
    std::size_t files;
    int (*run)(const Arguments&);
    bool magicOptions;
    bool topDownOption;
    bool paletteOptions;
};

// The values are positional, in the order of Command's members. A new command needs its row here
// and its lines in the help text.
constexpr Command kCommands[] = {
    {"encode", 2, Encode, true, false, true},    {"decode", 2, Decode, false, false, false},
    {"info", 1, Info, false, false, false},      {"bmp2png", 2, BmpToPng, false, false, false},
    {"png2bmp", 2, PngToBmp, false, true, true},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    // Asked before the command is looked up, otherwise --version alone would be reported as an
    // unknown command.
    if (tavro::tools::AsksForVersion(args)) {
        tavro::tools::PrintVersion("tavro-picture");
        return kExitOk;
    }
    const Command* command = nullptr;
    for (const Command& c : kCommands) {
        if (args[0] == c.name) command = &c;
    }
    if (!command) return Usage("unknown command '" + args[0] + "'");

    Arguments parsed;
    std::optional<std::string> output;
    // Declared outside the loop because the -o test in the chain below assigns it within its
    // condition.
    tavro::tools::OptionValue taken = tavro::tools::OptionValue::kNotThis;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Keeps the option as it was typed for the messages, even after i has moved on to a value.
        const std::string a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        } else if (a == "--no-magic" && command->magicOptions) {
            parsed.noMagic = true;
        } else if (a == "--comment" && command->magicOptions) {
            if (i + 1 >= args.size()) return Usage("--comment needs a text");
            // The next argument is taken as it stands, so a text that begins with "-" works as a
            // comment.
            parsed.comment = args[++i];
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--top-down" && command->topDownOption) {
            parsed.topDown = true;
        } else if (a == "--palette" && command->paletteOptions) {
            if (i + 1 >= args.size()) return Usage("--palette needs a BMP, PNG or palette file of the game");
            parsed.palette = args[++i];
        } else if (a == "--dither" && command->paletteOptions) {
            parsed.dither = true;
        } else if (std::string value; (taken = tavro::tools::TakeOutput(args, i, value)) !=
                                      tavro::tools::OptionValue::kNotThis) {
            if (taken == tavro::tools::OptionValue::kMissing) return Usage(a + " needs a file name");
            // Catches a second -o only. An output given both by position and with -o is caught by
            // the file count after the loop.
            if (output) return Usage("one output file only");
            output = value;
        } else if (a.size() > 1 && a[0] == '-') {
            // An option that exists but is not allowed in the command's row ends here as well:
            // "decode IN.g --top-down" is told that the option is unknown for decode.
            return Usage("unknown option '" + a + "' for " + std::string(command->name));
        } else {
            // A lone "-" comes here, because the test above asks for more than one character; it
            // stands for standard input or output.
            parsed.files.push_back(a);
        }
    }
    // Added after the loop so that the output is last wherever -o stood: "decode -o b.png a.g"
    // gives a.g, then b.png.
    if (output) parsed.files.push_back(*output);
    // info writes to standard output unless it is given a file.
    const bool fits =
        parsed.files.size() == command->files || (command->run == Info && parsed.files.size() == 2);
    // The commands use files[0] and files[1] without checking, so a wrong count must not get past
    // this point.
    if (!fits) {
        return Usage(std::string(command->name) + " takes " + std::to_string(command->files) +
                     (command->files == 1 ? " file" : " files"));
    }
    // Checked after the loop because the two options may come in either order.
    if (parsed.dither && !parsed.palette) return Usage("--dither goes with --palette");
    if (parsed.noMagic && parsed.comment)
        return Usage("--comment needs the header; it cannot go with --no-magic");
    if (parsed.comment && parsed.comment->find('\0') != std::string::npos)
        return Usage("the comment holds a 0 byte");
    // The command's result is the exit code: 0, or 1 when the conversion failed.
    return command->run(parsed);
}

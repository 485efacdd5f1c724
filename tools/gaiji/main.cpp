// tavro-gaiji: builds and shows the external-glyph file (gaiji.G).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/cli.h"
#include "tools/gaiji/gaiji_file.h"

namespace {

using namespace tavro::tools;

constexpr char kUsage[] =
    "usage: tavro-gaiji build IN.png [-o] OUT.G\n"
    "       tavro-gaiji empty [-o] OUT.G\n"
    "       tavro-gaiji show IN.G [-o] OUT.png\n"
    "       tavro-gaiji --help | --version\n"
    "\n"
    "The external-glyph file holds two banks of 6 rows of 16 glyphs, 16 x 16 pixels each, 7168 bytes\n"
    "in all. As a picture the banks stand one above the other, 256 x 192 pixels: bank 0 (codes\n"
    "EB9F-EBFC) on top, bank 1 (EC40-EC7E, EC80-EC9E) below; glyph g of a bank is at column g mod 16,\n"
    "row g / 16. Dark pixels are the glyphs' set pixels.\n"
    "\n"
    "-o, --output, --output=FILE  the file to write (or give it after the input). IN and OUT may be -\n"
    "                             for standard input or output.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// No picture of 256 x 192 pixels comes near this.
constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

// For input that cannot be read or converted and output that cannot be written. The command line
// was understood by then, so no usage text follows.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tavro-gaiji: %s\n", message.c_str());
    return 1;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "tavro-gaiji: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// Gives the input a readable name for messages, where a bare "-" would say little.
std::string Named(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The list may still be empty here, so that is tested before args[0] is read. The complaint
    // about a missing command comes after the help and version checks.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (AsksForVersion(args)) {
        PrintVersion("tavro-gaiji");
        return 0;
    }
    if (args.empty()) return Usage("a command is needed: build, empty or show");
    const std::string& command = args[0];
    // Number of input files the command reads. An unknown command gets 1 as well, but it is turned
    // away just below before the number is used.
    const std::size_t inputs = command == "empty" ? 0 : 1;
    if (command != "build" && command != "empty" && command != "show") {
        return Usage("unknown command '" + command + "'");
    }
    // Collects the file names in the order given, with the input first and the output last. The
    // steps after the loop depend on that order.
    std::vector<std::string> files;
    std::optional<std::string> output;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string value;
        // Has to come before the test for a leading dash, which would otherwise reject -o as
        // unknown. The value is taken along with it and never reaches the branches below.
        if (OptionValue out = TakeOutput(args, i, value); out != OptionValue::kNotThis) {
            if (out == OptionValue::kMissing) return Usage(args[i] + " needs a file name");
            // Unlike a later value simply replacing the earlier one, a second -o is refused, so no
            // named file is silently left unwritten.
            if (output) return Usage("one output file only");
            output = value;
        } else if (args[i] != "-" && args[i].starts_with("-")) {
            return Usage("unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    // Appended after the loop so that the output is last wherever -o stood: `build -o OUT.G
    // IN.png` gives IN.png, OUT.G, just like `build IN.png OUT.G`.
    if (output) files.push_back(*output);
    // `empty` needs 1 name, `build` and `show` need 2. Two plain names together with -o make 3 and
    // are refused, which also catches an output given both ways.
    if (files.size() != inputs + 1) {
        return Usage(command + (inputs ? " takes an input and an output file" : " takes an output file"));
    }
    // The count above guarantees at least one name. The list must not grow after this, or the
    // reference could be left dangling.
    const std::string& target = files.back();

    std::string error;
    std::vector<uint8_t> result;
    if (command == "empty") {
        result.assign(kGaijiFileSize, 0);
    } else {
        auto in = ReadInput(files[0], kMaxInputBytes, error);
        if (!in) return Fail(error);
        // GaijiToPixels would show the missing part of a short file as clear pixels, so a wrong
        // file is stopped here. `build` needs no such test, since GaijiFromPng checks the
        // picture's own size.
        if (command == "show" && in->size() != static_cast<std::size_t>(kGaijiFileSize)) {
            return Fail(Named(files[0]) + " is not an external-glyph file: it is " +
                        std::to_string(in->size()) + " bytes, and one is " + std::to_string(kGaijiFileSize));
        }
        auto out = command == "build" ? GaijiFromPng(*in, &error) : GaijiToPng(*in, &error);
        // The converters know nothing of file names, so the input's name is put in front of their
        // message.
        if (!out) return Fail(Named(files[0]) + ": " + error);
        result = std::move(*out);
    }
    // Writing is the last step, so a failed read or conversion returns before the target is
    // touched.
    if (!WriteOutput(target, result, error)) return Fail(error);
    return 0;
}

// tavro-archive: packs a folder into the engine's index/data file pairs, lists an index, extracts members.

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/archive/archive_commands.h"
#include "tools/common/cli.h"

namespace {

using namespace tavro::tools;

// The raw string prints its text as typed. In an ordinary literal the backslash and n of
// "dir\name" would turn into a line break, and the quotes would need escapes.
constexpr char kHelp[] = R"(Usage:
  tavro-archive pack [--index NAME] [-o DIR] FOLDER
  tavro-archive list [--data FILE] [-o FILE] INDEX
  tavro-archive extract [--data FILE] [-o DIR] INDEX [MEMBER...]
  tavro-archive extract [--data FILE] -o - INDEX MEMBER
  tavro-archive --help | --version

pack     Packs every file below FOLDER into index/data pairs (NAME, default LIB0.LST, and LIB0.DAT) in
         DIR (default: the current folder). A file in a subfolder is stored as "dir\name". Member names
         are at most 12 bytes in code page 932; names that differ only in ASCII case are refused. An
         index holds at most 1023 members; more go into the next number (LIB1.LST, LIB1.DAT, ...), up to
         number 9. The 4th character of NAME is the first number; the 6th and 7th become LS and DA.
list     Prints offset, size and name of each member the engine would search, to FILE with -o
         (- is standard output, the default).
extract  Writes the members (or only the named ones) below DIR (default: the current folder), with
         "dir\name" as a subfolder. A stored name that would leave DIR is refused. With -o - the one
         named member is written to standard output.

-o, --output, --output=VALUE  name the output folder (pack, extract) or file (list).
The data file is the index file's name with DA as its 6th and 7th characters, unless --data names it.

Index file layout (little-endian): bytes 0-10 "TAVRO DLIB" and a zero (not read by the engine),
11-12 the number of entries, 13-15 zeros, then 16 bytes an entry: a 12-byte zero-padded name and the
32-bit offset of the member in the data file. The engine reads only the first 16384 bytes.

Exit status: 0 done, 1 failed, 2 bad usage.
)";

// Returns the exit status so that a caller can write `return Usage(...)`. The text goes to
// standard error because standard output may be carrying a listing or a member's bytes.
int Usage(std::string_view message) {
    std::cerr << "tavro-archive: " << message << "\nTry 'tavro-archive --help'.\n";
    return kExitUsage;
}

// One set of arguments serves all three commands. The optionals keep "not given" apart from "given
// but empty", which lets main refuse an option its command does not take and leave the command's
// own default in place.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> index;
    std::optional<std::string> output;
    std::optional<std::string> data;
};

// Options may come anywhere after the command; "--" ends them.
std::optional<Arguments> Parse(const std::vector<std::string>& args, std::string& error) {
    Arguments parsed;
    // Turns false at the first "--". After that every argument is positional, including one that
    // starts with a dash or a second "--".
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is one character long, so it is not an option here and ends up among the
        // positional arguments.
        if (options && arg.size() > 1 && arg[0] == '-') {
            // Points at the field to fill and stays null until one of the options matches. Giving
            // an option twice overwrites the field, so the last value wins.
            std::optional<std::string>* slot = nullptr;
            std::string value;
            // A match can move i on to the value. `arg` was bound before that and still refers to
            // the option itself, as the messages below need.
            OptionValue taken = TakeOption(args, i, {"--index"}, value);
            if (taken != OptionValue::kNotThis) slot = &parsed.index;
            if (!slot && (taken = TakeOutput(args, i, value)) != OptionValue::kNotThis) slot = &parsed.output;
            if (!slot && (taken = TakeOption(args, i, {"--data"}, value)) != OptionValue::kNotThis) {
                slot = &parsed.data;
            }
            if (!slot) {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            // A missing value also sets slot, so this has to be tested before the store. Otherwise
            // the field would count as given, with an empty text.
            if (taken == OptionValue::kMissing) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            *slot = value;
            continue;
        }
        parsed.positional.push_back(arg);
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    // With argc 0 both ends of the range are argv, which gives an empty list instead of stepping
    // past the end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return Usage("no command given");
    // Help is looked for before anything is parsed, so it works with otherwise wrong arguments. It
    // wins over --version and is also seen where an option's value would stand.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return kExitOk;
        }
    }
    if (AsksForVersion(args)) {
        PrintVersion("tavro-archive");
        return kExitOk;
    }
    // This has to be a copy: the erase below shifts the arguments down, and a reference to the
    // front would then show the next one.
    const std::string command = args.front();
    args.erase(args.begin());
    std::string error;
    auto parsed = Parse(args, error);
    // The options are parsed before the command name is checked, so a bad option is reported first
    // even when the command is unknown too.
    if (!parsed) return Usage(error);

    if (command == "pack") {
        if (parsed->data) return Usage("pack takes no --data");
        if (parsed->positional.size() != 1) return Usage("pack takes one folder");
        // An optional without a value never equals "-", so leaving out -o passes this test.
        if (parsed->output == "-") return Usage("pack writes a pair of files into a folder, not to -");
        PackOptions options;
        options.folder = parsed->positional[0];
        // The fields are assigned only when given, which keeps the defaults of PackOptions
        // otherwise.
        if (parsed->output) options.output = *parsed->output;
        if (parsed->index) options.indexName = *parsed->index;
        return Pack(options, std::cout, std::cerr);
    }
    if (command == "list") {
        if (parsed->index) return Usage("list takes only --data and --output");
        if (parsed->positional.size() != 1) return Usage("list takes one index file");
        ListOptions options;
        options.index = parsed->positional[0];
        if (parsed->data) options.data = *parsed->data;
        if (!parsed->output || *parsed->output == "-") return List(options, std::cout, std::cerr);
        // The listing is written whole once it is complete, so a failure leaves no half of one.
        std::ostringstream listing;
        const int status = List(options, listing, std::cerr);
        if (status != kExitOk) return status;
        std::string error;
        if (!WriteOutput(*parsed->output, listing.str(), error)) {
            std::cerr << "tavro-archive: " << error << "\n";
            return kExitFailure;
        }
        return kExitOk;
    }
    if (command == "extract") {
        if (parsed->index) return Usage("extract takes no --index");
        if (parsed->positional.empty()) return Usage("extract takes an index file");
        ExtractOptions options;
        options.index = parsed->positional[0];
        // The emptiness test above makes begin() + 1 valid. With the index file alone the list
        // comes out empty, which stands for all members.
        options.members.assign(parsed->positional.begin() + 1, parsed->positional.end());
        if (parsed->data) options.data = *parsed->data;
        if (parsed->output == "-") {
            // One stream has no place for names or borders between members, so exactly one is
            // accepted. With `extract -o - LIB0.LST A B` members has size 2 and the command is
            // refused.
            if (options.members.size() != 1) return Usage("extract -o - writes one named member");
            options.toOut = true;
        } else if (parsed->output) {
            options.output = *parsed->output;
        }
        return Extract(options, std::cout, std::cerr);
    }
    return Usage("unknown command " + command);
}

// tavro-script: the script assembler and disassembler.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/scramble_detect.h"
#include "platform/host/files.h"
#include "tools/common/cli.h"
#include "tools/script/assembler.h"
#include "tools/script/disassembler.h"
#include "tools/script/po.h"

namespace {

using namespace tavro::tools;

// kExitUsage comes out of Usage alone, and in each command that happens before a file is read or
// written. Once the options have been accepted, failures give kExitError, so a caller of the tool
// can tell a mistyped command line from bad input.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Nothing ties this text to the option parsers below, so a changed option, range or exit status
// has to be changed here by hand as well.
constexpr const char* kHelp =
    "usage: tavro-script asm SOURCE -o OUT [--plain | --scramble N] [--buffer 0|1] [--map FILE]\n"
    "                        [--source-map FILE]\n"
    "       tavro-script disasm FILE [--plain|--scrambled|--auto] [--buffer 0|1] [--entry OFFSET]... [-o "
    "SOURCE]\n"
    "       tavro-script po extract SCRIPT... -o FILE.pot [--config FILE] [--game ID] [--source-maps DIR]\n"
    "       tavro-script po apply --po FILE.po SCRIPT... -o DIR [--config FILE] [--game ID]\n"
    "                             [--source-maps DIR] [--line-pitch N]\n"
    "       tavro-script detect FILE...\n"
    "       tavro-script --help | --version\n"
    "\n"
    "asm     assembles script source into a compiled script. The output is scrambled as the engine\n"
    "        expects with Angou=1, unless --plain is given. --buffer says which script buffer the\n"
    "        script is loaded into (labels in buffer 1 count from 0x4000); the source's .buffer\n"
    "        directive says the same. --map writes every label with its script-area offset.\n"
    "        --source-map writes the source line of every command, for the debugger\n"
    "        (tavro --debug-adapter), which looks for it as SCRIPT.srcmap.\n"
    "        --scramble N scrambles with the amount N (0-255, or 0x..) instead of the engine's own,\n"
    "        for a game made for an engine that used another.\n"
    "disasm  turns a compiled script back into source that assembles to the same bytes. The input\n"
    "        is taken as scrambled or plain as told, or by what reads better (--auto, the default).\n"
    "        --entry names more offsets where code starts (code reached from the other buffer).\n"
    "        Without -o the source goes to standard output.\n"
    "po extract  writes a PO template with every text of the scripts: what ShowText types, what\n"
    "        AppendText stores, the choices. --config names the game's configuration file (VELE.INI),\n"
    "        whose Moji, FontJ/FontE and Wrap say the face and the wrap; --game picks its section.\n"
    "        A source map SCRIPT.srcmap beside the script or in --source-maps names the entries by the\n"
    "        texts' labels (story_e.dsd:tTitle), else they are named by offset (story_e.dsd:T_0822).\n"
    "        The template passes msgfmt --check.\n"
    "po apply    writes the scripts translated by a PO file into DIR, every reference moved with\n"
    "        its text. Untranslated and fuzzy entries keep the original. Each problem is one line\n"
    "        with the PO file's line; the exit status is then 1 and the refused entries keep the\n"
    "        original text. --line-pitch (V[1026]) also checks that unwrapped text fits the\n"
    "        window's height.\n"
    "detect  tells the amount each script file was scrambled with (\"plain\" for none), as the\n"
    "        engine finds it from a game's start script, and how sure that is: the commands that\n"
    "        read well under it against the most under any other amount. Status 1 when not sure.\n"
    "\n"
    "-o, --output, --output=FILE  the file to write. SOURCE, FILE and OUT may be - for standard input\n"
    "        or output (a source read from standard input includes files from the current folder).\n"
    "\n"
    "Exit status: 0 done, 1 errors in the input, 2 wrong usage.\n";

// The cap is 64 << 20 = 67,108,864 bytes, one limit for both sources and compiled scripts; the
// tighter limit of a script buffer is left to the callers. An empty result means failure, and the
// callers then print `error`.
std::optional<std::string> ReadAll(const std::string& path, std::string& error) {
    // A script is at most a buffer long; a source is rarely longer than a few hundred kilobytes.
    auto bytes = ReadInput(path, std::size_t{64} << 20, error);
    if (!bytes) return std::nullopt;
    // Copying by iterators keeps zero bytes, which a compiled script may contain; building the
    // string from a char pointer would stop at the first one.
    return std::string(bytes->begin(), bytes->end());
}

// Writes through a temporary file renamed over the target, so that a failure never leaves a half-written
// file.
bool WriteAtomically(const std::string& path, std::string_view data, std::string& error) {
    // Standard output cannot be replaced in one step, so here part of the data may already be out
    // when a failure is noticed. The flush forces buffered bytes out before the stream state is
    // tested; without it a full disk or closed pipe could go unseen.
    if (path == "-") {
        std::cout << data << std::flush;
        if (!std::cout) error = "standard output failed";
        return static_cast<bool>(std::cout);
    }
    // WriteFileAtomic reports only success or failure, so the reason is taken from errno
    // afterwards. Clearing it first keeps an older, unrelated error from being printed as the
    // cause; if it is still 0, the general message is used.
    errno = 0;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (tavro::host::WriteFileAtomic(path, bytes)) return true;
    error = errno != 0 ? std::strerror(errno) : "the file cannot be replaced";
    return false;
}

// The text is compared as a whole, so forms such as "01" or "0x1" are refused rather than
// converted.
std::optional<int> ParseBuffer(const std::string& value, std::string& error) {
    if (value == "0") return 0;
    if (value == "1") return 1;
    error = "--buffer takes 0 or 1, not '" + value + "'";
    return std::nullopt;
}

// Base 0 lets the prefix choose the number system: "0x4010" gives 16400, "16400" the same, and
// "010" is octal and gives 8. ParseAmount below reads a leading zero differently.
std::optional<uint16_t> ParseOffset(const std::string& value, std::string& error) {
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(value.c_str(), &end, 0);
    // An empty value needs its own test, because strtoul then leaves `end` on the terminator just
    // as a complete number does. The `*end` test refuses trailing text such as "12z", and the
    // range test keeps the cast to 16 bits from dropping bits: 0x10000 would otherwise become 0.
    // "-1" fails there too, as strtoul wraps it to the largest value.
    if (value.empty() || *end != '\0' || errno != 0 || number > 0xFFFF) {
        error = "--entry takes a script-area offset such as 0x4010, not '" + value + "'";
        return std::nullopt;
    }
    return static_cast<uint16_t>(number);
}

// Reads the options of one command; `value` hands out the argument after an option that takes one.
class Arguments {
  public:
    // Takes the words after the command name. The Run functions receive the object by value, so
    // each one moves its own position.
    explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}
    bool Done() const { return i_ >= args_.size(); }
    // There is no bounds check: call it only while Done() is false. The reference points into
    // args_, and the option loops copy it into a local string before going on.
    const std::string& Next() { return args_[i_++]; }
    // The output option (-o FILE, --output FILE, --output=FILE) when it is the argument just taken.
    OptionValue Output(std::string& value) {
        // Next() has already stepped past the argument being examined, so it sits at i_ - 1.
        // TakeOutput gets that index in a variable and can move it on to a separate value. With
        // "-o" at index 0, i_ is 1 and `at` starts at 0; if `at` comes back as 1, i_ becomes 2 and
        // the file name is not read again as an input. Calling this before the first Next() would
        // make the index wrap below zero.
        std::size_t at = i_ - 1;
        OptionValue taken = TakeOutput(args_, at, value);
        i_ = at + 1;
        return taken;
    }
    std::optional<std::string> Value(const std::string& option, std::string& error) {
        // Only the end of the list counts as a missing value. Whatever comes next is taken as it
        // stands, even with a leading dash: this lets "-" through as a file name, and it also
        // means "--map --plain" names a map file "--plain".
        if (Done()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        return Next();
    }

  private:
    std::vector<std::string> args_;
    // Index of the next argument not yet taken; equal to args_.size() when all are used up.
    std::size_t i_ = 0;
};

// The source map the debugger reads beside a compiled script: which source line each command comes from,
// and the labels. One record a line:
//   script NAME          the compiled script's file name
//   buffer 0|1
//   file N PATH          source file N, an absolute path
//   line 0xADDR N LINE   the command at ADDR comes from line LINE of file N
//   label 0xADDR NAME
std::string SourceMapText(const std::string& scriptName, const AssembleResult& result) {
    std::ostringstream text;
    text << "; source map of " << scriptName << " for the tavro debugger\n";
    text << "script " << scriptName << "\nbuffer " << result.buffer << "\n";
    // The position in result.files is the number the line records refer to, so this order must
    // stay the one that SourceLine::file counts in.
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        // With the error_code overload a failing lookup does not throw; the path is then written
        // as it was given. lexically_normal works on the text alone, so "src/../a" becomes "a"
        // without the disk being consulted or links being followed.
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(result.files[i], ec);
        text << "file " << i << " " << (ec ? result.files[i] : absolute.lexically_normal().string()) << "\n";
    }
    // "0x" with four digits and the terminator takes seven bytes, enough for offsets up to 0xFFFF;
    // snprintf would cut a longer one short.
    char address[8];
    for (const SourceLine& line : result.lines) {
        std::snprintf(address, sizeof(address), "0x%04X", static_cast<unsigned>(line.address));
        text << "line " << address << " " << line.file << " " << line.line << "\n";
    }
    for (const LabelAddress& label : result.labels) {
        std::snprintf(address, sizeof(address), "0x%04X", static_cast<unsigned>(label.address));
        text << "label " << address << " " << label.name << "\n";
    }
    return text.str();
}

// Returns the status so that a parser can leave with `return Usage(...)`. The message goes to
// standard error because standard output may be carrying the script or source itself.
int Usage(const std::string& message) {
    std::cerr << "tavro-script: " << message << "\n(see tavro-script --help)\n";
    return kExitUsage;
}

// A scramble amount, in decimal or as 0x.. hexadecimal.
std::optional<uint8_t> ParseAmount(const std::string& text) {
    // The prefix is the only thing that selects hexadecimal, so "010" is ten here, not eight.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const std::string digits = hex ? text.substr(2) : text;
    // Three digits bound the value to 0xFFF = 4095, so the sum below cannot overflow before the
    // range test. The prefix is not counted, but leading zeros are: "0255" is refused.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // `d` is still -1 for a sign, a space, or a letter in a decimal number, so all of these
        // refuse the whole text.
        if (d < 0) return std::nullopt;
        // "0x1F" runs 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31. "256" and "0x100" both reach 256 and
        // fail the test after the loop.
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    if (value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// detect: the amount each file reads best under, and how sure that is.
int RunDetect(Arguments args) {
    std::vector<std::string> files;
    while (!args.Done()) {
        const std::string a = args.Next();
        // A lone "-" is let through as a file name, since ReadAll takes it for standard input.
        if (a != "-" && !a.empty() && a[0] == '-') return Usage("unknown option '" + a + "' for detect");
        files.push_back(a);
    }
    if (files.empty()) return Usage("detect needs one or more script files");
    // One unreadable or doubtful file does not end the run: the remaining files are still
    // reported, and the status, once set to kExitError, is not set back.
    int status = kExitOk;
    for (const std::string& file : files) {
        std::string error;
        std::optional<std::string> data = ReadAll(file, error);
        if (!data) {
            std::cerr << "tavro-script: cannot read '" << file << "': " << error << "\n";
            status = kExitError;
            continue;
        }
        // The engine reads a buffer's worth.
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()),
                                       std::min(data->size(), kScriptBufferSize));
        // `bytes` only refers to the memory of `data`, so `data` has to outlive this call.
        // kScrambleAmount is the engine's own amount, the one the report below marks as such.
        const tavro::ScrambleGuess guess = tavro::GuessScrambleAmount(bytes, tavro::kScrambleAmount);
        char line[256];
        // guess.amount is tested only for whether the answer is sure. The number printed comes
        // from bestAmount, which the "not sure" line needs as well.
        const unsigned amount = guess.bestAmount;
        if (guess.amount) {
            // Amount 0 means not scrambled, so it is worded as "plain" instead of as a number. In
            // the unsure case it still appears as 0 (0x00).
            if (amount == 0) {
                std::snprintf(line, sizeof(line),
                              "plain, sure: %d commands read, at most %d under another amount", guess.best,
                              guess.nextBest);
            } else {
                std::snprintf(line, sizeof(line),
                              "%u (0x%02X)%s, sure: %d commands read, at most %d under another amount",
                              amount, amount, amount == tavro::kScrambleAmount ? ", this engine's own" : "",
                              guess.best, guess.nextBest);
            }
        } else {
            std::snprintf(
                line, sizeof(line),
                "not sure: %u (0x%02X) reads best with %d commands, another amount %d; this is perhaps "
                "no script",
                amount, amount, guess.best, guess.nextBest);
            status = kExitError;
        }
        std::cout << file << ": " << line << "\n";
    }
    std::cout << std::flush;
    return status;
}

int RunAssemble(Arguments args) {
    // An empty optional means the option was not given, which is what the checks after the loop
    // rely on. For an option given twice the later value wins, while a second source file is
    // refused.
    std::optional<std::string> source;
    std::optional<std::string> output;
    std::optional<std::string> map;
    std::optional<std::string> sourceMap;
    AssembleOptions options;
    std::string error;
    while (!args.Done()) {
        const std::string a = args.Next();
        std::string value;
        // This has to follow Next() directly, because Output looks back at the argument just
        // taken. It also comes before the general test for a leading dash, which would reject "-o"
        // as unknown.
        if (OptionValue taken = args.Output(value); taken != OptionValue::kNotThis) {
            if (taken == OptionValue::kMissing) return Usage(a + " needs a value");
            output = value;
        } else if (a == "--map") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            map = *value;
        } else if (a == "--source-map") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            sourceMap = *value;
        } else if (a == "--plain") {
            // Only the flag changes. An amount given with --scramble is kept in its own field and
            // does not set the flag back, whichever of the two comes first.
            options.scramble = false;
        } else if (a == "--scramble") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            auto amount = ParseAmount(*value);
            if (!amount) return Usage("--scramble takes an amount from 0 to 255, not '" + *value + "'");
            options.scrambleAmount = *amount;
        } else if (a == "--buffer") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            auto buffer = ParseBuffer(*value, error);
            if (!buffer) return Usage(error);
            options.buffer = *buffer;
        } else if (a != "-" && !a.empty() && a[0] == '-') {
            return Usage("unknown option '" + a + "' for asm");
        } else if (!source) {
            source = a;
        } else {
            return Usage("asm takes one source file");
        }
    }
    if (!source) return Usage("asm needs a source file");
    if (!output) return Usage("asm needs -o OUT");
    // Comparing an empty optional with "-" gives false, so a map that was not asked for passes
    // this test.
    if (*output == "-" && (map == "-" || sourceMap == "-"))
        return Usage("the script and a map cannot both go to -");

    AssembleResult result;
    // Text from standard input has no path, so "<stdin>" is handed over as its name. A named file
    // is not read here; AssembleFile gets the path instead.
    if (*source == "-") {
        std::optional<std::string> text = ReadAll(*source, error);
        if (!text) {
            std::cerr << "tavro-script: " << error << "\n";
            return kExitError;
        }
        result = Assemble(*text, "<stdin>", options);
    } else {
        result = AssembleFile(*source, options);
    }
    // Leaving here, before the first write, means a source with errors leaves an existing output
    // file and its maps as they were.
    if (!result.ok()) {
        for (const Diagnostic& d : result.errors) std::cerr << FormatDiagnostic(d) << "\n";
        return kExitError;
    }
    // A view with an explicit length, so zero bytes in the script are written too. It borrows from
    // `result`, which lives until the function ends.
    std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
    // The script is written before its maps. If a map then fails, the status is kExitError
    // although the new script is already in place.
    if (!WriteAtomically(*output, bytes, error)) {
        std::cerr << "tavro-script: cannot write '" << *output << "': " << error << "\n";
        return kExitError;
    }
    if (map) {
        // The map is itself source: another script can .include it to reach these labels.
        std::ostringstream text;
        // result.buffer is used and not options.buffer, because the source's .buffer directive can
        // choose the buffer as well.
        text << "; labels of " << std::filesystem::path(*source).filename().string() << " in buffer "
             << result.buffer << "\n";
        for (const LabelAddress& label : result.labels) {
            char address[8];
            std::snprintf(address, sizeof(address), "0x%04X", static_cast<unsigned>(label.address));
            // Each label becomes an assignment such as `tTitle = 0x4010`, with the value as a full
            // script-area offset.
            text << label.name << " = " << address << '\n';
        }
        if (!WriteAtomically(*map, text.str(), error)) {
            std::cerr << "tavro-script: cannot write '" << *map << "': " << error << "\n";
            return kExitError;
        }
    }
    if (sourceMap) {
        // Only the last part of the path is recorded: "out/story.dsd" gives "story.dsd", so the
        // script record does not depend on the output folder.
        std::string name = *output == "-" ? "-" : std::filesystem::path(*output).filename().string();
        if (!WriteAtomically(*sourceMap, SourceMapText(name, result), error)) {
            std::cerr << "tavro-script: cannot write '" << *sourceMap << "': " << error << "\n";
            return kExitError;
        }
    }
    return kExitOk;
}

int RunDisassemble(Arguments args) {
    std::optional<std::string> input;
    std::optional<std::string> output;
    DisassembleOptions options;
    std::string error;
    while (!args.Done()) {
        const std::string a = args.Next();
        std::string value;
        if (OptionValue taken = args.Output(value); taken != OptionValue::kNotThis) {
            if (taken == OptionValue::kMissing) return Usage(a + " needs a value");
            output = value;
        } else if (a == "--plain") {
            options.input = ScrambleMode::kPlain;
        } else if (a == "--scrambled") {
            options.input = ScrambleMode::kScrambled;
        } else if (a == "--auto" || a == "auto") {
            // The bare word is accepted besides the option, so a script file really called "auto"
            // has to be given as "./auto".
            options.input = ScrambleMode::kAuto;
        } else if (a == "--buffer") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            auto buffer = ParseBuffer(*value, error);
            if (!buffer) return Usage(error);
            options.buffer = *buffer;
        } else if (a == "--entry") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            auto entry = ParseOffset(*value, error);
            if (!entry) return Usage(error);
            // Entries add up over repeated options, unlike the single-valued ones, where the last
            // one wins.
            options.entries.push_back(*entry);
        } else if (a != "-" && !a.empty() && a[0] == '-') {
            return Usage("unknown option '" + a + "' for disasm");
        } else if (!input) {
            input = a;
        } else {
            return Usage("disasm takes one script file");
        }
    }
    if (!input) return Usage("disasm needs a script file");

    std::optional<std::string> data = ReadAll(*input, error);
    if (!data) {
        std::cerr << "tavro-script: " << error << "\n";
        return kExitError;
    }
    std::vector<uint8_t> bytes(data->begin(), data->end());
    // Detect cuts a long file to a buffer's worth, but here it is refused: source made from the
    // first part alone could not assemble back to the whole file. A file of exactly
    // kScriptBufferSize bytes is accepted.
    if (bytes.size() > kScriptBufferSize) {
        std::cerr << *input << ": error: the file is " << bytes.size()
                  << " bytes; the engine reads only the first " << kScriptBufferSize << "\n";
        return kExitError;
    }
    DisassembleResult result = Disassemble(bytes, options);
    if (!result.ok()) {
        std::cerr << *input << ": error: " << result.error << "\n";
        return kExitError;
    }
    std::string text =
        "; disassembled from " + std::filesystem::path(*input).filename().string() + "\n" + result.source;
    // With no -o the text goes to standard output, the same as for "-". The flush comes before the
    // state test so that a failed write shows in the exit status.
    if (!output || *output == "-") {
        std::cout << text << std::flush;
        return std::cout ? kExitOk : kExitError;
    }
    if (!WriteAtomically(*output, text, error)) {
        std::cerr << "tavro-script: cannot write '" << *output << "': " << error << "\n";
        return kExitError;
    }
    return kExitOk;
}

int RunPo(Arguments args) {
    // The word after "po" is taken before the option loop, so extract or apply must come first;
    // options cannot stand ahead of it.
    if (args.Done()) return Usage("po needs a command: extract or apply");
    const std::string command = args.Next();
    if (command != "extract" && command != "apply") return Usage("unknown po command '" + command + "'");
    const bool apply = command == "apply";
    std::vector<std::string> scripts;
    std::optional<std::string> output;
    std::optional<std::string> po;
    std::optional<std::string> config;
    std::string game;
    std::string sourceMaps;
    int linePitch = 0;
    std::string error;
    while (!args.Done()) {
        const std::string a = args.Next();
        std::string value;
        if (OptionValue taken = args.Output(value); taken != OptionValue::kNotThis) {
            if (taken == OptionValue::kMissing) return Usage(a + " needs a value");
            output = value;
        } else if (a == "--config" || a == "--game" || a == "--line-pitch" || a == "--source-maps" ||
                   (apply && a == "--po")) {
            // --po gets here only for apply; under extract it falls through to the unknown-option
            // message. The five options share this one fetch of the value, and the tests after it
            // store the value by name.
            auto given = args.Value(a, error);
            if (!given) return Usage(error);
            if (a == "--config") config = *given;
            if (a == "--game") game = *given;
            if (a == "--source-maps") sourceMaps = *given;
            if (a == "--po") po = *given;
            if (a == "--line-pitch") {
                char* end = nullptr;
                // errno need not be checked: on overflow strtol returns the largest or smallest
                // long, and both lie outside 1 to 400. The empty test is needed because `end` then
                // points at the terminator; "24px" stops at "p" and is refused.
                long pitch = std::strtol(given->c_str(), &end, 10);
                if (given->empty() || *end != '\0' || pitch < 1 || pitch > 400)
                    return Usage("--line-pitch takes a number of pixels from 1 to 400, not '" + *given + "'");
                linePitch = static_cast<int>(pitch);
            }
        } else if (a != "-" && !a.empty() && a[0] == '-') {
            return Usage("unknown option '" + a + "' for po " + command);
        } else {
            scripts.push_back(a);
        }
    }
    // These checks wait until the loop is done, so options and script names may come in any order.
    if (scripts.empty()) return Usage("po " + command + " needs the compiled scripts");
    if (!output) return Usage(apply ? "po apply needs -o DIR" : "po extract needs -o FILE.pot");
    if (apply && !po) return Usage("po apply needs --po FILE.po");
    if (apply && *po == "-") return Usage("--po names a file; gettext's reader does not read standard input");

    // Without --config the defaults of TextSettings stay in force. `game` is used only in reading
    // the configuration file, so --game alone changes nothing.
    TextSettings settings;
    if (config) {
        auto read = ReadTextSettings(*config, game, error);
        if (!read) {
            std::cerr << "tavro-script: " << error << "\n";
            return kExitError;
        }
        settings = *read;
    }
    // Must come after the block above, which replaces the whole of `settings` and would wipe out a
    // pitch set earlier. It stays 0 when the option was not given.
    settings.linePitch = linePitch;
    std::vector<std::string> errors;
    // All scripts are loaded before anything is written; if loading fails, the collected messages
    // are printed and no output is made.
    auto loaded = LoadScripts(scripts, settings, errors, sourceMaps);
    if (!loaded) {
        for (const std::string& line : errors) std::cerr << line << "\n";
        return kExitError;
    }
    // `output` has two meanings: the template file for extract, and the folder for the translated
    // scripts for apply.
    if (!apply) {
        if (!WritePoTemplate(*loaded, *output, error)) {
            std::cerr << "tavro-script: cannot write '" << *output << "': " << error << "\n";
            return kExitError;
        }
        return kExitOk;
    }
    ApplyReport report = ApplyPo(*loaded, *po, settings, *output);
    for (const std::string& line : report.problems) std::cerr << line << "\n";
    return report.problems.empty() ? kExitOk : kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("a command is needed: asm, disasm, po or detect");
    // Every argument is looked at before any command runs, so --help wins wherever it stands, even
    // in the place of an option's value, as in "asm a -o --help".
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return kExitOk;
        }
    }
    if (AsksForVersion(args)) {
        PrintVersion("tavro-script");
        return kExitOk;
    }
    // The command name is left out, so the parsers start at their first own argument. args is
    // known not to be empty here, which makes begin() + 1 valid.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Each branch returns, so `rest` is moved from once at most. Its strings are copies, so
    // args[0] stays intact for the comparisons and the final message.
    if (args[0] == "asm") return RunAssemble(Arguments(std::move(rest)));
    if (args[0] == "disasm") return RunDisassemble(Arguments(std::move(rest)));
    if (args[0] == "po") return RunPo(Arguments(std::move(rest)));
    if (args[0] == "detect") return RunDetect(Arguments(std::move(rest)));
    return Usage("unknown command '" + args[0] + "'");
}

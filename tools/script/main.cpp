// tavro-script: the script assembler and disassembler.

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

#include "platform/host/files.h"
#include "tools/common/cli.h"
#include "tools/script/assembler.h"
#include "tools/script/disassembler.h"

namespace {

using namespace tavro::tools;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "usage: tavro-script asm SOURCE -o OUT [--plain] [--buffer 0|1] [--map FILE]\n"
    "       tavro-script disasm FILE [--plain|--scrambled|--auto] [--buffer 0|1] [--entry OFFSET]... [-o "
    "SOURCE]\n"
    "       tavro-script --help | --version\n"
    "\n"
    "asm     assembles script source into a compiled script. The output is scrambled as the engine\n"
    "        expects with Angou=1, unless --plain is given. --buffer says which script buffer the\n"
    "        script is loaded into (labels in buffer 1 count from 0x4000); the source's .buffer\n"
    "        directive says the same. --map writes every label with its script-area offset.\n"
    "disasm  turns a compiled script back into source that assembles to the same bytes. The input\n"
    "        is taken as scrambled or plain as told, or by what reads better (--auto, the default).\n"
    "        --entry names more offsets where code starts (code reached from the other buffer).\n"
    "        Without -o the source goes to standard output.\n"
    "\n"
    "-o, --output, --output=FILE  the file to write. SOURCE, FILE and OUT may be - for standard input\n"
    "        or output (a source read from standard input includes files from the current folder).\n"
    "\n"
    "Exit status: 0 done, 1 errors in the input, 2 wrong usage.\n";

std::optional<std::string> ReadAll(const std::string& path, std::string& error) {
    // A script is at most a buffer long; a source is rarely longer than a few hundred kilobytes.
    auto bytes = ReadInput(path, std::size_t{64} << 20, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Writes through a temporary file renamed over the target, so that a failure never leaves a half-written
// file.
bool WriteAtomically(const std::string& path, std::string_view data, std::string& error) {
    if (path == "-") {
        std::cout << data << std::flush;
        if (!std::cout) error = "standard output failed";
        return static_cast<bool>(std::cout);
    }
    errno = 0;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (tavro::host::WriteFileAtomic(path, bytes)) return true;
    error = errno != 0 ? std::strerror(errno) : "the file cannot be replaced";
    return false;
}

std::optional<int> ParseBuffer(const std::string& value, std::string& error) {
    if (value == "0") return 0;
    if (value == "1") return 1;
    error = "--buffer takes 0 or 1, not '" + value + "'";
    return std::nullopt;
}

std::optional<uint16_t> ParseOffset(const std::string& value, std::string& error) {
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(value.c_str(), &end, 0);
    if (value.empty() || *end != '\0' || errno != 0 || number > 0xFFFF) {
        error = "--entry takes a script-area offset such as 0x4010, not '" + value + "'";
        return std::nullopt;
    }
    return static_cast<uint16_t>(number);
}

// Reads the options of one command; `value` hands out the argument after an option that takes one.
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}
    bool Done() const { return i_ >= args_.size(); }
    const std::string& Next() { return args_[i_++]; }
    // The output option (-o FILE, --output FILE, --output=FILE) when it is the argument just taken.
    OptionValue Output(std::string& value) {
        std::size_t at = i_ - 1;
        OptionValue taken = TakeOutput(args_, at, value);
        i_ = at + 1;
        return taken;
    }
    std::optional<std::string> Value(const std::string& option, std::string& error) {
        if (Done()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        return Next();
    }

  private:
    std::vector<std::string> args_;
    std::size_t i_ = 0;
};

int Usage(const std::string& message) {
    std::cerr << "tavro-script: " << message << "\n(see tavro-script --help)\n";
    return kExitUsage;
}

int RunAssemble(Arguments args) {
    std::optional<std::string> source;
    std::optional<std::string> output;
    std::optional<std::string> map;
    AssembleOptions options;
    std::string error;
    while (!args.Done()) {
        const std::string a = args.Next();
        std::string value;
        if (OptionValue taken = args.Output(value); taken != OptionValue::kNotThis) {
            if (taken == OptionValue::kMissing) return Usage(a + " needs a value");
            output = value;
        } else if (a == "--map") {
            auto value = args.Value(a, error);
            if (!value) return Usage(error);
            map = *value;
        } else if (a == "--plain") {
            options.scramble = false;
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
    if (*output == "-" && map == "-") return Usage("the script and the map cannot both go to -");

    AssembleResult result;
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
    if (!result.ok()) {
        for (const Diagnostic& d : result.errors) std::cerr << FormatDiagnostic(d) << "\n";
        return kExitError;
    }
    std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
    if (!WriteAtomically(*output, bytes, error)) {
        std::cerr << "tavro-script: cannot write '" << *output << "': " << error << "\n";
        return kExitError;
    }
    if (map) {
        // The map is itself source: another script can .include it to reach these labels.
        std::ostringstream text;
        text << "; labels of " << std::filesystem::path(*source).filename().string() << " in buffer "
             << result.buffer << "\n";
        for (const LabelAddress& label : result.labels) {
            char address[8];
            std::snprintf(address, sizeof(address), "0x%04X", static_cast<unsigned>(label.address));
            text << label.name << " = " << address << '\n';
        }
        if (!WriteAtomically(*map, text.str(), error)) {
            std::cerr << "tavro-script: cannot write '" << *map << "': " << error << "\n";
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("a command is needed: asm or disasm");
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
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "asm") return RunAssemble(Arguments(std::move(rest)));
    if (args[0] == "disasm") return RunDisassemble(Arguments(std::move(rest)));
    return Usage("unknown command '" + args[0] + "'");
}

// tavro-bank: makes and reads the engine's variable bank files (start-up banks and saved games).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/banks.h"
#include "tools/bank/bank_file.h"
#include "tools/common/cli.h"

namespace {

using namespace tavro::tools;

constexpr char kUsage[] =
    "usage: tavro-bank make OUT --bank 0|1|2 [V[n]=VALUE ...]\n"
    "       tavro-bank make --bank 0|1|2 -o OUT [V[n]=VALUE ...]\n"
    "       tavro-bank dump FILE --bank 0|1|2 [--all] [-o OUT]\n"
    "       tavro-bank --help | --version\n"
    "\n"
    "A bank file holds one bank of the script variables, 2 bytes each, low byte first:\n"
    "bank 0 is V[0]-V[511] (1024 bytes), bank 1 V[512]-V[1023] (1024 bytes), bank 2 V[1024]-V[1031]\n"
    "(16 bytes). `make` writes one with the given variables set and all others 0; `dump` lists the\n"
    "variables of one that are not 0 (all of them with --all). A VALUE is -32768..65535.\n"
    "\n"
    "-o, --output, --output=OUT  the file `make` writes, or where `dump` writes its list (default:\n"
    "                            standard output). OUT and FILE may be - for standard output or input.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// A bank file is small; anything much larger is not one.
constexpr std::size_t kMaxInputBytes = 1 << 20;

// For mistakes in the command line: prints the message and the whole usage text, and returns the
// status for main to pass on.
int Usage(const std::string& message) {
    std::fprintf(stderr, "tavro-bank: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// For work that failed although the command line could be read, such as a file that cannot be
// opened. The usage text would not help there and is left out.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tavro-bank: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return Usage("a command is needed: make or dump");
    // Help counts only as the first argument, while --version is found at any place before a "--".
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (AsksForVersion(args)) {
        PrintVersion("tavro-bank");
        return 0;
    }
    const std::string& command = args[0];
    if (command != "make" && command != "dump") return Usage("the command is make or dump");
    // The file follows the command, unless -o names the one `make` writes.
    std::optional<std::string> file;
    // Index of the first argument the option loop looks at: 1 when no file follows the command, 2
    // when one does.
    std::size_t first = 1;
    // Whatever follows the command without a leading dash is taken as the file, even if it looks
    // like an assignment. With -o an option therefore has to come first: in `make --bank 0 -o OUT
    // V[1]=5` args[1] is "--bank", so file stays empty.
    if (args.size() > 1 && (args[1] == "-" || !args[1].starts_with("-"))) {
        file = args[1];
        first = 2;
    }
    // -1 means that --bank was not given. The accepted values are 0 to 2, so a negative number
    // cannot come from the user.
    int bank = -1;
    bool all = false;
    std::optional<std::string> output;
    std::vector<BankAssignment> assignments;
    for (std::size_t i = first; i < args.size(); ++i) {
        std::string value;
        if (OptionValue taken = TakeOption(args, i, {"--bank"}, value); taken != OptionValue::kNotThis) {
            if (taken == OptionValue::kMissing) return Usage("--bank needs a value");
            if (value != "0" && value != "1" && value != "2") return Usage("--bank takes 0, 1 or 2");
            bank = value[0] - '0';
        } else if (OptionValue out = TakeOutput(args, i, value); out != OptionValue::kNotThis) {
            // TakeOutput leaves i alone when the value is missing, so args[i] is still the option
            // as it was typed.
            if (out == OptionValue::kMissing) return Usage(args[i] + " needs a file name");
            output = value;
        } else if (args[i] == "--all") {
            // An argument with a dash and an equals sign goes on to ParseAssignment, which has the
            // more exact message: "-3=5" is answered with the range of variables that exist.
            all = true;
        } else if (args[i].starts_with("-") && args[i].find('=') == std::string::npos) {
            return Usage("unknown option " + args[i]);
        } else {
            std::string error;
            auto a = ParseAssignment(args[i], &error);
            if (!a) {
                // ParseAssignment's message already quotes the bad text, so the usage text is left
                // out. The status is still that of a wrong command line.
                std::fprintf(stderr, "tavro-bank: %s\n", error.c_str());
                return 2;
            }
            assignments.push_back(*a);
        }
    }
    // The bank cannot be worked out from the file, since banks 0 and 1 have the same size, so both
    // commands insist on the option.
    if (bank < 0) return Usage("--bank is needed");

    std::string error;
    if (command == "make") {
        // The target can come from the place after the command or from -o. Exactly one must be
        // set, which is what lets the write below choose with a single test of file.
        if (file && output) return Usage("make writes one file: give OUT or -o OUT, not both");
        if (!file && !output) return Usage("make needs the file to write");
        auto bytes = MakeBank(bank, assignments, error);
        // A variable outside the chosen bank is found only here, because the loop may read
        // assignments before it reaches --bank. It ends with status 1, unlike an assignment that
        // cannot be parsed.
        if (!bytes) return Fail(error);
        if (!WriteOutput(file ? *file : *output, *bytes, error)) return Fail(error);
        return 0;
    }
    if (!assignments.empty()) return Usage("dump takes no assignments");
    if (!file) return Usage("dump needs a bank file");
    // The limit keeps a huge file or an endless stream from filling memory. The exact size is
    // tested afterwards, so that the message can give both numbers.
    auto bytes = ReadInput(*file, kMaxInputBytes, error);
    if (!bytes) return Fail(error);
    // BankOf is read without a test because the loop let only 0, 1 and 2 through.
    const tavro::BankLayout layout = *tavro::BankOf(bank);
    // DumpBank would accept a short file and show zeros for the rest, so a wrong file has to be
    // stopped here. Bank 2 has 8 variables and must be exactly 16 bytes.
    if (bytes->size() != layout.Bytes()) {
        const std::string name = *file == "-" ? "standard input" : *file;
        return Fail(name + " is not a bank " + std::to_string(bank) + " file: it is " +
                    std::to_string(bytes->size()) + " bytes, and one is " + std::to_string(layout.Bytes()) +
                    " (V[" + std::to_string(layout.firstVariable) + "]-V[" +
                    std::to_string(layout.firstVariable + layout.variableCount - 1) + "], 2 bytes each)");
    }
    // Without -o the list goes to "-", which WriteOutput takes as standard output.
    if (!WriteOutput(output.value_or("-"), DumpBank(bank, *bytes, all), error)) return Fail(error);
    return 0;
}

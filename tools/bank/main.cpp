// tavro-bank: makes and reads the engine's variable bank files (start-up banks and saved games).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "tools/bank/bank_file.h"

namespace {

constexpr char kUsage[] =
    "usage: tavro-bank make OUT --bank 0|1|2 [V[n]=VALUE ...]\n"
    "       tavro-bank dump FILE --bank 0|1|2 [--all]\n"
    "\n"
    "A bank file holds one bank of the script variables, 2 bytes each, low byte first:\n"
    "bank 0 is V[0]-V[511] (1024 bytes), bank 1 V[512]-V[1023] (1024 bytes), bank 2 V[1024]-V[1031]\n"
    "(16 bytes). `make` writes one with the given variables set and all others 0; `dump` lists the\n"
    "variables of one that are not 0 (all of them with --all).\n";

int Usage(const char* message) {
    if (message) std::fprintf(stderr, "tavro-bank: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(nullptr);
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() < 2) return Usage("missing file name");
    const std::string& command = args[0];
    const std::string& file = args[1];
    int bank = -1;
    bool all = false;
    std::vector<tavro::tools::BankAssignment> assignments;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--bank" && i + 1 < args.size()) {
            const std::string& b = args[++i];
            if (b != "0" && b != "1" && b != "2") return Usage("--bank takes 0, 1 or 2");
            bank = b[0] - '0';
        } else if (args[i] == "--all") {
            all = true;
        } else if (auto a = tavro::tools::ParseAssignment(args[i])) {
            assignments.push_back(*a);
        } else {
            std::fprintf(stderr, "tavro-bank: '%s' is not an assignment like V[12]=5\n", args[i].c_str());
            return 2;
        }
    }
    if (bank < 0) return Usage("--bank is needed");

    if (command == "make") {
        std::string error;
        auto bytes = tavro::tools::MakeBank(bank, assignments, error);
        if (!bytes) {
            std::fprintf(stderr, "tavro-bank: %s\n", error.c_str());
            return 1;
        }
        if (!tavro::host::WriteFileAtomic(file, *bytes)) {
            std::fprintf(stderr, "tavro-bank: cannot write %s\n", file.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "dump") {
        if (!assignments.empty()) return Usage("dump takes no assignments");
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tavro-bank: cannot read %s\n", file.c_str());
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fputs(tavro::tools::DumpBank(bank, bytes, all).c_str(), stdout);
        return 0;
    }
    return Usage("the command is make or dump");
}

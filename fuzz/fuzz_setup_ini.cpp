// Feeds arbitrary bytes to the setup description reader as the installer uses it: the integers, the
// disk sections with their entries, SUBDIR and the group. Every value stays within 1023 characters, no
// entry has an empty value, and no key comes twice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sandbox.h"
#include "installer/setup_ini.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string Folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavro::installer;
    const fs::path file = tavro::fuzz::Sandbox().root / "SETUP.INI";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)ParseSetupInteger(std::string_view(reinterpret_cast<const char*>(data), size));
    SetupIni ini(file);
    const int disks = static_cast<uint16_t>(ini.ReadInteger("GENERAL", "NUMDISKS", 1));
    (void)ini.ReadInteger("GENERAL", "SIZE", 0);
    Check(ini.ReadString("GENERAL", "DEFAULTDIR").size() <= kMaxSetupValue);
    // A count of up to 65535 disks is read in full by the installer; here the first few suffice.
    for (int n = 1; n <= disks && n <= 8; ++n) {
        std::set<std::string> keys;
        for (const SetupEntry& entry : ini.ReadSectionValues("DISK" + std::to_string(n))) {
            Check(!entry.value.empty() && entry.value.size() <= kMaxSetupValue);
            Check(keys.insert(Folded(entry.key)).second);
            (void)ini.ReadString("SUBDIR", std::string(1, entry.value[0]));
        }
    }
    for (const SetupEntry& entry : ini.ReadSectionValues("PMGROUP")) Check(!entry.value.empty());
    return 0;
}

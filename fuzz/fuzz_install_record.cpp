// Feeds arbitrary bytes to the reader of an installation's record as the uninstaller uses it: every path
// and name it gives is one non-empty line, and each recorded file's path comes once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "installer/install_record.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool OneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavro::installer;
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-record-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    {
        std::ofstream out(folder / kRecordName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::optional<InstallRecord> record = ReadInstallRecord(folder);
    if (!record) return 0;
    Check(OneLine(record->installDir));
    for (const std::string& dir : record->madeDirs) Check(OneLine(dir));
    for (const std::string& name : record->had) Check(OneLine(name));
    std::set<std::string> paths;
    for (const RecordedFile& file : record->files) {
        Check(OneLine(file.path));
        Check(paths.insert(file.path).second);
    }
    return 0;
}

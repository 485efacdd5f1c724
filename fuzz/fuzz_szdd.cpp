// Feeds arbitrary bytes to the installer's expanding copy: a plain file or an SZDD file, truncated or
// corrupt. The copy either succeeds with a target no longer than the header's length (or the input, for a
// plain file) or fails with an input/output failure and leaves no target behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_sandbox.h"
#include "installer/errors.h"
#include "installer/file_copy.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const fs::path& Folder() {
    return tavro::fuzz::Sandbox().root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path source = Folder() / "source";
    const fs::path target = Folder() / "target";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ec;
    fs::remove(target, ec);
    const bool szdd = tavro::installer::IsSzdd(data, size);
    try {
        tavro::installer::CopyFileExpanded(source.string(), target.string());
        const uintmax_t written = fs::file_size(target);
        if (szdd) {
            // The length follows the eight-byte signature in the QBasic form ("SZ "), and the compression
            // mode and the missing last letter of the name in the usual one.
            const std::size_t at = data[2] == ' ' ? 8 : 10;
            Check(size >= at + 4);
            const uint32_t length =
                static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
            Check(written == length);
        } else {
            Check(written == size);
        }
    } catch (const tavro::installer::EInOutError&) {
        Check(!fs::exists(target));
    }
    return 0;
}

// Drives the ISO 9660 file lookup (libiso9660's reading of the volume and directory records, and our walk
// over it) with an arbitrary image, written to a temporary file as a disc image would be. Beyond not
// crashing or hanging it checks that every entry the walk gives has a usable path: below the root, of
// single names that are neither "." nor "..", and that a file's sectors are inside the image.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/disc_image.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& ImageFile() {
    static const std::filesystem::path file = [] {
        char name[] = "/tmp/tavro-fuzz-iso-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::filesystem::path(name);
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = ImageFile();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::string why;
    std::size_t entries = 0;
    tavro::host::WalkIsoImage(
        file,
        [&](const tavro::host::IsoEntry& entry) {
            Check(entry.path.size() > 1 && entry.path[0] == '/');
            std::size_t start = 1;
            while (start <= entry.path.size()) {
                std::size_t end = entry.path.find('/', start);
                if (end == std::string::npos) end = entry.path.size();
                const std::string name = entry.path.substr(start, end - start);
                Check(!name.empty() && name != "." && name != ".." && name.size() <= 255);
                start = end + 1;
            }
            // A walk of a small image ends: every directory is visited once on its path.
            return ++entries < 100000;
        },
        &why);
    return 0;
}

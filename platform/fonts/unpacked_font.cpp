#include "platform/fonts/unpacked_font.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/ascii.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro::platform::fonts {

namespace fs = std::filesystem;

namespace {

// No font the engine can use comes near this; a file that unpacks to more is left to FreeType.
constexpr std::size_t kMaxUnpackedBytes = std::size_t{64} << 20;

uint64_t Fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool EndsWithGz(const fs::path& file) {
    const std::string name = host::LowerAscii(file.filename().string());
    return name.size() > 3 && name.ends_with(".gz");
}

// The unpacked size a gzip file records in its last four bytes (modulo 2^32).
std::optional<uint32_t> RecordedSize(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    unsigned char tail[4];
    const bool read = std::fseek(in, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, in) == 4;
    std::fclose(in);
    if (!read) return std::nullopt;
    return static_cast<uint32_t>(tail[0] | tail[1] << 8 | tail[2] << 16 |
                                 static_cast<uint32_t>(tail[3]) << 24);
}

// The whole unpacked content; nullopt when the file is not gzip data, is damaged or cut short, or unpacks
// to more than the limit.
std::optional<std::vector<uint8_t>> Unpack(const fs::path& file) {
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    gzbuffer(in, 1 << 17);
    std::vector<uint8_t> bytes;
    bool whole = true;
    for (;;) {
        const std::size_t at = bytes.size();
        if (at >= kMaxUnpackedBytes) {
            whole = false;
            break;
        }
        bytes.resize(at + (std::size_t{1} << 18));
        const int got = gzread(in, bytes.data() + at, static_cast<unsigned>(bytes.size() - at));
        if (got < 0) {
            whole = false;
            break;
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    // Plain data passes through gzread as it is: only a compressed file is worth a copy.
    if (gzdirect(in)) whole = false;
    if (gzclose(in) != Z_OK) whole = false;
    if (!whole || bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

fs::path UnpackedCopyFolder() {
    return host::CacheHomeDirectory() / "tavro" / "fonts";
}

std::optional<fs::path> UnpackedCopy(const fs::path& file) {
    if (!EndsWithGz(file)) return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    if (ec || !fs::is_regular_file(absolute, ec)) return std::nullopt;
    const auto size = fs::file_size(absolute, ec);
    if (ec) return std::nullopt;
    const auto stamp = fs::last_write_time(absolute, ec);
    if (ec) return std::nullopt;
    const std::optional<uint32_t> recorded = RecordedSize(absolute);
    if (!recorded) return std::nullopt;

    // "shnmk16min.pcf.gz" is kept as "shnmk16min-<hash>.pcf".
    const fs::path unpackedName = absolute.filename().replace_extension();
    const std::string stem = unpackedName.stem().string();
    const std::string extension = unpackedName.extension().string();
    uint64_t hash = Fnv1a(absolute.string());
    hash = Fnv1a(std::to_string(size) + "/" + std::to_string(stamp.time_since_epoch().count()), hash);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const fs::path folder = UnpackedCopyFolder();
    // Without a home of its own (no $HOME, no account entry) the user has no cache folder: the game's
    // folder is not one.
    if (!folder.is_absolute()) return std::nullopt;
    const fs::path copy = folder / (stem + "-" + hex + extension);

    if (fs::is_regular_file(copy, ec)) {
        const auto copySize = fs::file_size(copy, ec);
        if (!ec && static_cast<uint32_t>(copySize) == *recorded) return copy;
    }
    std::optional<std::vector<uint8_t>> bytes = Unpack(absolute);
    if (!bytes || static_cast<uint32_t>(bytes->size()) != *recorded) return std::nullopt;
    fs::create_directories(folder, ec);
    if (!host::WriteFileAtomic(copy, *bytes)) return std::nullopt;
    // Copies of the same file from before it changed are of no more use.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->path() == copy || name.size() != stem.size() + 17 + extension.size()) continue;
        if (name.compare(0, stem.size() + 1, stem + "-") != 0) continue;
        if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
    return copy;
}

void ForgetUnpackedCopy(const fs::path& copy) {
    std::error_code ec;
    fs::remove(copy, ec);
}

}  // namespace tavro::platform::fonts

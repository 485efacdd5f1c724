// Drives the cue sheet reader with arbitrary text. Beyond not crashing it checks what a sheet it takes
// must hold: at least one track, tracks numbered 1 to 99 one after another, each with its INDEX 01, in a
// file the sheet names, with indexes inside a CD's hundred minutes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/host/cue_sheet.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string why;
    const auto sheet =
        tavro::host::ReadCueSheet(std::string_view(reinterpret_cast<const char*>(data), size), &why);
    if (!sheet) {
        Check(!why.empty());
        return 0;
    }
    Check(!sheet->tracks.empty() && !sheet->files.empty());
    int number = sheet->tracks.front().number;
    for (const tavro::host::CueTrack& t : sheet->tracks) {
        Check(t.number == number++ && t.number >= 1 && t.number <= 99);
        Check(t.hasIndex1 && t.file < sheet->files.size());
        Check(t.index1 <= 100u * 60u * 75u);
        Check(t.sectorSize == 2048 || t.sectorSize == 2336 || t.sectorSize == 2352 || t.sectorSize == 2448);
    }
    return 0;
}

// The page draws its text from glyph files (web_font.cpp), not through FreeType, so it unpacks no
// compressed font and keeps no folder of copies: there are no leftovers of one to clear either.
#include "platform/fonts/unpacked_font.h"

namespace tavro::platform::fonts {

std::optional<std::filesystem::path> UnpackedCopy(const std::filesystem::path&) {
    return std::nullopt;
}

std::filesystem::path UnpackedCopyFolder() {
    return {};
}

void ForgetUnpackedCopy(const std::filesystem::path&) {}

}  // namespace tavro::platform::fonts

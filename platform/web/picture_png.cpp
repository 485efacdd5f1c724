#include <cstdio>

#include "platform/shown_picture.h"

namespace tavro::platform {

// The page has no PNG encoder; a picture is kept as .bmp there.
bool WritePng(const ShownPicture&, const std::string& file) {
    std::fprintf(stderr, "tavro: %s: the page writes pictures as .bmp only\n", file.c_str());
    return false;
}

// Nor can it make a screenshot's PNG: the screenshot key says that its picture could not be made.
std::vector<uint8_t> EncodePng(const ShownPicture&) {
    return {};
}

}  // namespace tavro::platform

#include "installer/medium_image.h"

#include <system_error>

#include "platform/host/disc_image.h"

namespace tavro::installer {

std::optional<std::string> MediumFolderOfImage(const std::string& image, std::string* why) {
    const std::optional<host::DiscImage> disc = host::OpenDiscImage(image, why);
    if (!disc) return std::nullopt;
    if (!disc->data) {
        if (why)
            *why =
                "the disc image " + image + " holds no data track, only audio: it is no installation medium";
        return std::nullopt;
    }
    const std::optional<host::UnpackedDisc> unpacked =
        host::UnpackDiscImage(*disc, host::DiscCacheFolder(), why);
    if (!unpacked) return std::nullopt;
    // A source directory is held with its separator at the end, as the file names are put after it.
    return unpacked->data->string() + "/";
}

bool IsDiscImageArgument(const std::string& argument) {
    std::error_code ec;
    return host::LooksLikeDiscImage(argument) && std::filesystem::is_regular_file(argument, ec);
}

}  // namespace tavro::installer

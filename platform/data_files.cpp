#include "platform/platform.h"

#include <cstdio>

#include "platform/fonts/unpacked_font.h"
#include "platform/host/cp932.h"
#include "platform/host/paths.h"
#include "platform/sound/player_settings.h"

namespace tavro::platform {

// ---- Data files ----

std::filesystem::path Platform::MapPath(std::string_view windowsPath) const {
    return host::MapWindowsPath(windowsPath, std::filesystem::current_path());
}

std::optional<host::File> Platform::OpenRead(std::string_view windowsPath) const {
    return host::File::OpenRead(MapPath(windowsPath));
}

void Platform::RemoveLeftoverTemporaryFiles(std::string_view windowsDirectory) {
    // The profile files are written only at the top of the Windows directory, the screen captures at the
    // top of the game's folder, the unpacked fonts and the player's own settings at the top of theirs.
    host::RemoveLeftoverTemporaryFiles(windir_, 0);
    host::RemoveLeftoverTemporaryFiles(std::filesystem::current_path(), 0);
    for (const std::filesystem::path& folder :
         {fonts::UnpackedCopyFolder(), sound::PlayerSettingsFile().parent_path()}) {
        if (folder.is_absolute() && folder != windir_) host::RemoveLeftoverTemporaryFiles(folder, 0);
    }
    const std::filesystem::path directory = MapPath(windowsDirectory);
    // The saves' own folders too, one level down, but no deeper: the save directory may be a large one.
    if (auto found = host::FindExisting(directory)) host::RemoveLeftoverTemporaryFiles(*found, 1);
}

void Platform::ReportError(std::string_view text, std::string_view detail) {
    if (detail.empty()) {
        std::fprintf(stderr, "tavro: %s\n", host::Cp932ToUtf8(text).c_str());
    } else {
        // A host path may hold any byte but NUL and '/'; control characters would break the line.
        std::string shown(detail);
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        std::fprintf(stderr, "tavro: %s (%s)\n", host::Cp932ToUtf8(text).c_str(), shown.c_str());
    }
}

}  // namespace tavro::platform

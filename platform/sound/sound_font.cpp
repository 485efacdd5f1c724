/*
 * Chooses a SoundFont by going from the most deliberate choice to the broadest search: names given
 * by the player, then a fixed list, then a scan of folders. The first readable file ends the
 * search. A named file that fails is reported, while misses in the list and folders pass silently.
 */
#include "platform/sound/sound_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace tavro::platform::sound {

namespace {

// Opening the file makes permissions count, but its content is not looked at. Links are followed.
// The regular-file test comes first because fopen can succeed on a directory in read mode.
bool Readable(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool IsSoundFontName(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sf2" || extension == ".sf3";
}

}  // namespace

const std::vector<std::filesystem::path>& PackagedSoundFonts() {
    // Being built at the first call and kept until exit, the list can be returned by reference and
    // used as a default argument.
    static const std::vector<std::filesystem::path> fonts = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GS.sf2", "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2",
    };
    return fonts;
}

const std::vector<std::filesystem::path>& SoundFontFolders() {
    static const std::vector<std::filesystem::path> folders = {
        "/usr/share/sounds/sf2",
        "/usr/share/sounds/sf3",
        "/usr/share/soundfonts",
    };
    return folders;
}

std::optional<std::filesystem::path> FindSoundFont(const std::string& option, const std::string& setting,
                                                   const std::vector<std::filesystem::path>& packaged,
                                                   const std::vector<std::filesystem::path>& folders) {
    const char* env = std::getenv("TAVRO_SOUND_FONT");
    // A null `env` must become an empty string first, since std::string cannot be built from a
    // null pointer.
    for (const std::string& chosen : {option, std::string(env ? env : ""), setting}) {
        if (chosen.empty()) continue;
        if (Readable(chosen)) return std::filesystem::path(chosen);
        // A SoundFont the player named and that cannot be read is worth a word; the search goes on.
        std::fprintf(stderr, "tavro: cannot read the SoundFont %s\n", chosen.c_str());
    }
    for (const std::filesystem::path& font : packaged) {
        if (Readable(font)) return font;
    }
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> found;
        // With `ec` a missing or unreadable folder ends the loop instead of throwing; fonts found
        // before an error still count.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (IsSoundFontName(it->path()) && Readable(it->path())) found.push_back(it->path());
        }
        // Directory order is unspecified, so sorting makes the choice repeatable: of b.sf2 and
        // a.sf3, a.sf3 is taken. Sorting is within one folder, so an earlier folder wins whatever
        // the names.
        std::sort(found.begin(), found.end());
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace tavro::platform::sound

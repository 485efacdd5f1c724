#pragma once

// The SoundFont that MIDI music plays through, found without any setting. The first of these that names
// a readable file wins:
//   1. the --sound-font option;
//   2. $TAVRO_SOUND_FONT;
//   3. SoundFont= in the player's settings file (player_settings.h);
//   4. the SoundFonts Debian's packages install, in this order: TimGM6mb (timgm6mb-soundfont, small and
//      quick to load), FluidR3 GM and GS (fluid-soundfont-gm, -gs), MuseScore General (musescore-general-
//      soundfont), then whatever the system's default-GM.sf2 link points to;
//   5. any other .sf2 or .sf3 file in those folders, by name.
// With none, MIDI music is silent after one line on stderr.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro::platform::sound {

// The packaged SoundFonts of step 4, in their order, and the folders of step 5.
const std::vector<std::filesystem::path>& PackagedSoundFonts();
const std::vector<std::filesystem::path>& SoundFontFolders();

// `option` is the --sound-font value, `setting` the settings file's; empty for none. `packaged` and
// `folders` are for tests.
std::optional<std::filesystem::path> FindSoundFont(
    const std::string& option, const std::string& setting,
    const std::vector<std::filesystem::path>& packaged = PackagedSoundFonts(),
    const std::vector<std::filesystem::path>& folders = SoundFontFolders());

}  // namespace tavro::platform::sound

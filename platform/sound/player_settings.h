#pragma once

// What the player sets, kept in the engine's own settings file (never in the game's configuration):
// $XDG_CONFIG_HOME/tavro/tavro.ini (~/.config/tavro/tavro.ini), or the file --settings names:
//
//   [Sound]
//   MusicVolume=0..100     MIDI music, in per cent above what the game sets (default 100)
//   CdVolume=0..100        CD audio (default 100)
//   EffectsVolume=0..100   sound effects (default 100)
//   MusicMute=0|1, EffectsMute=0|1
//   MuteInBackground=0|1   silent while the window is not the one in front (default 0)
//   SoundFont=FILE         the SoundFont for MIDI music, before the ones the system has
//   [Display]
//   Fullscreen=0|1         the window in full screen (default 0; --fullscreen turns it on for a run)
//   [Player]
//   AutoAdvanceDelay=0..10000  the auto-advance's pause at a page, in ms, before its length's share
//                              (default 1000)
//
// Other lines of the file are kept as they are when it is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform::sound {

struct PlayerSettings {
    int musicVolume = 100;
    int cdVolume = 100;
    int effectsVolume = 100;
    bool musicMuted = false;
    bool effectsMuted = false;
    bool muteInBackground = false;
    bool fullscreen = false;
    int autoAdvanceDelayMs = 1000;
    std::string soundFont;
    bool operator==(const PlayerSettings&) const = default;
};

// The settings the player changes while playing, each a whole number within its range; its key in the
// file is also its name in the trace. In the order of Setting.
enum class Setting : uint8_t {
    kMusicVolume,
    kCdVolume,
    kEffectsVolume,
    kMusicMute,
    kEffectsMute,
    kMuteInBackground,
    kFullscreen,
    kAutoAdvanceDelay,
};
struct SettingInfo {
    Setting setting;
    std::string_view section;
    std::string_view key;
    int min;
    int max;
};
inline constexpr std::array kSettings = {
    SettingInfo{Setting::kMusicVolume, "Sound", "MusicVolume", 0, 100},
    SettingInfo{Setting::kCdVolume, "Sound", "CdVolume", 0, 100},
    SettingInfo{Setting::kEffectsVolume, "Sound", "EffectsVolume", 0, 100},
    SettingInfo{Setting::kMusicMute, "Sound", "MusicMute", 0, 1},
    SettingInfo{Setting::kEffectsMute, "Sound", "EffectsMute", 0, 1},
    SettingInfo{Setting::kMuteInBackground, "Sound", "MuteInBackground", 0, 1},
    SettingInfo{Setting::kFullscreen, "Display", "Fullscreen", 0, 1},
    SettingInfo{Setting::kAutoAdvanceDelay, "Player", "AutoAdvanceDelay", 0, 10000},
};
const SettingInfo& InfoOf(Setting setting);
int SettingValue(const PlayerSettings& settings, Setting setting);
// Kept within the setting's range.
void SetSettingValue(PlayerSettings& settings, Setting setting, int value);

std::filesystem::path PlayerSettingsFile();

struct LoadedSettings {
    PlayerSettings settings;
    // The settings the file gave, in the order of kSettings.
    std::vector<Setting> read;
    // What could not be read (empty when all of it could): a missing file is not a fault.
    std::string problem;
    // The file holds what cannot be a settings file (binary or too long), so it is never written over.
    bool damaged = false;
};
// A setting the file gives badly keeps its default; the rest of the file is still read.
LoadedSettings LoadPlayerSettings(const std::filesystem::path& file);
// Writes the settings above (the SoundFont line is the player's own and is not written). The new file
// replaces the old one whole; its directory is made when missing. False when it cannot be written, or is a
// symbolic link, which is never written through.
bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings);

}  // namespace tavro::platform::sound

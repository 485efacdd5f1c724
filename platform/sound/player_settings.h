#pragma once

// What the player sets for the sound, kept in the engine's own settings file (never in the game's
// configuration): $XDG_CONFIG_HOME/tavro/tavro.ini (~/.config/tavro/tavro.ini), section [Sound]:
//
//   MusicVolume=0..100     music and CD audio, in per cent (default 100)
//   EffectsVolume=0..100   sound effects (default 100)
//   MusicMute=0|1, EffectsMute=0|1
//   SoundFont=FILE         the SoundFont for MIDI music, before the ones the system has
//
// Other lines of the file are kept as they are when it is written.

#include <filesystem>
#include <string>

namespace tavro::platform::sound {

struct PlayerSettings {
    int musicVolume = 100;
    int effectsVolume = 100;
    bool musicMuted = false;
    bool effectsMuted = false;
    std::string soundFont;
    bool operator==(const PlayerSettings&) const = default;
};

std::filesystem::path PlayerSettingsFile();
// A missing or unreadable file gives the defaults; volumes are kept within 0..100.
PlayerSettings LoadPlayerSettings(const std::filesystem::path& file);
// Writes the volumes and mutes (the SoundFont line is the player's own and is not written). The new file
// replaces the old one whole; its directory is made when missing. False when it cannot be written.
bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings);

}  // namespace tavro::platform::sound

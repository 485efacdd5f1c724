/*
 * Keeps the player's settings in an INI file under the user's configuration directory and moves
 * them between that file and a PlayerSettings. Loading and saving both walk the kSettings table,
 * which gives each setting its section, key and range, and go through SetSettingValue and
 * SettingValue, so a new setting needs a table entry and a case in both switches. Loading goes on
 * past a bad entry and collects the complaints in one string; saving edits the text already in the
 * file.
 */
#include "platform/sound/player_settings.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/host/files.h"
#include "platform/host/profile.h"

namespace tavro::platform::sound {

namespace {

constexpr char kSection[] = "Sound";
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A whole number and nothing else but blanks around it.
std::optional<int> WholeNumber(const std::string& text) {
    // Nine characters at most keep the number within an int: even 999999999 fits, so the cast
    // below loses nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return static_cast<int>(n);
}

// Text a person could have written: no NUL and no other control byte but tab and line ends.
bool LooksLikeText(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and UTF-8 text
        // would count as control bytes.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\r' && b != '\n';
    });
}

void AddProblem(std::string& problem, const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
}

}  // namespace

// The enumerator is the index, so kSettings must list its entries in the order of Setting.
const SettingInfo& InfoOf(Setting setting) {
    return kSettings[static_cast<std::size_t>(setting)];
}

int SettingValue(const PlayerSettings& settings, Setting setting) {
    switch (setting) {
        case Setting::kMusicVolume:
            return settings.musicVolume;
        case Setting::kCdVolume:
            return settings.cdVolume;
        case Setting::kEffectsVolume:
            return settings.effectsVolume;
        case Setting::kMusicMute:
            return settings.musicMuted ? 1 : 0;
        case Setting::kEffectsMute:
            return settings.effectsMuted ? 1 : 0;
        case Setting::kMuteInBackground:
            return settings.muteInBackground ? 1 : 0;
        case Setting::kFullscreen:
            return settings.fullscreen ? 1 : 0;
        case Setting::kAutoAdvanceDelay:
            return settings.autoAdvanceDelayMs;
    }
    return 0;
}

// Clamps to the setting's own range instead of refusing; a switch is on when the clamped value is
// not 0.
void SetSettingValue(PlayerSettings& settings, Setting setting, int value) {
    const SettingInfo& info = InfoOf(setting);
    value = std::clamp(value, info.min, info.max);
    switch (setting) {
        case Setting::kMusicVolume:
            settings.musicVolume = value;
            return;
        case Setting::kCdVolume:
            settings.cdVolume = value;
            return;
        case Setting::kEffectsVolume:
            settings.effectsVolume = value;
            return;
        case Setting::kMusicMute:
            settings.musicMuted = value != 0;
            return;
        case Setting::kEffectsMute:
            settings.effectsMuted = value != 0;
            return;
        case Setting::kMuteInBackground:
            settings.muteInBackground = value != 0;
            return;
        case Setting::kFullscreen:
            settings.fullscreen = value != 0;
            return;
        case Setting::kAutoAdvanceDelay:
            settings.autoAdvanceDelayMs = value;
            return;
    }
}

std::filesystem::path PlayerSettingsFile() {
    std::filesystem::path config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, as the XDG base directory rules
    // ask.
    if (config.empty() || !config.is_absolute()) config = std::filesystem::path(Env("HOME")) / ".config";
    return config / "tavro" / "tavro.ini";
}

LoadedSettings LoadPlayerSettings(const std::filesystem::path& file) {
    LoadedSettings loaded;
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link is not taken for a missing file,
    // which gives the defaults and no problem.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return loaded;
    const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSettingsBytes);
    if (!bytes) {
        const auto size = std::filesystem::file_size(file, ec);
        // Only a file over 1048576 bytes counts as damaged here; a read that failed for another
        // reason says nothing about the contents.
        loaded.damaged = !ec && size > kMaxSettingsBytes;
        loaded.problem = loaded.damaged ? "it is longer than a settings file can be" : "it cannot be read";
        return loaded;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::optional<host::ProfileDocument> doc = host::ProfileDocument::Parse(text);
    if (!doc || !LooksLikeText(text)) {
        loaded.damaged = true;
        loaded.problem = "it is not text";
        return loaded;
    }
    for (const std::string& key : doc->Keys(kSection)) {
        const bool known = key == "SoundFont" || std::any_of(kSettings.begin(), kSettings.end(),
                                                             [&](auto& s) { return s.key == key; });
        if (!known) AddProblem(loaded.problem, "unknown key " + key);
    }
    for (const SettingInfo& info : kSettings) {
        const std::optional<std::string> value = doc->Lookup(info.section, info.key);
        if (!value) continue;
        const std::optional<int> n = WholeNumber(*value);
        // A value out of range is refused, not clamped: the default stays, the problem is noted
        // and the other settings are still read.
        if (!n || *n < info.min || *n > info.max) {
            AddProblem(loaded.problem, std::string(info.key) + "=" + value->substr(0, 20) + " is not from " +
                                           std::to_string(info.min) + " to " + std::to_string(info.max));
            continue;
        }
        SetSettingValue(loaded.settings, info.setting, *n);
        loaded.read.push_back(info.setting);
    }
    if (auto v = doc->Lookup(kSection, "SoundFont")) loaded.settings.soundFont = *v;
    return loaded;
}

// Sets the table's keys in the document parsed from the old file instead of starting a new one, so
// that this function leaves other keys, SoundFont among them, alone. That is also why an existing
// file that cannot be read, or is too long, ends the save: writing would lose what it holds.
bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return false;
    std::string old;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSettingsBytes);
        if (!bytes) return false;
        old.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // What is not a settings file stays as it is.
        if (!LooksLikeText(old)) return false;
    }
    std::optional<host::ProfileDocument> doc = host::ProfileDocument::Parse(old);
    if (!doc) return false;
    for (const SettingInfo& info : kSettings)
        doc->Set(info.section, info.key, std::to_string(SettingValue(settings, info.setting)));
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string& text = doc->Serialize();
    return host::WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace tavro::platform::sound

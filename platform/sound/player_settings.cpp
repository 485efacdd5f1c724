/*
 * Loads and saves the player's sound settings as keys of one INI section. Loading begins with the
 * defaults of PlayerSettings and overrides a field when its key holds a usable value, so a partial
 * file works. Saving parses the present text, sets four keys in that document and hands the result
 * to an atomic write.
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

// Text that does not begin with a number counts as absent, so the default stays; text after the
// number is ignored, so "70%" gives 70. Clamping before the cast keeps a huge value from wrapping:
// 99999 becomes 1000, which a volume then cuts to 100.
std::optional<int> Int(const host::ProfileDocument& doc, const char* key) {
    const std::optional<std::string> value = doc.Lookup(kSection, key);
    if (!value || value->empty()) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(value->c_str(), &end, 10);
    if (end == value->c_str()) return std::nullopt;
    return static_cast<int>(std::clamp<long>(n, -1000, 1000));
}

}  // namespace

std::filesystem::path PlayerSettingsFile() {
    std::filesystem::path config = Env("XDG_CONFIG_HOME");
    // The XDG convention has a relative XDG_CONFIG_HOME ignored, so it is treated like an unset
    // one.
    if (config.empty() || !config.is_absolute()) config = std::filesystem::path(Env("HOME")) / ".config";
    return config / "tavro" / "tavro.ini";
}

PlayerSettings LoadPlayerSettings(const std::filesystem::path& file) {
    PlayerSettings settings;
    const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSettingsBytes);
    if (!bytes) return settings;
    const std::optional<host::ProfileDocument> doc = host::ProfileDocument::Parse(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!doc) return settings;
    if (auto v = Int(*doc, "MusicVolume")) settings.musicVolume = std::clamp(*v, 0, 100);
    if (auto v = Int(*doc, "EffectsVolume")) settings.effectsVolume = std::clamp(*v, 0, 100);
    if (auto v = Int(*doc, "MusicMute")) settings.musicMuted = *v != 0;
    if (auto v = Int(*doc, "EffectsMute")) settings.effectsMuted = *v != 0;
    if (auto v = doc->Lookup(kSection, "SoundFont")) settings.soundFont = *v;
    return settings;
}

bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings) {
    std::string old;
    if (auto bytes = host::ReadWholeFile(file, kMaxSettingsBytes))
        old.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::optional<host::ProfileDocument> doc = host::ProfileDocument::Parse(old);
    // Leaving before the write keeps a file that does not parse as it is.
    if (!doc) return false;
    doc->Set(kSection, "MusicVolume", std::to_string(settings.musicVolume));
    doc->Set(kSection, "EffectsVolume", std::to_string(settings.effectsVolume));
    doc->Set(kSection, "MusicMute", settings.musicMuted ? "1" : "0");
    doc->Set(kSection, "EffectsMute", settings.effectsMuted ? "1" : "0");
    std::error_code ec;
    // The `ec` overload reports trouble without throwing; the code is not read, and the write's
    // own result decides what the caller hears.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string& text = doc->Serialize();
    return host::WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace tavro::platform::sound

/*
 * Sets up the platform, keeps the player's settings and ends the run. The constructor fills the
 * static colours, opens the trace, creates the sound and loads the settings; ChangeSetting applies
 * a change and saves it; Finish stops the sound, dumps the main picture if asked and traces the
 * exit. Failures with the trace, settings and picture files are reported on stderr and the run
 * goes on.
 */
#include "platform/platform.h"

#include <cstdio>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/host/paths.h"
#include "platform/shown_picture.h"
#include "platform/sound/simulated_audio.h"

namespace tavro::platform {

// The order matters: the constructor puts the first ten at the bottom of the system palette and
// the last ten at the top.
const std::array<PaletteEntry, 20>& Platform::StaticColours() {
    static const std::array<PaletteEntry, 20> colours = {{
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    }};
    return colours;
}

Platform::Platform(Options options) : options_(std::move(options)) {
    windir_ = host::WindowsDirectory(options_.windir);
    const auto& statics = StaticColours();
    for (int i = 0; i < 10; ++i) {
        systemPalette_[i] = statics[i];
        // statics[10] goes to 246 and statics[19], white, to 255. RealizePalette and
        // AnimatePalette write between these two blocks, so the static colours last the whole run.
        systemPalette_[246 + i] = statics[10 + i];
    }
    // The clock holds `this`, so the trace must not use it once the Platform is gone.
    trace_.SetClock([this] { return GetTickCount(); });
    if (!options_.traceFile.empty() && !trace_.Open(options_.traceFile)) {
        std::fprintf(stderr, "tavro: cannot write the trace file %s\n", options_.traceFile.c_str());
    }
    audio_ = std::make_unique<sound::SimulatedAudio>();
    MakeMci();
    settingsFile_ = options_.settingsFile.empty() ? sound::PlayerSettingsFile()
                                                  : std::filesystem::path(options_.settingsFile);
    sound::LoadedSettings loaded = sound::LoadPlayerSettings(settingsFile_);
    settings_ = std::move(loaded.settings);
    // Kept so that a failed save in ChangeSetting can tell the player to remove the file.
    settingsFileDamaged_ = loaded.damaged;
    if (!loaded.problem.empty()) {
        std::fprintf(stderr,
                     "tavro: the settings file %s cannot all be read (%s); the defaults are used %s\n",
                     settingsFile_.c_str(), loaded.problem.c_str(),
                     loaded.damaged ? "and it is not written over: remove it to have it made anew"
                                    : "for that, and a change in the F1 menu writes it right");
    }
    for (const sound::Setting setting : loaded.read) {
        trace_.Event("setting")
            .Utf8("name", sound::InfoOf(setting).key)
            .Int("value", sound::SettingValue(settings_, setting));
    }
}

void Platform::ChangeSetting(sound::Setting setting, int value) {
    const int before = sound::SettingValue(settings_, setting);
    sound::SetSettingValue(settings_, setting, value);
    // Read back rather than taken from `value`, so the comparison and the trace go by what the
    // settings really hold.
    const int now = sound::SettingValue(settings_, setting);
    // Applied even when it is as it was: a full screen the command line asked for, say, is left at the
    // player's word.
    if (now == before) {
        OnSettingsChanged();
        return;
    }
    trace_.Event("setting").Utf8("name", sound::InfoOf(setting).key).Int("value", now);
    OnSettingsChanged();
    // After one failed save no more are tried in this run, so the message appears once. Later
    // changes are still applied and traced.
    if (settingsWriteFailed_) return;
    if (!sound::SavePlayerSettings(settingsFile_, settings_)) {
        settingsWriteFailed_ = true;
        std::fprintf(stderr,
                     "tavro: cannot write the settings file %s, so this run's settings are not kept (%s)\n",
                     settingsFile_.c_str(),
                     settingsFileDamaged_ ? "it is not a settings file; remove it"
                                          : "check that its folder can be written and that it is not a link");
    }
}

Platform::~Platform() = default;

// ---- Speech ----

void Platform::Speak(std::string_view text, std::string_view language) {
    // The trace gets the text as it came, in code page 932, while the speech gets it as UTF-8.
    trace_.Event("speak").Text("text", text);
    SayText(host::Cp932ToUtf8(text), language);
}

// ---- Run ----

void Platform::Finish(int exitCode) {
    // The sound ends with the program.
    mci_->CloseAll();
    audio_->StopWave();
    // This works even when the main window is already gone, as MainPicture then falls back on the
    // last picture kept.
    if (!options_.dumpScreen.empty()) DumpMainPicture(options_.dumpScreen);
    trace_.Event("exit").Int("code", exitCode);
}

Size Platform::ShownPictureSize(WindowId window) const {
    const Rect client = GetClientRect(window);
    return {client.Width(), client.Height()};
}

// A live main window is captured afresh; the kept picture serves only when there is none. With
// neither, the capture is made with a window id of 0.
ShownPicture Platform::MainPicture() const {
    WindowId main = FindWindowByClass("TAVRO");
    if (!main && lastMainPicture_) return *lastMainPicture_;
    return CaptureShownPicture(*this, main);
}

void Platform::DumpMainPicture(const std::string& file) const {
    if (!WritePicture(MainPicture(), file))
        std::fprintf(stderr, "tavro: cannot write the picture %s\n", file.c_str());
}

}  // namespace tavro::platform

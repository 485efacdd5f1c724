#include "platform/platform.h"

#include <cstdio>
#include <utility>

#include "platform/host/paths.h"
#include "platform/shown_picture.h"
#include "platform/sound/simulated_audio.h"

namespace tavro::platform {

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
        systemPalette_[246 + i] = statics[10 + i];
    }
    trace_.SetClock([this] { return GetTickCount(); });
    if (!options_.traceFile.empty() && !trace_.Open(options_.traceFile)) {
        std::fprintf(stderr, "tavro: cannot write the trace file %s\n", options_.traceFile.c_str());
    }
    audio_ = std::make_unique<sound::SimulatedAudio>();
    MakeMci();
}

Platform::~Platform() = default;

// ---- Run ----

void Platform::Finish(int exitCode) {
    // The sound ends with the program.
    mci_->CloseAll();
    audio_->StopWave();
    if (!options_.dumpScreen.empty()) DumpMainPicture(options_.dumpScreen);
    trace_.Event("exit").Int("code", exitCode);
}

Size Platform::ShownPictureSize(WindowId window) const {
    const Rect client = GetClientRect(window);
    return {client.Width(), client.Height()};
}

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

/*
 * Passes each playback call first to timing_, the simulated player that alone answers when a
 * source ends, and then to the page's audio object, which makes the audible sound. The page sends
 * nothing back about playback. A file that timing_ refuses in Load is not sent to the page. File
 * bytes cross into JavaScript as copies, sources and commands as plain integers.
 */
#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/ascii.h"
#include "platform/host/files.h"

// clang-format off
EM_ASYNC_JS(double, tavro_audio_duration, (const void* bytes, int size), {
    return await Module.tavroPage.audio.duration(HEAPU8.slice(bytes, bytes + size));
});

// slice copies the bytes out of the engine's heap, because the caller's vector is freed when Load
// returns; a subarray view could then show reused memory.
EM_JS(void, tavro_audio_load, (int source, const void* bytes, int size, int midi), {
    Module.tavroPage.audio.load(source, HEAPU8.slice(bytes, bytes + size), midi !== 0);
});

EM_JS(void, tavro_audio_command, (int command, int source, double a, double b), {
    Module.tavroPage.audio.command(command, source, a, b);
});

EM_JS(int, tavro_audio_has_wave, (const char* name), {
    return Module.tavroPage.audio.hasWave(UTF8ToString(name)) ? 1 : 0;
});

// Null bytes reach the page as null: it already holds the data under this name. Otherwise it gets
// a copy of its own.
EM_JS(void, tavro_audio_wave, (const char* name, const void* bytes, int size, int loop), {
    Module.tavroPage.audio.wave(UTF8ToString(name), bytes ? HEAPU8.slice(bytes, bytes + size) : null, loop !== 0);
});
// clang-format on

namespace tavro::platform::web {

namespace {

// The page's audio commands (web_page.js).
enum AudioCommand : int { kUnload = 0, kPlay = 1, kStop = 2, kGain = 3, kStopWave = 4 };

bool IsMidi(const std::filesystem::path& file) {
    const std::string ext = host::LowerAscii(file.extension().string());
    return ext == ".mid" || ext == ".midi" || ext == ".rmi";
}

}  // namespace

std::optional<uint64_t> PageTrackMilliseconds(const std::filesystem::path& file) {
    auto bytes = host::ReadWholeFile(file, sound::kMaxSoundFileBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    const double ms = tavro_audio_duration(bytes->data(), static_cast<int>(bytes->size()));
    // The negated comparison refuses NaN along with negative lengths.
    if (!(ms >= 0)) return std::nullopt;
    // A part of a millisecond rounds up: 1200.4 becomes 1201, while 1200.0 stays 1200.
    return static_cast<uint64_t>(ms + 0.999);
}

WebAudio::WebAudio() : timing_(PageTrackMilliseconds) {}

bool WebAudio::Load(sound::Source source, const std::filesystem::path& file) {
    if (!timing_.Load(source, file)) return false;
    const bool midi = IsMidi(file);
    std::vector<uint8_t> bytes;
    if (auto read = host::ReadWholeFile(file, sound::kMaxSoundFileBytes)) bytes = std::move(*read);
    tavro_audio_load(static_cast<int>(source), bytes.data(), static_cast<int>(bytes.size()), midi ? 1 : 0);
    return true;
}

void WebAudio::Unload(sound::Source source) {
    timing_.Unload(source);
    tavro_audio_command(kUnload, static_cast<int>(source), 0, 0);
}

void WebAudio::Play(sound::Source source, uint32_t nowMs) {
    timing_.Play(source, nowMs);
    tavro_audio_command(kPlay, static_cast<int>(source), 0, 0);
}

void WebAudio::Stop(sound::Source source) {
    timing_.Stop(source);
    tavro_audio_command(kStop, static_cast<int>(source), 0, 0);
}

bool WebAudio::TakeEnded(sound::Source source, uint32_t nowMs) {
    return timing_.TakeEnded(source, nowMs);
}

std::optional<uint32_t> WebAudio::EndsAt(sound::Source source) const {
    return timing_.EndsAt(source);
}

void WebAudio::SetGain(sound::Source source, uint16_t left, uint16_t right) {
    timing_.SetGain(source, left, right);
    // Scales the 16-bit gains to the range 0 to 1: 65535 gives 1.0 and 13107 gives 0.2.
    tavro_audio_command(kGain, static_cast<int>(source), left / 65535.0, right / 65535.0);
}

void WebAudio::PlayWave(const std::filesystem::path& file, bool loop) {
    timing_.PlayWave(file, loop);
    const std::string name = file.string();
    // The path string is the key the page knows a wave by, so a wave it already has starts without
    // the file being read again.
    if (tavro_audio_has_wave(name.c_str())) {
        tavro_audio_wave(name.c_str(), nullptr, 0, loop ? 1 : 0);
        return;
    }
    auto bytes = host::ReadWholeFile(file, sound::kMaxSoundFileBytes);
    if (!bytes) return;
    tavro_audio_wave(name.c_str(), bytes->data(), static_cast<int>(bytes->size()), loop ? 1 : 0);
}

void WebAudio::StopWave() {
    timing_.StopWave();
    tavro_audio_command(kStopWave, 0, 0, 0);
}

}  // namespace tavro::platform::web

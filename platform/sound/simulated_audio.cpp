/*
 * Stands in for a sound device by keeping time: loading a file works out its length, playing
 * stamps a start time, and the end is found by comparing the caller's clock with the two. Music is
 * measured by the MIDI reader; a CD track goes to the wave reader, the supplied decoder or the
 * streaming reader, depending on its extension and size. No timer runs here, so an end is noticed
 * only when TakeEnded is called. A failed load leaves the source empty, and Play then does
 * nothing.
 */
#include "platform/sound/simulated_audio.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/host/files.h"
#include "platform/sound/midi_length.h"
#include "platform/sound/track_reader.h"
#include "platform/sound/wave_file.h"

namespace tavro::platform::sound {

namespace {

// Longer than the tick count can tell apart from the past: a day.
constexpr uint64_t kLongestPlayMs = uint64_t{24} * 3600 * 1000;

bool HasWaveExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".wav";
}

}  // namespace

std::optional<uint64_t> MidiFileMilliseconds(const std::filesystem::path& file) {
    const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSoundFileBytes);
    if (!bytes) {
        std::fprintf(stderr, "tavro: cannot read the music file %s\n", file.string().c_str());
        return std::nullopt;
    }
    std::string why;
    const std::optional<MidiLength> length = ReadMidiLength(*bytes, &why);
    if (!length) {
        std::fprintf(stderr, "tavro: the music file %s cannot be played: %s\n", file.string().c_str(),
                     why.c_str());
        return std::nullopt;
    }
    // Rounding up keeps the end from being reported early: 1500001 microseconds become 1501 ms,
    // while 0 stays 0.
    return (length->microseconds + 999) / 1000;
}

std::optional<uint64_t> TrackFileMilliseconds(const std::filesystem::path& file,
                                              const TrackDecoder& decoder) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file, ec);
    // When file_size fails its result is a huge number, so the ec test keeps a missing file out of
    // this branch; the whole-file read below reports it instead.
    if (HasWaveExtension(file) && !ec && size > kMaxSoundFileBytes) {
        // A long rip is not read whole: its header tells its length.
        std::string why;
        if (std::optional<TrackReader> reader = TrackReader::Open(file, &why)) return reader->Milliseconds();
        std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.string().c_str(),
                     why.c_str());
        return std::nullopt;
    }
    if (HasWaveExtension(file)) {
        const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSoundFileBytes);
        std::string why = "it cannot be read";
        if (bytes) {
            if (std::optional<WaveFile> wave = ReadWave(*bytes, &why)) return wave->Milliseconds();
        }
        std::fprintf(stderr, "tavro: the CD track %s cannot be played: %s\n", file.string().c_str(),
                     why.c_str());
        return std::nullopt;
    }
    if (decoder) {
        // An empty answer is not final: the file still gets its chance with the streaming reader.
        if (std::optional<uint64_t> ms = decoder(file)) return ms;
    }
    // What the back end's decoders do not take (Opus, say), the streaming reader may.
    std::string why;
    if (std::optional<TrackReader> reader = TrackReader::Open(file, &why)) return reader->Milliseconds();
    std::fprintf(stderr, "tavro: the CD track %s cannot be decoded: %s\n", file.string().c_str(),
                 why.c_str());
    return std::nullopt;
}

bool SimulatedAudio::Load(Source source, const std::filesystem::path& file) {
    Player& p = Of(source);
    // Loading the same path again neither rereads the file nor disturbs a piece that is playing.
    if (p.file && *p.file == file) return true;
    const std::optional<uint64_t> ms =
        source == Source::kMusic ? MidiFileMilliseconds(file) : TrackFileMilliseconds(file, decoder_);
    // Stopped before the result is checked, so a failed load also silences the previous piece. The
    // gain is kept either way.
    p.playing = false;
    if (!ms) {
        p.file.reset();
        return false;
    }
    p.file = file;
    // The cap of 86400000 ms fits in 32 bits, so the cast loses nothing.
    p.lengthMs = static_cast<uint32_t>(std::min(*ms, kLongestPlayMs));
    return true;
}

void SimulatedAudio::Unload(Source source) {
    Player& p = Of(source);
    p.file.reset();
    p.playing = false;
}

void SimulatedAudio::Play(Source source, uint32_t nowMs) {
    Player& p = Of(source);
    if (!p.file) return;
    p.playing = true;
    p.startMs = nowMs;
}

void SimulatedAudio::Stop(Source source) {
    Of(source).playing = false;
}

bool SimulatedAudio::TakeEnded(Source source, uint32_t nowMs) {
    Player& p = Of(source);
    // Unsigned subtraction stays right when the tick count wraps: a start at 4294967290 and a now
    // of 10 give 16 ms elapsed. Clearing the flag below makes each Play report its end once.
    if (!p.playing || nowMs - p.startMs < p.lengthMs) return false;
    p.playing = false;
    return true;
}

std::optional<uint32_t> SimulatedAudio::EndsAt(Source source) const {
    const Player& p = Of(source);
    if (!p.playing) return std::nullopt;
    return p.startMs + p.lengthMs;
}

void SimulatedAudio::PlayWave(const std::filesystem::path& file, bool) {
    // Only failures are remembered, by path; a good wave is read again on each call.
    if (brokenWaves_.contains(file)) return;
    const std::optional<std::vector<uint8_t>> bytes = host::ReadWholeFile(file, kMaxSoundFileBytes);
    std::string why = "it cannot be read";
    if (bytes && ReadWave(*bytes, &why)) return;
    brokenWaves_.insert(file);
    std::fprintf(stderr, "tavro: the wave file %s cannot be played: %s\n", file.string().c_str(),
                 why.c_str());
}

void SimulatedAudio::SetGain(Source source, uint16_t left, uint16_t right) {
    Of(source).gain = {left, right};
}

}  // namespace tavro::platform::sound

#include "platform/sound/track_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace tavro::platform::sound {

namespace {

// A CD holds two channels at 44100 frames a second; rips that change either are still taken, within reason.
constexpr int kMostChannels = 8;
constexpr int kHighestRate = 384000;

}  // namespace

struct TrackReader::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file) sf_close(file);
    }
};

std::optional<TrackReader> TrackReader::Open(const std::filesystem::path& file, std::string* why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (why) *why = "it is not there";
        return std::nullopt;
    }
    SF_INFO info{};
    SNDFILE* opened = sf_open(file.c_str(), SFM_READ, &info);
    if (!opened) {
        if (why) *why = std::string("it is no audio file that can be read (") + sf_strerror(nullptr) + ")";
        return std::nullopt;
    }
    TrackReader reader;
    reader.handle_ = std::make_unique<Handle>();
    reader.handle_->file = opened;
    if (info.channels < 1 || info.channels > kMostChannels || info.samplerate < 1 ||
        info.samplerate > kHighestRate) {
        if (why) *why = "it has a channel count or a sample rate no CD track has";
        return std::nullopt;
    }
    reader.channels_ = info.channels;
    reader.rate_ = info.samplerate;
    reader.frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    return reader;
}

TrackReader::~TrackReader() = default;
TrackReader::TrackReader(TrackReader&&) noexcept = default;
TrackReader& TrackReader::operator=(TrackReader&&) noexcept = default;

std::size_t TrackReader::Read(std::span<int16_t> out) {
    if (!handle_ || channels_ == 0) return 0;
    const sf_count_t want = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(channels_));
    if (want == 0) return 0;
    // Read as floats, which libsndfile gives from -1 to 1 for every format: a float file read as integers
    // would come out unscaled (or scaled only after a pass over the whole file).
    floats_.resize(out.size());
    const sf_count_t got = sf_readf_float(handle_->file, floats_.data(), want);
    if (got <= 0) return 0;
    const std::size_t samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < samples; ++i) {
        const float scaled = std::clamp(floats_[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrintf(scaled));
    }
    return static_cast<std::size_t>(got);
}

bool TrackReader::Rewind() {
    return handle_ && sf_seek(handle_->file, 0, SEEK_SET) == 0;
}

}  // namespace tavro::platform::sound

#pragma once

// A ripped CD track read a piece at a time, so that a track of any length plays from a few hundred
// kilobytes of memory: WAV (PCM, float, A-law, mu-law, RF64), FLAC, Ogg Vorbis, Ogg Opus and MP3, through
// libsndfile. Samples come out as 16-bit integers, the channels interleaved, at the file's own rate;
// float samples from -1 to 1 span the integers' range. Opening reads the header alone, never the samples.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavro::platform::sound {

class TrackReader {
  public:
    // nullopt, with the reason in `why`, when the file is not there or is no audio file libsndfile knows.
    static std::optional<TrackReader> Open(const std::filesystem::path& file, std::string* why = nullptr);
    ~TrackReader();
    TrackReader(TrackReader&&) noexcept;
    TrackReader& operator=(TrackReader&&) noexcept;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // The frames the file says it holds (an MP3's may be an estimate).
    uint64_t frames() const { return frames_; }
    uint64_t Milliseconds() const { return rate_ > 0 ? frames_ * 1000 / static_cast<uint64_t>(rate_) : 0; }

    // Reads up to out.size() / channels() frames; the frames read, 0 at the end or on a read error.
    std::size_t Read(std::span<int16_t> out);
    // Back to the first frame; false when the file cannot seek.
    bool Rewind();

  private:
    struct Handle;
    TrackReader() = default;
    std::unique_ptr<Handle> handle_;
    std::vector<float> floats_;
    int channels_ = 0;
    int rate_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace tavro::platform::sound

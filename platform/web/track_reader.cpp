// The page has no libsndfile: its CD tracks are measured and played by the browser's own decoders
// (web_audio.h), so no track is opened through this reader there.
#include "platform/sound/track_reader.h"

namespace tavro::platform::sound {

struct TrackReader::Handle {};

std::optional<TrackReader> TrackReader::Open(const std::filesystem::path&, std::string* why) {
    if (why) *why = "the page reads CD tracks only through the browser's decoders";
    return std::nullopt;
}

TrackReader::~TrackReader() = default;
TrackReader::TrackReader(TrackReader&&) noexcept = default;
TrackReader& TrackReader::operator=(TrackReader&&) noexcept = default;

std::size_t TrackReader::Read(std::span<int16_t>) {
    return 0;
}

bool TrackReader::Rewind() {
    return false;
}

}  // namespace tavro::platform::sound

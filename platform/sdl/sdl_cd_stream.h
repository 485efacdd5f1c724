#pragma once

// The CD's track, streamed: a thread of its own reads the ripped file a piece at a time, converts it to
// the mixer's rate and channels, and keeps about a second of it ready; the mixer's thread takes from that
// store for every buffer it mixes and adds it, at the CD's gains, over the music and the effects. So a
// track of any length needs a few hundred kilobytes, and nothing the engine asks for (load, play, stop,
// a repeat) waits for decoding: a play starts from the file's first frame and sounds as soon as the
// thread has decoded its first piece. The gains are this player's own, kept across plays, so a track
// that repeats keeps the volume it was given.

#include <SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/track_reader.h"

namespace tavro::platform::sdl {

class CdStream {
  public:
    // Samples go out as 16-bit stereo at `rate` frames a second.
    explicit CdStream(int rate);
    ~CdStream();
    CdStream(const CdStream&) = delete;
    CdStream& operator=(const CdStream&) = delete;

    // Opens the track (its header only), replacing the one held; the same file again keeps the one held.
    // False, with the reason in `why`, when it cannot be played.
    bool Load(const std::filesystem::path& file, std::string* why);
    void Unload();
    // From the track's first frame.
    void Play();
    void Stop();
    // True once, when the play that was started last has sounded to its end.
    bool TakeEnded();
    // 0 silent ... 65536 full, for the left and the right channel.
    void SetGain(uint32_t left, uint32_t right);

    // The mixer's thread: adds the next frames of the track into `stream` (interleaved stereo).
    void MixInto(int16_t* stream, std::size_t frames);

    // For tests and benchmarks: the bytes of samples this player holds (the store and the thread's buffers).
    std::size_t BufferedBytes() const;

  private:
    struct Converter {
        SDL_AudioStream* stream = nullptr;
        ~Converter();
    };

    void Run();
    // The decoding thread: the next piece of the track into `ready`; false when the track has ended.
    bool DecodePiece(sound::TrackReader& reader, Converter& converter, std::vector<int16_t>& ready);
    void ClearStore();

    const int rate_;
    std::filesystem::path file_;  // the main thread's: the file loaded last

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Under the mutex:
    std::unique_ptr<sound::TrackReader> handed_;  // a newly loaded track for the thread to take
    std::filesystem::path handedFile_;
    bool dropReader_ = false;  // the thread closes the track it holds
    bool playing_ = false;
    bool restart_ = false;     // the thread goes back to the first frame
    uint64_t generation_ = 0;  // moves on at every load, play and stop
    bool decodedAll_ = false;  // the thread has put the track's last frame in the store
    bool quit_ = false;
    std::vector<int16_t> store_;  // a ring of stereo frames
    std::size_t storeRead_ = 0;   // in frames
    std::size_t storeCount_ = 0;
    std::size_t threadBytes_ = 0;  // the thread's own buffers

    std::vector<int16_t> input_;  // the thread's: samples as read from the file

    std::atomic<bool> ended_{false};
    std::atomic<uint32_t> gainLeft_{65536};
    std::atomic<uint32_t> gainRight_{65536};
    std::thread thread_;
};

}  // namespace tavro::platform::sdl

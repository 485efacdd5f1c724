/*
 * Plays one track through a ring of stereo frames that three threads share under one mutex. The
 * controlling thread opens files, leaves requests and empties the ring. The decoding loop takes
 * the requests, then reads and converts pieces with the mutex released and appends them. The
 * mixer's callback adds the frames to its buffer and flags the end once the ring is empty and
 * decoding is through. A change of track, a play or a stop moves the generation on, which makes
 * the loop discard a piece begun before it.
 */
#include "platform/sdl/sdl_cd_stream.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tavro::platform::sdl {

namespace {

// The store holds a second of the track: enough to ride out a slow disk, little enough to be nothing.
constexpr int kStoreSeconds = 1;
// The thread decodes about this many output frames at a time, and only while the store has room for
// four such pieces, so that a piece always fits whole.
constexpr std::size_t kPieceFrames = 2048;
constexpr std::size_t kRoomForPiece = 4 * kPieceFrames;

}  // namespace

CdStream::Converter::~Converter() {
    if (stream) SDL_FreeAudioStream(stream);
}

// The thread member is declared last, so everything Run touches exists before it starts. At 44100
// the ring is 88200 samples, or 44100 frames; a rate below kRoomForPiece (8192) would never leave
// room enough to decode.
CdStream::CdStream(int rate)
    : rate_(rate), store_(static_cast<std::size_t>(rate) * kStoreSeconds * 2), thread_([this] { Run(); }) {}

CdStream::~CdStream() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The file is opened and its layout tried before anything changes, so a failed load leaves the old
// track held, and playing if it was. Loading the file already held does not stop it either.
bool CdStream::Load(const std::filesystem::path& file, std::string* why) {
    if (!file_.empty() && file_ == file) return true;
    std::optional<sound::TrackReader> reader = sound::TrackReader::Open(file, why);
    if (!reader) return false;
    // The converter is made here too, so that a track of a layout the converter refuses is refused now.
    SDL_AudioStream* probe = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(reader->channels()),
                                                reader->rate(), AUDIO_S16SYS, 2, rate_);
    if (!probe) {
        if (why)
            *why =
                std::string("its samples cannot be converted for the sound device (") + SDL_GetError() + ")";
        return false;
    }
    SDL_FreeAudioStream(probe);
    {
        std::lock_guard lock(mutex_);
        handed_ = std::make_unique<sound::TrackReader>(std::move(*reader));
        handedFile_ = file;
        dropReader_ = false;
        playing_ = false;
        restart_ = false;
        ++generation_;
        ClearStore();
    }
    file_ = file;
    ended_.store(false);
    wake_.notify_all();
    return true;
}

void CdStream::Unload() {
    {
        std::lock_guard lock(mutex_);
        handed_.reset();
        dropReader_ = true;
        playing_ = false;
        restart_ = false;
        ++generation_;
        ClearStore();
    }
    file_.clear();
    ended_.store(false);
    wake_.notify_all();
}

void CdStream::Play() {
    {
        std::lock_guard lock(mutex_);
        playing_ = true;
        restart_ = true;
        ++generation_;
        ClearStore();
    }
    ended_.store(false);
    wake_.notify_all();
}

void CdStream::Stop() {
    {
        std::lock_guard lock(mutex_);
        playing_ = false;
        restart_ = false;
        ++generation_;
        ClearStore();
    }
    // Cleared after playing_ went false, so MixInto cannot raise it again for the stopped play.
    ended_.store(false);
}

bool CdStream::TakeEnded() {
    return ended_.exchange(false);
}

// The cap keeps MixInto's product within 32 bits: -32768 * 65536 is exactly the lowest int32_t.
void CdStream::SetGain(uint32_t left, uint32_t right) {
    gainLeft_.store(std::min<uint32_t>(left, 65536));
    gainRight_.store(std::min<uint32_t>(right, 65536));
}

// The caller holds mutex_. The samples stay where they are; only the counts say what is valid.
void CdStream::ClearStore() {
    storeRead_ = 0;
    storeCount_ = 0;
    decodedAll_ = false;
}

std::size_t CdStream::BufferedBytes() const {
    std::lock_guard lock(mutex_);
    return store_.capacity() * sizeof(int16_t) + threadBytes_;
}

void CdStream::MixInto(int16_t* stream, std::size_t frames) {
    const int32_t gains[2] = {static_cast<int32_t>(gainLeft_.load()),
                              static_cast<int32_t>(gainRight_.load())};
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!playing_) return;
        const std::size_t capacity = store_.size() / 2;
        // When the decoder is behind, the rest of the buffer stays as the mixer had it and the
        // play goes on.
        const std::size_t count = std::min(frames, storeCount_);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = (storeRead_ + i) % capacity;
            for (int c = 0; c < 2; ++c) {
                // A sample of 10000 at gain 32768 gives 5000; added to 30000 it makes 35000, which
                // is held to 32767.
                const int32_t sample = (store_[2 * at + c] * gains[c]) >> 16;
                const int32_t mixed = stream[2 * i + c] + sample;
                stream[2 * i + c] = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
            }
        }
        storeRead_ = (storeRead_ + count) % capacity;
        storeCount_ -= count;
        if (storeCount_ == 0 && decodedAll_) {
            playing_ = false;
            ended_.store(true);
        }
        // With a ring of 44100 frames the thread is woken once 35908 or fewer are left.
        wake = !decodedAll_ && capacity - storeCount_ >= kRoomForPiece;
    }
    if (wake) wake_.notify_one();
}

bool CdStream::DecodePiece(sound::TrackReader& reader, Converter& converter, std::vector<int16_t>& ready) {
    const auto channels = static_cast<std::size_t>(reader.channels());
    // Enough input for about kPieceFrames of output: from 48000 to 44100 that is 2048 * 48000 /
    // 44100 = 2229 frames. The floor of 16 prevents an empty request, which would pass for the
    // track's end.
    const std::size_t inFrames = std::max<std::size_t>(
        16, kPieceFrames * static_cast<std::size_t>(reader.rate()) / static_cast<std::size_t>(rate_));
    input_.resize(inFrames * channels);
    const std::size_t got = reader.Read(input_);
    if (got > 0) {
        SDL_AudioStreamPut(converter.stream, input_.data(),
                           static_cast<int>(got * channels * sizeof(int16_t)));
    } else {
        // The converter can hold samples back while it waits for more; the flush releases them, so
        // the last piece may carry frames though this returns false.
        SDL_AudioStreamFlush(converter.stream);
    }
    const int available = SDL_AudioStreamAvailable(converter.stream);
    ready.resize(static_cast<std::size_t>(std::max(available, 0)) / sizeof(int16_t));
    const int taken = available > 0 ? SDL_AudioStreamGet(converter.stream, ready.data(), available) : 0;
    // Whole stereo frames only.
    ready.resize(static_cast<std::size_t>(std::max(taken, 0)) / (2 * sizeof(int16_t)) * 2);
    return got > 0;
}

void CdStream::Run() {
    std::unique_ptr<sound::TrackReader> reader;
    std::filesystem::path file;
    Converter converter;
    std::vector<int16_t> ready;
    std::unique_lock lock(mutex_);
    const auto room = [this] { return store_.size() / 2 - storeCount_; };
    for (;;) {
        wake_.wait(lock, [&] {
            return quit_ || handed_ || dropReader_ || restart_ ||
                   (playing_ && reader && !decodedAll_ && room() >= kRoomForPiece);
        });
        if (quit_) break;
        // Handled before restart_, so a load followed at once by a play rewinds the new track.
        if (handed_ || dropReader_) {
            std::unique_ptr<sound::TrackReader> old = std::move(reader);
            reader = std::move(handed_);
            file = std::move(handedFile_);
            dropReader_ = false;
            lock.unlock();
            // The old track's file is closed here, not on the thread that loaded the new one.
            old.reset();
            if (converter.stream) SDL_FreeAudioStream(converter.stream);
            converter.stream = nullptr;
            if (reader) {
                converter.stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(reader->channels()),
                                                      reader->rate(), AUDIO_S16SYS, 2, rate_);
                // A reader is kept only with a converter to match, which the restart and the
                // decoding below rely on.
                if (!converter.stream) reader.reset();
            }
            lock.lock();
            continue;
        }
        if (restart_) {
            // Cleared before the mutex is released, so a play that comes during the rewind gets a
            // rewind of its own.
            restart_ = false;
            // Nothing to play ends at once.
            if (!reader) {
                decodedAll_ = true;
                continue;
            }
            lock.unlock();
            SDL_AudioStreamClear(converter.stream);
            if (!reader->Rewind()) {
                // A file that cannot seek is opened again.
                std::string why;
                if (std::optional<sound::TrackReader> again = sound::TrackReader::Open(file, &why)) {
                    *reader = std::move(*again);
                } else {
                    std::fprintf(stderr, "tavro: the CD track %s cannot be played again: %s\n",
                                 file.string().c_str(), why.c_str());
                }
            }
            lock.lock();
            continue;
        }
        // Read under the mutex, to compare after decoding without it. A discarded piece is not
        // missed, since the next play rewinds.
        const uint64_t generation = generation_;
        lock.unlock();
        const bool more = DecodePiece(*reader, converter, ready);
        lock.lock();
        threadBytes_ = (input_.capacity() + ready.capacity()) * sizeof(int16_t);
        // A load, play or stop meanwhile makes the piece the wrong one.
        if (generation != generation_) continue;
        const std::size_t capacity = store_.size() / 2;
        const std::size_t frames = std::min(ready.size() / 2, room());
        for (std::size_t i = 0; i < frames; ++i) {
            // The write wraps past the end: reading at 44000 with 300 held, a ring of 44100 takes
            // the next frame at 200.
            const std::size_t at = (storeRead_ + storeCount_ + i) % capacity;
            store_[2 * at] = ready[2 * i];
            store_[2 * at + 1] = ready[2 * i + 1];
        }
        storeCount_ += frames;
        // Set under the same lock as the append, so MixInto cannot take the track for finished
        // before its last frames are in.
        if (!more) decodedAll_ = true;
    }
}

}  // namespace tavro::platform::sdl

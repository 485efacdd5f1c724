/*
 * Reads text aloud from a worker thread, so callers hand over a request and return without waiting
 * for the service. Say and Cancel both go through Post, which keeps one pending request under the
 * mutex and starts the worker on first use. Run takes that request out and talks to the service
 * with the lock released. The connection belongs to Run alone, which opens it for its first
 * request and closes it once the destructor has set the stop flag.
 */
#include "platform/sdl/sdl_speech.h"

#include <libspeechd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tavro::platform::sdl {

SpeechDispatcherVoice::~SpeechDispatcherVoice() {
    {
        // The flag is set under the lock because a worker between testing it and going to sleep
        // would otherwise miss the wake-up, and the join would never return.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void SpeechDispatcherVoice::Say(std::string_view text, std::string_view language) {
    Post({true, std::string(text), std::string(language)});
}

void SpeechDispatcherVoice::Cancel() {
    Post({true, std::nullopt, {}});
}

void SpeechDispatcherVoice::Post(Request request) {
    {
        std::lock_guard lock(mutex_);
        // A cancel that waits still has to stop what is being said when a text replaces it.
        if (pending_ && pending_->cancel) request.cancel = true;
        pending_ = std::move(request);
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void SpeechDispatcherVoice::Run() {
    SPDConnection* connection = nullptr;
    bool failed = false;
    std::string language;
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) break;
            request = std::move(*pending_);
            pending_.reset();
        }
        // After a failed connection the thread keeps taking requests and discards them, so the
        // service is tried, and the message printed, only once.
        if (failed) continue;
        if (!connection) {
            char* error = nullptr;
            connection = spd_open2("tavro", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
            if (!connection) {
                failed = true;
                std::fprintf(stderr,
                             "tavro: cannot read the text aloud: no speech-dispatcher service (%s); install "
                             "speech-dispatcher and a voice (speech-dispatcher-espeak-ng), or press V to "
                             "turn speech off\n",
                             error ? error : "no reason given");
                std::free(error);
                continue;
            }
        }
        if (request.cancel) spd_cancel(connection);
        if (!request.text) continue;
        if (request.language != language) {
            language = request.language;
            spd_set_language(connection, language.c_str());
        }
        spd_say(connection, SPD_TEXT, request.text->c_str());
    }
    if (connection) {
        spd_cancel(connection);
        spd_close(connection);
    }
}

}  // namespace tavro::platform::sdl

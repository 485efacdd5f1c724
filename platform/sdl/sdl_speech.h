#pragma once

// Text read aloud through speech-dispatcher. The service is reached by a thread of its own, which connects
// when the first text comes (starting the service when it is not running may take a while) and then says
// the newest text, so that the main loop never waits for it. Without a service, one line on stderr says so
// and every later text is dropped.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tavro::platform::sdl {

class SpeechDispatcherVoice {
  public:
    SpeechDispatcherVoice() = default;
    ~SpeechDispatcherVoice();
    SpeechDispatcherVoice(const SpeechDispatcherVoice&) = delete;
    SpeechDispatcherVoice& operator=(const SpeechDispatcherVoice&) = delete;

    // UTF-8 text; what is being said stops first.
    void Say(std::string_view text, std::string_view language);
    void Cancel();

  private:
    struct Request {
        bool cancel = false;
        std::optional<std::string> text;
        std::string language;
    };
    void Post(Request request);
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    // Only the newest request waits: a text the player has gone past is not worth saying.
    std::optional<Request> pending_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tavro::platform::sdl

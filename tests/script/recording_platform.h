#pragma once

// A back end for interpreter tests and the fuzz harness: no window system behind it, a clock that stands
// still (tests set the tick counters themselves), and message boxes that are recorded and answered from a
// list, then with their first button. It never blocks.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavro::test {

class RecordingPlatform : public platform::Platform {
  public:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags = 0;
    };

    RecordingPlatform() : platform::Platform(platform::Options{}) {}

    platform::Size ScreenSize() const override { return {1024, 768}; }
    void Idle(uint32_t) override {}

    // True once the quit message is waiting (FatalErrMsg posts it); takes the waiting messages.
    bool QuitPosted() {
        platform::Message message;
        while (PeekMessage(message)) {
            if (message.message == platform::WM_QUIT) return true;
        }
        return false;
    }

    std::vector<Box> boxes;
    std::deque<int> answers;

  protected:
    void PumpEvents() override {}
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override {
        boxes.push_back({std::string(text), std::string(caption), flags});
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        switch (flags & 0x0F) {
            case platform::MB_ABORTRETRYIGNORE:
                return platform::IDABORT;
            case platform::MB_YESNOCANCEL:
            case platform::MB_YESNO:
                return platform::IDYES;
            case platform::MB_RETRYCANCEL:
                return platform::IDRETRY;
            default:
                return platform::IDOK;
        }
    }
};

}  // namespace tavro::test

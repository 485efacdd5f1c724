#pragma once

// A back end for tests and fuzz harnesses that need no window system: a clock that stands still (tests
// set the tick counters themselves), and message boxes that are recorded and answered from a list, then
// with their first button. It never blocks.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace tavro::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};

class RecordingPlatform : public platform::Platform {
  public:
    using Box = RecordedBox;

    RecordingPlatform() : RecordingPlatform(platform::Options{}) {}
    explicit RecordingPlatform(platform::Options options) : Platform(std::move(options)) {}

    platform::Size ScreenSize() const override { return {1024, 768}; }
    void Idle(uint32_t) override {}

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        return texts;
    }

    // True once the quit message is waiting (FatalErrMsg posts it); takes the waiting messages.
    bool QuitPosted() {
        platform::Message message;
        while (PeekMessage(message)) {
            if (message.message == platform::WM_QUIT) return true;
        }
        return false;
    }

    // Input as the player gives it.
    void Key(int virtualKey, bool down) { KeyEvent(virtualKey, down); }
    void Toggle(int virtualKey, bool on) { SetKeyToggle(virtualKey, on); }

    std::vector<RecordedBox> boxes;
    std::deque<int> answers;

  protected:
    void PumpEvents() override {}
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override {
        boxes.push_back({std::string(text), std::string(caption), flags});
        if (answers.empty()) return platform::FirstButton(flags);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace tavro::test

#pragma once

// A back end for tests of the archive and the saved state: no windows to speak of, a clock that stands
// still, and message boxes that are recorded and answered with their first button.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tavro::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};

class RecordingPlatform : public platform::Platform {
  public:
    explicit RecordingPlatform(platform::Options options) : Platform(std::move(options)) {}

    platform::Size ScreenSize() const override { return {1024, 768}; }
    void Idle(uint32_t) override {}

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        return texts;
    }

    std::vector<RecordedBox> boxes;

  protected:
    void PumpEvents() override {}
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override {
        boxes.push_back({std::string(text), std::string(caption), flags});
        return platform::IDOK;
    }
};

}  // namespace tavro::test

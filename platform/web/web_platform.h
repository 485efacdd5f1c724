#pragma once

// The web back end: the engine in a browser page, built with Emscripten.
//
// The page (web_page.js) owns a 640x400 <canvas> and shows it at the largest whole scale that fits (4:3
// on request), without smoothing. The main window's picture goes into it; a change of what the main
// window shows only marks the picture, which is shown at most once an animation frame and always
// before the engine waits.
//
// The engine's main loop runs as it does on the desktop; its waits hand control back to the browser
// (Asyncify), until the next animation frame, the next event or the time the engine wakes at. A loop
// that never waits is still interrupted every few milliseconds so that the page keeps answering.
//
// Two clocks:
//   - the page's own (WebPlatform): the tick count is performance.now(); keys, the mouse, touch, focus and
//     the page's visibility come from the page;
//   - the headless back end's virtual clock (WebVirtualPlatform, `virtual=1`): the input timeline is
//     replayed exactly as `tavro --headless --input` replays it, one pass per --pass-us of virtual time, as
//     fast as the page runs; the player's input, focus and visibility are ignored, so the canvas at any
//     time holds what the desktop's dump of the same moment holds.
//
// Message boxes are drawn by the engine's own box renderer (platform/own_box.h) over the picture in the
// canvas and answered with the page's keys and clicks; with the virtual clock they take the headless
// answers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace tavro::platform::web {

// The canvas's side of a back end: the main window's newest picture, converted only where it changed.
class CanvasView {
  public:
    void MarkChanged() { dirty_ = true; }
    // Something else covered the canvas: the next Present shows the whole picture.
    void MarkAllChanged() {
        dirty_ = true;
        all_ = true;
    }
    bool dirty() const { return dirty_; }
    // Shows the main window's picture in the canvas when it changed.
    void Present(Platform& platform, WindowId main);
    // Shows a whole picture (the last one the main window showed, at the end of a run).
    void ShowWhole(const ShownPicture& picture);

  private:
    bool dirty_ = false;
    bool all_ = false;
    std::vector<uint32_t> rgb_;
    std::vector<uint32_t> rgba_;
};

class WebPlatform : public Platform {
  public:
    explicit WebPlatform(Options options);

    Size ScreenSize() const override { return {1024, 768}; }
    void Idle(uint32_t wakeTick) override;
    void Finish(int exitCode) override;

  protected:
    void PumpEvents() override;
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override;
    int StartProgram(std::string_view commandLine, int showCommand) override;
    void OnShownPixelsChanged(WindowId window) override;

  private:
    WindowId MainWindow() const { return FindWindowByClass("TAVRO"); }
    uint32_t RefreshTickCount();
    void TakeEvents();

    CanvasView canvas_;
    std::unique_ptr<Font> boxFont_;
    double start_ = 0;
    double lastPresent_ = -1e9;
    double lastYield_ = 0;
    uint32_t lastClockLook_ = 0;
    int32_t passesPerLook_ = 1;
    bool untilDone_ = false;
    bool pumping_ = false;
};

class WebVirtualPlatform : public HeadlessPlatform {
  public:
    WebVirtualPlatform(Options options, std::vector<TimelineEvent> timeline, std::vector<int> answers);

    void Idle(uint32_t wakeTick) override;
    void Finish(int exitCode) override;

  protected:
    void OnShownPixelsChanged(WindowId window) override;

  private:
    CanvasView canvas_;
    double lastYield_ = 0;
};

// Makes the back end the options ask for (Options::headless: the virtual clock). nullptr, after a line in
// the page, when the input timeline cannot be used.
std::unique_ptr<Platform> MakeWebPlatform(Options options);

}  // namespace tavro::platform::web

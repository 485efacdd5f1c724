#pragma once

// The deterministic back end: a virtual clock, a replayed input timeline, scripted message-box answers
// and pictures written to files instead of a window on a display.
//
// The clock counts microseconds from 0 and advances by --pass-us at every PeekMessage, that is at every
// pass of the main loop. At each pass whose clock reaches something due (a timeline event, the end of a
// piece, --until) the back end pumps, in this order:
//   1. the timeline events whose time is at most the clock are delivered, in file order;
//   2. the sound notices of pieces that have ended are posted;
//   3. at the pass that reaches --until, WM_CLOSE is posted to the main window (only once; when there is
//      no main window yet, it is posted at the first pass that finds one).
// So once a PeekMessage has returned, GetTickCount() reads T and exactly the events of times up to T have
// arrived: a key pressed at 100 ms is in the queue of the pass whose tick count reads 100. Before the first
// pass the tick count reads 0, the first pass reads 1 (with the default of 1000 µs a pass), and with
// --pass-us 250 four passes share each tick count. A --pass-us of 0 is taken as 1, so time always moves.
//
// The screen is 1024×768 and windows have no frame, so the windowed 640×400 main window centred on the
// screen has its client area at screen (192, 184). The main window is the first window of class "TAVRO".
//
// Message boxes take the --answers in order; after the list each box gets its first button (ok, ok,
// abort, yes, yes, retry for the six button sets). An answer is given as written, even one the box has no
// button for. A run that shows more than 10000 boxes beyond its list is taken to be looping: it writes the
// `exit` trace with code 3, prints one line on stderr and ends the process with exit code 3.
//
// Sound: no device plays it; every piece and track "plays" for its real length read from its file, and
// the pass whose tick count reaches its end posts the notice (after the timeline's
// events of the pass). There is one auxiliary device and one MIDI output, as on the desktop.
//
// Program starts: headless never starts another program. WinExec traces the `exec` and reports success
// (33) without running anything.
//
// At exit, as with every back end, --dump-screen gets the main window's picture (or the last picture it
// showed when it is gone), then the trace gets the `exit` line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/input_timeline.h"
#include "platform/platform.h"
#include "platform/shown_picture.h"

namespace tavro::platform {

inline constexpr uint32_t kMaxDefaultAnswers = 10000;
inline constexpr int kLoopingBoxesExitCode = 3;

// Reads the input timeline named by the options; on a bad timeline (or an unknown answer) prints one line
// to stderr and returns nullptr.
std::unique_ptr<Platform> MakeHeadlessPlatform(Options options);

// Writes what a window shows as an 8-bit BMP (.bmp) or RGB PNG (.png, libpng). Returns false on failure.
bool WriteShownPicture(const Platform& platform, WindowId window, const std::string& file);

// The answer a box gets when the --answers list is used up: its first button.
int FirstButton(uint32_t flags);

// The box answer named in --answers (ok, cancel, yes, no, retry).
std::optional<int> AnswerCode(std::string_view name);

class HeadlessPlatform : public Platform {
  public:
    HeadlessPlatform(Options options, std::vector<TimelineEvent> timeline, std::vector<int> answers);

    Size ScreenSize() const override { return {1024, 768}; }
    void Idle(uint32_t) override {}

  protected:
    void PumpEvents() override;
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override;
    int StartProgram(std::string_view commandLine, int showCommand) override;
    void OnSoundScheduled() override;
    // For the start-up measurement (TAVRO_REPORT_FIRST_FRAME set): the wall-clock time when the main
    // window first shows a picture, as the desktop back end reports its first frame.
    void OnShownPixelsChanged(WindowId window) override;

  private:
    WindowId MainWindow() const { return FindWindowByClass("TAVRO"); }
    void Deliver(const TimelineEvent& event);
    void ScheduleNextPump();

    std::vector<TimelineEvent> timeline_;
    std::size_t nextEvent_ = 0;
    std::vector<int> answers_;
    std::size_t nextAnswer_ = 0;
    uint32_t defaultAnswers_ = 0;
    bool untilPending_ = false;
    bool pumping_ = false;
    bool firstFrameReported_ = false;
};

}  // namespace tavro::platform

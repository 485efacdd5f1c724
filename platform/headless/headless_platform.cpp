/*
 * Runs the platform without a display, on a virtual clock, with its input taken from a timeline
 * and its message boxes answered from a list. MakeHeadlessPlatform checks both before it builds
 * anything. From then on ScheduleNextPump works out the virtual time at which something is next
 * due, and PumpEvents delivers what is due by then and schedules again. Whatever adds a new reason
 * to wake up must be counted in ScheduleNextPump, or it waits for some other event.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/host/exec.h"
#include "platform/host/files.h"

namespace tavro::platform {

// Names are matched exactly and in lower case, so "OK" gives nullopt.
std::optional<int> AnswerCode(std::string_view name) {
    if (name == "ok") return IDOK;
    if (name == "cancel") return IDCANCEL;
    if (name == "yes") return IDYES;
    if (name == "no") return IDNO;
    if (name == "retry") return IDRETRY;
    return std::nullopt;
}

int FirstButton(uint32_t flags) {
    // The low four bits hold the set of buttons; masking lets MB_YESNO match even when icon flags
    // are added. A default-button flag is masked off too, so the first button is the answer
    // regardless.
    switch (flags & 0x0F) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

std::unique_ptr<Platform> MakeHeadlessPlatform(Options options) {
    std::vector<int> answers;
    // One unknown name refuses the whole run, since a skipped answer would shift the later ones
    // onto the wrong boxes.
    for (const std::string& name : options.answers) {
        auto code = AnswerCode(name);
        if (!code) {
            std::fprintf(stderr, "tavro: unknown message box answer '%s' (ok, cancel, yes, no, retry)\n",
                         name.c_str());
            return nullptr;
        }
        answers.push_back(*code);
    }

    std::vector<TimelineEvent> timeline;
    if (!options.inputFile.empty()) {
        auto bytes = host::ReadWholeFile(options.inputFile);
        if (!bytes) {
            std::fprintf(stderr, "tavro: cannot read the input timeline %s\n", options.inputFile.c_str());
            return nullptr;
        }
        std::string text(bytes->begin(), bytes->end());
        ParsedTimeline parsed = ParseTimeline(text);
        if (parsed.error) {
            std::fprintf(stderr, "%s:%d: %s\n", options.inputFile.c_str(), parsed.error->line,
                         parsed.error->reason.c_str());
            return nullptr;
        }
        timeline = std::move(parsed.events);
    }
    // Set before the options are moved into the platform.
    options.headless = true;
    return std::make_unique<HeadlessPlatform>(std::move(options), std::move(timeline), std::move(answers));
}

bool WriteShownPicture(const Platform& platform, WindowId window, const std::string& file) {
    return WritePicture(CaptureShownPicture(platform, window), file);
}

HeadlessPlatform::HeadlessPlatform(Options options, std::vector<TimelineEvent> timeline,
                                   std::vector<int> answers)
    : Platform(std::move(options)), timeline_(std::move(timeline)), answers_(std::move(answers)) {
    // A pass of 0 microseconds is raised to 1. The value is read from options_ because the
    // parameter has already been moved from.
    UseVirtualClock(std::max<uint32_t>(1, options_.passMicroseconds));
    untilPending_ = options_.untilMs.has_value();
    // Must follow the line above, since the schedule depends on untilPending_.
    ScheduleNextPump();
}

// The next pass that has something to deliver: a timeline event or the --until close.
void HeadlessPlatform::ScheduleNextPump() {
    // The largest value stands for nothing to deliver; each source below can only bring the time
    // forward.
    uint64_t next = UINT64_MAX;
    // Widened before the multiplication: from 4,294,968 ms on, the microseconds no longer fit in
    // 32 bits.
    if (nextEvent_ < timeline_.size()) next = uint64_t{timeline_[nextEvent_].ms} * 1000;
    // With a close at 500 ms and the clock at 600,000 microseconds, the next try is at 600,001.
    if (untilPending_) {
        // Before the main window exists the close is tried again at every pass.
        next =
            std::min(next, std::max<uint64_t>(uint64_t{*options_.untilMs} * 1000, VirtualMicroseconds() + 1));
    }
    // A pushed stick moves the pointer at every step of the pad's.
    if (PadMovesPointer()) next = std::min(next, VirtualMicroseconds() + uint64_t{kPadStepMs} * 1000);
    // The pass whose tick count reaches the end of a piece posts its notice.
    if (std::optional<uint32_t> sound = NextSoundEventMs()) {
        // The unsigned difference stays right when the tick count wraps, provided the notice is
        // not already behind the present tick.
        const uint32_t ahead = *sound - GetTickCount();
        next = std::min(next, VirtualMicroseconds() + uint64_t{ahead} * 1000);
    }
    SetNextPump(next);
}

void HeadlessPlatform::PumpEvents() {
    // A window procedure that peeks while an event is being delivered is not a pass of its own.
    if (pumping_) return;
    // Also tells OnSoundScheduled to leave the schedule alone until this pass sets it at the end.
    pumping_ = true;
    // The clock has already moved on to the end of this pass.
    const uint64_t passEnd = VirtualMicroseconds();
    // Runs before the events, so that the time since the last step is moved at the speed the stick
    // had then, not at one set by this pass.
    PadStep();
    // Events due at or before the end of the pass go out in timeline order, several in one pass if
    // need be.
    while (nextEvent_ < timeline_.size() && uint64_t{timeline_[nextEvent_].ms} * 1000 <= passEnd) {
        Deliver(timeline_[nextEvent_++]);
    }
    PollSound();
    // The close comes after the events due in the same pass. The flag is cleared only once a main
    // window has been sent the message; until then ScheduleNextPump keeps asking for another try.
    if (untilPending_ && uint64_t{*options_.untilMs} * 1000 <= passEnd) {
        if (WindowId main = MainWindow()) {
            PostMessage(main, WM_CLOSE, 0, 0);
            untilPending_ = false;
        }
    }
    ScheduleNextPump();
    pumping_ = false;
}

// The fields of an event change meaning with its kind: `on` is a press for a key, the direction
// for the wheel and the new state for caps.
void HeadlessPlatform::Deliver(const TimelineEvent& event) {
    switch (event.kind) {
        case TimelineKind::kKey:
            KeyEvent(event.code, event.on);
            break;
        case TimelineKind::kWheel:
            WheelEvent(event.on ? 1 : -1);
            break;
        case TimelineKind::kCaps:
            SetKeyToggle(VK_CAPITAL, event.on);
            break;
        case TimelineKind::kMove:
            // Without a main window the position is taken as a screen position.
            MouseMoveEvent(ClientToScreen(MainWindow(), {event.x, event.y}));
            break;
        case TimelineKind::kButton:
            ButtonEvent(event.code == 0, event.on);
            break;
        case TimelineKind::kActivate:
            ActivateApp(event.on);
            break;
        case TimelineKind::kType:
            CharEvent(event.text);
            break;
        case TimelineKind::kDump:
            DumpMainPicture(event.text);
            break;
        case TimelineKind::kClose:
            // Without a main window this close is dropped, while the --until close is tried again.
            if (WindowId main = MainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
            break;
        case TimelineKind::kPadButton:
            PadButtonEvent(static_cast<PadButton>(event.code), event.on);
            break;
        case TimelineKind::kPadAxis:
            // An axis event carries its value in x, narrowed here to the 16 bits of a stick
            // reading.
            PadAxisEvent(static_cast<PadAxis>(event.code), static_cast<int16_t>(event.x));
            break;
    }
}

int HeadlessPlatform::ShowMessageBox(std::string_view, std::string_view, uint32_t flags) {
    // Answers are used up in order, one per box, without checking that the box has such a button.
    if (nextAnswer_ < answers_.size()) return answers_[nextAnswer_++];
    // Counted before the comparison, so kMaxDefaultAnswers boxes still get their first button and
    // the next one ends the run. This stops a program that shows the same box again after every
    // answer.
    if (++defaultAnswers_ > kMaxDefaultAnswers) {
        trace_.Event("exit").Int("code", kLoopingBoxesExitCode);
        std::fprintf(stderr, "more than %u message boxes beyond the answers: the run is looping\n",
                     static_cast<unsigned>(kMaxDefaultAnswers));
        std::exit(kLoopingBoxesExitCode);
    }
    return FirstButton(flags);
}

void HeadlessPlatform::OnShownPixelsChanged(WindowId window) {
    if (firstFrameReported_ || window != MainWindow()) return;
    // Set before the environment is looked at, so later changes return early whether or not a
    // report is wanted.
    firstFrameReported_ = true;
    if (!std::getenv("TAVRO_REPORT_FIRST_FRAME")) return;
    // Wall-clock time, not the virtual clock, so the figure can be compared with a time taken
    // outside the process.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "first frame shown at %lld ms\n", static_cast<long long>(now.count()));
}

void HeadlessPlatform::OnSoundScheduled() {
    // During a pass PumpEvents schedules at its end and takes the new sound into account. Outside
    // one, the next pump may be set too late for the end of this sound, so it is worked out again
    // now.
    if (!pumping_) ScheduleNextPump();
}

// Nothing is started, but a program that could not be found or run fails as it would in a real run.
int HeadlessPlatform::StartProgram(std::string_view commandLine, int) {
    return host::LookUpProgram(commandLine, host::OwnProgramDirectory()).result;
}

}  // namespace tavro::platform

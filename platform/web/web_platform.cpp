#include "platform/web/web_platform.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/host/files.h"
#include "platform/own_box.h"
#include "platform/shown_picture.h"
#include "platform/sound/simulated_audio.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_page.h"

namespace tavro::platform::web {

namespace {

// A loop that never waits gives the page a turn this often (milliseconds of the page's clock).
constexpr double kYieldIntervalMs = 12;
// The newest picture is shown at most this often while the engine does not wait.
constexpr double kPresentIntervalMs = 16;
constexpr int32_t kMaxPassesPerLook = 4096;
// What a box shows over when no main window shows anything yet.
constexpr int32_t kBoxBackdropWidth = 640;
constexpr int32_t kBoxBackdropHeight = 400;
// A box waiting for the player looks at the page at least this often.
constexpr double kBoxWaitMs = 250;
// "ＭＳ 明朝" in the system code page.
constexpr char kBoxFaceName[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";

// 0x00RRGGBB as the canvas's RGBA bytes in memory order (a little-endian 0xAABBGGRR).
uint32_t ToRgba(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0x0000FF00u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFFu) << 16;
}

}  // namespace

// ---- The canvas ----

void CanvasView::Present(Platform& platform, WindowId main) {
    if (!dirty_ || main == 0) return;
    dirty_ = false;
    Size size{};
    Rect changed = platform.TakeShownPixels(main, rgb_, &size, all_);
    all_ = false;
    if (size.width <= 0 || size.height <= 0 || changed.right <= changed.left) return;
    rgba_.resize(rgb_.size());
    for (int32_t y = changed.top; y < changed.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * size.width;
        for (int32_t x = changed.left; x < changed.right; ++x) rgba_[row + x] = ToRgba(rgb_[row + x]);
    }
    ShowPicture(rgba_, size);
}

void CanvasView::ShowWhole(const ShownPicture& picture) {
    rgba_.resize(picture.indices.size());
    for (std::size_t i = 0; i < picture.indices.size(); ++i)
        rgba_[i] = ToRgba(picture.colours[picture.indices[i]]);
    ShowPicture(rgba_, picture.size);
}

// ---- The page's clock ----

WebPlatform::WebPlatform(Options options) : Platform(std::move(options)) {
    UseAudioOutput(std::make_unique<WebAudio>());
    start_ = PageNow();
    lastYield_ = start_;
}

uint32_t WebPlatform::RefreshTickCount() {
    const auto now = static_cast<uint32_t>(PageNow() - start_);
    SetTickCount(now);
    return now;
}

void WebPlatform::PumpEvents() {
    const uint32_t now = RefreshTickCount();
    // Look at the clock about once a millisecond: as many passes as went by in the last one.
    if (now == lastClockLook_) {
        passesPerLook_ = std::min(passesPerLook_ * 2, kMaxPassesPerLook);
    } else if (now > lastClockLook_ + 1) {
        passesPerLook_ = std::max(passesPerLook_ / 2, 1);
    }
    lastClockLook_ = now;
    SetPumpCountdown(passesPerLook_);
    if (pumping_) return;
    pumping_ = true;
    PollSound();
    if (options_.untilMs && !untilDone_ && now >= *options_.untilMs) {
        if (WindowId main = MainWindow()) {
            PostMessage(main, WM_CLOSE, 0, 0);
            untilDone_ = true;
        }
    }
    const double page = PageNow();
    if (canvas_.dirty() && page - lastPresent_ >= kPresentIntervalMs) {
        canvas_.Present(*this, MainWindow());
        lastPresent_ = page;
    }
    if (page - lastYield_ >= kYieldIntervalMs) {
        YieldToPage();
        lastYield_ = PageNow();
    }
    TakeEvents();
    pumping_ = false;
}

void WebPlatform::TakeEvents() {
    for (;;) {
        PageEvent e = TakePageEvent();
        switch (e.kind) {
            case PageEventKind::kNone:
                return;
            case PageEventKind::kKey:
                if (e.a > 0 && e.a < 256) KeyEvent(e.a, e.b != 0);
                break;
            case PageEventKind::kCaps:
                SetKeyToggle(VK_CAPITAL, e.a != 0);
                break;
            case PageEventKind::kButton:
                ButtonEvent(e.a == 0, e.b != 0);
                break;
            case PageEventKind::kMove:
                MouseMoveEvent(ClientToScreen(MainWindow(), {e.a, e.b}));
                break;
            case PageEventKind::kActivate:
                ActivateApp(e.a != 0);
                break;
            case PageEventKind::kChar:
                if (auto cp932 = host::Utf8ToCp932(e.text)) CharEvent(*cp932);
                break;
            case PageEventKind::kClose:
                if (WindowId main = MainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
                break;
        }
    }
}

void WebPlatform::Idle(uint32_t wakeTick) {
    canvas_.Present(*this, MainWindow());
    lastPresent_ = PageNow();
    // The next pass looks at the clock and the events again.
    SetPumpCountdown(1);
    const auto wait = static_cast<int32_t>(wakeTick - RefreshTickCount());
    if (wait <= 0) return;
    WaitForPage(wait);
    lastYield_ = PageNow();
}

void WebPlatform::OnShownPixelsChanged(WindowId window) {
    if (window == MainWindow()) canvas_.MarkChanged();
}

// The engine's own box over the picture, centred on the main window's client area, answered with the
// page's keys and clicks; the engine sees none of them.
int WebPlatform::ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    const WindowId main = MainWindow();
    Size size{};
    std::vector<uint32_t> picture;
    if (main) picture = ShownPixels(main, &size);
    if (size.width <= 0 || size.height <= 0 ||
        picture.size() != static_cast<std::size_t>(size.width) * size.height) {
        size = {kBoxBackdropWidth, kBoxBackdropHeight};
        picture.assign(static_cast<std::size_t>(size.width) * size.height, 0);
    }
    // The engine's Japanese face draws the box, as it draws the game's text.
    if (!boxFont_) boxFont_ = CreateFont(FontDesc{16, 400, kBoxFaceName});
    const MessageBoxPlan plan = PlanBox(flags);
    const Size room{std::min(kOwnBoxMaxSize.width, size.width - 8),
                    std::min(kOwnBoxMaxSize.height, size.height - 8)};
    const OwnBoxLayout layout = LayoutOwnBox(text, caption, plan, boxFont_.get(), room);
    const Point origin{(size.width - layout.size.width) / 2, (size.height - layout.size.height) / 2};
    OwnBoxState state = StartOwnBox(plan);
    std::vector<uint32_t> rgba(picture.size());
    bool shift = false;
    bool control = false;
    Point pointer{-1, -1};
    bool dirty = true;
    int answer = 0;
    while (answer == 0) {
        if (dirty) {
            const std::vector<uint32_t> box = RenderOwnBox(layout, plan, state, boxFont_.get());
            for (std::size_t i = 0; i < picture.size(); ++i) rgba[i] = ToRgba(picture[i]);
            for (int32_t y = 0; y < layout.size.height; ++y) {
                for (int32_t x = 0; x < layout.size.width; ++x) {
                    const int32_t px = origin.x + x;
                    const int32_t py = origin.y + y;
                    if (px < 0 || py < 0 || px >= size.width || py >= size.height) continue;
                    rgba[static_cast<std::size_t>(py) * size.width + px] =
                        ToRgba(box[static_cast<std::size_t>(y) * layout.size.width + x]);
                }
            }
            ShowPicture(rgba, size);
            dirty = false;
        }
        PageEvent e = TakePageEvent();
        switch (e.kind) {
            case PageEventKind::kNone:
                WaitForPage(kBoxWaitMs);
                break;
            case PageEventKind::kKey: {
                if (e.a == VK_SHIFT) shift = e.b != 0;
                if (e.a == VK_CONTROL) control = e.b != 0;
                // A key held since before the box came up (the Return that led to it, say) does not answer
                // it.
                if (e.b != 1 && !(e.b == 2 && e.a == VK_TAB)) break;
                const std::size_t focus = state.focus;
                std::optional<OwnBoxKeyName> key;
                char letter = 0;
                if (e.a == VK_RETURN || e.a == VK_SPACE) key = OwnBoxKeyName::kPress;
                if (e.a == VK_ESCAPE) key = OwnBoxKeyName::kEscape;
                if (e.a == VK_TAB) key = OwnBoxKeyName::kTab;
                if (e.a == VK_RIGHT || e.a == VK_DOWN) key = OwnBoxKeyName::kNext;
                if (e.a == VK_LEFT || e.a == VK_UP) key = OwnBoxKeyName::kPrevious;
                if (e.a >= 'A' && e.a <= 'Z' && !control) {
                    key = OwnBoxKeyName::kLetter;
                    letter = static_cast<char>(e.a - 'A' + 'a');
                }
                if (key) answer = OwnBoxKey(plan, state, *key, letter, shift);
                dirty = state.focus != focus;
                break;
            }
            case PageEventKind::kMove:
                pointer = {e.a, e.b};
                break;
            case PageEventKind::kButton:
                if (e.a != 0) break;
                answer = OwnBoxPointer(layout, plan, state, {pointer.x - origin.x, pointer.y - origin.y},
                                       e.b != 0);
                dirty = true;
                break;
            case PageEventKind::kClose:
                answer = plan.escapeAnswer ? plan.escapeAnswer : plan.returnAnswer;
                break;
            default:
                break;
        }
    }
    // The picture comes back whole.
    canvas_.MarkAllChanged();
    canvas_.Present(*this, main);
    RefreshTickCount();
    SetPumpCountdown(1);
    lastYield_ = PageNow();
    return answer;
}

// A page starts no programs of the machine; the game is told as it would be of a program not there.
int WebPlatform::StartProgram(std::string_view, int) {
    return 2;
}

void WebPlatform::Finish(int exitCode) {
    Platform::Finish(exitCode);
    canvas_.ShowWhole(MainPicture());
    ReportResult(exitCode, GetTickCount(), options_.traceFile);
}

// ---- The virtual clock ----

WebVirtualPlatform::WebVirtualPlatform(Options options, std::vector<TimelineEvent> timeline,
                                       std::vector<int> answers)
    : HeadlessPlatform(std::move(options), std::move(timeline), std::move(answers)) {
    lastYield_ = PageNow();
}

void WebVirtualPlatform::Idle(uint32_t) {
    const double now = PageNow();
    if (now - lastYield_ < kYieldIntervalMs) return;
    canvas_.Present(*this, FindWindowByClass("TAVRO"));
    YieldToPage();
    lastYield_ = PageNow();
}

void WebVirtualPlatform::OnShownPixelsChanged(WindowId window) {
    HeadlessPlatform::OnShownPixelsChanged(window);
    if (window == FindWindowByClass("TAVRO")) canvas_.MarkChanged();
}

void WebVirtualPlatform::Finish(int exitCode) {
    HeadlessPlatform::Finish(exitCode);
    canvas_.ShowWhole(MainPicture());
    ReportResult(exitCode, GetTickCount(), options_.traceFile);
}

std::unique_ptr<Platform> MakeWebPlatform(Options options) {
    if (!options.headless) return std::make_unique<WebPlatform>(std::move(options));
    std::vector<int> answers;
    for (const std::string& name : options.answers) {
        if (auto code = AnswerCode(name)) answers.push_back(*code);
    }
    std::vector<TimelineEvent> timeline;
    if (!options.inputFile.empty()) {
        auto bytes = host::ReadWholeFile(options.inputFile);
        if (!bytes) {
            ShowStatus("The input timeline could not be read: check the input= address of the page.");
            return nullptr;
        }
        ParsedTimeline parsed = ParseTimeline(std::string(bytes->begin(), bytes->end()));
        if (parsed.error) {
            ShowStatus("The input timeline, line " + std::to_string(parsed.error->line) + ": " +
                       parsed.error->reason);
            return nullptr;
        }
        // A page has no folder to write pictures into: the timeline's dumps are passed over.
        for (TimelineEvent& e : parsed.events) {
            if (e.kind != TimelineKind::kDump) timeline.push_back(std::move(e));
        }
    }
    auto platform =
        std::make_unique<WebVirtualPlatform>(std::move(options), std::move(timeline), std::move(answers));
    // A CD track that is not a wave file learns its length from the browser's decoders.
    if (auto* simulated = dynamic_cast<sound::SimulatedAudio*>(&platform->audio()))
        simulated->SetDecoder(PageTrackMilliseconds);
    return platform;
}

}  // namespace tavro::platform::web

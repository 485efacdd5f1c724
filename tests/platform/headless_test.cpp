/*
 * Checks the headless platform from its input timeline to its trace and picture files. Timeline
 * texts go through the parser alone first; after that a fixture writes them to a temporary
 * directory, builds a platform and calls PeekMessage in a loop, which moves the simulated clock as
 * well as handing out messages. The messages taken are kept with their tick counts, so tests can
 * say on which pass something arrived. A second fixture adds a small surface and a palette and
 * compares what the window shows with the BMP, PNG and RGB output. A window has to be shown and a
 * few passes run before there is a picture to compare.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/scoped_env.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/input_timeline.h"
#include "support/test_support.h"

namespace tavro::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// ---- The timeline ----

template <typename E>
int32_t PadCode(E e) {
    // The event has one integer `code` for keys, mouse buttons, pad buttons and pad axes, so the
    // scoped pad enums have to be cast before they can be expected there.
    return static_cast<int32_t>(e);
}

// Whole events are compared, so a field left at its default is an expectation too: a close must
// come with code 0, no text and `on` false. `on` stands for down, caps on, active or wheel up,
// depending on the kind.
TimelineEvent Event(uint32_t ms, TimelineKind kind, int32_t code = 0, bool on = false, int32_t x = 0,
                    int32_t y = 0, std::string text = {}) {
    return TimelineEvent{ms, kind, code, on, x, y, std::move(text)};
}

struct GoodLine {
    std::string line;
    TimelineEvent expected;
};

TEST(Timeline, ReadsEachKindOfEvent) {
    // Some rows fix rules that are easy to miss. Typed text loses its outer blanks but keeps the
    // inner ones. UTF-8 input becomes the game's code page, so the three bytes EF BD B1 turn into
    // the single byte B1. The right button is code 1 and the left 0. An axis position travels in
    // `x`. The largest time accepted is 4294967295.
    const std::vector<GoodLine> cases = {
        {"0 key Return down", Event(0, TimelineKind::kKey, VK_RETURN, true)},
        {"5 key Space up", Event(5, TimelineKind::kKey, VK_SPACE, false)},
        {"5 key Escape down", Event(5, TimelineKind::kKey, VK_ESCAPE, true)},
        {"5 key Shift down", Event(5, TimelineKind::kKey, VK_SHIFT, true)},
        {"5 key Control down", Event(5, TimelineKind::kKey, VK_CONTROL, true)},
        {"5 key Capital down", Event(5, TimelineKind::kKey, VK_CAPITAL, true)},
        {"5 key Left down", Event(5, TimelineKind::kKey, VK_LEFT, true)},
        {"5 key Up down", Event(5, TimelineKind::kKey, VK_UP, true)},
        {"5 key Right down", Event(5, TimelineKind::kKey, VK_RIGHT, true)},
        {"5 key Down down", Event(5, TimelineKind::kKey, VK_DOWN, true)},
        {"5 key Numpad0 down", Event(5, TimelineKind::kKey, VK_NUMPAD0, true)},
        {"5 key Numpad9 down", Event(5, TimelineKind::kKey, VK_NUMPAD0 + 9, true)},
        {"5 key F1 down", Event(5, TimelineKind::kKey, VK_F1, true)},
        {"5 key F3 up", Event(5, TimelineKind::kKey, VK_F3, false)},
        {"5 key F12 down", Event(5, TimelineKind::kKey, VK_F12, true)},
        {"5 key PageUp down", Event(5, TimelineKind::kKey, VK_PRIOR, true)},
        {"5 key PageDown down", Event(5, TimelineKind::kKey, VK_NEXT, true)},
        {"5 key Tab down", Event(5, TimelineKind::kKey, VK_TAB, true)},
        {"5 key Delete down", Event(5, TimelineKind::kKey, VK_DELETE, true)},
        {"6 wheel up", Event(6, TimelineKind::kWheel, 0, true)},
        {"6 wheel down", Event(6, TimelineKind::kWheel, 0, false)},
        {"5 key 0 down", Event(5, TimelineKind::kKey, '0', true)},
        {"5 key 9 down", Event(5, TimelineKind::kKey, '9', true)},
        {"5 key A down", Event(5, TimelineKind::kKey, 'A', true)},
        {"5 key Z up", Event(5, TimelineKind::kKey, 'Z', false)},
        {"7 caps on", Event(7, TimelineKind::kCaps, 0, true)},
        {"7 caps off", Event(7, TimelineKind::kCaps, 0, false)},
        {"8 move 320 -5", Event(8, TimelineKind::kMove, 0, false, 320, -5)},
        {"9 lbutton down", Event(9, TimelineKind::kButton, 0, true)},
        {"9 rbutton up", Event(9, TimelineKind::kButton, 1, false)},
        {"10 activate 0", Event(10, TimelineKind::kActivate, 0, false)},
        {"10 activate 1", Event(10, TimelineKind::kActivate, 0, true)},
        {"11 type  Hello  world  ", Event(11, TimelineKind::kType, 0, false, 0, 0, "Hello  world")},
        {"11 type \xEF\xBD\xB1",
         Event(11, TimelineKind::kType, 0, false, 0, 0, "\xB1")},  // half-width katakana A
        {"12 dump shots/a b.BMP", Event(12, TimelineKind::kDump, 0, false, 0, 0, "shots/a b.BMP")},
        {"12 dump end.png # last", Event(12, TimelineKind::kDump, 0, false, 0, 0, "end.png")},
        {"  4294967295\tclose\r", Event(4294967295u, TimelineKind::kClose)},
        {"13 pad a down", Event(13, TimelineKind::kPadButton, PadCode(PadButton::kA), true)},
        {"13 pad back up", Event(13, TimelineKind::kPadButton, PadCode(PadButton::kBack), false)},
        {"13 pad dpright down", Event(13, TimelineKind::kPadButton, PadCode(PadButton::kDpRight), true)},
        {"13 pad start down", Event(13, TimelineKind::kPadButton, PadCode(PadButton::kStart), true)},
        {"14 pad axis leftx -32768",
         Event(14, TimelineKind::kPadAxis, PadCode(PadAxis::kLeftX), false, -32768)},
        {"14 pad axis lefty 32767",
         Event(14, TimelineKind::kPadAxis, PadCode(PadAxis::kLeftY), false, 32767)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedTimeline parsed = ParseTimeline(c.line);
        ASSERT_FALSE(parsed.error) << parsed.error->reason;
        ASSERT_EQ(parsed.events.size(), 1u);
        EXPECT_EQ(parsed.events[0], c.expected);
    }
}

TEST(Timeline, SkipsCommentsAndBlankLinesAndKeepsFileOrder) {
    ParsedTimeline parsed = ParseTimeline(
        "# a whole-line comment\r\n"
        "\n"
        "   \t\n"
        "10 key A down   # pressed\r\n"
        "10 key A up\n"
        "#20 close\n"
        "30 close");
    ASSERT_FALSE(parsed.error);
    // Of the seven lines, three are comments or blank, and "#20 close" is one more that gives no
    // event. The last line counts although no line break follows it.
    ASSERT_EQ(parsed.events.size(), 3u);
    // Down and up have the same time, so their order in the file is all that tells a press from a
    // release.
    EXPECT_EQ(parsed.events[0], Event(10, TimelineKind::kKey, 'A', true));
    EXPECT_EQ(parsed.events[1], Event(10, TimelineKind::kKey, 'A', false));
    EXPECT_EQ(parsed.events[2], Event(30, TimelineKind::kClose));
}

// `line` counts from 1 and includes comments and blank lines, so it is the number an editor shows:
// in "# start", an empty line, "5 close", "4 close" the bad line is 4.
struct BadTimeline {
    std::string text;
    int line;
};

TEST(Timeline, NamesTheLineOfEachKindOfBadLine) {
    // Names must match in case: "Key", "Pageup", key "a" and pad "A" are all refused. Times take
    // no sign and must fit 32 bits. Comments are removed before arguments are looked for, so "type
    // # nothing to type" has no text. Extra words after a complete event are refused like missing
    // ones.
    const std::vector<BadTimeline> cases = {
        {"20 close\n10 close", 2},  // time goes back
        {"# start\n\n5 close\n4 close", 4},
        {"x close", 1},
        {"-5 close", 1},
        {"+5 close", 1},
        {"4294967296 close", 1},
        {"12", 1},
        {"10 # only a comment after the time", 1},
        {"10 jump", 1},
        {"10 Key A down", 1},
        {"10 key F13 down", 1},
        {"10 key F0 down", 1},
        {"10 key F01 down", 1},
        {"10 key Pageup down", 1},
        {"10 wheel", 1},
        {"10 wheel left", 1},
        {"10 key a down", 1},
        {"10 key Numpad10 down", 1},
        {"10 key A", 1},
        {"10 pad A down", 1},
        {"10 pad dpup", 1},
        {"10 pad a pressed", 1},
        {"10 pad axis rightx 0", 1},
        {"10 pad axis leftx 32768", 1},
        {"10 pad axis lefty", 1},
        {"10 key A pressed", 1},
        {"10 key A down now", 1},
        {"10 caps", 1},
        {"10 caps 1", 1},
        {"10 move 5", 1},
        {"10 move 5 y", 1},
        {"10 move 5 6 7", 1},
        {"10 move 40000 0", 1},
        {"10 lbutton", 1},
        {"10 rbutton left", 1},
        {"10 activate 2", 1},
        {"10 activate", 1},
        {"10 type", 1},
        {"10 type # nothing to type", 1},
        {"10 dump", 1},
        {"10 dump shot.gif", 1},
        {"10 close now", 1},
        {"1 close\n2 close\n3 close please", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedTimeline parsed = ParseTimeline(c.text);
        ASSERT_TRUE(parsed.error);
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_FALSE(parsed.error->reason.empty());
    }
}

// ---- A run ----

struct Seen {
    // Read right after the PeekMessage call that returned the message, so it already includes that
    // pass's step of the clock.
    uint32_t tick;
    Message message;
};

// Gives each test its own directory and a log of the messages taken. Platforms are made by the
// tests themselves, often several in a row, and all of them share that log.
class Headless : public ::testing::Test {
  protected:
    Options BaseOptions() {
        Options options;
        options.windir = dir_.path() / "windows";
        return options;
    }

    // An empty timeline sets no input file at all, which is not the same as giving an empty file.
    // The text goes to the same input.txt each time, so a later call in a test replaces the
    // earlier one. The caller owns the platform.
    std::unique_ptr<Platform> Make(const std::string& timeline, Options options) {
        if (!timeline.empty()) {
            WriteFile(dir_ / "input.txt", timeline);
            options.inputFile = (dir_ / "input.txt").string();
        }
        auto platform = MakeHeadlessPlatform(std::move(options));
        EXPECT_NE(platform, nullptr);
        return platform;
    }
    std::unique_ptr<Platform> Make(const std::string& timeline) { return Make(timeline, BaseOptions()); }

    // The main window, placed and shown as the engine does; it shows `surface` when painted.
    WindowId ShowMain(Platform& p, Size client = {640, 400}, const Surface* surface = nullptr) {
        WindowDesc desc;
        desc.className = "TAVRO";
        desc.title = "Tavro";
        // Centres the client area on the 1024 by 768 screen. A window of 640 by 400 lands at (192,
        // 184), the offset that the pointer tests add to their client coordinates.
        desc.x = (1024 - client.width) / 2;
        desc.y = (768 - client.height) / 2;
        desc.width = client.width;
        desc.height = client.height;
        WindowId main =
            p.CreateWindow(desc, [&p, surface](WindowId w, uint32_t msg, uint32_t wp, int32_t lp) {
                // The handler refers to the platform and the surface without owning them, so both
                // must live as long as the window can still be painted.
                if (msg == WM_PAINT) {
                    p.BeginPaint(w);
                    // Without a surface the paint is begun and ended with nothing drawn, which
                    // leaves the window without a picture.
                    if (surface) p.BlitSurface(w, *surface, {0, 0, surface->width, surface->height}, {0, 0});
                    p.EndPaint(w);
                    return 0;
                }
                if (msg == WM_CLOSE) return 0;  // the tests look at the close, the window stays
                return p.DefWindowProc(w, msg, wp, lp);
            });
        p.ShowWindow(main, SW_SHOWNORMAL);
        return main;
    }

    // Runs main-loop passes, one PeekMessage each, until the tick count has reached `tick`.
    void RunTo(Platform& p, uint32_t tick) {
        // The loop ends because PeekMessage moves the clock even when it returns no message. It
        // does nothing if the tick is already reached, and it can go past it when a pass is longer
        // than 1 ms: with 7 ms passes, 200 is left at 203.
        while (p.GetTickCount() < tick) {
            Message m;
            if (p.PeekMessage(m)) {
                // Logged before the dispatch, so a handler that posts or paints cannot change the
                // recorded time or order.
                seen_.push_back({p.GetTickCount(), m});
                p.DispatchMessage(m);
            }
        }
    }

    std::vector<Seen> SeenOf(uint32_t message) const {
        std::vector<Seen> out;
        for (const Seen& s : seen_) {
            if (s.message.message == message) out.push_back(s);
        }
        return out;
    }

    TempDir dir_;
    // Lives as long as the test, not the platform. Tests that build a platform per case clear it
    // first, or the messages of earlier cases would be counted again.
    std::vector<Seen> seen_;
};

TEST_F(Headless, RefusesBadTimelinesAndAnswersWithOneLine) {
    struct Case {
        std::string timeline;
        std::vector<std::string> answers;
        bool missingFile;
        std::string mention;
    };
    // One case for each way to be refused: a bad second line in the timeline, an unknown word
    // among the answers, and an input file that does not exist. The message has to name the
    // culprit, with file and line for the timeline.
    const std::vector<Case> cases = {
        {"10 close\n10 key Q sideways\n", {}, false, "input.txt:2:"},
        {"", {"ok", "maybe"}, false, "maybe"},
        {"", {}, true, "absent.txt"},
    };
    for (const auto& c : cases) {
        Options options = BaseOptions();
        options.answers = c.answers;
        if (!c.timeline.empty()) {
            WriteFile(dir_ / "input.txt", c.timeline);
            options.inputFile = (dir_ / "input.txt").string();
        }
        if (c.missingFile) options.inputFile = (dir_ / "absent.txt").string();
        testing::internal::CaptureStderr();
        auto platform = MakeHeadlessPlatform(options);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform, nullptr);
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        // One line break means one line of text: the first problem is reported once, with nothing
        // after it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(Headless, ScreenAndWindowsHaveNoFrame) {
    auto p = Make("");
    EXPECT_EQ(p->ScreenSize().width, 1024);
    EXPECT_EQ(p->ScreenSize().height, 768);
    WindowId main = ShowMain(*p);
    // The client origin is exactly the position the window was created at, (1024 - 640) / 2 and
    // (768 - 400) / 2. A border or a title bar would move it.
    EXPECT_EQ(p->ClientToScreen(main, {0, 0}), (Point{192, 184}));
    EXPECT_EQ(p->GetClientRect(main), (Rect{0, 0, 640, 400}));
}

TEST_F(Headless, AnEventArrivesOnThePassWhoseTickCountReachesItsTime) {
    struct Case {
        uint32_t passUs;
        uint32_t handledAt;
    };
    // An event due at 100 ms waits for the first pass that ends at or after it. Passes of 3 ms end
    // at 99 and 102, and those of 7 ms at 98 and 105. Passes of 1.5 ms end at 99 and 100.5, and
    // the tick count drops the half.
    for (const Case& c :
         {Case{1000, 100}, Case{250, 100}, Case{3000, 102}, Case{1500, 100}, Case{7000, 105}}) {
        SCOPED_TRACE(c.passUs);
        seen_.clear();
        Options options = BaseOptions();
        options.passMicroseconds = c.passUs;
        auto p = Make("100 key Return down\n", options);
        ShowMain(*p);
        RunTo(*p, 200);
        auto keys = SeenOf(WM_KEYDOWN);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].tick, c.handledAt);
        EXPECT_EQ(keys[0].message.wParam, static_cast<uint32_t>(VK_RETURN));
    }
}

TEST_F(Headless, EachPassAdvancesTheClockByThePassLength) {
    for (uint32_t passUs : {1000u, 250u}) {
        Options options = BaseOptions();
        options.passMicroseconds = passUs;
        auto p = Make("", options);
        EXPECT_EQ(p->GetTickCount(), 0u);
        std::vector<uint32_t> ticks;
        Message m;
        for (int pass = 0; pass < 12; ++pass) {
            // The result does not matter here: the call is made for its effect on the clock, which
            // is read afterwards. That is why the first value with 1 ms passes is 1 and not 0.
            p->PeekMessage(m);
            ticks.push_back(p->GetTickCount());
        }
        if (passUs == 1000) {
            EXPECT_EQ(ticks, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        } else {
            // Parts of a millisecond add up inside the clock and are cut off when it is read, so
            // four passes of 250 us make one tick.
            EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
        }
    }
}

// Messages posted between two due events, however far apart, are taken at the very next passes, one a
// pass and in order, and the clock and the due event keep their times.
TEST_F(Headless, PostedMessagesAreTakenAtTheNextPassesWhateverTheClockAwaits) {
    for (uint32_t passUs : {1000u, 3000u, 250u}) {
        SCOPED_TRACE(passUs);
        seen_.clear();
        Options options = BaseOptions();
        options.passMicroseconds = passUs;
        auto p = Make("600 key Return down\n", options);
        WindowId main = ShowMain(*p);
        RunTo(*p, 30);  // every pass length reaches 30 ms at exactly 30000 us
        // Drops whatever showing the window and the first 30 ms brought, so that the log holds
        // just what comes after the posts.
        seen_.clear();
        p->PostMessage(main, WM_CHAR, 1, 0);
        p->PostMessage(main, WM_CHAR, 2, 0);
        std::vector<uint32_t> order;
        Message m;
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(p->PeekMessage(m));
            order.push_back(m.wParam);
        }
        EXPECT_EQ(order, (std::vector<uint32_t>{1, 2}));
        // Two passes on from where they were posted.
        EXPECT_EQ(p->GetTickCount(), (30000 + 2 * passUs) / 1000);
        // The third pass comes back empty: both posted messages are gone, and the key press is not
        // due before 600 ms.
        EXPECT_FALSE(p->PeekMessage(m));
        RunTo(*p, 700);
        auto keys = SeenOf(WM_KEYDOWN);
        ASSERT_EQ(keys.size(), 1u);
        // 600 ms is a whole number of passes for all three lengths, 200 of them at 3 ms, so the
        // key has to arrive exactly on time. Taking the posted messages must not have shifted the
        // clock.
        EXPECT_EQ(keys[0].tick, 600u);
    }
}

TEST_F(Headless, UntilClosesTheMainWindowOnceAtItsTime) {
    Options options = BaseOptions();
    options.untilMs = 50;
    auto p = Make("30 close\n", options);
    WindowId main = ShowMain(*p);
    RunTo(*p, 200);
    auto closes = SeenOf(WM_CLOSE);
    // One close is from the timeline and one from `untilMs`. Both can arrive because the window's
    // handler ignores WM_CLOSE, and running on to 200 ms shows that the second is not sent again.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].tick, 30u);
    EXPECT_EQ(closes[1].tick, 50u);
    EXPECT_EQ(closes[1].message.window, main);
}

TEST_F(Headless, UntilWaitsForAMainWindow) {
    Options options = BaseOptions();
    options.untilMs = 50;
    auto p = Make("", options);
    RunTo(*p, 80);
    ShowMain(*p);
    RunTo(*p, 200);
    auto closes = SeenOf(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    // The limit of 50 ms passed without a window to close. The window is shown at 80 ms, and the
    // very next pass delivers the close that was held back.
    EXPECT_EQ(closes[0].tick, 81u);
}

TEST_F(Headless, PointerButtonsTextAndActivationReachTheMainWindow) {
    auto p = Make(
        "3 move 10 20\n"
        "4 lbutton down\n"
        "5 rbutton up\n"
        "6 type A\xEF\xBD\xB1\n"
        "9 activate 0\n");
    WindowId main = ShowMain(*p);
    RunTo(*p, 20);
    // The timeline gives client coordinates and GetCursorPos answers in screen coordinates: 192 +
    // 10 and 184 + 20.
    EXPECT_EQ(p->GetCursorPos(), (Point{202, 204}));
    auto moves = SeenOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // Mouse messages carry the client position in one number, y in the upper 16 bits and x in the
    // lower.
    EXPECT_EQ(moves[0].message.lParam, (20 << 16) | 10);
    auto downs = SeenOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].message.window, main);
    EXPECT_EQ(downs[0].message.lParam, (20 << 16) | 10);
    EXPECT_EQ(SeenOf(WM_RBUTTONUP).size(), 1u);
    auto chars = SeenOf(WM_CHAR);
    // Each byte of the converted text is a WM_CHAR of its own. The letter is one byte and the
    // half-width katakana is one byte, although it took three in the UTF-8 input.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].message.wParam, static_cast<uint32_t>('A'));
    EXPECT_EQ(chars[1].message.wParam, 0xB1u);
    EXPECT_EQ(p->GetFocus(), 0u);  // deactivated
}

TEST_F(Headless, AsyncKeyStateReportsDownAndPressedSinceTheLastQuestion) {
    auto p = Make(
        "5 key A down\n"
        "7 key A up\n"
        "9 key B down\n"
        "9 key B up\n"
        "9 caps on\n");
    ShowMain(*p);
    // Taken as unsigned so that the down bit reads as 0x8000; the signed result would be negative.
    // Every call also uses up the pressed flag, so the order and number of the questions below
    // matter.
    auto state = [&](int vk) { return static_cast<uint16_t>(p->GetAsyncKeyState(vk)); };
    RunTo(*p, 4);
    EXPECT_EQ(state('A'), 0x0000);
    RunTo(*p, 5);
    // Bit 15 says that the key is down now, bit 0 that it was pressed since the last question.
    EXPECT_EQ(state('A'), 0x8001);
    EXPECT_EQ(state('A'), 0x8000);  // the question cleared the pressed flag
    RunTo(*p, 7);
    EXPECT_EQ(state('A'), 0x0000);
    RunTo(*p, 9);
    EXPECT_EQ(state('B'), 0x0001);  // pressed and let go between two questions
    EXPECT_EQ(state('B'), 0x0000);
    // The lock state of a toggle key is the lowest bit of GetKeyState, apart from whether the key
    // is held down.
    EXPECT_EQ(p->GetKeyState(VK_CAPITAL) & 1, 1);
}

// ---- Boxes, program starts and the trace ----

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line break at the end of the text does not give an empty last line, so the result is one
    // entry per trace line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Headless, BoxesTakeTheAnswersThenTheirFirstButton) {
    Options options = BaseOptions();
    options.answers = {"no", "retry", "cancel", "ok", "yes"};
    auto p = Make("", options);
    struct Box {
        uint32_t flags;
        int answer;
    };
    // The first five rows use up the answers in order. The rest show the default, which is the
    // button listed first in the box: OK for OK/Cancel, Abort for Abort/Retry/Ignore. An icon flag
    // has no influence on it.
    const std::vector<Box> boxes = {
        {MB_YESNO, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OKCANCEL, IDCANCEL},
        {MB_OK, IDOK},
        {MB_YESNOCANCEL, IDYES},  // the list ends here
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_RETRYCANCEL, IDRETRY},
    };
    // All the boxes go to one platform because the position in the answer list carries over from
    // box to box.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(p->MessageBox("text", "caption", boxes[i].flags), boxes[i].answer) << "box " << i;
    }
}

TEST_F(Headless, WritesMsgboxExecAndExitTraceLines) {
    // Nothing is started headless, but the program must be there to be found (on PATH here).
    const char* path = std::getenv("PATH");
    test::ScopedEnv withInstaller("PATH",
                                  std::string(TAVRO_BINARY_DIR) + ":" + (path ? path : "/usr/bin:/bin"));
    Options options = BaseOptions();
    options.answers = {"no"};
    options.traceFile = (dir_ / "trace.jsonl").string();
    auto p = Make("", options);
    // Puts the clock at 12 ms. All four trace lines must carry that time, since showing a box or
    // starting a program takes none.
    RunTo(*p, 12);
    EXPECT_EQ(p->MessageBox("Save \"now\"?", "Tavro", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(p->MessageBox("Disk full", "Tavro", MB_OK | MB_ICONEXCLAMATION), IDOK);
    // By the convention of WinExec a result above 31 means success, so 33 tells the caller that
    // the program was started.
    EXPECT_EQ(p->WinExec("gamesetup.exe /VELE", SW_SHOW), 33);
    // Adds the exit line with the given code, so it has to come before the trace file is read.
    p->Finish(4);
    EXPECT_EQ(Lines(ReadFile(dir_ / "trace.jsonl")),
              (std::vector<std::string>{
                  R"({"t":12,"ev":"msgbox","text":"Save \"now\"?","caption":"Tavro","icon":"question",)"
                  R"("buttons":"yesno","answer":"no"})",
                  R"({"t":12,"ev":"msgbox","text":"Disk full","caption":"Tavro","icon":"exclamation",)"
                  R"("buttons":"ok","answer":"ok"})",
                  R"({"t":12,"ev":"exec","cmd":"gamesetup.exe /VELE","show":"SW_SHOW"})",
                  R"({"t":12,"ev":"exit","code":4})",
              }));
}

TEST_F(Headless, EndlessBoxesEndTheRunWithCodeThree) {
    Options options = BaseOptions();
    options.answers = {"yes"};
    options.traceFile = (dir_ / "trace.jsonl").string();
    // The statement runs in a child process, because the platform ends the whole program from
    // inside MessageBox. The trace file the child wrote is still there for the parent to read.
    EXPECT_EXIT(
        {
            auto p = MakeHeadlessPlatform(options);
            for (;;) p->MessageBox("Again?", "Tavro", MB_YESNO);
        },
        testing::ExitedWithCode(kLoopingBoxesExitCode), "message boxes");
    auto lines = Lines(ReadFile(dir_ / "trace.jsonl"));
    // The answered box and the 10000 defaulted ones were shown; the next one ended the run.
    ASSERT_EQ(lines.size(), 1u + kMaxDefaultAnswers + 1u);
    EXPECT_NE(lines[0].find(R"("answer":"yes")"), std::string::npos);
    EXPECT_NE(lines[kMaxDefaultAnswers].find(R"("ev":"msgbox")"), std::string::npos);
    // Time 0, because the loop shows boxes without a single PeekMessage and the clock has not
    // moved.
    EXPECT_EQ(lines.back(), R"({"t":0,"ev":"exit","code":3})");
}

// ---- Pictures ----

void PutU32(std::string& out, uint32_t v) {
    // Lowest byte first, as BMP files need it whatever the machine's own order is: 1078 is written
    // as 36 04 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

// The BMP headers as the engine's screen capture file has them, for a picture of width × height.
std::string BmpHeaders(uint32_t width, uint32_t height) {
    // Rows are filled up to a multiple of 4 bytes. A picture of 5 by 3 takes 8 bytes a row and 24
    // in all.
    uint32_t imageSize = (width + 3) / 4 * 4 * height;
    std::string h = "BM";
    // 1078 is where the pixels begin: 14 bytes of file header, 40 of picture header and 256
    // colours of 4 bytes. The file of a 5 by 3 picture is thus 1102 bytes long.
    PutU32(h, 1078 + imageSize);
    PutU32(h, 0);
    PutU32(h, 1078);
    PutU32(h, 40);
    PutU32(h, width);
    PutU32(h, height);
    // Two 16-bit fields written as one number: 1 plane in the lower half, 8 bits a pixel in the
    // upper.
    PutU32(h, 1 | (8 << 16));  // planes, bits
    PutU32(h, 0);
    PutU32(h, imageSize);
    PutU32(h, 0);
    PutU32(h, 0);
    PutU32(h, 256);
    PutU32(h, 0);
    return h;
}

// Keeps the platform, the surface and the window together, because the window's paint handler
// holds a plain pointer to the surface. Tests that need another kind of picture build their own
// with the functions of the base class.
class Pictures : public Headless {
  protected:
    // A 5×3 main window showing indices 10 + 5r + c through a surface whose own colours are (1, 2, 3),
    // with a realized palette whose entry i is (i, 255 - i, i / 2).
    void SetUpPicture(Options options) {
        // On a second call this destroys the old platform first, while the surface its window
        // draws from still exists; the surface is replaced afterwards.
        p_ = Make("", options);
        // The fields of RgbQuad begin with blue, so {3, 2, 1} is red 1, green 2, blue 3.
        std::vector<RgbQuad> surfaceColours(256, RgbQuad{3, 2, 1, 0});
        surface_ = p_->CreateSurface(5, 3, surfaceColours);
        for (int i = 0; i < 15; ++i) surface_->pixels[i] = static_cast<uint8_t>(10 + i);
        std::vector<PaletteEntry> logical(256);
        for (int i = 0; i < 256; ++i) {
            logical[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                          0};
        }
        p_->RealizePalette(p_->CreatePalette(logical));
        main_ = ShowMain(*p_, {5, 3}, surface_.get());
        RunTo(*p_, 2);  // the paint
    }

    std::unique_ptr<Platform> p_;
    std::unique_ptr<Surface> surface_;
    WindowId main_ = 0;
};

TEST_F(Pictures, BmpHasTheCaptureLayoutWithTheColoursAsShown) {
    for (bool noPalette : {false, true}) {
        SCOPED_TRACE(noPalette ? "no palette device" : "palette device");
        Options options = BaseOptions();
        options.noPalette = noPalette;
        SetUpPicture(options);
        std::string expected = BmpHeaders(5, 3);
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3] = {1, 2, 3};
            // Without a palette device the surface's own table decides, and all of its entries are
            // (1, 2, 3). With one, the system palette decides, and the surface's colours must not
            // show up.
            if (!noPalette) {
                PaletteEntry e;
                p_->GetSystemPaletteEntries(i, 1, &e);
                rgb[0] = e.red;
                rgb[1] = e.green;
                rgb[2] = e.blue;
            }
            // Colours are stored as blue, green, red and a zero. The braces append all four
            // characters; a C string would stop at the first zero.
            expected += {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]), static_cast<char>(rgb[0]), 0};
        }
        // Rows bottom row first, each padded to 8 bytes.
        expected += std::string("\x14\x15\x16\x17\x18\0\0\0", 8);
        expected += std::string("\x0F\x10\x11\x12\x13\0\0\0", 8);
        expected += std::string("\x0A\x0B\x0C\x0D\x0E\0\0\0", 8);

        ASSERT_TRUE(WriteShownPicture(*p_, main_, (dir_ / "shot.bmp").string()));
        std::string bytes = ReadFile(dir_ / "shot.bmp");
        EXPECT_EQ(bytes, expected);
        if (!noPalette) {
            // Spot checks of the palette display: statics at both ends, the realized palette between.
            EXPECT_EQ(bytes.substr(54 + 7 * 4, 4), std::string("\xC0\xC0\xC0\0", 4));
            // Entry 10 was realized as red 10, green 245, blue 5 and is stored from blue on: 05 F5
            // 0A.
            EXPECT_EQ(bytes.substr(54 + 10 * 4, 4), std::string("\x05\xF5\x0A\0", 4));
            // The palette asked for (255, 0, 127) here, but the last entries belong to the
            // system's static colours, so white stays.
            EXPECT_EQ(bytes.substr(54 + 255 * 4, 4), std::string("\xFF\xFF\xFF\0", 4));
        }
    }
}

TEST_F(Pictures, AWindowThatShowsNothingYetGivesAZeroCaptureSizedPicture) {
    auto p = Make("");
    WindowId main = ShowMain(*p);  // no surface: painting blits nothing
    RunTo(*p, 2);
    // A window number of 0 has to give the same picture as a window on which nothing has been
    // drawn.
    for (WindowId window : {main, WindowId{0}}) {
        ASSERT_TRUE(WriteShownPicture(*p, window, (dir_ / "zero.bmp").string()));
        std::string bytes = ReadFile(dir_ / "zero.bmp");
        // 640 times 400 pixels, 256000 bytes, behind the 1078 bytes in front of them. The size is
        // that of the game's screen and does not depend on any surface.
        ASSERT_EQ(bytes.size(), 257078u);
        EXPECT_EQ(bytes.substr(0, 54), BmpHeaders(640, 400));
        EXPECT_EQ(bytes.substr(1078), std::string(256000, '\0'));
    }
}

TEST_F(Pictures, PngHoldsTheShownRgb) {
    SetUpPicture(BaseOptions());
    std::string file = (dir_ / "shot.png").string();
    ASSERT_TRUE(WriteShownPicture(*p_, main_, file));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    // Set between the two read calls because PNG_IMAGE_SIZE and the final read both go by it.
    // Without it the buffer could have the wrong size for three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Packs each pixel as 0xRRGGBB, the form in which ShownPixels returns them.
    std::vector<uint32_t> read;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        read.push_back((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
    EXPECT_EQ(read, p_->ShownPixels(main_));
    EXPECT_EQ(read[0], 0x0AF505u);  // index 10 through the realized palette
}

// The kept RGB picture a back end shows: after each step it must equal a fresh conversion of the whole
// window, and the step must report just the rectangle that changed. The 13-pixel rows take both the
// eight-at-a-time run and its tail.
TEST_F(Pictures, TakeShownPixelsConvertsWhatChangedWithTheColoursShownNow) {
    enum Kind { kNothing, kBlit, kNewColours, kAll, kWholeAgain, kWholeWithRowOneNew };
    struct Step {
        const char* what;
        Kind kind;
        std::vector<Rect> parts;
        // The rectangle TakeShownPixels has to report for the step. An empty one means that
        // nothing changed.
        Rect expected;
    };
    // The steps build on each other: every one starts from the picture and the RGB buffer the
    // previous one left. The two parts (1,0)-(2,1) and (10,2)-(12,3) have to be reported as the
    // smallest rectangle around both, (1,0)-(12,3).
    const std::vector<Step> steps = {
        {"first look", kNothing, {}, {0, 0, 13, 3}},
        {"nothing changed", kNothing, {}, {}},
        {"a part in the middle", kBlit, {{4, 1, 7, 3}}, {4, 1, 7, 3}},
        {"a part in one row, past the first eight", kBlit, {{9, 0, 13, 1}}, {9, 0, 13, 1}},
        {"two parts make their union", kBlit, {{1, 0, 2, 1}, {10, 2, 12, 3}}, {1, 0, 12, 3}},
        {"new colours", kNewColours, {}, {0, 0, 13, 3}},
        {"a part after the new colours", kBlit, {{0, 2, 12, 3}}, {0, 2, 12, 3}},
        {"new colours again", kNewColours, {}, {0, 0, 13, 3}},
        {"all asked for", kAll, {}, {0, 0, 13, 3}},
        {"the whole picture, whose parts showed older pixels", kWholeAgain, {}, {0, 0, 13, 3}},
        {"the whole picture again, as it shows", kWholeAgain, {}, {}},
        {"the whole picture with one row new", kWholeWithRowOneNew, {}, {0, 1, 13, 2}},
    };
    for (bool noPalette : {false, true}) {
        SCOPED_TRACE(noPalette ? "no palette device" : "palette device");
        Options options = BaseOptions();
        options.noPalette = noPalette;
        auto p = Make("", options);
        std::vector<RgbQuad> colours(256);
        for (int i = 0; i < 256; ++i)
            colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5),
                          0};
        auto surface = p->CreateSurface(13, 3, colours);
        for (int i = 0; i < 39; ++i) surface->pixels[i] = static_cast<uint8_t>(10 + i);
        std::vector<PaletteEntry> logical(256);
        for (int i = 0; i < 256; ++i) {
            // PC_RESERVED marks an entry as open to change by AnimatePalette. Without the flag the
            // steps with new colours would change nothing on the palette device.
            logical[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                          PC_RESERVED};
        }
        PaletteId palette = p->CreatePalette(logical);
        p->RealizePalette(palette);
        WindowId main = ShowMain(*p, {13, 3}, surface.get());
        RunTo(*p, 2);
        std::vector<uint32_t> rgb;
        Size size;
        int round = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            ++round;
            // A copy from before the step, to prove that new colours really altered the buffer.
            // Comparing it with ShownPixels alone would also pass if both had stayed the same.
            const std::vector<uint32_t> before = rgb;
            if (step.kind == kBlit) {
                // Every pixel of the surface changes but just the listed parts are blitted, so
                // from here on the window and the surface differ elsewhere. Later, the first blit
                // of the whole picture therefore counts as a change everywhere.
                for (uint8_t& index : surface->pixels) index = static_cast<uint8_t>(index + 7);
                for (const Rect& part : step.parts)
                    p->BlitSurface(main, *surface, part, {part.left, part.top});
            } else if (step.kind == kWholeAgain || step.kind == kWholeWithRowOneNew) {
                if (step.kind == kWholeWithRowOneNew) {
                    // Row 1 begins at pixel 13. The whole picture is blitted after this, yet just
                    // this row may be reported, so the blit has to compare pixels and not merely
                    // note its rectangle.
                    for (int x = 0; x < 13; ++x) ++surface->pixels[13 + x];
                }
                p->BlitSurface(main, *surface, {0, 0, 13, 3}, {0, 0});
            } else if (step.kind == kNewColours && noPalette) {
                for (RgbQuad& q : colours) q.red = static_cast<uint8_t>(q.red + 40 * round);
                p->SetSurfaceColours(*surface, 0, colours);
                // Without a palette device new surface colours reach the window with a blit. A
                // single pixel is enough, and the whole window is expected to be reported, since
                // all of it is shown through the new table.
                p->BlitSurface(main, *surface, {0, 0, 1, 1}, {0, 0});
            } else if (step.kind == kNewColours) {
                // Changes entries 10 to 245 and leaves the static ones at both ends alone.
                // `logical` itself is not updated, so the shift grows with the round: 240 in round
                // 6 and 320, which wraps to 64, in round 8. The two steps thus give different
                // colours.
                std::vector<PaletteEntry> changed(logical.begin() + 10, logical.begin() + 246);
                for (PaletteEntry& e : changed) e.blue = static_cast<uint8_t>(e.blue + 40 * round);
                p->AnimatePalette(palette, 10, changed);
            }
            EXPECT_EQ(p->TakeShownPixels(main, rgb, &size, step.kind == kAll), step.expected);
            EXPECT_EQ(size.width, 13);
            EXPECT_EQ(size.height, 3);
            // `rgb` is kept from step to step and only brought up to date, while ShownPixels
            // converts the whole window afresh. A pixel missed in an earlier step would show up
            // here.
            EXPECT_EQ(rgb, p->ShownPixels(main));
            if (step.kind == kNewColours) {
                EXPECT_NE(rgb, before);
            }
        }
    }
}

// The player's layer marks its modes with a badge: shown over the picture where it lies, reported as a
// change when it comes and goes, and no part of a screen dump.
TEST_F(Pictures, ABadgeShowsOverThePictureButNotInItsDump) {
    SetUpPicture(BaseOptions());
    std::vector<uint32_t> rgb;
    Size size;
    // Asks for everything, so that the buffer is complete and the later calls report the badges'
    // changes alone.
    p_->TakeShownPixels(main_, rgb, &size, true);
    const std::vector<uint32_t> plain = rgb;
    ASSERT_TRUE(WriteShownPicture(*p_, main_, (dir_ / "plain.bmp").string()));
    // The rectangle is two pixels wide and one high, so it takes exactly two colours, row by row.
    p_->SetBadge(main_, 0, {1, 1, 3, 2}, {0x112233, 0x445566});
    EXPECT_EQ(p_->TakeShownPixels(main_, rgb, &size), (Rect{1, 1, 3, 2}));
    std::vector<uint32_t> badged = plain;
    // In a window 5 pixels wide, the point (1, 1) is at 1 * 5 + 1 = 6.
    badged[6] = 0x112233;
    badged[7] = 0x445566;
    EXPECT_EQ(rgb, badged);
    EXPECT_EQ(p_->ShownPixels(main_), badged);
    ASSERT_TRUE(WriteShownPicture(*p_, main_, (dir_ / "badged.bmp").string()));
    EXPECT_EQ(ReadFile(dir_ / "badged.bmp"), ReadFile(dir_ / "plain.bmp"));
    // A badge of the wrong size is not taken; taking it away shows the picture again.
    p_->SetBadge(main_, 0, {0, 0, 2, 2}, {1, 2, 3});
    // Two by two pixels would need four colours and three were given, so the badge set before
    // stays in its place.
    EXPECT_EQ(p_->ShownPixels(main_), badged);
    // A second badge beside the first; each goes on its own.
    p_->SetBadge(main_, 1, {4, 0, 5, 1}, {0x778899});
    badged[4] = 0x778899;
    EXPECT_EQ(p_->TakeShownPixels(main_, rgb, &size), (Rect{4, 0, 5, 1}));
    EXPECT_EQ(rgb, badged);
    // An empty rectangle takes the badge with that number away. The area it covered is reported as
    // changed, so that the picture under it is shown again.
    p_->SetBadge(main_, 0, {}, {});
    EXPECT_EQ(p_->TakeShownPixels(main_, rgb, &size), (Rect{1, 1, 3, 2}));
    badged[6] = plain[6];
    badged[7] = plain[7];
    EXPECT_EQ(rgb, badged);
    p_->SetBadge(main_, 1, {}, {});
    p_->TakeShownPixels(main_, rgb, &size);
    EXPECT_EQ(rgb, plain);
}

TEST_F(Pictures, RefusesOtherFormatsAndUnwritablePlaces) {
    SetUpPicture(BaseOptions());
    EXPECT_FALSE(WriteShownPicture(*p_, main_, (dir_ / "shot.gif").string()));
    // The directory does not exist. The writer has to return false and must not create it.
    EXPECT_FALSE(WriteShownPicture(*p_, main_, (dir_ / "absent" / "shot.bmp").string()));
}

TEST_F(Headless, TimelineDumpsAndTheExitDumpOutliveTheMainWindow) {
    Options options = BaseOptions();
    options.dumpScreen = (dir_ / "exit.bmp").string();
    auto p = Make("5 dump " + (dir_ / "at5.bmp").string() + "\n", options);
    std::vector<RgbQuad> colours(256);
    auto surface = p->CreateSurface(640, 400, colours);
    // 251 does not divide the width: each row starts 138 further on in the pattern than the one
    // above, so rows that are swapped or shifted would be noticed.
    for (std::size_t i = 0; i < surface->pixels.size(); ++i)
        surface->pixels[i] = static_cast<uint8_t>(i % 251);
    WindowId main = ShowMain(*p, {640, 400}, surface.get());
    RunTo(*p, 10);
    // The dump is written during the pass on which it falls due, not when the run ends.
    ASSERT_TRUE(std::filesystem::exists(dir_ / "at5.bmp"));
    ASSERT_TRUE(WriteShownPicture(*p, main, (dir_ / "now.bmp").string()));
    std::string shown = ReadFile(dir_ / "now.bmp");
    EXPECT_EQ(ReadFile(dir_ / "at5.bmp"), shown);

    // The window goes before Finish is called, so the exit dump has to come from the last picture
    // shown, which the platform must have kept.
    p->DestroyWindow(main);
    p->Finish(0);
    EXPECT_EQ(ReadFile(dir_ / "exit.bmp"), shown);
}

}  // namespace
}  // namespace tavro::platform

#pragma once

// What the engine's web back end asks of the page it runs in (web_page.js): the canvas that shows the
// picture, the queue of the player's input, the page's clock and the waits that hand control back to the
// browser. Every wait here suspends the engine's call stack (Asyncify) and lets the page run until the
// wait is over.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tavro::platform::web {

// The page's clock in milliseconds since the page started loading (performance.now()).
double PageNow();

// Shows a picture of 0xAABBGGRR pixels (RGBA bytes in memory order), `size.width` a row, in the canvas.
void ShowPicture(std::span<const uint32_t> rgba, Size size);

// What the page saw of the player since the last question, one event at a time.
enum class PageEventKind : int32_t {
    kNone = 0,
    kKey = 1,       // a: virtual key, b: 1 down / 0 up / 2 down again (the key repeats)
    kButton = 2,    // a: 0 left / 1 right, b: 1 down / 0 up
    kMove = 3,      // a, b: client position (the canvas's 640x400 pixels)
    kActivate = 4,  // a: 1 active / 0 not
    kChar = 5,      // text: typed UTF-8 text
    kClose = 6,     // the page is going away
    kCaps = 7,      // a: Caps Lock toggled on (1) or off (0)
};
struct PageEvent {
    PageEventKind kind = PageEventKind::kNone;
    int32_t a = 0;
    int32_t b = 0;
    std::string text;
};
PageEvent TakePageEvent();

// Hands control to the browser until an event arrives, `ms` milliseconds have gone by or the next
// animation frame comes, whichever is first.
void WaitForPage(double ms);
// Hands control to the browser for as short a time as it allows (the page keeps drawing and answering).
void YieldToPage();

// Tells the page that the run is over: window.tavroResult = { exitCode, ms }, and the trace file (when
// one was written) read into window.tavroTrace.
void ReportResult(int exitCode, uint32_t ms, const std::string& traceFile);

// Waits until the player opens a game's folder in the page ("Open a game…" or a folder dropped on it) and
// returns where its files are.
std::string WaitForOpenedGame();

// One line for the player in the page's status area (and the console).
void ShowStatus(std::string_view utf8);

}  // namespace tavro::platform::web

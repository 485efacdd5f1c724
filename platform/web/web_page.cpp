/*
 * Wraps the page's JavaScript functions in C++ calls, so that callers deal in spans, strings and
 * PageEvent instead of heap addresses. Calls declared with EM_ASYNC_JS suspend the engine until
 * the page's promise settles; the others return at once.
 */
#include "platform/web/web_page.h"

#include <emscripten.h>

#include <cstdlib>
#include <vector>

// The functions below are the page's side (web_page.js holds what they call).

// clang-format off
EM_JS(double, tavro_page_now, (), { return performance.now(); });

// subarray is a view of the engine's memory, not a copy, so the pixels hold good only during this
// call.
EM_JS(void, tavro_show_picture, (const void* pixels, int width, int height), {
    Module.tavroPage.showPicture(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});

// HEAP32 is indexed in 4-byte units, hence the shift: address 4096 is index 1024. Without an event
// it returns 0, which is kNone, and writes nothing.
EM_JS(int, tavro_take_event, (int* fields, char* text, int textSize), {
    const e = Module.tavroPage.takeEvent();
    if (!e) return 0;
    HEAP32[fields >> 2] = e.a | 0;
    HEAP32[(fields >> 2) + 1] = e.b | 0;
    stringToUTF8(e.text || "", text, textSize);
    return e.kind;
});

EM_ASYNC_JS(void, tavro_wait_for_page, (double ms), {
    await Module.tavroPage.wait(ms);
});

EM_ASYNC_JS(void, tavro_yield_to_page, (), {
    await Module.tavroPage.yieldNow();
});

// An unsigned argument arrives in JavaScript as a signed number; >>> 0 turns -1294967296 back into
// 3000000000.
EM_JS(void, tavro_report_result, (int exitCode, unsigned ms, const char* traceFile), {
    Module.tavroPage.finish(exitCode, ms >>> 0, UTF8ToString(traceFile));
});

EM_ASYNC_JS(char*, tavro_wait_for_opened_game, (), {
    return allocateUTF8(await Module.tavroPage.nextGame());
});

EM_JS(void, tavro_show_status, (const char* text), {
    Module.tavroPage.status(UTF8ToString(text));
});
// clang-format on

namespace tavro::platform::web {

double PageNow() {
    return tavro_page_now();
}

void ShowPicture(std::span<const uint32_t> rgba, Size size) {
    // The page side computes its byte range from the size alone, so a span shorter than width
    // times height must stop here.
    if (size.width <= 0 || size.height <= 0 ||
        rgba.size() < static_cast<std::size_t>(size.width) * size.height)
        return;
    tavro_show_picture(rgba.data(), size.width, size.height);
}

PageEvent TakePageEvent() {
    PageEvent event;
    int32_t fields[2] = {0, 0};
    // A typed text longer than this arrives cut at a character's end, which is all an edit field takes.
    char text[256];
    // Stays in place when there is no event, so that event.text comes out empty.
    text[0] = '\0';
    event.kind = static_cast<PageEventKind>(tavro_take_event(fields, text, sizeof text));
    event.a = fields[0];
    event.b = fields[1];
    event.text = text;
    return event;
}

void WaitForPage(double ms) {
    tavro_wait_for_page(ms);
}

void YieldToPage() {
    tavro_yield_to_page();
}

void ReportResult(int exitCode, uint32_t ms, const std::string& traceFile) {
    tavro_report_result(exitCode, ms, traceFile.c_str());
}

std::string WaitForOpenedGame() {
    char* folder = tavro_wait_for_opened_game();
    std::string path = folder ? folder : "";
    // allocateUTF8 took this memory from the C heap and handed it over; path has its own copy by
    // now.
    std::free(folder);
    return path;
}

void ShowStatus(std::string_view utf8) {
    tavro_show_status(std::string(utf8).c_str());
}

}  // namespace tavro::platform::web

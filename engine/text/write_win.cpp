#include "engine/text/write_win.h"

#include <new>
#include <span>

#include "engine/engine.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "engine/text/message_text.h"
#include "engine/text/text_state.h"

namespace tavro {

namespace {

// The message windows the commands address: 0-7.
constexpr uint16_t kWindowMask = 7;
// The first character of a window is drawn one frame tile in from its top-left corner.
constexpr int16_t kTextInset = 16;

int16_t Times16(uint16_t units) {
    return static_cast<int16_t>(static_cast<uint16_t>(units * 16u));
}

bool IsOpen(const WindowRecord& record) {
    return !record.savedBackground.empty();
}

}  // namespace

bool AllocateSavedBackground(Engine& engine, WindowRecord& record, std::string_view failureText) {
    // The product is taken in 32 bits from the signed sizes; a negative one asks for more than the system
    // has.
    const int64_t bytes = int64_t{record.width} * record.height;
    if (bytes < 0 || bytes > kLargestMoveableBlock) {
        FatalErrMsg(engine, failureText);
        return false;
    }
    try {
        record.savedBackground.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        record.savedBackground = {};
        FatalErrMsg(engine, failureText);
        return false;
    }
    return true;
}

bool WriteWin(Engine& engine, int window, uint16_t mode) {
    if (window < 0 || window >= kWindowRecordCount) return false;
    TextState& t = engine.text;
    WindowRecord& record = t.windows[static_cast<std::size_t>(window)];
    if (window != kHighlightWindow) {
        // What the window showed is gone (or under its frame again).
        std::erase_if(t.shownChars, [&](const ShownChar& c) {
            return c.x >= record.x && c.x < record.x + record.width && c.y >= record.y &&
                   c.y < record.y + record.height;
        });
    }
    if (mode != kWriteWinClose && window != kHighlightWindow) {
        TextLogClear(engine);
        t.logWindow = static_cast<uint16_t>(window);
    }
    record.cursorX = static_cast<int16_t>(record.x + kTextInset);
    record.cursorY = static_cast<int16_t>(record.y + kTextInset);
    // A highlight drawn while a text is being typed leaves that text's cursor where it is.
    if (window != kHighlightWindow || engine.script.textPhase == 0) {
        t.cursorX = record.cursorX;
        t.cursorY = record.cursorY;
        if (t.wrapFlag == 1) t.cursorX = static_cast<int16_t>(t.cursorX + t.hangingIndent);
    }
    if (!IsOpen(record)) {
        FatalErrMsg(engine, "MEMORY ALLOCATION ERROR(WriteWin).");
        return false;
    }
    DrawWinFrame(engine, record, std::span<uint8_t>(record.savedBackground), mode);
    PresentRect(engine, record.x, record.y, record.width, record.height);
    return true;
}

void OpenMessageWindow(Engine& engine, uint16_t window, uint16_t x16, uint16_t y16, uint16_t width16,
                       uint16_t height16, uint16_t style) {
    const int index = window & kWindowMask;
    WindowRecord& record = engine.text.windows[static_cast<std::size_t>(index)];
    if (IsOpen(record)) return;
    record.x = Times16(x16);
    record.y = Times16(y16);
    record.width = Times16(width16);
    record.height = Times16(height16);
    record.frameMode = static_cast<int16_t>(window) >= 8 ? 1 : 0;
    record.frameStyle = static_cast<int16_t>(style);
    // The system compacts its memory before such a request; here there is nothing to compact.
    if (!AllocateSavedBackground(engine, record, "MEMORY ALLOCATION ERROR(open_window).")) return;
    WriteWin(engine, index, kWriteWinOpen);
}

void CloseMessageWindow(Engine& engine, uint16_t window) {
    const int index = window & kWindowMask;
    WindowRecord& record = engine.text.windows[static_cast<std::size_t>(index)];
    if (!IsOpen(record)) return;
    WriteWin(engine, index, kWriteWinClose);
    record.savedBackground = {};
}

// A closed window has no saved background to put back, which WriteWin reports.
void ClearMessageWindow(Engine& engine, uint16_t window) {
    WriteWin(engine, window & kWindowMask, kWriteWinClear);
}

}  // namespace tavro

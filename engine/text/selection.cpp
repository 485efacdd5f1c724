#include "engine/text/selection.h"
#include "engine/engine.h"

#include <algorithm>
#include <cstring>

#include "engine/text/message_text.h"
#include "engine/text/write_win.h"

namespace tavro {

namespace p = platform;

namespace {

struct AreaRecord {
    int16_t id = 0;
    int16_t x1 = kParkedX1;
    int16_t y1 = kParkedY1;
    int16_t x2 = kParkedX2;
    int16_t y2 = kParkedY2;
};

int16_t WordAt(const std::vector<uint8_t>& work, uint32_t offset) {
    uint16_t word = static_cast<uint16_t>(work[offset] | (work[offset + 1] << 8));
    return static_cast<int16_t>(word);
}

// The record a hit record names: the parked one, or five words of the WorkBlock.
AreaRecord RecordAt(const Engine& engine, int32_t hit) {
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (hit < 0 || static_cast<std::size_t>(hit) + kAreaRecordSize > work.size()) return {};
    const uint32_t at = static_cast<uint32_t>(hit);
    return {WordAt(work, at), WordAt(work, at + 2), WordAt(work, at + 4), WordAt(work, at + 6),
            WordAt(work, at + 8)};
}

// Walks the table from its first record to the first one whose id is 0 or whose rectangle holds the
// pointer. The table has no bound of its own: a walk that reaches the end of the WorkBlock without
// either stops there, as over no area.
void HitTest(Engine& engine) {
    SelectionState& s = engine.selection;
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    const p::Point pointer = PointerInClient(engine);
    int32_t hit = kParkedRecord;
    for (std::size_t at = s.tableOrYVariable; at + kAreaRecordSize <= work.size(); at += kAreaRecordSize) {
        const AreaRecord r = RecordAt(engine, static_cast<int32_t>(at));
        if (r.id == 0) break;
        if (r.x1 <= pointer.x && pointer.x < r.x2 && r.y1 <= pointer.y && pointer.y < r.y2) {
            hit = static_cast<int32_t>(at);
            break;
        }
    }
    s.hitRecord = hit;
    engine.script.vars[s.resultVariable] = RecordAt(engine, hit).id;
}

// Surrounds the hit record with the highlight window, 16 pixels out on every side.
void OpenHighlight(Engine& engine) {
    SelectionState& s = engine.selection;
    s.highlightedId = engine.script.vars[s.resultVariable];
    const AreaRecord r = RecordAt(engine, s.hitRecord);
    WindowRecord& record = engine.text.windows[kHighlightWindow];
    record.x = static_cast<int16_t>(r.x1 - 16);
    record.y = static_cast<int16_t>(r.y1 - 16);
    record.width = static_cast<int16_t>(r.x2 - r.x1 + 32);
    record.height = static_cast<int16_t>(r.y2 - r.y1 + 32);
    if (!AllocateSavedBackground(engine, record, "MEMORY ALLOCATION ERROR(selector).")) return;
    WriteWin(engine, kHighlightWindow, kWriteWinOpen);
}

void CloseHighlight(Engine& engine) {
    WriteWin(engine, kHighlightWindow, kWriteWinClose);
    engine.text.windows[kHighlightWindow].savedBackground = {};
}

}  // namespace

std::vector<p::Point> AreaCentres(const Engine& engine) {
    const SelectionState& s = engine.selection;
    std::vector<p::Point> centres;
    if (s.active == 0 || (s.mode != kSelectAreas && s.mode != kSelectAreasShown)) return centres;
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    if (work.size() < kWorkBlockSize) return centres;
    // The same walk as the hit test's, so that every centre found is one the hit test reaches.
    for (std::size_t at = s.tableOrYVariable; at + kAreaRecordSize <= work.size(); at += kAreaRecordSize) {
        const AreaRecord r = RecordAt(engine, static_cast<int32_t>(at));
        if (r.id == 0) break;
        if (r.x2 <= r.x1 || r.y2 <= r.y1) continue;
        const p::Point centre{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
        // An area that an earlier one covers at its centre is never hit there.
        bool covered = false;
        for (std::size_t before = s.tableOrYVariable; before < at; before += kAreaRecordSize) {
            const AreaRecord e = RecordAt(engine, static_cast<int32_t>(before));
            covered |= e.x1 <= centre.x && centre.x < e.x2 && e.y1 <= centre.y && centre.y < e.y2;
        }
        if (!covered) centres.push_back(centre);
    }
    std::stable_sort(centres.begin(), centres.end(),
                     [](const p::Point& a, const p::Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return centres;
}

p::Point PointerInClient(Engine& engine) {
    p::Platform& platform = engine.platform;
    return platform.ScreenToClient(engine.shell.mainWindow, platform.GetCursorPos());
}

void SelectionTrack(Engine& engine) {
    SelectionState& s = engine.selection;
    if (engine.blocks.workBlock.size() < kWorkBlockSize) return;
    switch (s.mode) {
        case kSelectAreas:
            HitTest(engine);
            OpenHighlight(engine);
            TextLogRedisplay(engine);
            s.mode = kSelectAreasShown;
            break;
        case kSelectAreasShown:
            HitTest(engine);
            if (engine.script.vars[s.resultVariable] != s.highlightedId) {
                CloseHighlight(engine);
                OpenHighlight(engine);
                TextLogRedisplay(engine);
            }
            break;
        default:
            break;
    }
    // The click waits while a text is being typed; it is taken once the text has ended, if still there.
    const uint16_t input = engine.shell.buttonState;
    if (engine.script.textPhase != 0 || input == 0) return;
    engine.script.vars[s.inputVariable] = static_cast<int16_t>(input);
    if (s.mode == kSelectPosition) {
        const p::Point pointer = PointerInClient(engine);
        engine.script.vars[s.resultVariable] = static_cast<int16_t>(pointer.x);
        engine.script.vars[s.tableOrYVariable] = static_cast<int16_t>(pointer.y);
    } else {
        // The frame stays on the screen until the script draws over it.
        engine.text.windows[kHighlightWindow].savedBackground = {};
        s.mode = kSelectAreas;
        engine.platform.ClipCursor(nullptr);
    }
    s.active = 0;
    engine.script.scriptPos = s.continuation;
}

namespace {

// Arming does nothing while a selection is armed; otherwise the button state is cleared and the four
// values are stored for the mode.
void Arm(Engine& engine, uint8_t mode, uint16_t result, uint16_t tableOrY, uint16_t input,
         uint16_t continuation) {
    SelectionState& s = engine.selection;
    if (s.active != 0) return;
    engine.shell.buttonState = 0;
    s.active = 1;
    s.mode = mode;
    s.resultVariable = result;
    s.tableOrYVariable = tableOrY;
    s.inputVariable = input;
    s.continuation = continuation;
}

}  // namespace

void ArmAreaSelection(Engine& engine, uint16_t resultVariable, uint16_t inputVariable, uint16_t tableOffset,
                      uint16_t continuation) {
    Arm(engine, kSelectAreas, resultVariable, tableOffset, inputVariable, continuation);
}

void ArmPositionSelection(Engine& engine, uint16_t xVariable, uint16_t yVariable, uint16_t inputVariable,
                          uint16_t continuation) {
    Arm(engine, kSelectPosition, xVariable, yVariable, inputVariable, continuation);
}

void SetSelectionArmed(Engine& engine, uint8_t active) {
    engine.shell.buttonState = 0;
    engine.selection.active = active;
}

}  // namespace tavro

#include "engine/script/commands_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/state/name_entry.h"
#include "engine/text/selection.h"

namespace tavro::command {

namespace p = platform;

namespace {

void MoveCursorTo(Engine& engine, int32_t x, int32_t y) {
    p::Platform& platform = engine.platform;
    const p::Point screen = platform.ClientToScreen(engine.shell.mainWindow, {x, y});
    platform.SetCursorPos(screen.x, screen.y);
}

// A negative x1 releases the pointer. Otherwise it is held inside the client rectangle whose left and top
// are one pixel in from (x1, y1) and whose right and bottom (not included) are (x2, y2).
bool Confine(CommandContext c, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    p::Platform& platform = c.engine.platform;
    if (x1 < 0) {
        platform.ClipCursor(nullptr);
    } else {
        const p::WindowId main = c.engine.shell.mainWindow;
        const p::Point topLeft = platform.ClientToScreen(main, {x1, y1});
        const p::Point bottomRight = platform.ClientToScreen(main, {x2, y2});
        const p::Rect rect{topLeft.x + 1, topLeft.y + 1, bottomRight.x, bottomRight.y};
        platform.ClipCursor(&rect);
    }
    return c.Advance(5);
}

// The name commands fill or read slot s and the slot after it, which must be a slot too.
bool SecondSlotInRange(CommandContext c) {
    if (c.Word(1) + 1 < kSlotCount) return true;
    c.Fail("string slot %u out of range", static_cast<unsigned>(c.Word(1) + 1));
    return false;
}

std::size_t SlotTextLength(const uint8_t* slot) {
    const void* end = std::memchr(slot, 0, kSlotSize);
    return end ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - slot) : kSlotSize;
}

}  // namespace

// Phase 0 clears the button state, so that a button held from before counts only once pressed again.
bool WaitButton(CommandContext c) {
    Engine& engine = c.engine;
    uint8_t& phase = c.script().inputWaitPhase;
    if (phase == 0) {
        engine.shell.buttonState = 0;
        phase = 1;
        return true;
    }
    SaveScreenKey(engine);
    const uint16_t input = engine.shell.buttonState;
    if (input == 0) return false;
    c.V(1) = static_cast<int16_t>(input);
    phase = 0;
    // The next wait may save a screenshot again.
    engine.shell.screenshotTaken = 0;
    return c.Advance(2);
}

bool SetCursorVars(CommandContext c) {
    MoveCursorTo(c.engine, c.V(1), c.V(2));
    return c.Advance(3);
}

bool ArmAreaSelect(CommandContext c) {
    ArmAreaSelection(c.engine, c.Word(1), c.Word(2), c.Word(3), c.Word(4));
    return c.Advance(5);
}

bool ArmClick(CommandContext c) {
    ArmPositionSelection(c.engine, c.Word(1), c.Word(2), c.Word(3), c.Word(4));
    return c.Advance(5);
}

bool SetArmed(CommandContext c) {
    SetSelectionArmed(c.engine, static_cast<uint8_t>(c.Word(1) & 0xFF));
    return c.Advance(2);
}

bool GetCursor(CommandContext c) {
    const p::Point client = PointerInClient(c.engine);
    c.V(1) = static_cast<int16_t>(client.x);
    c.V(2) = static_cast<int16_t>(client.y);
    return c.Advance(3);
}

bool SetCursorImm(CommandContext c) {
    MoveCursorTo(c.engine, c.Signed(1), c.Signed(2));
    return c.Advance(3);
}

bool ConfineCursor(CommandContext c) {
    return Confine(c, c.Signed(1), c.Signed(2), c.Signed(3), c.Signed(4));
}

bool ConfineCursorVars(CommandContext c) {
    return Confine(c, c.V(1), c.V(2), c.V(3), c.V(4));
}

// The name with its terminator into slots s and s + 1.
bool LoadName(CommandContext c) {
    if (!SecondSlotInRange(c)) return true;
    const std::string name = ReadPlayerName(c.engine);
    for (int i = 0; i < 2; ++i) {
        uint8_t* slot = c.S(1) + static_cast<std::size_t>(kSlotSize) * i;
        std::memcpy(slot, name.data(), name.size());
        slot[name.size()] = 0;
    }
    return c.Advance(3);
}

// Slot s + 1 cut to the length of slot s's text (at least one byte), under the key named at w2.
bool StoreName(CommandContext c) {
    if (!SecondSlotInRange(c)) return true;
    const std::optional<std::string_view> key = c.Name(2);
    if (!key) return true;
    const uint8_t* name = c.S(1) + kSlotSize;
    const std::size_t length =
        std::min(std::max<std::size_t>(SlotTextLength(c.S(1)), 1), SlotTextLength(name));
    const std::string value(reinterpret_cast<const char*>(name), length);
    c.engine.platform.WritePrivateProfileString(c.engine.config.gameId, *key, value, kConfigFile);
    return c.Advance(3);
}

bool NameEntry(CommandContext c) {
    bool changed = false;
    if (NameEntryStep(c.engine, changed)) return c.Advance(1);
    return changed;
}

bool GetInputNow(CommandContext c) {
    c.V(1) = static_cast<int16_t>(PollInput(c.engine));
    return c.Advance(2);
}

}  // namespace tavro::command

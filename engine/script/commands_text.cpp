#include "engine/script/commands_text.h"

#include "engine/engine.h"
#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"

namespace tavro::command {

namespace {

// A text command stays until its text is done; a pass that only waited lets the loop sleep.
bool Follow(CommandContext c, TextStep step, int length) {
    if (step == TextStep::kDone) return c.Advance(length);
    return step == TextStep::kChanged;
}

}  // namespace

bool ShowText(CommandContext c) {
    return Follow(c, tavro::ShowText(c.engine, c.Word(1), c.Word(2)), 3);
}

bool SetTextSpeed(CommandContext c) {
    c.engine.text.textSpeed = static_cast<uint8_t>(c.V(1) & 0xFF);
    return c.Advance(2);
}

// The window is not masked here: any record of the table may be named, and nothing beyond it.
bool ShowNumber(CommandContext c) {
    const uint16_t window = c.Word(1);
    if (window >= kWindowRecordCount) return c.Fail("window %u out of range", static_cast<unsigned>(window));
    return Follow(c, tavro::ShowNumber(c.engine, window, c.V(2)), 3);
}

bool DefineGlyph(CommandContext c) {
    const uint16_t data = c.Word(2);
    constexpr uint32_t kGlyphDataBytes = 32;
    if (uint32_t{data} + kGlyphDataBytes > kScriptArea) {
        return c.Fail("glyph data at 0x%04X runs past the script area", static_cast<unsigned>(data));
    }
    tavro::DefineGlyph(c.engine, JisToShiftJis(c.Word(1)), data);
    return c.Advance(3);
}

bool SetMarkerGlyphs(CommandContext c) {
    for (int i = 0; i < kMarkerFrames; ++i) c.engine.text.marker.codes[i] = JisToShiftJis(c.Word(i + 1));
    return c.Advance(9);
}

bool SetMarkerTimes(CommandContext c) {
    for (int i = 0; i < kMarkerFrames; ++i) c.engine.text.marker.durations[i] = c.Word(i + 1);
    return c.Advance(9);
}

bool SetMarkerOffset(CommandContext c) {
    c.engine.text.marker.offsetX = c.Signed(1);
    c.engine.text.marker.offsetY = c.Signed(2);
    return c.Advance(3);
}

}  // namespace tavro::command

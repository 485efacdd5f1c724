// Temporary, for the input branch alone: to be deleted at the merge, where the glyph and message-text
// work brings the real definitions. Only what the input commands, the selection and the name entry call.

#include "engine/shell/engine.h"
#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"

namespace tavro {

// Draws nothing; moves the text cursor on as a character would.
void DrawChar(Engine& engine, int kind) {
    engine.text.cursorX = static_cast<int16_t>(engine.text.cursorX + (kind == kDoubleByteChar ? 16 : 8));
}

void TextLogRedisplay(Engine&) {}

}  // namespace tavro

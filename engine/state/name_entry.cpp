/*
 * Runs the name-entry screen as a small state machine, stepped until it returns true. The first
 * step opens the panel and gives the edit control the focus, later ones wait for the advance input
 * on a button area, and the last one closes the screen, after storing the typed text if it was
 * accepted. The phase lives in the script state, while the old text colour and the picture are
 * held in engine.nameEntry between opening and closing.
 */
#include "engine/state/name_entry.h"

#include "engine/engine.h"
#include "engine/graphics/image_load.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"
#include "engine/text/glyphs.h"
#include "engine/text/selection.h"
#include "engine/text/write_win.h"

namespace tavro {

namespace p = platform;

namespace {

bool InButton(p::Point at, int32_t left, int32_t right) {
    return at.x >= left && at.x <= right && at.y >= kButtonsTop && at.y <= kButtonsBottom;
}

// The stored name at (240, 176), drawn with EditFont.
void DrawStoredName(Engine& engine) {
    TextState& text = engine.text;
    // The edit font is set for this name only; the text font is put back after the loop.
    text.glyphFont = text.editFont.get();
    const std::string name = ReadPlayerName(engine);
    text.cursorX = kStoredNameX;
    text.cursorY = kStoredNameY;
    for (std::size_t i = 0; i < name.size();) {
        const uint8_t b = static_cast<uint8_t>(name[i]);
        // Zero stands in for the second byte when a lead byte ends the name, so nothing past the
        // end is read.
        const uint8_t next = i + 1 < name.size() ? static_cast<uint8_t>(name[i + 1]) : 0;
        text.charBuffer = {b, next};
        if (IsSingleByte(b)) {
            DrawChar(engine, kSingleByteChar);
            i += 1;
        } else {
            DrawChar(engine, kDoubleByteChar);
            i += 2;
        }
    }
    text.glyphFont = text.textFont.get();
}

// State 0: the panel, the picture, the stored name, the edit control in view with the focus.
void OpenScreen(Engine& engine) {
    p::Platform& platform = engine.platform;
    NameEntryState& n = engine.nameEntry;
    WindowRecord& panel = engine.text.windows[kHighlightWindow];
    panel.x = kNamePanelX;
    panel.y = kNamePanelY;
    panel.width = kNamePanelWidth;
    panel.height = kNamePanelHeight;
    if (!AllocateSavedBackground(engine, panel, "MEMORY ALLOCATION ERROR(open_window).")) return;
    // The panel has no frame; the record keeps its style for the highlight.
    const int16_t style = panel.frameStyle;
    panel.frameStyle = 0;
    const bool opened = WriteWin(engine, kHighlightWindow, kWriteWinOpen);
    // Put back before the result is tested, so a failed opening keeps the style as well.
    panel.frameStyle = style;
    if (!opened) return;

    // Must be saved before the colour is set to 0, since CloseScreen restores it from here.
    n.savedTextColour = engine.text.textColour;
    engine.text.textColour = 0;

    std::optional<LoadedPicture> picture = LoadSeqImage(engine, kNamePicture);
    if (!picture) return;
    // Moved into the lasting state first; the decoder below reads its bytes from there.
    n.picture = std::move(*picture);
    DecodePi(engine, n.picture.bytes(), PagePos(engine, kNamePanelX, kNamePanelY, 0), 1, 1);

    DrawStoredName(engine);
    PresentRect(engine, kNamePanelX, kNamePanelY, kNamePanelWidth, kNamePanelHeight);

    const p::WindowId edit = engine.shell.editWindow;
    platform.MoveWindow(edit, kNameEditX, kNameEditY, kNameEditWidth, kNameEditHeight);
    platform.ShowWindow(edit, p::SW_SHOW);
    platform.SetFocus(edit);
    // The pointer is placed in screen coordinates, so the client point is converted first. At
    // (272, 232) it lies within the accept area's columns but 9 pixels below its last row, 223, so
    // a press without moving it chooses nothing.
    const p::Point pointer = platform.ClientToScreen(engine.shell.mainWindow, {kNamePointerX, kNamePointerY});
    platform.SetCursorPos(pointer.x, pointer.y);
}

// State 3: everything back as it was before the screen opened.
void CloseScreen(Engine& engine) {
    p::Platform& platform = engine.platform;
    NameEntryState& n = engine.nameEntry;
    engine.script.nameEntryPhase = 0;
    n.picture = {};
    // The edit control is kept for the next opening: it is shrunk to nothing rather than
    // destroyed, and the focus goes back to the main window.
    platform.MoveWindow(engine.shell.editWindow, 640, 0, 0, 0);
    platform.SetFocus(engine.shell.mainWindow);
    WindowRecord& panel = engine.text.windows[kHighlightWindow];
    // The window is closed only while it holds a saved background, which is released after
    // WriteWin has run.
    if (!panel.savedBackground.empty()) {
        WriteWin(engine, kHighlightWindow, kWriteWinClose);
        panel.savedBackground = {};
    }
    engine.text.textColour = n.savedTextColour;
}

}  // namespace

std::string ReadPlayerName(Engine& engine) {
    return engine.platform.GetPrivateProfileString(engine.config.gameId, kNameKey, kDefaultName,
                                                   kNameBufferSize, kConfigFile);
}

std::string CutName(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    while (end < text.size()) {
        const uint8_t b = static_cast<uint8_t>(text[end]);
        if (b == 0 || b == '\r' || b == '\n') break;
        const std::size_t length = IsSingleByte(b) ? 1 : 2;
        // Checked per whole character: with a limit of 8, seven single bytes followed by a
        // double-byte character would make 9, so the result ends at 7.
        if (end + length > limit || end + length > text.size()) break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

bool NameEntryStep(Engine& engine, bool& changed) {
    // A reference into the script state, so the reset to 0 in CloseScreen makes the next call open
    // the screen anew.
    uint8_t& phase = engine.script.nameEntryPhase;
    changed = true;
    switch (phase) {
        case 0:
            // Moved on before opening, so an opening that returns early is not repeated by the
            // next step.
            phase = 1;
            OpenScreen(engine);
            return false;
        case 1: {
            // Only the advance input on a button area acts.
            if (engine.shell.buttonState != 2) {
                changed = false;
                return false;
            }
            // The input is used up even when it falls outside both areas, such as x 296 to 343
            // between them; the phase then stays 1 and a new press is needed.
            engine.shell.buttonState = 0;
            const p::Point at = PointerInClient(engine);
            if (InButton(at, kAcceptLeft, kAcceptRight)) {
                phase = 2;
            } else if (InButton(at, kCancelLeft, kCancelRight)) {
                phase = 3;
            }
            return false;
        }
        case 2: {
            const std::string typed = engine.platform.GetWindowText(engine.shell.editWindow);
            // The cut to 8 bytes matches the 9-byte buffer ReadPlayerName uses, so the stored name
            // is read back whole.
            engine.platform.WritePrivateProfileString(engine.config.gameId, kNameKey,
                                                      CutName(typed, kNameMaxBytes), kConfigFile);
            CloseScreen(engine);
            return true;
        }
        // Phase 3 and any unexpected value close the screen without writing, which leaves the
        // stored name as it was.
        default:
            CloseScreen(engine);
            return true;
    }
}

}  // namespace tavro

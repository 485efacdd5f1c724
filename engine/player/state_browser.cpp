/*
 * Shows the save slots as a grid of two columns over the game's picture and lets the player save,
 * load or delete with mouse or keyboard. OpenStateBrowser sets the view, opens the overlay and
 * draws; from then on StateBrowserMessage changes the selected slot or acts on it. Each change
 * redraws the whole grid from the slots' summaries. The view tells saving from loading, and
 * browserSlot is the selection that drawing and choosing share.
 */
#include "engine/player/state_browser.h"

#include <chrono>
#include <ctime>
#include <string>

#include "engine/engine.h"
#include "engine/player/overlay.h"
#include "engine/player/player.h"
#include "engine/player/state_file.h"

namespace tavro {

namespace p = platform;

namespace {

constexpr int kCellWidth = 300;
constexpr int kCellHeight = 68;
constexpr int kLeft = 16;
constexpr int kTop = 36;
constexpr int kColumnStep = 308;
constexpr int kRowStep = 72;

// Slots count from 1, left to right and then down. Slot 4 has i = 3, so it stands in column 1 of
// row 1, from (324, 108) to (624, 176).
p::Rect CellOf(int slot) {
    const int i = slot - 1;
    const int x = kLeft + (i % 2) * kColumnStep;
    const int y = kTop + (i / 2) * kRowStep;
    return {x, y, x + kCellWidth, y + kCellHeight};
}

// Returns 0 for the gaps between cells and anything outside the grid.
int SlotAt(int x, int y) {
    for (int slot = 1; slot <= kBrowserSlots; ++slot) {
        const p::Rect r = CellOf(slot);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return slot;
    }
    return 0;
}

std::string DateText(int64_t savedAt) {
    const std::time_t t = static_cast<std::time_t>(savedAt);
    const std::tm* local = std::localtime(&t);
    if (!local) return {};
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", local);
    return text;
}

// Reads the summary of every slot each time, so callers redraw only when something has changed.
// The colours are looked up anew as well, since the overlay draws with indices into the palette of
// the moment.
void DrawBrowser(Engine& engine) {
    const PlayerState& player = engine.player;
    const bool saving = player.view == kViewSaveBrowser;
    const uint8_t light = NearestIndex(engine, 0xFFFFFF);
    const uint8_t grey = NearestIndex(engine, 0x808080);
    const uint8_t accent = NearestIndex(engine, 0xFFE060);
    const uint8_t panel = NearestIndex(engine, 0x202030);
    ClearOverlay(engine);
    TextOverlay(engine, kLeft, 8, saving ? "Save the game to a slot" : "Load a saved state", light);
    TextOverlay(engine, 300, 8, "Return: choose  Del: delete  Esc: close", grey);
    for (int slot = 1; slot <= kBrowserSlots; ++slot) {
        const p::Rect r = CellOf(slot);
        FillOverlay(engine, r, panel);
        FrameOverlay(engine, r, slot == player.browserSlot ? accent : grey);
        std::string why;
        const std::optional<SlotSummary> summary = ReadSlotSummary(engine, slot, why);
        const std::string number = std::to_string(slot);
        TextOverlay(engine, r.left + 94, r.top + 4, number, slot == player.browserSlot ? accent : light);
        // An empty slot and one that cannot be read both end here; the reason tells them apart.
        if (!summary) {
            TextOverlay(engine, r.left + 124, r.top + 4, why == "empty" ? "(empty)" : "(" + why + ")", grey);
            continue;
        }
        // The picture at half its size.
        std::vector<uint32_t> half(std::size_t{kThumbnailWidth / 2} * (kThumbnailHeight / 2));
        // Takes the top left pixel of every two by two: (10, 5) comes from (20, 10).
        for (int y = 0; y < kThumbnailHeight / 2; ++y) {
            for (int x = 0; x < kThumbnailWidth / 2; ++x)
                half[static_cast<std::size_t>(y * (kThumbnailWidth / 2) + x)] =
                    summary->thumbnail[static_cast<std::size_t>(2 * y * kThumbnailWidth + 2 * x)];
        }
        PictureOverlay(engine, r.left + 6, r.top + 9, kThumbnailWidth / 2, kThumbnailHeight / 2, half);
        TextOverlay(engine, r.left + 124, r.top + 4, DateText(summary->savedAt), light);
        // The first words, on two lines.
        const std::string& words = summary->firstWords;
        std::size_t cut = 0;
        int width = 0;
        // Counts 16 pixels for a two-byte character and 8 for a single byte, stepping over whole
        // characters so that none is split between the lines. Twelve wide characters reach 192 and
        // end the first line after 24 bytes.
        while (cut < words.size() && width < 190) {
            const auto b = static_cast<uint8_t>(words[cut]);
            const bool lead = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
            width += lead ? 16 : 8;
            cut += lead ? 2 : 1;
        }
        // A lead byte at the very end steps one past the text, and substr would throw for such a
        // start.
        cut = std::min(cut, words.size());
        TextOverlay(engine, r.left + 94, r.top + 24, words.substr(0, cut), grey, r.right - 4);
        TextOverlay(engine, r.left + 94, r.top + 44, words.substr(cut), grey, r.right - 4);
    }
    ShowOverlay(engine);
}

// With keepPicture the stored pictures are dropped before the overlay is shown, so the screen from
// before a load does not come back over the restored one.
void CloseBrowser(Engine& engine, bool keepPicture) {
    engine.player.view = kViewNone;
    if (keepPicture) {
        engine.player.keptPicture = {};
        engine.player.dimmedPicture = {};
        ShowOverlay(engine);
    } else {
        CloseOverlay(engine);
    }
}

// Acts on browserSlot, so a click must set it first. If saving or loading fails the browser stays
// open and is drawn again.
void Choose(Engine& engine) {
    const int slot = engine.player.browserSlot;
    if (engine.player.view == kViewSaveBrowser) {
        if (SaveState(engine, slot)) {
            CloseBrowser(engine, false);
            return;
        }
    } else if (LoadState(engine, slot)) {
        // The moment put back is the picture now.
        CloseBrowser(engine, true);
        return;
    }
    DrawBrowser(engine);
}

}  // namespace

void OpenStateBrowser(Engine& engine, bool saving) {
    PlayerState& player = engine.player;
    // Must be set before drawing, which takes its title from the view.
    player.view = saving ? kViewSaveBrowser : kViewLoadBrowser;
    // The slot chosen last time stays selected; a value outside the grid becomes 1.
    if (player.browserSlot < 1 || player.browserSlot > kBrowserSlots) player.browserSlot = 1;
    OpenOverlay(engine);
    DrawBrowser(engine);
}

void StateBrowserMessage(Engine& engine, const p::Message& message) {
    PlayerState& player = engine.player;
    // The halves of lParam are signed: 0xFFF0 is -16, left of the window, and so hits no cell.
    const int x = static_cast<int16_t>(message.lParam & 0xFFFF);
    const int y = static_cast<int16_t>((message.lParam >> 16) & 0xFFFF);
    switch (message.message) {
        case p::WM_MOUSEMOVE:
            // Moves within the selected cell or over a gap draw nothing.
            if (const int slot = SlotAt(x, y); slot != 0 && slot != player.browserSlot) {
                player.browserSlot = slot;
                DrawBrowser(engine);
            }
            return;
        case p::WM_LBUTTONDOWN:
            if (const int slot = SlotAt(x, y); slot != 0) {
                player.browserSlot = slot;
                Choose(engine);
            }
            return;
        case p::WM_RBUTTONDOWN:
            CloseBrowser(engine, false);
            return;
        case p::WM_KEYDOWN:
            break;
        default:
            return;
    }
    // Left and right step by one slot, up and down by a row of two. Left from 3 therefore goes to
    // 2, at the end of the row above.
    int slot = player.browserSlot;
    switch (message.wParam) {
        case p::VK_ESCAPE:
            CloseBrowser(engine, false);
            return;
        case p::VK_RETURN:
        case p::VK_SPACE:
            Choose(engine);
            return;
        case p::VK_DELETE:
            DeleteState(engine, slot);
            DrawBrowser(engine);
            return;
        case p::VK_LEFT:
            slot -= 1;
            break;
        case p::VK_RIGHT:
            slot += 1;
            break;
        case p::VK_UP:
            slot -= 2;
            break;
        case p::VK_DOWN:
            slot += 2;
            break;
        default:
            return;
    }
    // A step off the grid is ignored, with no wrapping: up from slot 2 gives 0 and the selection
    // stays.
    if (slot >= 1 && slot <= kBrowserSlots && slot != player.browserSlot) {
        player.browserSlot = slot;
        DrawBrowser(engine);
    }
}

}  // namespace tavro

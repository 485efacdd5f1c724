/*
 * Keeps the text the player has read and shows it as a scrollable list over the picture.
 * RecordHistoryPage decodes the bytes from player.pageStart up to a wait into coloured lines,
 * WrapInto cuts them to the width of the view, and HistoryPageEnded moves pageStart past the wait
 * so that the next page begins there. DrawHistory and HistoryMessage treat the lines of all pages
 * as one list, with historyScroll counting back from the newest.
 */
#include "engine/player/history.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/player/overlay.h"

namespace tavro {

namespace p = platform;

namespace {

constexpr int kLineHeight = 20;
constexpr int kLeft = 24;
constexpr int kRight = 640 - 24;
constexpr int kTop = 16;
constexpr int kBottom = 400 - 16;
constexpr int kVisibleLines = (kBottom - kTop) / kLineHeight;
constexpr std::size_t kMaxPageBytes = 4096;
// What HistoryMessage makes of an input that closes the view.
constexpr int kClose = 1 << 20;

// A position past the end of the block reads as 0, and 0 ends both reading loops, so a text that
// runs off the block stops there.
uint8_t ByteAt(const Engine& engine, uint32_t pos) {
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    return pos < work.size() ? work[pos] : 0;
}

// Lead bytes of two-byte Shift-JIS characters. The range 0xA0 to 0xDF is left out because the
// half-width katakana in it take a single byte.
bool IsLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}

// A slot's text, as the writer inserts it.
std::string SlotText(const Engine& engine, uint8_t slot) {
    std::string text;
    if (slot >= kSlotCount) return text;
    for (uint32_t pos = kStringSlotsOffset + uint32_t{slot} * kSlotSize;
         pos < kStringSlotsOffset + uint32_t{slot + 1u} * kSlotSize; ++pos) {
        const uint8_t b = ByteAt(engine, pos);
        if (b == 0) break;
        if (b > 0x1F) text += static_cast<char>(b);
    }
    return text;
}

// A line cut into lines that fit the view, at a blank where there is one (English text), else between
// characters.
void WrapInto(Engine& engine, const HistoryLine& line, std::vector<HistoryLine>& out) {
    p::Font* font = engine.text.textFont.get();
    const std::string& text = line.text;
    std::size_t start = 0;
    while (start < text.size()) {
        int width = 0;
        std::size_t pos = start;
        std::size_t lastBlank = std::string::npos;
        while (pos < text.size()) {
            const auto b = static_cast<uint8_t>(text[pos]);
            const bool lead = IsLead(b) && pos + 1 < text.size();
            // A two-byte character is 16 dots wide, so 37 of them fill the 592 dots of a row
            // exactly. Without a font a single byte counts as 8 dots.
            const int w = lead ? 16 : (font ? font->CharWidth(b) : 8);
            if (width + w > kRight - kLeft) break;
            if (b == ' ') lastBlank = pos;
            width += w;
            pos += lead ? 2 : 1;
        }
        std::size_t end = pos;
        // Only text that did not fit is cut back to a blank. A blank at the very start is no use
        // as a cut, since the row would be empty.
        if (pos < text.size() && lastBlank != std::string::npos && lastBlank > start) end = lastBlank;
        // Takes at least one byte, or a first character wider than the view would hold the loop
        // here for ever.
        if (end == start) end = pos == start ? start + 1 : pos;
        out.push_back({text.substr(start, end - start), line.colour});
        start = end;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

void DrawHistory(Engine& engine) {
    const PlayerState& player = engine.player;
    ClearOverlay(engine);
    std::vector<const HistoryLine*> lines;
    for (const HistoryPage& page : player.history) {
        for (const HistoryLine& line : page.lines) lines.push_back(&line);
    }
    const uint8_t light = NearestIndex(engine, 0xFFFFFF);
    FrameOverlay(engine, {kLeft - 8, kTop - 8, kRight + 8, kBottom + 8}, light);
    // This return also keeps lines.size() - 1 below from wrapping round on an empty list.
    if (lines.empty()) {
        TextOverlay(engine, kLeft, kTop,
                    engine.config.moji == 0
                        ? "\x82\xDC\x82\xBE\x89\xBD\x82\xE0\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
                        : "Nothing has been said yet.",
                    light);
        return;
    }
    const std::size_t scroll = std::min(player.historyScroll, lines.size() - 1);
    const std::size_t last = lines.size() - scroll;  // one past the newest line shown
    const std::size_t first = last > static_cast<std::size_t>(kVisibleLines) ? last - kVisibleLines : 0;
    int y = kTop;
    for (std::size_t i = first; i < last; ++i, y += kLineHeight) {
        const HistoryLine& line = *lines[i];
        // The game's own text colours: entries 16-31.
        TextOverlay(engine, kLeft, y, line.text, static_cast<uint8_t>(kTextColourFirst + (line.colour & 15)),
                    kRight);
    }
}

std::size_t LineCount(const PlayerState& player) {
    std::size_t n = 0;
    for (const HistoryPage& page : player.history) n += page.lines.size();
    return n;
}

}  // namespace

std::string RecordHistoryPage(Engine& engine, uint16_t textStart, uint16_t waitPosition) {
    PlayerState& player = engine.player;
    // Pages of one text follow on from each other through pageStart and pageColour; a new
    // textStart begins afresh with the current text colour.
    if (player.pageTextStart != textStart) {
        player.pageTextStart = textStart;
        player.pageStart = textStart;
        player.pageColour = engine.text.textColour;
    }
    HistoryPage page;
    HistoryLine line{{}, player.pageColour};
    uint8_t colour = player.pageColour;
    // What is read aloud: the lines as one text, joined by a blank in English (where a line ends between
    // words) and by nothing in Japanese (where it ends anywhere in a sentence).
    std::string spoken;
    // Empty lines are left out. The spoken text takes the line before it is wrapped, so the cuts
    // made for the view are not heard.
    const auto newLine = [&] {
        if (!line.text.empty()) {
            if (!spoken.empty() && engine.config.moji != 0) spoken += ' ';
            spoken += line.text;
            WrapInto(engine, line, page.lines);
        }
        line = {{}, colour};
    };
    uint32_t pos = player.pageStart;
    const uint32_t end = waitPosition;
    for (std::size_t n = 0; pos < end && n < kMaxPageBytes; ++n) {
        const uint8_t b = ByteAt(engine, pos);
        if (b == 0) break;
        switch (b) {
            case 0x03:
                colour = ByteAt(engine, pos + 1);
                // A line has a single colour, the one in force when its text begins; a change
                // further on shows from the next line.
                if (line.text.empty()) line.colour = colour;
                pos += 2;
                continue;
            case 0x04:
            case 0x1B:
                line.text += SlotText(engine, ByteAt(engine, pos + 1));
                pos += 2;
                continue;
            case 0x05:
                line.text += std::to_string(engine.script.vars[ByteAt(engine, pos + 1)]);
                pos += 2;
                continue;
            case 0x06:
            case 0x07:
            case 0x08:
            case 0x0B:
            case 0x0C:
            case 0x0E:
                // These codes carry one more byte, which must be passed over or it would be read
                // as text.
                pos += 2;
                continue;
            case 0x0F:
                pos += ByteAt(engine, pos + 1) == 0 ? 3 : 2;
                continue;
            case 0x09:
                line.text += "    ";
                ++pos;
                continue;
            case 0x0D:
            case 0x1A:
            case 0x1C:
            case 0x1D:
            case 0x01:
            case 0x02:
            case 0x1E:
                newLine();
                ++pos;
                continue;
            default:
                break;
        }
        if (b < 0x20) {
            ++pos;
            continue;
        }
        line.text += static_cast<char>(b);
        // The second byte goes along with its lead byte, so it is never tested as a code.
        if (IsLead(b)) line.text += static_cast<char>(ByteAt(engine, pos + 1));
        pos += IsLead(b) ? 2 : 1;
    }
    newLine();
    // Kept before the early return, as a page without lines can still have changed the colour for
    // the next one.
    player.pageColour = colour;
    if (page.lines.empty()) return spoken;
    if (player.history.size() >= kMaxHistoryPages) player.history.erase(player.history.begin());
    player.history.push_back(std::move(page));
    return spoken;
}

void HistoryPageEnded(Engine& engine, uint16_t waitPosition) {
    // The byte at the wait itself is stepped over. The value counts only if the next page has the
    // same textStart.
    engine.player.pageStart = static_cast<uint16_t>(waitPosition + 1);
}

void OpenHistory(Engine& engine) {
    PlayerState& player = engine.player;
    player.view = kViewHistory;
    player.historyScroll = 0;
    OpenOverlay(engine);
    DrawHistory(engine);
    ShowOverlay(engine);
    engine.platform.trace().Event("history").Utf8("op", "open");
}

void HistoryMessage(Engine& engine, const p::Message& message) {
    PlayerState& player = engine.player;
    int scroll = 0;
    switch (message.message) {
        case p::WM_MOUSEWHEEL:
            // The high word is the signed wheel turn; without the cast to int16_t a negative turn
            // would read as positive. Each message moves three lines, whatever the size of the
            // turn.
            scroll = static_cast<int16_t>(message.wParam >> 16) > 0 ? 3 : -3;
            break;
        case p::WM_KEYDOWN:
            // Any key closes it, but Shift and Ctrl, which only go with other keys.
            if (message.wParam == p::VK_SHIFT || message.wParam == p::VK_CONTROL) return;
            scroll = kClose;
            break;
        case p::WM_LBUTTONDOWN:
        case p::WM_RBUTTONDOWN:
            scroll = kClose;
            break;
        default:
            return;
    }
    if (scroll == kClose) {
        player.view = kViewNone;
        CloseOverlay(engine);
        engine.platform.trace().Event("history").Utf8("op", "close");
        return;
    }
    const std::size_t lines = LineCount(player);
    // Signed arithmetic lets a scroll of 1 less 3 become -2, which the clamp turns into 0. The
    // upper end is the oldest line, and an empty history stays at 0.
    const long next = static_cast<long>(player.historyScroll) + scroll;
    player.historyScroll =
        static_cast<std::size_t>(std::clamp<long>(next, 0, lines ? static_cast<long>(lines) - 1 : 0));
    DrawHistory(engine);
    ShowOverlay(engine);
}

}  // namespace tavro

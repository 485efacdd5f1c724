/*
 * Plans, lays out, draws and runs a message box without any system dialog. PlanBox turns the flags
 * into buttons and the answers for Return and Escape, LayoutOwnBox wraps the text and places
 * everything, and StartOwnBox sets the first focus. RenderOwnBox then paints layout and state into
 * a pixel buffer, while OwnBoxKey and OwnBoxPointer change the state and return an answer, or 0
 * while the box stays open. Layout and plan must belong together, since buttons are matched by
 * index. Text is measured and cut as CP932, one or two bytes to a character.
 */
#include "platform/own_box.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/cp932.h"
#include "platform/picture32.h"

namespace tavro::platform {

namespace {

// Which button Return presses: the first, second or third.
constexpr uint32_t kDefaultButtonMask = 0x0F00;
// Values under the mask; anything else there, zero included, means the first button.
constexpr uint32_t kDefaultButton2 = 0x0100;
constexpr uint32_t kDefaultButton3 = 0x0200;

// The views point at string literals, so a plan may keep them. PlanBox takes the access key from
// the first letter, so labels shown in one box must begin with different letters.
std::string_view Label(int answer) {
    switch (answer) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "Abort";
        case IDRETRY:
            return "Retry";
        case IDIGNORE:
            return "Ignore";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
        default:
            return "?";
    }
}

// The low four bits choose the set, listed from left to right as the buttons are drawn. An unknown
// value gives a box with only OK, so the list is never empty and PlanBox can index it.
std::vector<int> Answers(uint32_t flags) {
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

constexpr uint32_t kFrame = 0x000000;
constexpr uint32_t kLight = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;
constexpr int32_t kTitleHeight = 20;
constexpr int32_t kSideMargin = 16;
constexpr int32_t kTextGap = 14;  // between the title bar, the text and the buttons
constexpr int32_t kBottomMargin = 12;
constexpr int32_t kButtonMinWidth = 72;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonGap = 10;
constexpr int32_t kMinWidth = 200;
// Rows of a glyph drawn: a 16-pixel font fills the cell's top 16 rows and its descenders the next few.
constexpr int32_t kGlyphRows = 18;

// A lead byte at the very end of the text has no partner and counts as a single character, so
// stepping by CharLength never runs past the end.
bool IsLead(std::string_view text, std::size_t at) {
    return host::IsCp932LeadByte(static_cast<uint8_t>(text[at])) && at + 1 < text.size();
}

std::size_t CharLength(std::string_view text, std::size_t at) {
    return IsLead(text, at) ? 2 : 1;
}

// A double-byte character takes twice the width given for its lead byte. Without a font each byte
// counts 8 pixels, so a layout can still be made.
int32_t CharWidthAt(std::string_view text, std::size_t at, Font* font) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const int32_t width = font ? font->CharWidth(lead) : 8;
    return IsLead(text, at) ? 2 * width : width;
}

// Double-byte marks that close a phrase and so never begin a line: 、。，．・：；？！ and the closing
// brackets.
bool IsClosingMark(std::string_view character) {
    if (character.size() != 2 || static_cast<uint8_t>(character[0]) != 0x81) return false;
    const auto trail = static_cast<uint8_t>(character[1]);
    return (trail >= 0x41 && trail <= 0x49) || trail == 0x6A || trail == 0x6E || trail == 0x70 ||
           trail == 0x72 || trail == 0x74 || trail == 0x76 || trail == 0x78 || trail == 0x7A;
}

void TrimRight(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

// The edges are one pixel thick and lie inside the rectangle. Bottom and right are drawn last, so
// the top-right and bottom-left corners get their colour.
void Frame(std::vector<uint32_t>& pixels, Size size, Rect r, uint32_t topLeft, uint32_t bottomRight) {
    FillRect(pixels, size, {r.left, r.top, r.right, r.top + 1}, topLeft);
    FillRect(pixels, size, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
    FillRect(pixels, size, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillRect(pixels, size, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Draws a text with its first cell's top-left corner at (x, y), cut at `clip`.
void DrawString(std::vector<uint32_t>& pixels, Size size, Point at, std::string_view text, uint32_t colour,
                Font* font, const Rect& clip) {
    if (!font) return;
    int32_t x = at.x;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        // Each character is drawn into an empty cell of its own at (0, 0) and then copied, so the
        // font needs to know nothing of clipping.
        GlyphCell cell{};
        font->DrawText(cell, 0, 0, text.substr(i, length));
        for (int32_t row = 0; row < kGlyphRows; ++row) {
            const int32_t py = at.y + row;
            // Both limits are tested, because the clip rectangle alone does not promise that a
            // pixel lies within the buffer.
            if (py < clip.top || py >= clip.bottom || py < 0 || py >= size.height) continue;
            for (int32_t column = 0; column < kGlyphCellWidth; ++column) {
                const int32_t px = x + column;
                if (px < clip.left || px >= clip.right || px < 0 || px >= size.width) continue;
                // One bit per pixel, leftmost in the highest bit: column 10 is in the row's byte 1
                // under mask 0x20. Clear bits leave the background as it is.
                const uint8_t bits = cell[static_cast<std::size_t>(row * kGlyphCellRowBytes + column / 8)];
                if (bits & (0x80 >> (column % 8)))
                    pixels[static_cast<std::size_t>(py) * size.width + px] = colour;
            }
        }
        x += CharWidthAt(text, i, font);
        i += length;
    }
}

// The title cut to `width` pixels, whole characters only.
std::string FitTitle(std::string_view title, Font* font, int32_t width) {
    std::string fitted;
    int32_t used = 0;
    for (std::size_t i = 0; i < title.size();) {
        const std::size_t length = CharLength(title, i);
        const int32_t w = CharWidthAt(title, i, font);
        // Stops at the first character that does not fit: with 8-pixel characters and a width of
        // 20, two are kept, as a third would need 24.
        if (used + w > width) break;
        fitted.append(title.substr(i, length));
        used += w;
        i += length;
    }
    return fitted;
}

}  // namespace

int32_t BoxTextWidth(std::string_view text, Font* font) {
    int32_t width = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) width += CharWidthAt(text, i, font);
    return width;
}

// Breaks the text into lines no wider than the width where it can. Only '\n' ends a paragraph, so
// other line endings must have gone through BoxText first. There is always at least one line; an
// empty text gives one empty line.
std::vector<std::string> WrapBoxText(std::string_view text, Font* font, int32_t width) {
    std::vector<std::string> lines;
    width = std::max<int32_t>(width, 1);
    std::size_t start = 0;
    for (;;) {
        // When no line end is left, find gives npos and the min turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        int32_t lineWidth = 0;
        // Tells a continued line from the start of a paragraph, where leading spaces are kept as
        // indentation.
        bool wrapped = false;
        bool breakingWord = false;  // inside a word too wide for a line: character by character
        auto breakLine = [&] {
            TrimRight(line);
            lines.push_back(line);
            line.clear();
            lineWidth = 0;
            wrapped = true;
        };
        for (std::size_t i = 0; i < paragraph.size();) {
            // The next piece that may not be broken: a double-byte character, a space, or a word.
            std::size_t length = CharLength(paragraph, i);
            // A word runs up to the next space or double-byte character, so a line may break
            // between Latin and Japanese text with no space there.
            if (length == 1 && paragraph[i] != ' ') {
                while (i + length < paragraph.size() && paragraph[i + length] != ' ' &&
                       !IsLead(paragraph, i + length))
                    ++length;
            }
            std::string_view piece = paragraph.substr(i, length);
            int32_t pieceWidth = BoxTextWidth(piece, font);
            if (piece == " ") {
                breakingWord = false;
                // Spaces at the start of a wrapped line are dropped; at its end they are trimmed.
                if (!(wrapped && line.empty())) {
                    line += ' ';
                    lineWidth += pieceWidth;
                }
                i += length;
                continue;
            }
            if (IsLead(paragraph, i)) breakingWord = false;
            if ((breakingWord || pieceWidth > width) && piece.size() > 1 && !IsLead(paragraph, i)) {
                // Stays set to the end of the word, so that its tail is not taken for a new word.
                // With 8-pixel characters and a width of 40, "abcdefg" gives "abcde" and "fg";
                // without the flag "cdefg" would measure just 40 and move down whole, leaving "ab"
                // alone.
                breakingWord = true;
                // A word wider than a line goes character by character.
                piece = paragraph.substr(i, 1);
                pieceWidth = BoxTextWidth(piece, font);
                length = 1;
            }
            const bool fits = lineWidth + pieceWidth <= width;
            if (!fits && !line.empty() && !IsClosingMark(piece)) breakLine();
            line.append(piece);
            lineWidth += pieceWidth;
            i += length;
        }
        TrimRight(line);
        lines.push_back(line);
        // A text ending in '\n' goes round once more with an empty paragraph, which is removed
        // below.
        if (end >= text.size()) break;
        start = end + 1;
    }
    // A text ended by a line end has no empty line after it.
    if (lines.size() > 1 && lines.back().empty() && !text.empty() && text.back() == '\n') lines.pop_back();
    return lines;
}

// Works from the inside out: wrapped lines and button widths decide the box width, the number of
// lines its height, and only then are positions set. All rectangles are relative to the box and
// exclude their right and bottom edges.
OwnBoxLayout LayoutOwnBox(std::string_view text, std::string_view caption, const MessageBoxPlan& plan,
                          Font* font, Size maxSize) {
    OwnBoxLayout layout;
    const std::string body = BoxText(text);
    // The box never gets narrower than kMinWidth, even where maxSize is.
    const int32_t maxWidth = std::max(maxSize.width, kMinWidth);
    layout.lines = WrapBoxText(body, font, maxWidth - 2 * kSideMargin);
    std::vector<int32_t> buttonWidths;
    int32_t buttonsWidth = 0;
    for (const MessageBoxButton& button : plan.buttons) {
        const int32_t w = std::max(kButtonMinWidth, BoxTextWidth(button.label, font) + 16);
        buttonWidths.push_back(w);
        // The gap is added before every button but the first: three of 72 pixels give 72 + 82 + 82
        // = 236.
        buttonsWidth += w + (buttonsWidth > 0 ? kButtonGap : 0);
    }
    int32_t textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, BoxTextWidth(line, font));
    const std::string title = BoxText(caption);
    const int32_t titleWidth = BoxTextWidth(title, font);
    int32_t width = std::max(
        {kMinWidth, textWidth + 2 * kSideMargin, buttonsWidth + 2 * kSideMargin, titleWidth + 2 * 8});
    // Only the title is cut to the final width, by FitTitle below; the lines were already wrapped
    // for the largest width.
    width = std::min(width, maxWidth);
    // As many lines as fit; the rest are left out.
    const int32_t chrome = kTitleHeight + kTextGap + kTextGap + kButtonHeight + kBottomMargin;
    // The fixed parts take 20 + 14 + 14 + 24 + 12 = 84 pixels. One line is kept whatever the
    // height, so a very low maxSize is exceeded.
    const int32_t maxLines = std::max<int32_t>(1, (maxSize.height - chrome) / kOwnBoxLineHeight);
    if (static_cast<int32_t>(layout.lines.size()) > maxLines) layout.lines.resize(maxLines);
    const auto lineCount = static_cast<int32_t>(layout.lines.size());
    const int32_t height = chrome + lineCount * kOwnBoxLineHeight;
    layout.size = {width, height};
    layout.titleBar = {1, 1, width - 1, kTitleHeight};
    layout.title = FitTitle(title, font, width - 2 * 8);
    layout.textAt = {kSideMargin, kTitleHeight + kTextGap};
    const int32_t buttonsTop = layout.textAt.y + lineCount * kOwnBoxLineHeight + kTextGap;
    // Centres the row: two 72-pixel buttons in a width of 300 take 154, so they start at 73 and
    // 155 and leave 73 pixels on the right.
    int32_t x = (width - buttonsWidth) / 2;
    for (int32_t w : buttonWidths) {
        layout.buttons.push_back({x, buttonsTop, x + w, buttonsTop + kButtonHeight});
        x += w + kButtonGap;
    }
    return layout;
}

OwnBoxState StartOwnBox(const MessageBoxPlan& plan) {
    OwnBoxState state;
    for (std::size_t i = 0; i < plan.buttons.size(); ++i) {
        // The focus starts on the button Return should press, so pressing it without moving first
        // gives the default answer.
        if (plan.buttons[i].answer == plan.returnAnswer) state.focus = i;
    }
    return state;
}

// Paints from back to front: face, outer frame, title bar, text, then the buttons. The result has
// size.width * size.height pixels, row by row, and is empty for an empty layout.
std::vector<uint32_t> RenderOwnBox(const OwnBoxLayout& layout, const MessageBoxPlan& plan,
                                   const OwnBoxState& state, Font* font) {
    const Size size = layout.size;
    if (size.width <= 0 || size.height <= 0) return {};
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, kOwnBoxFace);
    const Rect all{0, 0, size.width, size.height};
    Frame(pixels, size, all, kFrame, kFrame);
    FillRect(pixels, size, layout.titleBar, kOwnBoxTitleBar);
    FillRect(pixels, size, {1, layout.titleBar.bottom, size.width - 1, layout.titleBar.bottom + 1}, kFrame);
    DrawString(pixels, size, {8, layout.titleBar.top + 1}, layout.title, kOwnBoxTitleText, font,
               layout.titleBar);
    const Rect textArea{kSideMargin, layout.textAt.y, size.width - kSideMargin, size.height};
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const Point at{layout.textAt.x, layout.textAt.y + static_cast<int32_t>(i) * kOwnBoxLineHeight};
        DrawString(pixels, size, at, layout.lines[i], kOwnBoxText, font, textArea);
    }
    for (std::size_t i = 0; i < layout.buttons.size() && i < plan.buttons.size(); ++i) {
        const Rect& r = layout.buttons[i];
        const bool focused = i == state.focus;
        const bool pressed = state.pressed == i;
        Frame(pixels, size, r, kFrame, kFrame);
        // Each border drawn takes a pixel off this rectangle, so the bevel always falls just
        // inside the last one and the label is clipped to what remains.
        Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // The focused button has a second, heavier border, as the default button of a dialog does.
        if (focused) {
            Frame(pixels, size, inner, kFrame, kFrame);
            inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        }
        if (pressed) {
            // Dark edges at the top and left make the button look pushed in; the label moves one
            // pixel right and down to match.
            Frame(pixels, size, inner, kShadow, kOwnBoxFace);
        } else {
            Frame(pixels, size, inner, kLight, kShadow);
        }
        const std::string_view label = plan.buttons[i].label;
        const int32_t labelWidth = BoxTextWidth(label, font);
        const int32_t shift = pressed ? 1 : 0;
        const Point at{r.left + (r.Width() - labelWidth) / 2 + shift, r.top + 4 + shift};
        DrawString(pixels, size, at, label, kOwnBoxText, font, inner);
        // The access key: its first letter, underlined.
        if (!label.empty()) {
            const int32_t first = BoxTextWidth(label.substr(0, 1), font);
            // Row 15 below the label's top, as wide as the first letter. It follows the label's
            // shift because it is placed from the same point.
            FillRect(pixels, size, {at.x, at.y + 15, at.x + first, at.y + 16}, kOwnBoxText);
        }
        if (focused) {
            // A dotted line around the label.
            const Rect dots{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
            for (int32_t x = dots.left; x < dots.right; x += 2) {
                FillRect(pixels, size, {x, dots.top, x + 1, dots.top + 1}, kFrame);
                FillRect(pixels, size, {x, dots.bottom - 1, x + 1, dots.bottom}, kFrame);
            }
            for (int32_t y = dots.top; y < dots.bottom; y += 2) {
                FillRect(pixels, size, {dots.left, y, dots.left + 1, y + 1}, kFrame);
                FillRect(pixels, size, {dots.right - 1, y, dots.right, y + 1}, kFrame);
            }
        }
    }
    return pixels;
}

// Handles one key and returns the answer that closes the box, or 0 when it stays open. The press
// key answers with the focused button, which differs from the plan's returnAnswer once the focus
// has moved.
int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, OwnBoxKeyName key, char letter, bool shift) {
    const std::size_t count = plan.buttons.size();
    // Without buttons, count - 1 would wrap round and the remainders below would divide by zero.
    if (count == 0) return 0;
    state.focus = std::min(state.focus, count - 1);
    switch (key) {
        case OwnBoxKeyName::kPress:
            return plan.buttons[state.focus].answer;
        case OwnBoxKeyName::kEscape:
            return plan.escapeAnswer;
        case OwnBoxKeyName::kTab:
            // Adding count - 1 steps back without an unsigned value going below zero: from button
            // 0 of 3, (0 + 2) % 3 is 2.
            state.focus = shift ? (state.focus + count - 1) % count : (state.focus + 1) % count;
            return 0;
        case OwnBoxKeyName::kNext:
            state.focus = (state.focus + 1) % count;
            return 0;
        case OwnBoxKeyName::kPrevious:
            state.focus = (state.focus + count - 1) % count;
            return 0;
        case OwnBoxKeyName::kLetter:
            break;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Zero marks a button without an access key, so a letter of 0 must not match it. PlanBox
        // stores lower-case keys and the comparison is exact, so the letter has to be lower case
        // too.
        if (letter != 0 && plan.buttons[i].accessKey == letter) {
            state.focus = i;
            return plan.buttons[i].answer;
        }
    }
    return 0;
}

// A button answers only when press and release both fall on it; letting go elsewhere cancels the
// press, though the focus stays where the press put it.
int OwnBoxPointer(const OwnBoxLayout& layout, const MessageBoxPlan& plan, OwnBoxState& state, Point at,
                  bool down) {
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < layout.buttons.size() && i < plan.buttons.size(); ++i) {
        const Rect& r = layout.buttons[i];
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) hit = i;
    }
    if (down) {
        // A press beside the buttons stores an empty value, so a release over a button afterwards
        // gives no answer.
        state.pressed = hit;
        if (hit) state.focus = *hit;
        return 0;
    }
    const std::optional<std::size_t> pressed = state.pressed;
    state.pressed.reset();
    // The test of hit comes first because two empty values also compare equal, and there would be
    // no button to read.
    return hit && pressed == hit ? plan.buttons[*hit].answer : 0;
}

MessageBoxPlan PlanBox(uint32_t flags) {
    MessageBoxPlan plan;
    std::vector<int> answers = Answers(flags);
    for (int answer : answers) {
        std::string_view label = Label(answer);
        // The key is the label's first letter in lower case, "Yes" giving 'y'; a label that does
        // not start with a capital gets none.
        char key = label[0] >= 'A' && label[0] <= 'Z' ? static_cast<char>(label[0] - 'A' + 'a') : 0;
        plan.buttons.push_back({answer, label, key});
    }
    std::size_t defaultIndex = 0;
    if ((flags & kDefaultButtonMask) == kDefaultButton2) defaultIndex = 1;
    if ((flags & kDefaultButtonMask) == kDefaultButton3) defaultIndex = 2;
    // A default beyond the last button falls back to the first: asking for the third of OK and
    // Cancel gives OK.
    plan.returnAnswer = answers[defaultIndex < answers.size() ? defaultIndex : 0];
    for (int answer : answers) {
        // Escape stands for Cancel only where the box has such a button, so a Yes/No box gets no
        // escape answer here.
        if (answer == IDCANCEL) plan.escapeAnswer = IDCANCEL;
    }
    // A box with only OK closes with Escape too.
    if (answers.size() == 1) plan.escapeAnswer = answers[0];
    plan.flags = flags;
    return plan;
}

// Turns CRLF and a lone CR into LF, the one line end WrapBoxText knows: "a\r\nb\rc" becomes
// "a\nb\nc". Testing single bytes is enough, as a CP932 trail byte is never below 0x40.
std::string BoxText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The CR is dropped here and the LF after it is copied on the next pass, so the pair
            // gives one line end.
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tavro::platform

#include "platform/sdl/sdl_own_box.h"

#include <SDL_events.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/sdl/sdl_pixels.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_view.h"

namespace tavro::platform::sdl {

namespace {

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
// Waiting for an event never takes longer than this, so that a lost wake-up costs little.
constexpr int kEventWaitMs = 250;
// While a sound plays, the box looks for its end about as often as the engine's ticks come.
constexpr int kSoundWaitMs = 16;

bool IsLead(std::string_view text, std::size_t at) {
    return host::IsCp932LeadByte(static_cast<uint8_t>(text[at])) && at + 1 < text.size();
}

std::size_t CharLength(std::string_view text, std::size_t at) {
    return IsLead(text, at) ? 2 : 1;
}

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
        GlyphCell cell{};
        font->DrawText(cell, 0, 0, text.substr(i, length));
        for (int32_t row = 0; row < kGlyphRows; ++row) {
            const int32_t py = at.y + row;
            if (py < clip.top || py >= clip.bottom || py < 0 || py >= size.height) continue;
            for (int32_t column = 0; column < kGlyphCellWidth; ++column) {
                const int32_t px = x + column;
                if (px < clip.left || px >= clip.right || px < 0 || px >= size.width) continue;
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

std::vector<std::string> WrapBoxText(std::string_view text, Font* font, int32_t width) {
    std::vector<std::string> lines;
    width = std::max<int32_t>(width, 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        int32_t lineWidth = 0;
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
        if (end >= text.size()) break;
        start = end + 1;
    }
    // A text ended by a line end has no empty line after it.
    if (lines.size() > 1 && lines.back().empty() && !text.empty() && text.back() == '\n') lines.pop_back();
    return lines;
}

OwnBoxLayout LayoutOwnBox(std::string_view text, std::string_view caption, const MessageBoxPlan& plan,
                          Font* font, Size maxSize) {
    OwnBoxLayout layout;
    const std::string body = BoxText(text);
    const int32_t maxWidth = std::max(maxSize.width, kMinWidth);
    layout.lines = WrapBoxText(body, font, maxWidth - 2 * kSideMargin);
    std::vector<int32_t> buttonWidths;
    int32_t buttonsWidth = 0;
    for (const MessageBoxButton& button : plan.buttons) {
        const int32_t w = std::max(kButtonMinWidth, BoxTextWidth(button.label, font) + 16);
        buttonWidths.push_back(w);
        buttonsWidth += w + (buttonsWidth > 0 ? kButtonGap : 0);
    }
    int32_t textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, BoxTextWidth(line, font));
    const std::string title = BoxText(caption);
    const int32_t titleWidth = BoxTextWidth(title, font);
    int32_t width = std::max(
        {kMinWidth, textWidth + 2 * kSideMargin, buttonsWidth + 2 * kSideMargin, titleWidth + 2 * 8});
    width = std::min(width, maxWidth);
    // As many lines as fit; the rest are left out.
    const int32_t chrome = kTitleHeight + kTextGap + kTextGap + kButtonHeight + kBottomMargin;
    const int32_t maxLines = std::max<int32_t>(1, (maxSize.height - chrome) / kOwnBoxLineHeight);
    if (static_cast<int32_t>(layout.lines.size()) > maxLines) layout.lines.resize(maxLines);
    const auto lineCount = static_cast<int32_t>(layout.lines.size());
    const int32_t height = chrome + lineCount * kOwnBoxLineHeight;
    layout.size = {width, height};
    layout.titleBar = {1, 1, width - 1, kTitleHeight};
    layout.title = FitTitle(title, font, width - 2 * 8);
    layout.textAt = {kSideMargin, kTitleHeight + kTextGap};
    const int32_t buttonsTop = layout.textAt.y + lineCount * kOwnBoxLineHeight + kTextGap;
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
        if (plan.buttons[i].answer == plan.returnAnswer) state.focus = i;
    }
    return state;
}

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
        Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // The focused button has a second, heavier border, as the default button of a dialog does.
        if (focused) {
            Frame(pixels, size, inner, kFrame, kFrame);
            inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        }
        if (pressed) {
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

int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, SDL_Keycode key, uint16_t mod) {
    const std::size_t count = plan.buttons.size();
    if (count == 0) return 0;
    state.focus = std::min(state.focus, count - 1);
    const bool shift = (mod & KMOD_SHIFT) != 0;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return plan.buttons[state.focus].answer;
        case SDLK_ESCAPE:
            return plan.escapeAnswer;
        case SDLK_TAB:
            state.focus = shift ? (state.focus + count - 1) % count : (state.focus + 1) % count;
            return 0;
        case SDLK_RIGHT:
        case SDLK_DOWN:
            state.focus = (state.focus + 1) % count;
            return 0;
        case SDLK_LEFT:
        case SDLK_UP:
            state.focus = (state.focus + count - 1) % count;
            return 0;
        default:
            break;
    }
    if (key >= SDLK_a && key <= SDLK_z && !(mod & (KMOD_CTRL | KMOD_GUI))) {
        for (std::size_t i = 0; i < count; ++i) {
            if (plan.buttons[i].accessKey == static_cast<char>(key)) {
                state.focus = i;
                return plan.buttons[i].answer;
            }
        }
    }
    return 0;
}

int OwnBoxPointer(const OwnBoxLayout& layout, const MessageBoxPlan& plan, OwnBoxState& state, Point at,
                  bool down) {
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < layout.buttons.size() && i < plan.buttons.size(); ++i) {
        const Rect& r = layout.buttons[i];
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) hit = i;
    }
    if (down) {
        state.pressed = hit;
        if (hit) state.focus = *hit;
        return 0;
    }
    const std::optional<std::size_t> pressed = state.pressed;
    state.pressed.reset();
    return hit && pressed == hit ? plan.buttons[*hit].answer : 0;
}

std::optional<int> RunOwnBox(const OwnBoxHost& host, const OwnBoxLayout& layout, const MessageBoxPlan& plan,
                             Font* font) {
    OwnBoxState state = StartOwnBox(plan);
    bool dirty = true;
    bool quit = false;
    int answer = 0;
    while (answer == 0) {
        if (dirty) {
            if (!host.show(RenderOwnBox(layout, plan, state, font), layout.size)) return std::nullopt;
            dirty = false;
        }
        const bool soon = host.idle && host.idle();
        SDL_Event event{};
        if (SDL_WaitEventTimeout(&event, soon ? kSoundWaitMs : kEventWaitMs) != 1) continue;
        switch (event.type) {
            case SDL_QUIT:
                quit = true;
                answer = plan.escapeAnswer;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.windowID != host.windowId) break;
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    answer = plan.escapeAnswer;
                } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                           event.window.event == SDL_WINDOWEVENT_RESTORED ||
                           event.window.event == SDL_WINDOWEVENT_SHOWN) {
                    dirty = true;
                }
                break;
            case SDL_KEYDOWN: {
                if (event.key.windowID != host.windowId && event.key.windowID != 0) break;
                const std::size_t focus = state.focus;
                // A key held since before the box came up (the Return that led to it, say) does not answer
                // it.
                if (event.key.repeat && event.key.keysym.sym != SDLK_TAB) break;
                answer = OwnBoxKey(plan, state, event.key.keysym.sym, event.key.keysym.mod);
                dirty = dirty || state.focus != focus;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.windowID != host.windowId || event.button.button != SDL_BUTTON_LEFT) break;
                const Point at = host.toBox(event.button.x, event.button.y);
                answer = OwnBoxPointer(layout, plan, state, at, event.type == SDL_MOUSEBUTTONDOWN);
                dirty = true;
                break;
            }
            default:
                break;
        }
    }
    if (quit) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    return answer;
}

std::optional<int> ShowOwnBoxWindow(SDL_Window* parent, std::string_view text, std::string_view caption,
                                    uint32_t flags, Font* font, int scale, std::function<bool()> idle) {
    const MessageBoxPlan plan = PlanMessageBox(flags);
    const OwnBoxLayout layout = LayoutOwnBox(text, caption, plan, font);
    scale = std::max(1, scale);
    const int32_t width = layout.size.width * scale;
    const int32_t height = layout.size.height * scale;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (parent) {
        int px = 0;
        int py = 0;
        int pw = 0;
        int ph = 0;
        SDL_GetWindowPosition(parent, &px, &py);
        SDL_GetWindowSize(parent, &pw, &ph);
        x = px + (pw - width) / 2;
        y = py + (ph - height) / 2;
    }
    const std::string title = host::Cp932ToUtf8(BoxText(caption));
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "cannot open a window for the message box: %s\n", SDL_GetError());
        return std::nullopt;
    }
    std::optional<int> answer;
    {
        std::string error;
        std::unique_ptr<SdlScreen> screen = SdlScreen::ForWindow(window, &error);
        if (!screen) {
            std::fprintf(stderr, "cannot draw the message box: %s\n", error.c_str());
        } else {
            if (parent) SDL_SetWindowModalFor(window, parent);
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SetWindowInputFocus(window);
            OwnBoxHost host;
            host.windowId = SDL_GetWindowID(window);
            host.idle = std::move(idle);
            auto shownRect = [&] { return PictureRect(screen->OutputSize(), layout.size); };
            host.show = [&](std::span<const uint32_t> pixels, Size size) {
                if (!screen->Upload(pixels, size)) return false;
                screen->Draw(shownRect());
                return true;
            };
            host.toBox = [&](int32_t px, int32_t py) {
                Size points{};
                SDL_GetWindowSize(window, &points.width, &points.height);
                return OutputToPicture(PointsToPixels({px, py}, points, screen->OutputSize()), shownRect(),
                                       layout.size);
            };
            answer = RunOwnBox(host, layout, plan, font);
        }
    }
    SDL_DestroyWindow(window);
    return answer;
}

}  // namespace tavro::platform::sdl

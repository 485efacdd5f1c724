/*
 * Runs a message box drawn by the program itself. ShowOwnBoxWindow lays the box out, opens a
 * window for it and fills an OwnBoxHost with callbacks for drawing and for converting pointer
 * positions. RunOwnBox then loops over SDL events, passing keys and clicks to the shared box
 * logic, which updates the state and returns 0 until a button is chosen. An empty result means
 * that the box could not be shown, not that it was dismissed.
 */
#include "platform/sdl/sdl_own_box.h"

#include <SDL_events.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_view.h"

namespace tavro::platform::sdl {

namespace {

// Waiting for an event never takes longer than this, so that a lost wake-up costs little.
constexpr int kEventWaitMs = 250;
// While a sound plays, the box looks for its end about as often as the engine's ticks come.
constexpr int kSoundWaitMs = 16;

}  // namespace

// Translates SDL keys into the box's own key names, so that focus and answer rules stay in the
// platform function. Returns 0 while the box has no answer.
int OwnBoxKey(const MessageBoxPlan& plan, OwnBoxState& state, SDL_Keycode key, uint16_t mod) {
    const bool shift = (mod & KMOD_SHIFT) != 0;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kPress, 0, shift);
        case SDLK_ESCAPE:
            return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kEscape, 0, shift);
        case SDLK_TAB:
            return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kTab, 0, shift);
        case SDLK_RIGHT:
        case SDLK_DOWN:
            return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kNext, 0, shift);
        case SDLK_LEFT:
        case SDLK_UP:
            return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kPrevious, 0, shift);
        default:
            break;
    }
    // SDL's letter codes equal lower-case ASCII, so the cast yields 'a' to 'z' even with Shift
    // held. Letters with Ctrl or the GUI key are ignored, while Alt with a letter still counts.
    if (key >= SDLK_a && key <= SDLK_z && !(mod & (KMOD_CTRL | KMOD_GUI)))
        return platform::OwnBoxKey(plan, state, OwnBoxKeyName::kLetter, static_cast<char>(key), shift);
    return 0;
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
        // The idle callback is optional and runs once per pass, before the wait; returning true
        // shortens that wait from 250 to 16 ms.
        const bool soon = host.idle && host.idle();
        SDL_Event event{};
        if (SDL_WaitEventTimeout(&event, soon ? kSoundWaitMs : kEventWaitMs) != 1) continue;
        switch (event.type) {
            case SDL_QUIT:
                // The request is remembered because this loop has consumed the event. If the
                // plan's escape answer is 0, the box stays open until a button is chosen.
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
                // A key redraws the box only when it moved the focus; a redraw already due is
                // kept.
                dirty = dirty || state.focus != focus;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.windowID != host.windowId || event.button.button != SDL_BUTTON_LEFT) break;
                // Events carry window coordinates, while the layout is in unscaled box pixels, so
                // the host converts them first.
                const Point at = host.toBox(event.button.x, event.button.y);
                answer = OwnBoxPointer(layout, plan, state, at, event.type == SDL_MOUSEBUTTONDOWN);
                dirty = true;
                break;
            }
            default:
                break;
        }
    }
    // Pushed back only after the loop, where the caller's event handling can receive it; pushed
    // inside, it would come straight back to this loop.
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
    // A scale below 1 counts as 1. A layout of 200 by 80 at scale 2 opens a window of 400 by 160.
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
        // Centres the box over its parent: with the parent at 100 and 640 wide, a box 400 wide
        // starts at 100 + 120 = 220. A box wider than the parent starts to the left of it.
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
        // This scope destroys the host's callbacks and the screen before the window they use.
        std::string error;
        std::unique_ptr<SdlScreen> screen = SdlScreen::ForWindow(window, &error);
        if (!screen) {
            std::fprintf(stderr, "cannot draw the message box: %s\n", error.c_str());
        } else {
            // The window was created hidden so that it is already tied to its parent when it first
            // appears.
            if (parent) SDL_SetWindowModalFor(window, parent);
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SetWindowInputFocus(window);
            OwnBoxHost host;
            host.windowId = SDL_GetWindowID(window);
            host.idle = std::move(idle);
            // Worked out anew for every draw and click, since the output size can change while the
            // box is open; both use the same rectangle, so clicks match what is drawn.
            auto shownRect = [&] { return PictureRect(screen->OutputSize(), layout.size); };
            host.show = [&](std::span<const uint32_t> pixels, Size size) {
                // A failed upload ends RunOwnBox with nullopt, which becomes this function's
                // result.
                if (!screen->Upload(pixels, size)) return false;
                screen->Draw(shownRect());
                return true;
            };
            host.toBox = [&](int32_t px, int32_t py) {
                Size points{};
                SDL_GetWindowSize(window, &points.width, &points.height);
                // Goes from window points to output pixels, which differ on a high-density
                // display, and then from the shown rectangle back to the layout's own pixels.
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

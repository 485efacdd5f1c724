/*
 * Turns MB_* flags into a plan of buttons, keys and icon, then shows that plan as an SDL message
 * box until it yields an answer. The SDL structures only point into local strings, which therefore
 * live until the call returns.
 */
#include "platform/sdl/sdl_message_box.h"

#include <SDL_error.h>
#include <SDL_messagebox.h>
#include <SDL_stdinc.h>

#include <cstdio>

#include "platform/types.h"

namespace tavro::platform::sdl {

namespace {

// The masked bits are one value, not separate flags, so they are compared whole. Question and
// asterisk share SDL's information icon.
uint32_t IconFlags(uint32_t flags) {
    switch (flags & 0xF0) {
        case MB_ICONHAND:
            return SDL_MESSAGEBOX_ERROR;
        case MB_ICONEXCLAMATION:
            return SDL_MESSAGEBOX_WARNING;
        case MB_ICONQUESTION:
        case MB_ICONASTERISK:
            return SDL_MESSAGEBOX_INFORMATION;
        default:
            return 0;
    }
}

}  // namespace

MessageBoxPlan PlanMessageBox(uint32_t flags) {
    MessageBoxPlan plan;
    static_cast<platform::MessageBoxPlan&>(plan) = PlanBox(flags);
    plan.sdlFlags = IconFlags(flags) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    return plan;
}

int ShowSdlMessageBox(SDL_Window* parent, std::string_view text, std::string_view caption, uint32_t flags) {
    MessageBoxPlan plan = PlanMessageBox(flags);
    // All labels are stored before any pointer to them is taken: growing the vector later could
    // move the strings and leave c_str() dangling.
    std::vector<std::string> labels;
    for (const MessageBoxButton& button : plan.buttons) labels.emplace_back(button.label);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (std::size_t i = 0; i < plan.buttons.size(); ++i) {
        uint32_t keys = 0;
        if (plan.buttons[i].answer == plan.returnAnswer) keys |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (plan.buttons[i].answer == plan.escapeAnswer) keys |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({keys, plan.buttons[i].answer, labels[i].c_str()});
    }
    std::string message = BoxText(text);
    std::string title = BoxText(caption);
    SDL_MessageBoxData data{};
    data.flags = plan.sdlFlags;
    data.window = parent;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    // SDL leaves -1 in chosen when the box is closed without a button. That counts as the escape
    // answer if the plan has one; with 0 there, the box is shown again.
    for (;;) {
        int chosen = -1;
        if (SDL_ShowMessageBox(&data, &chosen) < 0) {
            std::fprintf(stderr, "tavro: cannot show the message box \"%s\": %s\n", message.c_str(),
                         SDL_GetError());
            return kMessageBoxNotShown;
        }
        if (chosen > 0) return chosen;
        if (plan.escapeAnswer != 0) return plan.escapeAnswer;
    }
}

}  // namespace tavro::platform::sdl

/*
 * Translates Windows message box flags into an SDL message box and waits for the answer. The flags
 * first become a plan of buttons, keys and icon, which needs no window; the showing function then
 * turns the plan into SDL's structures. The Windows answer codes serve as SDL's button ids, so the
 * chosen id is returned without a table.
 */
#include "platform/sdl/sdl_message_box.h"

#include <SDL_error.h>
#include <SDL_messagebox.h>
#include <SDL_stdinc.h>

#include <cstdio>

#include "platform/types.h"

namespace tavro::platform::sdl {

namespace {

// Which button Return presses: the first, second or third.
constexpr uint32_t kDefaultButtonMask = 0x0F00;
constexpr uint32_t kDefaultButton2 = 0x0100;
constexpr uint32_t kDefaultButton3 = 0x0200;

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

// The low four bits select the button set, and the order here is the order from left to right. A
// set not listed gets a lone OK, so the list is never empty.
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

// Two answers are settled besides the buttons: the one for Return, from the flags, and the one for
// Escape, from the button set. A Yes/No box keeps escapeAnswer at 0, which makes the showing loop
// insist on a choice.
MessageBoxPlan PlanMessageBox(uint32_t flags) {
    MessageBoxPlan plan;
    std::vector<int> answers = Answers(flags);
    for (int answer : answers) {
        std::string_view label = Label(answer);
        char key = label[0] >= 'A' && label[0] <= 'Z' ? static_cast<char>(label[0] - 'A' + 'a') : 0;
        plan.buttons.push_back({answer, label, key});
    }
    std::size_t defaultIndex = 0;
    if ((flags & kDefaultButtonMask) == kDefaultButton2) defaultIndex = 1;
    if ((flags & kDefaultButtonMask) == kDefaultButton3) defaultIndex = 2;
    // A default that the box lacks falls back to the first button: asking for the third of OK and
    // Cancel gives OK.
    plan.returnAnswer = answers[defaultIndex < answers.size() ? defaultIndex : 0];
    for (int answer : answers) {
        if (answer == IDCANCEL) plan.escapeAnswer = IDCANCEL;
    }
    // A box with only OK closes with Escape too.
    if (answers.size() == 1) plan.escapeAnswer = answers[0];
    plan.sdlFlags = IconFlags(flags) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    return plan;
}

std::string BoxText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // The CR of a pair is dropped and its LF copied on the next turn, while a lone CR
            // becomes an LF: "a\r\nb\rc" turns into "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

int ShowSdlMessageBox(SDL_Window* parent, std::string_view text, std::string_view caption, uint32_t flags) {
    MessageBoxPlan plan = PlanMessageBox(flags);
    // SDL takes C strings, which a string_view does not promise. All labels are copied before the
    // first c_str() is taken, because growing the vector later could move short strings and leave
    // the pointers dangling.
    std::vector<std::string> labels;
    for (const MessageBoxButton& button : plan.buttons) labels.emplace_back(button.label);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (std::size_t i = 0; i < plan.buttons.size(); ++i) {
        uint32_t keys = 0;
        // One button may hold both keys, as the only button of an OK box does.
        if (plan.buttons[i].answer == plan.returnAnswer) keys |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (plan.buttons[i].answer == plan.escapeAnswer) keys |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({keys, plan.buttons[i].answer, labels[i].c_str()});
    }
    std::string message = BoxText(text);
    std::string title = BoxText(caption);
    // This holds pointers into message, title and buttons, which must stay unchanged until the
    // loop ends.
    SDL_MessageBoxData data{};
    data.flags = plan.sdlFlags;
    data.window = parent;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    // SDL reports -1 when the box is closed without a button. That counts as the Escape answer if
    // there is one; otherwise the box is shown again.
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

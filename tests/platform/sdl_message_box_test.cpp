/*
 * Checks the parts of showing a Windows-style message box through SDL: planning the buttons, icon
 * and default answers from the flag word, evening out line ends in the text, and reporting a box
 * that could not be shown. The planning and text tests only compare returned values. The last test
 * changes the process environment and an SDL hint, and has to put both back for tests that run
 * later in the same process.
 */
#include <gtest/gtest.h>

#include <SDL_hints.h>
#include <SDL_messagebox.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_message_box.h"
#include "platform/types.h"

namespace tavro::platform::sdl {
namespace {

// What Return and Escape should answer for one flag word. An escapeAnswer of 0 marks the kinds
// where Escape chooses nothing, as with Yes and No alone; a lone OK button is also the answer to
// Escape.
struct BoxCase {
    uint32_t flags;
    std::vector<int> answers;
    int returnAnswer;
    int escapeAnswer;
};

// Keeps the order of the plan's buttons, so comparing the result checks their sequence as well as
// which ones are offered.
std::vector<int> AnswersOf(const MessageBoxPlan& plan) {
    std::vector<int> answers;
    for (const MessageBoxButton& button : plan.buttons) answers.push_back(button.answer);
    return answers;
}

TEST(SdlMessageBox, OffersTheButtonsOfEachKind) {
    // The flag word combines a kind, an icon and a default button. 0x0100 moves the default to
    // index 1, which is IDNO for Yes and No, and 0x0200 to index 2, which is IDCANCEL when there
    // are three buttons. Neither changes which buttons appear or what Escape answers.
    const std::vector<BoxCase> cases = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDYES, 0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, 0},
        {MB_YESNO | 0x0100, {IDYES, IDNO}, IDNO, 0},  // the second button is the default
        {MB_YESNOCANCEL | 0x0200, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_OK | 0x0200, {IDOK}, IDOK, IDOK},  // a default beyond the buttons falls back to the first
        {0x0F, {IDOK}, IDOK, IDOK},            // an unknown kind shows OK
    };
    for (const BoxCase& c : cases) {
        MessageBoxPlan plan = PlanMessageBox(c.flags);
        EXPECT_EQ(AnswersOf(plan), c.answers) << std::hex << c.flags;
        EXPECT_EQ(plan.returnAnswer, c.returnAnswer) << std::hex << c.flags;
        EXPECT_EQ(plan.escapeAnswer, c.escapeAnswer) << std::hex << c.flags;
        // Without this flag SDL may place the buttons in another order than the plan lists them.
        EXPECT_TRUE(plan.sdlFlags & SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT);
    }
}

TEST(SdlMessageBox, ShowsTheIcon) {
    // Masking with the three icon bits keeps the button order flag, which each plan also carries,
    // out of the comparisons.
    const uint32_t kIcons = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_INFORMATION;
    EXPECT_EQ(PlanMessageBox(MB_OK).sdlFlags & kIcons, 0u);
    EXPECT_EQ(PlanMessageBox(MB_ICONHAND).sdlFlags & kIcons, SDL_MESSAGEBOX_ERROR);
    EXPECT_EQ(PlanMessageBox(MB_ICONEXCLAMATION | MB_YESNO).sdlFlags & kIcons, SDL_MESSAGEBOX_WARNING);
    EXPECT_EQ(PlanMessageBox(MB_ICONASTERISK).sdlFlags & kIcons, SDL_MESSAGEBOX_INFORMATION);
    // SDL has no question icon, so a question shares the information one.
    EXPECT_EQ(PlanMessageBox(MB_ICONQUESTION).sdlFlags & kIcons, SDL_MESSAGEBOX_INFORMATION);
}

// The system's own labels, in English whatever the desktop's language, each pressed by its first letter.
TEST(SdlMessageBox, LabelsAreTheSystemsOwn) {
    struct LabelCase {
        uint32_t flags;
        std::vector<std::string_view> labels;
        std::string keys;
    };
    const std::vector<LabelCase> cases = {
        {MB_OK, {"OK"}, "o"},
        {MB_OKCANCEL, {"OK", "Cancel"}, "oc"},
        {MB_ABORTRETRYIGNORE, {"Abort", "Retry", "Ignore"}, "ari"},
        {MB_YESNOCANCEL, {"Yes", "No", "Cancel"}, "ync"},
        {MB_YESNO, {"Yes", "No"}, "yn"},
        {MB_RETRYCANCEL, {"Retry", "Cancel"}, "rc"},
    };
    for (const LabelCase& c : cases) {
        MessageBoxPlan plan = PlanMessageBox(c.flags);
        std::vector<std::string_view> labels;
        std::string keys;
        // Labels and keys are gathered in button order, so Yes, No and Cancel must yield the
        // string ync, in lower case.
        for (const MessageBoxButton& button : plan.buttons) {
            labels.push_back(button.label);
            keys += button.accessKey;
        }
        EXPECT_EQ(labels, c.labels) << c.flags;
        EXPECT_EQ(keys, c.keys) << c.flags;
    }
}

// A carriage return followed by a line feed is one break, so the pair alone gives a single line
// feed and not two. A carriage return by itself counts as a break too, even at the end.
TEST(SdlMessageBox, BreaksLinesAtEitherLineEnd) {
    EXPECT_EQ(BoxText("one\r\ntwo\nthree\rfour"), "one\ntwo\nthree\nfour");
    EXPECT_EQ(BoxText("\r\n"), "\n");
    EXPECT_EQ(BoxText("trailing\r"), "trailing\n");
    EXPECT_EQ(BoxText(""), "");
}

// With no display at all SDL's box cannot show: the caller learns that no button was chosen, rather than
// an answer the player never gave.
TEST(SdlMessageBox, ABoxThatCannotBeShownGivesNoAnswer) {
    // Holds copies, since the pointer from getenv may not outlive unsetenv. A variable that was
    // not set is not recorded, and so stays unset afterwards.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    for (uint32_t flags : {MB_OK, MB_YESNO, MB_RETRYCANCEL | MB_ICONEXCLAMATION}) {
        // A failed expectation does not leave the test, so the hint and the variables are still
        // restored below.
        EXPECT_EQ(ShowSdlMessageBox(nullptr, "text", "TAVRO", flags), kMessageBoxNotShown) << flags;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
}  // namespace tavro::platform::sdl

// The edit control every back end shares: typed characters and the caret keys change its text, caret
// and selection; double-byte characters are always taken whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/recording_platform.h"

namespace tavro::platform {
namespace {

// The using-declarations make CharEvent and KeyEvent callable from the test, which plays the part
// of the back end that would feed them.
class EditPlatform : public test::RecordingPlatform {
  public:
    using Platform::CharEvent;
    using Platform::KeyEvent;
    // Takes messages until PeekMessage finds none. WM_QUIT is removed from the queue but not
    // dispatched.
    void DispatchAll() {
        Message message;
        while (PeekMessage(message)) {
            if (message.message != WM_QUIT) DispatchMessage(message);
        }
    }
};

// One input: typed text (system code page), or a key pressed and released (Shift held while `shift`).
struct Input {
    std::string text;
    // Zero means no key. An Input with both text and a key would send the text first.
    int key = 0;
    bool shift = false;
};

struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::string text;
    // Offsets count bytes, not characters: after あ and "b" the caret is at 3.
    std::size_t caret;
    std::size_t selectionStart;
    std::size_t selectionEnd;
};

class EditControl : public ::testing::TestWithParam<Case> {};

TEST_P(EditControl, TypingAndCaretKeys) {
    EditPlatform platform;
    WindowId main = platform.CreateWindow({"TAVRO", "t", WS_CAPTION, 0, 0, 640, 400, 0, 0}, nullptr);
    WindowId edit =
        platform.CreateWindow({"edit", "edit", WS_CHILD | WS_VISIBLE, 0, 0, 64, 19, main, 1}, nullptr);
    // Focus alone selects the text, so a case without inputs ends with "edit" selected from 0 to
    // 4, and typing first replaces it.
    platform.SetFocus(edit);
    for (const Input& input : GetParam().inputs) {
        if (!input.text.empty()) platform.CharEvent(input.text);
        if (input.key != 0) {
            if (input.shift) platform.KeyEvent(VK_SHIFT, true);
            platform.KeyEvent(input.key, true);
            // The key is handled while Shift is still down.
            platform.DispatchAll();
            platform.KeyEvent(input.key, false);
            if (input.shift) platform.KeyEvent(VK_SHIFT, false);
        }
        platform.DispatchAll();
    }
    auto view = platform.GetEditView(edit);
    // An assertion, because the lines below dereference the view.
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->text, GetParam().text);
    EXPECT_EQ(view->caret, GetParam().caret);
    EXPECT_EQ(view->selectionStart, GetParam().selectionStart);
    EXPECT_EQ(view->selectionEnd, GetParam().selectionEnd);
    // The window text is read separately and must agree with the view.
    EXPECT_EQ(platform.GetWindowText(edit), GetParam().text);
}

const std::string kA = "\x82\xA0";  // あ
const std::string kI = "\x82\xA2";  // い

// In the backspace case あ, "b" and い make 2 + 1 + 2 = 5 bytes; one "\b" takes the last two and
// leaves the caret at 3. With Shift the caret is the moving end: End puts it at 4, two Shift+Left
// steps bring it to 2, and 2 to 4 is selected. The control character case gives its length, 3,
// since a plain literal would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Platform, EditControl,
    ::testing::Values(
        Case{"FocusSelectsTheWholeText", {}, "edit", 4, 0, 4},
        Case{"TypingReplacesTheSelection", {{"Taro"}}, "Taro", 4, 4, 4},
        Case{"HomeThenTypingInsertsInFront", {{"", VK_HOME}, {"Mr"}}, "Mredit", 2, 2, 2},
        Case{"ShiftExtendsTheSelection",
             {{"", VK_END}, {"", VK_LEFT, true}, {"", VK_LEFT, true}},
             "edit",
             2,
             2,
             4},
        Case{"BackspaceTakesAWholeDoubleByteCharacter", {{kA + "b" + kI}, {"\b"}}, kA + "b", 3, 3, 3},
        Case{"LeftStepsOverADoubleByteCharacter", {{kA + kI}, {"", VK_LEFT}, {"x"}}, kA + "x" + kI, 3, 3, 3},
        Case{
            "DeleteTakesTheCharacterAfterTheCaret", {{kA + kI}, {"", VK_HOME}, {"", VK_DELETE}}, kI, 0, 0, 0},
        Case{"ALeadByteWithoutItsSecondByteIsDropped", {{"a\x82"}, {"\x0D"}, {"b"}}, "ab", 2, 2, 2},
        Case{"ControlCharactersAreNotText", {{std::string("a\0\t", 3)}}, "a", 1, 1, 1},
        Case{"BackspaceAtTheStartDoesNothing", {{"", VK_HOME}, {"\b"}}, "edit", 0, 0, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavro::platform

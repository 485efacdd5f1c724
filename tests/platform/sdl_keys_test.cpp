/*
 * Checks how an SDL key symbol and the key's place on the keyboard together become one of the
 * engine's virtual keys, or none. One table drives a single test, and each row stands alone
 * because the lookup is given nothing but the pair. The telling rows are those where symbol and
 * place disagree, since they settle which of the two wins.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/types.h"

namespace tavro::platform::sdl {
namespace {

// An empty expected value means that the key gives the engine nothing. Letters and digits are
// expected as their upper-case character codes, so SDLK_a, which is 97, must come out as 65.
struct KeyCase {
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::optional<int> expected;
};

TEST(SdlKeys, GivesTheEngineItsVirtualKeys) {
    // Three rows at letter places show the order of the rules. SDLK_q at the place of A gives Q,
    // so a Latin symbol goes first; 0x444 at that place gives A, so a letter of another script
    // falls back to the place; a comma at the place of M gives nothing. The digit row is more
    // lenient: an ampersand at the place of 1 still gives 1.
    const std::vector<KeyCase> cases = {
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {SDLK_q, SDL_SCANCODE_A, 'Q'},  // a French layout: the letter printed on the key counts
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_9, SDL_SCANCODE_9, '9'},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},  // the French digit row still gives digits
        {0xE9 /* é */, SDL_SCANCODE_2, '2'},
        {0x444 /* ф */, SDL_SCANCODE_A, 'A'},        // a Cyrillic layout: by the key's place
        {SDLK_COMMA, SDL_SCANCODE_M, std::nullopt},  // punctuation is not taken for the letter there
        {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
        {SDLK_END, SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1},  // keypad digits whatever Num Lock says
        {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK},
        {SDLK_TAB, SDL_SCANCODE_TAB, VK_TAB},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
        {SDLK_LALT, SDL_SCANCODE_LALT, VK_MENU},
        {SDLK_RALT, SDL_SCANCODE_RALT, VK_MENU},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
        {SDLK_UP, SDL_SCANCODE_UP, VK_UP},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
        {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F4, SDL_SCANCODE_F4, VK_F4},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, std::nullopt},
        {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        // A mismatch does not end the loop, so one run reports every wrong row, and the message
        // adds the two inputs in decimal to tell which row it was.
        EXPECT_EQ(VirtualKeyFor(c.key, c.scancode), c.expected)
            << "key " << c.key << " scancode " << c.scancode;
    }
}

}  // namespace
}  // namespace tavro::platform::sdl

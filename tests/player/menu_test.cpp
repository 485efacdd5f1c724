// The menu without a game's window: a key that comes in after the window and its picture are gone opens
// and closes it without touching a picture.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/player/menu.h"
#include "support/recording_platform.h"

namespace tavro::test {
namespace {

namespace p = platform;

p::Message KeyDown(uint32_t key) {
    p::Message m{};
    m.message = p::WM_KEYDOWN;
    m.wParam = key;
    return m;
}

TEST(Menu, OpensMovesAndClosesWithNoPictureToDrawOn) {
    RecordingPlatform platform;
    Engine engine(platform, false);
    ASSERT_FALSE(engine.screen.displaySurface);
    OpenMenu(engine);
    EXPECT_EQ(engine.player.view, kViewMenu);
    MenuMessage(engine, KeyDown(p::VK_UP));
    EXPECT_EQ(engine.player.menuItem, 10) << "Up from the first item goes round to Quit";
    MenuMessage(engine, KeyDown(p::VK_RETURN));
    EXPECT_EQ(engine.player.view, kViewMenuQuit);
    MenuMessage(engine, KeyDown(p::VK_ESCAPE));
    EXPECT_EQ(engine.player.view, kViewMenu) << "Escape at the question goes back to the menu";
    MenuMessage(engine, KeyDown(p::VK_F1));
    EXPECT_EQ(engine.player.view, kViewNone);
}

}  // namespace
}  // namespace tavro::test

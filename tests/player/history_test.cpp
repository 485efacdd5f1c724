// The pages the history keeps: a text's bytes as the player read them, with the inserted slot's text and
// the shown number in their places, the codes left out, a line for each line break, and the colour each
// line starts in; a text of several pages gives a page for each wait.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/player/history.h"
#include "support/recording_platform.h"

namespace tavro::test {
namespace {

TEST(History, KeepsEachPageAsThePlayerReadIt) {
    RecordingPlatform platform;
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    std::vector<uint8_t>& work = engine.blocks.workBlock;
    // Slot 2 holds the player's name; V[7] is 42.
    std::memcpy(&work[kStringSlotsOffset + 2 * kSlotSize], "Kai", 3);
    engine.script.vars[7] = 42;
    // "Hello, <name>." / (colour 5) "You have 42 coins." <wait> "Next page" <wait>
    const std::string text =
        std::string("Hello, \x04\x02.\x0D\x03\x05You have \x05\x07 coins.\x02") + "Next\x0F\x01 page\x1A";
    const uint16_t start = 0x4000;
    std::memcpy(&work[start], text.data(), text.size());
    engine.text.textColour = 3;

    const auto firstWait = static_cast<uint16_t>(start + text.find('\x02', 20));
    RecordHistoryPage(engine, start, firstWait);
    HistoryPageEnded(engine, firstWait);
    const auto secondWait = static_cast<uint16_t>(start + text.size() - 1);
    RecordHistoryPage(engine, start, secondWait);

    const std::vector<HistoryPage>& pages = engine.player.history;
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].lines.size(), 2u);
    EXPECT_EQ(pages[0].lines[0].text, "Hello, Kai.");
    EXPECT_EQ(pages[0].lines[0].colour, 3);
    EXPECT_EQ(pages[0].lines[1].text, "You have 42 coins.");
    EXPECT_EQ(pages[0].lines[1].colour, 5);
    ASSERT_EQ(pages[1].lines.size(), 1u);
    EXPECT_EQ(pages[1].lines[0].text, "Next page");
    EXPECT_EQ(pages[1].lines[0].colour, 5);
}

TEST(History, KeepsAtMostItsPagesDroppingTheOldest) {
    RecordingPlatform platform;
    Engine engine(platform, false);
    engine.blocks.workBlock.assign(kWorkBlockSize, 0);
    for (std::size_t i = 0; i < kMaxHistoryPages + 5; ++i) {
        const std::string text = "page " + std::to_string(i) + "\x02";
        std::memcpy(&engine.blocks.workBlock[0x4000], text.data(), text.size() + 1);
        // Each its own text, as a new text command would start it.
        engine.player.pageTextStart = 0xFFFF;
        RecordHistoryPage(engine, 0x4000, static_cast<uint16_t>(0x4000 + text.size() - 1));
    }
    ASSERT_EQ(engine.player.history.size(), kMaxHistoryPages);
    EXPECT_EQ(engine.player.history.front().lines.at(0).text, "page 5");
}

}  // namespace
}  // namespace tavro::test

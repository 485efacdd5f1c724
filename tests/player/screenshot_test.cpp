// The screenshot's file name: the game, the local time, and a number for a second's later ones.

#include "engine/player/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tavro {
namespace {

TEST(ScreenshotName, IsTheGameAndTheTimeWithANumberForLaterOnes) {
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::string game;
        int64_t when;
        int count;
        std::string name;
    };
    // 1799047812 is 2027-01-04 07:30:12 UTC.
    const std::vector<Case> cases = {
        {"VELE", 1799047812, 1, "VELE-2027-01-04-07-30-12.png"},
        {"VELE", 1799047812, 2, "VELE-2027-01-04-07-30-12-2.png"},
        {"VELE", 0, 12, "VELE-1970-01-01-00-00-00-12.png"},
        // A game ID never leads the file out of the folder.
        {"../x/y", 1799047812, 1, ".._x_y-2027-01-04-07-30-12.png"},
        {"..", 1799047812, 1, "_..-2027-01-04-07-30-12.png"},
        {"", 1799047812, 1, "_-2027-01-04-07-30-12.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenshotName(c.game, c.when, c.count), c.name) << c.game;
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tavro

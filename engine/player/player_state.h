#pragma once

// What the player's layer keeps: the moments of the rewind, the skip and auto modes with the read marks,
// the history of the pages typed, and what it shows over the game. None of it is part of a moment: going
// back in the game never takes back what the player has read or seen.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

// The rewind keeps at least this many moments, and as many more as fit in kRewindBytes; however many there
// are, they never take more than kMaxRewindBytes (a game of noise-like pictures drops its oldest sooner).
inline constexpr std::size_t kMinRewindMoments = 500;
inline constexpr std::size_t kRewindBytes = 48u << 20;
inline constexpr std::size_t kMaxRewindBytes = 192u << 20;
// The slots of the state browser; the quick state is slot 0.
inline constexpr int kBrowserSlots = 10;

// One page of the history: its text as the player saw it, line by line (Shift-JIS), and the text colour
// of each line's start.
struct HistoryLine {
    std::string text;
    uint8_t colour = 15;
};
struct HistoryPage {
    std::vector<HistoryLine> lines;
};
inline constexpr std::size_t kMaxHistoryPages = 2000;

struct PlayerState {
    // The game folder's identity, worked out once a run.
    std::optional<uint64_t> folderIdentity;

    // The rewind: compressed moments, oldest first, each taken at a wait for the player; `at` is the one
    // the engine is at or last left.
    std::deque<std::vector<uint8_t>> moments;
    std::size_t momentBytes = 0;
    std::size_t at = 0;
    // The limits above; a test makes them small.
    std::size_t minMoments = kMinRewindMoments;
    std::size_t rewindBytes = kRewindBytes;
    std::size_t maxRewindBytes = kMaxRewindBytes;
    // Where each moment is made before it is compressed, kept from one wait to the next.
    std::vector<uint8_t> scratch;
    // A wait for the player is under way, and its moment is kept (or it was reached by going back).
    bool inWait = false;
    // Where the current wait is: the text's start and the wait code's position, for the read marks.
    uint16_t waitTextStart = 0;
    uint16_t waitPosition = 0;
    uint8_t waitKind = 0;  // 0 none, 1 text, 2 choice, 3 name entry

    // Skip read text (Tab) and auto-advance (F11).
    bool skip = false;
    bool autoAdvance = false;
    // Text read aloud (V), off until the player turns it on.
    bool speech = false;
    // The area record of the choice last under the pointer (its offset in the WorkBlock), -2 for none.
    int32_t choiceUnderPointer = -2;
    // When the current wait began (the tick count in ms), from which the auto-advance counts its pause.
    uint32_t autoStartMs = 0;
    std::set<uint64_t> readMarks;
    bool readMarksLoaded = false;
    bool readMarksChanged = false;

    // The pages typed in this run, oldest first.
    std::vector<HistoryPage> history;
    // Where the page being typed began in its text, and the text colour there.
    uint16_t pageStart = 0;
    uint16_t pageTextStart = 0xFFFF;
    uint8_t pageColour = 15;
    // How many lines the history view is scrolled up from its newest line.
    std::size_t historyScroll = 0;

    // What the layer shows over the held game.
    uint8_t view = 0;  // kViewNone, kViewHistory, kViewSaveBrowser, kViewLoadBrowser, kViewMenu...
    int browserSlot = 1;
    // The menu's item under the highlight, and on the question before quitting whether Yes is.
    int menuItem = 0;
    bool quitYes = false;
    // The row of the settings page under the highlight.
    int settingsRow = 0;
    // The game's picture while the layer shows its own, and the dimmed one the layer draws on.
    std::vector<uint8_t> keptPicture;
    std::vector<uint8_t> dimmedPicture;
    uint8_t dark = 0;
    // A notice of what could not be done is shown until then.
    bool noticeShown = false;
    uint32_t noticeUntilMs = 0;
    // Shift is down, as of the messages taken so far (the key's state now may be ahead of them).
    bool shiftDown = false;
};

inline constexpr uint8_t kViewNone = 0;
inline constexpr uint8_t kViewHistory = 1;
inline constexpr uint8_t kViewSaveBrowser = 2;
inline constexpr uint8_t kViewLoadBrowser = 3;
inline constexpr uint8_t kViewMenu = 4;
inline constexpr uint8_t kViewMenuKeys = 5;
inline constexpr uint8_t kViewMenuQuit = 6;
inline constexpr uint8_t kViewMenuSettings = 7;

}  // namespace tavro

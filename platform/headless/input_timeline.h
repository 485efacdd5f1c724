#pragma once

// The input timeline a headless run replays: a text file, one event a line, `#` starting a comment:
//
//   <ms> key NAME down|up      NAME: Return Space Escape Shift Control Capital Left Up Right Down
//                                    Numpad0 ... Numpad9, 0 ... 9, A ... Z
//   <ms> caps on|off           the Caps Lock toggle state
//   <ms> move X Y              the pointer, in client coordinates of the main window
//   <ms> lbutton down|up
//   <ms> rbutton down|up
//   <ms> activate 0|1          the application loses or gains the activation
//   <ms> type TEXT             UTF-8 text for the focused window (the rest of the line)
//   <ms> dump FILE             write the main window's picture now (.bmp or .png; the rest of the line)
//   <ms> close                 the player closes the main window
//   <ms> pad BUTTON down|up    a gamepad button: a b x y lb rb start back dpup dpdown dpleft dpright
//   <ms> pad axis leftx|lefty VALUE   the left stick, -32768 ... 32767 (negative: left, up)
//
// The times are milliseconds of engine time and never decrease. A `#` anywhere starts a comment, so a
// typed text or a file name cannot hold one; blanks at the end of a line are dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace tavro::platform {

enum class TimelineKind : uint8_t {
    kKey,       // code: virtual key, on: down
    kCaps,      // on: Caps Lock on
    kWheel,     // on: turned up (away from the player)
    kMove,      // x, y: client position
    kButton,    // code: 0 left, 1 right; on: down
    kActivate,  // on: active
    kType,      // text: system code page bytes
    kDump,      // text: file name
    kClose,
    kPadButton,  // code: PadButton; on: down
    kPadAxis,    // code: PadAxis; x: value
};

struct TimelineEvent {
    uint32_t ms = 0;
    TimelineKind kind = TimelineKind::kClose;
    int32_t code = 0;
    bool on = false;
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
    bool operator==(const TimelineEvent&) const = default;
};

struct TimelineError {
    int line = 0;  // 1-based
    std::string reason;
};

struct ParsedTimeline {
    std::vector<TimelineEvent> events;
    std::optional<TimelineError> error;  // set when a line could not be read; events are then incomplete
};

ParsedTimeline ParseTimeline(std::string_view text);

// The gamepad button of a name of the timeline.
std::optional<PadButton> TimelinePadButton(std::string_view name);

// The virtual-key code of a key name of the timeline.
std::optional<int> TimelineKeyCode(std::string_view name);

}  // namespace tavro::platform

/*
 * Turns the text of an input timeline into a list of events, or into the number of the first bad
 * line and the reason it was refused. ParseTimeline cuts the text into lines, drops comments and
 * blanks, reads the time and hands the rest to ParseEvent, which picks the kind by the first word
 * and checks the arguments. The helpers pass views into the caller's text, so nothing is copied
 * until an event or an error message needs a string of its own. No state outlives a call.
 */
#include "platform/headless/input_timeline.h"

#include <array>
#include <charconv>
#include <utility>

#include "platform/host/cp932.h"
#include "platform/types.h"

namespace tavro::platform {

namespace {

// Holds '\r' so that lines ending in CR LF read the same as lines ending in LF; '\n' is absent
// because the lines are already split there.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view TrimRight(std::string_view s) {
    std::size_t end = s.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view TrimLeft(std::string_view s) {
    std::size_t start = s.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// Splits off the first blank-separated word; `rest` keeps what follows, without leading blanks.
std::string_view NextWord(std::string_view& rest) {
    // With "key Return down" this returns "key" and leaves "Return down". When nothing but blanks
    // is left, both the word and `rest` come out empty, which callers use to detect a missing
    // word.
    rest = TrimLeft(rest);
    std::size_t end = rest.find_first_of(kBlanks);
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : TrimLeft(rest.substr(end));
    return word;
}

// Takes its view by value, so the caller's own `rest` still holds the unsplit text afterwards; the
// `type` and `dump` events depend on that.
std::vector<std::string_view> Words(std::string_view rest) {
    std::vector<std::string_view> words;
    while (!(rest = TrimLeft(rest)).empty()) words.push_back(NextWord(rest));
    return words;
}

// The whole word has to be the number: "12a" stops early and is refused, as is a leading '+'. A
// value outside T is refused too, so the choice of T is the range check: 40000 fails as int16_t,
// and a minus sign fails for an unsigned T.
template <typename T>
std::optional<T> ParseNumber(std::string_view word) {
    T value{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The result has three outcomes, so callers test the optional before its value: a present `false`
// means the off word, while nullopt means neither word matched. Case matters.
std::optional<bool> ParseState(std::string_view word, std::string_view onWord, std::string_view offWord) {
    if (word == onWord) return true;
    if (word == offWord) return false;
    return std::nullopt;
}

// Only `s` is folded to lower case, so `suffix` must be given in lower case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

// Either `event` is set, or `reason` says why the line was refused; ParseTimeline adds the line
// number.
struct LineResult {
    std::optional<TimelineEvent> event;
    std::string reason;
};

LineResult Fail(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

// Reads what follows the time on a line.
LineResult ParseEvent(uint32_t ms, std::string_view rest) {
    TimelineEvent e;
    e.ms = ms;
    std::string_view name = NextWord(rest);
    if (name.empty()) return Fail("an event is missing after the time");
    std::vector<std::string_view> args = Words(rest);
    auto argCount = [&](std::size_t n) { return args.size() == n; };

    if (name == "key") {
        e.kind = TimelineKind::kKey;
        if (!argCount(2)) return Fail("expected: key NAME down|up");
        // The count was checked above, so indexing `args` is in range from here on. The check is
        // for an exact number, which also refuses surplus words.
        auto code = TimelineKeyCode(args[0]);
        if (!code) return Fail("unknown key '" + std::string(args[0]) + "'");
        auto down = ParseState(args[1], "down", "up");
        if (!down) return Fail("expected: key NAME down|up");
        e.code = *code;
        e.on = *down;
    } else if (name == "wheel") {
        e.kind = TimelineKind::kWheel;
        // The count is tested first, so `args[0]` is read only when it exists; a wrong count and a
        // wrong word end in the same message.
        auto up = argCount(1) ? ParseState(args[0], "up", "down") : std::nullopt;
        if (!up) return Fail("expected: wheel up|down");
        e.on = *up;
    } else if (name == "caps") {
        e.kind = TimelineKind::kCaps;
        auto on = argCount(1) ? ParseState(args[0], "on", "off") : std::nullopt;
        if (!on) return Fail("expected: caps on|off");
        e.on = *on;
    } else if (name == "move") {
        e.kind = TimelineKind::kMove;
        // Pointer positions travel in 16-bit halves of a message parameter.
        auto x = argCount(2) ? ParseNumber<int16_t>(args[0]) : std::nullopt;
        auto y = argCount(2) ? ParseNumber<int16_t>(args[1]) : std::nullopt;
        if (!x || !y) return Fail("expected: move X Y (whole numbers from -32768 to 32767)");
        e.x = *x;
        e.y = *y;
    } else if (name == "lbutton" || name == "rbutton") {
        e.kind = TimelineKind::kButton;
        auto down = argCount(1) ? ParseState(args[0], "down", "up") : std::nullopt;
        if (!down) return Fail("expected: " + std::string(name) + " down|up");
        e.code = name == "lbutton" ? 0 : 1;
        e.on = *down;
    } else if (name == "activate") {
        e.kind = TimelineKind::kActivate;
        auto on = argCount(1) ? ParseState(args[0], "1", "0") : std::nullopt;
        if (!on) return Fail("expected: activate 0|1");
        e.on = *on;
    } else if (name == "type") {
        e.kind = TimelineKind::kType;
        // Uses `rest` rather than `args` so that blanks between words survive: "type a  b" keeps
        // both spaces. Blanks before the text were dropped by NextWord and those at the end by
        // ParseTimeline.
        if (rest.empty()) return Fail("expected: type TEXT");
        // Converting here makes text without a code page 932 form an error of its line, reported
        // before any event is replayed.
        auto cp932 = host::Utf8ToCp932(rest);
        if (!cp932) return Fail("the text cannot be typed in the system code page");
        e.text = std::move(*cp932);
    } else if (name == "dump") {
        e.kind = TimelineKind::kDump;
        // An empty `rest` is shorter than either suffix and fails here as well. The name is the
        // whole rest of the line, so "shot 1.PNG" is accepted with its blank.
        if (!EndsWithNoCase(rest, ".bmp") && !EndsWithNoCase(rest, ".png")) {
            return Fail("expected: dump FILE (a .bmp or .png file)");
        }
        e.text = std::string(rest);
    } else if (name == "pad" && !args.empty() && args[0] == "axis") {
        // This branch has to come before the general `pad` one, which would look up "axis" as a
        // button name.
        e.kind = TimelineKind::kPadAxis;
        const char* expected = "expected: pad axis leftx|lefty VALUE (from -32768 to 32767)";
        if (!argCount(3) || (args[1] != "leftx" && args[1] != "lefty")) return Fail(expected);
        auto value = ParseNumber<int16_t>(args[2]);
        if (!value) return Fail(expected);
        // `code` carries the axis and `x` its value; `y` stays 0 for either axis.
        e.code = static_cast<int32_t>(args[1] == "leftx" ? PadAxis::kLeftX : PadAxis::kLeftY);
        e.x = *value;
    } else if (name == "pad") {
        e.kind = TimelineKind::kPadButton;
        const char* expected = "expected: pad BUTTON down|up or pad axis leftx|lefty VALUE";
        if (!argCount(2)) return Fail(expected);
        auto button = TimelinePadButton(args[0]);
        if (!button) return Fail("unknown pad button '" + std::string(args[0]) + "'");
        auto down = ParseState(args[1], "down", "up");
        if (!down) return Fail(expected);
        e.code = static_cast<int32_t>(*button);
        e.on = *down;
    } else if (name == "close") {
        e.kind = TimelineKind::kClose;
        if (!argCount(0)) return Fail("expected: close");
    } else {
        return Fail("unknown event '" + std::string(name) + "'");
    }
    return {std::move(e), {}};
}

}  // namespace

// The position of a name in the array becomes the enum value, so "x" at index 2 gives the
// PadButton of value 2. A change to the order of PadButton needs the same change here.
std::optional<PadButton> TimelinePadButton(std::string_view name) {
    // In the order of PadButton.
    static constexpr std::array<std::string_view, kPadButtonCount> kNames = {
        "a", "b", "x", "y", "lb", "rb", "start", "back", "dpup", "dpdown", "dpleft", "dpright"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i]) return static_cast<PadButton>(i);
    }
    return std::nullopt;
}

// Names are matched with their case, first against the table, then by the patterns below it.
std::optional<int> TimelineKeyCode(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, int>, 14> kNamed = {{
        {"Return", VK_RETURN},
        {"Space", VK_SPACE},
        {"Escape", VK_ESCAPE},
        {"Shift", VK_SHIFT},
        {"Control", VK_CONTROL},
        {"Capital", VK_CAPITAL},
        {"Left", VK_LEFT},
        {"Up", VK_UP},
        {"Right", VK_RIGHT},
        {"Down", VK_DOWN},
        {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},
        {"Tab", VK_TAB},
        {"Delete", VK_DELETE},
    }};
    for (const auto& [keyName, code] : kNamed) {
        if (name == keyName) return code;
    }
    // Six letters and one digit make the length of 7, so "Numpad12" does not match; "Numpad7"
    // gives VK_NUMPAD0 + 7.
    if (name.size() == 7 && name.starts_with("Numpad") && name[6] >= '0' && name[6] <= '9') {
        return VK_NUMPAD0 + (name[6] - '0');
    }
    // F1 ... F12.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        // "F12" reads as 12 and gives VK_F1 + 11. The test for '0' refuses "F01", which would
        // otherwise read as 1. A bare "F" is too short to get here and is taken as the letter
        // below.
        if (auto n = ParseNumber<int>(name.substr(1)); n && *n >= 1 && *n <= 12 && name[1] != '0')
            return VK_F1 + (*n - 1);
    }
    // The virtual-key codes of digits and letters equal the ASCII codes of '0' to '9' and 'A' to
    // 'Z', so the character is returned as it is. Lower-case letters have to be refused, since
    // their ASCII values are the codes of other keys.
    if (name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return name[0];
    }
    return std::nullopt;
}

ParsedTimeline ParseTimeline(std::string_view text) {
    ParsedTimeline result;
    uint32_t lastMs = 0;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so that an error names the line as
        // an editor shows it.
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' leaves `text` empty, which ends the loop after that line is
        // handled.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // The comment is cut before trimming, so the blanks in front of a '#' go too: "100 type hi
        // # note" becomes "100 type hi".
        line = TrimRight(line.substr(0, line.find('#')));
        std::string_view rest = TrimLeft(line);
        if (rest.empty()) continue;

        std::string_view msWord = NextWord(rest);
        auto ms = ParseNumber<uint32_t>(msWord);
        if (!ms) {
            result.error = TimelineError{
                lineNumber, "expected a time in milliseconds, found '" + std::string(msWord) + "'"};
            return result;
        }
        // Equal times are allowed, and such events keep their order in the file. `lastMs` starts
        // at 0, so the first event may have any time.
        if (*ms < lastMs) {
            result.error = TimelineError{lineNumber, "the time " + std::to_string(*ms) +
                                                         " is before the time of an earlier line (" +
                                                         std::to_string(lastMs) + ")"};
            return result;
        }
        LineResult parsed = ParseEvent(*ms, rest);
        // The first bad line ends the parse; events of the lines before it stay in the result
        // beside the error.
        if (!parsed.event) {
            result.error = TimelineError{lineNumber, std::move(parsed.reason)};
            return result;
        }
        lastMs = *ms;
        result.events.push_back(std::move(*parsed.event));
    }
    return result;
}

}  // namespace tavro::platform

/*
 * Turns the text of a cue sheet into a list of files and a list of tracks, in one pass over the
 * lines. A line is cut into words, and its first word, upper-cased, picks the branch that handles
 * it. The state is the sheet built so far: a TRACK joins the latest FILE and an INDEX changes the
 * latest track, so the order of the lines carries meaning. The first error ends the reading with
 * the number of its line, and no partial sheet is returned.
 */
#include "platform/host/cue_sheet.h"

#include <charconv>

#include "platform/host/quoted_words.h"

namespace tavro::host {

namespace {

// A CD holds at most 99 tracks and 100 minutes.
constexpr int kMostTracks = 99;
constexpr uint32_t kMostFrames = 100u * 60u * 75u;
constexpr std::size_t kLongestLine = 4096;

// Changes the letters a to z alone, whatever the locale, and works on a copy, so that a message
// can still show a word as the sheet spells it.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The whole text has to be digits: from_chars stops at the first other character, and the test of
// end then refuses what is left. "07" gives 7, while "", "-1", "7a" and a number too big for 32
// bits give nullopt, as does one above most.
std::optional<uint32_t> Number(std::string_view text, uint32_t most) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > most)
        return std::nullopt;
    return value;
}

// mm:ss:ff in frames.
std::optional<uint32_t> Time(std::string_view text) {
    // 02:30:15 gives (2 * 60 + 30) * 75 + 15 = 11265 frames. A third colon ends up in the last
    // part, which Number refuses.
    const std::size_t first = text.find(':');
    // A missing first colon is handed on as npos, so the one test below covers both colons.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto m = Number(text.substr(0, first), 99);
    const auto s = Number(text.substr(first + 1, second - first - 1), 59);
    const auto f = Number(text.substr(second + 1), 74);
    if (!m || !s || !f) return std::nullopt;
    return (*m * 60 + *s) * 75 + *f;
}

}  // namespace

std::optional<CueSheet> ReadCueSheet(std::string_view text, std::string* why) {
    CueSheet sheet;
    int lineNumber = 0;
    // Takes lineNumber by reference, so the message names the line being read at the time of the
    // call. why may be null.
    const auto fail = [&](const std::string& what) -> std::optional<CueSheet> {
        if (why) *why = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    // A byte-order mark some editors put first.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Where the indexes of the current file have got to, so that they only go forward.
    uint32_t fileFrames = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may have no newline: substr then took all the rest, and text is emptied so
        // that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kLongestLine) return fail("the line is longer than a cue sheet's line can be");
        const std::optional<std::vector<std::string>> words = SplitQuotedWords(line);
        if (!words) return fail("a quoted name is not closed");
        if (words->empty()) continue;
        const std::string keyword = Upper((*words)[0]);
        if (keyword == "FILE") {
            if (words->size() != 3) return fail("FILE needs a name and a type");
            const std::string type = Upper((*words)[2]);
            CueFile file;
            file.name = (*words)[1];
            if (file.name.empty()) return fail("FILE names no file");
            if (type == "BINARY" || type == "MOTOROLA") {
                file.bigEndian = type == "MOTOROLA";
            } else if (type == "WAVE" || type == "MP3" || type == "AIFF" || type == "FLAC" || type == "OGG") {
                file.binary = false;
            } else {
                return fail("the file type " + (*words)[2] +
                            " is not one of BINARY, MOTOROLA, WAVE, MP3, AIFF");
            }
            sheet.files.push_back(std::move(file));
            // Times count from the start of each file, so the next INDEX may begin at 0 again.
            fileFrames = 0;
        } else if (keyword == "TRACK") {
            if (sheet.files.empty()) return fail("TRACK comes before any FILE");
            if (words->size() != 3) return fail("TRACK needs a number and a mode");
            const auto number = Number((*words)[1], kMostTracks);
            if (!number || *number == 0) return fail("the track number " + (*words)[1] + " is not 1 to 99");
            // 0 means that no track has been read: the first may carry any number from 1 to 99.
            const int expected = sheet.tracks.empty() ? 0 : sheet.tracks.back().number + 1;
            if (expected != 0 && static_cast<int>(*number) != expected)
                return fail("track " + (*words)[1] + " is out of order (track " + std::to_string(expected) +
                            " was to come)");
            // A track is known to be complete when the next one starts; the last has no successor
            // and is checked after the loop.
            if (!sheet.tracks.empty() && !sheet.tracks.back().hasIndex1)
                return fail("track " + std::to_string(sheet.tracks.back().number) + " has no INDEX 01");
            const std::string mode = Upper((*words)[2]);
            CueTrack track;
            track.number = static_cast<int>(*number);
            // The latest FILE for now: an INDEX 01 after a further FILE moves the track there.
            track.file = sheet.files.size() - 1;
            if (mode == "AUDIO") {
                track.audio = true;
                track.sectorSize = 2352;
            } else if (mode == "MODE1/2048") {
                track.sectorSize = 2048;
            } else if (mode == "MODE1/2352" || mode == "MODE2/2352") {
                track.sectorSize = 2352;
            } else if (mode == "MODE2/2336") {
                track.sectorSize = 2336;
            } else if (mode == "CDG") {
                track.audio = true;
                track.sectorSize = 2448;
            } else {
                return fail("the track mode " + (*words)[2] + " is not known");
            }
            sheet.tracks.push_back(track);
        } else if (keyword == "INDEX") {
            if (sheet.tracks.empty()) return fail("INDEX comes before any TRACK");
            if (words->size() != 3) return fail("INDEX needs a number and a time");
            const auto number = Number((*words)[1], 99);
            const auto frames = Time((*words)[2]);
            if (!number) return fail("the index number " + (*words)[1] + " is not 0 to 99");
            if (!frames || *frames > kMostFrames) return fail("the time " + (*words)[2] + " is not mm:ss:ff");
            CueTrack& track = sheet.tracks.back();
            if (track.file != sheet.files.size() - 1) {
                // A FILE between a track's INDEX 00 and its INDEX 01 (a ripper's "gaps appended" layout):
                // the pregap stays with the file before, the track is in the new one.
                if (*number != 1)
                    return fail("the index of track " + std::to_string(track.number) + " is in another FILE");
                track.file = sheet.files.size() - 1;
                // index0 was counted from the start of the file before and would mean another
                // place in the new one.
                track.index0.reset();
            }
            // An equal time passes. OpenDiscImage subtracts the index1 of neighbouring tracks in a
            // file as unsigned numbers, which would wrap round if they could go down.
            if (*frames < fileFrames)
                return fail("the index goes back to " + (*words)[2] + ", before the one above it");
            fileFrames = *frames;
            // An index of 2 or more has passed the same checks and moved fileFrames on, but is not
            // kept.
            if (*number == 0) {
                track.index0 = *frames;
            } else if (*number == 1) {
                if (track.hasIndex1)
                    return fail("track " + std::to_string(track.number) + " has two INDEX 01");
                track.index1 = *frames;
                track.hasIndex1 = true;
            }
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            // Silence the image does not hold: nothing to read.
            if (words->size() != 2 || !Time((*words)[1])) return fail(keyword + " needs a time mm:ss:ff");
        } else if (keyword == "REM" || keyword == "TITLE" || keyword == "PERFORMER" ||
                   keyword == "SONGWRITER" || keyword == "CATALOG" || keyword == "ISRC" ||
                   keyword == "FLAGS" || keyword == "CDTEXTFILE" || keyword == "ARRANGER" ||
                   keyword == "COMPOSER" || keyword == "MESSAGE" || keyword == "DISC_ID" ||
                   keyword == "GENRE" || keyword == "TOC_INFO1" || keyword == "TOC_INFO2" ||
                   keyword == "UPC_EAN" || keyword == "SIZE_INFO") {
            continue;
        } else {
            return fail("the word " + (*words)[0] + " is no cue sheet command");
        }
    }
    ++lineNumber;
    if (sheet.tracks.empty()) return fail("the sheet names no track");
    if (!sheet.tracks.back().hasIndex1)
        return fail("track " + std::to_string(sheet.tracks.back().number) + " has no INDEX 01");
    return sheet;
}

}  // namespace tavro::host

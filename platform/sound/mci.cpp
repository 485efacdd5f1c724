/*
 * Splits a command text into words, checks the verb, finds the device by its alias and hands the
 * words to the method for that verb, which returns an error number and drives the output. At most
 * one sequencer and one CD are open at a time, each with its own play state. The end of a play is
 * noticed in Poll, not in Send, so the caller has to keep polling; NextEventMs tells it when the
 * next poll is due. Times are 32-bit tick counts passed in by the caller, which may wrap and are
 * therefore compared by subtraction.
 */
#include "platform/sound/mci.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "platform/host/quoted_words.h"

namespace tavro::platform::sound {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// "5" or "5:0:0:0" in the track, minute, second, frame format: the track; a plain number otherwise.
std::optional<uint32_t> Number(std::string_view text, bool firstPartOnly) {
    if (firstPartOnly) text = text.substr(0, text.find(':'));
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or blank for an unsigned value and reports overflow, and the end
    // check refuses a tail, so "-1", "5x" and "4294967296" all fail.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool IsMidiName(std::string_view name) {
    const std::string lower = Lower(name);
    return lower.ends_with(".mid") || lower.ends_with(".midi") || lower.ends_with(".rmi");
}

}  // namespace

std::optional<std::vector<std::string>> SplitMciWords(std::string_view command) {
    return host::SplitQuotedWords(command);
}

Mci::Mci(AudioOutput& output, MciNoticeSink& sink,
         std::function<std::optional<std::filesystem::path>(std::string_view)> findFile,
         std::filesystem::path cdDirectory)
    : output_(output), sink_(sink), findFile_(std::move(findFile)), cdDirectory_(std::move(cdDirectory)) {
    sequencer_.source = Source::kMusic;
    cd_.source = Source::kCd;
}

// Matches open devices only, so a closed device's alias is free again. Aliases are stored in lower
// case, so lowering the name is enough.
Mci::Device* Mci::Find(std::string_view name) {
    const std::string lower = Lower(name);
    for (Device* d : {&sequencer_, &cd_}) {
        if (d->open && d->alias == lower) return d;
    }
    return nullptr;
}

uint32_t Mci::Send(std::string_view command, std::string* reply, WindowId callback, uint32_t nowMs) {
    if (reply) reply->clear();
    const std::optional<std::vector<std::string>> parsed = SplitMciWords(command);
    if (!parsed) return kMciErrNoClosingQuote;
    const std::vector<std::string>& words = *parsed;
    if (words.empty()) return kMciErrMissingCommandString;
    const std::string verb = Lower(words[0]);
    // The verb is judged before a device name is asked for: "jump" alone is an unrecognized
    // command, "play" alone lacks its device name.
    if (verb != "open" && verb != "close" && verb != "play" && verb != "stop" && verb != "set" &&
        verb != "status") {
        return kMciErrUnrecognizedCommand;
    }
    if (words.size() < 2) return kMciErrMissingDeviceName;
    if (verb == "open") return Open(words, nowMs);
    if (verb == "close" && Lower(words[1]) == "all") {
        CloseAll();
        return kMciOk;
    }
    Device* device = Find(words[1]);
    // A status query of the CD needs no open device, as the system opens it for the one question.
    if (!device && verb == "status" && Lower(words[1]) == "cdaudio")
        return Status(nullptr, true, words, reply, nowMs);
    if (!device) return kMciErrInvalidDeviceName;
    if (verb == "close") {
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string flag = Lower(words[i]);
            if (flag != "notify" && flag != "wait") return kMciErrUnrecognizedKeyword;
        }
        Close(*device);
        return kMciOk;
    }
    if (verb == "play") return Play(*device, words, callback, nowMs);
    if (verb == "stop") {
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string flag = Lower(words[i]);
            if (flag != "notify" && flag != "wait") return kMciErrUnrecognizedKeyword;
        }
        return Stop(*device);
    }
    if (verb == "set") return Set(*device, words);
    return Status(device, device == &cd_, words, reply, nowMs);
}

// Reads the flags first, then takes the CD or the sequencer branch. A device's fields are set only
// once nothing can refuse the open any more, so a file that fails to load leaves the sequencer
// closed.
uint32_t Mci::Open(const std::vector<std::string>& words, uint32_t nowMs) {
    const std::string& name = words[1];
    std::optional<std::string> type;
    std::optional<std::string> alias;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string word = Lower(words[i]);
        if ((word == "type" || word == "alias") && i + 1 < words.size()) {
            (word == "type" ? type : alias) = Lower(words[++i]);
        } else if (word == "type" || word == "alias") {
            return kMciErrMissingParameter;
        } else if (word != "shareable" && word != "notify" && word != "wait") {
            return kMciErrUnrecognizedKeyword;
        }
    }
    const bool cd = Lower(name) == "cdaudio" || type == "cdaudio";
    if (alias && Find(*alias)) return kMciErrDuplicateAlias;
    if (cd) {
        if (cd_.open) return kMciErrDeviceOpen;
        cd_ = Device{};
        cd_.source = Source::kCd;
        cd_.open = true;
        cd_.id = nextId_++;
        cd_.alias = alias.value_or("cdaudio");
        // A CD starts in msf, in which Play refuses from and to: the format must be set to tmsf
        // before a track is chosen by number.
        cd_.timeFormat = "msf";
        Tracks(nowMs, true);
        return kMciOk;
    }
    // A type, when given, decides alone: "tune.dat type sequencer" passes this check and "tune.mid
    // type waveaudio" does not. The ending counts only without one.
    if (type ? *type != "sequencer" : !IsMidiName(name)) return kMciErrExtensionNotFound;
    if (!alias && Find(name)) return kMciErrDuplicateAlias;
    // One sequencer, as there is one MIDI output to play through.
    if (sequencer_.open) return kMciErrDeviceOpen;
    const std::optional<std::filesystem::path> file = findFile_(name);
    if (!file) {
        std::fprintf(stderr, "tavro: the music file %s is not there; the music is silent\n", name.c_str());
        return kMciErrFileNotFound;
    }
    if (!output_.Load(Source::kMusic, *file)) return kMciErrInvalidFile;
    sequencer_ = Device{};
    sequencer_.source = Source::kMusic;
    sequencer_.open = true;
    sequencer_.id = nextId_++;
    sequencer_.alias = Lower(alias.value_or(name));
    sequencer_.timeFormat = "milliseconds";
    return kMciOk;
}

// Checks the words against the device and its time format, and only then starts the output. With a
// CD in tmsf, "play cd from 3 to 4" loads the file of track 3, while "from 3 to 3" is out of
// range. A CD play without from begins at track 1.
uint32_t Mci::Play(Device& device, const std::vector<std::string>& words, WindowId callback, uint32_t nowMs) {
    const bool tmsf = device.timeFormat == "tmsf";
    std::optional<uint32_t> from;
    std::optional<uint32_t> to;
    bool notify = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string word = Lower(words[i]);
        if (word == "from" || word == "to") {
            if (i + 1 >= words.size()) return kMciErrMissingParameter;
            const std::optional<uint32_t> value = Number(words[++i], tmsf);
            if (!value) return kMciErrBadInteger;
            (word == "from" ? from : to) = value;
        } else if (word == "notify") {
            notify = true;
        } else if (word == "wait") {
            // The engine never waits for a play; the stand-in cannot hold its only thread.
            return kMciErrUnsupportedFunction;
        } else {
            return kMciErrUnrecognizedKeyword;
        }
    }
    if (device.source == Source::kMusic) {
        // A piece always plays from its start.
        if ((from && *from != 0) || to) return kMciErrUnsupportedFunction;
    } else {
        if (!tmsf && (from || to)) return kMciErrUnsupportedFunction;
        const uint32_t track = from.value_or(1);
        if (to && *to <= track) return kMciErrOutOfRange;
        const CdTracks& tracks = Tracks(nowMs);
        if (tracks.empty()) return kMciErrDeviceNotReady;
        // Numbers above 99 never reach the cast to int, which could turn a huge one negative.
        const std::optional<std::filesystem::path> file =
            track <= 99 ? tracks.Track(static_cast<int>(track)) : std::nullopt;
        if (!file) return kMciErrOutOfRange;
        if (!output_.Load(Source::kCd, *file)) return kMciErrInvalidFile;
    }
    // A new request for notice replaces the one before, which is not told.
    if (device.playing) output_.Stop(device.source);
    output_.Play(device.source, nowMs);
    device.playing = true;
    device.playStartMs = nowMs;
    device.ended = false;
    // Set even without notify: a plain play also drops the earlier request, with no notice for it.
    device.notifyPending = notify;
    device.notifyWindow = notify ? callback : 0;
    return kMciOk;
}

// Succeeds on an idle device too, and then posts nothing. Once Deliver has posted the successful
// notice the request is cleared, so a later stop adds no aborted one.
uint32_t Mci::Stop(Device& device) {
    if (device.playing) output_.Stop(device.source);
    device.playing = false;
    device.ended = false;
    if (device.notifyPending) {
        device.notifyPending = false;
        sink_.PostNotice(device.notifyWindow, kMciNotifyAborted, device.id);
    }
    return kMciOk;
}

// The order matters: Stop may post an aborted notice, and WithdrawNotices has to come after it to
// take that back too. Both use the id, so the record is cleared last.
void Mci::Close(Device& device) {
    Stop(device);
    output_.Unload(device.source);
    sink_.WithdrawNotices(device.id);
    // A fresh Device has the music source, so the CD must get its own back after the reset.
    const Source source = device.source;
    device = Device{};
    device.source = source;
}

void Mci::CloseAll() {
    if (sequencer_.open) Close(sequencer_);
    if (cd_.open) Close(cd_);
}

// Wants exactly five words, as in "set cd time format tmsf". A refused command leaves the format
// as it was.
uint32_t Mci::Set(Device& device, const std::vector<std::string>& words) {
    if (words.size() < 3) return kMciErrMissingParameter;
    if (Lower(words[2]) != "time") return kMciErrUnsupportedFunction;
    if (words.size() < 5 || Lower(words[3]) != "format") return kMciErrMissingParameter;
    if (words.size() > 5) return kMciErrExtraCharacters;
    std::string format = Lower(words[4]);
    if (format == "ms") format = "milliseconds";
    const bool known = device.source == Source::kCd
                           ? format == "tmsf" || format == "msf" || format == "milliseconds"
                           : format == "milliseconds";
    if (!known) return kMciErrBadTimeFormat;
    device.timeFormat = format;
    return kMciOk;
}

// The CD answers from the tracks found, the sequencer mostly from fixed values; only mode looks at
// the device. A null device, a CD asked about without being open, counts as not playing.
uint32_t Mci::Status(Device* device, bool cd, const std::vector<std::string>& words, std::string* reply,
                     uint32_t nowMs) {
    std::string item;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string word = Lower(words[i]);
        if (word == "wait" || word == "notify") continue;
        if (!item.empty()) item += ' ';
        item += word;
    }
    if (item.empty()) return kMciErrMissingParameter;
    std::string answer;
    if (cd) {
        const CdTracks& tracks = Tracks(nowMs);
        if (item == "media present" || item == "ready") {
            answer = tracks.empty() ? "false" : "true";
        } else if (item == "number of tracks") {
            // The highest track number, not the count: files for tracks 2, 3 and 5 give 5.
            answer = std::to_string(tracks.LastTrack());
        } else if (item == "mode") {
            answer = tracks.empty() ? "not ready" : device && device->playing ? "playing" : "stopped";
        } else {
            return kMciErrUnrecognizedKeyword;
        }
    } else {
        if (item == "media present" || item == "ready") {
            answer = "true";
        } else if (item == "number of tracks") {
            answer = "1";
        } else if (item == "mode") {
            answer = device && device->playing ? "playing" : "stopped";
        } else {
            return kMciErrUnrecognizedKeyword;
        }
    }
    if (reply) *reply = answer;
    return kMciOk;
}

// Keeps the last scan until it is too old or a fresh one is asked for. The reference returned is
// to that kept scan, so the next rescan changes what it shows.
const CdTracks& Mci::Tracks(uint32_t nowMs, bool fresh) {
    // Unsigned subtraction gives the right age across a wrap: seen at 0xFFFFFF00 and asked at
    // 0x100 makes 512 ms, still recent enough.
    if (fresh || !tracks_ || nowMs - tracksSeenMs_ >= kCdRescanMs) {
        tracks_ = CdTracks::Find(cdDirectory_);
        tracksSeenMs_ = nowMs;
        // Said once for each set of tracks found, not at every look.
        if (verbose_ && (!toldTracks_ || *toldTracks_ != *tracks_)) {
            toldTracks_ = tracks_;
            std::error_code ec;
            if (tracks_->empty()) {
                std::fprintf(stderr, "tavro: no ripped CD tracks in %s or its CD, cdda or music folder\n",
                             std::filesystem::absolute(cdDirectory_, ec).lexically_normal().string().c_str());
            } else {
                std::fprintf(
                    stderr, "tavro: the CD's tracks are in %s:\n%s",
                    std::filesystem::absolute(tracks_->folder(), ec).lexically_normal().string().c_str(),
                    tracks_->Table().c_str());
            }
        }
    }
    return *tracks_;
}

// Turns an ended play into its notice. The end is remembered in ended, since it may come before
// kShortestPlayMs has passed: a play begun at 1000 and found ended at 1020 is held, and the first
// poll from 1100 on posts it.
void Mci::Deliver(Device& device, uint32_t nowMs) {
    if (!device.playing) return;
    if (!device.ended && output_.TakeEnded(device.source, nowMs)) device.ended = true;
    if (!device.ended || nowMs - device.playStartMs < kShortestPlayMs) return;
    device.playing = false;
    device.ended = false;
    if (device.notifyPending) {
        device.notifyPending = false;
        sink_.PostNotice(device.notifyWindow, kMciNotifySuccessful, device.id);
    }
}

void Mci::Poll(uint32_t nowMs) {
    Deliver(sequencer_, nowMs);
    Deliver(cd_, nowMs);
}

// Gives the earlier of the devices' due times, each being the later of the play's end and its
// shortest length. For a play begun at 1000, an end at 1020 is due at 1100, an end at 5000 at
// 5000. A play whose end the output cannot tell adds nothing.
std::optional<uint32_t> Mci::NextEventMs(uint32_t nowMs) const {
    std::optional<uint32_t> next;
    for (const Device* d : {&sequencer_, &cd_}) {
        if (!d->playing) continue;
        std::optional<uint32_t> at;
        const uint32_t earliest = d->playStartMs + kShortestPlayMs;
        if (d->ended) {
            at = earliest;
        } else if (std::optional<uint32_t> ends = output_.EndsAt(d->source)) {
            // Tick counts wrap: compare the distances from now.
            at = static_cast<int32_t>(*ends - earliest) > 0 ? *ends : earliest;
        }
        if (!at) continue;
        if (static_cast<int32_t>(*at - nowMs) < 0) at = nowMs;
        if (!next || static_cast<int32_t>(*at - *next) < 0) next = at;
    }
    return next;
}

}  // namespace tavro::platform::sound

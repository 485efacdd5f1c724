#pragma once

// The stand-in for the system's media control string interface. The engine sends the system's own
// command texts; this reads them as the system does (words without regard to case, any number of
// blanks between them, "quoted names" for names with blanks) and drives an AudioOutput:
//
//   open NAME type sequencer alias ALIAS     a MIDI piece (a .mid or .rmi NAME needs no type)
//   open cdaudio [alias ALIAS]               the CD: the ripped tracks of the CD-track directory (or of
//                                            its CD, cdda or music folder)
//   play DEVICE [from N] [to M] [notify]     the sequencer from 0 only; the CD from track N (time format
//                                            tmsf) to the start of track M: track N whole
//   stop DEVICE, close DEVICE, close all
//   set DEVICE time format tmsf|msf|milliseconds|ms
//   status DEVICE media present|mode|number of tracks|ready
//
// Anything else is answered with the system's error number, never carried out. "notify" asks for the
// media notification to the window given with the command when the play ends (successful), or when a
// stop ends it first (aborted). A new play that asks again replaces the earlier request without a notice
// of its own, and closing a device withdraws the notices it had posted that were not taken yet: the
// engine starts its piece again at every notice, so either would start a play that asks for yet another.
//
// A piece or track reports its end no sooner than kShortestPlayMs after its play began, so that one of
// no length cannot fill the message queue with notices and keep the script from running.
//
// The CD-track directory is looked at when the CD is opened and again when what was seen is older than
// kCdRescanMs: tracks a player copies in count within a second, and the five disc checks of every repeat
// do not read the directory five times.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/audio_output.h"
#include "platform/sound/cd_tracks.h"
#include "platform/types.h"

namespace tavro::platform::sound {

// Error numbers, as the system gives them.
inline constexpr uint32_t kMciOk = 0;
inline constexpr uint32_t kMciErrInvalidDeviceId = 257;
inline constexpr uint32_t kMciErrUnrecognizedKeyword = 259;
inline constexpr uint32_t kMciErrUnrecognizedCommand = 261;
inline constexpr uint32_t kMciErrInvalidDeviceName = 263;
inline constexpr uint32_t kMciErrDeviceOpen = 265;
inline constexpr uint32_t kMciErrDeviceNotReady = 276;
inline constexpr uint32_t kMciErrMissingCommandString = 267;
inline constexpr uint32_t kMciErrBadInteger = 270;
inline constexpr uint32_t kMciErrMissingParameter = 273;
inline constexpr uint32_t kMciErrUnsupportedFunction = 274;
inline constexpr uint32_t kMciErrFileNotFound = 275;
inline constexpr uint32_t kMciErrExtensionNotFound = 281;
inline constexpr uint32_t kMciErrOutOfRange = 282;
inline constexpr uint32_t kMciErrDuplicateAlias = 289;
inline constexpr uint32_t kMciErrBadTimeFormat = 293;
inline constexpr uint32_t kMciErrNoClosingQuote = 294;
inline constexpr uint32_t kMciErrInvalidFile = 296;
inline constexpr uint32_t kMciErrMissingDeviceName = 292;
inline constexpr uint32_t kMciErrExtraCharacters = 305;

// The word parameter of the media notification message.
inline constexpr uint32_t kMciNotifySuccessful = 0x0001;
inline constexpr uint32_t kMciNotifySuperseded = 0x0002;
inline constexpr uint32_t kMciNotifyAborted = 0x0004;
inline constexpr uint32_t kMciNotifyFailure = 0x0008;

inline constexpr uint32_t kShortestPlayMs = 100;
inline constexpr uint32_t kCdRescanMs = 1000;

// Where the notices go: the back end's message queue.
class MciNoticeSink {
  public:
    virtual ~MciNoticeSink() = default;
    // MM_MCINOTIFY to `window` with `status` as the word and the device id as the long parameter.
    virtual void PostNotice(WindowId window, uint32_t status, uint32_t deviceId) = 0;
    // Takes back the device's notices that are still waiting in the queue.
    virtual void WithdrawNotices(uint32_t deviceId) = 0;
};

// The words of a command text; nullopt for a quote that is not closed.
std::optional<std::vector<std::string>> SplitMciWords(std::string_view command);

class Mci {
  public:
    // `findFile` finds a name as the engine gives it (relative to the current directory, without regard to
    // case); `cdDirectory` holds the ripped tracks.
    Mci(AudioOutput& output, MciNoticeSink& sink,
        std::function<std::optional<std::filesystem::path>(std::string_view)> findFile,
        std::filesystem::path cdDirectory);

    // Carries out one command text. Returns 0 or an error number; `reply` (when given) gets the answer of a
    // status query, and is emptied otherwise.
    uint32_t Send(std::string_view command, std::string* reply, WindowId callback, uint32_t nowMs);
    // Posts the notices of plays that have ended by `nowMs`.
    void Poll(uint32_t nowMs);
    // The tick count of the next notice Poll will post, when it is known beforehand.
    std::optional<uint32_t> NextEventMs(uint32_t nowMs) const;
    // With `verbose`, which file plays for which track is said on stderr when the CD is first looked at
    // (and again if the tracks change).
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    // True while a piece or a track plays.
    bool Playing() const { return sequencer_.playing || cd_.playing; }
    // Stops and closes everything (the program ends).
    void CloseAll();

  private:
    struct Device {
        bool open = false;
        uint32_t id = 0;
        std::string alias;  // in lower case
        Source source = Source::kMusic;
        bool playing = false;
        uint32_t playStartMs = 0;
        bool ended = false;  // the play came to its end; the notice waits for kShortestPlayMs
        WindowId notifyWindow = 0;
        bool notifyPending = false;
        std::string timeFormat;  // "milliseconds", "msf", "tmsf"
    };

    Device* Find(std::string_view name);
    uint32_t Open(const std::vector<std::string>& words, uint32_t nowMs);
    uint32_t Play(Device& device, const std::vector<std::string>& words, WindowId callback, uint32_t nowMs);
    uint32_t Stop(Device& device);
    void Close(Device& device);
    uint32_t Set(Device& device, const std::vector<std::string>& words);
    uint32_t Status(Device* device, bool cd, const std::vector<std::string>& words, std::string* reply,
                    uint32_t nowMs);
    void Deliver(Device& device, uint32_t nowMs);
    const CdTracks& Tracks(uint32_t nowMs, bool fresh = false);

    AudioOutput& output_;
    MciNoticeSink& sink_;
    std::function<std::optional<std::filesystem::path>(std::string_view)> findFile_;
    std::filesystem::path cdDirectory_;
    Device sequencer_;
    Device cd_;
    uint32_t nextId_ = 1;
    std::optional<CdTracks> tracks_;
    uint32_t tracksSeenMs_ = 0;
    bool verbose_ = false;
    std::optional<CdTracks> toldTracks_;
};

}  // namespace tavro::platform::sound

// The readers of MIDI lengths and wave files, the CD-track names and the media control stand-in's
// answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scoped_env.h"
#include "platform/sound/cd_tracks.h"
#include "platform/sound/mci.h"
#include "platform/sound/midi_length.h"
#include "platform/sound/player_settings.h"
#include "platform/sound/simulated_audio.h"
#include "platform/sound/sound_font.h"
#include "platform/sound/wave_file.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace s = platform::sound;

// Makes a view of the string's bytes without copying them. When a test passes a temporary string,
// the view holds only until the end of that full expression, so it must go straight into the
// reader and not be kept.
std::span<const uint8_t> Span(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// ---- MIDI lengths ----

TEST(MidiLength, TempoMapOfEveryTrackCounts) {
    // Each case states its expected length in microseconds, and the comparison is exact, so
    // rounding in the reader would show here.
    struct Case {
        const char* what;
        std::string file;
        uint64_t microseconds;
    };
    // Lengths are ticks divided by the division, times the tempo in force. In the second case 96
    // ticks at 500000 give half a second and the next 96 at 1000000 a whole one. In format 1 the
    // first 100 ticks take 1 s at the first track's tempo, then 400 ticks at 250000 a quarter note
    // take another. The running-status events carry no status byte of their own, and 100 + 100 +
    // 300 ticks at division 500 make 500 ms.
    const Case cases[] = {
        {"default tempo: 500 ticks of 1 ms", MidiPiece(500), 500000},
        {"tempo halved after a quarter note",
         MidiFile(0, 96, {{Tempo(0, 500000), Tempo(96, 1000000), EndOfTrack(96)}}), 1500000},
        // Format 1: the tempo track is short, the notes go on; a tempo change in the second track counts too.
        {"format 1, tempo in two tracks",
         MidiFile(1, 100,
                  {{Tempo(0, 1000000), EndOfTrack(0)},
                   {NoteOn(0, 60), Tempo(100, 250000), NoteOff(400, 60), EndOfTrack()}}),
         1000000 + 1000000},
        {"format 2: tracks one after another", MidiFile(2, 500, {{EndOfTrack(500)}, {EndOfTrack(250)}}),
         750000},
        // 25 frames of 40 ticks: 1000 ticks a second.
        {"time-code division", MidiFile(0, static_cast<uint16_t>((256 - 25) << 8 | 40), {{EndOfTrack(2500)}}),
         2500000},
        {"running status",
         MidiFile(0, 500, {{NoteOn(0, 60), {100, {62, 100}}, {100, {60, 0}}, EndOfTrack(300)}}), 500000},
        {"no events but the end", MidiFile(1, 96, {{EndOfTrack()}, {EndOfTrack()}}), 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto length = s::ReadMidiLength(Span(c.file), &why);
        // An assertion and not an expectation, because the next line dereferences the optional. A
        // failure ends the test, with the reader's reason in the message.
        ASSERT_TRUE(length) << c.what << ": " << why;
        EXPECT_EQ(length->microseconds, c.microseconds) << c.what;
    }
}

TEST(MidiLength, BrokenFilesAreRefusedOrEndWhereTheDamageBegins) {
    const std::string good = MidiPiece(1000);
    std::string divisionZero = good;
    // Bytes 12 and 13 end the 14-byte header chunk and hold the division. Lengths are divided by
    // it, so a zero has to be refused before the arithmetic.
    divisionZero[12] = divisionZero[13] = 0;
    // The first 14 bytes are the header chunk alone, so the file announces a track that does not
    // follow.
    std::string noTracks = good.substr(0, 14);
    std::string hugeChunk = good;
    // The track chunk starts at byte 14 with four letters of name, so byte 18 is the highest byte
    // of its big-endian length.
    hugeChunk[18] = '\x7F';  // the track's length reaches far past the end
    std::string endless = MidiFile(0, 500, {{NoteOn(100, 60)}});
    // In a variable-length number a set high bit says that another byte follows, and 0xFF has it
    // set each time.
    endless += std::string(1000, '\xFF');  // a delta that never ends
    endless[21] = static_cast<char>(endless.size() - 22);
    // Damage in the header or the lack of a track gives no length, while damage inside a track
    // still gives one. The string with zero bytes needs its length of 12 spelled out, or it would
    // end after RIFF.
    for (const auto& [what, file, ok] : std::vector<std::tuple<const char*, std::string, bool>>{
             {"empty", "", false},
             {"division 0", divisionZero, false},
             {"no tracks", noTracks, false},
             {"not MIDI", std::string("RIFF\0\0\0\0WAVE", 12), false},
             {"huge chunk length", hugeChunk, true},
             {"truncated", good.substr(0, good.size() - 4), true},
             {"endless delta", endless, true},
         }) {
        const auto length = s::ReadMidiLength(Span(file));
        EXPECT_EQ(length.has_value(), ok) << what;
        if (length) {
            // The intact piece lasts 1000 ticks of 1 ms, so a damaged copy may come out shorter
            // but never longer. The exact value is left open.
            EXPECT_LE(length->microseconds, 1000000u) << what;
        }
    }
    // A delta of the largest size at every event stays within a day.
    std::vector<MidiEvent> huge(200, MidiEvent{0x0FFFFFFF, {0x90, 60, 0}});
    const auto longest = s::ReadMidiLength(Span(MidiFile(0, 1, {huge})));
    ASSERT_TRUE(longest);
    // Equality, not just an upper bound: an overlong file is still accepted and gets exactly the
    // limit as its length.
    EXPECT_EQ(longest->microseconds, s::kMaxMidiMicroseconds);
}

TEST(MidiLength, RiffMidiIsReadThroughItsDataChunk) {
    const std::string smf = MidiPiece(250);
    std::string riff = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of RMID, 4 of data, 4 for the data length,
    // then the MIDI file, hence 12 more than the file's own size.
    PutLe(riff, static_cast<uint32_t>(12 + smf.size()), 4);
    riff += "RMIDdata";
    PutLe(riff, static_cast<uint32_t>(smf.size()), 4);
    riff += smf;
    const auto length = s::ReadMidiLength(Span(riff));
    ASSERT_TRUE(length);
    EXPECT_EQ(length->microseconds, 250000u);
}

// ---- Waves ----

TEST(WaveFile, FormatsAndLengths) {
    // 11025 frames at 22050 a second are half a second. Frames are counted once for both channels,
    // so stereo does not double the length.
    const auto wave = s::ReadWave(Span(WaveFileBytes(22050, 2, 11025)));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->sampleRate, 22050u);
    EXPECT_EQ(wave->frames(), 11025u);
    EXPECT_EQ(wave->Milliseconds(), 500u);
    // Data cut short: the whole frames that are there.
    std::string cut = WaveFileBytes(8000, 2, 100);
    // A stereo frame takes 4 bytes here, so 100 frames are 400 bytes. With 3 gone, 397 remain,
    // which hold 99 whole frames and one byte that is dropped.
    cut.resize(cut.size() - 3);
    const auto partial = s::ReadWave(Span(cut));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->frames(), 99u);
}

TEST(WaveFile, BadFilesAreRefused) {
    const std::string good = WaveFileBytes(8000, 1, 80);
    // Overwrites bytes from the given offset in a fresh copy, so each patched case differs from
    // the good file in one header field: format length at 16, format tag at 20, channels at 22,
    // rate at 24, frame size at 32, data length at 40. Values are little-endian.
    auto patched = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        std::string copy = good;
        for (uint8_t b : bytes) copy[at++] = static_cast<char>(b);
        return copy;
    };
    // Cutting at 30 ends inside the format chunk, which fills bytes 20 to 35. Cutting at 36 keeps
    // it whole but leaves nothing after it. An overlong format chunk is refused, unlike an
    // overlong data chunk, which is tested below.
    for (const auto& [what, file] : std::vector<std::pair<const char*, std::string>>{
             {"empty", ""},
             {"not RIFF", "RIFX" + good.substr(4)},
             {"zero rate", patched(24, {0, 0, 0, 0})},
             {"no channels", patched(22, {0, 0})},
             {"frame size wrong", patched(32, {3, 0})},
             {"ADPCM", patched(20, {2, 0})},
             {"format chunk cut", good.substr(0, 30)},
             {"no data chunk", good.substr(0, 36)},
             {"huge format chunk", patched(16, {0xFF, 0xFF, 0xFF, 0x7F})},
         }) {
        EXPECT_FALSE(s::ReadWave(Span(file))) << what;
    }
    // A huge data length reaches the end of the file.
    const auto huge = s::ReadWave(Span(patched(40, {0xFF, 0xFF, 0xFF, 0xFF})));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->frames(), 80u);
}

// ---- CD tracks ----

TEST(CdTracks, RippersNamesAndThePlaylist) {
    // As rippers name their files: cdparanoia, EAC and CUETools, foobar2000, the media players.
    for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
             {"track3.ogg", 3},
             {"TRACK03.FLAC", 3},
             {"track_3.mp3", 3},
             {"Track_12.wav", 12},
             {"track03.cdda.wav", 3},
             {"Track 03.wav", 3},
             {"Track 7.opus", 7},
             {"03.wav", 3},
             {"3.ogg", 3},
             {"03 - Title.flac", 3},
             {"12-Ending Theme.mp3", 12},
             {"05_battle.OGG", 5},
             {"09.Finale.opus", 9},
             {"Track 04 - Opening.flac", 4},
         }) {
        // The result is an optional compared with a plain number, so a name that yields no track
        // number fails the comparison as well.
        EXPECT_EQ(s::TrackNumberOfName(name), number) << name;
    }
    // Refused are a word without a number, three digits, track zero, digits that run straight into
    // letters as in 2nd or track3b, a number behind some other word, and endings that are not
    // taken as audio. The ending .cdda counts only with an audio ending after it.
    for (const char* name :
         {"track.ogg", "track123.ogg", "track3.txt", "tracks3.ogg", "track0.wav", "00.wav", "123.flac",
          "2nd theme.ogg", "track3b.wav", "se00012.wav", "03.mid", "Title 03.flac", "track03.cdda"}) {
        EXPECT_FALSE(s::TrackNumberOfName(name)) << name;
    }
    TempDir dir;
    WriteFile(dir / "track02.ogg", "x");
    WriteFile(dir / "Track_05.WAV", "x");
    WriteFile(dir / "song.flac", "x");
    // The line number is the track number, so the two blank lines count and SONG.flac is track 3.
    // Both the playlist's own name and the names in it are matched without regard to case.
    WriteFile(dir / "PlayList.TXT", "\r\n\nSONG.flac\r\nmissing.ogg\n");
    const s::CdTracks tracks = s::CdTracks::Scan(dir.path());
    EXPECT_EQ(tracks.Track(2), dir / "track02.ogg");
    EXPECT_EQ(tracks.Track(3), dir / "song.flac");  // line 3 of the playlist
    EXPECT_FALSE(tracks.Track(4));
    EXPECT_EQ(tracks.Track(5), dir / "Track_05.WAV");
    // The last track is the highest number found, here 5, although tracks 1 and 4 are absent.
    EXPECT_EQ(tracks.LastTrack(), 5);
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(s::CdTracks::Scan(dir / "nowhere").empty());
}

TEST(CdTracks, TheRipIsTheFirstFolderWithTracksAndItsTableNamesEachFile) {
    TempDir game;
    // A file that is no track must not make the game folder count as the rip.
    WriteFile(game / "begin.dsd", "x");
    // Nothing in the game folder itself; an empty CD folder; the tracks in the music folder.
    std::filesystem::create_directories(game / "cd");
    std::filesystem::create_directories(game / "Music");
    WriteFile(game / "Music" / "02 - Theme.flac", "x");
    WriteFile(game / "Music" / "Track 10.wav", "x");
    const s::CdTracks found = s::CdTracks::Find(game.path());
    EXPECT_EQ(found.Track(2), game / "Music" / "02 - Theme.flac");
    EXPECT_EQ(found.folder(), game / "Music");
    // The table runs in order of track number, with the number set right in four columns, two
    // spaces, the file's name and a line feed after each row.
    EXPECT_EQ(found.Table(), "   2  02 - Theme.flac\n  10  Track 10.wav\n");
    // Tracks in the game folder come first; the folders are not mixed.
    WriteFile(game / "track01.cdda.wav", "x");
    const s::CdTracks top = s::CdTracks::Find(game.path());
    EXPECT_EQ(top.Track(1), game / "track01.cdda.wav");
    EXPECT_FALSE(top.Track(2));
    EXPECT_TRUE(s::CdTracks::Find(game / "nowhere").empty());
}

// ---- The media control stand-in ----

class MciTest : public ::testing::Test, public s::MciNoticeSink {
  protected:
    MciTest()
        : mci(
              audio, *this,
              [this](std::string_view name) -> std::optional<std::filesystem::path> {
                  // Answering nothing for an absent file is what lets a test reach the
                  // file-not-found error.
                  auto path = dir / std::string(name);
                  if (!std::filesystem::exists(path)) return std::nullopt;
                  return path;
              },
              dir.path()) {}

    // Notices are only recorded, in the order they come, so that tests can check their number,
    // window, status and device.
    void PostNotice(platform::WindowId window, uint32_t status, uint32_t deviceId) override {
        notices.push_back({window, status, deviceId});
    }
    void WithdrawNotices(uint32_t deviceId) override { withdrawn.push_back(deviceId); }

    // Sends from window 7, the number the tests expect back in notices. The time in milliseconds
    // is an argument, so tests move the clock without waiting. The reply may be left out when only
    // the result code matters.
    uint32_t Send(std::string_view command, uint32_t now = 0, std::string* reply = nullptr) {
        return mci.Send(command, reply, 7, now);
    }

    struct Notice {
        platform::WindowId window;
        uint32_t status;
        uint32_t device;
    };
    TempDir dir;
    s::SimulatedAudio audio;
    s::Mci mci;
    std::vector<Notice> notices;
    std::vector<uint32_t> withdrawn;
};

TEST_F(MciTest, TextsAreReadAsTheSystemReadsThem) {
    WriteFile(dir / "a.mid", MidiPiece(1000));
    WriteFile(dir / "Track01.wav", WaveOfMs(300));
    struct Case {
        const char* command;
        uint32_t result;
    };
    const Case cases[] = {
        {"", s::kMciErrMissingCommandString},
        {"   ", s::kMciErrMissingCommandString},
        {"dance music", s::kMciErrUnrecognizedCommand},
        {"play", s::kMciErrMissingDeviceName},
        {"play music from 0 notify", s::kMciErrInvalidDeviceName},
        {"open missing.mid type sequencer alias music", s::kMciErrFileNotFound},
        {"open a.wav", s::kMciErrExtensionNotFound},
        {"open \"a.mid type sequencer", s::kMciErrNoClosingQuote},
        {"OPEN a.mid TYPE Sequencer ALIAS Music", s::kMciOk},
        {"open a.mid type sequencer alias music", s::kMciErrDuplicateAlias},
        {"play music from 10", s::kMciErrUnsupportedFunction},
        {"play music wait", s::kMciErrUnsupportedFunction},
        {"play music loudly", s::kMciErrUnrecognizedKeyword},
        {"set music time format tmsf", s::kMciErrBadTimeFormat},
        {"play   music   from 0   notify", s::kMciOk},
        {"status music mode", s::kMciOk},
        {"open CDAudio", s::kMciOk},
        {"open cdaudio", s::kMciErrDeviceOpen},
        {"set  CDAudio time format tmsf", s::kMciOk},
        {"set CDAudio door open", s::kMciErrUnsupportedFunction},
        {"play CDAudio from 1 to 1 notify", s::kMciErrOutOfRange},
        {"play CDAudio from 2 to 3 notify", s::kMciErrOutOfRange},
        {"play CDAudio from x", s::kMciErrBadInteger},
        {"play CDAudio from 1 to 2 notify", s::kMciOk},
        {"status CDAudio colour", s::kMciErrUnrecognizedKeyword},
        {"stop CDAudio", s::kMciOk},
        {"close CDAudio", s::kMciOk},
        {"stop CDAudio", s::kMciErrInvalidDeviceName},
        {"close all", s::kMciOk},
    };
    for (const Case& c : cases) EXPECT_EQ(Send(c.command), c.result) << c.command;
}

TEST_F(MciTest, StatusAnswersAndTheDiscWithoutTracks) {
    std::string reply;
    // The status is answered before the device has been opened. This first look at time 0 also
    // starts the age of what was seen.
    EXPECT_EQ(Send("status CDAudio media present", 0, &reply), s::kMciOk);
    EXPECT_EQ(reply, "false");
    ASSERT_EQ(Send("open CDAudio"), s::kMciOk);
    // Opening the drive succeeds without a disc; only playing needs tracks.
    EXPECT_EQ(Send("play CDAudio"), s::kMciErrDeviceNotReady);
    WriteFile(dir / "track04.wav", WaveOfMs(100));
    // The directory is looked at again once what was seen is a second old.
    EXPECT_EQ(Send("status CDAudio media present", s::kCdRescanMs - 1, &reply), s::kMciOk);
    EXPECT_EQ(reply, "false");
    // The question one millisecond earlier must not have renewed the age of the old result, or
    // this one would still answer false.
    EXPECT_EQ(Send("status CDAudio media present", s::kCdRescanMs, &reply), s::kMciOk);
    EXPECT_EQ(reply, "true");
    EXPECT_EQ(Send("status cdaudio number of tracks", s::kCdRescanMs, &reply), s::kMciOk);
    // The count is the highest track number, not the number of files: track04.wav alone gives 4.
    EXPECT_EQ(reply, "4");
}

TEST_F(MciTest, NoticesAtTheEndOnAStopAndNoneForAReplacedRequest) {
    WriteFile(dir / "a.mid", MidiPiece(1000));
    ASSERT_EQ(Send("open a.mid type sequencer alias music"), s::kMciOk);
    ASSERT_EQ(Send("play music from 0 notify", 100), s::kMciOk);
    // The next event is a point in time, not a delay: started at 100 and lasting 1000 ms, the
    // piece ends at 1100.
    EXPECT_EQ(mci.NextEventMs(100), 1100u);
    mci.Poll(1099);
    EXPECT_TRUE(notices.empty());
    mci.Poll(1100);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, 7u);
    EXPECT_EQ(notices[0].status, s::kMciNotifySuccessful);
    // Asking again while a request waits replaces it without a notice; a stop aborts the new one.
    ASSERT_EQ(Send("play music from 0 notify", 1200), s::kMciOk);
    // The play of 1200 would run until 2200, so this one replaces it while it still waits.
    ASSERT_EQ(Send("play music from 0 notify", 1300), s::kMciOk);
    EXPECT_EQ(notices.size(), 1u);
    ASSERT_EQ(Send("stop music"), s::kMciOk);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].status, s::kMciNotifyAborted);
    // Closing takes back what the device posted.
    const uint32_t device = notices[1].device;
    ASSERT_EQ(Send("close music"), s::kMciOk);
    EXPECT_EQ(withdrawn, std::vector<uint32_t>{device});
    // The replaced and the stopped play would have ended at 2200 and 2300. Polling well past both
    // shows that neither leaves a late notice.
    mci.Poll(5000);
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(MciTest, APlayOfNoLengthEndsNoSoonerThanTheShortestPlay) {
    WriteFile(dir / "empty.mid", MidiFile(0, 96, {{EndOfTrack()}}));
    ASSERT_EQ(Send("open empty.mid type sequencer alias music"), s::kMciOk);
    ASSERT_EQ(Send("play music from 0 notify", 50), s::kMciOk);
    mci.Poll(50);
    // Neither a poll at the very start nor one a millisecond before the shortest play is over may
    // bring the notice.
    mci.Poll(50 + s::kShortestPlayMs - 1);
    EXPECT_TRUE(notices.empty());
    // The end is reckoned from the start at 50, not from the 60 at which it is asked for.
    EXPECT_EQ(mci.NextEventMs(60), 50 + s::kShortestPlayMs);
    mci.Poll(50 + s::kShortestPlayMs);
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// ---- SoundFonts and the player's settings ----

TEST(SoundFont, FoundInItsOrder) {
    TempDir dir;
    // The files hold just four letters, so the search is tested on their names and order and not
    // on usable instruments.
    for (const char* name : {"option.sf2", "env.sf2", "setting.sf2", "packaged1.sf2", "packaged2.sf2"})
        WriteFile(dir / name, "sfbk");
    std::filesystem::create_directories(dir / "folder");
    WriteFile(dir / "folder" / "b.sf3", "sfbk");
    // Written after b.sf3 yet expected first: a folder's fonts are taken by name, not in the order
    // in which they were made, and the ending may be in capitals.
    WriteFile(dir / "folder" / "a.SF2", "sfbk");
    WriteFile(dir / "folder" / "readme.txt", "");
    // The first entry does not exist, so the search has to go on to packaged1.sf2 and stop there.
    const std::vector<std::filesystem::path> packaged = {dir / "missing.sf2", dir / "packaged1.sf2",
                                                         dir / "packaged2.sf2"};
    const std::vector<std::filesystem::path> folders = {dir / "nowhere", dir / "folder"};
    const std::string option = (dir / "option.sf2").string();
    const std::string setting = (dir / "setting.sf2").string();
    {
        // The variable stands between the two: it gives way to the option but wins over the saved
        // setting.
        ScopedEnv env("TAVRO_SOUND_FONT", (dir / "env.sf2").string());
        EXPECT_EQ(s::FindSoundFont(option, setting, packaged, folders), dir / "option.sf2");
        EXPECT_EQ(s::FindSoundFont("", setting, packaged, folders), dir / "env.sf2");
        // One that cannot be read is passed over.
        EXPECT_EQ(s::FindSoundFont((dir / "gone.sf2").string(), setting, packaged, folders), dir / "env.sf2");
    }
    // Removes the variable for the rest of the test, so that a value from the tester's own
    // environment cannot win over the setting.
    ScopedEnv noEnv("TAVRO_SOUND_FONT", std::nullopt);
    EXPECT_EQ(s::FindSoundFont("", setting, packaged, folders), dir / "setting.sf2");
    EXPECT_EQ(s::FindSoundFont("", "", packaged, folders), dir / "packaged1.sf2");
    EXPECT_EQ(s::FindSoundFont("", "", {}, folders), dir / "folder" / "a.SF2");
    EXPECT_FALSE(s::FindSoundFont("", "", {}, {dir / "nowhere"}));
    // The packaged list starts with the small TimGM6mb.
    EXPECT_EQ(s::PackagedSoundFonts().front().filename(), "TimGM6mb.sf2");
}

TEST(PlayerSettings, KeptWithTheOtherLinesOfTheFile) {
    TempDir dir;
    // The folder tavro does not exist yet, so the first save has to create it.
    const std::filesystem::path file = dir / "tavro" / "tavro.ini";
    const s::LoadedSettings none = s::LoadPlayerSettings(file);
    EXPECT_EQ(none.settings, s::PlayerSettings{});
    EXPECT_TRUE(none.read.empty());
    // A missing file is the ordinary first start: defaults, no keys read and no problem reported.
    EXPECT_EQ(none.problem, "");
    s::PlayerSettings settings;
    settings.musicVolume = 40;
    // Zero is a valid volume and must come back as zero, not be taken for a missing value.
    settings.cdVolume = 0;
    settings.effectsMuted = true;
    settings.muteInBackground = true;
    ASSERT_TRUE(s::SavePlayerSettings(file, settings));
    const s::LoadedSettings back = s::LoadPlayerSettings(file);
    EXPECT_EQ(back.settings, settings);
    // Saving writes a line for each known setting, including those still at their defaults, so the
    // load finds them all.
    EXPECT_EQ(back.read.size(), s::kSettings.size());
    // A file edited by hand, with a comment, a foreign section and CRLF line ends. Changing one
    // volume must leave the rest in place.
    WriteFile(file, "; mine\r\n[Sound]\r\nSoundFont=/a/b.sf2\r\nMusicVolume=60\r\n[Other]\r\nx=1\r\n");
    s::PlayerSettings read = s::LoadPlayerSettings(file).settings;
    EXPECT_EQ(read.musicVolume, 60);
    EXPECT_EQ(read.soundFont, "/a/b.sf2");
    read.musicVolume = 70;
    ASSERT_TRUE(s::SavePlayerSettings(file, read));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("; mine\r\n"), std::string::npos);
    EXPECT_NE(text.find("SoundFont=/a/b.sf2"), std::string::npos);
    EXPECT_NE(text.find("MusicVolume=70"), std::string::npos);
    // The CRLF inside the foreign section shows that its line ends survive the save.
    EXPECT_NE(text.find("[Other]\r\nx=1"), std::string::npos);
    // The settings file is the engine's own, in the configuration folder.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(s::PlayerSettingsFile(), dir / "tavro" / "tavro.ini");
}

// What cannot be read keeps its default and is named; what can is kept.
TEST(PlayerSettings, WhatCannotBeReadKeepsItsDefault) {
    struct Case {
        std::string content;
        int musicVolume;
        int effectsVolume;
        std::string problem;  // a part of it
        bool damaged;
    };
    // A bad number falls back to the default of 100 and is not clamped: -3 gives 100, where
    // clamping would give 0. A number with trailing text, as in 20 %, is refused whole. In the two
    // damaged files even the good line MusicVolume=20 is ignored, one for its control bytes and
    // the other for its 2 MiB of semicolons.
    const std::vector<Case> cases = {
        {"[Sound]\nMusicVolume=250\nEffectsVolume=30\n", 100, 30, "MusicVolume=250 is not from 0 to 100",
         false},
        {"[Sound]\nMusicVolume=-3\nEffectsVolume=x\n", 100, 100, "EffectsVolume=x", false},
        {"[Sound]\nMusicVolume=20\nLoudness=9\n", 20, 100, "unknown key Loudness", false},
        {"[Sound]\nMusicVolume=20 %\n", 100, 100, "MusicVolume=20 %", false},
        {"[Sound]\nMusicVolume=20\n" + std::string("\0\x01\x02", 3), 100, 100, "not text", true},
        {"[Sound]\nMusicVolume=20\n" + std::string(2 << 20, ';'), 100, 100, "longer", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        TempDir dir;
        const std::filesystem::path file = dir / "tavro.ini";
        WriteFile(file, c.content);
        const s::LoadedSettings loaded = s::LoadPlayerSettings(file);
        EXPECT_EQ(loaded.settings.musicVolume, c.musicVolume);
        EXPECT_EQ(loaded.settings.effectsVolume, c.effectsVolume);
        // The problem text is searched for a part, since it may name more than one line, as when
        // both volumes are bad.
        EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
        EXPECT_EQ(loaded.damaged, c.damaged);
        // What is not a settings file is never written over.
        EXPECT_EQ(s::SavePlayerSettings(file, loaded.settings), !c.damaged);
        if (c.damaged) {
            EXPECT_EQ(ReadFile(file), c.content);
        }
    }
}

TEST(PlayerSettings, ALinkIsNotWrittenThrough) {
    TempDir dir;
    const std::filesystem::path elsewhere = dir / "elsewhere.ini";
    WriteFile(elsewhere, "[Sound]\nMusicVolume=20\n");
    std::filesystem::create_symlink(elsewhere, dir / "tavro.ini");
    // The default music volume is 100, so a write that followed the link would change the 20 in
    // the target. The save must report failure instead.
    EXPECT_FALSE(s::SavePlayerSettings(dir / "tavro.ini", s::PlayerSettings{}));
    EXPECT_EQ(ReadFile(elsewhere), "[Sound]\nMusicVolume=20\n");
}

}  // namespace
}  // namespace tavro::test

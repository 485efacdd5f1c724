// Disc images: the cue sheet reader, the images it describes (with what is wrong with broken ones said
// and nothing read past them), and the ISO 9660 data track unpacked as a game folder. The ISO images are
// made with genisoimage.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/cue_sheet.h"
#include "platform/host/disc_image.h"
#include "support/sound_files.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

TEST(CueSheet, ReadsTheLayoutsRippersWrite) {
    // One BIN for the whole disc, with pregaps.
    std::string why;
    // The sheet opens with a UTF-8 byte order mark, ends its lines in CR LF, carries a REM line
    // and has a quoted name with spaces and brackets. The reader must get past all of these before
    // the tracks can come out right.
    auto one = host::ReadCueSheet(
        "\xEF\xBB\xBFREM made by a ripper\r\nFILE \"Game (Disc 1).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 10:00:00\r\n"
        "    INDEX 01 10:02:00\r\n",
        &why);
    ASSERT_TRUE(one) << why;
    ASSERT_EQ(one->files.size(), 1u);
    EXPECT_EQ(one->files[0].name, "Game (Disc 1).bin");
    ASSERT_EQ(one->tracks.size(), 2u);
    EXPECT_FALSE(one->tracks[0].audio);
    EXPECT_EQ(one->tracks[0].sectorSize, 2352u);
    EXPECT_TRUE(one->tracks[1].audio);
    // Times are mm:ss:ff with 75 frames to the second, so 10:00:00 is 45000 frames and 10:02:00 is
    // 45150. The PREGAP of two seconds is silence that is not in the file, so it must not shift
    // either index.
    EXPECT_EQ(one->tracks[1].index0, (10u * 60u) * 75u);
    EXPECT_EQ(one->tracks[1].index1, (10u * 60u + 2u) * 75u);
    // One file per track, WAVE files, a FILE between a track's INDEX 00 and INDEX 01.
    auto split = host::ReadCueSheet(
        "FILE \"data.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nFILE \"02.wav\" WAVE\n"
        "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 00 03:00:00\nFILE \"03.flac\" WAVE\n"
        "INDEX 01 00:00:00\n",
        &why);
    ASSERT_TRUE(split) << why;
    ASSERT_EQ(split->tracks.size(), 3u);
    EXPECT_EQ(split->tracks[0].sectorSize, 2048u);
    EXPECT_FALSE(split->files[1].binary);
    // Track 3 is announced while 02.wav is the current file, but its INDEX 01 follows the next
    // FILE line. The track therefore belongs to file 2, counted from 0, and its INDEX 00 is
    // dropped because 03:00:00 is a position in the file before.
    EXPECT_EQ(split->tracks[2].file, 2u);
    EXPECT_FALSE(split->tracks[2].index0);
}

TEST(CueSheet, RefusesWhatIsWrongWithTheLine) {
    struct Case {
        const char* sheet;
        const char* says;
    };
    const Case cases[] = {
        {"", "names no track"},
        {"TRACK 01 AUDIO\n", "line 1: TRACK comes before any FILE"},
        {"FILE \"a.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
         "line 4: track 01 is out of order"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", "out of order"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nTRACK 02 AUDIO\n", "line 3: track 1 has no INDEX 01"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         ""},  // zero-length tracks are a matter of the file, not of the sheet
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
         "line 5: the index goes back"},
        {"FILE \"a.bin BINARY\n", "line 1: a quoted name is not closed"},
        {"FILE \"a.bin\" ZIP\n", "the file type ZIP"},
        {"FILE \"a.bin\" BINARY\nTRACK 100 AUDIO\n", "not 1 to 99"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "not mm:ss:ff"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 MODE9/1\n", "mode MODE9/1 is not known"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPLAY LOUDLY\n", "no cue sheet command"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto sheet = host::ReadCueSheet(c.sheet, &why);
        // The empty text needs a branch of its own: find("") succeeds on any string, so the checks
        // below could not tell acceptance from refusal.
        if (*c.says == '\0') {
            EXPECT_TRUE(sheet) << c.sheet << why;
            continue;
        }
        EXPECT_FALSE(sheet) << c.sheet;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.sheet << " said: " << why;
    }
}

// Filler of whole sectors, with no disc structure inside. Tests that use it are about sizes and
// positions, not contents.
std::string Sectors(std::size_t count, std::size_t size, char fill = '\x10') {
    return std::string(count * size, fill);
}

TEST(DiscImage, BrokenImagesAreRefusedNamingTheImageAndWhatIsWrong) {
    TempDir dir;
    // The sizes matter to the cases below: audio.bin is 10 * 2352 = 23520 bytes, and cut.bin has 3
    // bytes more, so it is no whole number of sectors. small.iso has 3 sectors, while the volume
    // descriptors of ISO 9660 begin at sector 16.
    WriteFile(dir / "data.bin", Sectors(20, 2352));
    WriteFile(dir / "audio.bin", Sectors(10, 2352));
    WriteFile(dir / "cut.bin", Sectors(10, 2352) + "xyz");
    WriteFile(dir / "empty.cue", "");
    WriteFile(dir / "empty.iso", "");
    WriteFile(dir / "small.iso", Sectors(3, 2048));
    struct Case {
        const char* name;
        const char* sheet;
        const char* says;
    };
    // Index times turn into bytes as frames times 2352. In atend.cue frame 10 gives 23520, exactly
    // the size of audio.bin, so nothing is left for track 2; in past.cue frame 40 gives 94080,
    // which already cuts track 1 short. A null sheet means that the test writes no file for the
    // case: the empty ones exist already, and none.cue must stay absent.
    const Case cases[] = {
        {"missing.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "names the file gone.bin, which is not in"},
        {"order.cue",
         "FILE \"audio.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:00:05\n",
         "out of order"},
        {"atend.cue",
         "FILE \"audio.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n",
         "track 2 begins at byte 23520, at or past the end of audio.bin"},
        {"past.cue",
         "FILE \"audio.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:40\n",
         "audio.bin is cut short: track 1 and the next need 94080 bytes, the file holds 23520"},
        {"cut.cue", "FILE \"cut.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "ends in the middle of a sector"},
        {"datalater.cue", "FILE \"data.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:02\n",
         "does not begin its file"},
        {"outside.cue", "FILE \"../data.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", ""},
        {"empty.cue", nullptr, "it is empty (0 bytes)"},
        {"empty.iso", nullptr, "it is empty (0 bytes)"},
        {"small.iso", nullptr, "too few for an ISO 9660 file system"},
        {"none.cue", nullptr, "it is not there"},
    };
    for (const Case& c : cases) {
        if (c.sheet) WriteFile(dir / c.name, c.sheet);
        std::string why;
        const auto image = host::OpenDiscImage(dir / c.name, &why);
        if (*c.says == '\0') {
            // A name with folders in it is looked for in the sheet's own folder.
            ASSERT_TRUE(image) << why;
            EXPECT_EQ(image->audio.at(0).file, dir / "data.bin");
            continue;
        }
        EXPECT_FALSE(image) << c.name;
        // The full path has to lead the message, also when the fault was found in the sheet, as
        // for order.cue.
        EXPECT_NE(why.find("the disc image " + (dir / c.name).string() + ": "), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << " said: " << why;
    }
}

// The shell's own lookup answers with status 0 when the program is on the path. Tests that need it
// are skipped otherwise, not failed.
bool HaveGenisoimage() {
    return std::system("command -v genisoimage >/dev/null 2>&1") == 0;
}

// The quotes keep paths with spaces in one piece. The function returns void because ASSERT_EQ
// demands it, and a failure there leaves only this helper: the calling test is marked failed but
// runs on.
void MakeIso(const fs::path& folder, const fs::path& iso, const char* options = "") {
    const std::string command = std::string("genisoimage -quiet ") + options + " -o '" + iso.string() +
                                "' '" + folder.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(DiscImage, AnIsoDataTrackAndARawAudioTrackAreUnpackedOnce) {
    if (!HaveGenisoimage()) GTEST_SKIP() << "genisoimage missing";
    TempDir dir;
    fs::create_directories(dir / "disc" / "Sub");
    WriteFile(dir / "disc" / "BEGIN.DSD", "script");
    WriteFile(dir / "disc" / "Sub" / "LIB0.LST", std::string(5000, 'x'));
    MakeIso(dir / "disc", dir / "data.iso");
    // A second of raw CD audio: samples 1, 2, 3, ... as 16-bit words.
    std::string audio;
    // Low byte first, with the top bit masked off, so the values run from 0 to 32767 and start
    // over. For example i = 300 gives the bytes 0x2C and 0x01. The 88200 samples make 176400
    // bytes, which is exactly 75 sectors of 2352.
    for (int i = 0; i < 44100 * 2; ++i)
        audio += std::string{static_cast<char>(i & 0xFF), static_cast<char>(i >> 8 & 0x7F)};
    audio.resize(75 * 2352);
    WriteFile(dir / "track02.bin", audio);
    WriteFile(dir / "game.cue",
              "FILE \"data.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
              "FILE \"track02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    std::string why;
    const auto image = host::OpenDiscImage(dir / "game.cue", &why);
    ASSERT_TRUE(image) << why;
    ASSERT_TRUE(image->data);
    // The data track is kept apart from the audio list, so entry 0 here is track 02.
    ASSERT_EQ(image->audio.size(), 1u);
    EXPECT_EQ(image->audio[0].length, 75u * 2352u);
    int unpackedFiles = 0;
    const auto unpacked =
        host::UnpackDiscImage(*image, dir / "cache", &why, [&](const std::string&) { ++unpackedFiles; });
    ASSERT_TRUE(unpacked) << why;
    // Plain ISO names: upper case with ";1", kept as they are without it.
    EXPECT_EQ(ReadFile(*unpacked->data / "BEGIN.DSD"), "script");
    EXPECT_EQ(ReadFile(*unpacked->data / "SUB" / "LIB0.LST"), std::string(5000, 'x'));
    const std::string wave = ReadFile(*unpacked->cdda / "track02.wav");
    // A plain wave header takes 44 bytes, and the raw sectors must follow it unchanged.
    ASSERT_EQ(wave.size(), 44u + 75u * 2352u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(44), audio);
    // The empty first line stands where track 1, the data track, would be, so the line number
    // still equals the track number.
    EXPECT_EQ(ReadFile(*unpacked->cdda / "playlist.txt"),
              "\n" + (*unpacked->cdda / "track02.wav").string() + "\n");
    // Two files from the data track and one audio track make three.
    EXPECT_EQ(unpackedFiles, 3);
    // Found unpacked the next time; nothing left over beside it.
    const auto again =
        host::UnpackDiscImage(*image, dir / "cache", &why, [&](const std::string&) { ++unpackedFiles; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->folder, unpacked->folder);
    // A count still at 3 proves that the second call unpacked nothing, not merely that it returned
    // the same folder.
    EXPECT_EQ(unpackedFiles, 3);
    // A temporary folder left behind by the unpacking would show up as a second entry.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "cache")) ++entries;
    EXPECT_EQ(entries, 1);
}

// A rip of the whole disc's sound in one WAVE file, its tracks by their indexes: each track is decoded
// into a wave file of its own, from its INDEX 01 to the next track's.
TEST(DiscImage, TracksThatShareOneAudioFileAreCutApart) {
    TempDir dir;
    const std::string wave = WaveFileBytes(44100, 2, 44100, 8000);
    WriteFile(dir / "All Tracks.wav", wave);
    // The gap from INDEX 00 at frame 20 to INDEX 01 at frame 30 stays at the end of track 1.
    // Cutting at INDEX 00 instead would give 11760 sample frames, not 17640.
    WriteFile(
        dir / "music.cue",
        "FILE \"All Tracks.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:20\n"
        "INDEX 01 00:00:30\n");
    std::string why;
    const auto image = host::OpenDiscImage(dir / "music.cue", &why);
    ASSERT_TRUE(image) << why;
    EXPECT_FALSE(image->data);
    const auto unpacked = host::UnpackDiscImage(*image, dir / "cache", &why);
    ASSERT_TRUE(unpacked) << why;
    const std::string first = ReadFile(*unpacked->cdda / "track01.wav");
    const std::string second = ReadFile(*unpacked->cdda / "track02.wav");
    // 30 CD frames are 0.4 s: 17640 frames of 4 bytes, then the rest of the second.
    ASSERT_EQ(first.size(), 44u + 17640u * 4u);
    ASSERT_EQ(second.size(), 44u + (44100u - 17640u) * 4u);
    // Sizes alone would not reveal a cut in the wrong place, so both halves are compared with the
    // source byte for byte.
    EXPECT_EQ(first.substr(44), wave.substr(44, 17640u * 4u));
    EXPECT_EQ(second.substr(44), wave.substr(44 + 17640u * 4u));
}

TEST(DiscImage, DamagedIsoImagesAreRefusedNotReadPast) {
    if (!HaveGenisoimage()) GTEST_SKIP() << "genisoimage missing";
    TempDir dir;
    fs::create_directories(dir / "disc" / "a" / "b");
    WriteFile(dir / "disc" / "a" / "b" / "FILE.DAT", std::string(70000, 'y'));
    // By default genisoimage pads the end of an image. Without the padding the 70000 bytes of
    // FILE.DAT, 35 sectors, come last, so cutting off 20 sectors is sure to hit them.
    MakeIso(dir / "disc", dir / "good.iso", "-no-pad");
    const std::string good = ReadFile(dir / "good.iso");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last sectors cut off (the file's data is at the end), and every directory record's extent
    // pointed at random.
    std::string damaged = good;
    // The damage starts at sector 18, leaving the volume descriptor in sector 16 intact, so that
    // the unpacking gets as far as the broken structures. Every 97th byte is replaced by a value
    // computed from its offset, the same on each run: offset 36961 gets 0xBF. The bound keeps the
    // writes inside a short image.
    for (std::size_t i = 18 * 2048; i + 34 < std::min<std::size_t>(good.size(), 30 * 2048); i += 97)
        damaged[i] = static_cast<char>(i * 31);
    const Case cases[] = {
        {"cut.iso", good.substr(0, good.size() - 20 * 2048)},
        {"damaged.iso", damaged},
        {"noise.iso", std::string(40 * 2048, '\x5a')},
    };
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        std::string why;
        const auto image = host::OpenDiscImage(dir / c.name, &why);
        // Opening must succeed even for the noise, which is long enough to pass the size check
        // that small.iso fails. The contents are judged only when unpacking.
        ASSERT_TRUE(image) << why;
        const auto unpacked = host::UnpackDiscImage(*image, dir / "cache", &why);
        // Whatever the damage, a clear refusal or the part that could be read; never a crash.
        if (!unpacked) {
            EXPECT_NE(why.find(c.name), std::string::npos) << why;
        }
    }
    std::string why;
    // A cache folder of its own keeps anything the loop unpacked from being found here. The result
    // of opening is dereferenced unchecked because the loop has already asserted that this same
    // file opens.
    const auto cut = host::UnpackDiscImage(*host::OpenDiscImage(dir / "cut.iso", &why), dir / "cache2", &why);
    EXPECT_FALSE(cut);
    EXPECT_NE(why.find("runs past the end of the image"), std::string::npos) << why;
}

}  // namespace
}  // namespace tavro::test

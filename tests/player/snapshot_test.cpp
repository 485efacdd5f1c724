// Moments of the engine (snapshot.h), the state file around them (state_file.h) and the rewind's store,
// on an engine that has started without a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/player/player.h"
#include "engine/player/snapshot.h"
#include "engine/player/state_file.h"
#include "support/recording_platform.h"

namespace tavro::test {
namespace {

// Checks that an engine's state can be taken as bytes, put back, wrapped in a file and stepped
// through by the rewind. Started gives each engine test zeroed blocks and a display surface
// without a window, and Scribble then writes values that depend on a seed, so two seeds make two
// distinguishable states. The snapshot tests compare the bytes of two moments to see whether
// anything differs. The state file tests need no engine: they encode a header and a moment, damage
// single bytes and look for the reason given. The rewind test drives the player through waits and
// reads variable 0 to tell which one it is at.
struct Started {
    RecordingPlatform platform;
    // Takes a reference to the platform, which therefore has to be declared first: members are
    // built in this order and destroyed in reverse.
    Engine engine{platform, false};
    Started() {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.screen.displaySurface = platform.CreateSurface(kSurfaceWidth, kSurfaceHeight, {});
    }
};

// Something in every part of a moment.
void Scribble(Engine& e, int seed) {
    const auto v = static_cast<uint8_t>(seed);
    // The place moves with the seed as well as the value. After seeds 4 and 9, byte 1009 holds 9,
    // and putting back the moment of seed 4 must make it 0 again.
    e.blocks.pageBlock[1000 + seed] = v;
    e.blocks.frameTileBlock[17] = v;
    e.blocks.workBlock[kStringSlotsOffset + 3] = v;
    e.screen.displaySurface->pixels[640 * 500 + seed] = v;
    e.screen.displaySurface->colours[40].red = v;
    e.script.scriptPos = static_cast<uint16_t>(0x4000 + seed);
    e.script.vars[1031] = static_cast<int16_t>(-seed);
    e.script.callStack[2] = static_cast<uint16_t>(seed);
    e.script.callDepth = 3;
    e.script.textPhase = 1;
    e.script.scratchMessage = "message " + std::to_string(seed);
    // Negative for the seeds in use: 4 gives -6 and 9 gives -1, so the sign has to survive too.
    e.shell.ticks.markerTicks = static_cast<int16_t>(seed - 10);
    e.screen.shownPage = 1;
    e.screen.livePalette[100].green = v;
    e.screen.targetPalette[200].blue = v;
    e.screen.pixels.cellSave[5] = v;
    e.screen.sequence.seqName[1] = static_cast<char>('0' + seed % 10);
    WindowRecord& w = e.text.windows[2];
    w.x = 32;
    w.width = 16;
    w.height = static_cast<int16_t>(16 + seed);
    // A moment is refused unless this block is width times height bytes. Seed 4 gives 16 x 20 =
    // 320 and seed 9 gives 16 x 25 = 400, so restoring also has to change its size.
    w.savedBackground.assign(static_cast<std::size_t>(16 * (16 + seed)), v);
    e.text.textPosition = static_cast<uint16_t>(0x4100 + seed);
    e.text.currentWindow = 2;
    e.text.waitState = 2;
    // The remainder keeps the frame below 8, the first value that a restore refuses.
    e.text.marker.frame = static_cast<uint8_t>(seed % 8);
    e.selection.active = 1;
    e.selection.resultVariable = static_cast<uint16_t>(seed);
    e.nameEntry.savedTextColour = v;
    e.sound.cdPlayCommand = "play CDAudio from " + std::to_string(seed) + " to 9 notify";
    e.sound.cdOpen = seed % 2 == 0;
}

TEST(Snapshot, PutsBackEveryPartOfTheMoment) {
    Started s;
    Scribble(s.engine, 4);
    const std::vector<uint8_t> moment = TakeSnapshot(s.engine);
    ASSERT_FALSE(moment.empty());
    Scribble(s.engine, 9);
    std::string why;
    ASSERT_TRUE(RestoreSnapshot(s.engine, moment, why)) << why;
    // Taking the moment again compares everything a snapshot holds at once. The checks after it
    // read the engine itself, which would show a value that the bytes carry but the restore does
    // not put back.
    EXPECT_EQ(TakeSnapshot(s.engine), moment);
    EXPECT_EQ(s.engine.script.vars[1031], -4);
    EXPECT_EQ(s.engine.text.windows[2].savedBackground.size(), 16u * 20u);
    EXPECT_EQ(s.engine.sound.cdPlayCommand, "play CDAudio from 4 to 9 notify");
    EXPECT_EQ(s.engine.shell.buttonState, 0);
}

TEST(Snapshot, AMomentThatCannotBeReadWholeChangesNothing) {
    Started s;
    Scribble(s.engine, 4);
    const std::vector<uint8_t> good = TakeSnapshot(s.engine);
    // The engine now differs from the seed 4 that most of the bad moments are made from, so even a
    // partly applied one would show.
    Scribble(s.engine, 9);
    const std::vector<uint8_t> before = TakeSnapshot(s.engine);

    // Values no engine could hold, each in a moment of its own.
    const auto implausible = [](void (*change)(Engine&)) {
        // A separate engine takes the bad value, leaving the one under test alone. This relies on
        // TakeSnapshot writing what it finds without judging it; the refusal is left to
        // RestoreSnapshot.
        Started other;
        Scribble(other.engine, 4);
        change(other.engine);
        return TakeSnapshot(other.engine);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The numbers out of range sit at or just past a limit where they can: marker frame 8 follows
    // 7, variable 1032 follows 1031, and 768000 is three pages of 640 x 400 bytes, the first
    // offset behind them.
    std::vector<Case> cases = {
        {"empty", {}},
        {"magic only", {good.begin(), good.begin() + 4}},
        {"cut in the blocks", {good.begin(), good.begin() + 5000}},
        {"cut before the end", {good.begin(), good.end() - 1}},
        {"a byte past the end", good},
        {"another layout", good},
        {"call depth past the stack", implausible([](Engine& e) { e.script.callDepth = 9; })},
        {"no such window", implausible([](Engine& e) { e.text.currentWindow = 17; })},
        {"no such marker frame", implausible([](Engine& e) { e.text.marker.frame = 8; })},
        {"background not the window's size",
         implausible([](Engine& e) { e.text.windows[2].savedBackground.resize(5); })},
        {"selection into no variable", implausible([](Engine& e) { e.selection.inputVariable = 1032; })},
        {"presented span past the pages",
         implausible([](Engine& e) { e.screen.presentSpan.sourceOffset = 768000; })},
    };
    // These two cases start as whole copies of the good moment and are spoilt here by their
    // position in the list, so a case inserted before them shifts both indices.
    cases[4].bytes.push_back(0);
    cases[5].bytes[4] = 0x7F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(RestoreSnapshot(s.engine, c.bytes, why));
        EXPECT_FALSE(why.empty());
        // All cases share one engine and one reference, so after a case that does change something
        // the later ones fail as well.
        EXPECT_TRUE(TakeSnapshot(s.engine) == before);
    }
}

TEST(StateFile, KeepsItsHeaderAndMomentAndTellsDamageFromOtherVersions) {
    StateHeader header;
    header.engineVersion = "0.1.0";
    header.gameId = "VELE";
    header.folderIdentity = 0x1122334455667788ull;
    header.savedAt = 1700000000;
    header.firstWords = "The sea was calm";
    header.thumbnail.assign(std::size_t{kThumbnailWidth} * kThumbnailHeight, 0x123456);
    // One repeated byte packs to almost nothing, which makes the limit of 10000 bytes over the
    // header a test that packing took place.
    const std::vector<uint8_t> moment(300000, 0x5A);
    const std::vector<uint8_t> file = EncodeStateFile(header, moment);
    ASSERT_GT(file.size(), kStateHeaderSize);
    EXPECT_LT(file.size(), kStateHeaderSize + 10000) << "the moment is compressed";

    std::string why;
    auto read = DecodeStateFile(file, true, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->header.gameId, "VELE");
    EXPECT_EQ(read->header.engineVersion, "0.1.0");
    EXPECT_EQ(read->header.folderIdentity, header.folderIdentity);
    EXPECT_EQ(read->header.savedAt, header.savedAt);
    EXPECT_EQ(read->header.firstWords, header.firstWords);
    EXPECT_EQ(read->header.thumbnail, header.thumbnail);
    EXPECT_EQ(read->moment, moment);
    // With false only the header is wanted, and the moment comes back empty.
    EXPECT_TRUE(DecodeStateFile(file, false, why)->moment.empty());

    struct Case {
        const char* name;
        std::size_t cutTo;  // 0: whole
        // Zero cannot mean none here, because flipping byte 0 is a case of its own.
        std::size_t flip;   // a byte flipped, or npos
        bool newVersion;
        const char* says;
    };
    // The words expected also fix which check speaks first. A damaged first byte is no state file
    // rather than a bad checksum, and a file of 1000 bytes is too short for its header. Losing the
    // last 10 bytes leaves the header whole, so there the checksum tells.
    const Case cases[] = {
        {"not a state", 0, 0, false, "is not a state file"},
        {"cut in the header", 1000, std::string::npos, false, "cut short"},
        {"cut in the moment", file.size() - 10, std::string::npos, false, "checksum"},
        {"header bit", 0, 30, false, "checksum"},
        {"thumbnail bit", 0, 5000, false, "checksum"},
        {"moment bit", 0, kStateHeaderSize + 3, false, "checksum"},
        {"checksum bit", 0, file.size() - 1, false, "checksum"},
        {"other version", 0, std::string::npos, true, "state format 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = file;
        if (c.cutTo) bytes.resize(c.cutTo);
        if (c.flip != std::string::npos) bytes[c.flip] ^= 0x04;
        if (c.newVersion) {
            // Byte 8 holds the format number. The checksum is made right again afterwards, so that
            // the number is all there is to object to.
            bytes[8] = 2;
            // The last four bytes are the CRC-32 of everything before them, lowest byte first.
            const std::size_t body = bytes.size() - 4;
            const uint32_t crc = Crc32(std::span<const uint8_t>(bytes).first(body));
            for (int i = 0; i < 4; ++i)
                bytes[body + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        }
        std::string reason;
        EXPECT_FALSE(DecodeStateFile(bytes, true, reason));
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    }
}

// A build without zstd (the web page) keeps its moments as they are; this build reads such a file as well
// as its own, and refuses one that names a way of keeping its moment that there is not.
TEST(StateFile, AMomentKeptAsItIsIsReadAndAnUnknownPackingIsRefused) {
    StateHeader header;
    header.gameId = "VELE";
    std::vector<uint8_t> moment(200000);
    // The pattern shifts by one every 512 bytes: byte 0 is 0 and byte 512 is 1. A block copied to
    // a neighbouring place would not compare equal.
    for (std::size_t i = 0; i < moment.size(); ++i) moment[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    const std::vector<uint8_t> file = EncodeStateFile(header, moment, MomentPacking::kStored);
    ASSERT_EQ(file.size(), kStateHeaderSize + moment.size() + 4);
    // The packing is stored low byte first: 1 for a moment kept as it is, 0 for zstd.
    EXPECT_EQ(file[10], 1);
    EXPECT_EQ(file[11], 0);
    EXPECT_TRUE(std::equal(moment.begin(), moment.end(), file.begin() + kStateHeaderSize));

    std::string why;
    auto read = DecodeStateFile(file, true, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->header.gameId, "VELE");
    EXPECT_EQ(read->moment, moment);
    EXPECT_EQ(EncodeStateFile(header, moment)[10], 0) << "this build compresses with zstd";

    // Recomputes the checksum after an edit. Without it the checksum could be blamed, and the
    // check meant to be tested would not be reached.
    const auto refix = [](std::vector<uint8_t>& bytes) {
        const std::size_t body = bytes.size() - 4;
        const uint32_t crc = Crc32(std::span<const uint8_t>(bytes).first(body));
        for (int i = 0; i < 4; ++i)
            bytes[body + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    };
    std::vector<uint8_t> unknown = file;
    unknown[10] = 2;
    refix(unknown);
    EXPECT_FALSE(DecodeStateFile(unknown, true, why));
    EXPECT_NE(why.find("no way this engine knows"), std::string::npos) << why;

    // A moment kept as it is has the length the header gives it, no other.
    std::vector<uint8_t> longer = file;
    // Alters a length in the header while the moment's own bytes stay as they were.
    longer[kStateHeaderSize - 8] ^= 0x01;
    refix(longer);
    EXPECT_FALSE(DecodeStateFile(longer, true, why));
    EXPECT_NE(why.find("sizes do not match"), std::string::npos) << why;

    // A compressed file marked as kept as it is holds no moment of its length.
    std::vector<uint8_t> marked = EncodeStateFile(header, moment);
    marked[10] = 1;
    refix(marked);
    EXPECT_FALSE(DecodeStateFile(marked, true, why));
}

TEST(Crc32, IsTheStandardOne) {
    const std::string text = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

// Waits for the player one after another, each with a page of its own: the rewind keeps the last ones
// within its limits, the oldest going first, and the newest is the one it goes back from.
TEST(Rewind, KeepsItsMomentsWithinItsLimitsDroppingTheOldest) {
    Started s;
    Engine& e = s.engine;
    PlayerState& player = e.player;
    // The minimum wins over the ordinary byte limit, and the maximum wins over both. At about
    // 65536 bytes each, four moments fit in 300000; a fifth makes some 328000, which the minimum
    // of 5 still allows.
    player.minMoments = 5;
    player.rewindBytes = 300000;
    player.maxRewindBytes = 1000000;
    // Carried on from wait to wait, so that no page repeats an earlier one.
    uint32_t noise = 1;
    for (int wait = 0; wait < 60; ++wait) {
        // A page of noise compresses to about its size: each moment takes some 64 KB.
        for (std::size_t i = 0; i < 65536; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            e.blocks.pageBlock[i] = static_cast<uint8_t>(noise >> 24);
        }
        // Labels the moment with its wait, to be read back after each step.
        e.script.vars[0] = static_cast<int16_t>(wait);
        e.script.textPhase = 1;
        e.text.waitState = 2;
        e.text.textPosition = static_cast<uint16_t>(wait);
        PlayerAtRest(e);
        ASSERT_TRUE(player.inWait);
        // Leaving wait state 2 and reporting the change is what ends the wait; both calls are
        // needed for each round.
        e.text.waitState = 3;
        PlayerAfterChange(e);
        ASSERT_FALSE(player.inWait);
        EXPECT_LE(player.momentBytes, player.maxRewindBytes);
        EXPECT_TRUE(player.moments.size() <= player.minMoments || player.momentBytes <= player.rewindBytes);
    }
    EXPECT_GE(player.moments.size(), 4u);
    // Fewer than the 60 waits made, so some moments must have been dropped.
    EXPECT_LT(player.moments.size(), 60u);
    // Back at the last wait passed: the newest moment.
    ASSERT_TRUE(Rewind(e));
    EXPECT_EQ(e.script.vars[0], 59);
    ASSERT_TRUE(Rewind(e));
    EXPECT_EQ(e.script.vars[0], 58);
    ASSERT_TRUE(Forward(e));
    EXPECT_EQ(e.script.vars[0], 59);
    // Wait 59 is the newest moment, so nothing lies ahead of it.
    EXPECT_FALSE(Forward(e));

    // Acting at an earlier moment goes on from there: the later ones are no longer ahead.
    ASSERT_TRUE(Rewind(e));
    ASSERT_TRUE(Rewind(e));
    EXPECT_EQ(e.script.vars[0], 57);
    // Counted before acting, while 58 and 59 are still ahead of the engine at 57.
    const std::size_t kept = player.moments.size();
    e.text.waitState = 3;
    PlayerAfterChange(e);
    // Just those two go; the moment of 57 stays.
    EXPECT_EQ(player.moments.size(), kept - 2);
    EXPECT_FALSE(Forward(e));
}

}  // namespace
}  // namespace tavro::test

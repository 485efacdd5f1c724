// Start-up loading: the three banks, the game kind and Moji, the start script, the external glyphs, the
// default palette and the string slots, in that order and with the described messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "engine/shell/config.h"
#include "engine/state/startup_data.h"

namespace tavro::test {
namespace {

// Bytes 0, 1, 2, ... of a file of this size, offset by a seed so that two files differ.
std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

int16_t Word(const std::string& bytes, std::size_t variable) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[variable * 2]) |
                                static_cast<uint8_t>(bytes[variable * 2 + 1]) << 8);
}

class StartupDataTest : public GameDirFixture {
  protected:
    StartupDataTest() {
        engine_.config.gameId = "VELE";
        engine_.config.gameKind = kGameKindVel;
        engine_.config.moji = 1;
        engine_.config.angou = 0;
        engine_.blocks.workBlock.assign(kWorkBlockSize, 0xEE);
    }

    // Every start-up file under its default name, as a loose file.
    void WriteAllFiles() {
        WriteFile(gameDir_ / "save0.dat", bank0_);
        WriteFile(gameDir_ / "save1.dat", bank1_);
        WriteFile(gameDir_ / "save2.dat", bank2_);
        WriteFile(gameDir_ / "begin.dsd", script_);
        WriteFile(gameDir_ / "gaiji.G", gaiji_);
        WriteFile(gameDir_ / "palbase.bmp", palette_);
    }

    std::string work(std::size_t offset, std::size_t size) const {
        const auto& w = engine_.blocks.workBlock;
        return std::string(w.begin() + static_cast<std::ptrdiff_t>(offset),
                           w.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }

    std::string bank0_ = Pattern(1024, 1);
    std::string bank1_ = Pattern(1024, 2);
    std::string bank2_ = Pattern(16, 3);
    std::string script_ = Pattern(300, 4);
    std::string gaiji_ = Pattern(7168, 5);
    // An 8-bit BMP's colour table starts at byte 54.
    std::string palette_ = std::string(54, '\0') + Pattern(1024, 6);
};

TEST_F(StartupDataTest, LoadsEverythingInItsPlace) {
    WriteAllFiles();
    ASSERT_TRUE(LoadStartupData(engine_));
    EXPECT_TRUE(platform_.boxes.empty());

    const auto& vars = engine_.script.vars;
    for (std::size_t v : {0u, 1u, 255u, 511u}) EXPECT_EQ(vars[v], Word(bank0_, v)) << v;
    for (std::size_t v : {0u, 300u, 511u}) EXPECT_EQ(vars[512 + v], Word(bank1_, v)) << v;
    for (std::size_t v : {0u, 1u, 2u, 3u, 6u, 7u}) EXPECT_EQ(vars[1024 + v], Word(bank2_, v)) << v;
    // save2.dat's words for these two are overwritten with what the engine runs.
    EXPECT_EQ(vars[1028], 4);
    EXPECT_EQ(vars[1029], 1);

    EXPECT_EQ(work(0, script_.size()), script_);
    EXPECT_EQ(engine_.script.scriptPos, 0);
    EXPECT_EQ(std::string(engine_.text.gaiji.begin(), engine_.text.gaiji.end()), gaiji_);
    const platform::RgbQuad& entry = engine_.screen.targetPalette[5];
    EXPECT_EQ(entry.blue, static_cast<uint8_t>(palette_[54 + 20]));
    EXPECT_EQ(entry.red, static_cast<uint8_t>(palette_[54 + 22]));

    // The 4000 bytes of the string slots are cleared, and nothing after them.
    EXPECT_EQ(work(kStringSlotsOffset, 4000), std::string(4000, '\0'));
    EXPECT_EQ(work(kStringSlotsOffset + 4000, 1), "\xEE");
}

TEST_F(StartupDataTest, NamesComeFromTheGameSectionIntoNinetyByteBuffers) {
    const std::string longName(95, 'n');
    WriteFile(
        windir_ / "VELE.INI",
        "[VELJ]\r\nLoadData0=wrong.dat\r\n"
        "[vele]\r\nloaddata0=data\\first.bin\r\nLOADDATA1=" +
            longName +
            "\r\nLoadData2=third.bin\r\nStartScript=opening.dsd\r\nGaiji=glyphs.g\r\nDef_Pal=pal.bmp\r\n");
    std::filesystem::create_directory(gameDir_ / "data");
    WriteFile(gameDir_ / "data" / "first.bin", bank0_);
    WriteFile(gameDir_ / "wrong.dat", bank1_);
    // The value is cut to 89 bytes.
    WriteFile(gameDir_ / longName.substr(0, 89), bank1_);
    WriteFile(gameDir_ / "third.bin", bank2_);
    WriteFile(gameDir_ / "opening.dsd", script_);
    WriteFile(gameDir_ / "glyphs.g", gaiji_);
    WriteFile(gameDir_ / "pal.bmp", palette_);

    ASSERT_TRUE(LoadStartupData(engine_));
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_EQ(engine_.script.vars[3], Word(bank0_, 3));
    EXPECT_EQ(engine_.script.vars[512 + 3], Word(bank1_, 3));
    EXPECT_EQ(work(0, script_.size()), script_);
}

TEST_F(StartupDataTest, FileThatCannotBeOpenedStopsAtItsPlaceInTheOrder) {
    struct Case {
        std::string missing;
        std::string message;
        bool result;
        bool gaijiLoaded;
        bool paletteLoaded;
    };
    // Without any index file the archive first shows its own box for each name it cannot find.
    const std::vector<Case> cases = {
        {"save0.dat", "Cannot Open File : save0", false, false, false},
        {"save1.dat", "Cannot Open File : save1", false, false, false},
        {"save2.dat", "Cannot Open File : save2", false, false, false},
        // The start script makes its own report; loading goes on.
        {"begin.dsd", "Cannot Open File : Script", true, true, true},
        {"gaiji.G", "Cannot Open File : Gaiji data", false, false, false},
        {"palbase.bmp", "Cannot Open File : Default Palette", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        platform_.boxes.clear();
        engine_.text.gaiji.fill(0);
        engine_.screen.targetPalette = {};
        WriteAllFiles();
        std::filesystem::remove(gameDir_ / c.missing);

        EXPECT_EQ(LoadStartupData(engine_), c.result);
        EXPECT_EQ(platform_.BoxTexts(), (std::vector<std::string>{kCannotOpenIndex, c.message}));
        EXPECT_EQ(engine_.text.gaiji[1] != 0, c.gaijiLoaded);
        EXPECT_EQ(engine_.screen.targetPalette[0].green != 0, c.paletteLoaded);
    }
}

const std::string kReinstall = " Reinstall the game to restore it.";

TEST_F(StartupDataTest, ShortFilesFillWhatTheyHaveAndAreNamed) {
    WriteAllFiles();
    // Three bytes: V[0] whole and the low byte of V[1]; the rest of the bank keeps its values.
    WriteFile(gameDir_ / "save0.dat", "\x34\x12\x78");
    WriteFile(gameDir_ / "save2.dat", "");
    WriteFile(gameDir_ / "gaiji.G", "\x01\x02");
    engine_.script.vars[1] = static_cast<int16_t>(0xAB00);
    engine_.script.vars[2] = -7;
    engine_.script.vars[1024] = 99;
    engine_.text.gaiji.fill(0x55);

    // Each damaged file is named once; loading goes on, the reports having asked the engine to close.
    EXPECT_TRUE(LoadStartupData(engine_));
    EXPECT_EQ(
        platform_.BoxTexts(),
        (std::vector<std::string>{
            "Cannot Read File : save0\nsave0.dat ends after 3 of the 1024 bytes it must hold." + kReinstall,
            "Cannot Read File : save2\nsave2.dat ends after 0 of the 16 bytes it must hold." + kReinstall,
            "Cannot Read File : Gaiji data\ngaiji.G ends after 2 of the 7168 bytes it must hold." +
                kReinstall}));
    EXPECT_TRUE(platform_.QuitPosted());
    EXPECT_EQ(engine_.script.vars[0], 0x1234);
    EXPECT_EQ(engine_.script.vars[1], static_cast<int16_t>(0xAB78));
    EXPECT_EQ(engine_.script.vars[2], -7);
    EXPECT_EQ(engine_.script.vars[1024], 99);
    EXPECT_EQ(engine_.text.gaiji[0], 0x01);
    EXPECT_EQ(engine_.text.gaiji[1], 0x02);
    EXPECT_EQ(engine_.text.gaiji[2], 0x55);
    EXPECT_EQ(engine_.text.gaiji[7167], 0x55);
}

// A palette file too short for the colour table is named, and start-up goes on (the engine still ends
// through its normal shutdown).
TEST_F(StartupDataTest, ShortDefaultPaletteIsNamedAndStartUpGoesOn) {
    struct Case {
        std::string bytes;
        std::size_t held;
    };
    for (const Case& c : {Case{"", 0}, Case{std::string(20, 'x'), 20}, Case{std::string(54, '\0'), 54},
                          Case{std::string(54, '\0') + Pattern(1000, 6), 1054}}) {
        SCOPED_TRACE(c.held);
        platform_.boxes.clear();
        WriteAllFiles();
        WriteFile(gameDir_ / "palbase.bmp", c.bytes);
        EXPECT_TRUE(LoadStartupData(engine_));
        EXPECT_EQ(platform_.BoxTexts(),
                  std::vector<std::string>{"Cannot Read File : Default Palette\npalbase.bmp ends after " +
                                           std::to_string(c.held) + " of the 1078 bytes it must hold." +
                                           kReinstall});
        EXPECT_TRUE(platform_.QuitPosted());
    }
}

// Members of a damaged archive: one that starts past the end of its data file is reported by the
// archive (and is not opened); one that the data file cuts short is named with the data file.
TEST_F(StartupDataTest, DamagedArchiveMembersAreNamed) {
    WriteAllFiles();
    std::filesystem::remove(gameDir_ / "save1.dat");
    std::filesystem::remove(gameDir_ / "gaiji.G");
    WritePair(0, {{"save1.dat", bank1_}, {"gaiji.G", gaiji_.substr(0, 100)}});
    WriteEmptyIndexesFrom(1);
    EXPECT_TRUE(LoadStartupData(engine_));
    EXPECT_EQ(platform_.BoxTexts(),
              std::vector<std::string>{"Cannot Read File : Gaiji data\ngaiji.G (in LIB0.DAT) ends after 100 "
                                       "of the 7168 bytes it must hold." +
                                       kReinstall});

    // The data file cut before the member's first byte.
    platform_.boxes.clear();
    WriteFile(gameDir_ / "LIB0.DAT", bank1_.substr(0, 1000));
    EXPECT_FALSE(LoadStartupData(engine_));
    EXPECT_EQ(
        platform_.BoxTexts(),
        (std::vector<std::string>{"Cannot Read File : save1\nsave1.dat (in LIB0.DAT) ends after 1000 of "
                                  "the 1024 bytes it must hold." +
                                      kReinstall,
                                  "DLib:LIB0.DAT is damaged: gaiji.G starts at byte 1024, past its end at "
                                  "byte 1000." +
                                      kReinstall,
                                  "Cannot Open File : Gaiji data"}));
}

TEST_F(StartupDataTest, ArchiveMembersServeAndLooseFilesWin) {
    WriteAllFiles();
    std::filesystem::remove(gameDir_ / "save0.dat");
    std::filesystem::remove(gameDir_ / "gaiji.G");
    WritePair(0, {{"SAVE0.DAT", bank1_}, {"save1.dat", bank0_}});
    WritePair(1, {{"gaiji.g", gaiji_}});

    ASSERT_TRUE(LoadStartupData(engine_));
    EXPECT_TRUE(platform_.boxes.empty());
    // save0.dat from the archive; save1.dat loose, not the member.
    EXPECT_EQ(engine_.script.vars[10], Word(bank1_, 10));
    EXPECT_EQ(engine_.script.vars[512 + 10], Word(bank1_, 10));
    EXPECT_EQ(engine_.text.gaiji[100], static_cast<uint8_t>(gaiji_[100]));
}

}  // namespace
}  // namespace tavro::test

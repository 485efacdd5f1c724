// A program killed while it writes: the saves and the configuration file are whole afterwards, the
// game switch never shows one of its two keys without the other, and the next start removes what the
// killed writes left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/shell/config.h"
#include "engine/state/startup_data.h"
#include "platform/host/profile.h"
#include "support/recording_platform.h"
#include "support/sample_game.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bank 2 with every variable set to `value`, as its file holds it.
std::string BankTwoImage(int16_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes += static_cast<char>(static_cast<uint16_t>(value) & 0xFF);
        bytes += static_cast<char>(static_cast<uint16_t>(value) >> 8);
    }
    return bytes;
}

// Writes for ever, the way a running engine does: the game switch (two keys), then single keys that undo
// it, and saves of a bank whose values alternate.
[[noreturn]] void WriteUntilKilled(const fs::path& windir, const fs::path& gameDir, const fs::path& saveDir) {
    std::error_code ec;
    fs::current_path(gameDir, ec);
    platform::Options options;
    options.windir = windir;
    options.headless = true;
    RecordingPlatform platform(options);
    Engine engine(platform, false);
    for (int round = 0;; ++round) {
        ReadConfiguration(engine, "/VELE");
        platform.WritePrivateProfileString("TAVRO", "Game", "KWOJ", "VELE.INI");
        platform.WritePrivateProfileString("VELE", "Moji", "0", "VELE.INI");
        engine.config.saveDir = saveDir.string() + "/";
        for (int v = 1024; v < 1032; ++v) engine.script.vars[v] = static_cast<int16_t>(round % 2 ? 1 : 2);
        TransferBank(engine, 2, "savedataE", BankDirection::kWrite);
    }
}

TEST(CrashSafety, KilledWritesLeaveWholeFilesAndTheNextStartTidies) {
    SampleGame game;
    const fs::path ini = game.configFile();
    const fs::path saveDir = game.gameDir() / "saves";
    fs::create_directories(saveDir);
    const std::string config = "[TAVRO]\r\nGame=KWOJ\r\n[KWOJ]\r\nAngou=0\r\n[VELE]\r\nMoji=0\r\nAngou=0\r\n";
    WriteFile(ini, config);
    const std::string initialSave = BankTwoImage(7);
    WriteFile(saveDir / "savedataE", initialSave);
    const std::vector<std::string> saves = {initialSave, BankTwoImage(1), BankTwoImage(2)};

    std::mt19937 random(20261221);
    constexpr int kKills = 60;
    int strayAfterKills = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) WriteUntilKilled(game.windir(), game.gameDir(), saveDir);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // Game=VELE is only ever written together with VELE's Moji=1.
        const std::string game_id = host::GetProfileString(ini, "TAVRO", "Game", "", 16);
        const std::string moji = host::GetProfileString(ini, "VELE", "Moji", "", 16);
        ASSERT_TRUE(game_id == "VELE" || game_id == "KWOJ") << game_id;
        if (game_id == "VELE") {
            EXPECT_EQ(moji, "1");
        }
        EXPECT_EQ(host::GetProfileString(ini, "KWOJ", "Angou", "", 16), "0");

        const std::string save = ReadFile(saveDir / "savedataE");
        EXPECT_NE(std::find(saves.begin(), saves.end(), save), saves.end()) << save.size() << " bytes";
        strayAfterKills += static_cast<int>(Entries(game.windir()).size() + Entries(saveDir).size() - 2);
    }
    // Some kills came in the middle of a write (else the test proves nothing about them).
    EXPECT_GT(strayAfterKills, 0);

    // The next start removes the killed writes' temporary files, and nothing else.
    WriteFile(saveDir / "notes.tmp", "the player's own");
    WriteFile(ini, "[TAVRO]\r\nGame=KWOJ\r\n[KWOJ]\r\nAngou=0\r\nSaveDir=" + saveDir.string() + "/\r\n");
    RunEngineMain({"--headless", "--windir", game.windir().string(), "--until", "0"}, game.gameDir());
    EXPECT_EQ(Entries(game.windir()), (std::vector<std::string>{"TAVRO.LCK", "VELE.INI"}));
    EXPECT_EQ(Entries(saveDir), (std::vector<std::string>{"notes.tmp", "savedataE"}));
}

}  // namespace
}  // namespace tavro::test

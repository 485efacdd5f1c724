// Speech in a real window: the engine reaches a speech-dispatcher service of the test's own (its dummy or
// espeak-ng voice; nothing need be heard) and sends it what it reads, in the game's language; without a
// service it says so in one line and the game goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/sample_game.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

bool Have(const std::string& programs) {
    return std::system(("for p in " + programs + "; do command -v $p >/dev/null || exit 1; done").c_str()) ==
           0;
}

// The demo in a folder of its own, played in a window: V, then the menu (F1) and Down, then the window
// closed. Returns what the engine said on stderr.
std::string PlaySpeaking(const fs::path& temp, const std::string& speechAddress) {
    const fs::path built = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
    const fs::path game = temp / "game";
    const fs::path windir = temp / "win";
    fs::create_directories(game);
    fs::create_directories(windir);
    for (const auto& entry : fs::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("LIB0.") || name.ends_with(".wav") || name.ends_with(".mid"))
            fs::copy_file(entry.path(), game / name);
    }
    fs::copy_file(built / "win-VELE" / "VELE.INI", windir / "VELE.INI");
    const std::string script =
        "cd '" + game.string() + "' && (XDG_DATA_HOME='" + (temp / "data").string() + "' SPEECHD_ADDRESS='" +
        speechAddress + "' '" + std::string(TAVRO_BINARY_DIR) + "/tavro' --windir '" + windir.string() +
        "' --scale 1 2>'" + (temp / "stderr").string() +
        "' & pid=$!; "
        "for i in $(seq 1 100); do w=$(xdotool search --pid $pid 2>/dev/null | tail -1); "
        "[ -n \"$w\" ] && break; sleep 0.1; done; "
        "sleep 3; xdotool windowfocus --sync $w 2>/dev/null; "
        "xdotool key --window $w v; sleep 0.3; xdotool key --window $w F1; sleep 0.8; "
        "xdotool key --window $w Down; sleep 1.5; kill $pid; wait $pid; echo done)";
    EXPECT_NE(Capture(script).find("done"), std::string::npos);
    return ReadFile(temp / "stderr");
}

TEST(RealWindowSpeech, SpeaksThroughSpeechDispatcherInTheGamesLanguage) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!Have("xdotool speech-dispatcher")) GTEST_SKIP() << "xdotool or speech-dispatcher missing";
    TempDir temp;
    const fs::path log = temp / "speech-log";
    fs::create_directories(log);
    const fs::path socket = temp / "speechd.sock";
    // A service of the test's own, on its own socket, which logs every text it is given.
    // It runs in the foreground of a shell of its own, so that its number is known and it is ended by it;
    // with no client it ends by itself after 30 s anyway.
    std::string pid = Capture("speech-dispatcher -s -l 5 -t 30 -c unix_socket -S '" + socket.string() +
                              "' -L '" + log.string() + "' >/dev/null 2>&1 & echo $!");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_FALSE(pid.empty());
    for (int i = 0; i < 50 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(socket)) << "speech-dispatcher did not start";
    const std::string err = PlaySpeaking(temp.path(), "unix_socket:" + socket.string());
    const std::string said = ReadFile(log / "speech-dispatcher.log");
    // A voice with no sound device to play on may keep the service from ending when asked.
    std::system(("p=" + pid + "; kill $p 2>/dev/null; sleep 0.5; kill -9 $p 2>/dev/null").c_str());
    EXPECT_EQ(err.find("speech-dispatcher"), std::string::npos) << err;
    EXPECT_NE(said.find("SET SELF LANGUAGE en"), std::string::npos);
    // The menu's first item as it opens, then the next one; the first cut short by the second.
    const std::size_t resume = said.find("DATA:|Resume");
    const std::size_t save = said.find("DATA:|Save state");
    EXPECT_NE(resume, std::string::npos);
    EXPECT_NE(save, std::string::npos);
    EXPECT_LT(resume, save);
    EXPECT_NE(said.find("CANCEL", resume), std::string::npos);
}

TEST(RealWindowSpeech, WithoutAServiceOneLineSaysSoAndTheGameGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
    TempDir temp;
    // A socket in a folder that does not exist: nothing answers there, and nothing can be started there.
    const std::string err =
        PlaySpeaking(temp.path(), "unix_socket:" + (temp / "none" / "speechd.sock").string());
    EXPECT_NE(err.find("tavro: cannot read the text aloud: no speech-dispatcher service"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("tavro: cannot read the text aloud"), err.rfind("tavro: cannot read the text aloud"))
        << "said more than once:\n"
        << err;
}

}  // namespace
}  // namespace tavro::test

// The engine in a web page. The page (platform/web/web_page.js) starts it with a few arguments:
//   --game ID       the edition of the built-in demo: VELE (the default), VELJ, KWOE or KWOJ
//   --virtual       the headless back end's virtual clock, from empty storage
//   --input FILE    replay an input timeline (a file the page has fetched into the file system)
//   --until MS      close the main window at MS milliseconds of engine time
//   --trace FILE    write the trace, which the page reads at the end
// After the demo a played page goes on with each game the player opens, until the page closes.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/engine.h"
#include "engine/shell/shell.h"
#include "platform/host/files.h"
#include "platform/web/web_page.h"
#include "platform/web/web_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGames[] = {"VELE", "VELJ", "KWOE", "KWOJ"};
constexpr char kGameFolder[] = "/game";
constexpr char kDataFolder[] = "/data";

// The configuration the edition starts from, copied where the engine may write it.
bool PrepareWindowsDirectory(const std::string& game, const fs::path& windir) {
    std::error_code ec;
    fs::create_directories(windir, ec);
    const fs::path target = windir / "VELE.INI";
    if (fs::exists(target, ec)) return true;
    fs::copy_file(fs::path(kGameFolder) / ("win-" + game) / "VELE.INI", target, ec);
    return !ec;
}

// Plays the game of `folder` with the Windows directory `windir` until it ends; the page hears of its end.
int RunGame(tavro::platform::Options options, const fs::path& folder, const fs::path& windir) {
    using namespace tavro;
    options.windir = windir;
    std::error_code ec;
    fs::current_path(folder, ec);
    if (ec) {
        platform::web::ShowStatus("The game's folder " + folder.string() + " cannot be opened in the page.");
        platform::web::ReportResult(1, 0, {});
        return 1;
    }
    std::unique_ptr<platform::Platform> platform = platform::web::MakeWebPlatform(options);
    if (!platform) {
        platform::web::ReportResult(2, 0, {});
        return 2;
    }
    auto engine = std::make_unique<Engine>(*platform, false);
    StartOptions start;
    start.claimInstance = [] { return true; };
    int exitCode = RunEngine(*engine, start);
    if (engine->shell.failed && exitCode == 0) exitCode = 1;
    platform->Finish(exitCode);
    return exitCode;
}

// A game the player opened keeps its configuration under its folder's name. Its own VELE.INI, when the
// folder has one at its top, is where that configuration starts.
fs::path OpenedGameWindowsDirectory(const fs::path& folder) {
    std::string key = "game-";
    for (char c : folder.filename().string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        key += plain ? c : '_';
    }
    const fs::path windir = fs::path("/play") / key / "win";
    std::error_code ec;
    fs::create_directories(windir, ec);
    if (fs::exists(windir / "VELE.INI", ec)) return windir;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == "vele.ini" && entry.is_regular_file(ec)) {
            fs::copy_file(entry.path(), windir / "VELE.INI", ec);
            break;
        }
    }
    return windir;
}

// The first disc image (.cue, .iso) at the top of an opened folder. The page has no ISO 9660 reader and
// cannot unpack one, as the desktop's `tavro GAME.cue` does: the player hears so, and the folder's other
// files play as they are.
std::optional<std::string> DiscImageIn(const fs::path& folder) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if ((extension == ".cue" || extension == ".iso") && entry.is_regular_file(ec))
            return entry.path().filename().string();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavro;
    platform::Options options;
    std::string game = "VELE";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--virtual") {
            options.headless = true;
        } else if (arg == "--game" && hasValue) {
            game = argv[++i];
        } else if (arg == "--input" && hasValue) {
            options.inputFile = argv[++i];
        } else if (arg == "--trace" && hasValue) {
            options.traceFile = argv[++i];
        } else if (arg == "--until" && hasValue) {
            const std::string_view v = argv[++i];
            uint32_t ms = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (ec == std::errc() && end == v.data() + v.size()) options.untilMs = ms;
        }
    }
    // What the player's layer keeps (the states, the read marks) goes where the page keeps it in the
    // browser's storage; a virtual run keeps it in the page's memory, which starts empty.
    if (!options.headless) setenv("XDG_DATA_HOME", kDataFolder, 1);
    bool known = false;
    for (std::string_view g : kGames) known = known || g == game;
    int exitCode = 2;
    if (!known) {
        platform::web::ShowStatus("There is no edition " + game +
                                  " of the demo: use game=VELE, VELJ, KWOE or KWOJ.");
        platform::web::ReportResult(2, 0, {});
    } else {
        // A virtual run starts from empty storage; a played one keeps each edition's configuration apart.
        const fs::path windir = options.headless ? fs::path("/run/win") : fs::path("/play") / game / "win";
        std::error_code ec;
        // The demo's folder comes with an empty folder for its saves, which a packed file system cannot hold.
        fs::create_directories(fs::path(kGameFolder) / "save", ec);
        if (!PrepareWindowsDirectory(game, windir)) {
            platform::web::ShowStatus("The configuration of edition " + game +
                                      " could not be made ready in the page.");
            platform::web::ReportResult(1, 0, {});
            exitCode = 1;
        } else {
            exitCode = RunGame(options, kGameFolder, windir);
        }
    }
    // A virtual run is over with its game; a played page goes on with the games the player opens.
    if (options.headless) return exitCode;
    options.inputFile.clear();
    options.untilMs.reset();
    for (;;) {
        const fs::path folder = platform::web::WaitForOpenedGame();
        if (const std::optional<std::string> image = DiscImageIn(folder)) {
            platform::web::ShowStatus(*image +
                                      " is a disc image, which the page cannot open: unpack its files into a "
                                      "folder and open that, or play it with the desktop's tavro.");
        }
        exitCode = RunGame(options, folder, OpenedGameWindowsDirectory(folder));
    }
}

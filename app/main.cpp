#include "app/main.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/debug/debug_adapter.h"
#include "engine/engine.h"
#include "engine/shell/shell.h"
#include "platform/fonts/font_resolver.h"
#include "platform/headless/headless_platform.h"
#include "platform/host/disc_image.h"
#include "platform/host/files.h"
#include "platform/host/instance_lock.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sound/cd_tracks.h"
#include "platform/sound/simulated_audio.h"
#include "platform/version.h"

namespace tavro::app {

namespace {

constexpr char kUsage[] =
    "usage: tavro [options] [GAME-DIR | GAME.cue | GAME.iso] [/VELJ | /VELE | /KWOJ | /KWOE]\n"
    "Plays the game of GAME-DIR (default: the current directory; a file in it stands for the folder), as\n"
    "the configuration file VELE.INI in the Windows directory names it. /VELJ, /VELE, /KWOJ or /KWOE\n"
    "selects the game and its text language.\n"
    "\n"
    "  --game-dir DIR      the game's folder, where its archive files LIB0.LST, LIB0.DAT, ... are\n"
    "  --windir DIR        the Windows directory, an existing folder (default $TAVRO_WINDIR, else\n"
    "                      ~/.config/tavro)\n"
    "  --scale N           show the 640x400 picture N times enlarged, 1 to 16 (default: from the\n"
    "                      screen size, and at most what fits it)\n"
    "  --fullscreen        start in full screen (Alt+Enter switches)\n"
    "  --no-palette        show the display as one without a hardware palette\n"
    "  --aspect            show the picture at 4:3, as the monitors of its time did\n"
    "  --sound-font FILE   the SoundFont for MIDI music (default $TAVRO_SOUND_FONT, the settings file,\n"
    "                      then the system's: TimGM6mb, FluidR3, ...)\n"
    "  --settings FILE     the player's settings file (default $XDG_CONFIG_HOME/tavro/tavro.ini)\n"
    "  --cd-dir DIR        where the ripped CD-audio tracks are (default: the game directory,\n"
    "                      or its CD, cdda or music folder; see --list-cd-tracks)\n"
    "  --font FILE|FAMILY  a font file or fontconfig family that draws every character it has in\n"
    "                      message text, before the configured face (default $TAVRO_FONT)\n"
    "  --scramble N        the amount (0-255, 0 for plain) the game's scripts were scrambled with, when\n"
    "                      Angou=1 (default: found from the start script; tavro-script detect tells it)\n"
    "  --cd-image FILE     a disc image of the game's CD (.cue with its BIN or audio files, or .iso): its\n"
    "                      files are the game's (unless GAME-DIR is given) and its audio tracks the CD's;\n"
    "                      a .cue or .iso given in place of GAME-DIR does the same\n"
    "  --verbose           say on stderr which file plays for which CD track, and a scramble amount\n"
    "                      found that is not the engine's own\n"
    "  --list-cd-tracks DIR  show which file of DIR (or of its CD, cdda or music folder) plays for which\n"
    "                      CD track, and end\n"
    "  -h, --help          show this text\n"
    "  --version           show the version\n"
    "\n"
    "For tests and recordings, and to run without a display:\n"
    "  --headless          no window, no sound, no real message boxes; virtual clock\n"
    "  --pass-us N         virtual microseconds per main-loop pass (default 1000)\n"
    "  --input FILE        replay an input timeline\n"
    "  --answers LIST      answers for message boxes: ok,cancel,yes,no,retry\n"
    "  --trace FILE        write a JSON Lines trace\n"
    "  --until MS          close the main window at MS milliseconds of engine time\n"
    "  --dump-screen FILE  at exit, write the shown picture (.bmp or .png)\n"
    "  --dump-vars FILE    at exit, write V[0]...V[1031] as 16-bit little-endian words\n"
    "  --free-memory N     report N bytes of free memory\n"
    "\n"
    "For editors (Visual Studio Code, nvim-dap, vimspector, dape):\n"
    "  --debug-adapter     be a script debugger speaking the Debug Adapter Protocol on standard input\n"
    "                      and output; the editor's launch request says what to play (source lines\n"
    "                      through the source maps that tavro-script asm writes)\n"
    "  --debug-adapter-port N  the same on one connection to 127.0.0.1:N (0: any free port, told on\n"
    "                      stderr)\n"
    "\n"
    "Exit status: 0 the game ended (or the installer question was answered No), 1 the game could not\n"
    "start or ended on an error, 2 wrong arguments.\n";

struct Parsed {
    platform::Options options;
    std::string commandLine;
    std::vector<std::string> words;  // the arguments that are not options, in order
    std::string gameDir;             // --game-dir
    std::string cdImage;             // --cd-image, or a .cue or .iso given as the game
    bool help = false;
    bool version = false;
    std::optional<std::string> listCdTracks;  // --list-cd-tracks
    std::optional<uint8_t> scramble;          // --scramble
};

std::optional<uint64_t> ParseNumber(std::string_view text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> items;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        items.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

// Returns nullopt after printing one line on stderr.
std::optional<Parsed> ParseArguments(int argc, char** argv) {
    Parsed parsed;
    platform::Options& o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h") {
            parsed.help = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            parsed.words.emplace_back(arg);
            continue;
        }
        std::string name(arg);
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tavro: option %s needs a value\n", name.c_str());
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        auto number = [&](uint64_t max) -> std::optional<uint64_t> {
            auto v = value();
            if (!v) return std::nullopt;
            auto n = ParseNumber(*v);
            if (!n) {
                std::fprintf(stderr, "tavro: option %s needs a number, not '%s'\n", name.c_str(), v->c_str());
                return std::nullopt;
            }
            if (*n > max) {
                std::fprintf(stderr, "tavro: option %s needs a number no larger than %llu, not '%s'\n",
                             name.c_str(), static_cast<unsigned long long>(max), v->c_str());
                return std::nullopt;
            }
            return n;
        };
        auto flag = [&]() {
            if (inlineValue) {
                std::fprintf(stderr, "tavro: option %s takes no value\n", name.c_str());
                return false;
            }
            return true;
        };

        if (name == "--help") {
            parsed.help = true;
        } else if (name == "--version") {
            if (!flag()) return std::nullopt;
            parsed.version = true;
        } else if (name == "--verbose") {
            if (!flag()) return std::nullopt;
            o.verbose = true;
        } else if (name == "--scramble") {
            auto n = number(255);
            if (!n) return std::nullopt;
            parsed.scramble = static_cast<uint8_t>(*n);
        } else if (name == "--list-cd-tracks") {
            auto v = value();
            if (!v) return std::nullopt;
            parsed.listCdTracks = *v;
        } else if (name == "--headless") {
            if (!flag()) return std::nullopt;
            o.headless = true;
        } else if (name == "--fullscreen") {
            if (!flag()) return std::nullopt;
            o.fullscreen = true;
        } else if (name == "--no-palette") {
            if (!flag()) return std::nullopt;
            o.noPalette = true;
        } else if (name == "--aspect") {
            if (!flag()) return std::nullopt;
            o.aspect = true;
        } else if (name == "--windir") {
            auto v = value();
            if (!v) return std::nullopt;
            o.windir = *v;
        } else if (name == "--pass-us") {
            auto n = number(1000000000);
            if (!n) return std::nullopt;
            if (*n == 0) {
                std::fprintf(stderr, "tavro: option --pass-us needs a number above 0\n");
                return std::nullopt;
            }
            o.passMicroseconds = static_cast<uint32_t>(*n);
        } else if (name == "--until") {
            auto n = number(0xFFFFFFFFu);
            if (!n) return std::nullopt;
            o.untilMs = static_cast<uint32_t>(*n);
        } else if (name == "--scale") {
            auto v = value();
            if (!v) return std::nullopt;
            const auto n = ParseNumber(*v);
            if (!n || *n < 1 || *n > 16) {
                std::fprintf(stderr, "tavro: option --scale needs a whole number from 1 to 16, not '%s'\n",
                             v->c_str());
                return std::nullopt;
            }
            o.scale = static_cast<int>(*n);
        } else if (name == "--free-memory") {
            auto n = number(UINT64_MAX);
            if (!n) return std::nullopt;
            o.freeMemory = *n;
        } else if (name == "--answers") {
            auto v = value();
            if (!v) return std::nullopt;
            for (const std::string& a : SplitList(*v)) {
                if (a != "ok" && a != "cancel" && a != "yes" && a != "no" && a != "retry") {
                    std::fprintf(stderr, "tavro: unknown answer '%s' in --answers\n", a.c_str());
                    return std::nullopt;
                }
                o.answers.push_back(a);
            }
        } else {
            std::string* target = nullptr;
            if (name == "--input") target = &o.inputFile;
            if (name == "--trace") target = &o.traceFile;
            if (name == "--dump-screen") target = &o.dumpScreen;
            if (name == "--dump-vars") target = &o.dumpVars;
            if (name == "--sound-font") target = &o.soundFont;
            if (name == "--cd-dir") target = &o.cdDir;
            if (name == "--settings") target = &o.settingsFile;
            if (name == "--font") target = &o.font;
            if (name == "--game-dir") target = &parsed.gameDir;
            if (name == "--cd-image") target = &parsed.cdImage;
            if (!target) {
                std::fprintf(stderr, "tavro: unknown option %s (see tavro --help)\n", name.c_str());
                return std::nullopt;
            }
            auto v = value();
            if (!v) return std::nullopt;
            *target = *v;
        }
    }
    return parsed;
}

namespace fs = std::filesystem;

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A name given for a file that is looked at later, once the engine works in the game's folder, is taken
// from the folder the player typed it in.
void MakeAbsolute(std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (!ec) path = absolute.string();
}

constexpr std::string_view kGameSwitches[] = {"/VELJ", "/VELE", "/KWOJ", "/KWOE"};

// The game folder a word on the command line names: a folder itself, or the folder of a file in it (the
// menu entry hands over the file a player chose, such as the game's LIB0.LST).
std::optional<fs::path> GameFolderOf(const std::string& word) {
    if (IsDirectory(word)) return fs::path(word);
    if (IsFile(word)) {
        const fs::path folder = fs::path(word).parent_path();
        return folder.empty() ? fs::path(".") : folder;
    }
    return std::nullopt;
}

// Checks what the player named on the command line before anything is started: a folder or file that is
// not there is said at once (one line on stderr) and ends the run with status 2, so that a typo never
// makes a folder or plays with something else. Also picks the game folder out of the words and makes the
// command line of the rest.
bool CheckArguments(Parsed& parsed) {
    platform::Options& o = parsed.options;
    if (!parsed.gameDir.empty() && !IsDirectory(parsed.gameDir)) {
        std::fprintf(stderr, "tavro: --game-dir %s: no such folder\n", parsed.gameDir.c_str());
        return false;
    }
    if (!parsed.cdImage.empty() && !IsFile(parsed.cdImage)) {
        std::fprintf(stderr, "tavro: --cd-image %s: no such file\n", parsed.cdImage.c_str());
        return false;
    }
    std::vector<std::string> rest;
    for (const std::string& word : parsed.words) {
        const bool gameSwitch =
            std::find(std::begin(kGameSwitches), std::end(kGameSwitches), word) != std::end(kGameSwitches);
        if (!gameSwitch && host::LooksLikeDiscImage(word) && IsFile(word)) {
            if (!parsed.cdImage.empty()) {
                std::fprintf(stderr, "tavro: two disc images given: %s and %s\n", parsed.cdImage.c_str(),
                             word.c_str());
                return false;
            }
            parsed.cdImage = word;
            continue;
        }
        if (const auto folder = gameSwitch ? std::nullopt : GameFolderOf(word)) {
            if (!parsed.gameDir.empty()) {
                std::fprintf(stderr, "tavro: two game folders given: %s and %s\n", parsed.gameDir.c_str(),
                             folder->string().c_str());
                return false;
            }
            parsed.gameDir = folder->string();
            continue;
        }
        // A word with a folder in it ("games/vel", "/home/me/vel") names a folder; one that starts with
        // the only slash it has ("/VELE", "/vele"), or holds blanks ("/VELE /KWOE", a whole command line
        // in one argument), is for the game, which ignores what it does not know.
        if (!gameSwitch && word.find('/', 1) != std::string::npos &&
            word.find_first_of(" \t") == std::string::npos) {
            std::fprintf(stderr, "tavro: %s: no such game folder\n", word.c_str());
            return false;
        }
        if (!gameSwitch) {
            std::fprintf(stderr,
                         "tavro: %s is neither a folder nor a switch the game knows (/VELJ, /VELE, /KWOJ and "
                         "/KWOE, in capitals); it is passed on to the game, which ignores it\n",
                         word.c_str());
        }
        rest.push_back(word);
    }
    // The words of the command line are joined by single spaces, as the system handed them over.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i) parsed.commandLine += ' ';
        parsed.commandLine += rest[i];
    }

    // The Windows directory must be there when the player names it; only the default one is made (at the
    // first write into it).
    if (o.windir) {
        if (!IsDirectory(*o.windir)) {
            std::fprintf(stderr,
                         "tavro: --windir %s: no such folder (the Windows directory must exist: make it, or "
                         "leave the option out to use the default)\n",
                         o.windir->string().c_str());
            return false;
        }
    } else if (const char* env = std::getenv("TAVRO_WINDIR"); env != nullptr && *env != '\0') {
        if (!IsDirectory(env)) {
            std::fprintf(stderr,
                         "tavro: TAVRO_WINDIR=%s: no such folder (the Windows directory must exist: make it, "
                         "or unset the variable to use the default)\n",
                         env);
            return false;
        }
        o.windir = env;
    }
    if (!o.soundFont.empty() && !IsFile(o.soundFont)) {
        std::fprintf(stderr, "tavro: --sound-font %s: no such file\n", o.soundFont.c_str());
        return false;
    }
    if (!o.cdDir.empty() && !IsDirectory(o.cdDir)) {
        std::fprintf(stderr, "tavro: --cd-dir %s: no such folder\n", o.cdDir.c_str());
        return false;
    }
    if (!o.font.empty() && !IsFile(o.font) && platform::fonts::LooksLikeFontFile(o.font)) {
        std::fprintf(stderr, "tavro: --font %s: no such file\n", o.font.c_str());
        return false;
    }

    if (o.windir) {
        std::error_code ec;
        fs::path absolute = fs::absolute(*o.windir, ec);
        if (!ec) o.windir = absolute;
    }
    for (std::string* path :
         {&o.inputFile, &o.traceFile, &o.dumpScreen, &o.dumpVars, &o.soundFont, &o.cdDir, &o.settingsFile})
        MakeAbsolute(*path);
    if (IsFile(o.font)) MakeAbsolute(o.font);
    return true;
}

// A disc image given: its files are the game's (unless a game folder is given too) and its audio tracks
// the CD's (unless --cd-dir names rips), unpacked once into the user's cache. False after a line on
// stderr.
bool UseDiscImage(Parsed& parsed) {
    std::string why;
    const std::optional<host::DiscImage> image = host::OpenDiscImage(parsed.cdImage, &why);
    if (!image) {
        std::fprintf(stderr, "tavro: %s\n", why.c_str());
        return false;
    }
    const bool gameFromImage = parsed.gameDir.empty();
    if (gameFromImage && !image->data) {
        std::fprintf(stderr,
                     "tavro: the disc image %s holds no data track, only audio: give the game folder too "
                     "(tavro GAME-DIR --cd-image %s)\n",
                     parsed.cdImage.c_str(), parsed.cdImage.c_str());
        return false;
    }
    const fs::path cache = host::DiscCacheFolder();
    bool told = false;
    const std::optional<host::UnpackedDisc> unpacked =
        host::UnpackDiscImage(*image, cache, &why, [&](const std::string&) {
            if (!told) {
                std::fprintf(stderr, "tavro: unpacking the disc image %s into %s (once for the image)\n",
                             parsed.cdImage.c_str(), cache.string().c_str());
                told = true;
            }
        });
    if (!unpacked) {
        std::fprintf(stderr, "tavro: %s\n", why.c_str());
        return false;
    }
    if (gameFromImage) parsed.gameDir = unpacked->data->string();
    if (unpacked->cdda && parsed.options.cdDir.empty()) parsed.options.cdDir = unpacked->cdda->string();
    return true;
}

// --list-cd-tracks: the table the engine would play from, on stdout.
int ListCdTracks(const std::string& folder) {
    if (!IsDirectory(folder)) {
        std::fprintf(stderr, "tavro: --list-cd-tracks %s: no such folder\n", folder.c_str());
        return 2;
    }
    const platform::sound::CdTracks tracks = platform::sound::CdTracks::Find(folder);
    if (tracks.empty()) {
        std::fprintf(
            stderr,
            "tavro: no ripped CD tracks in %s or its CD, cdda or music folder (tracks are files such "
            "as track02.wav, Track 02.flac, 02 - Title.ogg, or the lines of a playlist.txt)\n",
            folder.c_str());
        return 1;
    }
    std::error_code ec;
    std::printf("CD tracks in %s:\n%s", fs::absolute(tracks.folder(), ec).lexically_normal().string().c_str(),
                tracks.Table().c_str());
    return 0;
}

// A second start of the game shows the copy that runs, so that a second click on the menu entry is not
// lost; the player hears which process that is.
void SayAlreadyRunning(platform::Platform& platform, std::optional<long> process) {
    if (!process) {
        std::fprintf(stderr,
                     "tavro: the game already runs in another copy of the engine; switch to its window\n");
        return;
    }
    const bool shown = platform.ShowRunningCopy(*process);
    std::fprintf(stderr, "tavro: the game already runs (process %ld); %s\n", *process,
                 shown ? "its window is brought to the front" : "switch to its window");
}

void DumpVariables(const Engine& engine, const std::string& file) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kVariableCount * 2);
    for (int16_t v : engine.script.vars) {
        auto u = static_cast<uint16_t>(v);
        bytes.push_back(static_cast<uint8_t>(u));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    if (!host::WriteFileAtomic(file, bytes)) std::fprintf(stderr, "tavro: cannot write %s\n", file.c_str());
}

// One run of the engine; `attach` (when set) sees the engine before its first step, and null once the
// run is over.
int RunMain(int argc, char** argv, bool displayModeSwitch, const std::function<void(Engine*)>& attach) {
    auto parsed = ParseArguments(argc, argv);
    if (!parsed) return 2;
    if (parsed->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed->version) {
        std::printf("%s %s\n", displayModeSwitch ? "tavro-crt" : "tavro", kVersion);
        return 0;
    }
    if (parsed->listCdTracks) return ListCdTracks(*parsed->listCdTracks);
    if (!CheckArguments(*parsed)) return 2;
    if (!parsed->cdImage.empty() && !UseDiscImage(*parsed)) return 1;
    // The engine works in the game's folder as if it had been started there.
    if (!parsed->gameDir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(parsed->gameDir, ec);
        if (ec) {
            std::fprintf(stderr, "tavro: cannot work in the game folder %s: %s\n", parsed->gameDir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::unique_ptr<platform::Platform> platform = parsed->options.headless
                                                       ? platform::MakeHeadlessPlatform(parsed->options)
                                                       : platform::MakeSdlPlatform(parsed->options);
    // The back end has said on stderr why: an input timeline that cannot be used (wrong arguments), or no
    // display to show the window on (and that --headless runs without one).
    if (!platform) return parsed->options.headless ? 2 : 1;
    // Headless, a CD track that is not a wave file learns its length from the mixer's decoders.
    auto decoder = std::make_shared<platform::sdl::SdlTrackDecoder>();
    if (auto* simulated = dynamic_cast<platform::sound::SimulatedAudio*>(&platform->audio())) {
        simulated->SetDecoder(
            [decoder](const std::filesystem::path& file) { return decoder->Milliseconds(file); });
    }

    // A copy of the engine that finds the lock held sees the first one running. The lock is taken only
    // once the configuration has been read, so that a run that ends at the installer question leaves the
    // Windows directory as it found it.
    std::optional<host::InstanceLock> lock;
    auto engine = std::make_unique<Engine>(*platform, displayModeSwitch);
    StartOptions start;
    start.commandLine = parsed->commandLine;
    if (attach) attach(engine.get());
    start.scrambleAmount = parsed->scramble;
    start.claimInstance = [&lock, &platform] {
        const std::filesystem::path file = platform->WindowsDirectory() / "TAVRO.LCK";
        lock = host::InstanceLock::TryAcquire(file);
        if (!lock) SayAlreadyRunning(*platform, host::InstanceLock::HolderProcess(file));
        return lock.has_value();
    };
    int exitCode = RunEngine(*engine, start);
    if (attach) attach(nullptr);
    // A run that ended on an error the player was told about is a failure for whoever started it, even
    // where the engine's own exit code is 0.
    if (engine->shell.failed && exitCode == 0) exitCode = 1;

    if (!parsed->options.dumpVars.empty()) DumpVariables(*engine, parsed->options.dumpVars);
    platform->Finish(exitCode);
    return exitCode;
}

}  // namespace

int Main(int argc, char** argv, bool displayModeSwitch) {
    // The debug adapter is a program of its own: the editor's launch request gives the game's options.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a != "--debug-adapter" && a != "--debug-adapter-port") continue;
        debug::AdapterOptions options;
        if (a == "--debug-adapter-port") {
            std::optional<uint64_t> port = i + 1 < argc ? ParseNumber(argv[i + 1]) : std::nullopt;
            if (!port || *port > 65535) {
                std::fprintf(stderr, "tavro: --debug-adapter-port needs a port number from 0 to 65535\n");
                return 2;
            }
            options.port = static_cast<int>(*port);
        }
        if (argc > (a == "--debug-adapter" ? 2 : 3)) {
            std::fprintf(stderr, "tavro: %s takes no other options: the editor's launch request gives them\n",
                         argv[i]);
            return 2;
        }
        return debug::RunDebugAdapter(options, [displayModeSwitch](const std::vector<std::string>& args,
                                                                   const debug::AttachFn& attach) {
            std::vector<std::string> words = {displayModeSwitch ? "tavro-crt" : "tavro"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> pointers;
            for (std::string& word : words) pointers.push_back(word.data());
            pointers.push_back(nullptr);
            return RunMain(static_cast<int>(words.size()), pointers.data(), displayModeSwitch, attach);
        });
    }
    return RunMain(argc, argv, displayModeSwitch, {});
}

}  // namespace tavro::app

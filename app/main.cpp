#include "app/main.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/shell/shell.h"
#include "platform/headless/headless_platform.h"
#include "platform/host/files.h"
#include "platform/host/instance_lock.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sound/simulated_audio.h"
#include "version.h"

namespace tavro::app {

namespace {

constexpr char kUsage[] =
    "usage: tavro [options] [/VELJ | /VELE | /KWOJ | /KWOE]\n"
    "Plays the game of the current directory, as the configuration file VELE.INI in the Windows\n"
    "directory names it.\n"
    "\n"
    "  --windir DIR        the Windows directory (default $TAVRO_WINDIR, else ~/.config/tavro)\n"
    "  --scale N           show the 640x400 picture N times enlarged (default: from the screen size)\n"
    "  --fullscreen        start in full screen (Alt+Enter switches)\n"
    "  --no-palette        show the display as one without a hardware palette\n"
    "  --aspect            show the picture at 4:3, as the monitors of its time did\n"
    "  --sound-font FILE   the SoundFont for MIDI music (default $TAVRO_SOUND_FONT, the settings file,\n"
    "                      then the system's: TimGM6mb, FluidR3, ...)\n"
    "  --cd-dir DIR        where the ripped CD-audio tracks are (default: the game directory)\n"
    "  --font FILE|FAMILY  a font file or fontconfig family that draws every character it has in\n"
    "                      message text, before the configured face (default $TAVRO_FONT)\n"
    "  --version           print the program's version and end\n"
    "\n"
    "For tests and recordings:\n"
    "  --headless          no window, no sound, no real message boxes; virtual clock\n"
    "  --pass-us N         virtual microseconds per main-loop pass (default 1000)\n"
    "  --input FILE        replay an input timeline\n"
    "  --answers LIST      answers for message boxes: ok,cancel,yes,no,retry\n"
    "  --trace FILE        write a JSON Lines trace\n"
    "  --until MS          close the main window at MS milliseconds of engine time\n"
    "  --dump-screen FILE  at exit, write the shown picture (.bmp or .png)\n"
    "  --dump-vars FILE    at exit, write V[0]...V[1031] as 16-bit little-endian words\n"
    "  --free-memory N     report N bytes of free memory\n";

struct Parsed {
    platform::Options options;
    std::string commandLine;
    bool help = false;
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
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            rest.emplace_back(arg);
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
            if (!n || *n > max) {
                std::fprintf(stderr, "tavro: option %s needs a number, not '%s'\n", name.c_str(), v->c_str());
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
            auto n = number(16);
            if (!n) return std::nullopt;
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
            if (name == "--font") target = &o.font;
            if (!target) {
                std::fprintf(stderr, "tavro: unknown option %s (see tavro --help)\n", name.c_str());
                return std::nullopt;
            }
            auto v = value();
            if (!v) return std::nullopt;
            *target = *v;
        }
    }
    // The words of the command line are joined by single spaces, as the system handed them over.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i) parsed.commandLine += ' ';
        parsed.commandLine += rest[i];
    }
    return parsed;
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

}  // namespace

int Main(int argc, char** argv, bool displayModeSwitch) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("%s %s\n", displayModeSwitch ? "tavro-crt" : "tavro", kVersion);
            return 0;
        }
    }
    auto parsed = ParseArguments(argc, argv);
    if (!parsed) return 2;
    if (parsed->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::unique_ptr<platform::Platform> platform = parsed->options.headless
                                                       ? platform::MakeHeadlessPlatform(parsed->options)
                                                       : platform::MakeSdlPlatform(parsed->options);
    if (!platform) return 2;
    // Headless, a CD track that is not a wave file learns its length from the mixer's decoders.
    auto decoder = std::make_shared<platform::sdl::SdlTrackDecoder>();
    if (auto* simulated = dynamic_cast<platform::sound::SimulatedAudio*>(&platform->audio())) {
        simulated->SetDecoder(
            [decoder](const std::filesystem::path& file) { return decoder->Milliseconds(file); });
    }

    // A copy of the engine that finds the lock held sees the first one running.
    auto lock = host::InstanceLock::TryAcquire(platform->WindowsDirectory() / "TAVRO.LCK");

    auto engine = std::make_unique<Engine>(*platform, displayModeSwitch);
    StartOptions start;
    start.commandLine = parsed->commandLine;
    start.previousInstance = !lock.has_value();
    int exitCode = RunEngine(*engine, start);

    if (!parsed->options.dumpVars.empty()) DumpVariables(*engine, parsed->options.dumpVars);
    platform->Finish(exitCode);
    return exitCode;
}

}  // namespace tavro::app

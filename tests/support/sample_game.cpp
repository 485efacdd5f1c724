/*
 * Builds a small game in a temporary directory and runs the engine on it inside the test process.
 * The constructor lays down data files, palette, script and configuration; SetScript and SetConfig
 * replace the last two between runs. Run calls RunEngineMain with fixed options, then turns the
 * trace and variable dump left on disk into a RunResult.
 */
#include "support/sample_game.h"

#include <unistd.h>

#include <fstream>

#include "app/main.h"

namespace tavro::test {

namespace {

std::string Words(const std::vector<uint16_t>& words) {
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return bytes;
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Writes a 1 x 1 image whose pixels start at 1078: 14 bytes of file header, 40 of info header and
// 256 four-byte colours, blue first. Missing entries are black; those past 256 are ignored.
std::string PaletteBmp(const std::vector<uint32_t>& rgb) {
    std::string out = "BM";
    Put32(out, 1078 + 4);
    Put32(out, 0);
    Put32(out, 1078);
    Put32(out, 40);
    Put32(out, 1);  // width
    Put32(out, 1);  // height
    // The explicit length is needed because the literal holds zero bytes: one plane, 8 bits a
    // pixel.
    out += std::string("\x01\x00\x08\x00", 4);
    out += std::string(24, '\0');
    for (std::size_t i = 0; i < 256; ++i) {
        uint32_t c = i < rgb.size() ? rgb[i] : 0;
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
        out.push_back(static_cast<char>((c >> 16) & 0xFF));
        out.push_back('\0');
    }
    out += std::string(4, '\0');
    return out;
}

// The directories must exist before the first WriteFile, which does not create them. Both paths
// are built from temp_, which must stay declared first.
SampleGame::SampleGame(const std::vector<uint16_t>& script)
    : gameDir_(temp_ / "game"), windir_(temp_ / "windows") {
    std::filesystem::create_directories(gameDir_);
    std::filesystem::create_directories(windir_);
    WriteFile(gameDir_ / "save0.dat", std::string(1024, '\0'));
    WriteFile(gameDir_ / "save1.dat", std::string(1024, '\0'));
    WriteFile(gameDir_ / "save2.dat", std::string(16, '\0'));
    WriteFile(gameDir_ / "gaiji.G", std::string(7168, '\0'));
    std::vector<uint32_t> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>((i << 16) | ((255 - i) << 8) | (i / 2));
    WriteFile(gameDir_ / "palbase.bmp", PaletteBmp(colours));
    SetScript(script);
    SetConfig("[TAVRO]\r\nGame=VELE\r\n[VELE]\r\nMoji=1\r\nAngou=0\r\nSaveDir=" + (temp_ / "save").string() +
              "/\r\n");
    std::filesystem::create_directories(temp_ / "save");
}

void SampleGame::SetScript(const std::vector<uint16_t>& script) {
    WriteFile(gameDir_ / "begin.dsd", Words(script));
}

void SampleGame::SetConfig(const std::string& iniText) {
    WriteFile(configFile(), iniText);
}

RunResult SampleGame::Run(std::vector<std::string> args, bool displayModeSwitch) const {
    auto traceFile = temp_ / "trace.jsonl";
    auto varsFile = temp_ / "vars.bin";
    // Without this, a run that writes nothing would appear to return the output of the run before
    // it.
    std::filesystem::remove(traceFile);
    std::filesystem::remove(varsFile);
    std::vector<std::string> all = {"--headless",       "--windir",    windir_.string(), "--trace",
                                    traceFile.string(), "--dump-vars", varsFile.string()};
    all.insert(all.end(), args.begin(), args.end());
    RunResult result;
    result.exitCode = RunEngineMain(all, gameDir_, displayModeSwitch);
    result.trace = ReadLines(traceFile);
    std::string vars = ReadFile(varsFile);
    // The bound drops an odd last byte and copes with an empty or absent dump.
    for (std::size_t i = 0; i + 1 < vars.size(); i += 2) {
        result.vars.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(vars[i]) | (static_cast<uint8_t>(vars[i + 1]) << 8)));
    }
    return result;
}

// The working directory belongs to the whole process, so nothing else may rely on relative paths
// while the engine runs.
int RunEngineMain(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                  bool displayModeSwitch) {
    std::vector<std::string> owned = {"tavro"};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into these strings, so `owned` must not grow from here on.
    for (std::string& s : owned) argv.push_back(s.data());
    argv.push_back(nullptr);
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    int code = app::Main(static_cast<int>(owned.size()), argv.data(), displayModeSwitch);
    std::filesystem::current_path(old);
    return code;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> EventsOf(const std::vector<std::string>& trace, const std::string& ev) {
    std::vector<std::string> out;
    // The closing quote keeps a name from matching a longer one that starts with it.
    std::string needle = "\"ev\":\"" + ev + "\"";
    for (const std::string& line : trace) {
        if (line.find(needle) != std::string::npos) out.push_back(line);
    }
    return out;
}

}  // namespace tavro::test

#pragma once

// A small game on disk for tests: configuration, start-up data files and a start script given as words.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavro::test {

struct RunResult {
    int exitCode = 0;
    std::vector<std::string> trace;  // one JSON object a line
    std::vector<int16_t> vars;       // from --dump-vars, when the run wrote them
};

class SampleGame {
  public:
    // Writes a complete game (plain scripts, Angou=0) whose start script is `script`.
    explicit SampleGame(const std::vector<uint16_t>& script = {0x0000});

    const std::filesystem::path& gameDir() const { return gameDir_; }
    const std::filesystem::path& windir() const { return windir_; }
    std::filesystem::path configFile() const { return windir_ / "VELE.INI"; }

    // Replaces the start script (plain bytes).
    void SetScript(const std::vector<uint16_t>& script);
    void SetConfig(const std::string& iniText);

    // Runs the engine in this process, headless, in the game directory with --windir, --trace and
    // --dump-vars added to `args`.
    RunResult Run(std::vector<std::string> args, bool displayModeSwitch = false) const;

  private:
    TempDir temp_;
    std::filesystem::path gameDir_;
    std::filesystem::path windir_;
};

// Runs the engine in this process with exactly these arguments (the program name is added), from `cwd`.
int RunEngineMain(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                  bool displayModeSwitch = false);

// The lines of a trace file.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

// Lines of a trace whose "ev" is `ev`.
std::vector<std::string> EventsOf(const std::vector<std::string>& trace, const std::string& ev);

// An 8-bit BMP file with this colour table and no pixels worth speaking of.
std::string PaletteBmp(const std::vector<uint32_t>& rgb);

}  // namespace tavro::test

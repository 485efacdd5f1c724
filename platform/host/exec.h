#pragma once

// Starting another program the way the engine's WinExec did.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::host {

// What WinExec returns.
inline constexpr int kExecStarted = 33;  // any value of 32 or more means started
inline constexpr int kExecFileNotFound = 2;
inline constexpr int kExecFailed = 11;

// Splits a command line (code page 932) into arguments. Blanks (space, tab) separate; a double quote
// starts or ends a quoted part, in which blanks are kept; inside quotes `\"` is a quote. Every other
// backslash is itself. Two-byte characters are kept whole, so a second byte 0x5C before a quote does
// not hide the quote. `""` gives an empty argument.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the program the command line names and does not wait for it. The first argument is a Windows
// name ("A:\\SETUP\\GAMESETUP.EXE"): its last component, without a trailing ".exe" in any case, is
// looked for in besideDir (without regard to case), then on $PATH. The arguments go to the program as
// UTF-8. The program is started directly, without a shell, and reaped when it ends.
// Returns kExecStarted, kExecFileNotFound when no such program is found, kExecFailed otherwise.
// kFileThenName (the installer's launch): a program part that names an existing program file, absolute
// or relative to besideDir, starts that file; any other is looked for by name as above.
enum class ProgramSearch { kByName, kFileThenName };
int StartProgram(std::string_view commandLine, const std::filesystem::path& besideDir,
                 ProgramSearch search = ProgramSearch::kByName);

// What StartProgram would do about the program the command line names, without starting it:
// kExecStarted with the program's path, or the failure StartProgram would return.
struct ProgramLookup {
    int result = kExecFileNotFound;
    std::string name;            // the name looked for ("gamesetup"), UTF-8
    std::filesystem::path path;  // where it was found
};
ProgramLookup LookUpProgram(std::string_view commandLine, const std::filesystem::path& besideDir);

// For the player, why a program could not be started and where it was looked for (UTF-8), e.g.
// "gamesetup was found neither beside the engine (/opt/tavro/bin) nor on PATH".
std::string ProgramNotStartedText(const ProgramLookup& lookup, const std::filesystem::path& besideDir);

// The directory of the running program; empty when it cannot be told.
std::filesystem::path OwnProgramDirectory();

}  // namespace tavro::host

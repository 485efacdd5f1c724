#pragma once

// The script assembler: turns script source (one command per line, by the command table's names, with
// labels, inline texts and data directives; see tools/script/README.md) into the bytes of a compiled
// script, scrambled as the engine expects unless told otherwise.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/scramble.h"

namespace tavro::tools {

// One script buffer; a compiled script never holds more.
inline constexpr std::size_t kScriptBufferSize = 16384;

// Script-area offset of the first byte of buffer 0 or 1.
constexpr uint16_t BufferBase(int buffer) {
    return buffer == 1 ? 0x4000 : 0;
}

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
};

// "file:line: error: message", the form editors jump to.
std::string FormatDiagnostic(const Diagnostic& diagnostic);

struct AssembleOptions {
    // The buffer the script is made for. Unset: the source's .buffer directive, else buffer 0. Set and
    // different from the directive: an error.
    std::optional<int> buffer;
    // The engine's default (Angou=1) descrambles every script it loads.
    bool scramble = true;
    // The amount it is scrambled with: the engine's own unless the game was made for another.
    uint8_t scrambleAmount = kScrambleAmount;
    // Reads a file named by .include; unset reads from disk. nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> readFile;
};

struct LabelAddress {
    std::string name;  // a local label as "scope@name"
    uint16_t address;  // script-area offset
};

// Where a command came from: its script-area offset, and the source file (an index into
// AssembleResult::files) and line of its statement.
struct SourceLine {
    uint16_t address;
    int file;
    int line;
};

struct AssembleResult {
    std::vector<uint8_t> bytes;  // the file, scrambled when asked; empty when there were errors
    int buffer = 0;
    std::vector<LabelAddress> labels;  // by address
    std::vector<std::string> files;    // the source and the files it includes, as they were named
    std::vector<SourceLine> lines;     // every command, by address
    std::vector<Diagnostic> errors;
    bool ok() const { return errors.empty(); }
};

// `fileName` names the source in messages; files it includes are found relative to its folder.
AssembleResult Assemble(std::string_view source, const std::string& fileName,
                        const AssembleOptions& options = {});

// Reads the source from `path` first (through options.readFile when set).
AssembleResult AssembleFile(const std::string& path, const AssembleOptions& options = {});

}  // namespace tavro::tools

#pragma once

// The script disassembler: turns any compiled script file (scrambled or not, at most one buffer) back into
// source that assembles to the same bytes. Code is found by following control flow from the first byte;
// the texts and names that reached commands point at become .text and .name; every other byte is data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavro::tools {

enum class ScrambleMode : uint8_t {
    kAuto,  // whichever reading finds more code; a tie counts as scrambled, the engine's default
    kPlain,
    kScrambled,
};

struct DisassembleOptions {
    int buffer = 0;  // the buffer the script is loaded into, 0 or 1
    // Script-area offsets where code also starts (code reached from the other buffer), besides the first
    // byte of the script.
    std::vector<uint16_t> entries;
    ScrambleMode input = ScrambleMode::kAuto;
};

// One thing the disassembler placed: a command (with its jump table), a text, a name or a run of data.
struct DisassembledItem {
    enum class Kind : uint8_t { kCommand, kText, kName, kData };
    Kind kind = Kind::kData;
    uint16_t address = 0;  // script-area offset of its first byte
    std::size_t size = 0;  // bytes, a text's or name's terminator included
    uint8_t code = 0;      // a command's code
    // A command's operand words, then its table's entries.
    std::vector<uint16_t> operands;
    // Lines of `source` that write it (1-based, its label line not counted), and how many.
    int line = 0;
    int lineCount = 0;
};

struct DisassembleResult {
    std::string source;
    // The plain bytes (unscrambled when the input was scrambled), and what they were found to be, in order.
    std::vector<uint8_t> plain;
    std::vector<DisassembledItem> items;
    bool scrambled = false;  // how the input was read; the source assembles back to it with the same choice
    std::string error;
    bool ok() const { return error.empty(); }
};

DisassembleResult Disassemble(std::span<const uint8_t> file, const DisassembleOptions& options = {});

// Bytes taken by the commands that control flow reaches: how much of the input reads as a script.
std::size_t CodeBytesFound(std::span<const uint8_t> plain, const DisassembleOptions& options = {});

// Whether a script file reads better as a script after unscrambling; a tie counts as scrambled.
bool LooksScrambled(std::span<const uint8_t> stored, const DisassembleOptions& options = {});

}  // namespace tavro::tools

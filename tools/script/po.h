#pragma once

// Translation through gettext PO files: every text of a set of compiled scripts becomes one PO entry
// (extract), and a translated PO file becomes translated scripts (apply), whose jumps, calls, tables and
// text references follow the texts to where they now are, because the scripts are put back together by
// the assembler from their disassembly, labels and all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/script/disassembler.h"

namespace tavro::tools {

// What the game's configuration file says about its message text: the language, the face and the wrap.
struct TextSettings {
    bool known = false;    // false: no configuration given; widths are not checked
    int moji = 0;          // 0 Japanese, 1 English
    bool wrap = false;     // Wrap=1: English text breaks at spaces
    std::string faceName;  // UTF-8, as FontJ or FontE gives it
    // Pixels from one text line to the next (V[1026]); 0 when not known, and the lines are not counted.
    int linePitch = 0;
};

// Reads Moji, FontJ/FontE and Wrap from the game section of a configuration file (`game` empty: the
// section that [TAVRO] Game names). nullopt with `error` set when the file cannot be read.
std::optional<TextSettings> ReadTextSettings(const std::string& configPath, const std::string& game,
                                             std::string& error);

// One text of a script, as a translator meets it.
struct ScriptText {
    // "story_e.dsd:tTitle", the entry's msgctxt: the text's label from the script's source map, else
    // "story_e.dsd:T_0822" by its offset. An entry of either form finds the text.
    std::string context;
    std::string offsetContext;
    std::string source;     // the text in the assembler's readable form, UTF-8: the msgid
    std::string reference;  // "story_e.dsd.src:123", a line of the script's disassembly
    std::string comments;   // the #. lines, without the "#. "
    uint16_t address = 0;   // script-area offset
    std::size_t size = 0;   // bytes, the terminator included
    int sourceLine = 0;     // first line of the .text in the disassembly, and how many lines it takes
    int sourceLines = 0;
    std::vector<int> windows;  // the message windows it is shown in
    std::vector<int> slots;    // the string slots it is appended to
    // Where the window's size is known from the script: the width and height of the text area, pixels.
    std::vector<std::pair<int, int>> areas;
    // Why the text must keep its length (empty: it may grow and shrink).
    std::string fixedReason;
};

// One script of the set, disassembled.
struct LoadedScript {
    std::string path;
    std::string name;  // file name without the folder
    bool scrambled = false;
    int buffer = 0;
    bool labelled = false;  // its source map was found, and names its texts
    DisassembleResult listing;
    std::vector<ScriptText> texts;
};

// Reads and disassembles the scripts together (a script of one buffer may reach into the other by
// number). The source map SCRIPT.srcmap, beside the script or in `sourceMaps`, names the texts. nullopt
// with `errors` (one line each) when a script cannot be read.
std::optional<std::vector<LoadedScript>> LoadScripts(const std::vector<std::string>& paths,
                                                     const TextSettings& settings,
                                                     std::vector<std::string>& errors,
                                                     const std::string& sourceMaps = "");

// The PO template of the scripts' texts, written to `output` ("-": standard output).
bool WritePoTemplate(const std::vector<LoadedScript>& scripts, const std::string& output, std::string& error);

struct ApplyReport {
    std::vector<std::string> problems;  // "FILE.po:LINE: error: ...", one each
    int translated = 0;                 // entries that went into the scripts
    bool fatal = false;                 // the PO file could not be used at all; nothing was written
};

// Writes the translated scripts into `outputDir` under their own names. Entries that are refused keep
// the original text; the scripts are written all the same unless the report is fatal.
ApplyReport ApplyPo(const std::vector<LoadedScript>& scripts, const std::string& poPath,
                    const TextSettings& settings, const std::string& outputDir);

}  // namespace tavro::tools

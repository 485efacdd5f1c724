#pragma once

// The source maps that tavro-script asm --source-map writes beside a compiled script: the source file
// and line of every command, and the labels. The debugger reads them to put breakpoints on source lines
// and to show where a script stands.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::debug {

struct SourcePlace {
    int file = 0;  // index into SourceMap::files
    int line = 0;
};

struct SourceMap {
    std::string script;  // the compiled script's file name, as the engine loads it
    int buffer = 0;
    std::vector<std::filesystem::path> files;
    std::map<uint16_t, SourcePlace> lines;   // by script-area offset of the command
    std::map<uint16_t, std::string> labels;  // by script-area offset

    // The source place of the command at `address`, if the map has one.
    const SourcePlace* At(uint16_t address) const;
    // The nearest label at or before `address`, with the distance ("shake+4"); empty when none.
    std::string LabelOf(uint16_t address) const;
};

// Reads one map; nullopt with `error` set when the text is not a source map (a bad line is named).
std::optional<SourceMap> ParseSourceMap(const std::string& text, std::string& error);

// Every *.srcmap in the folders, by lower-case script name; those that cannot be read are told in
// `problems`.
std::map<std::string, SourceMap> LoadSourceMaps(const std::vector<std::filesystem::path>& folders,
                                                std::vector<std::string>& problems);

}  // namespace tavro::debug

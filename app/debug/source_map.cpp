/*
 * Turns line-based text records into SourceMap objects and answers address lookups on them.
 * LoadSourceMaps scans folders and hands the text of each matching file to ParseSourceMap, which
 * reads numbers through Number and gives up at the first bad record. Both tables of a finished map
 * are ordered by address: At needs an exact hit, while LabelOf falls back to the closest earlier
 * entry.
 */
#include "app/debug/source_map.h"

#include <fstream>
#include <sstream>

#include "platform/host/ascii.h"

namespace tavro::debug {

namespace {

// Base 0 lets the prefix pick the base: 0x1F gives 31, and 010 gives 8. The word must be consumed
// whole, so 12ab is refused; an empty word would otherwise pass as 0.
std::optional<long> Number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, 0);
    if (*end != '\0') return std::nullopt;
    return value;
}

}  // namespace

// The pointer refers into this map's own table, so it must not outlive the map.
const SourcePlace* SourceMap::At(uint16_t address) const {
    auto it = lines.find(address);
    return it == lines.end() ? nullptr : &it->second;
}

std::string SourceMap::LabelOf(uint16_t address) const {
    // upper_bound finds the first label past the address, so the one before it is the nearest.
    // With labels at 0x10 and 0x20, address 0x1C steps back to 0x10 and gets "+12", in decimal.
    auto it = labels.upper_bound(address);
    if (it == labels.begin()) return "";
    --it;
    if (it->first == address) return it->second;
    return it->second + "+" + std::to_string(address - it->first);
}

std::optional<SourceMap> ParseSourceMap(const std::string& text, std::string& error) {
    SourceMap map;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline splits at the newline only; a carriage return left behind would end up in file
        // paths and make blank lines unknown records.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        auto bad = [&](const char* what) {
            error = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        if (kind == "script") {
            words >> map.script;
        } else if (kind == "buffer") {
            std::string b;
            words >> b;
            auto v = Number(b);
            if (!v || (*v != 0 && *v != 1)) return bad("the buffer is 0 or 1");
            map.buffer = static_cast<int>(*v);
        } else if (kind == "file") {
            std::string index;
            words >> index;
            std::string path;
            // The path is the rest of the line, so it may contain blanks.
            std::getline(words, path);
            if (!path.empty() && path[0] == ' ') path.erase(0, 1);
            auto v = Number(index);
            // Demanding the next free index keeps each record's number equal to its position in
            // files, which line records rely on.
            if (!v || *v != static_cast<long>(map.files.size()) || path.empty())
                return bad("a file record is 'file N PATH', numbered from 0");
            map.files.emplace_back(path);
        } else if (kind == "line") {
            std::string a, f, l;
            words >> a >> f >> l;
            auto address = Number(a);
            auto file = Number(f);
            auto at = Number(l);
            if (!address || !file || !at || *address < 0 || *address > 0x7FFF || *file < 0 ||
                *file >= static_cast<long>(map.files.size()) || *at < 1)
                return bad("a line record is 'line 0xADDR FILE LINE' with a file named before it");
            // A repeated address overwrites the earlier place, whereas emplace for labels keeps
            // the first name.
            map.lines[static_cast<uint16_t>(*address)] = {static_cast<int>(*file), static_cast<int>(*at)};
        } else if (kind == "label") {
            std::string a, name;
            words >> a >> name;
            auto address = Number(a);
            if (!address || *address < 0 || *address > 0xFFFF || name.empty())
                return bad("a label record is 'label 0xADDR NAME'");
            map.labels.emplace(static_cast<uint16_t>(*address), name);
        } else {
            return bad("unknown record");
        }
    }
    if (map.script.empty()) {
        error = "no 'script' record names the compiled script";
        return std::nullopt;
    }
    return map;
}

std::map<std::string, SourceMap> LoadSourceMaps(const std::vector<std::filesystem::path>& folders,
                                                std::vector<std::string>& problems) {
    std::map<std::string, SourceMap> maps;
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty loop and no entry in
        // problems.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".srcmap" || !entry.is_regular_file(ec)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            std::string error;
            std::optional<SourceMap> map = ParseSourceMap(text.str(), error);
            if (!map) {
                problems.push_back(entry.path().string() + ": " + error);
                continue;
            }
            // When two maps name the same script, the first one loaded stays, so earlier folders
            // take precedence.
            maps.emplace(host::LowerAscii(map->script), std::move(*map));
        }
    }
    return maps;
}

}  // namespace tavro::debug

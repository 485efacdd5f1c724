// Drives the profile parser and editor with arbitrary bytes, in memory only.
//
// Beyond not crashing it checks the properties the file functions rely on: parsing then serializing gives
// back the input, a successful set reads back, a refused set changes nothing, and an erase makes the key
// or section disappear.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/profile.h"

namespace {

using tavro::host::ProfileDocument;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// What a reader sees of a written value: blanks trimmed, then one pair of matching quotes removed.
std::string_view AsRead(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Takes a length-prefixed slice off the front of the input, to use as a name or value.
std::string_view TakeSlice(std::string_view& input) {
    if (input.empty()) return {};
    const std::size_t length = static_cast<unsigned char>(input.front()) % 16;
    input.remove_prefix(1);
    const std::string_view slice = input.substr(0, length);
    input.remove_prefix(slice.size());
    return slice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto document = ProfileDocument::Parse(bytes);
    if (!document) return 0;
    Check(document->Serialize() == bytes);

    const auto sections = document->Sections();
    for (std::size_t s = 0; s < sections.size() && s < 8; ++s) {
        const auto keys = document->Keys(sections[s]);
        for (std::size_t k = 0; k < keys.size() && k < 8; ++k) document->Lookup(sections[s], keys[k]);
    }

    // Names and value come from the input itself, or from what the document holds, so that both new and
    // present keys and sections are edited.
    std::string_view rest = bytes;
    std::string section(TakeSlice(rest));
    std::string key(TakeSlice(rest));
    const std::string value(TakeSlice(rest));
    if (!sections.empty() && !section.empty() && (section.front() & 1)) {
        section = sections[static_cast<unsigned char>(section.front()) % sections.size()];
        const auto keys = document->Keys(section);
        if (!keys.empty() && !key.empty() && (key.front() & 1)) {
            key = keys[static_cast<unsigned char>(key.front()) % keys.size()];
        }
    }

    const std::string before = document->Serialize();
    if (document->Set(section, key, value)) {
        const auto read = document->Lookup(section, key);
        Check(read.has_value() && *read == AsRead(value));
        const auto reparsed = ProfileDocument::Parse(document->Serialize());
        Check(reparsed && reparsed->Lookup(section, key) == read);
    } else {
        Check(document->Serialize() == before);
    }

    document->EraseKey(section, key);
    Check(!document->Lookup(section, key).has_value());
    document->EraseSection(section);
    Check(document->Keys(section).empty() && !document->Lookup(section, key).has_value());
    return 0;
}

/*
 * Answers lookups in the setup file from a parsed copy held in memory. ReadString and
 * ReadSectionValues go through Document, which compares the file's size, time and inode with those
 * of the last load and parses again only if one differs. ReadInteger builds on ReadString and
 * hands the text to ParseSetupInteger. A file that is missing, unreadable or unparsable acts as an
 * empty document, so callers see defaults and no error.
 */
#include "installer/setup_ini.h"

#include <sys/stat.h>

#include <set>

#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro::installer {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string Cut(std::string value) {
    if (value.size() > kMaxSetupValue) value.resize(kMaxSetupValue);
    return value;
}

}  // namespace

// Sign and base combine: "-$10" skips the sign, reads 10 in base 16 and gives -16. A prefix with
// no digits, such as "0x", is refused, and so is anything after the digits, even a blank.
std::optional<int32_t> ParseSetupInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Hexadecimal reaches all 32 bits (0xFFFFFFFF is -1); decimal stays within the signed range.
        if (value > (base == 16 ? 0xFFFFFFFFULL : 0x80000000ULL)) return std::nullopt;
    }
    // Without the minus sign 2147483648 is one too large, so it is refused here.
    if (base == 10 && !negative && value > 0x7FFFFFFFULL) return std::nullopt;
    // Kept in 64 bits so that the negation below cannot overflow: "-0x80000000" becomes
    // -2147483648, and its negation does not fit 32 bits.
    int64_t signedValue = base == 16
                              ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)))
                              : static_cast<int64_t>(value);
    if (negative) signedValue = -signedValue;
    return static_cast<int32_t>(signedValue);
}

// The returned reference is to the cached member, whose contents a later call may replace.
const host::ProfileDocument& SetupIni::Document() {
    struct stat st {};
    const std::optional<std::filesystem::path> found = host::FindExisting(file_);
    const bool present = found && stat(found->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Size -1 stands for a missing file, which no real file can match, so its appearance is
    // noticed.
    const int64_t size = present ? static_cast<int64_t>(st.st_size) : -1;
    const int64_t time =
        present ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    const uint64_t inode = present ? static_cast<uint64_t>(st.st_ino) : 0;
    if (loaded_ && size == stampSize_ && time == stampTime_ && inode == stampInode_) return document_;
    document_ = host::ProfileDocument();
    if (present) {
        if (auto bytes = host::ReadWholeFile(*found, host::ProfileDocument::kMaxBytes)) {
            const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            if (auto parsed = host::ProfileDocument::Parse(text)) document_ = std::move(*parsed);
        }
    }
    // Set even when reading or parsing failed, so a bad file is not tried again until its stamp
    // changes.
    loaded_ = true;
    stampSize_ = size;
    stampTime_ = time;
    stampInode_ = inode;
    return document_;
}

std::string SetupIni::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) {
    std::optional<std::string> value = Document().Lookup(section, key);
    // The default replaces only a missing key; a key found with an empty value gives an empty
    // string.
    return Cut(value ? std::move(*value) : std::string(defaultValue));
}

int32_t SetupIni::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) {
    const std::optional<int32_t> value = ParseSetupInteger(ReadString(section, key));
    return value ? *value : defaultValue;
}

std::vector<SetupEntry> SetupIni::ReadSectionValues(std::string_view section) {
    // One document serves the whole loop, so the keys and values come from the same state of the
    // file.
    const host::ProfileDocument& document = Document();
    std::vector<SetupEntry> entries;
    std::set<std::string> seen;
    for (const std::string& key : document.Keys(section)) {
        // Compared in lower case, so "File" and "FILE" make one entry, spelled as the first.
        if (!seen.insert(Folded(key)).second) continue;
        std::optional<std::string> value = document.Lookup(section, key);
        if (!value || value->empty()) continue;
        entries.push_back({key, Cut(std::move(*value))});
    }
    return entries;
}

}  // namespace tavro::installer

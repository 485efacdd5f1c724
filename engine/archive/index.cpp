#include "engine/archive/index.h"

#include <algorithm>
#include <cstring>

#include "platform/host/cp932.h"

namespace tavro::archive {

namespace {

constexpr uint8_t FoldAscii(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

uint32_t ReadU32le(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A byte that starts a two-byte character of the game's texts.
constexpr bool IsLeadByte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
}

constexpr bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

std::string_view IndexEntry::Name() const {
    const char* chars = reinterpret_cast<const char*>(nameField.data());
    return std::string_view(chars, strnlen(chars, nameField.size()));
}

ParsedIndex ParseIndex(std::span<const uint8_t> block) {
    block = block.first(std::min(block.size(), kIndexBlockSize));
    ParsedIndex parsed;
    if (block.size() >= kIndexCountOffset + 2) {
        parsed.declaredCount =
            static_cast<int16_t>(block[kIndexCountOffset] | block[kIndexCountOffset + 1] << 8);
    }
    if (block.size() >= kIndexHeaderSize) {
        parsed.entriesHeld = (block.size() - kIndexHeaderSize) / kIndexEntrySize;
    }
    // The count is signed and the entries run from 0 to N-1, so a negative count lists nothing.
    std::size_t count = parsed.entriesHeld;
    if (!parsed.declaredCount) {
        parsed.damaged = true;
    } else if (*parsed.declaredCount < 0) {
        count = 0;
        parsed.damaged = true;
    } else if (static_cast<std::size_t>(*parsed.declaredCount) <= parsed.entriesHeld) {
        count = static_cast<std::size_t>(*parsed.declaredCount);
    } else {
        parsed.damaged = true;
    }
    parsed.entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kIndexHeaderSize + i * kIndexEntrySize;
        IndexEntry& entry = parsed.entries[i];
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), kMemberNameSize,
                    entry.nameField.begin());
        entry.offset = ReadU32le(block, at + kMemberNameSize);
    }
    return parsed;
}

bool NameMatches(std::string_view requested, const std::array<uint8_t, kMemberNameSize>& field) {
    if (requested.size() > field.size()) return false;
    bool secondByte = false;
    for (std::size_t i = 0; i < requested.size(); ++i) {
        const auto c = static_cast<uint8_t>(requested[i]);
        // The second byte of a double-byte character is compared as it is, even where it looks like a
        // capital letter.
        const bool equal = secondByte ? c == field[i] : FoldAscii(c) == FoldAscii(field[i]);
        if (!equal) return false;
        secondByte = !secondByte && IsLeadByte(c);
    }
    return true;
}

std::string FoldMemberName(std::string_view name) {
    std::string folded(name);
    bool secondByte = false;
    for (char& ch : folded) {
        const auto c = static_cast<uint8_t>(ch);
        // The same walk as NameMatches: a byte that follows a lead byte is kept as it is.
        if (!secondByte) ch = static_cast<char>(FoldAscii(c));
        secondByte = !secondByte && IsLeadByte(c);
    }
    return folded;
}

MemberTable BuildMemberTable(std::span<const IndexEntry> entries) {
    MemberTable table;
    table.keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An index block holds at most kMaxIndexEntries entries, so a position fits 16 bits.
        table.keys.push_back({FoldMemberName(entries[i].Name()), static_cast<uint16_t>(i)});
    }
    std::sort(table.keys.begin(), table.keys.end(), [](const MemberTable::Key& a, const MemberTable::Key& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.entry < b.entry;
    });
    return table;
}

std::optional<std::size_t> FindMember(const MemberTable& table, std::string_view requested) {
    if (requested.size() > kMemberNameSize) return std::nullopt;
    return FindFoldedMember(table, FoldMemberName(requested));
}

std::optional<std::size_t> FindFoldedMember(const MemberTable& table, const std::string& wanted) {
    if (wanted.size() > kMemberNameSize) return std::nullopt;
    auto it =
        std::lower_bound(table.keys.begin(), table.keys.end(), wanted,
                         [](const MemberTable::Key& key, const std::string& w) { return key.folded < w; });
    // Every name that begins with the request follows here; the earliest stored one is the one a scan
    // reaches first.
    std::optional<std::size_t> first;
    for (; it != table.keys.end() && it->folded.starts_with(wanted); ++it) {
        if (!first || it->entry < *first) first = it->entry;
    }
    return first;
}

std::optional<std::string> ArchiveFileName(std::string_view indexName, int digit, ArchiveFile kind) {
    // "LIB0.LST": the number at position 3, "LS" or "DA" at 5-6, the final 'T' kept.
    if (indexName.size() < 8 || digit < 0 || digit > 9) return std::nullopt;
    std::string name(indexName);
    name[3] = static_cast<char>('0' + digit);
    name[5] = kind == ArchiveFile::kIndex ? 'L' : 'D';
    name[6] = kind == ArchiveFile::kIndex ? 'S' : 'A';
    return name;
}

bool IsValidMemberName(std::string_view name) {
    return !name.empty() && name.size() <= kMemberNameSize && name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<uint8_t>> BuildIndex(std::span<const MemberSpec> members) {
    if (members.size() > kMaxIndexEntries) return std::nullopt;
    std::vector<uint8_t> block(kIndexHeaderSize + members.size() * kIndexEntrySize, 0);
    std::memcpy(block.data(), kIndexMagic, kIndexCountOffset);
    const auto count = static_cast<uint16_t>(members.size());
    block[kIndexCountOffset] = static_cast<uint8_t>(count & 0xFF);
    block[kIndexCountOffset + 1] = static_cast<uint8_t>(count >> 8);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const MemberSpec& member = members[i];
        if (!IsValidMemberName(member.name)) return std::nullopt;
        uint8_t* entry = block.data() + kIndexHeaderSize + i * kIndexEntrySize;
        std::memcpy(entry, member.name.data(), member.name.size());
        for (int b = 0; b < 4; ++b)
            entry[kMemberNameSize + b] = static_cast<uint8_t>(member.offset >> (8 * b));
    }
    return block;
}

bool IsContainedRelativeName(std::string_view cp932Name) {
    if (cp932Name.empty() || IsSeparator(cp932Name.front())) return false;
    // No drive letter, and no byte that would end the name early.
    if (cp932Name.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return false;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i <= cp932Name.size()) {
        if (i == cp932Name.size() || IsSeparator(cp932Name[i])) {
            if (cp932Name.substr(start, i - start) == "..") return false;
            start = ++i;
            continue;
        }
        // The second byte of a double-byte character may be '\\' and does not end a name.
        const bool pair = host::IsCp932LeadByte(static_cast<uint8_t>(cp932Name[i])) &&
                          i + 1 < cp932Name.size() &&
                          host::IsCp932TrailByte(static_cast<uint8_t>(cp932Name[i + 1]));
        i += pair ? 2 : 1;
    }
    return true;
}

}  // namespace tavro::archive

#pragma once

// The archive's index files: reading one block into entries, the name comparison of a lookup, and
// building a block (for the packing tool and for test fixtures).
//
// Layout of an index file, little-endian:
//   0   11 bytes  not read by the engine; written as kIndexMagic
//   11  int16     number of entries N
//   13  3 bytes   not read by the engine; written as zeros
//   16 + 16 i     entry i: 12-byte member name, zero-padded (a 12-character name has no terminator),
//                 then the 32-bit offset of the member's first byte in the data file of the same number

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::archive {

// The engine reads at most this much of an index file, so one index holds at most 1023 entries.
inline constexpr std::size_t kIndexBlockSize = 16384;
inline constexpr std::size_t kIndexHeaderSize = 16;
inline constexpr std::size_t kIndexCountOffset = 11;
inline constexpr std::size_t kIndexEntrySize = 16;
inline constexpr std::size_t kMemberNameSize = 12;
inline constexpr std::size_t kMaxIndexEntries = (kIndexBlockSize - kIndexHeaderSize) / kIndexEntrySize;
// Index and data files are numbered 0-9.
inline constexpr int kMaxArchivePairs = 10;
// What the packing tool puts in the 11 bytes the engine never reads.
inline constexpr char kIndexMagic[] = "TAVRO DLIB";
static_assert(sizeof(kIndexMagic) == kIndexCountOffset);

struct IndexEntry {
    std::array<uint8_t, kMemberNameSize> nameField{};
    uint32_t offset = 0;

    // The stored name up to its first zero (all 12 bytes when it has none).
    std::string_view Name() const;
};

// What one block of an index file holds.
struct ParsedIndex {
    // The count the file gives; nullopt when the block is too short to hold it.
    std::optional<int16_t> declaredCount;
    // The entries to compare: the first N when N fits what was read, none when N is negative, else every
    // whole entry read.
    std::vector<IndexEntry> entries;
    // N was missing, negative or larger than the whole entries read.
    bool damaged = false;
    // Whole entries the block holds, whatever N says.
    std::size_t entriesHeld = 0;
};

// Parses the bytes read from an index file (only the first kIndexBlockSize of them count). Never reads
// outside `block`.
ParsedIndex ParseIndex(std::span<const uint8_t> block);

// The lookup's comparison: pairwise from the first character, with ASCII capitals folded to small letters
// on both sides and every other byte (both bytes of a double-byte character too) compared as it is. It
// succeeds when the requested name ends, so a requested name that begins a stored name matches it. A
// requested name longer than the field matches nothing.
bool NameMatches(std::string_view requested, const std::array<uint8_t, kMemberNameSize>& field);

// The entries of one index arranged for lookups that find what a scan with NameMatches finds. Each name is
// kept in its folded form: ASCII capitals made small, except where the byte is the second of a double-byte
// character. Two names compare equal under NameMatches exactly where their folded forms do, so the
// entries a requested name matches are those whose folded names begin with the folded request, and in
// sorted order they lie side by side.
struct MemberTable {
    struct Key {
        std::string folded;  // at most kMemberNameSize bytes
        uint16_t entry = 0;  // position in the index
    };
    std::vector<Key> keys;  // sorted by folded name, then by position
};

// The folded form of a name (see MemberTable).
std::string FoldMemberName(std::string_view name);

MemberTable BuildMemberTable(std::span<const IndexEntry> entries);

// The position of the first entry (in stored order) whose name NameMatches `requested`; nullopt when no
// entry does. The requested name is a C string's bytes: it holds no zero byte.
std::optional<std::size_t> FindMember(const MemberTable& table, std::string_view requested);
// The same for a name FoldMemberName has folded already (a lookup through several indexes folds once).
std::optional<std::size_t> FindFoldedMember(const MemberTable& table, const std::string& wanted);

// The index file name of number `digit` derived from the configured first index name ("LS" at positions
// 5-6), or the data file name ("DA"); nullopt for a name too short to hold the pattern.
enum class ArchiveFile { kIndex, kData };
std::optional<std::string> ArchiveFileName(std::string_view indexName, int digit, ArchiveFile kind);

struct MemberSpec {
    std::string name;  // Shift-JIS bytes, at most 12
    uint32_t offset = 0;
};

// One index block for these entries: the header, then the entries in the given order. nullopt when there
// are more than kMaxIndexEntries entries or a name is empty, longer than 12 bytes or holds a zero.
std::optional<std::vector<uint8_t>> BuildIndex(std::span<const MemberSpec> members);

// A member name the packing tool accepts: 1 to 12 bytes, no zero byte.
bool IsValidMemberName(std::string_view name);

// A relative name that stays below the directory it is taken in: not empty, no root, no drive letter (no
// ':' at all), no ".." component. '\' and '/' both separate names; the second byte of a double-byte
// character is never a separator.
bool IsContainedRelativeName(std::string_view cp932Name);

}  // namespace tavro::archive

// Drives the archive's index parser and name comparison with arbitrary bytes, in memory only.
//
// Beyond not reading outside the block it checks what the lookup relies on: every entry it gives lies
// wholly inside the bytes read (and inside one 16384-byte block), the count it compares is N exactly when
// N fits, the lookup table finds the entry the scan finds first, and building an index from the entries
// and parsing that gives the same entries back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/index.h"

namespace {

namespace a = tavro::archive;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first byte, if any, chooses how long a requested name to try; the rest is the index file. The
    // block is copied so that the sanitizer sees its exact end.
    const std::size_t nameLength = size > 0 ? data[0] % 16 : 0;
    const std::vector<uint8_t> block(data + std::min<std::size_t>(size, 1), data + size);

    const a::ParsedIndex parsed = a::ParseIndex(block);
    const std::size_t read = std::min(block.size(), a::kIndexBlockSize);
    Check(parsed.entriesHeld <= a::kMaxIndexEntries);
    Check(read < a::kIndexHeaderSize ||
          a::kIndexHeaderSize + parsed.entriesHeld * a::kIndexEntrySize <= read);
    Check(parsed.entries.size() <= parsed.entriesHeld);
    Check(parsed.declaredCount.has_value() == (read >= a::kIndexCountOffset + 2));
    const bool fits = parsed.declaredCount && *parsed.declaredCount >= 0 &&
                      static_cast<std::size_t>(*parsed.declaredCount) <= parsed.entriesHeld;
    Check(parsed.damaged == !fits);
    if (fits) Check(parsed.entries.size() == static_cast<std::size_t>(*parsed.declaredCount));
    // A negative count lists nothing.
    if (parsed.declaredCount && *parsed.declaredCount < 0) Check(parsed.entries.empty());

    // A name taken from the block itself, so that matches happen; one longer than a field never matches.
    const std::string_view name(reinterpret_cast<const char*>(block.data()),
                                std::min(nameLength, block.size()));
    std::vector<a::MemberSpec> specs;
    for (const a::IndexEntry& entry : parsed.entries) {
        const bool matches = a::NameMatches(name, entry.nameField);
        if (name.size() > a::kMemberNameSize) Check(!matches);
        if (name.empty()) Check(matches);
        if (!entry.Name().empty()) specs.push_back({std::string(entry.Name()), entry.offset});
    }

    // The lookup table finds the entry the scan reaches first, for the name as a lookup takes it (up to
    // its first zero) and for its first character.
    const a::MemberTable table = a::BuildMemberTable(parsed.entries);
    const std::string_view cName = name.substr(0, name.find('\0'));
    for (const std::string_view requested : {cName, cName.substr(0, 1)}) {
        std::optional<std::size_t> scanned;
        for (std::size_t i = 0; i < parsed.entries.size() && !scanned; ++i) {
            if (a::NameMatches(requested, parsed.entries[i].nameField)) scanned = i;
        }
        Check(a::FindMember(table, requested) == scanned);
    }

    auto rebuilt = a::BuildIndex(specs);
    Check(rebuilt.has_value());
    const a::ParsedIndex again = a::ParseIndex(*rebuilt);
    Check(!again.damaged && again.entries.size() == specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        Check(again.entries[i].Name() == specs[i].name);
        Check(again.entries[i].offset == specs[i].offset);
    }

    a::IsContainedRelativeName(name);
    return 0;
}

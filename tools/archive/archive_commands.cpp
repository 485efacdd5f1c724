/*
 * Packs a folder into numbered pairs of index and data files, lists an index, and extracts members
 * to a folder or to standard output. An index stores only a name and a start offset for each
 * member, so listing and extracting work out sizes from the neighbouring offsets and the length of
 * the data file. Names are code page 932 inside an archive and UTF-8 in messages, and they are
 * compared by a case-folded key, so that packing refuses and extracting skips what the engine
 * would take for the same member. Failures are written to `err` and come back as an exit code;
 * extracting goes on past a bad member and reports failure at the end.
 */
#include "tools/archive/archive_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "engine/archive/index.h"
#include "platform/host/cp932.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro::tools {

namespace fs = std::filesystem;
using archive::ArchiveFile;

namespace {

// First bytes of two-byte characters in code page 932. The gap from 0xA0 to 0xDF is left out
// because the half-width katakana there are single bytes.
constexpr bool IsLeadByte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
}

// The name as the engine's lookup sees it: ASCII capitals folded, double-byte characters kept. Two names
// with the same key are the same member to the engine.
std::string LookupKey(std::string_view name) {
    std::string key(name);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<uint8_t>(key[i]);
        // The second byte of a pair can have the value of an ASCII capital: 0x83 0x41 is one
        // katakana, and folding its 0x41 to 0x61 would turn it into another character. A lead byte
        // at the very end just moves `i` past the size and ends the loop.
        if (IsLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            key[i] = static_cast<char>(c + 32);
        }
    }
    return key;
}

// Messages and listings go out in UTF-8, so stored names pass through here before they are
// printed.
std::string Shown(std::string_view cp932) {
    return host::Cp932ToUtf8(cp932);
}

// The data file beside an index file: "DA" at positions 5-6 of its name, found without regard to case.
std::optional<fs::path> DataFileFor(const fs::path& index) {
    // LIB0.LST becomes LIB0.DAT: the L and S at positions 5 and 6 are replaced and the final T is
    // kept. A name under 8 characters gives nullopt. When no such file exists the built path is
    // still returned, so that a caller can name it in its error.
    std::string name = index.filename().string();
    if (name.size() < 8) return std::nullopt;
    name[5] = 'D';
    name[6] = 'A';
    const fs::path path = index.parent_path() / name;
    return host::FindExisting(path).value_or(path);
}

// `fileSize` is the size on disk, which can be larger than the block that was read and parsed.
struct LoadedIndex {
    archive::ParsedIndex parsed;
    uint64_t fileSize = 0;
};

// Reads and checks an index for List and Extract. Input that cannot be an index gives a message
// and nullopt; one that is merely cut off or too long gives a warning and is used.
std::optional<LoadedIndex> LoadIndex(const fs::path& path, std::ostream& err) {
    auto file = host::File::OpenRead(path);
    if (!file) {
        err << "tavro-archive: cannot open the index file " << path.string() << "\n";
        return std::nullopt;
    }
    std::vector<uint8_t> block(archive::kIndexBlockSize);
    auto got = file->Read(block.data(), block.size());
    if (!got) {
        err << "tavro-archive: cannot read the index file " << path.string() << "\n";
        return std::nullopt;
    }
    // A short file leaves the rest of the block as zeros, which must not be parsed as if they had
    // been read.
    block.resize(*got);
    // When the size cannot be had, the number of bytes read stands in for it; that is never above
    // the block size, so the warning about extra bytes stays silent.
    LoadedIndex loaded{archive::ParseIndex(block), file->Size().value_or(*got)};
    const archive::ParsedIndex& p = loaded.parsed;
    // A count no index can hold says the file is something else: listing its bytes as members would only
    // mislead. A count larger than what a cut-off index still holds is the engine's to live with: it
    // searches what is there.
    if (!p.declaredCount) {
        err << "tavro-archive: " << path.string() << " is not an archive index: it is " << *got
            << " bytes, too short to hold the count of entries (bytes 11-12)\n";
        return std::nullopt;
    }
    // The count is signed, so the negative case is tested before the cast to an unsigned type.
    // Text read as an index usually fails here, with a count such as 25708 against a limit of
    // 1023.
    if (*p.declaredCount < 0 || static_cast<std::size_t>(*p.declaredCount) > archive::kMaxIndexEntries) {
        err << "tavro-archive: " << path.string() << " is not an archive index: it gives " << *p.declaredCount
            << " entries, and an index holds 0 to " << archive::kMaxIndexEntries << "\n";
        return std::nullopt;
    }
    if (p.damaged) {
        err << "tavro-archive: warning: " << path.string() << " lists " << *p.declaredCount
            << " entries but holds " << p.entriesHeld << "; the engine searches only those\n";
    }
    if (loaded.fileSize > archive::kIndexBlockSize) {
        err << "tavro-archive: warning: the engine reads only the first " << archive::kIndexBlockSize
            << " bytes of " << path.string() << "\n";
    }
    return loaded;
}

// Each member runs to the next larger offset or to the end of the data; nullopt where that is unknown
// (no data file) or the member starts past the end. `cut` holds the members the data file ends inside
// of (the next member starts past its end): what is there of them is not all of them.
std::vector<std::optional<uint64_t>> MemberSizes(const std::vector<archive::IndexEntry>& entries,
                                                 std::optional<uint64_t> dataSize,
                                                 std::vector<bool>* cut = nullptr) {
    // A sorted set lets the entries stand in any order in the index. Entries with the same offset
    // fall together and get the same end.
    std::set<uint64_t> starts;
    for (const auto& e : entries) starts.insert(e.offset);
    std::vector<std::optional<uint64_t>> sizes;
    if (cut) cut->assign(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // With offsets 0 and 12 and 25 bytes of data, the sizes are 12 and 13. With the data cut
        // to 5 bytes, the first member would end at 12, so it is marked as cut and given 5; the
        // second starts past the end and has no size.
        auto next = starts.upper_bound(e.offset);
        std::optional<uint64_t> end = next != starts.end() ? std::optional<uint64_t>(*next) : dataSize;
        if (dataSize && end && *end > *dataSize) {
            if (cut) (*cut)[i] = true;
            end = *dataSize;
        }
        // A member can be marked as cut and have no size as well, when both its start and the next
        // one lie past the end, so Extract tests the two together.
        if (!end || *end < e.offset) {
            sizes.push_back(std::nullopt);
        } else {
            sizes.push_back(*end - e.offset);
        }
    }
    return sizes;
}

// `path` is for reading the file, `name` goes into the index as it is, and `key` serves only for
// sorting and for finding clashes.
struct SourceFile {
    fs::path path;
    std::string name;  // member name, code page 932
    std::string key;
};

// Gathers the files to pack, sorted by key, with one member name each. A bad name only clears
// `ok`, so one run reports them all before nullopt is returned. Pack calls this before it makes
// its output folder, so a refused name leaves nothing written.
std::optional<std::vector<SourceFile>> CollectFiles(const fs::path& folder, std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        err << "tavro-archive: " << folder.string() << " is not a folder\n";
        return std::nullopt;
    }
    std::vector<SourceFile> files;
    bool ok = true;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec);
    // The increment that takes an error code is used because ++ would throw. An error ends the
    // loop and is reported after it, so a folder that was only partly read is never packed.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Folders are walked through but get no entry, so an empty one leaves no trace in the
        // archive.
        if (it->is_directory(ec)) continue;
        const fs::path relative = it->path().lexically_relative(folder);
        if (!it->is_regular_file(ec)) {
            err << "tavro-archive: skipping " << relative.string() << ": not a regular file\n";
            continue;
        }
        std::string utf8;
        // Members keep their path with backslashes: sub/A.TXT is stored as sub\A.TXT.
        for (const fs::path& part : relative) {
            if (!utf8.empty()) utf8 += '\\';
            utf8 += part.string();
        }
        auto name = host::Utf8ToCp932(utf8);
        if (!name) {
            err << "tavro-archive: " << relative.string() << ": the name has no form in code page 932\n";
            ok = false;
        } else if (!archive::IsValidMemberName(*name)) {
            err << "tavro-archive: " << relative.string() << ": a member name has at most "
                << archive::kMemberNameSize << " bytes (this one has " << name->size() << ")\n";
            ok = false;
        } else {
            files.push_back({it->path(), *name, LookupKey(*name)});
        }
    }
    if (ec) {
        err << "tavro-archive: cannot read " << folder.string() << ": " << ec.message() << "\n";
        return std::nullopt;
    }
    if (!ok) return std::nullopt;

    // Sorted by the lookup's key, a name always comes before the longer names it begins, so that the
    // engine's prefix rule finds every member under its own name.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    // Sorting has put equal keys side by side, so comparing neighbours finds every clash, such as
    // a.txt and A.TXT on a file system that keeps both.
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (files[i].key == files[i - 1].key) {
            err << "tavro-archive: " << Shown(files[i - 1].name) << " and " << Shown(files[i].name)
                << " are the same member to the engine (names differ only in case)\n";
            ok = false;
        }
    }
    if (!ok) return std::nullopt;
    return files;
}

// True also when the two are the same folder, since the relative path is then "." and not empty.
// Links are resolved as far as the path exists, so an output folder that is still to be made can
// be tested. For a folder x, x/out gives "out" and is within; y beside it gives "../y" and is not.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    const fs::path relative = a.lexically_relative(b);
    return !ec && !relative.empty() && *relative.begin() != "..";
}

}  // namespace

int Pack(const PackOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& base = options.indexName;
    // The length is tested first, so that base[3] exists. The digit there is the number of the
    // first pair, and later pairs count up from it.
    if (base.size() < 8 || base.size() > 13 || base[3] < '0' || base[3] > '9') {
        err << "tavro-archive: the index name must look like LIB0.LST (8 to 13 characters, a digit 4th)\n";
        return kExitFailure;
    }
    const int firstDigit = base[3] - '0';

    // Otherwise the next run would pack the archive into itself.
    if (IsWithin(options.output, options.folder)) {
        err << "tavro-archive: the output folder must not be in the folder being packed\n";
        return kExitFailure;
    }
    auto files = CollectFiles(options.folder, err);
    if (!files) return kExitFailure;
    std::error_code ec;
    // The error code is not looked at: what counts is whether a folder stands there afterwards,
    // which also covers one that existed before.
    fs::create_directories(options.output, ec);
    if (!fs::is_directory(options.output, ec)) {
        err << "tavro-archive: cannot make the output folder " << options.output.string() << "\n";
        return kExitFailure;
    }

    // Rounds up: with 1023 entries to an index, 1023 files need one pair and 1024 need two. No
    // files at all still give one pair, with an empty index.
    const std::size_t pairs =
        std::max<std::size_t>(1, (files->size() + archive::kMaxIndexEntries - 1) / archive::kMaxIndexEntries);
    // The last number used is firstDigit + pairs - 1, which must stay below kMaxArchivePairs.
    if (firstDigit + pairs > static_cast<std::size_t>(archive::kMaxArchivePairs)) {
        err << "tavro-archive: " << files->size() << " members need " << pairs << " index files, but only "
            << archive::kMaxArchivePairs - firstDigit << " numbers are left from " << firstDigit << "\n";
        return kExitFailure;
    }

    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const int digit = firstDigit + static_cast<int>(pair);
        const std::size_t first = pair * archive::kMaxIndexEntries;
        const std::size_t last = std::min(files->size(), first + archive::kMaxIndexEntries);
        std::vector<archive::MemberSpec> specs;
        std::vector<uint8_t> data;
        for (std::size_t i = first; i < last; ++i) {
            const SourceFile& f = (*files)[i];
            // An offset is stored in 32 bits, so this tests where the next member starts, not
            // where it ends: the last member may run past 4 GiB.
            if (data.size() > std::numeric_limits<uint32_t>::max()) {
                err << "tavro-archive: the data file passes 4 GiB before " << Shown(f.name) << "\n";
                return kExitFailure;
            }
            auto bytes = host::ReadWholeFile(f.path);
            if (!bytes) {
                err << "tavro-archive: cannot read " << f.path.string() << "\n";
                return kExitFailure;
            }
            // The offset is the size of the data so far, so it has to be taken before the bytes
            // are added. Members lie end to end without padding, and MemberSizes relies on that
            // when it reads an end from the next offset.
            specs.push_back({f.name, static_cast<uint32_t>(data.size())});
            data.insert(data.end(), bytes->begin(), bytes->end());
        }
        auto index = archive::BuildIndex(specs);
        const std::string indexFile = *archive::ArchiveFileName(base, digit, ArchiveFile::kIndex);
        const std::string dataFile = *archive::ArchiveFileName(base, digit, ArchiveFile::kData);
        // Written into the output folder without following a link that stands in a file's place.
        const std::string indexNames[] = {indexFile};
        const std::string dataNames[] = {dataFile};
        // Each pair is written before the next is built, so a failure here leaves the earlier
        // pairs in the output folder.
        if (!index ||
            host::WriteFileBelow(options.output, indexNames, *index, false) != host::BelowStatus::kDone ||
            host::WriteFileBelow(options.output, dataNames, data, false) != host::BelowStatus::kDone) {
            err << "tavro-archive: cannot write " << indexFile << " and " << dataFile << " in "
                << options.output.string() << "\n";
            return kExitFailure;
        }
        out << indexFile << ", " << dataFile << ": " << specs.size() << " members, " << data.size()
            << " bytes\n";
    }

    // The engine reads every number up to the first missing one.
    const int next = firstDigit + static_cast<int>(pairs);
    if (next < archive::kMaxArchivePairs) {
        const std::string stale = *archive::ArchiveFileName(base, next, ArchiveFile::kIndex);
        if (host::FindExisting(options.output / stale)) {
            err << "tavro-archive: warning: " << stale
                << " is left from before; the engine searches it too\n";
        }
    }
    return kExitOk;
}

int List(const ListOptions& options, std::ostream& out, std::ostream& err) {
    auto index = LoadIndex(options.index, err);
    if (!index) return kExitFailure;
    std::optional<uint64_t> dataSize;
    // A data file given by the caller goes before the one worked out from the index name. Listing
    // can do without either: it then shows "?" where a size depends on the length of the data.
    if (auto dataPath = options.data ? options.data : DataFileFor(options.index)) {
        if (auto data = host::File::OpenRead(*dataPath)) dataSize = data->Size();
    }
    if (!dataSize) err << "tavro-archive: warning: no data file; the last member's size is unknown\n";

    const auto& entries = index->parsed.entries;
    const auto sizes = MemberSizes(entries, dataSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Forty characters are enough for both formats: the longest is a 64-bit number of 20
        // digits, two spaces and the final zero.
        char line[40];
        std::snprintf(line, sizeof(line), "%10u ", entries[i].offset);
        out << line;
        if (sizes[i]) {
            std::snprintf(line, sizeof(line), "%10llu  ", static_cast<unsigned long long>(*sizes[i]));
        } else {
            std::snprintf(line, sizeof(line), "%10s  ", "?");
        }
        out << line << Shown(entries[i].Name()) << "\n";
    }
    return kExitOk;
}

// Writes the wanted members, or all of them when none are named. A problem with one member clears
// `ok` and the loop goes on, so the rest still come out; only a failing standard output ends it
// early.
int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err) {
    auto index = LoadIndex(options.index, err);
    if (!index) return kExitFailure;
    const auto dataPath = options.data ? options.data : DataFileFor(options.index);
    std::optional<host::File> data;
    if (dataPath) data = host::File::OpenRead(*dataPath);
    if (!data) {
        err << "tavro-archive: cannot open the data file";
        if (dataPath) err << " " << dataPath->string();
        err << "\n";
        return kExitFailure;
    }
    const std::optional<uint64_t> dataSize = data->Size();

    struct Wanted {
        std::string given;
        bool found = false;
    };
    // Keyed like the engine's lookup, so A.TXT and a.txt ask for one member. `given` keeps the
    // caller's spelling for the message about a missing one.
    std::map<std::string, Wanted> wanted;  // by lookup key
    for (const std::string& member : options.members) {
        auto name = host::Utf8ToCp932(member);
        if (!name) {
            err << "tavro-archive: " << member << ": the name has no form in code page 932\n";
            return kExitFailure;
        }
        wanted[LookupKey(*name)] = {member, false};
    }

    std::error_code ec;
    // Standard output needs no folder. Elsewhere a failure to make it is not reported here; it
    // shows when the first member cannot be written.
    if (!options.toOut) fs::create_directories(options.output, ec);
    // Absolute and normalized, so that the relative path of each target can be worked out from the
    // text of the two paths alone.
    const fs::path root = fs::absolute(options.output, ec).lexically_normal();
    bool ok = true;
    std::set<std::string> done;
    const auto& entries = index->parsed.entries;
    std::vector<bool> cut;
    const auto sizes = MemberSizes(entries, dataSize, &cut);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name(entries[i].Name());
        const std::string key = LookupKey(name);
        if (!wanted.empty()) {
            auto it = wanted.find(key);
            if (it == wanted.end()) continue;
            // Set before the member is read or written, so one that exists but fails is not also
            // reported as missing.
            it->second.found = true;
        }
        // The first entry claims the key even if it fails afterwards. Skipping a later one is no
        // failure, as the engine could not reach it either.
        if (!done.insert(key).second) {
            err << "tavro-archive: skipping a later " << Shown(name) << ": the engine finds only the first\n";
            continue;
        }
        // Half a member is none: nothing is written of it.
        if (cut[i] && sizes[i]) {
            err << "tavro-archive: cannot extract " << Shown(name) << ": the data file "
                << (dataPath ? dataPath->string() : std::string()) << " ends after " << *sizes[i]
                << " of its bytes, before the next member starts; the data file is cut short\n";
            ok = false;
            continue;
        }
        if (options.toOut) {
            std::vector<uint8_t> bytes(sizes[i] ? static_cast<std::size_t>(*sizes[i]) : 0);
            // Every read seeks first, because the entries need not follow the order of the data.
            auto got = sizes[i] && data->Seek(entries[i].offset) ? data->Read(bytes.data(), bytes.size())
                                                                 : std::nullopt;
            // A read that comes back short counts as a failure, so no part of the member reaches
            // standard output.
            if (!got || *got != bytes.size()) {
                err << "tavro-archive: cannot read " << Shown(name) << " from the data file\n";
                ok = false;
                continue;
            }
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Buffered bytes could hide a write that failed, so they are pushed out before the
            // stream is tested.
            out.flush();
            if (!out) {
                err << "tavro-archive: cannot write standard output\n";
                return kExitFailure;
            }
            // The member's name is not printed here, as it would mix with its bytes.
            continue;
        }
        // Names come from the file: one that would leave the output folder is never written.
        const fs::path target = host::MapWindowsPath(name, root).lexically_normal();
        // A target outside the output folder has a relative path that begins with "..". The stored
        // name is tested as well as the path it maps to, and either can refuse it.
        const fs::path relative = target.lexically_relative(root);
        if (!archive::IsContainedRelativeName(name) || relative.empty() || *relative.begin() == "..") {
            err << "tavro-archive: refusing " << Shown(name) << ": the name leaves the output folder\n";
            ok = false;
            continue;
        }
        if (!sizes[i]) {
            err << "tavro-archive: " << Shown(name) << " starts past the end of the data file\n";
            ok = false;
            continue;
        }
        std::vector<uint8_t> bytes(static_cast<std::size_t>(*sizes[i]));
        auto got = data->Seek(entries[i].offset) ? data->Read(bytes.data(), bytes.size()) : std::nullopt;
        // Folders are made and the file written one name at a time below the output folder, never through
        // a symbolic link, so a link there cannot take the member elsewhere.
        std::vector<std::string> names;
        for (const fs::path& part : relative) names.push_back(part.string());
        // The write is tried only after a complete read, so a short one goes straight to the
        // failure message below and leaves no partial file.
        const host::BelowStatus written = got && *got == bytes.size()
                                              ? host::WriteFileBelow(root, names, bytes, true)
                                              : host::BelowStatus::kReadFailed;
        // A link gets a message of its own, so that the user knows what to remove; other failures
        // share the general one.
        if (written == host::BelowStatus::kLink) {
            err << "tavro-archive: refusing " << Shown(name)
                << ": a symbolic link is in its way in the output folder\n";
            ok = false;
            continue;
        }
        if (written != host::BelowStatus::kDone) {
            err << "tavro-archive: cannot extract " << Shown(name) << " to " << target.string() << "\n";
            ok = false;
            continue;
        }
        out << Shown(name) << "\n";
    }
    // Names that matched no entry are told at the end, once the whole index has been searched, and
    // make the run fail even if other members came out.
    for (const auto& [key, w] : wanted) {
        if (!w.found) {
            err << "tavro-archive: no member " << w.given << " in " << options.index.string() << "\n";
            ok = false;
        }
    }
    return ok ? kExitOk : kExitFailure;
}

}  // namespace tavro::tools

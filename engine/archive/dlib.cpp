#include "engine/archive/dlib.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "engine/archive/folder_listing.h"
#include "engine/archive/index.h"
#include "engine/engine.h"
#include "platform/host/cp932.h"

namespace tavro {

namespace p = platform;
using archive::ArchiveFile;
using archive::ArchiveFileName;

namespace {

// The index name lives in a 14-byte buffer.
constexpr std::size_t kIndexNameMax = 13;

void ArchiveBox(Engine& engine, std::string_view text) {
    engine.platform.MessageBox(text, kCaption, p::MB_ICONEXCLAMATION | p::MB_OK);
}

// A damaged archive is told on stderr as well, for whoever runs the game from a terminal.
void DamagedArchiveBox(Engine& engine, std::string_view text) {
    engine.platform.ReportError(text);
    ArchiveBox(engine, text);
}

// A damaged index is still searched (as far as it was read), so the lookup goes on after this box.
void ReportDamagedIndex(Engine& engine, int digit, std::string_view fileName,
                        const archive::ParsedIndex& index) {
    const auto bit = static_cast<uint16_t>(1u << digit);
    if (engine.archive.damagedIndexReported & bit) return;
    engine.archive.damagedIndexReported |= bit;
    std::string text = "DLib:" + std::string(fileName) + " is damaged: ";
    if (!index.declaredCount) {
        text += "it is too short to hold an index.";
    } else {
        text += "it lists " + std::to_string(*index.declaredCount) + " entries but holds " +
                std::to_string(index.entriesHeld) + ".";
    }
    DamagedArchiveBox(engine, text);
}

// A single name of the current folder: no separator, no drive, not "." or "..".
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

// The first name of a path, where the second byte of a double-byte character never separates; empty
// for a path that starts at the root.
std::string_view FirstName(std::string_view path) {
    std::size_t i = 0;
    while (i < path.size() && path[i] != '\\' && path[i] != '/') {
        const bool pair = host::IsCp932LeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size() &&
                          host::IsCp932TrailByte(static_cast<uint8_t>(path[i + 1]));
        i += pair ? 2 : 1;
    }
    return path.substr(0, i);
}

std::string DiskName(std::string_view cp932Name) {
    return host::Cp932ToUtf8Exact(cp932Name).value_or(std::string(cp932Name));
}

// The loose file of that name. The folder's listing answers for a name of the folder itself, and for a
// path whose first folder is not there; anything else (a drive, the root, "..") is left to the platform.
std::optional<host::File> OpenLoose(Engine& engine, std::string_view name, bool listed) {
    ArchiveState& state = engine.archive;
    // (A folder that can no longer be listed when a name is looked for again leaves it to the platform.)
    if (listed && IsPlainName(name)) {
        const auto found = archive::FindInFolder(state, DiskName(name));
        if (found) return host::File::OpenFound(std::filesystem::path(*found));
        if (state.folder.listed) return std::nullopt;
    } else if (listed && name.size() > FirstName(name).size()) {
        const std::string_view first = FirstName(name);
        if (IsPlainName(first) && !archive::FindInFolder(state, DiskName(first)) && state.folder.listed) {
            return std::nullopt;
        }
    }
    return engine.platform.OpenRead(name);
}

// One of the archive's own files, found in the listing when it can be.
std::optional<host::File> OpenArchiveFile(Engine& engine, std::string_view name) {
    ArchiveState& state = engine.archive;
    if (!state.folder.listed || !IsPlainName(name)) return engine.platform.OpenRead(name);
    const auto found = archive::FindInFolder(state, DiskName(name));
    if (found) return host::File::OpenFound(std::filesystem::path(*found));
    return state.folder.listed ? std::nullopt : engine.platform.OpenRead(name);
}

enum class IndexLoad {
    kCached,    // state.indexes[digit] holds it
    kUnlisted,  // read into the caller's scratch, since it is not a file the listing can vouch for
    kMissing,
    kNoMemory,  // after the box
};

// Reads one index file into `index` and reports it when it is damaged.
bool ReadIndex(Engine& engine, int digit, std::string_view fileName, host::File& file, CachedIndex& index) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[archive::kIndexBlockSize]);
    if (!buffer) {
        ArchiveBox(engine, "Not enough Memory(DLib)");
        return false;
    }
    // A failed read is taken as an empty block, which is reported as a damaged index.
    const std::size_t got = file.Read(buffer.get(), archive::kIndexBlockSize).value_or(0);
    archive::ParsedIndex parsed = archive::ParseIndex({buffer.get(), got});
    if (parsed.damaged) ReportDamagedIndex(engine, digit, fileName, parsed);
    index.entries = std::move(parsed.entries);
    index.table = archive::BuildMemberTable(index.entries);
    return true;
}

// Index file `digit` as it is now. An index read when its time had settled is taken as it was while the
// folder is unchanged: a file replaced by renaming, made or removed changes the folder, which forgets
// every index read (see UpdateFolderListing). What that cannot see is a settled index rewritten in place
// during a run; installers and the packing tool replace files, so a lookup does not pay for a look at
// each index it passes. An index read while its time was fresh is read again at the next lookup: a
// change made just after the read may have left its time as it was.
IndexLoad CurrentIndex(Engine& engine, int digit, const std::string& fileName, CachedIndex& scratch) {
    ArchiveState& state = engine.archive;
    auto readUnlisted = [&] {
        auto file = engine.platform.OpenRead(fileName);
        if (!file) return IndexLoad::kMissing;
        return ReadIndex(engine, digit, fileName, *file, scratch) ? IndexLoad::kUnlisted
                                                                  : IndexLoad::kNoMemory;
    };
    if (!state.folder.listed || !IsPlainName(fileName)) return readUnlisted();
    CachedIndex& cached = state.indexes[digit];
    if (cached.read && cached.settled) return IndexLoad::kCached;

    const auto found = archive::FindInFolder(state, DiskName(fileName));
    if (!found) return state.folder.listed ? IndexLoad::kMissing : readUnlisted();
    const std::filesystem::path path(*found);
    // The clock is read before the stamp (see StampSettled).
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(path, ec);
    cached = CachedIndex{};
    auto file = host::File::OpenRead(path);
    if (!file) return IndexLoad::kMissing;
    if (!ReadIndex(engine, digit, fileName, *file, cached)) return IndexLoad::kNoMemory;
    cached.read = true;
    // A file whose time cannot be read is read again at every lookup.
    cached.settled = !ec && archive::StampSettled(stamp, now);
    return IndexLoad::kCached;
}

// The folder the game's files are looked for in, in the system code page.
std::string GameFolderText() {
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    return host::Utf8ToCp932(folder).value_or(folder);
}

}  // namespace

std::string LookedForText(const Engine& engine, std::string_view name) {
    name = name.substr(0, name.find('\0'));
    return std::string(name) + " was looked for in " + GameFolderText() + " and in its archive " +
           engine.config.indexName.substr(0, kIndexNameMax);
}

std::optional<host::File> DLibOpen(Engine& engine, std::string_view name) {
    ArchiveState& state = engine.archive;
    // The name is a C string.
    name = name.substr(0, name.find('\0'));

    state.lastDataFile.clear();
    const bool listed = archive::UpdateFolderListing(state);
    // A loose file always takes precedence over a member of the same name.
    if (auto loose = OpenLoose(engine, name, listed)) return loose;

    // The digit and the extension are written into a copy, never into the configuration.
    const std::string indexName = engine.config.indexName.substr(0, kIndexNameMax);
    if (state.indexName != indexName) {
        for (CachedIndex& index : state.indexes) index = CachedIndex{};
        state.indexName = indexName;
    }
    const std::string folded = archive::FoldMemberName(name);
    for (int digit = 0; digit < archive::kMaxArchivePairs; ++digit) {
        // A name too short for the pattern names no file: it is reported as a missing index.
        const auto indexFileName = ArchiveFileName(indexName, digit, ArchiveFile::kIndex);
        CachedIndex unlisted;
        const IndexLoad load =
            indexFileName ? CurrentIndex(engine, digit, *indexFileName, unlisted) : IndexLoad::kMissing;
        if (load == IndexLoad::kNoMemory) return std::nullopt;
        if (load == IndexLoad::kMissing) {
            // This is also how a name that is in none of the existing index files ends.
            const std::string shownName = indexFileName.value_or(indexName);
            if (digit == 0) {
                engine.platform.ReportError("DLib:Cannot Open ????.LST\x81\x44 (" + std::string(name) +
                                            " is not in " + GameFolderText() +
                                            ", and neither is the archive " + shownName +
                                            ": is this the game's folder? tavro DIR plays the game in DIR)");
            } else {
                engine.platform.ReportError("DLib:Cannot Open ????.LST\x81\x44 (" + std::string(name) +
                                            " is neither a file in " + GameFolderText() +
                                            " nor a member of " + indexName +
                                            " or the index files after it; there is no " + shownName + ")");
            }
            ArchiveBox(engine, "DLib:Cannot Open ????.LST\x81\x44");
            return std::nullopt;
        }
        const CachedIndex& index = load == IndexLoad::kCached ? state.indexes[digit] : unlisted;
        const auto found = archive::FindFoldedMember(index.table, folded);
        if (!found) continue;
        // Taken out before the data file is looked for, which may list the folder again and so forget
        // the index.
        const archive::IndexEntry entry = index.entries[*found];

        const std::string dataFileName = *ArchiveFileName(indexName, digit, ArchiveFile::kData);
        auto data = OpenArchiveFile(engine, dataFileName);
        if (!data) {
            engine.platform.ReportError("DLib:Cannot Open ????.DAT\x81\x44 (" + std::string(name) +
                                        " is listed in " + *indexFileName + ", but " + dataFileName +
                                        " is not in " + GameFolderText() + ")");
            ArchiveBox(engine, "DLib:Cannot Open ????.DAT\x81\x44");
            return std::nullopt;
        }
        // A member that starts past the end of the data file is not there: the file was cut. (One that
        // starts at the very end is an empty member.)
        const auto opened = data->SizeAtOpen();
        const uint64_t size = opened ? *opened : data->Size().value_or(0);
        if (entry.offset > size) {
            DamagedArchiveBox(engine, "DLib:" + dataFileName + " is damaged: " + std::string(entry.Name()) +
                                          " starts at byte " + std::to_string(entry.offset) +
                                          ", past its end at byte " + std::to_string(size) +
                                          ". Reinstall the game to restore it.");
            return std::nullopt;
        }
        // A 32-bit offset always fits the host's file positions.
        data->Seek(entry.offset);
        state.lastDataFile = dataFileName;
        return data;
    }
    return std::nullopt;
}

std::string ShortFileText(const Engine& engine, std::string_view name, std::size_t held, std::size_t needed) {
    std::string text(name.substr(0, name.find('\0')));
    if (!engine.archive.lastDataFile.empty()) text += " (in " + engine.archive.lastDataFile + ")";
    text += " ends after " + std::to_string(held) + " of the " + std::to_string(needed) +
            " bytes it must hold. Reinstall the game to restore it.";
    return text;
}

}  // namespace tavro

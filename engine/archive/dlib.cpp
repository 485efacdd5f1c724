#include "engine/archive/dlib.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>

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
    p::Platform& platform = engine.platform;
    // The name is a C string.
    name = name.substr(0, name.find('\0'));

    engine.archive.lastDataFile.clear();
    // A loose file always takes precedence over a member of the same name.
    if (auto loose = platform.OpenRead(name)) return loose;

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[archive::kIndexBlockSize]);
    if (!buffer) {
        ArchiveBox(engine, "Not enough Memory(DLib)");
        return std::nullopt;
    }

    // The digit and the extension are written into a copy, never into the configuration.
    const std::string indexName = engine.config.indexName.substr(0, kIndexNameMax);
    for (int digit = 0; digit < archive::kMaxArchivePairs; ++digit) {
        // A name too short for the pattern names no file: it is reported as a missing index.
        const auto indexFileName = ArchiveFileName(indexName, digit, ArchiveFile::kIndex);
        std::optional<host::File> indexFile;
        if (indexFileName) indexFile = platform.OpenRead(*indexFileName);
        if (!indexFile) {
            // This is also how a name that is in none of the existing index files ends.
            const std::string shownName = indexFileName.value_or(indexName);
            if (digit == 0) {
                platform.ReportError("DLib:Cannot Open ????.LST\x81\x44 (" + std::string(name) +
                                     " is not in " + GameFolderText() + ", and neither is the archive " +
                                     shownName +
                                     ": is this the game's folder? tavro DIR plays the game in DIR)");
            } else {
                platform.ReportError("DLib:Cannot Open ????.LST\x81\x44 (" + std::string(name) +
                                     " is neither a file in " + GameFolderText() + " nor a member of " +
                                     indexName + " or the index files after it; there is no " + shownName +
                                     ")");
            }
            ArchiveBox(engine, "DLib:Cannot Open ????.LST\x81\x44");
            return std::nullopt;
        }
        // A failed read is taken as an empty block, which is reported as a damaged index.
        const std::size_t got = indexFile->Read(buffer.get(), archive::kIndexBlockSize).value_or(0);
        indexFile.reset();

        const archive::ParsedIndex index = archive::ParseIndex({buffer.get(), got});
        if (index.damaged) ReportDamagedIndex(engine, digit, *indexFileName, index);
        for (const archive::IndexEntry& entry : index.entries) {
            if (!archive::NameMatches(name, entry.nameField)) continue;
            const std::string dataFileName = *ArchiveFileName(indexName, digit, ArchiveFile::kData);
            auto data = platform.OpenRead(dataFileName);
            if (!data) {
                platform.ReportError("DLib:Cannot Open ????.DAT\x81\x44 (" + std::string(name) +
                                     " is listed in " + *indexFileName + ", but " + dataFileName +
                                     " is not in " + GameFolderText() + ")");
                ArchiveBox(engine, "DLib:Cannot Open ????.DAT\x81\x44");
                return std::nullopt;
            }
            // A member that starts past the end of the data file is not there: the file was cut. (One
            // that starts at the very end is an empty member.)
            const uint64_t size = data->Size().value_or(0);
            if (entry.offset > size) {
                DamagedArchiveBox(engine, "DLib:" + dataFileName + " is damaged: " +
                                              std::string(entry.Name()) + " starts at byte " +
                                              std::to_string(entry.offset) + ", past its end at byte " +
                                              std::to_string(size) + ". Reinstall the game to restore it.");
                return std::nullopt;
            }
            // A 32-bit offset always fits the host's file positions.
            data->Seek(entry.offset);
            engine.archive.lastDataFile = dataFileName;
            return data;
        }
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

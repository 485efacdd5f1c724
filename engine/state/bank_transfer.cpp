// The save and load commands' bank files: the bank's memory image in a file of the save directory.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/dlib.h"
#include "engine/archive/index.h"
#include "engine/shell/engine.h"
#include "engine/shell/shell.h"
#include "engine/state/banks.h"
#include "engine/state/startup_data.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr char kCannotOpen[] = "Can't Open File : savedataF/R";

// An existing file is read whole to keep its tail; one larger than this is no bank file and is refused
// rather than held in memory.
constexpr std::size_t kMaxKeptFile = std::size_t{64} << 20;

// Only banks 0-2 transfer anything, so only they can fail a transfer.
std::string TransferFailed(int bank) {
    static constexpr const char* kNames[] = {"savedataF", "savedataR", "savedataE"};
    return std::string("Can't Read/Write File : ") + kNames[std::clamp(bank, 0, 2)];
}

// The name must stay in the save directory: no root, no drive, no "..". The mapped path is checked as
// well, against the directory a plain name would land in (SaveDir is a prefix of the text, so without a
// trailing backslash that is SaveDir's parent).
bool StaysInSaveDirectory(Engine& engine, std::string_view name) {
    if (!archive::IsContainedRelativeName(name)) return false;
    const std::string& saveDir = engine.config.saveDir;
    const fs::path root = engine.platform.MapPath(saveDir + "x").lexically_normal().parent_path();
    const fs::path target = engine.platform.MapPath(saveDir + std::string(name)).lexically_normal();
    const fs::path relative = target.lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::optional<std::vector<uint8_t>> ReadRest(host::File& file) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    for (;;) {
        const auto got = file.Read(chunk, sizeof(chunk));
        if (!got || *got > kMaxKeptFile - bytes.size()) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + *got);
        if (*got < sizeof(chunk)) return bytes;
    }
}

void ReadBankFile(Engine& engine, int bank, const std::string& windowsPath) {
    auto file = DLibOpen(engine, windowsPath);
    if (!file) {
        FatalErrMsg(engine, kCannotOpen);
        return;
    }
    const auto layout = BankOf(bank);
    if (!layout) return;
    // A file shorter than the bank fills what it has and the rest keeps its values, as a short read
    // always did; only a read that fails is reported.
    if (!ReadBank(engine.script, *layout, *file)) FatalErrMsg(engine, TransferFailed(bank));
}

// The bank's bytes replace the first bytes of an existing file and any longer tail stays. The whole file
// is written anew beside the old one and renamed over it, so a failure never leaves half a save.
void WriteBankFile(Engine& engine, int bank, const std::string& windowsPath) {
    const fs::path path = engine.platform.MapPath(windowsPath);
    const auto layout = BankOf(bank);
    std::vector<uint8_t> content;
    const bool exists = host::FindExisting(path).has_value();
    if (exists) {
        // An existing file that cannot be opened for writing (read-only, not a plain file) is not replaced.
        auto file = host::File::OpenReadWrite(path);
        if (!file) {
            FatalErrMsg(engine, kCannotOpen);
            return;
        }
        // Another bank number opens the file and closes it again.
        if (!layout) return;
        auto old = ReadRest(*file);
        if (!old) {
            FatalErrMsg(engine, TransferFailed(bank));
            return;
        }
        content = std::move(*old);
    }
    if (layout) {
        const std::vector<uint8_t> image = BankImage(engine.script, *layout);
        if (content.size() < image.size()) content.resize(image.size());
        std::copy(image.begin(), image.end(), content.begin());
    }
    if (!host::WriteFileAtomic(path, content)) {
        // A new file that cannot be made (no such directory, a read-only one) is an open failure.
        FatalErrMsg(engine, exists ? TransferFailed(bank) : std::string(kCannotOpen));
    }
}

}  // namespace

void TransferBank(Engine& engine, int bank, std::string_view name, BankDirection direction) {
    // The name is a C string taken from the script.
    name = name.substr(0, name.find('\0'));
    if (!StaysInSaveDirectory(engine, name)) {
        FatalErrMsg(engine, kCannotOpen);
        return;
    }
    const std::string windowsPath = engine.config.saveDir + std::string(name);
    if (direction == BankDirection::kRead) {
        ReadBankFile(engine, bank, windowsPath);
    } else {
        WriteBankFile(engine, bank, windowsPath);
    }
}

}  // namespace tavro

// The save and load commands' bank files: the bank's memory image in a file of the save directory.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/dlib.h"
#include "engine/archive/index.h"
#include "engine/engine.h"
#include "engine/state/banks.h"
#include "engine/state/startup_data.h"
#include "platform/host/cp932.h"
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

// Where a save goes: the folder a plain name lands in (SaveDir is a prefix of the text, so without a
// trailing backslash that is SaveDir's parent) and the names below it. nullopt for a name that would
// leave that folder: a root, a drive, "..".
struct SavePlace {
    fs::path root;
    std::vector<std::string> names;
};

std::optional<SavePlace> PlaceOf(Engine& engine, std::string_view name) {
    if (!archive::IsContainedRelativeName(name)) return std::nullopt;
    const std::string& saveDir = engine.config.saveDir;
    SavePlace place;
    place.root = engine.platform.MapPath(saveDir + "x").lexically_normal().parent_path();
    const fs::path target = engine.platform.MapPath(saveDir + std::string(name)).lexically_normal();
    const fs::path relative = target.lexically_relative(place.root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        place.names.push_back(part.string());
    }
    if (place.names.empty()) return std::nullopt;
    return place;
}

// For the line on stderr: the save file a name means, and the setting it comes from.
std::string SaveFileText(Engine& engine, std::string_view name) {
    const std::string path = engine.platform.MapPath(engine.config.saveDir + std::string(name)).string();
    return "the save file " + host::Utf8ToCp932(path).value_or(path) +
           ", from SaveDir=" + engine.config.saveDir;
}

void ReadBankFile(Engine& engine, int bank, std::string_view name) {
    auto file = DLibOpen(engine, engine.config.saveDir + std::string(name));
    if (!file) {
        FatalErrMsg(engine, kCannotOpen, SaveFileText(engine, name));
        return;
    }
    const auto layout = BankOf(bank);
    if (!layout) return;
    // A file shorter than the bank fills what it has and the rest keeps its values, as a short read
    // always did; only a read that fails is reported.
    if (!ReadBank(engine.script, *layout, *file))
        FatalErrMsg(engine, TransferFailed(bank), SaveFileText(engine, name));
}

// The bank's bytes replace the first bytes of an existing file and any longer tail stays. The whole file
// is written anew beside the old one and renamed over it, so a failure never leaves half a save; where
// the folder takes no new file, an existing save is written in place. A symbolic link in the save
// directory is never followed: a save never makes or changes a file outside it.
void WriteBankFile(Engine& engine, int bank, const SavePlace& place, std::string_view name) {
    const auto layout = BankOf(bank);
    const auto update =
        [&](const std::optional<std::vector<uint8_t>>& old) -> std::optional<std::vector<uint8_t>> {
        // Another bank number opens (or makes) the file and closes it again.
        if (!layout) return old ? std::nullopt : std::optional<std::vector<uint8_t>>(std::vector<uint8_t>());
        std::vector<uint8_t> content = old.value_or(std::vector<uint8_t>());
        const std::vector<uint8_t> image = BankImage(engine.script, *layout);
        if (content.size() < image.size()) content.resize(image.size());
        std::copy(image.begin(), image.end(), content.begin());
        return content;
    };
    switch (host::UpdateFileBelow(place.root, place.names, update, kMaxKeptFile)) {
        case host::BelowStatus::kDone:
            return;
        case host::BelowStatus::kReadFailed:
        case host::BelowStatus::kWriteFailed:
            FatalErrMsg(engine, TransferFailed(bank), SaveFileText(engine, name));
            return;
        case host::BelowStatus::kNoFolder:
        case host::BelowStatus::kLink:
        case host::BelowStatus::kCannotOpen:
            // No such folder, a link in the way, a read-only file or folder: the file cannot be opened.
            FatalErrMsg(engine, kCannotOpen, SaveFileText(engine, name));
            return;
    }
}

}  // namespace

void TransferBank(Engine& engine, int bank, std::string_view name, BankDirection direction) {
    // The name is a C string taken from the script.
    name = name.substr(0, name.find('\0'));
    const auto place = PlaceOf(engine, name);
    if (!place) {
        FatalErrMsg(engine, kCannotOpen, "the name " + std::string(name) + " leaves the save directory");
        return;
    }
    if (direction == BankDirection::kRead) {
        ReadBankFile(engine, bank, name);
    } else {
        WriteBankFile(engine, bank, *place, name);
    }
}

}  // namespace tavro

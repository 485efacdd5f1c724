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
// leave that folder: a root, a drive, "..". A save folder on a drive letter lies inside the drive's
// folder, and the folders of it that are missing are made on the first save.
struct SavePlace {
    fs::path root;
    std::vector<std::string> names;
    std::optional<fs::path> drive;  // the drive's folder, for a save folder on a drive letter
    bool driveIsUsers = false;      // the drive is the user's own folder (no folder set for its letter)
};

// A folder path without a trailing separator or dot names, so that paths below it compare by names.
fs::path FolderOf(const fs::path& path) {
    return (path / "x").lexically_normal().parent_path();
}

// The host folder the save directory names.
fs::path SaveFolder(Engine& engine) {
    return engine.platform.MapPath(engine.config.saveDir + "x").lexically_normal().parent_path();
}

std::optional<SavePlace> PlaceOf(Engine& engine, std::string_view name) {
    if (!archive::IsContainedRelativeName(name)) return std::nullopt;
    const std::string& saveDir = engine.config.saveDir;
    SavePlace place;
    place.root = SaveFolder(engine);
    const fs::path target = engine.platform.MapPath(saveDir + std::string(name)).lexically_normal();
    const fs::path relative = target.lexically_relative(place.root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        place.names.push_back(part.string());
    }
    if (place.names.empty()) return std::nullopt;
    if (auto drive = host::DriveFolderOf(saveDir)) {
        place.drive = FolderOf(*drive);
        place.driveIsUsers = !host::IsMappedDrive(saveDir[0]);
    }
    return place;
}

std::string FolderDetail(const fs::path& folder, std::string_view reason) {
    return "save folder " + folder.string() + ": " + std::string(reason);
}

void ReadBankFile(Engine& engine, int bank, const std::string& windowsPath) {
    auto file = DLibOpen(engine, windowsPath);
    if (!file) {
        const std::string fileName = engine.platform.MapPath(windowsPath).filename().string();
        FatalErrMsg(engine, kCannotOpen, FolderDetail(SaveFolder(engine), "cannot open " + fileName));
        return;
    }
    const auto layout = BankOf(bank);
    if (!layout) return;
    // A file shorter than the bank fills what it has and the rest keeps its values, as a short read
    // always did; only a read that fails is reported.
    if (!ReadBank(engine.script, *layout, *file))
        FatalErrMsg(engine, TransferFailed(bank),
                    FolderDetail(SaveFolder(engine), "the file cannot be read"));
}

// A save folder on a drive that does not exist yet is made, with its parents inside the drive's folder;
// the user's own drive folder is made too. The folders are the user's data: only the user may enter.
// An empty result when the folder is there, else why it could not be made.
std::string MakeSaveFolder(const SavePlace& place) {
    constexpr unsigned kFolderMode = 0700;
    if (!place.drive) return {};
    std::error_code ec;
    if (const auto found = host::FindExisting(place.root); found && fs::is_directory(*found, ec)) return {};
    if (!host::FindExisting(*place.drive)) {
        // A folder set for the letter is the player's choice and is never made here.
        if (!place.driveIsUsers) return "the drive's folder " + place.drive->string() + " does not exist";
        if (!host::MakeFolders(*place.drive, kFolderMode, ec))
            return "cannot make the drive's folder " + place.drive->string() + ": " + ec.message();
    }
    if (!host::MakeFolders(place.root, kFolderMode, ec)) return "cannot make the folder: " + ec.message();
    return {};
}

const char* BelowReason(host::BelowStatus status) {
    switch (status) {
        case host::BelowStatus::kDone:
            break;
        case host::BelowStatus::kNoFolder:
            return "no such folder, or a file in a folder's place";
        case host::BelowStatus::kLink:
            return "a symbolic link is in the way; a save never follows one";
        case host::BelowStatus::kCannotOpen:
            return "the file cannot be opened or made there";
        case host::BelowStatus::kReadFailed:
            return "the file there cannot be read";
        case host::BelowStatus::kWriteFailed:
            return "the file cannot be written";
    }
    return "";
}

// The bank's bytes replace the first bytes of an existing file and any longer tail stays. The whole file
// is written anew beside the old one and renamed over it, so a failure never leaves half a save; where
// the folder takes no new file, an existing save is written in place. A symbolic link in the save
// directory is never followed: a save never makes or changes a file outside it.
void WriteBankFile(Engine& engine, int bank, const SavePlace& place) {
    if (const std::string failure = MakeSaveFolder(place); !failure.empty()) {
        FatalErrMsg(engine, kCannotOpen, FolderDetail(place.root, failure));
        return;
    }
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
    int error = 0;
    const host::BelowStatus status =
        host::UpdateFileBelow(place.root, place.names, update, kMaxKeptFile, &error);
    const auto detail = [&] {
        return FolderDetail(place.root, BelowReason(status) + host::BelowErrorSuffix(status, error));
    };
    switch (status) {
        case host::BelowStatus::kDone:
            return;
        case host::BelowStatus::kReadFailed:
        case host::BelowStatus::kWriteFailed:
            FatalErrMsg(engine, TransferFailed(bank), detail());
            return;
        case host::BelowStatus::kNoFolder:
        case host::BelowStatus::kLink:
        case host::BelowStatus::kCannotOpen:
            // No such folder, a link in the way, a read-only file or folder: the file cannot be opened.
            FatalErrMsg(engine, kCannotOpen, detail());
            return;
    }
}

}  // namespace

void TransferBank(Engine& engine, int bank, std::string_view name, BankDirection direction) {
    // The name is a C string taken from the script.
    name = name.substr(0, name.find('\0'));
    const auto place = PlaceOf(engine, name);
    if (!place) {
        FatalErrMsg(engine, kCannotOpen, FolderDetail(SaveFolder(engine), "the name leads out of it"));
        return;
    }
    if (direction == BankDirection::kRead) {
        ReadBankFile(engine, bank, engine.config.saveDir + std::string(name));
    } else {
        WriteBankFile(engine, bank, *place);
    }
}

}  // namespace tavro

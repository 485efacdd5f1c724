#include "engine/player/screenshot.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/engine.h"
#include "engine/player/player.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"
#include "platform/shown_picture.h"

namespace tavro {

namespace p = platform;
namespace fs = std::filesystem;

namespace {

// Names enough for the screenshots of one second, however fast the key is pressed.
constexpr int kMaxSameSecond = 1000;

std::string FolderFailure(host::BelowStatus status) {
    switch (status) {
        case host::BelowStatus::kLink:
            return "a symbolic link is in the place of the folder or of the file, and screenshots are never "
                   "written through a link: make it a plain folder";
        case host::BelowStatus::kNoFolder:
            return "the folder cannot be made: check that the folders above it are folders you may write in";
        default:
            return "the folder takes no new file: check that it is yours and writable, and that the disk has "
                   "room";
    }
}

bool NameTaken(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec)) || host::FindExisting(file).has_value();
}

}  // namespace

std::string ScreenshotName(const std::string& gameId, int64_t when, int count) {
    std::string game = gameId;
    for (char& c : game) {
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    if (game.empty() || game == "." || game == "..") game.insert(0, 1, '_');
    const auto seconds = static_cast<std::time_t>(when);
    std::tm local{};
    if (const std::tm* t = std::localtime(&seconds)) local = *t;
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "-%04d-%02d-%02d-%02d-%02d-%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = game;
    name.append(stamp);
    if (count > 1) name.append("-").append(std::to_string(count));
    name.append(".png");
    return name;
}

std::optional<fs::path> TakeScreenshot(Engine& engine) {
    p::Platform& platform = engine.platform;
    const fs::path root = host::PicturesDirectory();
    const fs::path folder = root / "tavro";
    const auto refuse = [&](const std::string& why) -> std::optional<fs::path> {
        platform.ReportError("the screenshot was not kept; the game goes on", folder.string() + ": " + why);
        ShowNotice(engine, "No screenshot: its folder cannot be written (see the terminal)");
        return std::nullopt;
    };
    const p::WindowId window = engine.shell.mainWindow;
    if (window == 0) return refuse("the game shows no picture yet");
    const p::ShownPicture picture =
        p::ScalePicture(p::CaptureShownPicture(platform, window), platform.ShownPictureSize(window));
    const std::vector<uint8_t> png = p::EncodePng(picture);
    if (png.empty()) return refuse("the picture could not be made into a PNG");

    // The user's pictures folder itself is theirs to place (it may well be a link to another disk); below
    // it nothing is followed.
    std::error_code ec;
    if (!host::MakeFolders(root, 0700, ec)) return refuse(FolderFailure(host::BelowStatus::kNoFolder));
    if (fs::is_symlink(fs::symlink_status(folder, ec)))
        return refuse(FolderFailure(host::BelowStatus::kLink));
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::string name;
    for (int count = 1; count <= kMaxSameSecond; ++count) {
        name = ScreenshotName(engine.config.gameId, now, count);
        if (!NameTaken(folder / name)) break;
        name.clear();
    }
    if (name.empty()) return refuse("every name for this second is taken");
    const std::vector<std::string> names = {"tavro", name};
    int error = 0;
    const host::BelowStatus status = host::WriteFileBelow(root, names, png, true, &error);
    if (status != host::BelowStatus::kDone)
        return refuse(FolderFailure(status) + host::BelowErrorSuffix(status, error));
    const fs::path file = folder / name;
    platform.trace().Event("screenshot").Utf8("file", file.string());
    ShowNotice(engine, "Screenshot: " + name);
    return file;
}

}  // namespace tavro

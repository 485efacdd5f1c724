#pragma once

// The installer's medium as a disc image: the game's CD kept as a .cue (with its BIN or track files) or
// an .iso. Its data track's files are unpacked once into the user's cache (as the engine does it, see
// platform/host/disc_image.h), and that folder is the source directory the files are copied from.

#include <optional>
#include <string>

namespace tavro::installer {

// The folder holding the image's files, or nullopt with the reason (which names the image) in `why`.
std::optional<std::string> MediumFolderOfImage(const std::string& image, std::string* why);

// Whether an argument names a disc image (a .cue or .iso file that is there).
bool IsDiscImageArgument(const std::string& argument);

}  // namespace tavro::installer

#pragma once

// Pictures of the installer's windows against the golden files in tests/installer/golden/.
// TAVRO_UPDATE_GOLDEN=1 writes the pictures there instead of comparing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

std::optional<Picture> ReadPng(const std::filesystem::path& file);
// The part of a picture inside the rectangle.
Picture Crop(const Picture& p, int x, int y, int w, int h);
// Compares a picture with its golden file (a gtest failure naming `context` when it differs), or writes
// the golden file when TAVRO_UPDATE_GOLDEN=1.
void ExpectGolden(const Picture& taken, const std::string& golden, const std::string& context);

}  // namespace installer_test

#pragma once

#include <filesystem>
#include <string>

namespace tavro::test {

// A fresh directory under the system's temporary directory, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Runs a shell command line and returns what it printed on stdout.
std::string Capture(const std::string& command);

}  // namespace tavro::test

#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// What a program run as a child process did.
struct ChildOutcome {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `cwd`, with this process's environment changed by `env` (a value of
// nullopt removes the variable), standard input from /dev/null; what it wrote is captured.
ChildOutcome RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd,
                      const std::map<std::string, std::optional<std::string>>& env = {});

}  // namespace tavro::test

#pragma once

// Runs the built gamesetup headless on a medium made in a fresh temporary folder, and reads its trace.

#include <filesystem>
#include <string>
#include <vector>

namespace installer_test {

struct Run {
    int code = -1;
    std::vector<std::string> trace;  // each line without its "t" field
    // The lines of one event, e.g. Events("form").
    std::vector<std::string> Events(const std::string& ev) const;
    bool Has(const std::string& fragment) const;
};

class Medium {
  public:
    Medium();
    ~Medium();
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path med() const { return root_ / "med"; }
    std::filesystem::path win() const { return root_ / "win"; }
    std::filesystem::path xdgData() const { return root_ / "data"; }
    std::filesystem::path xdgConfig() const { return root_ / "config"; }
    // The text with every occurrence of the root folder's path written as "$ROOT".
    std::string Rooted(std::string text) const;

    void Write(const std::filesystem::path& relative, const std::string& bytes) const;
    std::string Read(const std::filesystem::path& relative) const;
    void SetupIni(const std::string& text) const { Write("med/SETUP.INI", text); }

    // Runs gamesetup from the medium with the script; extra options go before the arguments, and
    // argument 2 is the medium's folder unless `source` says otherwise.
    Run Start(const std::string& script, const std::vector<std::string>& options = {},
              const std::string& source = "<med>") const;

  private:
    std::filesystem::path root_;
};

std::string Slurp(const std::filesystem::path& file);

}  // namespace installer_test

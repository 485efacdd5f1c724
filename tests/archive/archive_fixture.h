#pragma once

// Small games on disk for archive and save tests: a temporary directory made current for the test, an
// engine over a recording back end, and index/data pairs written with the archive's own index builder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive/index.h"
#include "engine/engine.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

namespace tavro::test {

// The full-width full stop that ends the archive's messages.
inline const std::string kFullStop = "\x81\x44";
inline const std::string kCannotOpenIndex = "DLib:Cannot Open ????.LST" + kFullStop;
inline const std::string kCannotOpenData = "DLib:Cannot Open ????.DAT" + kFullStop;

// Makes a directory current and goes back to the one before when it goes.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~ScopedCurrentDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

struct Member {
    std::string name;
    std::string bytes;
};

inline platform::Options OptionsWithWindir(const std::filesystem::path& windir) {
    platform::Options options;
    options.windir = windir;
    options.headless = true;
    return options;
}

// A game directory (current while the fixture lives) and a Windows directory beside it.
class GameDirFixture : public ::testing::Test {
  protected:
    GameDirFixture()
        : gameDir_(MakeDir(temp_ / "game")),
          windir_(MakeDir(temp_ / "windows")),
          cwd_(gameDir_),
          platform_(OptionsWithWindir(windir_)),
          engine_(platform_, false) {}

    static std::filesystem::path MakeDir(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        return path;
    }

    // Index number `digit` and its data file: the members' bytes one after another, in this order.
    void WritePair(int digit, const std::vector<Member>& members) {
        std::vector<archive::MemberSpec> specs;
        std::string data;
        for (const Member& m : members) {
            specs.push_back({m.name, static_cast<uint32_t>(data.size())});
            data += m.bytes;
        }
        auto index = archive::BuildIndex(specs);
        ASSERT_TRUE(index.has_value());
        WriteIndexBytes(digit, std::string(index->begin(), index->end()));
        WriteFile(gameDir_ / FileName(digit, archive::ArchiveFile::kData), data);
    }

    void WriteIndexBytes(int digit, const std::string& bytes) {
        WriteFile(gameDir_ / FileName(digit, archive::ArchiveFile::kIndex), bytes);
    }

    // Empty index files for every number from `first` on, so that a scan reaches the end without a box.
    void WriteEmptyIndexesFrom(int first) {
        for (int digit = first; digit < archive::kMaxArchivePairs; ++digit) WritePair(digit, {});
    }

    std::string FileName(int digit, archive::ArchiveFile kind) const {
        return *archive::ArchiveFileName(engine_.config.indexName, digit, kind);
    }

    TempDir temp_;
    std::filesystem::path gameDir_;
    std::filesystem::path windir_;
    ScopedCurrentDirectory cwd_;
    RecordingPlatform platform_;
    Engine engine_;
};

}  // namespace tavro::test

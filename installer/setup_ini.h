#pragma once

// The setup description SETUP.INI, read as the installer's profile class reads it: sections and keys
// without regard to case, a missing key as its default, a value up to 1023 characters, integers in
// decimal or in hexadecimal after "0x", "0X" or "$" (anything else that is no number reads as the
// default), and a key that occurs twice with its first value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/profile.h"

namespace tavro::installer {

// The longest value read; longer ones are cut.
inline constexpr std::size_t kMaxSetupValue = 1023;

// A whole integer text: optional blanks, an optional sign, then decimal digits or a hexadecimal number
// after 0x, 0X or $; nullopt when anything else is there or it does not fit 32 bits.
std::optional<int32_t> ParseSetupInteger(std::string_view text);

struct SetupEntry {
    std::string key;
    std::string value;
};

class SetupIni {
  public:
    SetupIni() = default;
    explicit SetupIni(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& File() const { return file_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = "");
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
    // The entries of a section in the order of its keys: a key with an empty value is no entry, and a key
    // that occurs again counts once, with its first value.
    std::vector<SetupEntry> ReadSectionValues(std::string_view section);

  private:
    // The file is read again whenever it has changed since the last read, so every value is the file's
    // as it is now, without parsing it again for each of the thousands of lookups an installation makes.
    const host::ProfileDocument& Document();

    std::filesystem::path file_;
    host::ProfileDocument document_;
    bool loaded_ = false;
    int64_t stampSize_ = -1;
    int64_t stampTime_ = 0;
    uint64_t stampInode_ = 0;
};

}  // namespace tavro::installer

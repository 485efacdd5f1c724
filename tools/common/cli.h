#pragma once

// What every tool's command line shares: --version, the output option in its three spellings, and "-"
// for standard input or output in place of a file name.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::tools {

// Prints "<program> <version>" on standard output.
void PrintVersion(std::string_view program);

// True when the arguments before a "--" hold --version.
bool AsksForVersion(const std::vector<std::string>& args);

enum class OptionValue { kNotThis, kTaken, kMissing };

// Takes the option at args[i] when it is one of `names`: its value is the next argument (then i moves
// past it), or for a long name also the text after "=" ("--output=FILE").
OptionValue TakeOption(const std::vector<std::string>& args, std::size_t& i,
                       std::initializer_list<std::string_view> names, std::string& value);

// -o FILE, --output FILE, --output=FILE.
inline OptionValue TakeOutput(const std::vector<std::string>& args, std::size_t& i, std::string& value) {
    return TakeOption(args, i, {"-o", "--output"}, value);
}

// The whole content of a file, or of standard input for "-". Fails with a message that names the file
// when it is missing, a folder, unreadable, or longer than maxBytes.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, std::size_t maxBytes,
                                              std::string& error);

// Writes a file whole (through a temporary file renamed over it), or standard output for "-".
bool WriteOutput(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
bool WriteOutput(const std::string& path, std::string_view text, std::string& error);

}  // namespace tavro::tools

/*
 * Reads the options the tools share and moves whole files, or the standard streams, in and out of
 * memory. TakeOption works on the caller's argument index, so a tool can call it for one option
 * after another inside its own loop. ReadInput and WriteOutput treat "-" as a stream and other
 * paths as files. They print nothing themselves: a failure comes back as an empty or false result
 * with a message in `error`, and the tool decides how to show it and which status to return.
 */
#include "tools/common/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host/files.h"
#include "platform/version.h"

namespace tavro::tools {

// A string_view need not end in a zero byte, so the length is passed as the precision, which
// printf expects as an int.
void PrintVersion(std::string_view program) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kVersion);
}

// The arguments are compared without regard to their role, so a --version standing as another
// option's value counts too.
bool AsksForVersion(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--version") return true;
    }
    return false;
}

// i moves only when the value is a separate argument. With kNotThis and kMissing both i and value
// stay as they were, so the caller can try other names or quote args[i] in a message.
OptionValue TakeOption(const std::vector<std::string>& args, std::size_t& i,
                       std::initializer_list<std::string_view> names, std::string& value) {
    const std::string& arg = args[i];
    for (std::string_view name : names) {
        if (arg == name) {
            if (i + 1 >= args.size()) return OptionValue::kMissing;
            // The next argument is taken whatever it looks like, which is what makes "-o -" work.
            value = args[++i];
            return OptionValue::kTaken;
        }
        // Only long names take "=". For "--output=a" the name has 8 characters, arg[8] is "=" and
        // the value is "a"; "--output=" gives an empty value, and "--outputs" does not match.
        if (name.starts_with("--") && arg.size() > name.size() && arg.starts_with(name) &&
            arg[name.size()] == '=') {
            value = arg.substr(name.size() + 1);
            return OptionValue::kTaken;
        }
    }
    return OptionValue::kNotThis;
}

std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, std::size_t maxBytes,
                                              std::string& error) {
    if (path == "-") {
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        for (;;) {
            std::size_t n = std::fread(buffer, 1, sizeof(buffer), stdin);
            // Tested before the block is added, so the vector never grows past the limit. Exactly
            // maxBytes bytes are still accepted.
            if (bytes.size() + n > maxBytes) {
                error = "standard input holds more than " + std::to_string(maxBytes) + " bytes";
                return std::nullopt;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
            // A short read means the end of the input or an error. The loop stops for both, and
            // ferror tells them apart below.
            if (n < sizeof(buffer)) break;
        }
        if (std::ferror(stdin)) {
            error = "cannot read standard input";
            return std::nullopt;
        }
        return bytes;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        error = "cannot read " + path + ": no such file";
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        error = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    // Only a regular file has a size worth asking for beforehand. A pipe or device goes straight
    // to the read, which is given the same limit.
    if (std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > maxBytes) {
            error = path + ": the file is " + std::to_string(size) + " bytes, more than " +
                    std::to_string(maxBytes) + " this tool reads";
            return std::nullopt;
        }
    }
    // Cleared first so that an old error from some earlier call is not reported as the reason. If
    // it is still 0 after a failure, the message names just the path.
    errno = 0;
    auto bytes = host::ReadWholeFile(path, maxBytes);
    if (!bytes) {
        error = "cannot read " + path;
        if (errno != 0) error += std::string(": ") + std::strerror(errno);
    }
    return bytes;
}

bool WriteOutput(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    if (path == "-") {
        // fwrite may only fill the buffer, so a full disk can show up as late as the flush.
        // Without testing fflush the tool would report success for lost output.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            error = "cannot write standard output";
            return false;
        }
        return true;
    }
    errno = 0;
    if (host::WriteFileAtomic(path, bytes)) return true;
    error = "cannot write " + path;
    if (errno != 0) error += std::string(": ") + std::strerror(errno);
    return false;
}

bool WriteOutput(const std::string& path, std::string_view text, std::string& error) {
    return WriteOutput(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

}  // namespace tavro::tools

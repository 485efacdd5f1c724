#include "platform/platform.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "platform/host/cp932.h"
#include "platform/host/paths.h"
#include "platform/host/profile.h"

namespace tavro::platform {

// ---- Profile files ----

std::filesystem::path Platform::ProfilePath(std::string_view file) const {
    // A bare name is found in the Windows directory by the rule the installer uses too, so that both
    // programs read and write the same VELE.INI whatever case each spells it in.
    if (file.find_first_of("\\/:") == std::string_view::npos && !file.empty() && file != "." &&
        file != "..") {
        const std::string name = host::Cp932ToUtf8Exact(file).value_or(std::string(file));
        struct stat dir {};
        if (::stat(windir_.c_str(), &dir) != 0) return windir_ / name;
        ProfileName now{name,
                        static_cast<uint64_t>(dir.st_ino),
                        static_cast<int64_t>(dir.st_mtim.tv_sec),
                        static_cast<int64_t>(dir.st_mtim.tv_nsec),
                        static_cast<int64_t>(dir.st_ctim.tv_sec),
                        static_cast<int64_t>(dir.st_ctim.tv_nsec),
                        {}};
        const ProfileName* kept = profileName_ ? &*profileName_ : nullptr;
        if (kept && kept->name == now.name && kept->inode == now.inode && kept->seconds == now.seconds &&
            kept->nanoseconds == now.nanoseconds && kept->changeSeconds == now.changeSeconds &&
            kept->changeNanoseconds == now.changeNanoseconds) {
            return kept->path;
        }
        now.path = host::ProfileFileIn(windir_, name);
        profileName_ = now;
        return now.path;
    }
    std::filesystem::path path = host::MapWindowsPath(file, windir_);
    if (auto found = host::FindExisting(path)) return *found;
    return host::ResolveForCreate(path);
}

const host::ProfileDocument* Platform::Profile(std::string_view file) {
    const std::filesystem::path path = ProfilePath(file);
    const host::ProfileCache::Result read = profiles_.Get(path);
    if (read.status == host::ProfileLoad::kTooLarge && tooLargeReported_ != read.size) {
        // Said once for each size the file has, not at every key.
        tooLargeReported_ = read.size;
        std::fprintf(
            stderr,
            "tavro: cannot read %s: it holds %llu bytes, more than the %llu a configuration file may "
            "hold. Its settings are taken as missing; shorten the file or remove it.\n",
            path.string().c_str(), static_cast<unsigned long long>(read.size),
            static_cast<unsigned long long>(host::ProfileDocument::kMaxBytes));
    }
    return read.document;
}

std::string Platform::GetPrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view defaultValue, std::size_t bufferSize,
                                              std::string_view file) {
    return host::ProfileString(Profile(file), section, key, defaultValue, bufferSize);
}

int32_t Platform::GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                                       std::string_view file) {
    return host::ProfileInt(Profile(file), section, key, defaultValue);
}

namespace {

bool WriteProfile(Trace& trace, const std::filesystem::path& windir, const std::filesystem::path& path,
                  std::string_view file, std::span<const host::ProfileEdit> edits) {
    for (const host::ProfileEdit& edit : edits) {
        auto event = trace.Event("profile");
        event.Text("file", file).Text("section", edit.section);
        if (edit.key)
            event.Text("key", *edit.key);
        else
            event.Raw("key", "null");
        if (edit.value)
            event.Text("value", *edit.value);
        else
            event.Raw("value", "null");
    }
    std::error_code ec;
    std::filesystem::create_directories(windir, ec);
    bool ok = host::WriteProfileStrings(path, edits);
    if (!ok) {
        std::fprintf(stderr, "tavro: cannot write %s in %s\n", std::string(file).c_str(),
                     windir.string().c_str());
    }
    return ok;
}

}  // namespace

bool Platform::WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                         std::optional<std::string_view> value, std::string_view file) {
    host::ProfileEdit edit{std::string(section), std::nullopt, std::nullopt};
    if (key) edit.key = std::string(*key);
    if (value) edit.value = std::string(*value);
    const std::filesystem::path path = ProfilePath(file);
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, std::span<const host::ProfileEdit>(&edit, 1));
}

bool Platform::WritePrivateProfileStrings(std::span<const ProfileWrite> writes, std::string_view file) {
    std::vector<host::ProfileEdit> edits;
    for (const ProfileWrite& w : writes)
        edits.push_back({std::string(w.section), std::string(w.key), std::string(w.value)});
    const std::filesystem::path path = ProfilePath(file);
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, edits);
}

}  // namespace tavro::platform

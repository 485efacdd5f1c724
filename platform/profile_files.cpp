/*
 * Reads and writes the profile files that hold settings. Each call first turns the file name into
 * a path through the same lookup, so reads and writes agree on which file is meant. Reads then
 * take the parsed document from a cache and pick one value out of it. Writes turn their arguments
 * into a list of edits, make the cache forget the path, trace the edits and hand them over in a
 * single call.
 */
#include "platform/platform.h"

#include <cstdio>
#include <system_error>

#include "platform/host/paths.h"
#include "platform/host/profile.h"

namespace tavro::platform {

// ---- Profile files ----

std::filesystem::path Platform::ProfilePath(std::string_view file) const {
    std::filesystem::path path = host::MapWindowsPath(file, windir_);
    // An existing file wins; the path for a new one is worked out only when the search finds
    // nothing.
    if (auto found = host::FindExisting(path)) return *found;
    return host::ResolveForCreate(path);
}

const host::ProfileDocument* Platform::Profile(std::string_view file) {
    const std::filesystem::path path = ProfilePath(file);
    const host::ProfileCache::Result read = profiles_.Get(path);
    // Before the first report the optional is empty, which compares unequal to every size, so a
    // first file of any size is reported.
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

// Each edit is traced before the write is tried, so the trace also holds edits that then failed. A
// key without a value shows as that key with a null value.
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
    // An error here is not reported by itself; the result of the write below decides.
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
    // Forgotten before the write, so that a later read does not rest on the old document, whether
    // the write succeeds or not.
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, std::span<const host::ProfileEdit>(&edit, 1));
}

bool Platform::WritePrivateProfileStrings(std::span<const ProfileWrite> writes, std::string_view file) {
    std::vector<host::ProfileEdit> edits;
    // Key and value are both set for every edit, even when empty, so none is traced as null here.
    for (const ProfileWrite& w : writes)
        edits.push_back({std::string(w.section), std::string(w.key), std::string(w.value)});
    const std::filesystem::path path = ProfilePath(file);
    profiles_.Forget(path);
    return WriteProfile(trace_, windir_, path, file, edits);
}

}  // namespace tavro::platform

#pragma once

// Every harness works in a temporary folder of its own and touches nothing else: the home folder, the
// configuration, data and cache folders and the Windows directory all lie inside it, so that an input
// that writes (a configuration key, a save, a font copy) writes there. The current directory stays
// libFuzzer's, which keeps its corpus and its crash files there; no harness writes into it. What one
// input wrote is taken away before the next, so that no state passes from one input to the next; the font
// cache stays, as it holds only copies of the installed fonts. The folder goes when the harness ends, or,
// when libFuzzer ends it without the exit handlers, at the start of the next run.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavro::fuzz {

struct SandboxFolders {
    std::filesystem::path root;
    std::filesystem::path windir;  // the Windows directory (TAVRO_WINDIR)
    std::filesystem::path data;    // $XDG_DATA_HOME: the drives' folders of saves
};

inline void RemoveSandbox();

// Where the folder is made: $TMPDIR when set, else memory (/dev/shm) where the machine has it, since the
// harnesses that write files run many times faster there, else the usual temporary folder.
inline std::filesystem::path SandboxBase() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) return tmpdir;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// libFuzzer ends a run without the program's exit handlers, so the folders of runs that have ended
// ("tavro-fuzz-<process>-XXXXXX") are removed by the next one.
inline void RemoveEndedSandboxes(const std::filesystem::path& base) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("tavro-fuzz-", 0) != 0) continue;
        char* end = nullptr;
        const long process = std::strtol(name.c_str() + 11, &end, 10);
        if (process <= 0 || *end != '-' || std::string(end).size() != 7) continue;
        if (kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM) continue;
        std::error_code removeError;
        if (!it->is_symlink(removeError)) fs::remove_all(it->path(), removeError);
    }
}

// Made at the first call; the harness stops when no folder can be had rather than write elsewhere.
inline const SandboxFolders& Sandbox() {
    static const SandboxFolders folders = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = SandboxBase();
        RemoveEndedSandboxes(base);
        std::string pattern = (base / ("tavro-fuzz-" + std::to_string(getpid()) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a temporary folder");
            std::abort();
        }
        SandboxFolders f;
        f.root = pattern;
        f.windir = f.root / "windows";
        f.data = f.root / "home" / ".local" / "share";
        fs::create_directories(f.root / "home" / ".cache", ec);
        setenv("HOME", (f.root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (f.root / "home" / ".config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (f.root / "home" / ".cache").c_str(), 1);
        setenv("XDG_DATA_HOME", f.data.c_str(), 1);
        setenv("TAVRO_WINDIR", f.windir.c_str(), 1);
        unsetenv("TAVRO_DRIVES");
        std::atexit(RemoveSandbox);
        return f;
    }();
    return folders;
}

// Takes away what the last input wrote; a folder that is not there costs one question.
inline void ResetSandbox() {
    const SandboxFolders& f = Sandbox();
    std::error_code ec;
    std::filesystem::remove_all(f.windir, ec);
    std::filesystem::remove_all(f.data, ec);
    std::filesystem::remove_all(f.root / "home" / ".config", ec);
}

inline void RemoveSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(Sandbox().root, ec);
}

}  // namespace tavro::fuzz

/*
 * Turns a Windows command line in code page 932 into a running child process. StartProgram splits
 * the line, finds the program's file through a mapped path or by name through LookUpProgram,
 * spawns it with UTF-8 arguments and hands its pid to a waiting thread. LookUpProgram does the
 * search by name alone, so that a caller can ask what a start would do and pass the answer to
 * ProgramNotStartedText. The state that lasts between calls is a list of children that got no
 * waiting thread, guarded by a mutex and polled at the next start.
 */
#include "platform/host/exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/host/cp932.h"
#include "platform/host/paths.h"

extern char** environ;

namespace tavro::host {

namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Length of the character at text[i]: 2 for a whole two-byte character, else 1.
std::size_t CharLength(std::string_view text, std::size_t i) {
    // A lead byte at the very end, or one without a valid trail byte after it, counts as a single
    // byte, so a caller's index moves on at every step and never past the end of the text.
    if (IsCp932LeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() &&
        IsCp932TrailByte(static_cast<uint8_t>(text[i + 1]))) {
        return 2;
    }
    return 1;
}

// The program's own name: the last component of a Windows name, without ".exe".
std::string ProgramName(std::string_view windowsName) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < windowsName.size();) {
        std::size_t length = CharLength(windowsName, i);
        // Only single-byte characters are tested, because 0x5C, the backslash, can also be the
        // second byte of a two-byte character. In "A:\\SETUP\\GAMESETUP.EXE" start becomes 2, then
        // 3, then 9, which leaves "GAMESETUP.EXE".
        if (length == 1 &&
            (windowsName[i] == '\\' || windowsName[i] == '/' || (i == 1 && windowsName[i] == ':'))) {
            start = i + 1;
        }
        i += length;
    }
    std::string_view name = windowsName.substr(start);
    // A name that is nothing but ".exe" is kept, so cutting the suffix cannot leave an empty name.
    if (name.size() > 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".exe")) {
        name.remove_suffix(4);
    }
    return Cp932ToUtf8Exact(name).value_or(std::string(name));
}

// The test for a regular file is needed because directories usually carry the execute permission
// too. Links are followed, so a link to a program counts.
bool IsExecutableFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// kNotRunnable means that an entry of the right name was seen, but none that may be run; it
// becomes kExecFailed instead of kExecFileNotFound.
enum class Lookup { kFound, kMissing, kNotRunnable };

struct Candidate {
    Lookup lookup = Lookup::kMissing;
    fs::path path;
};

// The entry named `name` in `directory`, an exact match first, then the others that differ only in case.
Candidate FindProgramIn(const fs::path& directory, const std::string& name) {
    Candidate result;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    // A folder that cannot be listed counts as one without the program, so the search goes on to
    // the next PATH entry.
    if (ec) return result;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (EqualsIgnoringAsciiCase(entry, name)) names.push_back(std::move(entry));
    }
    std::sort(names.begin(), names.end(), [&name](const std::string& a, const std::string& b) {
        // The exact name comes first and the rest follow in byte order, so the choice does not
        // depend on how the directory lists its entries. For "setup" the order is "setup",
        // "SETUP", "Setup".
        if ((a == name) != (b == name)) return a == name;
        return a < b;
    });
    for (const std::string& entry : names) {
        fs::path path = directory / entry;
        if (IsExecutableFile(path)) return {Lookup::kFound, path};
        result.lookup = Lookup::kNotRunnable;
    }
    return result;
}

// besideDir wins over PATH. A match that cannot be run does not end the search; it is only
// remembered in `best`, whose path stays empty, in case a later folder has one that can.
Candidate FindProgram(const std::string& name, const fs::path& besideDir) {
    Candidate best;
    if (!besideDir.empty()) {
        best = FindProgramIn(besideDir, name);
        if (best.lookup == Lookup::kFound) return best;
    }
    const char* pathVariable = std::getenv("PATH");
    // The fallback list stands in only for an unset PATH; one that is set but empty gives no
    // folders to search.
    std::string_view list = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (!list.empty()) {
        std::size_t end = list.find(':');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // An empty entry would mean the current directory; a game's name is not looked for there.
        if (entry.empty()) continue;
        Candidate found = FindProgramIn(fs::path(std::string(entry)), name);
        if (found.lookup == Lookup::kFound) return found;
        if (found.lookup == Lookup::kNotRunnable) best.lookup = Lookup::kNotRunnable;
    }
    return best;
}

// Children whose waiting thread could not be started; reaped without blocking at the next start.
std::mutex& UnreapedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<pid_t>& Unreaped() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapFinished() {
    std::lock_guard lock(UnreapedMutex());
    auto& pids = Unreaped();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  pid_t result = ::waitpid(pid, &status, WNOHANG);
                                  // waitpid gives 0 while the child still runs, which keeps its
                                  // pid in the list. A pid leaves the list once it is reaped, or
                                  // on an error such as ECHILD that would only come back at the
                                  // next try.
                                  return result == pid || (result < 0 && errno != EINTR);
                              }),
               pids.end());
}

// Waits for the child on a thread of its own, so that it leaves no zombie and no one else's children are
// taken (as waiting for any child, or ignoring SIGCHLD for the whole process, would).
void ReapWhenDone(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(UnreapedMutex());
        Unreaped().push_back(pid);
    }
}

// Owns the attributes and destroys them only when their initialisation succeeded; a copy would
// destroy them a second time. Prepare must have returned true before get() goes to posix_spawn.
class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The child starts with no blocked signals and every signal at its default, whatever this process
    // ignores or blocks for itself.
    bool Prepare() {
        if (!ok_) return false;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // The action of SIGKILL and SIGSTOP cannot be changed, so both are left out of the set to
        // be reset.
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        return ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    const posix_spawnattr_t* get() const { return &attr_; }

  private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

}  // namespace

// inArgument is kept apart from `current` being filled, so that `""` still counts as an argument:
// `play "a b"c ""` gives `play`, `a bc` and an empty one. A quote that is never closed runs to the
// end of the line.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        char c = commandLine[i];
        if (!quoted && IsBlank(c)) {
            if (inArgument) arguments.push_back(std::move(current));
            // A string that was moved from has an unspecified value, so it is cleared before it is
            // filled again.
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = !quoted;
            ++i;
        } else if (quoted && c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            i += 2;
        } else {
            std::size_t length = CharLength(commandLine, i);
            current.append(commandLine.substr(i, length));
            i += length;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

ProgramLookup LookUpProgram(std::string_view commandLine, const fs::path& besideDir) {
    ProgramLookup lookup;
    // Windows takes the command line as a C string.
    commandLine = commandLine.substr(0, commandLine.find('\0'));
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (arguments.empty()) return lookup;
    lookup.name = ProgramName(arguments.front());
    // A line such as "A:\\SETUP\\" ends in a separator and leaves an empty name. The result is
    // then still kExecFileNotFound, its initial value.
    if (lookup.name.empty() || lookup.name == "." || lookup.name == "..") return lookup;
    Candidate program = FindProgram(lookup.name, besideDir);
    if (program.lookup == Lookup::kMissing) return lookup;
    lookup.result = program.lookup == Lookup::kNotRunnable ? kExecFailed : kExecStarted;
    lookup.path = program.path;
    return lookup;
}

std::string ProgramNotStartedText(const ProgramLookup& lookup, const fs::path& besideDir) {
    const std::string name = lookup.name.empty() ? std::string("the program") : lookup.name;
    const std::string beside = besideDir.empty() ? std::string("beside the engine")
                                                 : "beside the engine (" + besideDir.string() + ")";
    if (lookup.result == kExecFileNotFound) return name + " was found neither " + beside + " nor on PATH";
    // LookUpProgram fills in a path only for a file that may be run, so a path here means that the
    // start itself failed.
    if (!lookup.path.empty()) return name + " (" + lookup.path.string() + ") could not be started";
    return name + " was found " + beside + " or on PATH, but not as a program that may be run";
}

int StartProgram(std::string_view commandLine, const fs::path& besideDir, ProgramSearch search) {
    ReapFinished();
    commandLine = commandLine.substr(0, commandLine.find('\0'));
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    ProgramLookup program;
    if (search == ProgramSearch::kFileThenName && !arguments.empty()) {
        const std::string& first = arguments.front();
        const fs::path file = IsValidUtf8(first) && !first.empty() && first.front() == '/'
                                  ? fs::path(first)
                                  : MapWindowsPath(first, besideDir);
        if (std::optional<fs::path> found = FindExisting(file); found && IsExecutableFile(*found)) {
            program.result = kExecStarted;
            program.path = *found;
        } else if (std::error_code ec; found && fs::is_regular_file(*found, ec)) {
            // The file named exists but may not be run. Falling back to the search by name could
            // start a different program, so the start ends here.
            return kExecFailed;
        }
    }
    if (program.path.empty()) program = LookUpProgram(commandLine, besideDir);
    if (program.result != kExecStarted) return program.result;

    std::vector<std::string> argv;
    argv.push_back(program.path.string());
    // argv[0] is the path that was found, not the Windows name. An argument that does not convert
    // to UTF-8 is passed on with its bytes unchanged.
    for (std::size_t k = 1; k < arguments.size(); ++k)
        argv.push_back(Cp932ToUtf8Exact(arguments[k]).value_or(arguments[k]));
    std::vector<char*> argvPointers;
    // These pointers lead into the strings of argv, which must not change until posix_spawn has
    // returned.
    for (std::string& argument : argv) argvPointers.push_back(argument.data());
    argvPointers.push_back(nullptr);

    SpawnAttributes attributes;
    if (!attributes.Prepare()) return kExecFailed;
    pid_t pid = 0;
    int error =
        ::posix_spawn(&pid, argv.front().c_str(), nullptr, attributes.get(), argvPointers.data(), environ);
    // posix_spawn returns its error number instead of setting errno. ENOENT can still come for a
    // file that was found, for instance when a script's interpreter is missing.
    if (error != 0) return error == ENOENT ? kExecFileNotFound : kExecFailed;
    ReapWhenDone(pid);
    return kExecStarted;
}

fs::path OwnProgramDirectory() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path();
}

}  // namespace tavro::host

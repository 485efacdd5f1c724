/*
 * Builds a throwaway installation medium, runs the gamesetup program on it through the shell and
 * returns its exit code and trace. The constructor makes the folder and copies the program in,
 * tests add files with Write, Start does the run, and the destructor removes the tree. Runs on one
 * Medium share script.txt, trace.jsonl and stdout.txt, so each Start replaces what the last one
 * left there.
 */
#include "installer/installer_harness.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace installer_test {

// Reads bytes unchanged. A file that cannot be opened gives an empty string, just like an empty
// file.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Run::Events(const std::string& ev) const {
    std::vector<std::string> out;
    // The closing quote keeps "form" from matching longer event names. The match at the line's
    // start works because Start has already cut the time field.
    const std::string key = "{\"ev\":\"" + ev + "\"";
    for (const std::string& line : trace) {
        if (line.starts_with(key)) out.push_back(line);
    }
    return out;
}

bool Run::Has(const std::string& fragment) const {
    for (const std::string& line : trace) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

Medium::Medium() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "gamesetup-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(med());
    fs::copy_file(fs::path(TAVRO_BINARY_DIR) / "gamesetup", med() / "gamesetup");
}

Medium::~Medium() {
    // Error codes instead of exceptions, since an exception leaving a destructor would end the
    // test program.
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        // Tests may take away write permission, which would stop the removal below. Links are
        // skipped because fs::permissions follows them and could change a file outside the tree.
        if (!it->is_symlink(e2)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
    }
    fs::remove_all(root_, ec);
}

std::string Medium::Rooted(std::string text) const {
    const std::string r = root_.string();
    for (std::size_t at; (at = text.find(r)) != std::string::npos;) text.replace(at, r.size(), "$ROOT");
    return text;
}

void Medium::Write(const fs::path& relative, const std::string& bytes) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
}

std::string Medium::Read(const fs::path& relative) const {
    return Slurp(root_ / relative);
}

namespace {

// Makes one shell word: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

}  // namespace

Run Medium::Start(const std::string& script, const std::vector<std::string>& options,
                  const std::string& source) const {
    Write("script.txt", script);
    const fs::path trace = root_ / "trace.jsonl";
    // Without this, a run that fails before opening its trace would seem to have produced the
    // previous run's events.
    fs::remove(trace);
    std::string cmd =
        "cd " + Quote(root_.string()) + " && env HOME=" + Quote(root_.string()) +
        " XDG_DATA_HOME=" + Quote(xdgData().string()) + " XDG_CONFIG_HOME=" + Quote(xdgConfig().string()) +
        " TAVRO_DRIVES= " + Quote((med() / "gamesetup").string()) + " --headless --windir " +
        Quote(win().string()) + " --script " + Quote((root_ / "script.txt").string()) + " --trace " +
        Quote(trace.string()) + " --drive-type " + Quote(root_.string() + "=fixed");
    for (const std::string& o : options) cmd += " " + Quote(o);
    cmd += " unused " + Quote(source == "<med>" ? med().string() + "/" : source);
    cmd += " >" + Quote((root_ / "stdout.txt").string()) + " 2>&1";
    Run run;
    const int status = std::system(cmd.c_str());
    // This is the shell's status, so a program killed by a signal normally shows as a code above
    // 128. -1 means the shell itself did not exit normally.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(Slurp(trace));
    static const std::regex time(R"(^\{"t":\d+,)");
    for (std::string line; std::getline(in, line);)
        run.trace.push_back(Rooted(std::regex_replace(line, time, "{")));
    return run;
}

}  // namespace installer_test

/*
 * Reads and edits INI-style profile text as the Windows profile calls do, leaving bytes outside an
 * edit as they were. ProfileDocument keeps the file's bytes with a list of line offsets; a change
 * goes through Index, which rebuilds the list and the lookup maps, and ParseLine alone decides
 * what a line means. Readers load a document per call, or through ProfileCache, which reuses a
 * parsed one while the file's stamp is unchanged. Writers lock the directory, read, apply the
 * edits in memory and rename a new file into place, in that order, so that cooperating writers
 * don't overwrite each other's edits.
 */
#include "platform/host/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/host/ascii.h"
#include "platform/host/files.h"

namespace tavro::host {
namespace {

// GetPrivateProfileInt reads the value through a buffer of this many characters.
constexpr std::size_t kIntBufferSize = 30;

// Blanks are space and tab. Both lie below 0x40, where Shift-JIS trail bytes start, so trimming
// byte by byte can't cut a double-byte character in half.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

// Index ends a line at either of these bytes, so a name or value holding one would turn into two
// lines when read back.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The first byte of a double-byte Shift-JIS character.
bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// ASCII case-insensitive, but a double-byte character must match exactly: its trail byte may fall in the
// ASCII letter range and folding it would make two different kanji equal.
bool NamesEqual(std::string_view a, std::string_view b) {
    // Folding changes no lengths, so names of different size can't match; this also lets the loop
    // index both with one counter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        // The walk has to start at the first byte, because whether a byte is a trail byte depends
        // on the one before it. Example: 83 41 and 83 61 differ here, though 41 and 61 alone are
        // 'A' and 'a'. A lead byte at the very end has no partner and is compared as a single
        // byte.
        if (IsLeadByte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(x) != AsciiLower(y)) {
            return false;
        }
    }
    return true;
}

// The form in which two names that NamesEqual takes as equal are the same bytes.
std::string FoldName(std::string_view name) {
    // Has to pair bytes just as NamesEqual does: Lookup finds names by this form, while Set and
    // the erase methods compare with NamesEqual. If the two disagreed, a key could be written that
    // Lookup doesn't find. Example: 83 41 41 becomes 83 41 61, the trail byte kept and the single
    // 'A' folded.
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto c = static_cast<unsigned char>(folded[i]);
        if (IsLeadByte(c) && i + 1 < folded.size()) {
            ++i;
        } else {
            folded[i] = static_cast<char>(AsciiLower(c));
        }
    }
    return folded;
}

// Takes off one pair of matching quotes. The size check keeps a lone quote, which is both front
// and back, from counting as a pair. Lookup trims before calling this, so blanks inside the quotes
// survive: `" a "` gives ` a `.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// GetPrivateProfileInt's conversion: leading blanks, a sign, then decimal digits. Unsigned arithmetic wraps
// modulo 2^32 as Windows does, and the conversion to int32_t is modular in C++20.
int32_t ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // One sign at most; after it the digits must follow at once, or the result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t total = 0;
    // Stops at the first character that is no digit, so "12abc" gives 12 and "0x10" gives 0.
    // "4294967297" wraps to 1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        total = total * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // Negating while still unsigned avoids signed overflow: "-12" becomes 4294967284, which
    // converts to -12.
    if (negative) total = 0u - total;
    return static_cast<int32_t>(total);
}

// ---- Files ----

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object is the sole owner of its descriptor; a copy would close the same number twice,
    // perhaps after it had been given to another file.
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // close() can report a late write error, so the writer asks for it.
    bool Close() {
        // The member is cleared before the call, so the destructor won't close the number again
        // even when close() reports an error. With nothing open the result is true.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_ = -1;
};

// Removes a temporary file unless it was renamed into place.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    // An empty path is the sign that there is nothing left to remove. To be called once the rename
    // has succeeded, as the temporary name is then gone.
    void Release() { path_.clear(); }

  private:
    std::filesystem::path path_;
};

using ReadStatus = ProfileLoad;

// What ReadProfileBytes found. The status starts as kFailed, so an early return counts as a
// failure unless another status was set. The bytes are complete only with kOk; `info` comes from
// the opened descriptor, so it describes the very file that was read.
struct FileContents {
    ReadStatus status = ReadStatus::kFailed;
    std::string bytes;
    struct stat info {};
};

FileContents ReadProfileBytes(const std::filesystem::path& path) {
    FileContents result;
    // O_NONBLOCK so that a FIFO in the file's place cannot hang the open; regular files ignore it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
        // ENOTDIR means that a leading part of the path is no directory, so the file can't exist
        // either. Other errors, such as a refused permission, stay kFailed, which keeps
        // WriteProfileStrings from treating an unreadable file as an empty one.
        if (errno == ENOENT || errno == ENOTDIR) result.status = ReadStatus::kMissing;
        return result;
    }
    // Checked on the descriptor rather than the name, so the answer holds for what was opened.
    // Directories, devices and FIFOs end here as kFailed.
    if (::fstat(fd.Get(), &result.info) != 0 || !S_ISREG(result.info.st_mode)) return result;
    if (static_cast<uint64_t>(result.info.st_size) > ProfileDocument::kMaxBytes) {
        result.status = ReadStatus::kTooLarge;
        return result;
    }
    // The size is just a hint for the allocation; the loop reads until read() returns 0, so a file
    // that shrank or grew is still taken to its end.
    result.bytes.reserve(static_cast<std::size_t>(result.info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        if (got == 0) break;
        // The file may grow while it is read; the size limit still holds.
        if (result.bytes.size() + static_cast<std::size_t>(got) > ProfileDocument::kMaxBytes) {
            result.status = ReadStatus::kTooLarge;
            return result;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    result.status = ReadStatus::kOk;
    return result;
}

// Folds a missing, unreadable or oversized file into nullopt; the callers then fall back to the
// default value or an empty list.
std::optional<ProfileDocument> LoadDocument(const std::filesystem::path& path) {
    FileContents contents = ReadProfileBytes(path);
    if (contents.status != ReadStatus::kOk) return std::nullopt;
    return ProfileDocument::Parse(contents.bytes);
}

// write() may take fewer bytes than asked, so the view is moved forward by what was taken until
// nothing is left. A signal that interrupts the call leads to a retry; a result of 0 counts as
// failure, since otherwise the loop might never end.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (wrote == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::filesystem::path TempNameFor(const std::filesystem::path& target) {
    // A short name of the program's own form, whatever the length of the target's name; one left by a
    // killed program is removed at the next start.
    return target.parent_path() / TemporaryFileName();
}

// Writes the bytes to a new file beside the target, syncs it and renames it over the target.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, const struct stat* old) {
    // O_EXCL makes the open fail when the name is already there, so another program's temporary
    // file is not overwritten; the next round asks for a new name. Errors other than EEXIST would
    // not be cured by a new name and end the call.
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::filesystem::path temp = TempNameFor(target);
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd.IsOpen()) {
            if (errno == EEXIST) continue;
            return false;
        }
        TempFileGuard guard(temp);
        // With no old file the new one keeps mode 0666 less the umask; otherwise the owner and
        // permissions are carried over, since the rename puts a different inode under the name.
        if (old != nullptr) {
            // Only root can give the file back to another owner; otherwise this quietly fails.
            if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
                [[maybe_unused]] const int ignored = ::fchown(fd.Get(), old->st_uid, old->st_gid);
            }
            // Comes after fchown, because changing the owner can clear the set-user-ID and
            // set-group-ID bits. The mask drops the file type: 0100644 becomes 0644. Unlike the
            // mode given to open, this one isn't cut by the umask.
            if (::fchmod(fd.Get(), old->st_mode & 07777) != 0) return false;
        }
        // The data must be on disk before the rename; the other way round, a crash could leave the
        // target's name on an empty or partial file. Up to here a failure leaves the target
        // untouched, and the guard removes the temporary file.
        if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close()) return false;
        if (::rename(temp.c_str(), target.c_str()) != 0) return false;
        guard.Release();
        // Make the rename itself durable; a failure here does not undo the replacement.
        std::filesystem::path dir = target.parent_path();
        if (dir.empty()) dir = ".";
        UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.IsOpen()) ::fsync(dirFd.Get());
        return true;
    }
    return false;
}

// Writing through a symbolic link replaces the file it points at, not the link.
std::filesystem::path ResolveTarget(const std::filesystem::path& file) {
    // A failure to inspect or resolve the link isn't reported; the path is then used as given.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) {
        std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
        if (!error) return real;
    }
    return file;
}

}  // namespace

// ---- ProfileDocument ----

ProfileDocument::ParsedLine ProfileDocument::ParseLine(std::string_view text) {
    // The returned name and value are views into `text`, so they last no longer than the bytes
    // passed in. The value is kept raw, with its blanks and quotes, for Lookup to trim.
    const std::string_view body = TrimLeft(text);
    if (TrimRight(body).empty()) return {};
    if (body.front() == ';') return {LineKind::kComment, {}, std::nullopt};
    if (body.front() == '[') {
        // The last ']': a Shift-JIS trail byte inside the name may itself be ']'.
        const std::size_t close = body.rfind(']');
        if (close != std::string_view::npos)
            return {LineKind::kSection, Trim(body.substr(1, close - 1)), std::nullopt};
    }
    // A '[' with no ']' also gets here and is read as a key line. The first '=' splits the line,
    // so "a=b=c" is key "a" with value "b=c". A line without '=' has a name but no value, which
    // differs from "a=", whose value is empty.
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return {LineKind::kKey, Trim(body), std::nullopt};
    return {LineKind::kKey, Trim(body.substr(0, equals)), body.substr(equals + 1)};
}

// A name is accepted for writing only if the line made from it reads back as that name.
bool ProfileDocument::IsWritableSection(std::string_view name) {
    // Index would split the name at the break, yet ParseLine, given the whole string, would accept
    // it, so this has to be tested separately. An empty name passes: "[]" reads back as a section
    // with an empty name.
    if (HasLineBreak(name)) return false;
    std::string line = "[";
    line.append(name).append("]");
    const ParsedLine parsed = ParseLine(line);
    return parsed.kind == LineKind::kSection && parsed.name == name;
}

// `key=value`, or nullopt when that line would not read back as this key: the key is empty or holds '=',
// the line would be a comment or a section header ("[k" with value "v]"), or something holds a line break.
std::optional<std::string> ProfileDocument::MakeKeyLine(std::string_view key, std::string_view value) {
    if (key.empty() || HasLineBreak(key) || HasLineBreak(value)) return std::nullopt;
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    const ParsedLine parsed = ParseLine(line);
    // Comparing with the exact key catches the case of '=' inside it: "a=b" with value "1" reads
    // back as "a". A key with blanks at its ends fails too, so Set trims before it calls this.
    if (parsed.kind != LineKind::kKey || parsed.name != key) return std::nullopt;
    return line;
}

// Size is the one reason for nullopt; whatever the text holds, each line gets some kind. An empty
// text gives a document with no lines, which is how a missing file is edited. Lines are stored as
// offsets, not pointers, so they stay right when the document is moved.
std::optional<ProfileDocument> ProfileDocument::Parse(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) return std::nullopt;
    ProfileDocument document;
    document.bytes_.assign(bytes);
    document.Index();
    return document;
}

// Rebuilds everything derived from bytes_ and has to run after each change to it. Line numbers,
// Line references and text views taken earlier are stale afterwards. Offsets are stored in 32
// bits, so kMaxBytes must fit in that range.
void ProfileDocument::Index() {
    lines_.clear();
    sectionIndex_.clear();
    keyIndex_.clear();
    const std::size_t size = bytes_.size();
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t end = bytes_.find_first_of("\r\n", pos);
        std::size_t next;
        // Sets `end` to where the text stops and `next` to where the following line starts; "\r\n"
        // counts as one ending, a lone '\r' or '\n' as one too. Example: "a=1\r\nb" gives a line
        // at 0 with length 3 and next 5, then one at 5 with length 1 and next 6.
        if (end == std::string::npos) {
            end = size;
            next = size;
        } else if (bytes_[end] == '\r' && end + 1 < size && bytes_[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        const ParsedLine parsed = ParseLine(std::string_view(bytes_).substr(pos, end - pos));
        if (parsed.kind == LineKind::kSection)
            sectionIndex_.emplace(FoldName(parsed.name), static_cast<uint32_t>(lines_.size()));
        lines_.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(end - pos),
                          static_cast<uint32_t>(next), parsed.kind});
        pos = next;
    }
}

std::string_view ProfileDocument::Text(const Line& line) const {
    return std::string_view(bytes_).substr(line.begin, line.length);
}

// The ending of the first line that has one, so added lines match the file; CRLF when there is
// none. The view points into bytes_, which is why Set copies it before changing anything.
std::string_view ProfileDocument::Newline() const {
    for (const Line& line : lines_) {
        if (HasEnding(line)) {
            return std::string_view(bytes_).substr(line.begin + line.length,
                                                   line.next - line.begin - line.length);
        }
    }
    return "\r\n";
}

std::optional<std::size_t> ProfileDocument::FindSection(std::string_view name, std::size_t from) const {
    for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::kSection && NamesEqual(ParseLine(Text(lines_[i])).name, name))
            return i;
    }
    return std::nullopt;
}

// The line number just past the section's last line: the next header, or the line count for the
// last section. Takes the number of the header line itself.
std::size_t ProfileDocument::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::kSection) ++i;
    return i;
}

std::optional<std::size_t> ProfileDocument::FindKey(std::size_t header, std::string_view key) const {
    if (key.empty()) return std::nullopt;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::kKey && NamesEqual(ParseLine(Text(lines_[i])).name, key)) return i;
    }
    return std::nullopt;
}

// Gives the same line as FindSection and FindKey would, but through the folded-name maps. The key
// map of a section is built on the first lookup in it and dropped by Index. Since this const
// method fills keyIndex_, calls on one document from several threads need a lock around them.
std::optional<std::string> ProfileDocument::Lookup(std::string_view section, std::string_view key) const {
    key = Trim(key);
    if (key.empty()) return std::nullopt;
    const auto header = sectionIndex_.find(FoldName(Trim(section)));
    if (header == sectionIndex_.end()) return std::nullopt;
    auto [keys, fresh] = keyIndex_.try_emplace(header->second);
    if (fresh) {
        const std::size_t end = SectionEnd(header->second);
        for (std::size_t i = header->second + 1; i < end; ++i) {
            if (lines_[i].kind != LineKind::kKey) continue;
            const std::string_view name = ParseLine(Text(lines_[i])).name;
            // The first of several equal keys is kept. That holds for a line without '=' too: with
            // "k" before "k=1" the lookup finds the first and returns nullopt.
            if (!name.empty()) keys->second.emplace(FoldName(name), static_cast<uint32_t>(i));
        }
    }
    const auto line = keys->second.find(FoldName(key));
    if (line == keys->second.end()) return std::nullopt;
    const ParsedLine parsed = ParseLine(Text(lines_[line->second]));
    if (!parsed.value) return std::nullopt;
    return std::string(Unquote(Trim(*parsed.value)));
}

// Looks at the first section of that name. Names come in file order and in the file's spelling,
// repeated keys repeated; lines such as "=5", whose name is empty, are left out.
std::vector<std::string> ProfileDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto header = FindSection(Trim(section));
    if (!header) return keys;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (lines_[i].kind != LineKind::kKey) continue;
        const std::string_view name = ParseLine(Text(lines_[i])).name;
        if (!name.empty()) keys.emplace_back(name);
    }
    return keys;
}

std::vector<std::string> ProfileDocument::Sections() const {
    std::vector<std::string> sections;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::kSection) continue;
        const std::string_view name = ParseLine(Text(line)).name;
        if (!name.empty()) sections.emplace_back(name);
    }
    return sections;
}

// Replaces the bytes from `from` up to, not including, `to`; equal offsets insert. The size is
// tested first, so false means the document is unchanged.
bool ProfileDocument::Splice(std::size_t from, std::size_t to, std::string_view with) {
    if (bytes_.size() - (to - from) + with.size() > kMaxBytes) return false;
    bytes_.replace(from, to - from, with);
    Index();
    return true;
}

// `drop` needs one entry per line. A dropped line goes with its ending, and the others are copied
// byte for byte. False means that nothing was marked, and the index then stays valid.
bool ProfileDocument::EraseLines(const std::vector<bool>& drop) {
    std::string kept;
    kept.reserve(bytes_.size());
    bool erased = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (drop[i]) {
            erased = true;
        } else {
            kept.append(bytes_, lines_[i].begin, lines_[i].next - lines_[i].begin);
        }
    }
    if (!erased) return false;
    bytes_ = std::move(kept);
    Index();
    return true;
}

// Changes the first matching key, the one Lookup reads, or adds the key, and the section if need
// be. The value is stored as given, so blanks at its ends are trimmed on reading unless the caller
// quoted it. On false the document is unchanged.
bool ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    const auto keyLine = MakeKeyLine(key, value);
    if (!IsWritableSection(section) || !keyLine) return false;
    const std::string newline(Newline());

    const auto header = FindSection(section);
    // The new section goes at the end. An unterminated last line is closed first, or the header
    // would become part of it: "a=1" plus section S, k=v gives "a=1\r\n[S]\r\nk=v\r\n".
    if (!header) {
        std::string added;
        if (!lines_.empty() && !HasEnding(lines_.back())) added += newline;
        added.append("[").append(section).append("]").append(newline);
        added.append(*keyLine).append(newline);
        return Splice(bytes_.size(), bytes_.size(), added);
    }
    if (const auto present = FindKey(*header, key)) {
        // The file's own spelling of the key, which differs from the caller's in case at most.
        const Line& line = lines_[*present];
        const auto text = MakeKeyLine(ParseLine(Text(line)).name, value);
        // Only the text is replaced; the line's own ending stays. The new text is a separate
        // string and the offsets are passed by value, so the re-indexing in Splice, which
        // invalidates `line`, does no harm.
        return text && Splice(line.begin, line.begin + line.length, *text);
    }
    // After the last key line, so that blank lines and comments closing the section stay at its end.
    std::size_t after = *header;
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::kKey) after = i;
    }
    const Line& line = lines_[after];
    std::string added;
    if (!HasEnding(line)) added += newline;
    added.append(*keyLine).append(newline);
    // In "[S]\na=1\n\n[T]\n" the line a=1 has next 8, so b=2 is put in at offset 8, before the
    // blank line. With no key in the section, `after` is still the header and the key goes
    // directly below it.
    return Splice(line.next, line.next, added);
}

bool ProfileDocument::EraseKey(std::string_view section, std::string_view key) {
    key = Trim(key);
    const auto header = FindSection(Trim(section));
    if (!header || key.empty()) return false;
    std::vector<bool> drop(lines_.size(), false);
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        // Marks repeated keys as well; removing just the first would let Lookup find the next one
        // and the key would seem to come back. Later sections of the same name are not searched.
        drop[i] = lines_[i].kind == LineKind::kKey && NamesEqual(ParseLine(Text(lines_[i])).name, key);
    }
    return EraseLines(drop);
}

bool ProfileDocument::EraseSection(std::string_view section) {
    section = Trim(section);
    std::vector<bool> drop(lines_.size(), false);
    // Goes on past each match so that repeated sections go too, along with their comments and
    // blank lines; otherwise the next one of that name would take the place of the first.
    for (auto header = FindSection(section); header; header = FindSection(section, *header + 1)) {
        const std::size_t end = SectionEnd(*header);
        for (std::size_t i = *header; i < end; ++i) drop[i] = true;
    }
    return EraseLines(drop);
}

// ---- File functions ----

ProfileCache::Result ProfileCache::Get(const std::filesystem::path& file) {
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0) {
        files_.erase(file);
        return {errno == ENOENT || errno == ENOTDIR ? ProfileLoad::kMissing : ProfileLoad::kFailed};
    }
    // A file renamed over the old one normally differs in inode, and one rewritten in place in
    // size or modification time; a difference in one of the five fields forces a new read.
    const auto stampOf = [](const struct stat& info) {
        return Stamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                     static_cast<int64_t>(info.st_mtim.tv_nsec)};
    };
    if (auto kept = files_.find(file); kept != files_.end()) {
        if (kept->second.stamp == stampOf(now)) return {ProfileLoad::kOk, &kept->second.document};
        // Dropped before the read, so a failed read doesn't leave the outdated document behind.
        files_.erase(kept);
    }
    FileContents contents = ReadProfileBytes(file);
    if (contents.status != ReadStatus::kOk) {
        const uint64_t size = contents.status == ReadStatus::kTooLarge
                                  ? static_cast<uint64_t>(std::max<off_t>(contents.info.st_size, 0))
                                  : 0;
        return {contents.status, nullptr, size};
    }
    auto document = ProfileDocument::Parse(contents.bytes);
    if (!document) return {ProfileLoad::kTooLarge, nullptr, contents.bytes.size()};
    // The stamp of the file that was read, not of the name looked at before: it may have been replaced
    // in between.
    auto& kept = files_[file];
    kept = Kept{stampOf(contents.info), std::move(*document)};
    // The pointer leads into files_; a later Get for the same file may replace or erase that
    // document, so it shouldn't be kept across calls.
    return {ProfileLoad::kOk, &kept.document};
}

std::string ProfileString(const ProfileDocument* document, std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t bufferSize) {
    // The size counts the terminating NUL as the Windows call does, so size 4 cuts "hello" to
    // "hel". Zero has no room even for the NUL, and returning here keeps bufferSize - 1 from
    // wrapping.
    if (bufferSize == 0) return {};
    std::optional<std::string> value;
    if (document) value = document->Lookup(section, key);
    std::string result = value ? std::move(*value) : std::string(TrimRight(defaultValue));
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

int32_t ProfileInt(const ProfileDocument* document, std::string_view section, std::string_view key,
                   int32_t defaultValue) {
    std::optional<std::string> value;
    if (document) value = document->Lookup(section, key);
    // The default applies when the section, key or '=' is absent, not when the value is present
    // but isn't a number.
    if (!value) return defaultValue;
    // A value with no digits, an empty one too, reads as 0.
    if (value->size() > kIntBufferSize - 1) value->resize(kIntBufferSize - 1);
    return ParseProfileInt(*value);
}

std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view defaultValue, std::size_t bufferSize) {
    const auto document = LoadDocument(file);
    return ProfileString(document ? &*document : nullptr, section, key, defaultValue, bufferSize);
}

int32_t GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      int32_t defaultValue) {
    const auto document = LoadDocument(file);
    return ProfileInt(document ? &*document : nullptr, section, key, defaultValue);
}

bool WriteProfileStrings(const std::filesystem::path& file, std::span<const ProfileEdit> edits,
                         ProfileLinks links) {
    // Resolved before the lock is taken, so writers that reach one file through different links
    // lock the same directory, the one where the rename happens.
    const std::filesystem::path target = links == ProfileLinks::kFollow ? ResolveTarget(file) : file;
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    const ProfileLock lock(directory);
    FileContents contents = ReadProfileBytes(target);
    // A missing file is edited as an empty text. Other failures stop here, as going on would
    // replace content that couldn't be read.
    if (contents.status != ReadStatus::kOk && contents.status != ReadStatus::kMissing) return false;
    const bool existed = contents.status == ReadStatus::kOk;
    auto document = ProfileDocument::Parse(contents.bytes);
    if (!document) return false;

    // Edits apply in order, a later one seeing the result of earlier ones. No key means erase the
    // section, whatever the value; no value means erase the key. Erasing what isn't there is no
    // failure, but a refused Set abandons the whole batch before anything is written.
    for (const ProfileEdit& edit : edits) {
        if (!edit.key) {
            document->EraseSection(edit.section);
        } else if (!edit.value) {
            document->EraseKey(edit.section, *edit.key);
        } else if (!document->Set(edit.section, *edit.key, *edit.value)) {
            return false;
        }
    }
    // Deleting from a missing file, or writing what is already there, needs no write.
    if (document->Serialize() == contents.bytes) return true;
    return ReplaceFile(target, document->Serialize(), existed ? &contents.info : nullptr);
}

bool WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::optional<std::string_view> key, std::optional<std::string_view> value) {
    ProfileEdit edit{std::string(section), std::nullopt, std::nullopt};
    if (key) edit.key = std::string(*key);
    if (value) edit.value = std::string(*value);
    return WriteProfileStrings(file, std::span<const ProfileEdit>(&edit, 1));
}

std::vector<std::string> GetProfileKeys(const std::filesystem::path& file, std::string_view section) {
    if (const auto document = LoadDocument(file)) return document->Keys(section);
    return {};
}

std::vector<std::string> GetProfileSections(const std::filesystem::path& file) {
    if (const auto document = LoadDocument(file)) return document->Sections();
    return {};
}

// Finds the entry that equals `name` but for ASCII case. Directory order is unspecified, so among
// several the smallest in byte order is taken: "SETUP.INI" before "setup.ini". With no match, or
// an unreadable directory, the name is used as given.
std::filesystem::path ProfileFileIn(const std::filesystem::path& directory, std::string_view name) {
    std::optional<std::string> best;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() != name.size() || LowerAscii(entry) != LowerAscii(name)) continue;
        if (!best || entry < *best) best = entry;
    }
    return directory / (best ? *best : std::string(name));
}

// The lock is on the directory because ReplaceFile puts a new inode under the file's name, and a
// lock on the file would stay with the old one. It is advisory and binds only programs that also
// take it. held_ is set only on success; other exits return without the lock.
ProfileLock::ProfileLock(const std::filesystem::path& directory) {
    fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A holder keeps the lock only while it reads and rewrites one file; one that keeps it longer than
    // this (stopped, say) is not waited for.
    constexpr auto kLongest = std::chrono::seconds(5);
    const auto until = std::chrono::steady_clock::now() + kLongest;
    for (;;) {
        // flock has no time limit of its own, so it is tried without blocking, with a pause of 2
        // ms between tries.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ProfileLock::~ProfileLock() {
    // Closing the descriptor also gives up the lock, so no separate unlock is needed.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavro::host

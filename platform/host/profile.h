#pragma once

// Windows-style profile (INI) files, read and written the way GetPrivateProfileString,
// GetPrivateProfileInt and WritePrivateProfileString treat them.
//
// Bytes are never converted: sections, keys and values are Shift-JIS as the games wrote them.
// Names match without regard to ASCII case after trimming spaces and tabs; a double-byte Shift-JIS
// character compares exactly, so a trail byte that happens to be an ASCII letter is not folded.
//
// Line rules:
// - Lines end at CRLF, LF or a lone CR; the last line may have no ending.
// - A line whose first non-blank byte is ';' is a comment; a line of blanks is blank.
// - A line whose first non-blank byte is '[' and which holds a ']' later is a section header; the name
//   lies between the '[' and the last ']' (anything after that ']' is ignored). A '[' with no ']' is an
//   ordinary key line.
// - Any other line inside a section is a key line: the name is the text before the first '=', the value
//   the text after it. A key line without '=' names a key that has no value: it is listed by
//   GetProfileKeys, and a lookup of that name gives the default (it still counts as the first match, as on
//   Windows). Key lines before the first section header belong to no section and are never seen.
// - The first section with a matching name is the section; later sections of the same name are ignored by
//   lookups and by new keys. Within it the first line naming the key is the key.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavro::host {

// A profile held as its exact bytes plus an index of its lines, so that an edit changes only the lines it
// has to and everything else (comments, order, blank lines, line endings) survives byte for byte.
class ProfileDocument {
  public:
    // Offsets are 32-bit; no profile comes near this size, and refusing larger input bounds memory use.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    ProfileDocument() = default;

    // nullopt when the input is larger than kMaxBytes. Any other bytes parse (binary junk is just lines).
    static std::optional<ProfileDocument> Parse(std::string_view bytes);

    // The value of the key, trimmed of blanks and stripped of one pair of matching quotes (" or ');
    // nullopt when the section or key is missing, the key line has no '=', or the key name is empty.
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;
    // Key names (trimmed, as spelled in the file) of the first matching section, in order, duplicates kept.
    std::vector<std::string> Keys(std::string_view section) const;
    // Every non-empty section name in order, duplicates kept.
    std::vector<std::string> Sections() const;

    // Replaces the value of a present key in place (the line becomes `Key=value` in the key's own spelling
    // and keeps its line ending), or adds `key=value` after the last key line of the first matching section,
    // or appends `[section]` and `key=value` at the end. Names are trimmed first. Returns false and changes
    // nothing when the result could not be read back as written: a line break in any argument, an empty key,
    // a key holding '=' or starting like a comment or section header, or a document over kMaxBytes.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line naming the key in the first matching section, so that a later lookup misses.
    // Returns whether anything was removed.
    bool EraseKey(std::string_view section, std::string_view key);
    // Removes every section of that name: its header and all lines up to the next header.
    bool EraseSection(std::string_view section);

    const std::string& Serialize() const { return bytes_; }

  private:
    enum class LineKind : uint8_t { kBlank, kComment, kSection, kKey };
    struct ParsedLine {
        LineKind kind = LineKind::kBlank;
        std::string_view name;                  // section or key name, trimmed
        std::optional<std::string_view> value;  // key lines with '=': the raw text after it
    };
    struct Line {
        uint32_t begin;   // first byte of the text
        uint32_t length;  // text length, without the line ending
        uint32_t next;    // first byte of the following line
        LineKind kind;
    };

    static ParsedLine ParseLine(std::string_view text);
    static bool IsWritableSection(std::string_view name);
    static std::optional<std::string> MakeKeyLine(std::string_view key, std::string_view value);

    void Index();
    std::string_view Text(const Line& line) const;
    bool HasEnding(const Line& line) const { return line.next != line.begin + line.length; }
    std::string_view Newline() const;
    std::optional<std::size_t> FindSection(std::string_view name, std::size_t from = 0) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
    bool Splice(std::size_t from, std::size_t to, std::string_view with);
    bool EraseLines(const std::vector<bool>& drop);

    std::string bytes_;
    std::vector<Line> lines_;
    // Where each name is first found, so that lookups cost little in a large file: section names (folded)
    // to the first header's line, and, made at the first lookup in a section, its key names (folded) to
    // the first line naming each.
    std::unordered_map<std::string, uint32_t> sectionIndex_;
    mutable std::unordered_map<uint32_t, std::unordered_map<std::string, uint32_t>> keyIndex_;
};

// What reading a profile file gave.
enum class ProfileLoad { kOk, kMissing, kTooLarge, kFailed };

// The profile files a program reads, each parsed once and kept for as long as the file on disk is the one
// that was read (the same file, size and modification time), so that repeated lookups cost no reading and
// a change made by another program is still seen at the next lookup.
class ProfileCache {
  public:
    struct Result {
        ProfileLoad status = ProfileLoad::kFailed;
        const ProfileDocument* document = nullptr;  // while status is kOk, until the next Get or Forget
        uint64_t size = 0;                          // the file's size, for kTooLarge
    };
    Result Get(const std::filesystem::path& file);
    // Drops what is kept of the file (after writing it).
    void Forget(const std::filesystem::path& file) { files_.erase(file); }

  private:
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        Stamp stamp;
        ProfileDocument document;
    };
    std::map<std::filesystem::path, Kept> files_;
};

// GetPrivateProfileString and GetPrivateProfileInt (below) over a document already read; a null document
// is a missing file.
std::string ProfileString(const ProfileDocument* document, std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t bufferSize);
int32_t ProfileInt(const ProfileDocument* document, std::string_view section, std::string_view key,
                   int32_t defaultValue);

// Copies the value (or the default when the key or file is missing) into at most bufferSize-1 bytes and
// returns the bytes copied, exactly as GetPrivateProfileString with a buffer of bufferSize bytes: the
// default has trailing blanks trimmed, and truncation is by bytes (a double-byte character may be cut).
// bufferSize 0 gives "".
std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view defaultValue, std::size_t bufferSize);

// The default when the key or file is missing; otherwise leading blanks, an optional sign and the decimal
// digits up to the first non-digit ("12abc" -> 12, "abc" -> 0, an empty value -> 0). As on Windows the
// value is read through a 30-byte buffer and the digits accumulate modulo 2^32, so overflow wraps.
int32_t GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      int32_t defaultValue);

// One change of a profile file: a nullopt key deletes the section; a nullopt value deletes the key.
struct ProfileEdit {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// What a write does with a symbolic link in the file's place: the engine replaces the file the link points
// at; the installer replaces the link itself, so that it never changes a file outside its own folders.
enum class ProfileLinks { kFollow, kReplace };

// The edits in order, all in one replacement of the file: a reader (or a crash) sees the file with none
// or with all of them. Fails, writing nothing, when any edit is refused. Otherwise as WriteProfileString.
bool WriteProfileStrings(const std::filesystem::path& file, std::span<const ProfileEdit> edits,
                         ProfileLinks links = ProfileLinks::kFollow);

// The profile file of that name in the directory as every program finds it: among the entries whose names
// match without regard to ASCII case, the one whose name sorts first byte by byte (so "VELE.INI" and
// "VelE.ini" asked for give the same file); the name as given when none matches.
std::filesystem::path ProfileFileIn(const std::filesystem::path& directory, std::string_view name);

// The lock every read-modify-write of a profile file takes, held on the file's directory, so that two
// programs writing keys of the same file at once both keep theirs. It waits (sleeping) for as long as
// another holder needs, at most some seconds; a directory that cannot be locked (missing, or a file
// system without locks) gives a lock that holds nothing, as not knowing is no reason to refuse a write.
class ProfileLock {
  public:
    explicit ProfileLock(const std::filesystem::path& directory);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    bool Holds() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

// A nullopt key deletes the section; a nullopt value deletes the key. Other lines are kept byte for byte.
// The new bytes go to a temporary file in the same directory which is synced and renamed over the old
// file (keeping its permission bits), so a reader sees either the old or the new file. A missing file is
// created, but not its directory. Returns false when the file cannot be read or written, or when Set
// refuses the names or value; a change that leaves the bytes as they were writes nothing and succeeds.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::optional<std::string_view> key, std::optional<std::string_view> value);

// Keys of the first matching section / every section name; empty when the file is missing.
std::vector<std::string> GetProfileKeys(const std::filesystem::path& file, std::string_view section);
std::vector<std::string> GetProfileSections(const std::filesystem::path& file);

}  // namespace tavro::host

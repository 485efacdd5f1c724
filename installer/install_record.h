#pragma once

// What an installation made, kept beside its inst.lst as inst.rec, so that the uninstaller removes that
// and nothing else: the folders it made, the names that were in the install directory before it, and the
// files it wrote (the copies, its own lists and the menu files), each with the identity it had when made,
// so that a file that came to stand under one of those names later is left alone.
//
// The record is a text file, one entry a line, written as the installation goes so that a killed
// installation leaves a record of what it had made until then:
//   tavro-install-record 1
//   install PATH           the install directory, with its separator
//   dir PATH               a folder the installation made, parents before children
//   had NAME               an entry that was directly in the install directory before
//   file DEVICE INODE SIZE MODIFIED PATH   a file the installation wrote (MODIFIED in nanoseconds)
//   menu DEVICE INODE SIZE MODIFIED PATH   a menu file the group step wrote

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "installer/file_copy.h"

namespace tavro::installer {

inline constexpr char kRecordName[] = "inst.rec";

// A file of the installer's own, made new under its name (a temporary file renamed over whatever stood
// there, so a link is replaced, never written through) and kept open for appending.
class OwnFile {
  public:
    static std::optional<OwnFile> Create(const std::filesystem::path& path, std::string_view bytes);
    OwnFile(OwnFile&& other) noexcept;
    OwnFile& operator=(OwnFile&& other) noexcept;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile();

    bool Append(std::string_view bytes);
    CopiedFile identity() const { return identity_; }

  private:
    OwnFile(int fd, CopiedFile identity) : fd_(fd), identity_(identity) {}
    int fd_ = -1;
    CopiedFile identity_;
};

struct RecordedFile {
    std::string path;
    CopiedFile identity;
    bool menu = false;
};

struct InstallRecord {
    std::string installDir;
    std::vector<std::string> madeDirs;
    std::set<std::string> had;
    std::vector<RecordedFile> files;  // the last identity of each path
};

// The record of an install directory; nullopt when there is none or it is not one (the first line
// differs). Lines that cannot be read are passed over; at most a few megabytes are read.
std::optional<InstallRecord> ReadInstallRecord(const std::filesystem::path& installDir);

// Whether the file at the path is the one that was made (same device and inode, a plain file, not a
// link).
bool IsRecordedFile(const RecordedFile& file);

// Writes the record as the installation goes.
class RecordWriter {
  public:
    // Starts the record of the install directory, taking over what an earlier record there (of an
    // installation stopped or run before) says was made and was there before.
    bool Start(const std::filesystem::path& installDir, const std::string& installText,
               const std::vector<std::string>& madeDirs);
    bool active() const { return file_.has_value(); }
    // The names that were in the install directory before any installation.
    bool HadBefore(const std::string& name) const { return had_.contains(name); }
    void File(const std::string& path, CopiedFile identity, bool menu = false);
    void Dir(const std::string& path);
    void Stop() { file_.reset(); }

  private:
    std::optional<OwnFile> file_;
    std::set<std::string> had_;
};

}  // namespace tavro::installer

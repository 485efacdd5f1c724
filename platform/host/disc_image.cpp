/*
 * Opens a disc image, either a bare ISO file or a cue sheet with the files it names, and unpacks
 * it into a cache folder. OpenDiscImage works out which bytes or frames belong to which track and
 * checks raw tracks against the file sizes. UnpackDiscImage takes that result, copies out the
 * files of the data track, writes audio tracks as wave files where needed and lists them in a
 * playlist. The folder is named by a hash of the image's files and filled under a temporary name,
 * so that its presence means the work is done.
 */
#include "platform/host/disc_image.h"

#include <cdio/iso9660.h>
#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>

#include "platform/host/ascii.h"
#include "platform/host/cue_sheet.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"

namespace tavro::host {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kIsoBlock = 2048;
constexpr uint32_t kRawSector = 2352;
// A cue sheet is a page of text; anything much longer is no cue sheet.
constexpr std::size_t kLongestCueSheet = std::size_t{1} << 20;
// ISO 9660 allows eight levels of directories; Rock Ridge images go deeper, but not this deep.
constexpr int kDeepestDirectory = 32;
constexpr std::size_t kLongestName = 255;
// How far into a file libiso9660 looks for the volume descriptor of an image of raw sectors.
constexpr uint16_t kIsoFuzz = 20;

std::string Shown(const fs::path& file) {
    return file.string();
}

// Links are followed. nullopt covers a missing file, a folder or a device, and a size that cannot
// be read; an empty file gives 0.
std::optional<uint64_t> FileSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    return size;
}

// A name the cue sheet gives, looked for in the sheet's own folder by its last component: a sheet written
// on another machine names its files with that machine's folders, and no sheet reaches outside its own.
std::optional<fs::path> CueFileInFolder(const fs::path& folder, const std::string& name) {
    // Both kinds of slash count as separators: "C:\rips\disc.bin" gives "disc.bin". A name that
    // ends in a slash leaves nothing and is refused, and so are "." and "..", which name folders.
    const std::size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return FindExisting(folder / last);
}

struct IsoCloser {
    void operator()(iso9660_t* iso) const { iso9660_close(iso); }
};
using IsoHandle = std::unique_ptr<iso9660_t, IsoCloser>;

// The handle is empty when libiso9660 cannot open the image, so callers test it before use.
// unique_ptr does not call IsoCloser for an empty handle.
IsoHandle OpenIso(const fs::path& file) {
    return IsoHandle(iso9660_open_fuzzy_ext(file.c_str(), ISO_EXTENSION_ALL, kIsoFuzz));
}

// The name a directory record gives, as the unpacked file is called: as the disc holds it (plain ISO
// names in upper case, as the games of the time ask for them, so that a lookup finds them at once),
// without the ";1" version and the "." a plain name without an extension ends in.
std::optional<std::string> UsableName(const char* stored) {
    // The bound is two past the longest name, so an overlong name is seen as such without reading
    // on for its end.
    const std::size_t length = strnlen(stored, kLongestName + 2);
    if (length == 0 || length > kLongestName) return std::nullopt;
    std::string name(stored, length);
    // "SETUP.;1" becomes "SETUP." here and "SETUP" below, so the version has to go first. A
    // semicolon followed by something other than digits, as in "A;B", stays part of the name.
    const std::size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos && semicolon + 1 < name.size() &&
        name.find_first_not_of("0123456789", semicolon + 1) == std::string::npos)
        name.resize(semicolon);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    // What is left becomes part of a path on the host, where a slash or ".." would lead out of the
    // folder being unpacked into.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

// libiso9660 takes a directory's length from its record and allocates that much to read it: a damaged
// record would have it allocate gigabytes. A directory is never longer than the image, nor than this.
constexpr uint64_t kLongestDirectory = uint64_t{16} << 20;

// Visits an entry before going down into it, so a visitor can make a folder ahead of its contents.
// storedPath is built from the names on the disc, by which libiso9660 finds a directory, while
// shownPath has the cleaned names the visitor gets. ancestors holds the start sectors of the
// directories between the root and this one. False means either damage, with why filled in, or a
// visitor that stopped the walk, with why left alone.
bool Walk(iso9660_t* iso, uint64_t imageBytes, const std::string& storedPath, const std::string& shownPath,
          int depth, std::set<uint32_t>& ancestors, const std::function<bool(const IsoEntry&)>& visit,
          std::string* why) {
    CdioISO9660FileList_t* list = iso9660_ifs_readdir(iso, storedPath.c_str());
    if (!list) {
        if (why)
            *why = "the directory " + (shownPath.empty() ? std::string("/") : shownPath) + " cannot be read";
        return false;
    }
    bool ok = true;
    for (CdioListNode_t* node = _cdio_list_begin(list); node && ok; node = _cdio_list_node_next(node)) {
        const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
        if (!stat) continue;
        const std::size_t stored = strnlen(stat->filename, kLongestName + 2);
        // A listing normally has entries for the directory itself and its parent. UsableName would
        // refuse them and end the walk, so they are passed over first.
        if ((stored == 1 && (stat->filename[0] == '.' || stat->filename[0] == '\0')) ||
            (stored == 2 && std::strncmp(stat->filename, "..", 2) == 0))
            continue;
        const std::optional<std::string> name = UsableName(stat->filename);
        if (!name) {
            if (why)
                *why = "a name in " + (shownPath.empty() ? std::string("/") : shownPath) +
                       " is no usable file name";
            // Leaving by break instead of return lets the list be freed below.
            ok = false;
            break;
        }
        IsoEntry entry;
        entry.path = shownPath + "/" + *name;
        entry.directory = stat->type == iso9660_stat_s::_STAT_DIR;
        entry.lsn = static_cast<uint32_t>(stat->lsn);
        entry.size = stat->size;
        if (!visit(entry)) {
            ok = false;
            break;
        }
        if (!entry.directory) continue;
        if (entry.size > std::min(kLongestDirectory, imageBytes)) {
            if (why) *why = "the directory " + entry.path + " is longer than the image";
            ok = false;
            break;
        }
        // A directory whose start sector is already among its ancestors would be walked without
        // end. The same sector in two separate branches is allowed, since it is erased after the
        // return. The depth limit stops a chain that goes on through new sectors.
        if (depth >= kDeepestDirectory || !ancestors.insert(entry.lsn).second) {
            if (why) *why = "the directory " + entry.path + " lies inside itself";
            ok = false;
            break;
        }
        ok = Walk(iso, imageBytes, storedPath + stat->filename + "/", entry.path, depth + 1, ancestors, visit,
                  why);
        ancestors.erase(entry.lsn);
    }
    iso9660_filelist_free(list);
    return ok;
}

// The whole walk, from the root, whose own length is checked as every directory's is.
bool WalkFromRoot(iso9660_t* iso, const fs::path& file, const std::function<bool(const IsoEntry&)>& visit,
                  std::string* why) {
    std::error_code ec;
    // If the size cannot be read, ec is set and fits comes out false, so a meaningless imageBytes
    // is not used as a limit.
    const uint64_t imageBytes = fs::file_size(file, ec);
    iso9660_stat_t* root = iso9660_ifs_stat(iso, "/");
    const bool fits = root && !ec && root->size <= std::min(kLongestDirectory, imageBytes);
    if (root) iso9660_stat_free(root);
    if (!fits) {
        if (why) *why = "its root directory cannot be read";
        return false;
    }
    std::set<uint32_t> ancestors;
    return Walk(iso, imageBytes, "/", "", 0, ancestors, visit, why);
}

// The folder name an image is unpacked under: its path and the sizes and times of its files.
std::string ImageKey(const DiscImage& image) {
    // The hash becomes a folder name that outlives the process: a change to these constants or to
    // the order of the mixing gives images already unpacked new folders, and the old ones are no
    // longer found.
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::string_view bytes) {
        for (char c : bytes) {
            hash ^= static_cast<uint8_t>(c);
            hash *= 1099511628211ull;
        }
        // Marks the end of each piece, so that "ab" then "c" does not feed in the same bytes as
        // "a" then "bc".
        hash ^= 0xFF;
        hash *= 1099511628211ull;
    };
    std::error_code ec;
    const auto mixFile = [&](const fs::path& file) {
        // The absolute path belongs in the key because the playlist holds absolute paths, some of
        // them to these very files: a moved image needs a new list.
        mix(fs::absolute(file, ec).lexically_normal().string());
        struct stat st {};
        // A file that cannot be looked up adds its path alone.
        if (::stat(file.c_str(), &st) == 0) {
            mix(std::to_string(st.st_size));
            mix(std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
        }
    };
    mixFile(image.image);
    if (image.data) mixFile(image.data->file);
    for (const DiscAudioTrack& t : image.audio) mixFile(t.file);
    char key[32];
    std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

// A new file inside a folder this unpacking made: never one that is there already, never through a link.
class NewFile {
  public:
    // O_EXCL makes the open fail with EEXIST when the name is taken. UnpackIso reads that from
    // errno right after the construction, so nothing that could change errno may come in between.
    explicit NewFile(const fs::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    // write may take fewer bytes than asked, so the loop goes on with the rest. An interruption by
    // a signal is tried again; a return of 0 counts as a failure, since trying again could loop
    // for ever.
    bool Write(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_;
};

// Least significant byte first: 44100, which is 0xAC44, is stored in four bytes as 44 AC 00 00.
void PutLe(std::array<uint8_t, 44>& header, std::size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        header[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The header of a wave file of 16-bit PCM. The first size counts what follows it, 36 more bytes of
// header and the samples. For 44100 Hz stereo the byte rate is 44100 * 2 * 2 = 176400 and one
// frame takes 4 bytes. The lengths are fixed before the samples are written, so a caller has to
// write exactly dataBytes after it.
std::array<uint8_t, 44> WaveHeader(uint32_t rate, uint16_t channels, uint64_t dataBytes) {
    std::array<uint8_t, 44> header{};
    std::memcpy(header.data(), "RIFF", 4);
    PutLe(header, 4, static_cast<uint32_t>(36 + dataBytes), 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutLe(header, 16, 16, 4);
    PutLe(header, 20, 1, 2);
    PutLe(header, 22, channels, 2);
    PutLe(header, 24, rate, 4);
    PutLe(header, 28, rate * channels * 2u, 4);
    PutLe(header, 32, channels * 2u, 2);
    PutLe(header, 34, 16, 2);
    std::memcpy(header.data() + 36, "data", 4);
    PutLe(header, 40, static_cast<uint32_t>(dataBytes), 4);
    return header;
}

// A track's part of an audio file that holds several, decoded into a wave file of its own: 16-bit samples
// at the file's rate and channels, from the track's first frame to the next track's.
bool WriteTrackPart(const DiscAudioTrack& track, const fs::path& target, std::string* why) {
    SF_INFO info{};
    SNDFILE* in = sf_open(track.file.c_str(), SFM_READ, &info);
    if (!in) {
        if (why)
            *why = Shown(track.file) + " is no audio file that can be read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    // Closes the input on the returns from here on. It stands after the null test, so there is a
    // file to close.
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{in};
    // The channel count sizes the buffer and goes into a 16-bit field, and the rate enters the
    // products below, so both are bounded before they are used.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000) {
        if (why) *why = Shown(track.file) + " has a channel count or a sample rate no CD track has";
        return false;
    }
    // CD frames are 1/75 s: the file's own frames at its rate.
    const auto fileFrames = [&info](uint64_t cdFrames) {
        // At 44100 Hz a CD frame is 588 of the file's frames, at 48000 Hz it is 640. Multiplying
        // before dividing keeps the rounding to less than one frame at rates that 75 does not
        // divide.
        return cdFrames * static_cast<uint64_t>(info.samplerate) / 75;
    };
    const uint64_t first = fileFrames(track.firstFrame);
    const uint64_t total = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    if (first >= total || sf_seek(in, static_cast<sf_count_t>(first), SEEK_SET) < 0) {
        if (why)
            *why = "track " + std::to_string(track.number) + " begins at or past the end of " +
                   Shown(track.file);
        return false;
    }
    // A track length of 0 stands for one that runs to the end of the file. A length that reaches
    // beyond the end is cut to what the file still holds.
    const uint64_t count =
        track.frames != 0 ? std::min(fileFrames(track.frames), total - first) : total - first;
    const auto channels = static_cast<uint16_t>(info.channels);
    NewFile out(target);
    const std::array<uint8_t, 44> header =
        WaveHeader(static_cast<uint32_t>(info.samplerate), channels, count * channels * 2u);
    if (!out.ok() || !out.Write(header.data(), header.size())) {
        if (why) *why = "cannot write " + Shown(target) + ": " + std::strerror(errno);
        return false;
    }
    // Read as floats, which libsndfile gives from -1 to 1 for every format (a float file read as integers
    // would come out unscaled).
    std::vector<float> samples(std::size_t{16384} * channels);
    uint64_t left = count;
    while (left > 0) {
        const auto want = static_cast<sf_count_t>(std::min<uint64_t>(left, 16384));
        const sf_count_t got = sf_readf_float(in, samples.data(), want);
        // The header has already promised count frames, so an early end is an error and not a
        // shorter track.
        if (got <= 0) {
            if (why)
                *why = Shown(track.file) + " ends before track " + std::to_string(track.number) + " does";
            return false;
        }
        std::vector<uint8_t> bytes(static_cast<std::size_t>(got) * channels * 2u);
        for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
            // 1.0 scales to 32768, one more than a 16-bit sample holds, and would turn into the
            // lowest negative sample without the clamp.
            const float scaled = std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f);
            const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::lrintf(scaled)));
            // Split by hand, the low byte comes first on a host of either byte order.
            bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        }
        if (!out.Write(bytes.data(), bytes.size())) {
            if (why) *why = "cannot write " + Shown(target) + ": " + std::strerror(errno);
            return false;
        }
        left -= static_cast<uint64_t>(got);
    }
    return true;
}

// A raw track of a BIN file as a wave file: the header, then the samples as they are (swapped for a
// MOTOROLA file).
bool WriteRawTrack(const DiscAudioTrack& track, const fs::path& target, std::string* why) {
    // CD audio sectors are already 44100 Hz, 16-bit stereo samples, so nothing but the byte order
    // is ever changed. OpenDiscImage checked offset and length against the file's size; the read
    // below can still come up short if the file has shrunk since.
    std::optional<File> in = File::OpenRead(track.file);
    if (!in || !in->Seek(track.offset)) {
        if (why) *why = "cannot read " + Shown(track.file);
        return false;
    }
    NewFile out(target);
    if (!out.ok()) {
        if (why) *why = "cannot write " + Shown(target) + ": " + std::strerror(errno);
        return false;
    }
    const std::array<uint8_t, 44> header = WaveHeader(44100, 2, track.length);
    if (!out.Write(header.data(), header.size())) {
        if (why) *why = "cannot write " + Shown(target);
        return false;
    }
    // An even size, so that no 16-bit sample is split between two pieces: the swapping below works
    // on pairs within one piece.
    std::vector<uint8_t> buffer(std::size_t{1} << 20);
    uint64_t left = track.length;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
        const std::optional<std::size_t> got = in->Read(buffer.data(), want);
        if (!got || *got != want) {
            if (why)
                *why = Shown(track.file) + " ends before track " + std::to_string(track.number) + " does";
            return false;
        }
        if (track.bigEndian) {
            for (std::size_t i = 0; i + 1 < want; i += 2) std::swap(buffer[i], buffer[i + 1]);
        }
        if (!out.Write(buffer.data(), want)) {
            if (why) *why = "cannot write " + Shown(target) + ": " + std::strerror(errno);
            return false;
        }
        left -= want;
    }
    return true;
}

// Copies the files out while the walk runs, reading through the same handle. Two reasons for a
// failure are kept apart: walkWhy comes from the walk and tells of a damaged structure, fileWhy
// comes from the visitor and tells of a file or folder that could not be copied or made.
bool UnpackIso(const DiscDataTrack& data, const fs::path& target, std::string* why,
               const std::function<void(const std::string&)>& progress) {
    IsoHandle iso = OpenIso(data.file);
    if (!iso) {
        if (why)
            *why =
                "the data track in " + Shown(data.file) + " holds no ISO 9660 file system that can be read";
        return false;
    }
    std::error_code ec;
    fs::create_directory(target, ec);
    std::vector<uint8_t> buffer(32 * kIsoBlock);
    std::string walkWhy;
    std::string fileWhy;
    const bool walked = WalkFromRoot(
        iso.get(), data.file,
        [&](const IsoEntry& entry) {
            // entry.path begins with a slash, and joining an absolute path would replace target
            // altogether, so the slash is cut off.
            const fs::path where = target / fs::path(entry.path.substr(1));
            if (entry.directory) {
                // Two names that differ only in case are one folder here.
                fs::create_directory(where, ec);
                if (ec) {
                    fileWhy = "cannot make the folder " + Shown(where) + ": " + ec.message();
                    return false;
                }
                return true;
            }
            if (progress) progress(entry.path);
            NewFile out(where);
            if (!out.ok()) {
                // A second name for a file of the same name but for case is left out.
                if (errno == EEXIST) return true;
                fileWhy = "cannot write " + Shown(where) + ": " + std::strerror(errno);
                return false;
            }
            uint64_t left = entry.size;
            uint32_t lsn = entry.lsn;
            while (left > 0) {
                // A file of 5000 bytes takes (5000 + 2047) / 2048 = 3 blocks in one read. want is
                // then 5000 and not 6144, so the padding of the last block is not written. A
                // longer file goes in steps of 32 blocks, which is what the buffer holds.
                const uint32_t blocks =
                    static_cast<uint32_t>(std::min<uint64_t>((left + kIsoBlock - 1) / kIsoBlock, 32));
                const long got = iso9660_iso_seek_read(iso.get(), buffer.data(), lsn, blocks);
                const std::size_t want =
                    static_cast<std::size_t>(std::min<uint64_t>(left, uint64_t{blocks} * kIsoBlock));
                if (got < 0 || static_cast<std::size_t>(got) < want) {
                    fileWhy = "the file " + entry.path + " runs past the end of the image";
                    return false;
                }
                if (!out.Write(buffer.data(), want)) {
                    fileWhy = "cannot write " + Shown(where) + ": " + std::strerror(errno);
                    return false;
                }
                left -= want;
                lsn += blocks;
            }
            return true;
        },
        &walkWhy);
    if (!walked) {
        // An empty fileWhy means that the visitor did not stop the walk, so the reason is the one
        // Walk gave.
        if (why) *why = !fileWhy.empty() ? fileWhy : "its ISO 9660 file system is damaged: " + walkWhy;
        return false;
    }
    return true;
}

}  // namespace

fs::path DiscCacheFolder() {
    return CacheHomeDirectory() / "tavro" / "images";
}

// Goes by the extension alone, in upper or lower case; the content is first looked at in
// OpenDiscImage.
bool LooksLikeDiscImage(const fs::path& file) {
    const std::string extension = LowerAscii(file.extension().string());
    return extension == ".cue" || extension == ".iso";
}

// The visitor gets paths with a leading slash, a directory before what is in it. If it returns
// false, so does this, and why is left as it was.
bool WalkIsoImage(const fs::path& file, const std::function<bool(const IsoEntry&)>& visit, std::string* why) {
    IsoHandle iso = OpenIso(file);
    if (!iso) {
        if (why) *why = "it holds no ISO 9660 file system that can be read";
        return false;
    }
    return WalkFromRoot(iso.get(), file, visit, why);
}

// Reads the sheet and the sizes of the files, and of a bare image its first 12 bytes. Whether a
// data track really holds a file system comes out later, when it is walked or unpacked.
std::optional<DiscImage> OpenDiscImage(const fs::path& image, std::string* why) {
    const auto fail = [&](const std::string& what) -> std::optional<DiscImage> {
        if (why) *why = "the disc image " + Shown(image) + ": " + what;
        return std::nullopt;
    };
    const std::optional<uint64_t> size = FileSize(image);
    if (!size) return fail("it is not there (or is no file)");
    if (*size == 0) return fail("it is empty (0 bytes)");
    DiscImage disc;
    disc.image = image;
    const std::string extension = LowerAscii(image.extension().string());
    if (extension != ".cue") {
        // One data track: 2048-byte sectors, or raw ones of 2352 bytes that begin with a sync pattern.
        DiscDataTrack data;
        data.file = image;
        std::optional<File> file = File::OpenRead(image);
        std::array<uint8_t, 12> sync{};
        static constexpr std::array<uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        // A failed or short read compares unequal and leaves the sector size at its default.
        if (file && file->Read(sync.data(), sync.size()) == sync.size() && sync == kSync)
            data.sectorSize = kRawSector;
        // ISO 9660 puts its first volume descriptor in sector 16, counted from 0, so 17 sectors
        // are the least there can be: 17 * 2352 = 39984 bytes for raw ones.
        if (*size < uint64_t{17} * data.sectorSize)
            return fail("it holds " + std::to_string(*size) + " bytes, too few for an ISO 9660 file system");
        disc.data = data;
        return disc;
    }
    if (*size > kLongestCueSheet) return fail("it is too long for a cue sheet");
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(image, kLongestCueSheet);
    if (!bytes) return fail("it cannot be read");
    std::string sheetWhy;
    const std::optional<CueSheet> sheet = ReadCueSheet(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &sheetWhy);
    if (!sheet) return fail(sheetWhy);
    // A bare "disc.cue" has an empty parent path, which stands for the current directory.
    const fs::path folder = image.parent_path().empty() ? fs::path(".") : image.parent_path();
    std::vector<fs::path> files;
    std::vector<uint64_t> sizes;
    // files and sizes run parallel to sheet->files, so that a track's file number fits all three.
    // A missing file fails the sheet even if no track is in it.
    for (const CueFile& f : sheet->files) {
        const std::optional<fs::path> found = CueFileInFolder(folder, f.name);
        const std::optional<uint64_t> fileSize = found ? FileSize(*found) : std::nullopt;
        if (!fileSize) return fail("it names the file " + f.name + ", which is not in " + Shown(folder));
        files.push_back(*found);
        sizes.push_back(*fileSize);
    }
    uint64_t previousStart = 0;
    for (std::size_t i = 0; i < sheet->tracks.size(); ++i) {
        const CueTrack& t = sheet->tracks[i];
        const CueFile& f = sheet->files[t.file];
        const std::string name = "track " + std::to_string(t.number);
        // A track's file number never goes down from one track to the next, so comparing
        // neighbours is enough to tell where the tracks of a file begin and end.
        const bool lastInFile = i + 1 == sheet->tracks.size() || sheet->tracks[i + 1].file != t.file;
        if (!f.binary) {
            if (!t.audio) return fail(name + " is data in the audio file " + f.name);
            DiscAudioTrack audio;
            audio.number = t.number;
            audio.file = files[t.file];
            audio.raw = false;
            // A track that has an encoded file to itself from frame 0 is no part: UnpackDiscImage
            // lists the file as it is, without decoding it. For the last track of a shared file
            // frames is not set, and it runs to the end.
            const bool alone = lastInFile && (i == 0 || sheet->tracks[i - 1].file != t.file);
            if (!alone || t.index1 != 0) {
                audio.part = true;
                audio.firstFrame = t.index1;
                if (!lastInFile) audio.frames = sheet->tracks[i + 1].index1 - t.index1;
            }
            disc.audio.push_back(audio);
            continue;
        }
        // Indexes count sectors from the file's start; a file whose tracks have sectors of different sizes
        // (a data track of 2048-byte sectors, then audio) has each track's bytes after the one before.
        const bool firstInFile = i == 0 || sheet->tracks[i - 1].file != t.file;
        // With a data track of 2048-byte sectors at index 0 and audio at frame 1000, the audio
        // starts at 0 + 1000 * 2048 = 2048000. Counting 2352 bytes a frame from the file's start
        // would give 2352000, well inside the audio.
        const uint64_t start = firstInFile
                                   ? uint64_t{t.index1} * t.sectorSize
                                   : previousStart + uint64_t{t.index1 - sheet->tracks[i - 1].index1} *
                                                         sheet->tracks[i - 1].sectorSize;
        previousStart = start;
        const uint64_t fileSize = sizes[t.file];
        if (start >= fileSize)
            return fail(name + " begins at byte " + std::to_string(start) + ", at or past the end of " +
                        f.name + " (" + std::to_string(fileSize) +
                        " bytes): the file is cut short or the index is wrong");
        // A track runs up to the INDEX 01 of the next, so a pregap the file holds for the next one
        // stays at the end of this one. The last track takes the rest of the file.
        uint64_t end = fileSize;
        if (!lastInFile) end = start + uint64_t{sheet->tracks[i + 1].index1 - t.index1} * t.sectorSize;
        if (end > fileSize)
            return fail(f.name + " is cut short: " + name + " and the next need " + std::to_string(end) +
                        " bytes, the file holds " + std::to_string(fileSize));
        // Between two indexes the length is a whole number of sectors by the way it is made, so
        // this can fail only for the last track of a file.
        if ((end - start) % t.sectorSize != 0)
            return fail(f.name + " ends in the middle of a sector of " + name + " (it holds " +
                        std::to_string(fileSize) + " bytes, not a whole number of " +
                        std::to_string(t.sectorSize) + "-byte sectors): the file is cut short");
        if (t.audio) {
            if (t.sectorSize != kRawSector)
                return fail(name + " is audio in sectors of another size than 2352 bytes");
            DiscAudioTrack audio;
            audio.number = t.number;
            audio.file = files[t.file];
            audio.bigEndian = f.bigEndian;
            audio.offset = start;
            audio.length = end - start;
            disc.audio.push_back(audio);
        } else if (!disc.data) {
            // The first data track becomes disc.data; a later one goes through the checks above
            // and is then left out. It has to start at byte 0 because UnpackIso opens the file
            // from its beginning and is given no offset.
            if (start != 0) return fail("the data " + name + " does not begin its file " + f.name);
            if (t.sectorSize != kIsoBlock && t.sectorSize != kRawSector)
                return fail("the data " + name + " has sectors of " + std::to_string(t.sectorSize) +
                            " bytes; only 2048 and 2352 are read");
            disc.data = DiscDataTrack{files[t.file], t.sectorSize};
        }
    }
    return disc;
}

// Expects the audio tracks in rising order of number, as OpenDiscImage leaves them. progress may
// be empty; otherwise it gets a file's path on the disc, or a wave file's name, just before that
// file is written.
std::optional<UnpackedDisc> UnpackDiscImage(const DiscImage& image, const fs::path& cacheRoot,
                                            std::string* why,
                                            const std::function<void(const std::string&)>& progress) {
    const auto fail = [&](const std::string& what) -> std::optional<UnpackedDisc> {
        if (why) *why = "the disc image " + Shown(image.image) + ": " + what;
        return std::nullopt;
    };
    std::error_code ec;
    if (!MakeFolders(cacheRoot, 0700, ec))
        return fail("cannot make the folder " + Shown(cacheRoot) + ": " + ec.message());
    UnpackedDisc unpacked;
    unpacked.folder = cacheRoot / ImageKey(image);
    const auto fillIn = [&image](UnpackedDisc& u) {
        if (image.data) u.data = u.folder / "data";
        if (!image.audio.empty()) u.cdda = u.folder / "cdda";
    };
    fillIn(unpacked);
    // A folder of this name comes from a finished run over the same paths, sizes and times, so
    // nothing is unpacked again.
    if (fs::is_directory(unpacked.folder, ec)) return unpacked;

    // Unpacked into a folder of its own first, then renamed into place whole: an unpacking that is cut
    // short leaves no folder that would be taken for a finished one.
    std::string pattern = (cacheRoot / ".unpack-XXXXXX").string();
    // Made inside cacheRoot because rename cannot move a folder to another file system. mkdtemp
    // writes the real name over the X's in pattern, so work is taken from it afterwards.
    if (!::mkdtemp(pattern.data()))
        return fail("cannot make a folder in " + Shown(cacheRoot) + ": " + std::strerror(errno));
    const fs::path work = pattern;
    std::string what;
    bool ok = true;
    if (image.data) ok = UnpackIso(*image.data, work / "data", &what, progress);
    if (ok && !image.audio.empty()) {
        fs::create_directory(work / "cdda", ec);
        std::string playlist;
        int line = 1;
        for (const DiscAudioTrack& track : image.audio) {
            for (; line < track.number; ++line) playlist += "\n";
            fs::path file = track.file;
            if (track.raw || track.part) {
                char name[32];
                std::snprintf(name, sizeof(name), "track%02d.wav", track.number);
                if (progress) progress(name);
                file = work / "cdda" / name;
                if (!(track.raw ? WriteRawTrack(track, file, &what) : WriteTrackPart(track, file, &what))) {
                    ok = false;
                    break;
                }
                // The wave file is written under work, but the list has to name the place it will
                // have after the rename.
                file = unpacked.folder / "cdda" / name;
            }
            const std::string shown = fs::absolute(file, ec).lexically_normal().string();
            // The list has one path a line, so a line break inside a path would shift the tracks
            // after it.
            if (shown.find_first_of("\r\n") != std::string::npos) {
                what =
                    "the name of the file of track " + std::to_string(track.number) + " holds a line break";
                ok = false;
                break;
            }
            playlist += shown + "\n";
            ++line;
        }
        if (ok) {
            NewFile out(work / "cdda" / "playlist.txt");
            ok = out.ok() && out.Write(playlist.data(), playlist.size());
            if (!ok) what = "cannot write the track list in " + Shown(work);
        }
    }
    // Comes after the playlist is written, so the final name never shows a half-filled folder. The
    // rename fails on a folder that already has something in it, and a folder found there is then
    // taken as the result.
    if (ok && ::rename(work.c_str(), unpacked.folder.c_str()) != 0 &&
        !fs::is_directory(unpacked.folder, ec)) {
        what = "cannot put the unpacked image in " + Shown(unpacked.folder) + ": " + std::strerror(errno);
        ok = false;
    }
    // What another copy unpacked at the same time is as good.
    if (fs::exists(work, ec)) fs::remove_all(work, ec);
    if (!ok) return fail(what);
    return unpacked;
}

}  // namespace tavro::host

#pragma once

// The state file: a moment of the engine (snapshot.h) with a header that says what it is and a picture of
// it, so that a list of states can be shown without reading the moments.
//
//   0      8  magic "TAVRO-ST"
//   8      2  format version (kStateFormatVersion)
//   10     2  how the moment is kept (MomentPacking): 0 compressed with zstd, 1 as it is
//   12    16  engine version, ASCII, zero-padded
//   28    16  game ID, zero-padded
//   44     8  identity of the game folder (see GameFolderIdentity)
//   52     8  time of the save, seconds since 1970 (UTC), signed
//   60    64  the first words of the text on screen, Shift-JIS, zero-padded
//   124    2  thumbnail width (160), 2 height (100)
//   128 48000 thumbnail, 0xRR 0xGG 0xBB a pixel, top row first
//   48128  4  length of the moment, 4 length of the compressed moment
//   48136  n  the moment, compressed with zstd or as it is
//   end-4  4  CRC-32 of every byte before it
//
// Numbers are little-endian. Every version keeps the magic, the version and the checksum where they are,
// so that any version's file is told apart from a damaged one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavro {

inline constexpr uint16_t kStateFormatVersion = 1;
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 100;
inline constexpr std::size_t kFirstWordsSize = 64;
inline constexpr std::size_t kStateHeaderSize = 48136;

struct StateHeader {
    uint16_t formatVersion = kStateFormatVersion;
    std::string engineVersion;  // at most 15 bytes
    std::string gameId;         // at most 15 bytes
    uint64_t folderIdentity = 0;
    int64_t savedAt = 0;
    std::string firstWords;           // at most 63 bytes
    std::vector<uint32_t> thumbnail;  // 0x00RRGGBB, kThumbnailWidth x kThumbnailHeight
};

// A build with zstd compresses its moments; one without it (the web page's) keeps them as they are. Every
// build reads a moment kept as it is, and only a build with zstd one compressed with it.
enum class MomentPacking : uint16_t { kZstd = 0, kStored = 1 };
// How this build writes its state files and keeps its rewind.
MomentPacking WrittenPacking();

struct StateFile {
    StateHeader header;
    std::vector<uint8_t> moment;  // as TakeSnapshot made it; empty when only the header was asked for
};

// The whole file, its moment kept as `packing` says. Empty when the moment cannot be kept so.
std::vector<uint8_t> EncodeStateFile(const StateHeader& header, std::span<const uint8_t> moment,
                                     MomentPacking packing = WrittenPacking());

// Reads a file made by EncodeStateFile. A file that is cut short, too long, not a state file, damaged
// (its checksum does not match) or of another format version gives nullopt, with the reason in `why`
// (what a player reads after the file's name: "is damaged (...)"), and so does one whose moment this build
// cannot uncompress. With withMoment false the moment is not uncompressed.
std::optional<StateFile> DecodeStateFile(std::span<const uint8_t> bytes, bool withMoment, std::string& why);

// No state file is longer: the header, the largest moment compressed, the checksum.
std::size_t MaxStateFileSize();

// A moment kept as `packing` says, and back; empty or nullopt when it cannot be.
std::vector<uint8_t> PackMoment(std::span<const uint8_t> moment, MomentPacking packing);
std::optional<std::vector<uint8_t>> UnpackMoment(std::span<const uint8_t> packed, MomentPacking packing);
// Moments kept in memory (the rewind) are kept the way this build writes its files, without a header.
std::vector<uint8_t> CompressMoment(std::span<const uint8_t> moment);
std::optional<std::vector<uint8_t>> UncompressMoment(std::span<const uint8_t> compressed);

// The standard CRC-32 (polynomial 0xEDB88320), as zip and PNG use it.
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace tavro

#pragma once

// Loading pictures: the image-load command's two formats (8-bit BMP and the compressed 16-colour
// pictures), the sequence pictures of the closing sequences and the name entry, all found through the
// archive library and read again on every load.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/graphics/pixels.h"

namespace tavro {

class Engine;

// The image-load buffer holds a whole 640 x 400 BMP file with its 256-colour table.
inline constexpr std::size_t kImageFileBufferSize = 257078;
// A compressed picture is read in behind the decoder's work area of this size, so it may be at most
// 257078 - 4192 bytes long (a sequence picture 30000 - 4192).
inline constexpr std::size_t kDecoderWorkSize = 4192;
inline constexpr std::size_t kSeqImageBufferSize = 30000;
inline constexpr std::size_t kBmpLoadOffset = 0;
inline constexpr std::size_t kPiLoadOffset = kDecoderWorkSize;
// The palette entries a BMP picture sets: 10-245, the ones the system leaves to programs.
inline constexpr int kBmpFirstColour = 10;
inline constexpr int kBmpColourCount = 236;

// A picture file as read: the bytes it gave, at most the room its buffer had.
struct LoadedPicture {
    std::unique_ptr<uint8_t[]> buffer;
    std::size_t size = 0;
    std::span<const uint8_t> bytes() const { return {buffer.get(), size}; }
};

// Reads the named picture (found with DLibOpen) as the image-load command does, into a buffer of
// kImageFileBufferSize bytes from byte `offset` on; a longer file is cut off. nullopt after the fatal
// error.
std::optional<LoadedPicture> LoadFile(Engine& engine, std::string_view name, std::size_t offset);

// Decodes a compressed picture to the destination (a PagePos or a surface position), clipped to its area:
// colour p becomes index 16 x bank + p (only the low 4 bits of bank count) and, with transparent set,
// colour 0 is not written. Its sixteen colours go into TargetPalette entries of the bank; its size into
// LastImageWidth and LastImageHeight.
void DecodePi(Engine& engine, std::span<const uint8_t> file, const PixelPos& destination,
              uint16_t transparent, uint16_t bank);

// The image-load command: the named picture into `page` at (x, y). Mode 2 or more (unsigned) reads a BMP,
// 0 and 1 a compressed picture; an odd mode also shows the new colours. A picture loaded into the shown
// page is presented. Returns false when the file could not be loaded (after the fatal error).
bool LoadImage(Engine& engine, uint16_t x, uint16_t y, uint16_t mode, uint16_t page, std::string_view name,
               uint16_t transparent, uint16_t bank);

// Reads a compressed sequence picture into a buffer of kSeqImageBufferSize bytes behind the decoder's work
// area; a longer file is cut off. nullopt after the fatal error.
std::optional<LoadedPicture> LoadSeqImage(Engine& engine, std::string_view name);

// Loads the sequence picture `seqName` (the closing sequences' name buffer) and decodes it into `page` at
// (x, y), opaque, into colour bank 1. False after a fatal error.
bool DrawSeqImage(Engine& engine, std::string_view seqName, uint16_t x, uint16_t y, uint16_t page);

}  // namespace tavro

/*
 * Loads picture files and draws them into a page or surface. A load opens the file by name, reads
 * it into a fresh buffer that caps its length, reports visible damage and draws regardless; a
 * missing file or failed read ends in a fatal error and an empty result instead. Drawing leaves
 * the colours in the target palette and the size in the image state. LoadImage then applies the
 * palette if the mode asks and presents by that stored size, so drawing has to come first.
 * DrawSeqImage stops after drawing.
 */
#include "engine/graphics/image_load.h"

#include <new>
#include <string>

#include "engine/archive/dlib.h"
#include "engine/engine.h"
#include "engine/graphics/image_bmp.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pi_decoder.h"
#include "engine/graphics/present.h"

namespace tavro {

namespace {

// The fatal texts of one loader.
struct LoaderTexts {
    std::string_view allocation;
    std::string_view read;
};
constexpr LoaderTexts kImageTexts = {"MEMORY ALLOCATION ERROR(LoadFile).", "Cannot Read File : @cgl"};
constexpr LoaderTexts kSeqTexts = {"MEMORY ALLOCATION ERROR.(@end)", "Cannot Read File : @end"};

// Reads up to `room` bytes of the open file into a new buffer of that size.
std::optional<LoadedPicture> ReadPicture(Engine& engine, host::File& file, std::size_t room,
                                         const LoaderTexts& texts) {
    LoadedPicture picture;
    // The nothrow form gives a null pointer on failure, so the loader's own fatal text is shown
    // and no exception leaves the function.
    picture.buffer.reset(new (std::nothrow) uint8_t[room]);
    if (!picture.buffer) {
        FatalErrMsg(engine, texts.allocation);
        return std::nullopt;
    }
    // A shorter file simply fills less; only a failing read is an error.
    std::optional<std::size_t> got = file.Read(picture.buffer.get(), room);
    if (!got) {
        FatalErrMsg(engine, texts.read);
        return std::nullopt;
    }
    // The bytes really read, not the room: the rest of the buffer is uninitialised, and bytes()
    // must not expose it.
    picture.size = *got;
    return picture;
}

// A picture that cannot be what it is loaded as is drawn as the system draws it (black, or colours of
// nothing), and the player hears once which file it was and why.
void ReportDamage(Engine& engine, std::string_view name, const std::string& why) {
    // An empty reason returns before emplace, so an undamaged picture is not recorded. For a name
    // already in the set, second is false and the report is skipped.
    if (why.empty() || !engine.screen.image.damagedReported.emplace(name).second) return;
    std::string where(name);
    if (!engine.archive.lastDataFile.empty()) where += " (in " + engine.archive.lastDataFile + ")";
    engine.platform.ReportError("the picture " + where + " cannot be read: " + why +
                                "; the game goes on without it. Reinstall the game to restore the file.");
}

// Passes x and y on unclipped, even when they lie outside the area; the picture readers do the
// clipping.
PixelTarget TargetOf(const PixelPos& pos) {
    return {{pos.area.pixels, pos.area.Bytes()}, kPitch, pos.x, pos.y};
}

// The BMP half of the image-load command.
void DrawBmp(Engine& engine, std::span<const uint8_t> file, const PixelPos& destination) {
    ScreenState& s = engine.screen;
    const BmpInfo info = ReadBmpInfo(file);
    s.image.lastImageWidth = info.width;
    // Runs from 10 up to, but not including, 10 + 236 = 246. Only the target palette changes here;
    // the colours reach the screen when ApplyPalette copies them on.
    for (int i = kBmpFirstColour; i < kBmpFirstColour + kBmpColourCount; ++i)
        s.targetPalette[i] = BmpColour(file, i);
    const int32_t rows = DrawBmpRows(file, info, TargetOf(destination), kBmpMaxBottomUpRows);
    // This is the capped count, so a bottom-first picture of 480 rows is stored as 400. The
    // largest top-first count, 32768, still fits in 16 bits.
    s.image.lastImageHeight = static_cast<uint16_t>(rows);
}

}  // namespace

std::optional<LoadedPicture> LoadFile(Engine& engine, std::string_view name, std::size_t offset) {
    // The view may cover a whole name buffer, so anything from the first NUL on is dropped.
    // Without a NUL, find gives npos and the full name stays.
    name = name.substr(0, name.find('\0'));
    std::optional<host::File> file = DLibOpen(engine, name);
    if (!file) {
        FatalErrMsg(engine, "Can't Open File : @cgl (" + std::string(name) + ")");
        return std::nullopt;
    }
    // The test keeps the unsigned subtraction from wrapping when offset is past the buffer. For
    // kPiLoadOffset the room is 257078 - 4192 = 252886 bytes.
    const std::size_t room = offset < kImageFileBufferSize ? kImageFileBufferSize - offset : 0;
    return ReadPicture(engine, *file, room, kImageTexts);
}

void DecodePi(Engine& engine, std::span<const uint8_t> file, const PixelPos& destination,
              uint16_t transparent, uint16_t bank) {
    ScreenState& s = engine.screen;
    const PiHeader header = ReadPiHeader(file);
    s.image.lastImageWidth = header.width;
    s.image.lastImageHeight = header.height;
    // Bank 17 counts as 1 and gives entries 16-31. The highest bank, 15, gives 240-255, so every
    // index still fits in a byte.
    const int first = 16 * (bank & 15);
    for (int e = 0; e < 16; ++e) s.targetPalette[first + e] = PiBankColour(header, e);
    PiDecodeOptions options;
    options.indexBase = static_cast<uint8_t>(first);
    options.transparent = transparent != 0;
    DecodePiPixels(file, header, TargetOf(destination), options);
}

bool LoadImage(Engine& engine, uint16_t x, uint16_t y, uint16_t mode, uint16_t page, std::string_view name,
               uint16_t transparent, uint16_t bank) {
    const PixelPos destination = PagePos(engine, x, y, page);
    if (mode >= 2) {
        std::optional<LoadedPicture> file = LoadFile(engine, name, kBmpLoadOffset);
        if (!file) return false;
        // A file that fills the buffer to the last byte may have been cut, so BmpDamage is then
        // told not to complain about missing rows.
        ReportDamage(engine, name.substr(0, name.find('\0')),
                     BmpDamage(file->bytes(), file->size == kImageFileBufferSize - kBmpLoadOffset));
        DrawBmp(engine, file->bytes(), destination);
        if (mode & 1) ApplyPalette(engine, kBmpFirstColour, kBmpColourCount);
    } else {
        std::optional<LoadedPicture> file = LoadFile(engine, name, kPiLoadOffset);
        if (!file) return false;
        ReportDamage(engine, name.substr(0, name.find('\0')),
                     PiDamage(file->bytes(), ReadPiHeader(file->bytes())));
        DecodePi(engine, file->bytes(), destination, transparent, bank);
        if (mode == 1) ApplyPalette(engine, 16 * (bank & 15), 16);
    }
    // Uses the size the draw has just stored, which is the picture's own and not the clipped one.
    // It follows the palette change, so the pixels are presented with their new colours.
    if (page == engine.screen.shownPage) {
        PresentRect(engine, x, y, engine.screen.image.lastImageWidth, engine.screen.image.lastImageHeight);
    }
    return true;
}

std::optional<LoadedPicture> LoadSeqImage(Engine& engine, std::string_view name) {
    name = name.substr(0, name.find('\0'));
    std::optional<host::File> file = DLibOpen(engine, name);
    if (!file) {
        FatalErrMsg(engine, "File Open FAILED(@end).");
        return std::nullopt;
    }
    // At most 30000 - 4192 = 25808 bytes are read.
    return ReadPicture(engine, *file, kSeqImageBufferSize - kDecoderWorkSize, kSeqTexts);
}

bool DrawSeqImage(Engine& engine, std::string_view seqName, uint16_t x, uint16_t y, uint16_t page) {
    std::optional<LoadedPicture> file = LoadSeqImage(engine, seqName);
    if (!file) return false;
    ReportDamage(engine, seqName.substr(0, seqName.find('\0')),
                 PiDamage(file->bytes(), ReadPiHeader(file->bytes())));
    // Colour 0 is written too, and the colours go into target entries 16-31. Neither ApplyPalette
    // nor a present follows, so showing the picture is up to the caller.
    DecodePi(engine, file->bytes(), PagePos(engine, x, y, page), 0, 1);
    return true;
}

}  // namespace tavro

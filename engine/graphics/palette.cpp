/*
 * Keeps the game's colours in step across several tables. The target palette holds the wanted
 * colours; CopyPalette carries them into the live palette and the surface colours, and
 * ApplyPalette also pushes them to the platform palette and the display surface. At start-up
 * LoadDefaultPalette has to run before CreateDisplaySurface, which builds from the creation and
 * initial colours that loading fills in. The layouts differ: RgbQuad runs blue, green, red, while
 * PaletteEntry runs red, green, blue and ends in flags.
 */
#include "engine/graphics/palette.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/archive/dlib.h"
#include "engine/engine.h"
#include "engine/graphics/pixels.h"

namespace tavro {

namespace p = platform;

namespace {

// Clamps a range of entries to the table.
bool ClampRange(int& first, int& count) {
    // A negative start shortens the range: first -3 with count 10 becomes 0 with 7. At the far
    // end, 250 with 10 becomes 250 with 6. A start of 256 or more leaves nothing and gives false.
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, 256 - first);
    return count > 0;
}

}  // namespace

void ResetSystemPalette(Engine& engine) {
    std::array<p::PaletteEntry, 256> black{};
    // Without this flag Windows would match equal colours to one system entry; with it each of the
    // 256 blacks asks for an entry of its own, which pushes out the colours there before.
    for (auto& e : black) e.flags = p::PC_NOCOLLAPSE;
    p::PaletteId palette = engine.platform.CreatePalette(black);
    engine.platform.RealizePalette(palette);
    engine.platform.DeletePalette(palette);
}

// False only when the file cannot be opened. A failed seek or table read returns true before any
// colour table has changed, while a short file still goes through the whole set-up.
bool LoadDefaultPalette(Engine& engine) {
    p::Platform& platform = engine.platform;
    ScreenState& s = engine.screen;
    std::string name =
        platform.GetPrivateProfileString(engine.config.gameId, "Def_Pal", "palbase.bmp", 90, kConfigFile);
    auto file = DLibOpen(engine, name);
    if (!file) {
        FatalErrMsg(engine, "Cannot Open File : Default Palette", LookedForText(engine, name));
        return false;
    }
    // The colour table of an 8-bit BMP file starts at byte 54 of the picture. A failed seek or read is
    // reported (which asks the engine to close) and start-up goes on.
    constexpr std::size_t kTableOffset = 54;
    // The picture's offsets count from here, since the opened file need not stand at byte 0.
    auto start = file->Tell();
    // Only the table is taken; a file that is no BMP picture gives colours of nothing, which the player
    // hears of.
    uint8_t magic[2] = {};
    // Reading the two bytes moves the position, which does no harm because the seek below counts
    // from start. A failed or short read raises no complaint here and is left to the steps below.
    if (start && file->Read(magic, 2).value_or(0) == 2 && (magic[0] != 'B' || magic[1] != 'M')) {
        std::string where = name;
        if (!engine.archive.lastDataFile.empty()) where += " (in " + engine.archive.lastDataFile + ")";
        platform.ReportError("the default palette " + where +
                             " cannot be read: it is no BMP picture (it does not begin with BM); its colours "
                             "are taken as they stand. Reinstall the game to restore the file.");
    }
    if (!start || !file->Seek(*start + kTableOffset)) {
        FatalErrMsg(engine, "Cannot Move File-Ptr : Default Palette");
        return true;
    }
    // A file that ends early leaves the rest of the table as it was, and is named.
    std::array<uint8_t, 1024> table{};
    // Filled with the present colours first: if only 100 bytes arrive, entries 0-24 come from the
    // file and 25-255 keep what they had.
    for (int i = 0; i < 256; ++i) {
        const p::RgbQuad& q = s.targetPalette[i];
        table[i * 4] = q.blue;
        table[i * 4 + 1] = q.green;
        table[i * 4 + 2] = q.red;
        table[i * 4 + 3] = q.reserved;
    }
    auto got = file->Read(table.data(), table.size());
    if (!got) {
        FatalErrMsg(engine, "Cannot Read File : Default Palette");
        return true;
    }
    if (*got < table.size()) {
        // The seek goes past the end of a file shorter than 54 bytes; what it really holds is its size.
        const uint64_t size = file->Size().value_or(0);
        // With 100 table bytes read, held is 54 + 100 = 154 of 1078. With none, a picture of 40
        // bytes counts as 40, and the cap of 54 covers one that ends right before the table.
        const std::size_t held = *got > 0 ? kTableOffset + *got
                                          : static_cast<std::size_t>(std::min<uint64_t>(
                                                size > *start ? size - *start : 0, kTableOffset));
        FatalErrMsg(engine, "Cannot Read File : Default Palette\n" +
                                ShortFileText(engine, name, held, kTableOffset + table.size()));
    }
    for (int i = 0; i < 256; ++i) {
        s.targetPalette[i] = {table[i * 4], table[i * 4 + 1], table[i * 4 + 2], table[i * 4 + 3]};
    }

    // Windows keeps the first and last ten system entries for its static colours, so these twenty
    // are asked of the system and not taken from the picture.
    std::array<p::PaletteEntry, 20> statics{};
    platform.GetSystemPaletteEntries(0, 10, statics.data());
    platform.GetSystemPaletteEntries(246, 10, statics.data() + 10);
    for (int i = 0; i < 20; ++i) {
        // Maps 0-9 to themselves and 10-19 to 246-255.
        int index = i < 10 ? i : 236 + i;
        const p::PaletteEntry& e = statics[i];
        s.livePalette[index] = {e.red, e.green, e.blue, 0};
        s.initialSurfaceColours[index] = {e.blue, e.green, e.red, 0};
    }
    for (int i = 10; i < 246; ++i) {
        const p::RgbQuad& q = s.targetPalette[i];
        // PC_RESERVED opens an entry to AnimatePalette, which leaves entries without the flag
        // alone. The static entries above get 0 for that reason.
        s.livePalette[i] = {q.red, q.green, q.blue, p::PC_RESERVED};
        s.initialSurfaceColours[i] = {q.blue, q.green, q.red, 0};
    }
    // A snapshot for CreateDisplaySurface, so later changes to the live palette do not alter what
    // the engine palette is created with.
    s.creationPalette = s.livePalette;
    for (int i = 16; i < 32; ++i) {
        const p::PaletteEntry& e = s.creationPalette[i];
        s.surfaceColours[i] = {e.blue, e.green, e.red, 0};
    }
    return true;
}

bool CreateDisplaySurface(Engine& engine) {
    p::Platform& platform = engine.platform;
    ScreenState& s = engine.screen;
    // If the surface cannot be made, this palette stays in enginePalette until DeleteEnginePalette
    // frees it.
    s.enginePalette = platform.CreatePalette(s.creationPalette);
    s.displaySurface = platform.CreateSurface(kSurfaceWidth, kSurfaceHeight, s.initialSurfaceColours);
    if (!s.displaySurface) {
        FatalErrMsg(engine, "WinGCreateBitmap FAILED.");
        return false;
    }
    FillBlock(SurfaceArea(engine), 0, 0, kSurfaceWidth, kSurfaceHeight, 0);
    return true;
}

int RealizeGamePalette(Engine& engine, p::WindowId window) {
    // A count other than 0 means system entries were remapped, so the whole window (null
    // rectangle) is marked for repainting.
    int changed = engine.platform.RealizePalette(engine.screen.enginePalette);
    if (changed != 0) engine.platform.InvalidateRect(window, nullptr);
    return changed;
}

void DeleteEnginePalette(Engine& engine) {
    if (engine.screen.enginePalette) engine.platform.DeletePalette(engine.screen.enginePalette);
    // Clearing the id makes a second call do nothing.
    engine.screen.enginePalette = 0;
}

void CopyPalette(Engine& engine, int first, int count) {
    if (!ClampRange(first, count)) return;
    ScreenState& s = engine.screen;
    for (int i = first; i < first + count; ++i) {
        const p::RgbQuad& q = s.targetPalette[i];
        // Set channel by channel so that the entry's flags survive; losing PC_RESERVED would stop
        // the entry from being animated.
        s.livePalette[i].red = q.red;
        s.livePalette[i].green = q.green;
        s.livePalette[i].blue = q.blue;
        s.surfaceColours[i] = {q.blue, q.green, q.red, 0};
    }
}

void ApplyPalette(Engine& engine, int first, int count) {
    // Clamped here as well as in CopyPalette, which works on its own copies of first and count;
    // the spans below need the corrected values to stay inside the tables.
    if (!ClampRange(first, count)) return;
    // Has to come before the two pushes, which read the live palette and the surface colours it
    // fills.
    CopyPalette(engine, first, count);
    ScreenState& s = engine.screen;
    engine.platform.AnimatePalette(s.enginePalette, first,
                                   std::span<const p::PaletteEntry>(s.livePalette.data() + first, count));
    if (s.displaySurface) {
        engine.platform.SetSurfaceColours(
            *s.displaySurface, first, std::span<const p::RgbQuad>(s.surfaceColours.data() + first, count));
    }
    RepaintIfNoPalette(engine);
}

void RepaintIfNoPalette(Engine& engine) {
    // Without a hardware palette, a colour change does not alter pixels already on the screen, so
    // they have to be painted again.
    if (!engine.screen.noPaletteDevice || !engine.shell.mainWindow) return;
    engine.platform.InvalidateRect(engine.shell.mainWindow, nullptr);
    // Paints at once instead of waiting for the message loop, so that each step of a run of colour
    // changes can be seen.
    engine.platform.UpdateWindow(engine.shell.mainWindow);
}

}  // namespace tavro

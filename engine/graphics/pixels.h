#pragma once

// The pixel routines: rectangle copies and fills, transparent and masked copies, the dissolve's pattern
// cells, the wait cursor's saved cell, message-window frames and the wrap-around present. They work on rows
// of 640 palette indices (a page or the display surface). Positions come from scripts, so every routine
// clips what it reads and writes to its buffers; inside the buffers it does exactly what the game expects.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavro {

class Engine;
struct WindowRecord;

inline constexpr int32_t kPitch = 640;
inline constexpr int32_t kPageRows = 400;
inline constexpr uint32_t kPageBytes = 256000;
inline constexpr int kPageCount = 3;
// The page number 3 of the rectangle copies: the display surface.
inline constexpr uint16_t kSurfacePage = 3;
inline constexpr uint16_t kTransparentMode = 1;
inline constexpr int32_t kTileSize = 16;
inline constexpr uint32_t kTileBytes = 256;
inline constexpr uint32_t kTileSetBytes = 2304;
inline constexpr int kTileSetCount = 8;

// A source index whose low 4 bits are 0 (the first colour of each 16-colour bank) is never copied by a
// transparent copy.
constexpr bool IsTransparentIndex(uint8_t index) {
    return (index & 0x0F) == 0;
}

// Rows of 640 palette indices: one page, the display surface, or nothing.
struct PixelArea {
    uint8_t* pixels = nullptr;
    int32_t rows = 0;
    bool Empty() const { return pixels == nullptr || rows <= 0; }
    std::size_t Bytes() const { return Empty() ? 0 : static_cast<std::size_t>(rows) * kPitch; }
};

// One pixel of an area, as PagePos gives it.
struct PixelPos {
    PixelArea area;
    int32_t x = 0;
    int32_t y = 0;
    // The pixel's byte; nullptr when the position is outside the area.
    uint8_t* Pointer() const;
};

// Page 0, 1 or 2 of the page block; empty for another number or while the block is not there.
PixelArea PageArea(Engine& engine, int page);
// Rows 0-703 of the display surface; empty while there is none.
PixelArea SurfaceArea(Engine& engine);
// The page that PagePos and the present operations take a page number to: 1 and 2 are themselves,
// every other number is page 0.
int PageIndex(uint16_t page);
PixelArea ShownPageArea(Engine& engine);

// Byte page * 256000 + y * 640 + x of the page block, with the page number taken as PageIndex does.
uint32_t PageOffset(uint16_t x, uint16_t y, uint16_t page);
PixelPos PagePos(Engine& engine, uint16_t x, uint16_t y, uint16_t page);

// Copies a w x h rectangle. Source: page 0 or 1 by number, page 2 for any other number. Destination:
// page 0 or 1, the surface for 3, page 2 for any other number. Mode 1 copies byte by byte and skips
// transparent indices; any other mode copies whole 32-bit words (w / 4 of them per row).
void CopyBlock(Engine& engine, uint16_t sourcePage, int32_t sourceX, int32_t sourceY, int32_t width,
               int32_t height, uint16_t destinationPage, int32_t destinationX, int32_t destinationY,
               uint16_t mode);
// Copies w / 4 words of each of h rows from (x, y) of one area to the same place of another: the present
// copy.
void CopyArea(PixelArea from, PixelArea to, int32_t x, int32_t y, int32_t width, int32_t height);
// Stores w / 4 words of the colour in each of the h rows from (x, y).
void FillBlock(PixelArea base, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour);
// Copies a rectangle from page 1 to page 0 through pattern cell `cell` of set `set`; x positions and the
// width are in units of 8 pixels. The cell repeats every 8 pixels from the rectangle's top-left corner.
void MaskCopy(Engine& engine, int32_t sourceX8, int32_t sourceY, int32_t width8, int32_t height,
              int32_t destinationX8, int32_t destinationY, uint16_t set, uint16_t cell);
// Builds `count` cells of a pattern set from the top 8 rows of page 1: bit 7 - k of a cell row is the
// lowest bit of pixel k of that row of the cell.
void LoadPatternCells(Engine& engine, uint16_t set, uint16_t count);
// Low byte of restore 1: puts the saved 16 x 16 cell back at (x, y) of page 0; otherwise saves it.
void SaveRestoreCell(Engine& engine, int32_t x, int32_t y, uint16_t restore);
// Mode 0 saves the window's area of page 0 into `save` (rows of `width` bytes) and draws the frame; mode 1
// puts the saved area back and draws the frame; mode 2 only puts it back.
void DrawWinFrame(Engine& engine, const WindowRecord& window, std::span<uint8_t> save, uint16_t mode);
// The external-glyph table: a bank is a 1-bit picture 256 pixels wide and 96 rows high, 32 bytes a row,
// holding 6 x 16 cells of 16 x 16 pixels; cell g of bank b has its top row at b * 3072 + (g / 16) * 512 +
// (g % 16) * 2. The scratch cell, the character rendered last (24 rows), lies at the place of glyph 79
// of bank 1, so that code EC8F always shows it.
inline constexpr int kGaijiRowBytes = 32;
inline constexpr int kGaijiBankBytes = 3072;
inline constexpr int kScratchCellOffset = kGaijiBankBytes + (79 / 16) * 512 + (79 % 16) * 2;

// The glyph kinds of PutGlyph.
inline constexpr int kGlyphDoubleByte = 0;  // 16 x 16: the external cell of the code, else the scratch cell
inline constexpr int kGlyphScratch = 1;     // the scratch cell, 16 x 24

// Whether a two-byte code (first byte high) is one of the external codes, EB9F-EC9E.
constexpr bool IsExternalCode(uint16_t code) {
    return code >= 0xEB9F && code <= 0xEC9E;
}
// Byte offset in the external-glyph table of the 16 x 16 cell that shows a code: its external cell, the
// scratch cell for a code that is not external, or -1 for an external code without a cell (EBFD-EBFF,
// EC00-EC3F, EC7F), which shows nothing.
int GlyphCellOffset(uint16_t code);
// Sets the pixels of page 0 under the set bits of a glyph cell, at the text cursor, to 16 + (text colour
// mod 16). The character buffer gives the code for kind 0.
void PutGlyph(Engine& engine, int kind);

// Cuts the 48 x 48 area at `source` into the nine 16 x 16 tiles of one tile set, stored from byte
// `offset` of the frame-tile block.
void CaptureFrameTiles(Engine& engine, PixelPos source, uint32_t offset);
// Surface rows 0-399 = the shown page moved up by dy rows and left by 16 * dx16 pixels, wrapping around
// the whole page. Repaints nothing.
void PresentWrapped(Engine& engine, uint16_t dx16, uint16_t dy);

}  // namespace tavro

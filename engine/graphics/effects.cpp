/*
 * Carries out single steps of the screen effects: it changes palette state or page pixels, then
 * pushes the change to the display. The text fades work on two sets of colours: the target palette
 * holds the goal, while the live palette and its copy for the surface hold what is on the screen
 * now. A fade calls PrepareTextFade once, then one of the step functions repeatedly, each step
 * starting from the live colours the last one left. The page operations draw first and present
 * afterwards, and only when the shown page is concerned.
 */
#include "engine/graphics/effects.h"

#include <algorithm>
#include <span>

#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"

namespace tavro {

namespace p = platform;

namespace {

// Takes a palette index (16-31), while the mask is indexed from 0; an entry outside that range
// would read beside the mask.
bool Masked(const ScreenState& s, int entry) {
    return s.fadeMask[entry - kTextColourFirst] == 1;
}

// A live colour goes into the logical palette's table and, as blue, green, red, into the surface's.
void SetLive(ScreenState& s, int entry, uint8_t red, uint8_t green, uint8_t blue) {
    // Both tables must change together, because AnimateTextColours sends one to the logical
    // palette and the other to the surface.
    p::PaletteEntry& e = s.livePalette[entry];
    e.red = red;
    e.green = green;
    e.blue = blue;
    s.surfaceColours[entry] = {blue, green, red, 0};
}

const std::array<TextColour, kTextColourCount>& EndColours(uint16_t direction) {
    return direction == 0 ? DarkTextColours : LightTextColours;
}

// One step of a fade-out channel: toward dark it falls by 16 until it is within 16 of the end colour,
// toward light it rises.
uint8_t StepOut(uint8_t value, uint8_t end, uint16_t direction) {
    int v = value;
    int e = end;
    // With an end of 10, 40 gives 24 and 24 gives 10. A value already below the end goes straight
    // to it. The sums are made in int, so nothing wraps at 0 or 255.
    if (direction == 0) return static_cast<uint8_t>(v < e + 16 ? e : v - 16);
    return static_cast<uint8_t>(v > e - 16 ? e : v + 16);
}

}  // namespace

void AnimateTextColours(Engine& engine) {
    ScreenState& s = engine.screen;
    engine.platform.AnimatePalette(
        s.enginePalette, kTextColourFirst,
        std::span<const p::PaletteEntry>(s.livePalette.data() + kTextColourFirst, kTextColourCount));
    // The logical palette is updated even while there is no surface to recolour.
    if (s.displaySurface) {
        engine.platform.SetSurfaceColours(
            *s.displaySurface, kTextColourFirst,
            std::span<const p::RgbQuad>(s.surfaceColours.data() + kTextColourFirst, kTextColourCount));
    }
}

void PrepareTextFade(Engine& engine, uint16_t code, uint16_t direction) {
    ScreenState& s = engine.screen;
    if (code == kFadeInCode) {
        const auto& ends = EndColours(direction);
        for (int i = kTextColourFirst; i < kTextColourFirst + kTextColourCount; ++i) {
            // Unmasked entries keep their live colour through the whole fade.
            if (!Masked(s, i)) continue;
            const TextColour& c = ends[i - kTextColourFirst];
            SetLive(s, i, c.red, c.green, c.blue);
        }
    }
    AnimateTextColours(engine);
}

uint8_t StepToward(uint8_t value, uint8_t target, uint16_t direction) {
    int v = value;
    int t = target;
    // Rising from 250 toward 255 gives min(266, 255) = 255. A value already past the target in the
    // given direction lands on it at once, so further steps at the target change nothing.
    return static_cast<uint8_t>(direction == 0 ? std::min(v + 16, t) : std::max(v - 16, t));
}

void FadeTextStepIn(Engine& engine, uint16_t direction) {
    ScreenState& s = engine.screen;
    for (int i = kTextColourFirst; i < kTextColourFirst + kTextColourCount; ++i) {
        if (!Masked(s, i)) continue;
        const p::PaletteEntry& live = s.livePalette[i];
        const p::RgbQuad& target = s.targetPalette[i];
        // `live` refers to the very entry SetLive overwrites; this works because all three
        // channels are computed and passed by value before the call.
        SetLive(s, i, StepToward(live.red, target.red, direction),
                StepToward(live.green, target.green, direction),
                StepToward(live.blue, target.blue, direction));
    }
    AnimateTextColours(engine);
}

void FadeTextStepOut(Engine& engine, uint16_t direction) {
    ScreenState& s = engine.screen;
    const auto& ends = EndColours(direction);
    for (int i = kTextColourFirst; i < kTextColourFirst + kTextColourCount; ++i) {
        if (!Masked(s, i)) continue;
        const p::PaletteEntry& live = s.livePalette[i];
        const TextColour& end = ends[i - kTextColourFirst];
        SetLive(s, i, StepOut(live.red, end.red, direction), StepOut(live.green, end.green, direction),
                StepOut(live.blue, end.blue, direction));
    }
    AnimateTextColours(engine);
}

// Unlike ToggleFadeEntry, this takes an index into the whole palette, not one counted from the
// first text colour.
void SetTextLevels(Engine& engine, int entry, uint16_t red, uint16_t green, uint16_t blue) {
    if (entry < 0 || entry > 255) return;
    auto level = [](uint16_t v, uint8_t full) {
        // Level 8 becomes 128 and level 15 becomes 240, which is then replaced by the full value.
        // Only the low 4 bits of the level survive the cast, so 16 gives 0.
        auto c = static_cast<uint8_t>(16 * v);
        // The top level is as bright as the channel goes; blue stops one short.
        return c == 240 ? full : c;
    };
    engine.screen.targetPalette[entry] = {level(blue, 254), level(green, 255), level(red, 255), 0};
    ApplyPalette(engine, entry, 1);
}

void ToggleFadeEntry(Engine& engine, uint16_t entry) {
    if (entry >= kTextColourCount) return;
    uint8_t& mask = engine.screen.fadeMask[entry];
    // Masked accepts only the value 1, so anything else counts as off and turns on here.
    mask = mask == 1 ? 0 : 1;
}

void LoadPatternSet(Engine& engine, uint16_t set, uint16_t count) {
    if (set < kPatternSetCount) engine.screen.pixels.patternCounts[set] = count;
    LoadPatternCells(engine, set, count);
}

uint16_t PatternCount(const Engine& engine, uint16_t set) {
    return set < kPatternSetCount ? engine.screen.pixels.patternCounts[set] : 0;
}

void DissolveStep(Engine& engine, uint16_t sourceX8, uint16_t sourceY, uint16_t width8, uint16_t height,
                  uint16_t destinationX8, uint16_t destinationY, uint16_t set, uint16_t cell) {
    MaskCopy(engine, sourceX8, sourceY, width8, height, destinationX8, destinationY, set, cell);
    // MaskCopy takes units of 8 pixels but PresentRect takes pixels: a destination of 10 and a
    // width of 4 present columns 80 to 111.
    PresentRect(engine, 8 * destinationX8, destinationY, 8 * width8, height);
}

void ShakeStep(Engine& engine, uint16_t dx16, uint16_t dy) {
    PresentWrapped(engine, dx16, dy);
    RepaintMainWindow(engine);
}

void CaptureFrameStyles(Engine& engine) {
    for (uint16_t k = 0; k < kTileSetCount; ++k) {
        // Set k is cut at x = 48 k and stored kTileSetBytes x k into the tile storage, so the last
        // of eight sets starts at x = 336.
        CaptureFrameTiles(engine, PagePos(engine, static_cast<uint16_t>(48 * k), 0, 1), kTileSetBytes * k);
    }
}

void SetBackdropTile(Engine& engine, uint16_t tile, uint16_t mode) {
    // Tile 0 lands at columns 128-383 and tile 1 at 384-639, side by side from row 444.
    CopyBlock(engine, 1, 0, 0, 256, 256, kSurfacePage, 256 * static_cast<int32_t>(tile) + 128, 444, mode);
}

void ApplyTextColours(Engine& engine) {
    ApplyPalette(engine, kTextColourFirst, kTextColourCount);
}

void ClearPage(Engine& engine) {
    FillBlock(ShownPageArea(engine), 0, 0, kPitch, kPageRows, kClearPageColour);
    PresentPage(engine);
}

void FillRect(Engine& engine, uint16_t page, int32_t x, int32_t y, int32_t width, int32_t height) {
    FillBlock(PageArea(engine, PageIndex(page)), x, y, width, height, kFillRectColour);
    // The raw page number is compared here, while the fill goes through PageIndex. A change to
    // another page stays unseen until that page is presented.
    if (page == engine.screen.shownPage) PresentRect(engine, x, y, width, height);
}

void CopyRect(Engine& engine, uint16_t sourcePage, int32_t sourceX, int32_t sourceY, int32_t width,
              int32_t height, uint16_t destinationPage, int32_t destinationX, int32_t destinationY,
              uint16_t mode) {
    CopyBlock(engine, sourcePage, sourceX, sourceY, width, height, destinationPage, destinationX,
              destinationY, mode);
    if (destinationPage == engine.screen.shownPage)
        PresentRect(engine, destinationX, destinationY, width, height);
}

void ShowPage(Engine& engine, uint16_t page) {
    // PresentPage is given no page number, so the new one must be stored first.
    engine.screen.shownPage = page;
    PresentPage(engine);
}

}  // namespace tavro

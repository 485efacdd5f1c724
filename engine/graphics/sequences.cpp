#include "engine/graphics/sequences.h"

#include <array>
#include <cstring>
#include <string_view>
#include <tuple>

#include "engine/engine.h"
#include "engine/graphics/effects.h"
#include "engine/graphics/image_load.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/present.h"

namespace tavro {

namespace p = platform;

namespace {

// Every step moves the picture by this many rows, and waits at least this many ticks.
constexpr uint16_t kSpeed = 2;
constexpr int16_t kStepTicks = 2;
// A pending click makes the next pass a step.
constexpr int16_t kHurryTicks = 10;
constexpr uint8_t kFullFade = 16;
// While a stage runs, its number plus this is the stage byte.
constexpr uint8_t kRunning = 100;
constexpr uint32_t kRowBytes = 640;
// Two rows of the present span, in bytes and in 32-bit words.
constexpr uint32_t kStepBytes = kSpeed * kRowBytes;
constexpr uint16_t kStepWords = kStepBytes / 4;
constexpr uint16_t kBandWords = 51200;  // 320 rows

// The first sequence's caption of each stage, taken from the top-left corner of page 2.
constexpr std::array<SequenceRect, kRollAStages> kCaptions = {{
    {384, 112, 176, 64},
    {88, 112, 128, 72},
    {368, 112, 200, 96},
    {104, 112, 112, 104},
    {360, 112, 144, 96},
    {72, 112, 168, 104},
    {344, 112, 216, 72},
    {72, 112, 216, 96},
    {368, 112, 128, 96},
    {72, 112, 216, 64},
    {0, 0, 8, 8},
}};

// The second sequence's small picture of each stage: where it lies on the sheet in page 2, and the column
// of the block (8 rows from its top) that it goes to.
struct SheetPicture {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int16_t blockX;
};
constexpr std::array<SheetPicture, kRollBStages> kSheet = {{
    {424, 224, 216, 152, 0},
    {456, 0, 136, 104, 40},
    {464, 112, 128, 104, 48},
    {216, 208, 200, 192, 8},
    {224, 0, 160, 168, 24},
    {0, 224, 144, 152, 0},
}};
// The block: the top-left corner of page 2, drawn on the surface.
constexpr int16_t kBlockWidth = 216;
constexpr int16_t kLastBlockWidth = 160;
constexpr int16_t kBlockHeight = 208;
constexpr int16_t kBlockX = 80;
constexpr int16_t kLastBlockX = 432;
constexpr int16_t kLastBlockStop = 176;

constexpr int kDeveloperKey = 'N';

std::string_view SeqName(const SequenceState& q) {
    const char* name = q.seqName.data();
    return {name, strnlen(name, q.seqName.size())};
}

bool DrawSeqPicture(Engine& engine, uint16_t x, uint16_t y, uint16_t page) {
    return DrawSeqImage(engine, SeqName(engine.screen.sequence), x, y, page);
}

// What a pass can change; a pass that leaves all of it as it was drew nothing either.
auto Progress(const Engine& engine) {
    const SequenceState& q = engine.screen.sequence;
    return std::make_tuple(engine.script.sequencePhase, q.rollState, q.rollRows, q.fadeGap,
                           engine.script.fadePhase);
}

// ---- The first sequence ----

void PrepareStageA(Engine& engine, uint8_t stage) {
    std::array<char, 16>& name = engine.screen.sequence.seqName;
    name = {'e', 'n', 'd', '\\', '0', '0', '.', 'g'};
    name[5] = static_cast<char>('A' + stage - 1);
    // The caption into page 2, the picture that rolls into page 1.
    name[4] = '0';
    DrawSeqPicture(engine, 0, 0, 2);
    name[4] = '1';
    DrawSeqPicture(engine, 0, 0, 1);
    ApplyPalette(engine, 16, 16);
    engine.shell.buttonState = 0;
}

// The span as it is now, then the caption over it, then the whole window.
void RollDrawA(Engine& engine) {
    SequenceState& q = engine.screen.sequence;
    q.rollRows = static_cast<uint16_t>(q.rollRows + kSpeed);
    engine.shell.ticks.effectTicks = 0;
    CopyPresentSpan(engine);
    const SequenceRect& c = q.caption;
    CopyBlock(engine, 2, 0, 0, c.width, c.height, kSurfacePage, c.x, c.y, kTransparentMode);
    RepaintMainWindow(engine);
}

void RollStepA(Engine& engine, uint8_t stage) {
    SequenceState& q = engine.screen.sequence;
    ShellState& shell = engine.shell;
    int16_t& ticks = shell.ticks.effectTicks;
    uint8_t& fadeSteps = engine.script.fadePhase;
    PresentSpan& span = engine.screen.presentSpan;
    p::Platform& platform = engine.platform;

    if (shell.buttonState != 0) ticks = kHurryTicks;
    // The developer's key cuts a stage short (not the last, whose picture stays).
    if ((platform.GetAsyncKeyState(kDeveloperKey) & 0x8000) != 0 &&
        engine.config.nazo == kNazoDeveloperValue && q.rollState != 0 && q.rollRows > 10 &&
        stage != kRollAStages) {
        platform.ReleaseCapture();
        q.rollState = 4;
    }
    switch (q.rollState) {
        case 0:
            q.rollState = 1;
            FillBlock(SurfaceArea(engine), 0, 0, 640, 400, 0);
            q.caption = kCaptions[stage - 1];
            engine.script.sequencePhase = static_cast<uint8_t>(stage + kRunning);
            platform.SetCapture(shell.mainWindow);
            PrepareTextFade(engine, kFadeInCode, 0);
            span = {256000, 256000, 0};
            q.fadeGap = 0;
            q.rollRows = 0;
            ticks = 0;
            break;
        case 1:
            // Page 1's top rows enter from the bottom edge while the colours fade in.
            if (q.fadeGap >= 10 && fadeSteps < kFullFade) {
                q.fadeGap = 0;
                FadeTextStepIn(engine, 0);
                ++fadeSteps;
            }
            if (ticks >= kStepTicks) {
                span.destinationOffset -= kStepBytes;
                span.length = static_cast<uint16_t>(span.length + kStepWords);
                RollDrawA(engine);
                q.fadeGap = static_cast<uint16_t>(q.fadeGap + kSpeed);
            }
            if (q.rollRows >= 320) q.rollState = 2;
            break;
        case 2:
            // The whole band rises to the top.
            if (ticks >= kStepTicks) {
                span.destinationOffset -= kStepBytes;
                span.length = kBandWords;
                RollDrawA(engine);
            }
            if (q.rollRows >= 374 && stage == kRollAStages) q.rollState = 4;
            if (q.rollRows >= 400) q.rollState = 3;
            break;
        case 3:
            // It leaves through the top edge; from row 560 on the colours fade out.
            if (q.rollRows >= 560) fadeSteps = 0;
            if (q.fadeGap >= 10 && fadeSteps < kFullFade) {
                q.fadeGap = 0;
                FadeTextStepOut(engine, 0);
                ++fadeSteps;
            }
            if (ticks >= kStepTicks) {
                span.sourceOffset += kStepBytes;
                span.length = static_cast<uint16_t>(span.length - kStepWords);
                RollDrawA(engine);
                q.fadeGap = static_cast<uint16_t>(q.fadeGap + kSpeed);
            }
            if (q.rollRows >= 720) q.rollState = 4;
            break;
        default:
            platform.ReleaseCapture();
            q.rollState = 0;
            fadeSteps = 0;
            engine.script.sequencePhase = static_cast<uint8_t>(stage + 1);
            break;
    }
}

// ---- The second sequence ----

void PrepareStageB(Engine& engine, uint8_t stage) {
    engine.screen.sequence.seqName[1] = static_cast<char>('0' + stage - 1);
    DrawSeqPicture(engine, 368, 46, 0);
    CopyPalette(engine, 16, 16);
    engine.shell.buttonState = 0;
}

void PrepareFinalB(Engine& engine) {
    std::array<char, 16>& name = engine.screen.sequence.seqName;
    name[0] = '9';
    name[1] = '0';
    DrawSeqPicture(engine, 0, 0, 0);
    CopyPalette(engine, 16, 16);
    engine.shell.buttonState = 0;
}

// Rows first .. first + count - 1 of the block at (x, y) of the surface, repainting just that.
void RollDrawB(Engine& engine, int16_t x, int16_t width, int16_t first, int16_t count, int16_t y) {
    SequenceState& q = engine.screen.sequence;
    q.rollRows = static_cast<uint16_t>(q.rollRows + kSpeed);
    engine.shell.ticks.effectTicks = 0;
    CopyBlock(engine, 2, 0, first, width, count, kSurfacePage, x, y, 0);
    q.blockY = y;
    const p::Rect rect{x, y, x + width, y + count};
    RepaintMainWindow(engine, &rect);
}

void RollStepB(Engine& engine, uint8_t stage) {
    SequenceState& q = engine.screen.sequence;
    int16_t& ticks = engine.shell.ticks.effectTicks;
    uint8_t& fadeSteps = engine.script.fadePhase;
    const bool last = stage == kRollBStages;
    const int16_t width = last ? kLastBlockWidth : kBlockWidth;
    const int16_t x = last ? kLastBlockX : kBlockX;

    if (engine.shell.buttonState != 0 && q.noHurry == 0) ticks = kHurryTicks;
    switch (q.rollState) {
        case 0: {
            q.rollState = 1;
            // The stage's small picture into the cleared block, 8 rows from its top.
            FillBlock(PageArea(engine, 2), 0, 0, kBlockWidth, kBlockHeight, 0);
            const SheetPicture& s = kSheet[stage - 1];
            CopyBlock(engine, 2, s.x, s.y, s.width, s.height, 2, s.blockX, 8, 0);
            engine.script.sequencePhase = static_cast<uint8_t>(stage + kRunning);
            PrepareTextFade(engine, kFadeInCode, 0);
            PresentPage(engine);
            q.fadeGap = 0;
            q.rollRows = 0;
            ticks = 0;
            break;
        }
        case 1:
            if (ticks >= kStepTicks && fadeSteps < kFullFade) {
                ticks = 0;
                FadeTextStepIn(engine, 0);
                ++fadeSteps;
            }
            if (fadeSteps == kFullFade) {
                q.rollState = 2;
                fadeSteps = 0;
            }
            break;
        case 2: {
            // The block enters from the bottom edge.
            if (ticks >= kStepTicks) {
                const auto rows = static_cast<int16_t>(q.rollRows + kSpeed);
                RollDrawB(engine, x, width, 0, rows, static_cast<int16_t>(400 - rows));
            }
            if (q.rollRows >= kBlockHeight) q.rollState = 3;
            break;
        }
        case 3:
            // The whole block rises; the last one stops part of the way up.
            if (ticks >= kStepTicks) {
                RollDrawB(engine, x, width, 0, kBlockHeight,
                          static_cast<int16_t>(400 - (q.rollRows + kSpeed)));
            }
            if (q.rollRows >= 400) {
                q.rollState = 4;
                q.fadeGap = 0;
            }
            if (q.blockY == kLastBlockStop && last) {
                q.rollState = 6;
                q.fadeGap = 0;
            }
            break;
        case 4:
            // It leaves through the top edge.
            if (ticks >= kStepTicks) {
                q.fadeGap = static_cast<uint16_t>(q.fadeGap + kSpeed);
                RollDrawB(engine, x, width, static_cast<int16_t>(q.fadeGap),
                          static_cast<int16_t>(kBlockHeight - q.fadeGap), q.blockY);
            }
            if (q.fadeGap >= 206) q.rollState = 5;
            break;
        case 5:
            if (ticks >= kStepTicks && fadeSteps < kFullFade) {
                ticks = 0;
                FadeTextStepOut(engine, 0);
                ++fadeSteps;
            }
            if (fadeSteps == kFullFade) q.rollState = 6;
            break;
        default:
            q.rollState = 0;
            fadeSteps = 0;
            engine.script.sequencePhase = static_cast<uint8_t>(stage + 1);
            break;
    }
}

}  // namespace

void ClearPages01(Engine& engine) {
    FillBlock(PageArea(engine, 0), 0, 0, 640, 400, 0);
    FillBlock(PageArea(engine, 1), 0, 0, 640, 400, 0);
}

SequenceStep EndingRollA(Engine& engine) {
    uint8_t& stage = engine.script.sequencePhase;
    const auto before = Progress(engine);
    if (stage == 0) {
        ClearPages01(engine);
        stage = 1;
    } else if (stage <= kRollAStages) {
        PrepareStageA(engine, stage);
        RollStepA(engine, stage);
    } else if (stage > kRunning && stage <= kRunning + kRollAStages) {
        RollStepA(engine, static_cast<uint8_t>(stage - kRunning));
    } else {
        // After the last stage (or from a stage byte no stage has): the whole page is presented again.
        engine.screen.presentSpan = {0, 0, 64000};
        stage = 0;
        return SequenceStep::kEnded;
    }
    return Progress(engine) == before ? SequenceStep::kWaited : SequenceStep::kChanged;
}

SequenceStep EndingRollB(Engine& engine, uint8_t pictureSet, uint8_t noHurry) {
    uint8_t& stage = engine.script.sequencePhase;
    SequenceState& q = engine.screen.sequence;
    const auto before = Progress(engine);
    if (stage == 0) {
        q.pictureSet = pictureSet;
        q.noHurry = noHurry;
        ClearPages01(engine);
        // The sheet of small pictures into page 2; the stages' names begin with the set's digit.
        q.seqName[0] = '9';
        q.seqName[1] = '1';
        DrawSeqPicture(engine, 0, 0, 2);
        q.seqName[0] = static_cast<char>('0' + q.pictureSet);
        stage = 1;
    } else if (stage < kRollBStages) {
        PrepareStageB(engine, stage);
        RollStepB(engine, stage);
    } else if (stage == kRollBStages) {
        PrepareFinalB(engine);
        RollStepB(engine, stage);
    } else if (stage > kRunning && stage <= kRunning + kRollBStages) {
        RollStepB(engine, static_cast<uint8_t>(stage - kRunning));
    } else {
        engine.screen.presentSpan = {0, 0, 64000};
        stage = 0;
        return SequenceStep::kEnded;
    }
    return Progress(engine) == before ? SequenceStep::kWaited : SequenceStep::kChanged;
}

}  // namespace tavro

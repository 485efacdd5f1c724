/*
 * Turns the engine's state into one flat run of bytes and puts it back. One template, Moment,
 * walks every field in a fixed order, and the Writer or the Reader passed to it decides whether
 * the fields go out or come in, so both directions share one list. Writing reads straight from the
 * engine's own structs. Reading fills a separate Staged struct, which is checked as a whole before
 * anything is moved into the engine, so a bad moment leaves the game untouched. The bytes carry no
 * field names or tags: any change to the order, width or number of fields needs a new
 * kSnapshotLayout.
 */
#include "engine/player/snapshot.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/engine.h"
#include "engine/graphics/image_load.h"
#include "engine/graphics/palette.h"
#include "engine/sound/sound.h"
#include "engine/text/write_win.h"

namespace tavro {

namespace p = platform;

namespace {

constexpr char kSnapshotMagic[4] = {'T', 'S', 'N', 'P'};
// The display surface takes one byte for each pixel, an index into its colour table.
constexpr std::size_t kSurfaceBytes = std::size_t{kSurfaceWidth} * kSurfaceHeight;
// A text held by the engine between passes (the CD's play command, a music file's name, a formatted
// message) is never longer.
constexpr std::size_t kMaxText = 4096;

// Writes each field as little-endian bytes of its width.
class Writer {
  public:
    explicit Writer(std::vector<uint8_t>& into) : out(into) {}
    std::vector<uint8_t>& out;

    // The value goes through the unsigned type of its own width, so that shifting it is well
    // defined for negative numbers too: an int16_t of -2 becomes FE FF, a uint16_t of 0x1234
    // becomes 34 12. A bool is written as one byte. The field's declared type sets its width in
    // the bytes, so changing that type changes the layout.
    template <typename T>
    void Num(const T& value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        const auto u = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(U); ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Bytes(std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
    // A count, then the bytes.
    void Blob(const std::vector<uint8_t>& bytes, std::size_t) {
        Num(static_cast<uint32_t>(bytes.size()));
        Bytes(bytes);
    }
    void Text(const std::string& text, std::size_t) {
        Num(static_cast<uint32_t>(text.size()));
        Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    // Writing has no failure to report; this keeps the two classes' interfaces alike.
    void Fail(const char*) {}
};

// Reads the same fields back; past the end or over a limit it stops and keeps the first reason.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    std::optional<std::string> failure;
    bool AtEnd() const { return pos_ == data_.size(); }

    template <typename T>
    void Num(T& value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        std::array<uint8_t, sizeof(U)> raw{};
        Take(raw);
        U u = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) u = static_cast<U>(u | (U{raw[i]} << (8 * i)));
        // A bool takes a whole byte but has only two legal values; 2 to 255 are refused instead of
        // being quietly taken as true.
        if constexpr (std::is_same_v<T, bool>) {
            if (u > 1) Fail("a flag that is neither 0 nor 1");
            value = u != 0;
        } else {
            value = static_cast<T>(u);
        }
    }
    void Bytes(std::span<uint8_t> bytes) { Take(bytes); }
    // The count comes from the data, so it is held against both the caller's limit and the bytes
    // that are left before any memory is taken for it. With 10 bytes left, a count of 11 fails.
    // pos_ never passes the end, so the subtraction cannot wrap. After an earlier failure the
    // count reads as 0 and the block becomes empty.
    void Blob(std::vector<uint8_t>& bytes, std::size_t max) {
        uint32_t size = 0;
        Num(size);
        if (size > max || size > data_.size() - pos_) {
            Fail("a block longer than the moment");
            return;
        }
        bytes.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                     data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
        pos_ += size;
    }
    void Text(std::string& text, std::size_t max) {
        std::vector<uint8_t> bytes;
        Blob(bytes, max);
        text.assign(bytes.begin(), bytes.end());
    }
    // Later failures follow from the first one, so only the first reason is kept for the player.
    void Fail(const char* reason) {
        if (!failure) failure = reason;
    }

  private:
    // All or nothing: a field that does not fit whole is zeroed and no part of it is used, so
    // callers never see half a number.
    void Take(std::span<uint8_t> into) {
        if (failure || into.size() > data_.size() - pos_) {
            Fail("it is cut short");
            std::fill(into.begin(), into.end(), uint8_t{0});
            return;
        }
        std::memcpy(into.data(), data_.data() + pos_, into.size());
        pos_ += into.size();
    }

    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
};

// The fields of each struct, listed once for writing and for reading: S is the struct, const when
// written.
template <typename Io, typename A>
void NumArray(Io& io, A& values) {
    // No count goes into the bytes. The reader fills as many elements as the staged array already
    // has, so both sides must agree on the size.
    for (auto& v : values) io.Num(v);
}

// Serves both kinds of colour entry and tells them apart by the `flags` member: palette entries go
// red, green, blue, flags; the surface's table entries go blue, green, red, reserved. Each takes
// its members in turn, so padding or the struct's layout in memory does not matter.
template <typename Io, typename E>
void Entries(Io& io, E& entries) {
    for (auto& e : entries) {
        if constexpr (requires { e.flags; }) {
            io.Num(e.red);
            io.Num(e.green);
            io.Num(e.blue);
            io.Num(e.flags);
        } else {
            io.Num(e.blue);
            io.Num(e.green);
            io.Num(e.red);
            io.Num(e.reserved);
        }
    }
}

// Pointers in one braced list must all have the same type, which is why fields of another type
// stand on lines of their own here and in the functions below. The order of the lists is part of
// the layout.
template <typename Io, typename S>
void ScriptFields(Io& io, S& s) {
    io.Num(s.scriptPos);
    NumArray(io, s.vars);
    io.Num(s.compareResult);
    NumArray(io, s.callStack);
    io.Num(s.callDepth);
    for (auto* phase : {&s.fadePhase, &s.textPhase, &s.volumeFadePhase, &s.inputWaitPhase, &s.waitPhase,
                        &s.dissolvePhase, &s.nameEntryPhase, &s.sequencePhase, &s.errorEndPhase}) {
        io.Num(*phase);
    }
    io.Num(s.fadeSteps);
    io.Num(s.dissolveFrame);
    io.Num(s.copyMode);
    io.Text(s.scratchMessage, kMaxText);
}

template <typename Io, typename S>
void TickFields(Io& io, S& t) {
    for (auto* counter :
         {&t.effectTicks, &t.textTicks, &t.waitTicks, &t.markerTicks, &t.timerTicks, &t.fadeTicks}) {
        io.Num(*counter);
    }
}

// Fields of ScreenState that belong to the machine are left out here, and RestoreSnapshot carries
// them over from the running engine. A new field has to be handled in one of the two places, or a
// restore replaces it with its default.
template <typename Io, typename S>
void ScreenFields(Io& io, S& s) {
    io.Num(s.shownPage);
    Entries(io, s.livePalette);
    Entries(io, s.surfaceColours);
    Entries(io, s.targetPalette);
    io.Num(s.presentSpan.sourceOffset);
    io.Num(s.presentSpan.destinationOffset);
    io.Num(s.presentSpan.length);
    NumArray(io, s.fadeMask);
    NumArray(io, s.pixels.patternStore);
    NumArray(io, s.pixels.patternCounts);
    NumArray(io, s.pixels.cellSave);
    io.Num(s.image.lastImageWidth);
    io.Num(s.image.lastImageHeight);
    auto& q = s.sequence;
    io.Num(q.rollState);
    io.Num(q.rollRows);
    io.Num(q.fadeGap);
    for (auto& c : q.seqName) io.Num(c);
    for (auto* r : {&q.caption}) {
        io.Num(r->x);
        io.Num(r->y);
        io.Num(r->width);
        io.Num(r->height);
    }
    io.Num(q.pictureSet);
    io.Num(q.noHurry);
    io.Num(q.blockY);
}

// The fonts are not written: glyphFont is a pointer, which means nothing in another run, so Moment
// keeps only which of the two fonts it pointed to.
template <typename Io, typename S>
void TextFields(Io& io, S& t) {
    for (auto& w : t.windows) {
        for (auto* v : {&w.x, &w.y, &w.width, &w.height, &w.frameMode, &w.frameStyle, &w.cursorX, &w.cursorY})
            io.Num(*v);
        // An empty block is a valid value and means that the window has no saved background.
        io.Blob(w.savedBackground, static_cast<std::size_t>(kLargestMoveableBlock));
    }
    NumArray(io, t.gaiji);
    NumArray(io, t.charBuffer);
    io.Num(t.textColour);
    io.Num(t.cursorX);
    io.Num(t.cursorY);
    io.Num(t.textPosition);
    io.Num(t.textStart);
    io.Num(t.currentWindow);
    io.Num(t.logWindow);
    for (auto* v : {&t.textSpeed, &t.fastTextPermission, &t.waitStyle, &t.waitState, &t.wrapFlag}) io.Num(*v);
    io.Num(t.hangingIndent);
    io.Num(t.insertReturn);
    for (auto* v : {&t.insertFlag, &t.numberState, &t.digitIndex}) io.Num(*v);
    io.Num(t.numberValue);
    io.Num(t.redisplaying);
    io.Num(t.textLogIndex);
    auto& m = t.marker;
    NumArray(io, m.codes);
    NumArray(io, m.durations);
    io.Num(m.offsetX);
    io.Num(m.offsetY);
    io.Num(m.frame);
    io.Num(m.x);
    io.Num(m.y);
}

// The three variable numbers are checked against kVariableCount in Implausible before the engine
// gets them.
template <typename Io, typename S>
void SelectionFields(Io& io, S& s) {
    io.Num(s.active);
    io.Num(s.mode);
    io.Num(s.resultVariable);
    io.Num(s.tableOrYVariable);
    io.Num(s.inputVariable);
    io.Num(s.continuation);
    io.Num(s.highlightedId);
    io.Num(s.hitRecord);
}

// Names and flags only, no position within the music; RestoreSnapshot hands them to RestartSound.
template <typename Io, typename S>
void SoundFields(Io& io, S& s) {
    io.Num(s.musicFlag);
    io.Num(s.currentVolume);
    io.Text(s.cdPlayCommand, kMaxText);
    io.Num(s.cdOpen);
    io.Text(s.musicName, kMaxText);
    io.Num(s.loopingWave);
}

// What the windows hold of a moment: the name entry's edit control (where it is in the main window, what
// it holds, whether it has the focus) and the pointer's confinement.
struct EditControl {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool visible = false;
    bool focused = false;
    std::string text;
    // And the rectangle the pointer is kept in (screen), which a choice by areas sets.
    bool clipped = false;
    int32_t clipLeft = 0;
    int32_t clipTop = 0;
    int32_t clipRight = 0;
    int32_t clipBottom = 0;
};

// The order of the bytes is the one written here, which differs from the order of the struct's
// members: the clip comes before the visibility and the text.
template <typename Io, typename S>
void EditFields(Io& io, S& e) {
    for (auto* v : {&e.x, &e.y, &e.width, &e.height}) io.Num(*v);
    io.Num(e.clipped);
    for (auto* v : {&e.clipLeft, &e.clipTop, &e.clipRight, &e.clipBottom}) io.Num(*v);
    io.Num(e.visible);
    io.Num(e.focused);
    io.Text(e.text, kMaxText);
}

// The pointer's confinement is read first because it can exist without an edit control. With no
// edit window the remaining fields keep their defaults of zero, false and empty.
EditControl ReadEditControl(const Engine& engine) {
    const p::Platform& platform = engine.platform;
    EditControl e;
    if (const std::optional<p::Rect> clip = platform.CursorClip()) {
        e.clipped = true;
        e.clipLeft = clip->left;
        e.clipTop = clip->top;
        e.clipRight = clip->right;
        e.clipBottom = clip->bottom;
    }
    const p::WindowId edit = engine.shell.editWindow;
    if (!platform.IsWindow(edit)) return e;
    const p::Rect r = platform.GetWindowRect(edit);
    // Window rectangles are in screen coordinates while MoveWindow places a child within its
    // parent. With the client area's corner at (100, 80), an edit control at (140, 200) is kept as
    // (40, 120).
    const p::Point at = platform.ScreenToClient(engine.shell.mainWindow, {r.left, r.top});
    e.x = at.x;
    e.y = at.y;
    e.width = r.Width();
    e.height = r.Height();
    e.visible = platform.IsVisible(edit);
    e.focused = platform.GetFocus() == edit;
    e.text = platform.GetWindowText(edit);
    return e;
}

void ApplyEditControl(Engine& engine, const EditControl& e) {
    p::Platform& platform = engine.platform;
    const std::optional<p::Rect> clip = platform.CursorClip();
    const p::Rect wanted{e.clipLeft, e.clipTop, e.clipRight, e.clipBottom};
    // The platform is called only if something differs: one side is confined and the other is not,
    // or both are and the rectangles are unequal. When neither is confined `wanted` is all zeros
    // and is not used.
    if (e.clipped != clip.has_value() || (clip && !(*clip == wanted)))
        platform.ClipCursor(e.clipped ? &wanted : nullptr);
    const p::WindowId edit = engine.shell.editWindow;
    if (!platform.IsWindow(edit)) return;
    platform.MoveWindow(edit, e.x, e.y, e.width, e.height);
    platform.SetWindowText(edit, e.text);
    platform.ShowWindow(edit, e.visible ? p::SW_SHOW : p::SW_HIDE);
    // The focus is taken from the edit control only if it has it now; a focus that rests elsewhere
    // is left alone.
    if (e.focused) {
        platform.SetFocus(edit);
    } else if (platform.GetFocus() == edit) {
        platform.SetFocus(engine.shell.mainWindow);
    }
}

// Everything of a moment as read, checked before any of it goes into the engine.
struct Staged {
    std::vector<uint8_t> pageBlock = std::vector<uint8_t>(kPageBlockSize);
    std::vector<uint8_t> frameTileBlock = std::vector<uint8_t>(kFrameTileBlockSize);
    std::vector<uint8_t> workBlock = std::vector<uint8_t>(kWorkBlockSize);
    std::vector<uint8_t> surfacePixels = std::vector<uint8_t>(kSurfaceBytes);
    std::array<p::RgbQuad, 256> surfaceTable{};
    ScriptState script;
    TickCounters ticks;
    uint8_t screenshotTaken = 0;
    uint32_t tickPhase = 0;
    ScreenState screen;
    TextState text;
    bool glyphFontIsEdit = false;
    SelectionState selection;
    uint8_t savedTextColour = 0;
    std::vector<uint8_t> namePicture;
    SoundState sound;
    EditControl edit;
};

// The whole moment in one order; S is Staged when read, and the engine's own structs when written.
template <typename Io>
void Moment(Io& io, auto& blocks, auto& surfacePixels, auto& surfaceTable, auto& script, auto& ticks,
            auto& screenshotTaken, auto& tickPhase, auto& screen, auto& text, auto& glyphFontIsEdit,
            auto& selection, auto& savedTextColour, auto& namePicture, auto& sound, auto& edit) {
    io.Bytes(blocks[0]);
    io.Bytes(blocks[1]);
    io.Bytes(blocks[2]);
    io.Bytes(surfacePixels);
    Entries(io, surfaceTable);
    ScriptFields(io, script);
    TickFields(io, ticks);
    io.Num(screenshotTaken);
    io.Num(tickPhase);
    ScreenFields(io, screen);
    TextFields(io, text);
    io.Num(glyphFontIsEdit);
    SelectionFields(io, selection);
    io.Num(savedTextColour);
    io.Blob(namePicture, kSeqImageBufferSize);
    SoundFields(io, sound);
    EditFields(io, edit);
}

// The checks of values that the engine uses as indices or sizes without looking again.
const char* Implausible(const Staged& s) {
    // The depth may equal kCallDepth, which is a full stack; the numbers below are indices and
    // must stay under their counts.
    if (s.script.callDepth > kCallDepth) return "a call depth past the stack";
    if (s.text.currentWindow >= kWindowRecordCount || s.text.logWindow >= kWindowRecordCount)
        return "a message window that does not exist";
    if (s.text.marker.frame >= kMarkerFrames) return "a marker frame that does not exist";
    for (const WindowRecord& w : s.text.windows) {
        // The product is taken in 64 bits so that large sizes from the data cannot wrap round to a
        // matching number. A window of 200 by 40 must have exactly 8000 saved bytes, or none.
        const int64_t area = int64_t{w.width} * w.height;
        if (!w.savedBackground.empty() &&
            (area < 0 || static_cast<uint64_t>(area) != w.savedBackground.size()))
            return "a window whose saved background is not its size";
    }
    const SelectionState& sel = s.selection;
    if (sel.resultVariable >= kVariableCount || sel.tableOrYVariable >= kVariableCount ||
        sel.inputVariable >= kVariableCount)
        return "a selection into a variable that does not exist";
    // The length counts units of four bytes: a length of 1000 from offset 500 ends at 4500. The
    // end may touch the end of the page block or the surface but not pass it.
    const uint64_t spanEnd = uint64_t{s.screen.presentSpan.length} * 4;
    if (s.screen.presentSpan.sourceOffset + spanEnd > kPageBlockSize ||
        s.screen.presentSpan.destinationOffset + spanEnd > kSurfaceBytes)
        return "a presented span outside the pages";
    return nullptr;
}

}  // namespace

// The flag can be dropped here because a failed call leaves the vector empty.
std::vector<uint8_t> TakeSnapshot(const Engine& engine) {
    std::vector<uint8_t> moment;
    TakeSnapshot(engine, moment);
    return moment;
}

bool TakeSnapshot(const Engine& engine, std::vector<uint8_t>& moment) {
    // Clearing keeps the vector's capacity, so a caller that passes the same vector again saves
    // the allocation.
    moment.clear();
    const MemoryBlocks& b = engine.blocks;
    const auto& surface = engine.screen.displaySurface;
    // The sizes must match exactly: these blocks are written without a count, and the reader takes
    // the same constants for granted.
    if (!b.allocated() || b.pageBlock.size() != kPageBlockSize ||
        b.frameTileBlock.size() != kFrameTileBlockSize || b.workBlock.size() != kWorkBlockSize || !surface ||
        surface->pixels.size() != kSurfaceBytes)
        return false;
    Writer w(moment);
    // Room for all of it at once: a moment grown on the way is copied whole, which costs more than the rest.
    std::size_t backgrounds = 0;
    for (const WindowRecord& record : engine.text.windows) backgrounds += record.savedBackground.size();
    // The 64 KB are for all the small fields together. This is only a reservation, so a moment
    // that needs more still comes out right, just slower.
    w.out.reserve(kPageBlockSize + kSurfaceBytes + kWorkBlockSize + kFrameTileBlockSize + backgrounds +
                  engine.nameEntry.picture.size + 64 * 1024);
    w.Bytes({reinterpret_cast<const uint8_t*>(kSnapshotMagic), sizeof(kSnapshotMagic)});
    w.Num(kSnapshotLayout);
    const std::array<std::span<const uint8_t>, 3> blocks = {b.pageBlock, b.frameTileBlock, b.workBlock};
    const std::span<const uint8_t> pixels = surface->pixels;
    // Only a glyph font that is set and is the edit font counts; any other case, null included, is
    // restored as the text font.
    const bool glyphFontIsEdit = engine.text.glyphFont && engine.text.glyphFont == engine.text.editFont.get();
    std::vector<uint8_t> namePicture(engine.nameEntry.picture.bytes().begin(),
                                     engine.nameEntry.picture.bytes().end());
    const EditControl edit = ReadEditControl(engine);
    // How far the clock is into the tick being counted, so that the moment's ticks fall as they would have.
    const uint32_t tickPhase = engine.platform.GetTickCount() - engine.shell.tickReference;
    Moment(w, blocks, pixels, surface->colours, engine.script, engine.shell.ticks,
           engine.shell.screenshotTaken, tickPhase, engine.screen, engine.text, glyphFontIsEdit,
           engine.selection, engine.nameEntry.savedTextColour, namePicture, engine.sound, edit);
    return true;
}

bool RestoreSnapshot(Engine& engine, std::span<const uint8_t> bytes, std::string& why) {
    if (!engine.blocks.allocated() || !engine.screen.displaySurface) {
        why = "the game has not started yet";
        return false;
    }
    // The size must cover the magic and the two bytes of the layout number before either is looked
    // at.
    if (bytes.size() < sizeof(kSnapshotMagic) + 2 || std::memcmp(bytes.data(), kSnapshotMagic, 4) != 0) {
        why = "it is no moment of this engine";
        return false;
    }
    Reader r(bytes.subspan(sizeof(kSnapshotMagic)));
    uint16_t layout = 0;
    r.Num(layout);
    // The layout is compared before anything else is read, since the fields of another layout
    // would be taken for the wrong ones.
    if (layout != kSnapshotLayout) {
        why = "its moment has another layout (" + std::to_string(layout) + ")";
        return false;
    }
    // Held on the heap because the struct carries whole screen and text states, which could be too
    // much for the stack.
    auto staged = std::make_unique<Staged>();
    Staged& s = *staged;
    std::array<std::span<uint8_t>, 3> blocks = {s.pageBlock, s.frameTileBlock, s.workBlock};
    std::span<uint8_t> pixels = s.surfacePixels;
    Moment(r, blocks, pixels, s.surfaceTable, s.script, s.ticks, s.screenshotTaken, s.tickPhase, s.screen,
           s.text, s.glyphFontIsEdit, s.selection, s.savedTextColour, s.namePicture, s.sound, s.edit);
    // Bytes left over mean that the data does not match the field list, even if every read
    // succeeded.
    if (!r.failure && !r.AtEnd()) r.Fail("it has bytes past its end");
    if (!r.failure) {
        if (const char* bad = Implausible(s)) r.Fail(bad);
    }
    if (r.failure) {
        why = "its moment cannot be read: " + *r.failure;
        return false;
    }

    // From here on nothing fails: the engine takes the moment whole.
    p::Platform& platform = engine.platform;
    MemoryBlocks& b = engine.blocks;
    b.pageBlock = std::move(s.pageBlock);
    b.frameTileBlock = std::move(s.frameTileBlock);
    b.workBlock = std::move(s.workBlock);
    p::Surface& surface = *engine.screen.displaySurface;
    surface.pixels = std::move(s.surfacePixels);
    engine.script = std::move(s.script);
    engine.shell.ticks = s.ticks;
    engine.shell.screenshotTaken = s.screenshotTaken;
    // Time away from the moment is not credited to it, and no press made before it counts after it.
    engine.shell.tickReference = platform.GetTickCount() - std::min<uint32_t>(s.tickPhase, 15);
    engine.shell.buttonState = 0;

    // What belongs to the machine and the window stays as it is now.
    ScreenState& screen = engine.screen;
    // The live members go into the staged struct first because the assignment at the end replaces
    // the whole of engine.screen. Swapping the order would lose the surface and the palette that
    // the window is using.
    s.screen.displaySurface = std::move(screen.displaySurface);
    s.screen.enginePalette = screen.enginePalette;
    s.screen.noPaletteDevice = screen.noPaletteDevice;
    s.screen.fullScreenFlag = screen.fullScreenFlag;
    s.screen.captureCounter = screen.captureCounter;
    s.screen.creationPalette = screen.creationPalette;
    s.screen.initialSurfaceColours = screen.initialSurfaceColours;
    screen = std::move(s.screen);

    TextState& text = engine.text;
    s.text.editFont = std::move(text.editFont);
    s.text.textFont = std::move(text.textFont);
    // Chosen after the fonts have moved into the staged text. Moving their owners once more below
    // does not move the font objects, so the pointer stays valid.
    s.text.glyphFont = s.glyphFontIsEdit ? s.text.editFont.get() : s.text.textFont.get();
    text = std::move(s.text);
    engine.selection = s.selection;

    engine.nameEntry.savedTextColour = s.savedTextColour;
    // The old picture is dropped even when the moment has none; otherwise the buffer and its size
    // are set together.
    engine.nameEntry.picture = {};
    if (!s.namePicture.empty()) {
        LoadedPicture& picture = engine.nameEntry.picture;
        picture.buffer = std::make_unique<uint8_t[]>(s.namePicture.size());
        std::copy(s.namePicture.begin(), s.namePicture.end(), picture.buffer.get());
        picture.size = s.namePicture.size();
    }

    // The colours: the palette's animated entries and the surface's table, then the whole picture again.
    platform.AnimatePalette(screen.enginePalette, 0, screen.livePalette);
    platform.SetSurfaceColours(*screen.displaySurface, 0, s.surfaceTable);
    ApplyEditControl(engine, s.edit);
    // A null rectangle marks the whole window, and UpdateWindow has it painted at once, after the
    // pixels, the colours and the edit control are all in place.
    if (engine.shell.mainWindow) {
        platform.InvalidateRect(engine.shell.mainWindow, nullptr);
        platform.UpdateWindow(engine.shell.mainWindow);
    }
    RestartSound(engine, s.sound);
    return true;
}

}  // namespace tavro

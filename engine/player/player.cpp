#include "engine/player/player.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/archive/index.h"
#include "engine/engine.h"
#include "engine/player/history.h"
#include "engine/player/menu.h"
#include "engine/player/overlay.h"
#include "engine/player/screenshot.h"
#include "engine/player/snapshot.h"
#include "engine/player/speech.h"
#include "engine/player/state_browser.h"
#include "engine/player/state_file.h"
#include "engine/text/selection.h"
#include "platform/host/files.h"
#include "platform/host/paths.h"
#include "platform/version.h"

namespace tavro {

namespace p = platform;
namespace fs = std::filesystem;

namespace {

constexpr uint8_t kWaitNone = 0;
constexpr uint8_t kWaitText = 1;
constexpr uint8_t kWaitChoice = 2;
constexpr uint8_t kWaitName = 3;
// A text is never looked at past this many bytes for its read mark.
constexpr std::size_t kMaxMarkedText = 4096;
// The auto-advance waits at a page the player's delay (1 s unless set), and this much longer for each
// byte of its text.
constexpr uint32_t kAutoPerByteMs = 25;
// A read-marks file is never longer (16 hex digits and a line end a mark).
constexpr std::size_t kMaxReadMarksFile = 16u << 20;

uint8_t ByteAt(const Engine& engine, uint32_t pos) {
    const std::vector<uint8_t>& work = engine.blocks.workBlock;
    return pos < work.size() ? work[pos] : 0;
}

bool IsWaitCode(uint8_t b) {
    return b == 0x01 || b == 0x02 || b == 0x1A || b == 0x1D || b == 0x1E;
}

// What the engine waits for now, if it waits for the player.
uint8_t PlayerWaitKind(const Engine& engine) {
    const TextState& t = engine.text;
    if (engine.script.textPhase == 1 &&
        ((t.waitStyle == 1 && t.waitState == 1) || (t.waitStyle != 1 && t.waitState == 2)))
        return kWaitText;
    if (engine.selection.active != 0 && engine.script.textPhase == 0) return kWaitChoice;
    if (engine.script.nameEntryPhase == 1) return kWaitName;
    return kWaitNone;
}

// Where the writer is in the text proper (an inserted slot's text is not part of it).
uint16_t PositionInText(const Engine& engine) {
    const TextState& t = engine.text;
    return t.insertFlag != 0 ? static_cast<uint16_t>(t.insertReturn + 2) : t.textPosition;
}

// The mark of the page of a text that ends at `waitPosition`: its bytes, read as the script has them (the
// writer turns spaces and line ends into breaks and back, so those count as one), and where the page ends.
uint64_t ReadMark(const Engine& engine, uint16_t textStart, uint16_t waitPosition) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (std::size_t i = 0; i < kMaxMarkedText; ++i) {
        uint8_t b = ByteAt(engine, uint32_t{textStart} + static_cast<uint32_t>(i));
        if (b == 0 && ByteAt(engine, uint32_t{textStart} + static_cast<uint32_t>(i) - 1) != 0x0F) break;
        if (b == 0x01 || b == 0x0D || b == 0x1A || b == 0x1C || b == 0x1D || b == 0x1E || b == 0x20) b = 0x20;
        mix(b);
    }
    const auto offset = static_cast<uint16_t>(waitPosition - textStart);
    mix(static_cast<uint8_t>(offset));
    mix(static_cast<uint8_t>(offset >> 8));
    return h;
}

// The next wait of the text being typed, or its end.
uint16_t NextWaitPosition(const Engine& engine) {
    uint32_t pos = PositionInText(engine);
    for (std::size_t i = 0; i < kMaxMarkedText; ++i, ++pos) {
        const uint8_t b = ByteAt(engine, pos);
        if (b == 0 || IsWaitCode(b)) break;
        // The operands of the two-byte codes are not codes.
        if (b == 0x03 || b == 0x04 || b == 0x05 || b == 0x06 || b == 0x07 || b == 0x08 || b == 0x0B ||
            b == 0x0C || b == 0x0E || b == 0x1B)
            ++pos;
        if (b == 0x0F && ByteAt(engine, pos + 1) == 0)
            pos += 2;
        else if (b == 0x0F)
            ++pos;
    }
    return static_cast<uint16_t>(pos);
}

std::string SafeName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

std::vector<std::string> StateNames(const Engine& engine, int slot) {
    return {"tavro", "states", SafeName(engine.config.gameId), StateFileName(slot)};
}

// Writes below the user's data folder, which is made when it is not there yet (a fresh account has none).
host::BelowStatus WriteBelowDataHome(const std::vector<std::string>& names, std::span<const uint8_t> bytes) {
    const fs::path root = host::DataHomeDirectory();
    std::error_code ec;
    if (!host::MakeFolders(root, 0700, ec)) return host::BelowStatus::kNoFolder;
    return host::WriteFileBelow(root, names, bytes, true);
}

fs::path Below(const std::vector<std::string>& names) {
    fs::path path = host::DataHomeDirectory();
    for (const std::string& n : names) path /= n;
    return path;
}

// A `state` line of the trace; slot and file for the states, neither for the rewind.
void StateEvent(Engine& engine, std::string_view op, int slot = -1, const fs::path& file = {}) {
    p::TraceEvent e = engine.platform.trace().Event("state");
    e.Utf8("op", op);
    if (slot >= 0) e.Int("slot", slot).Utf8("file", file.string());
}

constexpr int kModesBadge = 0;
constexpr int kNoticeBadge = 1;
constexpr int kBadgeHeight = 22;
// A notice of what the layer could not do stays this long.
constexpr uint32_t kNoticeMs = 4000;

// A line of text (ASCII) on a dark plate with a grey edge, at most maxWidth wide.
std::vector<uint32_t> RenderBadge(Engine& engine, std::string_view text, int maxWidth, int& width) {
    p::Font* font = engine.text.textFont.get();
    const auto advance = [font](char c) { return font ? font->CharWidth(static_cast<uint8_t>(c)) : 8; };
    int textWidth = 0;
    std::size_t shown = 0;
    while (shown < text.size() && textWidth + advance(text[shown]) + 12 <= maxWidth)
        textWidth += advance(text[shown++]);
    width = textWidth + 12;
    std::vector<uint32_t> rgb(static_cast<std::size_t>(width * kBadgeHeight), 0x202030);
    for (int x = 0; x < width; ++x) {
        rgb[static_cast<std::size_t>(x)] = 0xA0A0A0;
        rgb[static_cast<std::size_t>((kBadgeHeight - 1) * width + x)] = 0xA0A0A0;
    }
    for (int y = 0; y < kBadgeHeight; ++y) {
        rgb[static_cast<std::size_t>(y * width)] = 0xA0A0A0;
        rgb[static_cast<std::size_t>(y * width + width - 1)] = 0xA0A0A0;
    }
    int x = 6;
    for (std::size_t i = 0; i < shown; ++i) {
        p::GlyphCell cell{};
        if (font) font->DrawText(cell, 0, 0, text.substr(i, 1));
        for (int row = 0; row < 16 && row + 3 < kBadgeHeight; ++row) {
            for (int col = 0; col < p::kGlyphCellWidth && x + col < width - 1; ++col) {
                if (cell[static_cast<std::size_t>(row * 2 + col / 8)] & (0x80 >> (col % 8)))
                    rgb[static_cast<std::size_t>((row + 3) * width + x + col)] = 0xFFFFFF;
            }
        }
        x += advance(text[i]);
    }
    return rgb;
}

// The corner sign of the modes that are on: "SKIP", "AUTO", both, or none.
void UpdateModeBadge(Engine& engine) {
    const PlayerState& player = engine.player;
    std::string text;
    if (player.skip) text = "SKIP";
    if (player.autoAdvance) text += text.empty() ? "AUTO" : " AUTO";
    if (text.empty()) {
        engine.platform.SetBadge(engine.shell.mainWindow, kModesBadge, {}, {});
        return;
    }
    int width = 0;
    std::vector<uint32_t> rgb = RenderBadge(engine, text, 200, width);
    const int left = 640 - 8 - width;
    engine.platform.SetBadge(engine.shell.mainWindow, kModesBadge, {left, 8, left + width, 8 + kBadgeHeight},
                             std::move(rgb));
}

}  // namespace

void ShowNotice(Engine& engine, const std::string& text) {
    int width = 0;
    std::vector<uint32_t> rgb = RenderBadge(engine, text, 640 - 16, width);
    const int top = 400 - 8 - kBadgeHeight;
    engine.platform.SetBadge(engine.shell.mainWindow, kNoticeBadge, {8, top, 8 + width, top + kBadgeHeight},
                             std::move(rgb));
    engine.player.noticeUntilMs = engine.platform.GetTickCount() + kNoticeMs;
    engine.player.noticeShown = true;
}

namespace {

void Refuse(Engine& engine, int slot, const fs::path& file, const std::string& text,
            const std::string& notice) {
    StateEvent(engine, "refused", slot, file);
    engine.platform.ReportError(text);
    ShowNotice(engine, notice);
}

// Why a write below the data home failed, for the player.
std::string WriteFailure(host::BelowStatus status, const fs::path& file) {
    const std::string folder = file.parent_path().string();
    switch (status) {
        case host::BelowStatus::kLink:
            return "a symbolic link is in the place of " + folder +
                   " or of the file; states are never written "
                   "through a link: make it a plain folder";
        case host::BelowStatus::kNoFolder:
            return "the folder " + folder +
                   " cannot be made: check that the folders above it are folders you may "
                   "write in";
        default:
            return "the folder " + folder +
                   " takes no new file: check that it is yours and writable, and that "
                   "the disk has room";
    }
}

// The game's picture now (under whatever the layer shows), a quarter of its size each way: each pixel the
// mean of four by four, in the colours the window shows.
std::vector<uint32_t> Thumbnail(Engine& engine) {
    std::vector<uint32_t> out(std::size_t{kThumbnailWidth} * kThumbnailHeight, 0);
    const auto& surface = engine.screen.displaySurface;
    const std::size_t shownBytes = std::size_t{kThumbnailWidth} * 4 * kThumbnailHeight * 4;
    const std::vector<uint8_t>& kept = engine.player.keptPicture;
    const uint8_t* indices = kept.size() == shownBytes                         ? kept.data()
                             : surface && surface->pixels.size() >= shownBytes ? surface->pixels.data()
                                                                               : nullptr;
    if (!indices) return out;
    const std::array<uint32_t, 256> colours = engine.platform.ShownColours(engine.shell.mainWindow);
    const int width = kThumbnailWidth * 4;
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 4; ++dx) {
                    const uint32_t c =
                        colours[indices[static_cast<std::size_t>((y * 4 + dy) * width + x * 4 + dx)]];
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
            }
            out[static_cast<std::size_t>(y * kThumbnailWidth + x)] =
                (r / 16) << 16 | (g / 16) << 8 | (b / 16);
        }
    }
    return out;
}

// While the layer shows its own picture, the game's is put back for the moment a state is taken.
class GamePictureBack {
  public:
    explicit GamePictureBack(Engine& engine) : engine_(engine) { Swap(); }
    ~GamePictureBack() { Swap(); }
    GamePictureBack(const GamePictureBack&) = delete;
    GamePictureBack& operator=(const GamePictureBack&) = delete;

  private:
    void Swap() {
        std::vector<uint8_t>& kept = engine_.player.keptPicture;
        auto& surface = engine_.screen.displaySurface;
        if (kept.empty() || !surface || surface->pixels.size() < kept.size()) return;
        std::swap_ranges(kept.begin(), kept.end(), surface->pixels.begin());
    }
    Engine& engine_;
};

// The first words of the page shown: the start of the last page the history has.
std::string FirstWords(const Engine& engine) {
    std::string words;
    if (engine.player.history.empty()) return words;
    for (const HistoryLine& line : engine.player.history.back().lines) {
        if (!words.empty()) words += ' ';
        words += line.text;
        if (words.size() >= kFirstWordsSize) break;
    }
    // Cut on a character's boundary, leaving room for the field's zero.
    std::size_t cut = 0;
    while (cut < words.size()) {
        const auto b = static_cast<uint8_t>(words[cut]);
        const std::size_t n = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) ? 2 : 1;
        if (cut + n > kFirstWordsSize - 1) break;
        cut += n;
    }
    words.resize(std::min(cut, words.size()));
    return words;
}

void ForgetMomentsAfter(PlayerState& player, std::size_t keep) {
    while (player.moments.size() > keep) {
        player.momentBytes -= player.moments.back().size();
        player.moments.pop_back();
    }
}

void KeepMoment(Engine& engine) {
    PlayerState& player = engine.player;
    std::vector<uint8_t>& raw = player.scratch;
    if (!TakeSnapshot(engine, raw) || raw.size() > kMaxSnapshotSize) return;
    std::vector<uint8_t> moment = CompressMoment(raw);
    if (moment.empty()) return;
    if (!player.moments.empty()) ForgetMomentsAfter(player, player.at + 1);
    player.momentBytes += moment.size();
    player.moments.push_back(std::move(moment));
    // The oldest go first, once there are more than the least kept and they take more than their room.
    while (player.moments.size() > 1 &&
           ((player.moments.size() > player.minMoments && player.momentBytes > player.rewindBytes) ||
            player.momentBytes > player.maxRewindBytes)) {
        player.momentBytes -= player.moments.front().size();
        player.moments.pop_front();
    }
    player.at = player.moments.size() - 1;
}

void NoteWait(Engine& engine, uint8_t kind) {
    PlayerState& player = engine.player;
    player.inWait = true;
    player.waitKind = kind;
    player.waitTextStart = engine.text.textStart;
    player.waitPosition = kind == kWaitText ? PositionInText(engine) : 0;
    player.autoStartMs = engine.platform.GetTickCount();
}

fs::path ReadMarksFile(const Engine& engine) {
    return Below({"tavro", "read", SafeName(engine.config.gameId)});
}

void LoadReadMarks(Engine& engine) {
    PlayerState& player = engine.player;
    if (player.readMarksLoaded) return;
    player.readMarksLoaded = true;
    auto bytes = host::ReadWholeFile(ReadMarksFile(engine), kMaxReadMarksFile);
    if (!bytes) return;
    uint64_t value = 0;
    int digits = 0;
    for (uint8_t c : *bytes) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v >= 0 && digits < 16) {
            value = value << 4 | static_cast<uint64_t>(v);
            ++digits;
            continue;
        }
        if (digits == 16) player.readMarks.insert(value);
        value = 0;
        digits = 0;
    }
    if (digits == 16) player.readMarks.insert(value);
}

bool PageRead(Engine& engine, uint16_t textStart, uint16_t waitPosition) {
    LoadReadMarks(engine);
    return engine.player.readMarks.count(ReadMark(engine, textStart, waitPosition)) != 0;
}

void ModeEvent(Engine& engine, std::string_view name, bool on) {
    engine.platform.trace().Event("mode").Utf8("name", name).Bool("on", on);
    UpdateModeBadge(engine);
}

// After a moment was put back: the layer is at that moment's wait, if it is one.
void ArriveAtMoment(Engine& engine) {
    PlayerState& player = engine.player;
    player.inWait = false;
    if (const uint8_t kind = PlayerWaitKind(engine); kind != kWaitNone) NoteWait(engine, kind);
    // No press of the keys and buttons the game asks made before the moment counts after it.
    PollInput(engine);
}

bool RestoreMoment(Engine& engine, std::size_t index) {
    auto raw = UncompressMoment(engine.player.moments[index]);
    std::string why;
    if (!raw || !RestoreSnapshot(engine, *raw, why)) return false;
    engine.player.at = index;
    ArriveAtMoment(engine);
    return true;
}

// The sound keys F5-F10 are the window's own and never reach the game; a timeline's are passed over the
// same way.
bool IsSoundKey(uint32_t key) {
    return key >= p::VK_F1 + 4 && key <= p::VK_F1 + 9;
}

// V, but not while the name entry's edit control takes it as a letter.
bool IsSpeechKey(const Engine& engine, const p::Message& message) {
    return message.wParam == 'V' && engine.platform.ClassName(engine.platform.GetFocus()) != "edit";
}

bool IsLayerKey(uint32_t key) {
    return key == p::VK_F1 || key == p::VK_F2 || key == p::VK_F3 || key == p::VK_F4 || key == p::VK_F11 ||
           key == p::VK_F12 || key == p::VK_TAB || key == p::VK_PRIOR || key == p::VK_NEXT || IsSoundKey(key);
}

void LayerKey(Engine& engine, uint32_t key) {
    PlayerState& player = engine.player;
    const bool shift = engine.player.shiftDown;
    if (key == p::VK_F1) OpenMenu(engine);
    if (key == p::VK_F2) OpenHistory(engine);
    if (key == p::VK_F3) shift ? OpenStateBrowser(engine, true) : static_cast<void>(SaveState(engine, 0));
    if (key == p::VK_F4) shift ? OpenStateBrowser(engine, false) : static_cast<void>(LoadState(engine, 0));
    if (key == p::VK_PRIOR) Rewind(engine);
    if (key == p::VK_NEXT) Forward(engine);
    if (key == p::VK_TAB) SetSkip(engine, !player.skip);
    if (key == p::VK_F11) SetAutoAdvance(engine, !player.autoAdvance);
    if (key == p::VK_F12) TakeScreenshot(engine);
}

}  // namespace

std::string StateFileName(int slot) {
    if (slot == 0) return "quick.state";
    char name[32];
    std::snprintf(name, sizeof(name), "slot%02d.state", slot);
    return name;
}

uint64_t GameFolderIdentity(Engine& engine) {
    PlayerState& player = engine.player;
    if (player.folderIdentity) return *player.folderIdentity;
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    bool any = false;
    for (int digit = 0; digit < 10; ++digit) {
        const auto name =
            archive::ArchiveFileName(engine.config.indexName, digit, archive::ArchiveFile::kIndex);
        if (!name) break;
        auto file = engine.platform.OpenRead(*name);
        if (!file) continue;
        std::vector<uint8_t> bytes(1 << 16);
        while (auto n = file->Read(bytes.data(), bytes.size())) {
            if (*n == 0) break;
            for (std::size_t i = 0; i < *n; ++i) mix(bytes[i]);
            any = true;
        }
        mix(static_cast<uint8_t>(digit));
    }
    // A game of loose files only is known by its folder.
    if (!any) {
        std::error_code ec;
        for (char c : fs::current_path(ec).string()) mix(static_cast<uint8_t>(c));
    }
    player.folderIdentity = h;
    return h;
}

bool SaveState(Engine& engine, int slot) {
    const std::vector<std::string> names = StateNames(engine, slot);
    const fs::path file = Below(names);
    std::vector<uint8_t> raw;
    {
        GamePictureBack back(engine);
        TakeSnapshot(engine, raw);
    }
    if (raw.empty() || raw.size() > kMaxSnapshotSize) {
        Refuse(engine, slot, file,
               "cannot save the state " + file.string() + ": the game has no moment to keep yet",
               "Cannot save " + file.filename().string() + ": the game has not started yet");
        return false;
    }
    StateHeader header;
    header.engineVersion = kVersion;
    header.gameId = engine.config.gameId;
    header.folderIdentity = GameFolderIdentity(engine);
    header.savedAt =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    header.firstWords = FirstWords(engine);
    header.thumbnail = Thumbnail(engine);
    const std::vector<uint8_t> bytes = EncodeStateFile(header, raw);
    const host::BelowStatus status =
        bytes.empty() ? host::BelowStatus::kWriteFailed : WriteBelowDataHome(names, bytes);
    if (status != host::BelowStatus::kDone) {
        Refuse(
            engine, slot, file, "cannot save the state " + file.string() + ": " + WriteFailure(status, file),
            "Cannot save " + file.filename().string() + " (its folder cannot be written; see the terminal)");
        return false;
    }
    StateEvent(engine, "save", slot, file);
    return true;
}

bool LoadState(Engine& engine, int slot) {
    const fs::path file = Below(StateNames(engine, slot));
    const auto refuse = [&](const std::string& why) {
        Refuse(engine, slot, file,
               "the state " + file.string() + " " + why + "; the game goes on where it is",
               "Not loaded: " + file.filename().string() + " " + why);
        return false;
    };
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return refuse(slot == 0 ? "is not there: save one first (F3)"
                                : "is not there: save one first (Shift+F3)");
    auto bytes = host::ReadWholeFile(file, MaxStateFileSize());
    if (!bytes) return refuse("cannot be read, or is far too large to be a state file");
    std::string why;
    auto state = DecodeStateFile(*bytes, true, why);
    if (!state) return refuse(why);
    if (state->header.gameId != engine.config.gameId)
        return refuse("is of another game (" + state->header.gameId + ", and this is " +
                      engine.config.gameId + ")");
    if (state->header.folderIdentity != GameFolderIdentity(engine))
        return refuse("is of another copy or another version of this game's files");
    if (!RestoreSnapshot(engine, state->moment, why)) return refuse("is damaged (" + why + ")");
    StateEvent(engine, "load", slot, file);
    // The moments of the rewind belong to the run the state left.
    PlayerState& player = engine.player;
    player.moments.clear();
    player.momentBytes = 0;
    player.at = 0;
    ArriveAtMoment(engine);
    if (player.inWait) KeepMoment(engine);
    return true;
}

bool DeleteState(Engine& engine, int slot) {
    const fs::path file = Below(StateNames(engine, slot));
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (!fs::is_regular_file(status)) return false;
    if (!fs::remove(file, ec)) {
        engine.platform.ReportError("cannot delete the state " + file.string() + ": " + ec.message());
        return false;
    }
    StateEvent(engine, "delete", slot, file);
    return true;
}

std::optional<SlotSummary> ReadSlotSummary(Engine& engine, int slot, std::string& why) {
    const fs::path file = Below(StateNames(engine, slot));
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        why = "empty";
        return std::nullopt;
    }
    auto bytes = host::ReadWholeFile(file, MaxStateFileSize());
    if (!bytes) {
        why = "cannot be read";
        return std::nullopt;
    }
    auto state = DecodeStateFile(*bytes, false, why);
    if (!state) return std::nullopt;
    if (state->header.gameId != engine.config.gameId ||
        state->header.folderIdentity != GameFolderIdentity(engine)) {
        why = "of another game";
        return std::nullopt;
    }
    return SlotSummary{state->header.savedAt, state->header.firstWords, std::move(state->header.thumbnail)};
}

bool Rewind(Engine& engine) {
    PlayerState& player = engine.player;
    if (player.moments.empty()) return false;
    // At a wait the moment before it; between waits, the wait last passed.
    std::size_t target = player.at;
    if (player.inWait) {
        if (player.at == 0) return false;
        target = player.at - 1;
    }
    if (!RestoreMoment(engine, target)) return false;
    StateEvent(engine, "rewind");
    return true;
}

bool Forward(Engine& engine) {
    PlayerState& player = engine.player;
    if (!player.inWait || player.at + 1 >= player.moments.size()) return false;
    if (!RestoreMoment(engine, player.at + 1)) return false;
    StateEvent(engine, "forward");
    return true;
}

void SetSkip(Engine& engine, bool on) {
    if (engine.player.skip == on) return;
    engine.player.skip = on;
    ModeEvent(engine, "skip", on);
}

void SetAutoAdvance(Engine& engine, bool on) {
    if (engine.player.autoAdvance == on) return;
    engine.player.autoAdvance = on;
    engine.player.autoStartMs = engine.platform.GetTickCount();
    ModeEvent(engine, "auto", on);
}

// Whether the message is input, which a view of the layer takes.
bool IsInput(uint32_t message) {
    switch (message) {
        case p::WM_KEYDOWN:
        case p::WM_KEYUP:
        case p::WM_CHAR:
        case p::WM_MOUSEMOVE:
        case p::WM_LBUTTONDOWN:
        case p::WM_LBUTTONUP:
        case p::WM_RBUTTONDOWN:
        case p::WM_RBUTTONUP:
        case p::WM_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
}

bool PlayerMessage(Engine& engine, const p::Message& message) {
    PlayerState& player = engine.player;
    if ((message.message == p::WM_KEYDOWN || message.message == p::WM_KEYUP) && message.wParam == p::VK_SHIFT)
        player.shiftDown = message.message == p::WM_KEYDOWN;
    if (player.view != kViewNone) {
        if (!IsInput(message.message)) return false;
        if (player.view == kViewHistory) {
            HistoryMessage(engine, message);
        } else if (player.view >= kViewMenu) {
            MenuMessage(engine, message);
        } else {
            StateBrowserMessage(engine, message);
        }
        // What closed the view is not for the game.
        if (player.view == kViewNone) PollInput(engine);
        return true;
    }
    switch (message.message) {
        case p::WM_KEYDOWN:
            if (IsSpeechKey(engine, message)) {
                if (!(message.lParam & (1 << 30))) SetSpeech(engine, !player.speech);
                return true;
            }
            if (!IsLayerKey(message.wParam)) return false;
            // Held down, a key repeats only the rewind and the forward.
            if ((message.lParam & (1 << 30)) && message.wParam != p::VK_PRIOR && message.wParam != p::VK_NEXT)
                return true;
            LayerKey(engine, message.wParam);
            return true;
        case p::WM_KEYUP:
            return IsLayerKey(message.wParam) || IsSpeechKey(engine, message);
        case p::WM_MOUSEWHEEL: {
            const auto delta = static_cast<int16_t>(message.wParam >> 16);
            if (delta > 0) Rewind(engine);
            if (delta < 0) Forward(engine);
            return true;
        }
        default:
            return false;
    }
}

void PlayerAtRest(Engine& engine) {
    PlayerState& player = engine.player;
    if (player.noticeShown &&
        static_cast<int32_t>(engine.platform.GetTickCount() - player.noticeUntilMs) >= 0) {
        player.noticeShown = false;
        engine.platform.SetBadge(engine.shell.mainWindow, kNoticeBadge, {}, {});
    }
    SpeakChoiceUnderPointer(engine);
    if (!player.inWait) {
        const uint8_t kind = PlayerWaitKind(engine);
        if (kind != kWaitNone) {
            NoteWait(engine, kind);
            KeepMoment(engine);
            if (kind == kWaitText)
                SpeakText(engine, RecordHistoryPage(engine, player.waitTextStart, player.waitPosition));
        } else if (player.skip && engine.script.textPhase == 1) {
            // Text read before is typed at once; unread text ends the skipping.
            if (PageRead(engine, engine.text.textStart, NextWaitPosition(engine))) {
                engine.shell.ticks.textTicks = 1000;
            } else {
                SetSkip(engine, false);
            }
        }
        if (!player.inWait) return;
    }
    if (player.waitKind != kWaitText) {
        SetSkip(engine, false);
        return;
    }
    if (player.skip) {
        if (PageRead(engine, player.waitTextStart, player.waitPosition)) {
            engine.shell.buttonState = 2;
            return;
        }
        SetSkip(engine, false);
    }
    if (player.autoAdvance) {
        const uint32_t length = static_cast<uint32_t>(player.waitPosition - player.waitTextStart);
        if (engine.platform.GetTickCount() - player.autoStartMs >=
            static_cast<uint32_t>(engine.platform.playerSettings().autoAdvanceDelayMs) +
                kAutoPerByteMs * length)
            engine.shell.buttonState = 2;
    }
}

void PlayerAfterChange(Engine& engine) {
    PlayerState& player = engine.player;
    if (PlayerWaitKind(engine) == player.waitKind &&
        (player.waitKind != kWaitText || PositionInText(engine) == player.waitPosition))
        return;
    player.inWait = false;
    // The player went on from an earlier moment: the later ones are no longer ahead.
    if (!player.moments.empty()) ForgetMomentsAfter(player, player.at + 1);
    if (player.waitKind == kWaitText) {
        StopSpeaking(engine);
        HistoryPageEnded(engine, player.waitPosition);
        LoadReadMarks(engine);
        if (player.readMarks.insert(ReadMark(engine, player.waitTextStart, player.waitPosition)).second)
            player.readMarksChanged = true;
    }
    player.waitKind = kWaitNone;
}

PadConnection::PadConnection(Engine& engine) : engine_(engine) {
    engine.platform.SetPadViewSource([&engine] {
        p::Platform::PadView view;
        view.arrowKeys = engine.player.view != kViewNone;
        if (!view.arrowKeys && engine.script.textPhase == 0) view.targets = AreaCentres(engine);
        return view;
    });
}

PadConnection::~PadConnection() {
    engine_.platform.SetPadViewSource({});
}

void PlayerShutdown(Engine& engine) {
    PlayerState& player = engine.player;
    if (!player.readMarksChanged) return;
    std::string text;
    text.reserve(player.readMarks.size() * 17);
    char line[20];
    for (uint64_t mark : player.readMarks) {
        std::snprintf(line, sizeof(line), "%016llx\n", static_cast<unsigned long long>(mark));
        text += line;
    }
    const std::vector<std::string> names = {"tavro", "read", SafeName(engine.config.gameId)};
    const auto status =
        WriteBelowDataHome(names, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (status != host::BelowStatus::kDone) {
        engine.platform.ReportError("cannot keep the marks of the text read in " +
                                    ReadMarksFile(engine).string() + ": " +
                                    WriteFailure(status, ReadMarksFile(engine)));
        return;
    }
    player.readMarksChanged = false;
}

}  // namespace tavro

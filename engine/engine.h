#pragma once

// The engine's state: a few plain structs, one per subsystem, owned by one Engine. There are no other
// globals, so a test can make a fresh engine. Also what every subsystem needs of the engine as a whole:
// the caption of its boxes, the names of its configuration file, the one fatal-error report, and the two
// input polls of the main window.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/archive_state.h"
#include "engine/graphics/screen_state.h"
#include "engine/player/player_state.h"
#include "engine/script/script_state.h"
#include "engine/sound/sound_state.h"
#include "engine/state/name_entry_state.h"
#include "engine/text/text_state.h"
#include "platform/platform.h"

namespace tavro {

class DebugHook;

// The caption of every box of the engine.
inline constexpr char kCaption[] = "TAVRO";
// The game configuration file in the Windows directory, and its engine section.
inline constexpr char kConfigFile[] = "VELE.INI";
inline constexpr char kEngineSection[] = "TAVRO";

// Kinds of game, from the third letter of the game ID.
inline constexpr uint8_t kGameKindNone = 0;
inline constexpr uint8_t kGameKindVel = 4;
inline constexpr uint8_t kGameKindKwo = 5;
inline constexpr uint8_t kGameKindI = 99;

// The Nazo value that turns the developer keys on. A normal installation never writes Nazo, so the
// keys stay off for players.
inline constexpr uint8_t kNazoDeveloperValue = 7;

// What the configuration file says, as read at start-up.
struct Config {
    std::string gameId;  // at most 15 characters
    uint8_t gameKind = kGameKindNone;
    std::string iconName = "MYICON1";
    std::string title;     // at most 63 bytes
    uint8_t moji = 0;      // 0 Japanese, 1 English
    std::string faceName;  // at most 29 bytes
    uint8_t angou = 1;
    uint8_t wrap = 0;
    uint8_t nazo = 0;
    uint8_t gamen = 0;
    std::string indexName = "LIB0.LST";  // at most 13 characters
    std::string saveDir = "A:\\9999\\";  // at most 63 bytes
    uint16_t se = 0;
    int auxDevices = 0;
    int midiDevices = 0;
};

// Six counters of 16-ms ticks of active time; each wraps at 16 bits.
struct TickCounters {
    int16_t effectTicks = 0;
    int16_t textTicks = 0;
    int16_t waitTicks = 0;
    int16_t markerTicks = 0;
    int16_t timerTicks = 0;
    int16_t fadeTicks = 0;
};

// The main window rectangle: position of the window (not its client area) and its outer size.
struct MainWindowRect {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
};

struct ShellState {
    bool displayModeSwitch = false;
    uint8_t activeFlag = 0;
    TickCounters ticks;
    uint32_t tickReference = 0;
    MainWindowRect mainRect;
    platform::WindowId mainWindow = 0;
    platform::WindowId cdWindow = 0;
    platform::WindowId editWindow = 0;
    platform::WindowId backdropWindow = 0;
    uint16_t buttonState = 0;  // 0 nothing, 1 cancel, 2 confirm
    // A press that no script step has seen yet, and its release, held back until a step has: a click whose
    // press and release both arrive between two steps still counts.
    bool pressUnseen = false;
    bool releaseHeld = false;
    uint8_t screenshotTaken = 0;
    // The run ended, or will end, on a failure the player was told about (a fatal error, a start-up that
    // could not go on, a box that could not be shown): the program's status says so.
    bool failed = false;
};

// The three blocks allocated at start-up.
inline constexpr std::size_t kPageBlockSize = 768000;
inline constexpr std::size_t kFrameTileBlockSize = 18432;
inline constexpr std::size_t kWorkBlockSize = 37024;
inline constexpr std::size_t kScriptBuffer1Offset = 0x4000;
inline constexpr std::size_t kScriptAreaSize = 0x8000;
inline constexpr std::size_t kStringSlotsOffset = 0x8000;
inline constexpr std::size_t kTextLogOffset = 0x8FA0;

struct MemoryBlocks {
    std::vector<uint8_t> pageBlock;
    std::vector<uint8_t> frameTileBlock;
    std::vector<uint8_t> workBlock;
    bool allocated() const { return !workBlock.empty(); }
};

class Engine {
  public:
    Engine(platform::Platform& platform, bool displayModeSwitch);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    platform::Platform& platform;
    Config config;
    ShellState shell;
    MemoryBlocks blocks;
    ScriptState script;
    ScreenState screen;
    TextState text;
    SelectionState selection;
    NameEntryState nameEntry;
    ArchiveState archive;
    SoundState sound;
    PlayerState player;
    // The script debugger, while one is attached (tavro --debug-adapter); null in a player's run. The
    // debugger's reading thread attaches it again when the editor asks something.
    std::atomic<DebugHook*> debugger{nullptr};
};

// Shows the text in a box (and on stderr), releases the pointer and asks the engine to end at the next pass.
// Returns; the caller abandons what it was doing. `detail` (UTF-8: a host path, a reason) goes only to
// the stderr line, after the text; the box shows the text alone.
void FatalErrMsg(Engine& engine, std::string_view text, std::string_view detail = {});

// The keyboard and mouse now: 2 for a confirm key or the left button, 1 for a cancel key or the right one
// (the later group wins), 0 for nothing; every key's pressed-since flag is taken.
uint16_t PollInput(Engine& engine);
// The developer's screenshot key, asked during the button waits.
void SaveScreenKey(Engine& engine);
// The main window's rectangle for the windowed or the full-screen picture (not yet applied).
void SizeMainWindow(Engine& engine, bool fullScreen);

}  // namespace tavro

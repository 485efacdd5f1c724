#pragma once

// What the engine sees of the machine: windows and their messages, input state, the palette display and
// the 8-bit surface, the clock, message boxes, program starts, profile files and data files. The window
// system and the display model are kept here, the same for every back end; a back end supplies the
// events, the clock, the boxes and what the player finally sees.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/host/files.h"
#include "platform/host/profile.h"
#include "platform/sound/audio_output.h"
#include "platform/sound/mci.h"
#include "platform/sound/player_settings.h"
#include "platform/trace.h"
#include "platform/types.h"

namespace tavro::platform {

struct Options {
    std::optional<std::filesystem::path> windir;
    bool headless = false;
    uint32_t passMicroseconds = 1000;
    std::string inputFile;
    std::vector<std::string> answers;
    std::string traceFile;
    std::optional<uint32_t> untilMs;
    std::string dumpScreen;
    std::string dumpVars;
    // What the player may set.
    int scale = 0;  // 0: chosen from the screen size
    bool fullscreen = false;
    bool noPalette = false;  // show the display as one without a hardware palette
    bool aspect = false;     // show the picture at 4:3, each pixel 1.2 times as tall as wide
    std::string soundFont;
    std::string cdDir;
    // Say on stderr what the run found and chose (the CD's tracks).
    bool verbose = false;
    std::string font;
    // The player's settings file; empty: the one in the configuration folder (player_settings.h).
    std::string settingsFile;
    // For tests: the free memory the machine reports.
    std::optional<uint64_t> freeMemory;
    // For tests and benchmarks of the window back end: SDL's drivers that show nothing (dummy, offscreen)
    // are taken, with or without a display. The program never sets it: without a display it refuses.
    bool allowInvisibleDisplay = false;
};

struct WindowDesc {
    std::string className;
    std::string title;  // system code page
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    WindowId parent = 0;
    int32_t childId = 0;
};

using WindowProc = std::function<int32_t(WindowId, uint32_t, uint32_t, int32_t)>;

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// A colour-table entry of a surface: blue, green, red, 0.
struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    bool operator==(const RgbQuad&) const = default;
};

// What a window shows, kept apart from the window so that it can be written after the window is gone.
struct ShownPicture {
    Size size;
    std::vector<uint8_t> indices;         // top row first, size.width bytes a row
    std::array<uint32_t, 256> colours{};  // 0x00RRGGBB as each index shows
};

// An 8-bit top-down surface with its own colour table.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::array<RgbQuad, 256> colours{};
};

class Platform {
  public:
    explicit Platform(Options options);
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    const Options& options() const { return options_; }
    Trace& trace() { return trace_; }

    // ---- The player's settings ----
    // Read once at the start, each setting the file gave traced as `setting`.
    const sound::PlayerSettings& playerSettings() const { return settings_; }
    const std::filesystem::path& settingsFile() const { return settingsFile_; }
    // Applied at once, traced, and kept in the settings file; a failure to write it is said on stderr,
    // once a run. A setting that already has that value is only applied again.
    void ChangeSetting(sound::Setting setting, int value);

    // ---- Windows and messages ----
    // Sends the creation message before returning; 0 when the window could not be made.
    WindowId CreateWindow(const WindowDesc& desc, WindowProc proc);
    // Sends the destruction message to the window, then to its children.
    void DestroyWindow(WindowId window);
    bool IsWindow(WindowId window) const;
    void ShowWindow(WindowId window, int showCommand);
    bool IsVisible(WindowId window) const;
    bool IsIconic(WindowId window) const;
    void MoveWindow(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height);
    void SetWindowStyle(WindowId window, uint32_t style);
    uint32_t GetWindowStyle(WindowId window) const;
    void SetWindowText(WindowId window, std::string_view title);
    Rect GetWindowRect(WindowId window) const;  // screen
    Rect GetClientRect(WindowId window) const;  // (0, 0, width, height)
    Point ClientToScreen(WindowId window, Point p) const;
    Point ScreenToClient(WindowId window, Point p) const;
    void BringWindowToTop(WindowId window);
    void SetFocus(WindowId window);
    WindowId GetFocus() const { return focus_; }
    std::string_view ClassName(WindowId window) const;
    // The icon and pointer resources of the window's class, given before the window is shown; empty for a
    // window that does not exist or whose class has none.
    void SetClassImages(WindowId window, std::string_view icon, std::string_view cursor);
    std::string_view WindowIcon(WindowId window) const;
    std::string_view WindowCursor(WindowId window) const;
    // The text of an edit control (class "edit"), which collects typed characters; the title otherwise.
    std::string GetWindowText(WindowId window) const;
    // What an edit control shows: its text (system code page), the caret and the selected bytes
    // [selectionStart, selectionEnd), all on character boundaries. nullopt for any other window.
    struct EditView {
        std::string text;
        std::size_t caret = 0;
        std::size_t selectionStart = 0;
        std::size_t selectionEnd = 0;
    };
    std::optional<EditView> GetEditView(WindowId window) const;
    // The font a window draws its text with (an edit control's), and nullopt until one is given.
    void SetWindowFont(WindowId window, const FontDesc& font);
    std::optional<FontDesc> WindowFont(WindowId window) const;
    WindowId FindWindowByClass(std::string_view className) const;
    // Grows a client rectangle by the frame a window of this style has.
    virtual Rect AdjustWindowRect(Rect client, uint32_t style) const;
    virtual Size ScreenSize() const = 0;

    // Takes the next message without waiting; false when none is there.
    bool PeekMessage(Message& message) { return AdvancePass() && TakeMessage(message); }
    // PeekMessage in two halves, for the main loop, whose passes mostly find nothing: AdvancePass moves
    // the clock on to this pass and brings the events in; false when there is certainly no message, true
    // when TakeMessage should be asked.
    bool AdvancePass() {
        // Taking no message must cost next to nothing, so that immediate commands run at interpreter
        // speed: a pass adds its whole milliseconds to a virtual clock and counts down to the pass where
        // the back end is due to be asked for events.
        // A message that may wait cuts the countdown short, so that this one test covers it too.
        tickCount_ += passTicks_;
        if (--pumpCountdown_ <= 0) [[unlikely]]
            return CountedDown();
        return false;
    }
    // Takes the next message of those that have arrived, or a paint that is due; false when none is there.
    bool TakeMessage(Message& message);
    int32_t DispatchMessage(const Message& message);
    int32_t SendMessage(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam);
    void PostMessage(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam);
    void PostQuitMessage(int32_t code);
    int32_t DefWindowProc(WindowId window, uint32_t message, uint32_t wParam, int32_t lParam);
    void InvalidateRect(WindowId window, const Rect* rect);
    void UpdateWindow(WindowId window);
    // Validates the window and returns the area that needed painting.
    Rect BeginPaint(WindowId window);
    void EndPaint(WindowId window);

    // ---- Input ----
    // Bit 15: the key is down; bit 0: it was pressed since the last question.
    int16_t GetAsyncKeyState(int virtualKey);
    bool IsKeyDown(int virtualKey) const;
    // Bit 15: down; bit 0: toggled on (Caps Lock).
    int16_t GetKeyState(int virtualKey) const;
    Point GetCursorPos() const { return cursor_; }
    void SetCursorPos(int32_t x, int32_t y);
    void ClipCursor(const Rect* rect);
    std::optional<Rect> CursorClip() const { return clip_; }
    // What the player's layer tells the gamepad when the D-pad is pressed: whether one of its own views
    // (menu, history, state browser) takes arrow keys, and the centres (client coordinates of the main
    // window, in reading order) of the areas of an armed choice, which the D-pad jumps between.
    struct PadView {
        bool arrowKeys = false;
        std::vector<Point> targets;
    };
    void SetPadViewSource(std::function<PadView()> source) { padViewSource_ = std::move(source); }
    // While the stick is out of its dead zone the pointer moves on its own: the back end wakes at least
    // this often (ms) then, and never for the pad otherwise.
    bool PadMovesPointer() const { return padVelocity_.x != 0 || padVelocity_.y != 0; }
    static constexpr uint32_t kPadStepMs = 16;
    // While a window holds the mouse capture, the buttons and the pointer's moves go to it wherever the
    // pointer is. Returns the window that held it before (0 for none); a window that does not exist
    // takes nothing. The capture ends with ReleaseCapture or when its window goes.
    WindowId SetCapture(WindowId window);
    void ReleaseCapture();
    WindowId GetCapture() const { return capture_; }

    // ---- Palette display and surfaces ----
    bool HasPaletteDevice() const { return !options_.noPalette; }
    PaletteId CreatePalette(std::span<const PaletteEntry> entries);
    void DeletePalette(PaletteId palette);
    // Sets entries of a palette; entries marked for animation change on the screen at once when the
    // palette is the realized one.
    void AnimatePalette(PaletteId palette, int first, std::span<const PaletteEntry> entries);
    // Realizes the palette as the foreground palette; returns how many system entries changed.
    int RealizePalette(PaletteId palette);
    void GetSystemPaletteEntries(int first, int count, PaletteEntry* out) const;
    std::unique_ptr<Surface> CreateSurface(int32_t width, int32_t height, std::span<const RgbQuad> colours);
    void SetSurfaceColours(Surface& surface, int first, std::span<const RgbQuad> colours);
    // Copies a rectangle of the surface into what the window shows.
    void BlitSurface(WindowId window, const Surface& surface, Rect source, Point destination);
    // What a window shows now, as 0x00RRGGBB per pixel of its client area.
    std::vector<uint32_t> ShownPixels(WindowId window, Size* size = nullptr) const;
    // Brings `rgb` (a picture of the window's client size, 0x00RRGGBB) up to date with what the window
    // shows, converting only what changed since the last call (everything when `all` is set or the size
    // changed). Returns the rectangle that changed; empty when nothing did.
    Rect TakeShownPixels(WindowId window, std::vector<uint32_t>& rgb, Size* size, bool all = false);
    // The indices a window shows and the colour each index shows in.
    std::vector<uint8_t> ShownIndices(WindowId window, Size* size = nullptr) const;
    std::array<uint32_t, 256> ShownColours(WindowId window) const;
    // The size a window's picture is shown at on the player's screen: its client size here and headless,
    // the window's scale and 4:3 view where a back end scales it.
    virtual Size ShownPictureSize(WindowId window) const;
    // A small picture (0x00RRGGBB, where.Width() x where.Height()) that the window shows over what it
    // shows, at `where` of its client area, until it is taken away (an empty picture): the player's layer
    // marks its modes and says what it could not do with them, each badge under its own number. They are
    // no part of the window's indices, so a screen dump leaves them out.
    void SetBadge(WindowId window, int badge, Rect where, std::vector<uint32_t> rgb);

    // ---- Fonts ----
    // The font the description names, resolved to an installed face (--font and TAVRO_FONT override the
    // choice). Never null: with no face at all it draws nothing, after one line on stderr.
    std::unique_ptr<Font> CreateFont(const FontDesc& desc);

    // ---- Clock ----
    // The system's millisecond count as of the latest pass.
    uint32_t GetTickCount() const { return tickCount_; }
    // Called when a step changed nothing: the back end may sleep until the tick count reaches wakeTick or an
    // event arrives.
    virtual void Idle(uint32_t wakeTick) = 0;

    // ---- Boxes, programs, machine ----
    // The button chosen (IDOK, ...), or kMessageBoxNotShown when no box could be shown at all.
    int MessageBox(std::string_view text, std::string_view caption, uint32_t flags);
    int WinExec(std::string_view commandLine, int showCommand);
    // Why WinExec could not start the program the command line names, for the player (system code page
    // text): which program was looked for and where.
    std::string ProgramNotStartedText(std::string_view commandLine) const;
    void OutputDebugString(std::string_view text);
    uint64_t FreeMemory() const;
    // Brings the window of the copy of the engine that runs as `process` to the front and gives it the
    // focus; false when the back end has no such window to show (or no desktop to ask).
    virtual bool ShowRunningCopy(long process);

    // ---- Sound ----
    // The media control interface's command texts (platform/sound/mci.h): returns 0 or the system's error
    // number, and `reply` (when given) gets a status query's answer. A play with "notify" ends in
    // MM_MCINOTIFY to `callback`. Each text is traced as `mci`.
    uint32_t MciSendString(std::string_view command, std::string* reply, WindowId callback);
    // The simple wave player: with SND_ASYNC, starts the wave file (relative to the current directory,
    // found without regard to case) and returns at once, repeating it with SND_LOOP; a new wave replaces
    // the one that plays. With no file, stops the wave that plays. Traced as `wave`. False when the file
    // is not there (one line on stderr the first time).
    bool PlaySound(std::optional<std::string_view> file, uint32_t flags);
    // Devices whose volume the engine sets: one auxiliary device, the CD's audio, and one MIDI output, the
    // synthesizer. Their volumes (low word left, high word right, 0xFFFF full) are gains of the engine's
    // own mixer, never the desktop's volume.
    virtual int AuxDeviceCount() const { return 1; }
    virtual int MidiOutDeviceCount() const { return 1; }
    void AuxSetVolume(int device, uint32_t volume);
    void MidiOutSetVolume(int device, uint32_t volume);
    // What plays the sound.
    sound::AudioOutput& audio() { return *audio_; }

    // ---- Speech ----
    // Reads the text (system code page) aloud in the language ("ja", "en"), cutting short what was being
    // said; traced as `speak`. Returns at once: a back end that speaks does it off the main loop.
    void Speak(std::string_view text, std::string_view language);
    // Stops what is being said.
    void StopSpeaking() { CancelSpeech(); }

    // ---- Profile files in the Windows directory ----
    const std::filesystem::path& WindowsDirectory() const { return windir_; }
    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue, std::size_t bufferSize,
                                        std::string_view file);
    int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                                 std::string_view file);
    bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                                   std::optional<std::string_view> value, std::string_view file);
    // Several keys in one replacement of the file: a reader, or a program killed while it writes, sees
    // either none of them or all. Each is traced as a write of its own.
    struct ProfileWrite {
        std::string_view section;
        std::string_view key;
        std::string_view value;
    };
    bool WritePrivateProfileStrings(std::span<const ProfileWrite> writes, std::string_view file);
    // Where a profile file named without a directory lives (found without regard to case).
    std::filesystem::path ProfilePath(std::string_view file) const;

    // ---- Data files, relative to the current directory ----
    std::filesystem::path MapPath(std::string_view windowsPath) const;
    std::optional<host::File> OpenRead(std::string_view windowsPath) const;
    // Removes what writes killed half-way left behind: the program's own temporary files in the Windows
    // directory, the current (game) directory, the font cache and the player's settings folder, and in
    // the directory named (relative to the current one) and the folders in it.
    void RemoveLeftoverTemporaryFiles(std::string_view windowsDirectory);
    // One line on stderr for the player (system code page text, shown as UTF-8), with `detail` (UTF-8
    // already) after it in parentheses when there is one.
    void ReportError(std::string_view text, std::string_view detail = {});

    // ---- Run ----
    // Called once the program's own work is over: writes what the options ask for at exit (the shown
    // picture for --dump-screen, the exit trace).
    virtual void Finish(int exitCode);
    // The main window's picture, or the last one it showed when it is gone.
    ShownPicture MainPicture() const;
    // Writes MainPicture as .bmp or .png; a line on stderr when it cannot.
    void DumpMainPicture(const std::string& file) const;

  protected:
    // A back end's events enter here.
    void KeyEvent(int virtualKey, bool down);
    void ButtonEvent(bool left, bool down);
    void SetKeyToggle(int virtualKey, bool on);
    // A typed character (system code page bytes) for the focused window.
    void CharEvent(std::string_view cp932);
    void MouseMoveEvent(Point screen);
    // The wheel turned by `notches` (positive away from the player): to the focused window, as a wheel
    // message of 120 a notch.
    void WheelEvent(int notches) {
        if (!focus_) return;
        const auto delta = static_cast<uint16_t>(static_cast<int16_t>(notches * 120));
        PostMessage(focus_, WM_MOUSEWHEEL, uint32_t{delta} << 16, 0);
    }
    void ActivateApp(bool active);
    bool AppActive() const { return appActive_; }
    // A gamepad's buttons and left stick, from either back end; each becomes what the keyboard or the
    // mouse would do (see gamepad.cpp). PadGone lets go of all a vanished pad held.
    void PadButtonEvent(PadButton button, bool down);
    void PadAxisEvent(PadAxis axis, int16_t value);
    void PadGone();
    // Moves the pointer by the stick for the time since the last step; the back end calls it at each pump.
    void PadStep();

    // Moves the back end's pending events into the queue and brings the tick count up to date. Called by
    // PeekMessage when the countdown set with SetPumpCountdown runs out, or, with a virtual clock, when the
    // clock reaches the time set with SetNextPump.
    virtual void PumpEvents() = 0;
    void SetPumpCountdown(int32_t passes);
    // A virtual clock that advances by passUs microseconds at every pass (0: the back end's own clock).
    void UseVirtualClock(uint32_t passUs);
    // The first virtual time at which PumpEvents is due; it runs at the first pass whose clock reaches it.
    void SetNextPump(uint64_t virtualUs);
    // The virtual clock as of the latest pass.
    uint64_t VirtualMicroseconds() const {
        return virtualUs_ +
               static_cast<uint64_t>(static_cast<int64_t>(syncCountdown_) - pumpCountdown_) * virtualPassUs_;
    }
    void SetTickCount(uint32_t ms) { tickCount_ = ms; }
    virtual int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) = 0;
    virtual int StartProgram(std::string_view commandLine, int showCommand);
    // Notices for the back end.
    virtual void OnWindowChanged(WindowId) {}
    virtual void OnShownPixelsChanged(WindowId) {}
    // The window is about to go; what it shows can still be read.
    virtual void OnCursorMoved(Point) {}
    virtual void OnCursorClip(const std::optional<Rect>&) {}
    virtual void OnCaptureChanged(WindowId) {}
    // A play has started: the time of the next sound notice may have changed.
    virtual void OnSoundScheduled() {}
    // What speaks (UTF-8 text); the headless back end only traces.
    virtual void SayText(std::string_view, std::string_view) {}
    virtual void CancelSpeech() {}

    // Sound: the back end's player replaces the simulated one (before any sound command).
    void UseAudioOutput(std::unique_ptr<sound::AudioOutput> output);
    // Posts the notices of plays that have ended by now.
    void PollSound();
    // The tick count of the next notice, when the player knows it beforehand.
    std::optional<uint32_t> NextSoundEventMs() const;
    // While a modal box is open, as the system's own box loop did: the ends of plays are found and their
    // notices go to their windows at once, so that music and CD tracks go on repeating under the box.
    // True while something plays, whose end the box should come back for.
    bool DeliverSoundNotices();

    // The static colours of a 256-colour display: entries 0-9 and 246-255.
    static const std::array<PaletteEntry, 20>& StaticColours();

    // The back end applies the settings it has a part in (the volumes to its mixer).
    virtual void OnSettingsChanged() {}

    Options options_;
    Trace trace_;
    std::filesystem::path settingsFile_;
    sound::PlayerSettings settings_;
    bool settingsFileDamaged_ = false;
    bool settingsWriteFailed_ = false;

  private:
    class NoticeSink : public sound::MciNoticeSink {
      public:
        explicit NoticeSink(Platform& platform) : platform_(platform) {}
        void PostNotice(WindowId window, uint32_t status, uint32_t deviceId) override;
        void WithdrawNotices(uint32_t deviceId) override;

      private:
        Platform& platform_;
    };
    void MakeMci();

    struct Window {
        WindowId id = 0;
        WindowDesc desc;
        WindowProc proc;
        bool visible = false;
        bool iconic = false;
        bool invalid = false;
        Rect invalidRect;
        std::vector<uint8_t> shown;  // client-sized indices
        Size shownSize;
        std::array<RgbQuad, 256> shownColours{};  // the surface colours at the last copy
        // What changed in what the window shows since TakeShownPixels last looked.
        Rect shownChange;
        bool shownChangedAll = true;
        // The 0x00RRGGBB colour of each index as TakeShownPixels last converted, made again only after
        // the colours the window shows changed.
        std::array<uint32_t, 256> rgbOfIndex{};
        bool rgbOfIndexStale = true;
        // An edit control's text is its title; the caret, the other end of the selection and the lead
        // byte of a double-byte character whose second byte has not come yet.
        std::size_t caret = 0;
        std::size_t anchor = 0;
        std::optional<uint8_t> pendingLead;
        std::optional<FontDesc> font;
        std::string icon;
        std::string cursor;
        struct Badge {
            Rect at;
            std::vector<uint32_t> rgb;
        };
        std::map<int, Badge> badges;
    };
    struct LogicalPalette {
        std::vector<PaletteEntry> entries;
    };

    // The countdown of passes ran out: the virtual clock is brought up to date, and the back end pumps
    // when it is due. Returns whether a message may wait.
    bool CountedDown();
    // Notes that a message may wait and makes the next pass look.
    void MessageMayWait();
    // While a message may wait, the passes the countdown still had beyond the next are set aside.
    void SetAsideForMessages();
    // Sets the countdown to the pass at which the virtual clock reaches nextPumpUs_.
    void CountToNextPump();
    void EditChar(Window& w, uint8_t byte);
    void EditKey(Window& w, uint32_t virtualKey);
    Window* Find(WindowId window);
    const Window* Find(WindowId window) const;
    // Puts the window's badges over its RGB picture, within `area`.
    void DrawBadge(const Window& w, std::vector<uint32_t>& rgb, Rect area) const;
    void MarkAnimated(int first, int count);
    // Every window's picture shows other colours: tells the back end and marks all of it changed.
    void ShownColoursChanged();

    const host::ProfileDocument* Profile(std::string_view file);

    std::filesystem::path windir_;
    // Each profile file is parsed once, and again only when it changes on disk.
    host::ProfileCache profiles_;
    std::optional<uint64_t> tooLargeReported_;
    // The last bare profile name found in the Windows directory, kept while the directory is unchanged
    // (the same folder, modification time and change time), so that a lookup lists the folder only after
    // a file came or went.
    struct ProfileName {
        std::string name;
        uint64_t inode = 0;
        int64_t seconds = 0, nanoseconds = 0, changeSeconds = 0, changeNanoseconds = 0;
        std::filesystem::path path;
    };
    mutable std::optional<ProfileName> profileName_;
    std::optional<ShownPicture> lastMainPicture_;
    std::map<WindowId, Window> windows_;
    // The order the windows lie in, bottom first: the order of creation, except that a window brought to
    // the top moves to the end.
    std::vector<WindowId> creationOrder_;
    WindowId nextWindow_ = 1;
    WindowId focus_ = 0;
    WindowId focusBeforeDeactivation_ = 0;
    bool appActive_ = false;
    std::deque<Message> queue_;
    bool deliveringNotices_ = false;
    std::optional<int32_t> quitCode_;
    bool maybeInvalid_ = false;
    // Set whenever a message is posted, the quit asked for or a window marked for painting; cleared by the
    // TakeMessage that finds nothing. While it is set every pass goes through CountedDown.
    bool messageMayWait_ = false;
    uint32_t tickCount_ = 0;
    // What a pass adds to the tick count in line: a virtual clock's pass when it is whole milliseconds,
    // else 0 (a real clock's count is read when the back end pumps; a virtual pass of a fraction of a
    // millisecond goes through CountedDown at every pass).
    uint32_t passTicks_ = 0;
    // Passes until CountedDown.
    int32_t pumpCountdown_ = 1;
    // The virtual clock: virtualUs_ is its time when the countdown was last set, to syncCountdown_; each
    // pass counted down since adds virtualPassUs_.
    uint32_t virtualPassUs_ = 0;
    int32_t syncCountdown_ = 1;
    // Passes of the countdown set aside by SetAsideForMessages, given back at the next pass.
    int32_t setAside_ = 0;
    uint64_t virtualUs_ = 0;
    uint64_t nextPumpUs_ = 0;

    std::array<uint8_t, 256> keyDown_{};
    std::array<uint8_t, 256> keyPressed_{};
    std::array<uint8_t, 256> keyToggled_{};
    Point cursor_;
    std::optional<Rect> clip_;
    std::function<PadView()> padViewSource_;
    std::array<uint8_t, kPadButtonCount> padDown_{};
    std::array<int16_t, 2> padAxes_{};
    // Pixels a second the stick asks for, and what of a pixel is owed since the last step.
    Point padVelocity_;
    double padCarryX_ = 0;
    double padCarryY_ = 0;
    uint32_t padLastStepMs_ = 0;
    void PadMovePointer(Point screen);
    void PadDpad(PadButton button, bool down);
    void PadUpdateVelocity();
    WindowId capture_ = 0;

    std::map<PaletteId, LogicalPalette> palettes_;
    PaletteId nextPalette_ = 1;
    PaletteId realized_ = 0;
    std::array<PaletteEntry, 256> systemPalette_{};

    // The media control stand-in refers to the player and the sink, so it is declared after them.
    std::unique_ptr<sound::AudioOutput> audio_;
    NoticeSink noticeSink_{*this};
    std::unique_ptr<sound::Mci> mci_;
    std::set<std::string> missingWaves_;
};

}  // namespace tavro::platform

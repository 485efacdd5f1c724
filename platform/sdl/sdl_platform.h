#pragma once

// The desktop back end. One SDL window shows the main window (the first top-level window of class
// "TAVRO"): its client area at the largest whole scale the window holds (nearest neighbour), centred on
// black. The window opens at the largest whole scale that fits the usable desktop (or --scale) and the
// player may resize it, never below the picture at 1×. Other windows have no window of their own.
//
// The engine's full screen: while the backdrop window (the first top-level window of class "BG") is
// shown, the SDL window covers the desktop and shows the whole engine screen at the same scale: what the
// backdrop shows (its outermost pixels stretched over the few desktop pixels the scale leaves over),
// with the main window's picture over it at its place. A click beside the picture lands on the backdrop,
// which takes the focus as on the desktop. Minimizing the main window minimizes the SDL window, which
// keeps its full screen for the engine's backdrop to come back to on restoring. Once the backdrop is
// hidden, the window returns, or the player's own letterboxed full screen. Alt+Enter leaves either full
// screen for the window, and goes back to full screen.
//
// Coordinates: the engine keeps its own screen of the desktop's size divided by the scale, with windows
// that have no frame, so its 640×400 layout reads as on the original display. Pointer positions in the
// SDL window are taken back through the letterbox and the scale to client pixels and then placed on that
// screen through the engine's own window position. The engine's window position moves the SDL window to
// the matching desktop point, kept inside the usable desktop; the player may move it freely afterwards.
//
// Display: a change of what the main window shows only marks the picture; the newest picture is shown
// at most every 16 ms from PumpEvents, and always before Idle sleeps, so that the engine's many copies a
// frame never wait for the display. Presenting never waits for the display's refresh either.
//
// Message boxes are drawn by the back end itself with the engine's font (sdl_own_box.h): over the picture
// while the window shows, else in a window of their own; SDL's box only when neither can be made.
//
// Without a window manager (a bare X server) nothing answers SDL's request for full screen, so the window
// itself covers the display then, and goes back to its size and place.
//
// Events are taken from SDL at most once a millisecond, so that the main loop's PeekMessage stays cheap.
// Alt+Enter switches full screen and is not passed on.
//
// Sound: SDL2_mixer on the desktop's audio device (sdl_audio.h), with the SoundFont found as
// platform/sound/sound_font.h says; with no device the sound only keeps time, so that music still loops.
// The player's sound keys are not passed on to the engine: F5 and F6 make the music (and the CD audio)
// quieter and louder by 10 per cent, F7 mutes it or brings it back; F8, F9 and F10 do the same for the
// sound effects. Each change is kept in the player's settings file (platform/sound/player_settings.h) and
// shown for a moment over the top-left corner of the picture.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_speech.h"
#include "platform/sound/player_settings.h"

struct SDL_Window;
struct SDL_Cursor;
struct _SDL_GameController;
union SDL_Event;

namespace tavro::platform {

namespace sdl {
class SdlScreen;
class SdlAudio;
class DeferredAudio;
}  // namespace sdl

// Returns nullptr (and prints one line to stderr) when SDL video cannot start.
std::unique_ptr<Platform> MakeSdlPlatform(Options options);

// Wall-clock milliseconds of the steps before the first picture, for the start-up measurement that
// TAVRO_REPORT_FIRST_FRAME asks for.
struct StartupTimes {
    int64_t videoStarting = 0;
    int64_t videoStarted = 0;
    int64_t windowMade = 0;
    int64_t rendererMade = 0;
    int64_t firstPresent = 0;
    int emptyPresents = 0;  // presents before the main window had painted anything
};

class SdlPlatform : public Platform {
  public:
    // SDL's video must be started (MakeSdlPlatform does it); the destructor stops it.
    SdlPlatform(Options options, int scale, Size desktop, StartupTimes startup = {});
    ~SdlPlatform() override;

    Size ScreenSize() const override { return screenSize_; }

    void Idle(uint32_t wakeTick) override;

    int scale() const { return scale_; }
    // The window's picture at the whole scale (or the shrunk size) and the 4:3 view it is drawn at.
    Size ShownPictureSize(WindowId window) const override;
    // Whether the SDL window covers the desktop now.
    bool fullscreen() const { return appliedFullscreen_; }
    // Whether it shows the engine's full screen: the backdrop with the main window's picture on it.
    bool showsBackdrop() const { return backdropView_; }
    // The SDL window's id; 0 while the main window has not been shown.
    uint32_t SdlWindowId() const;
    // Shows the newest picture now.
    void Present();
    // The icon and pointer (resource names) the SDL window shows; empty while it shows none of its own.
    const std::string& appliedIcon() const { return appliedIcon_; }
    const std::string& appliedCursor() const { return appliedCursor_; }

    // The player's sound settings as they stand; whether the sound plays on a device.
    // (Waits for the device's opening.)
    bool hasAudioDevice() const;
    // Whether the sound indicator shows now, and its text.
    bool indicatorShown() const { return indicatorShown_; }
    const std::string& indicatorText() const { return indicatorText_; }

  protected:
    void PumpEvents() override;
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override;
    bool ShowRunningCopy(long process) override;
    void OnWindowChanged(WindowId window) override;
    void OnShownPixelsChanged(WindowId window) override;
    void OnCursorMoved(Point screen) override;
    void OnCursorClip(const std::optional<Rect>& clip) override;
    void OnCaptureChanged(WindowId window) override;
    void SayText(std::string_view text, std::string_view language) override { voice_.Say(text, language); }
    void CancelSpeech() override { voice_.Cancel(); }

  private:
    // Reads the clock into the tick count the engine sees.
    uint32_t RefreshTickCount();
    // What a box does each time it wakes: the sound's notices reach their windows.
    bool BoxIdle();
    // The size a picture of these pixels shows at (taller at 4:3), and the window for a client area.
    Size DisplaySize(Size pixels) const;
    Size WindowPixels(Size client) const;
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };

    WindowId MainWindow() const;
    WindowId Backdrop() const;
    bool BackdropShown() const;
    Size ClientSize() const;
    void SyncWindow(WindowId main);
    bool CreateSdlWindow(WindowId main);
    void CloseSdlWindow();
    Point DesktopPosition(WindowId main, Size windowSize) const;
    // Brings the full screen and the view in line with the engine's windows and the player's choice.
    void SettleDisplay();
    void ApplyFullscreen(bool on);
    // Out of full screen: the size and place the window had before it.
    void RestoreWindowedPlace();
    void ToggleFullscreen();

    void HandleEvent(const SDL_Event& event, uint64_t now);
    void HandleWindowEvent(const SDL_Event& event);
    void HandleKey(const SDL_Event& event);
    // F5-F10: true when the key is one of the sound keys (and was handled).
    bool HandleSoundKey(int32_t key, bool down, bool repeat);
    void ShowVolumeIndicator(bool music);
    void OnSettingsChanged() override;
    void UpdateIndicator();
    void HandleText(const char* utf8);
    void HandleMotion(int32_t x, int32_t y, uint64_t now);
    void FlushMotion();
    void ReleaseKeys();
    void ApplyCursorClip();
    // The main window's class icon and pointer, from the pictures built into the back end.
    void ApplyClassImages(WindowId main);

    // The edit control while it shows over the main window's picture (visible, with a size), else 0.
    WindowId ShownEdit() const;
    // The output rectangle (pixels) the edit control covers.
    Rect EditOutputRect(WindowId edit) const;
    // Draws the edit control into the overlay, or takes the overlay away.
    void UpdateEditOverlay();
    // Typed text is taken while the shown edit control has the focus, and the input method's window
    // placed under it; otherwise text input is off, so that an input method does not take the game's keys.
    void SyncTextInput();

    // The message box drawn over the main window's picture, centred on its client area; its place in the
    // view for a box of `box` pixels.
    std::optional<int> ShowBoxInWindow(std::string_view text, std::string_view caption, uint32_t flags);
    Rect BoxViewRect(Size box) const;

    // What the output shows: the main window's client area, or the whole engine screen in the engine's
    // full screen. Its size, and where its top-left pixel is on the engine's screen.
    Size ViewSize() const;
    Point ViewOrigin() const;
    // The view's place in the renderer's output, in output pixels.
    Rect ShownRect() const;
    void DrawBackdropView();
    void ReportFirstFrame(bool withPicture);
    Point WindowToScreen(int32_t x, int32_t y) const;
    // A position in the window's points (what SDL's mouse events give) as a pixel of its drawable, which
    // differ on a high-density display.
    Point WindowPointsToPixels(int32_t x, int32_t y) const;
    std::optional<Point> ScreenToWindow(Point screen) const;

    const int scale_;
    const Size desktop_;
    const Size screenSize_;
    bool fullscreen_;              // the player's choice: --fullscreen or the settings, then Alt+Enter
    bool playerWindowed_ = false;  // the player left the engine's full screen for the window
    bool appliedFullscreen_ = false;
    bool coveredByHand_ = false;  // full screen without a window manager: the window covers the display
    bool backdropView_ = false;
    bool layoutDirty_ = true;  // a window changed since the display was last settled

    sdl::SpeechDispatcherVoice voice_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<sdl::SdlScreen> screen_;
    WindowId shownFor_ = 0;  // the engine window the SDL window shows
    std::string appliedTitle_;
    std::string appliedIcon_;
    std::string appliedCursor_;
    SDL_Cursor* pointer_ = nullptr;
    Size appliedClient_;
    std::optional<Size> windowedSize_;  // the window's size and place out of full screen, in points
    std::optional<Point> windowedPosition_;
    std::optional<Point> appliedPosition_;
    bool appliedVisible_ = false;
    bool appliedIconic_ = false;

    bool pictureDirty_ = true;             // what the window shows changed since the last upload
    bool pictureAll_ = true;               // the next upload sends the whole picture
    std::vector<uint32_t> picturePixels_;  // what the last upload sent, 0x00RRGGBB
    WindowId pixelsFor_ = 0;               // the window whose picture picturePixels_ holds
    bool backdropDirty_ = true;            // the same for the backdrop
    Size pictureSize_;                     // of the last uploads
    Size backdropSize_;
    bool frameDirty_ = true;  // the window needs drawing again
    uint64_t lastPump_ = UINT64_MAX;
    uint64_t lastClockLook_ = 0;
    int32_t passesPerLook_ = 1;
    uint64_t lastPresent_ = 0;
    bool pumping_ = false;
    bool untilDone_ = false;
    bool firstFrameReported_ = false;
    StartupTimes startup_;

    std::optional<Point> pendingMotion_;  // the newest pointer position of this batch, window points
    std::optional<Point> warpTarget_;     // a position the program moved the pointer to, not yet reported
    uint64_t warpDeadline_ = 0;
    bool swallowReturnUp_ = false;  // Return was pressed with Alt, which switched full screen

    // The gamepads plugged in, by SDL's joystick instance id.
    struct ControllerCloser {
        void operator()(_SDL_GameController* c) const;
    };
    std::map<int32_t, std::unique_ptr<_SDL_GameController, ControllerCloser>> controllers_;
    bool controllersStarted_ = false;
    void HandleController(const SDL_Event& event);

    std::unique_ptr<Font> editFont_;  // made from the edit control's font when it first shows
    std::optional<FontDesc> editFontDesc_;
    int32_t editScroll_ = 0;
    std::optional<bool> textInputOn_;  // what was last asked of SDL
    std::optional<Rect> textInputRect_;

    sdl::DeferredAudio* deferredAudio_ = nullptr;  // owned as the platform's audio output
    std::string indicatorText_;
    int indicatorPercent_ = 0;
    bool indicatorMuted_ = false;
    bool indicatorShown_ = false;
    bool indicatorDirty_ = false;
    uint64_t indicatorUntil_ = 0;
    std::unique_ptr<Font> indicatorFont_;

    struct OwnBoxPicture {
        std::vector<uint32_t> pixels;
        Size size;
    };
    std::optional<OwnBoxPicture> box_;  // the message box in view over the picture
    std::unique_ptr<Font> boxFont_;
};

}  // namespace tavro::platform

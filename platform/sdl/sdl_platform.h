#pragma once

// The desktop back end. One SDL window shows the main window (the first top-level window of class
// "TAVRO"): its client area, scaled by a whole number (nearest neighbour), or letterboxed in full screen.
// Other windows, the full-screen backdrop among them, have no window of their own.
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
// Events are taken from SDL at most once a millisecond, so that the main loop's PeekMessage stays cheap.
// Alt+Enter switches full screen and is not passed on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

struct SDL_Window;
union SDL_Event;

namespace tavro::platform {

namespace sdl {
class SdlScreen;
}

// Returns nullptr (and prints one line to stderr) when SDL video cannot start.
std::unique_ptr<Platform> MakeSdlPlatform(Options options);

class SdlPlatform : public Platform {
  public:
    // SDL's video must be started (MakeSdlPlatform does it); the destructor stops it.
    SdlPlatform(Options options, int scale, Size desktop);
    ~SdlPlatform() override;

    Size ScreenSize() const override { return screenSize_; }

    void Idle(uint32_t wakeTick) override;

    int scale() const { return scale_; }
    bool fullscreen() const { return fullscreen_; }
    // The SDL window's id; 0 while the main window has not been shown.
    uint32_t SdlWindowId() const;
    // Shows the newest picture now.
    void Present();

  protected:
    void PumpEvents() override;
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) override;
    void OnWindowChanged(WindowId window) override;
    void OnShownPixelsChanged(WindowId window) override;
    void OnCursorMoved(Point screen) override;
    void OnCursorClip(const std::optional<Rect>& clip) override;

  private:
    // Reads the clock into the tick count the engine sees.
    uint32_t RefreshTickCount();
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };

    WindowId MainWindow() const;
    Size ClientSize() const;
    void SyncWindow(WindowId main);
    bool CreateSdlWindow(WindowId main);
    void CloseSdlWindow();
    Point DesktopPosition(WindowId main, Size windowSize) const;
    void SetFullscreen(bool on);

    void HandleEvent(const SDL_Event& event, uint64_t now);
    void HandleWindowEvent(const SDL_Event& event);
    void HandleKey(const SDL_Event& event);
    void HandleText(const char* utf8);
    void HandleMotion(int32_t x, int32_t y, uint64_t now);
    void FlushMotion();
    void ReleaseKeys();
    void ApplyCursorClip();

    // The picture's place in the renderer's output, in output pixels.
    Rect ShownRect() const;
    Point WindowToScreen(int32_t x, int32_t y) const;
    std::optional<Point> ClientToWindow(Point client) const;

    const int scale_;
    const Size desktop_;
    const Size screenSize_;
    bool fullscreen_;

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<sdl::SdlScreen> screen_;
    WindowId shownFor_ = 0;  // the engine window the SDL window shows
    std::string appliedTitle_;
    Size appliedClient_;
    std::optional<Point> appliedPosition_;
    bool appliedVisible_ = false;
    bool appliedIconic_ = false;

    bool pictureDirty_ = true;  // what the window shows changed since the last upload
    bool frameDirty_ = true;    // the window needs drawing again
    uint64_t lastPump_ = UINT64_MAX;
    uint64_t lastClockLook_ = 0;
    int32_t passesPerLook_ = 1;
    uint64_t lastPresent_ = 0;
    bool pumping_ = false;
    bool untilDone_ = false;
    bool firstFrameReported_ = false;

    std::optional<Point> pendingMotion_;  // the newest pointer position of this batch, window points
    std::optional<Point> warpTarget_;     // a position the program moved the pointer to, not yet reported
    uint64_t warpDeadline_ = 0;
    bool swallowReturnUp_ = false;  // Return was pressed with Alt, which switched full screen
};

}  // namespace tavro::platform

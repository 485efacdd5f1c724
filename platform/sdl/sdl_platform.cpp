#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host/cp932.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_deferred_audio.h"
#include "platform/sdl/sdl_desktop.h"
#include "platform/sdl/sdl_edit.h"
#include "platform/sdl/sdl_images.h"
#include "platform/sdl/sdl_indicator.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_message_box.h"
#include "platform/sdl/sdl_own_box.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_view.h"
#include "platform/sound/sound_font.h"

namespace tavro::platform {

namespace {

// Audio starts and stops its own subsystem; these are the ones the window needs.
constexpr uint32_t kSdlSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
// A picture shows at most this often, about a display's refresh.
constexpr uint64_t kPresentIntervalMs = 16;
// Pointer reports that are not where the program put the pointer are taken as older than the move for
// this long; after it, the player's own movement wins.
constexpr uint64_t kWarpSettleMs = 100;
constexpr uint64_t kNoPumpYet = UINT64_MAX;
constexpr int32_t kMaxPassesPerLook = 1 << 20;
// WM_SIZE's kinds of change.
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr Size kFallbackDesktop{1024, 768};
// The face of the message boxes, "ＭＳ 明朝" in the system code page: the engine's Japanese face.
constexpr char kBoxFaceName[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";

bool SameSize(Size a, Size b) {
    return a.width == b.width && a.height == b.height;
}

int32_t SizeParam(Size size) {
    return (size.height << 16) | (size.width & 0xFFFF);
}

// The bytes of one UTF-8 character starting at `lead`.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Typed text in the system code page; a character the code page has no form for is left out.
std::string TypedText(std::string_view utf8) {
    if (auto whole = host::Utf8ToCp932(utf8)) return *whole;
    std::string typed;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        if (auto one = host::Utf8ToCp932(utf8.substr(i, length))) typed += *one;
        i += length;
    }
    return typed;
}

// Drops the focus changes of one window (its id behind `data`).
int DropFocusEvents(void* data, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != *static_cast<uint32_t*>(data)) return 1;
    uint8_t kind = event->window.event;
    return kind == SDL_WINDOWEVENT_FOCUS_GAINED || kind == SDL_WINDOWEVENT_FOCUS_LOST ||
                   kind == SDL_WINDOWEVENT_TAKE_FOCUS
               ? 0
               : 1;
}

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sets a flag for as long as it lives.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

bool NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool HasDisplayEnvironment() {
    return NonEmptyEnv("DISPLAY") || NonEmptyEnv("WAYLAND_DISPLAY") || NonEmptyEnv("SDL_VIDEODRIVER");
}

// SDL's drivers that draw into memory only.
bool IsInvisibleDriver(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy";
}

}  // namespace

std::unique_ptr<Platform> MakeSdlPlatform(Options options) {
    // Ctrl+C ends the program as it ends any other; closing the last window is the engine's business.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A click that activates the window also counts, as it does on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL would fall back to a driver that shows nothing, and the game would run where
    // no one sees it. A driver the player names (SDL_VIDEODRIVER, a console's kmsdrm say) is tried as named.
    if (!options.allowInvisibleDisplay && !HasDisplayEnvironment()) {
        std::fprintf(stderr,
                     "tavro: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "--headless runs the game without one\n");
        return nullptr;
    }
    StartupTimes startup;
    startup.videoStarting = WallClockMs();
    if (SDL_InitSubSystem(kSdlSubsystems) != 0) {
        std::fprintf(
            stderr, "tavro: cannot start the display (SDL video: %s); --headless runs the game without one\n",
            SDL_GetError());
        return nullptr;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !options.allowInvisibleDisplay && driver != nullptr && IsInvisibleDriver(driver)) {
        std::fprintf(stderr,
                     "tavro: SDL's video driver \"%s\" shows no window; --headless runs the game without a "
                     "display\n",
                     driver);
        SDL_QuitSubSystem(kSdlSubsystems);
        return nullptr;
    }
    Size desktop = kFallbackDesktop;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) desktop = {mode.w, mode.h};
    Size usable = desktop;
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        usable = {bounds.w, bounds.h};
    const Size picture = options.aspect ? sdl::kAspectPictureSize : sdl::kPictureSize;
    // A driver that draws into memory has no screen for the picture to leave: the scale asked for holds.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver != nullptr && IsInvisibleDriver(driver);
    int scale =
        invisible && options.scale > 0 ? options.scale : sdl::ChooseScale(options.scale, usable, picture);
    if (options.scale > scale) {
        std::fprintf(
            stderr,
            "tavro: --scale %d does not fit the screen (a %dx%d picture on a usable %dx%d); the window "
            "opens at scale %d, the largest that fits\n",
            options.scale, picture.width * options.scale, picture.height * options.scale, usable.width,
            usable.height, scale);
    }
    startup.videoStarted = WallClockMs();
    return std::make_unique<SdlPlatform>(std::move(options), scale, desktop, startup);
}

void SdlPlatform::WindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

SdlPlatform::SdlPlatform(Options options, int scale, Size desktop, StartupTimes startup)
    : Platform(std::move(options)),
      scale_(std::max(1, scale)),
      desktop_(desktop),
      screenSize_{desktop.width / scale_, desktop.height / scale_},
      fullscreen_(options_.fullscreen || settings_.fullscreen),
      startup_(startup) {
    SetKeyToggle(VK_CAPITAL, (SDL_GetModState() & KMOD_CAPS) != 0);
    RefreshTickCount();
    // A pad is a help, never a need: without SDL's controller support the keyboard and mouse still play.
    controllersStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    std::optional<std::filesystem::path> soundFont =
        sound::FindSoundFont(options_.soundFont, settings_.soundFont);
    if (!soundFont) {
        std::fprintf(
            stderr,
            "tavro: no SoundFont found, so MIDI music is silent (install timgm6mb-soundfont, or name one "
            "with --sound-font)\n");
    }
    // The device opens once the first picture is shown; no sound command waits for it. Loading the sound
    // libraries holds up any other thread's loading of a library, as the text converters do at their
    // first use.
    host::OpenCodePageConverters();
    auto audio = std::make_unique<sdl::DeferredAudio>(soundFont, settings_);
    deferredAudio_ = audio.get();
    UseAudioOutput(std::move(audio));
}

SdlPlatform::~SdlPlatform() {
    // SDL's start and end are not for two threads at once: the audio's opening is over first.
    deferredAudio_->WaitForOpening();
    screen_.reset();
    window_.reset();
    if (pointer_) SDL_FreeCursor(pointer_);
    controllers_.clear();
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(kSdlSubsystems);
}

uint32_t SdlPlatform::RefreshTickCount() {
    auto now = static_cast<uint32_t>(SDL_GetTicks64());
    SetTickCount(now);
    return now;
}

bool SdlPlatform::hasAudioDevice() const {
    return deferredAudio_->Device() != nullptr;
}

uint32_t SdlPlatform::SdlWindowId() const {
    return window_ ? SDL_GetWindowID(window_.get()) : 0;
}

// ---- The window ----

WindowId SdlPlatform::MainWindow() const {
    WindowId main = FindWindowByClass("TAVRO");
    return main && !(GetWindowStyle(main) & WS_CHILD) ? main : 0;
}

WindowId SdlPlatform::Backdrop() const {
    WindowId backdrop = FindWindowByClass("BG");
    return backdrop && !(GetWindowStyle(backdrop) & WS_CHILD) ? backdrop : 0;
}

bool SdlPlatform::BackdropShown() const {
    WindowId backdrop = Backdrop();
    return backdrop != 0 && IsVisible(backdrop) && !IsIconic(backdrop);
}

Size SdlPlatform::ClientSize() const {
    WindowId main = shownFor_ ? shownFor_ : MainWindow();
    Rect client = main ? GetClientRect(main) : Rect{};
    return client.Empty() ? sdl::kPictureSize : Size{client.Width(), client.Height()};
}

void SdlPlatform::OnWindowChanged(WindowId window) {
    // The edit control shows over the picture: its moves, its text and its focus redraw the window.
    if (ClassName(window) == "edit") frameDirty_ = true;
    WindowId main = MainWindow();
    if (shownFor_ != 0 && shownFor_ != main) CloseSdlWindow();
    if (main != 0 && window == main) SyncWindow(main);
    // The full screen is settled once the engine's handling is over: restoring the main window shows it
    // without the backdrop for a moment, before its focus message shows the backdrop again.
    layoutDirty_ = true;
    if (backdropView_) frameDirty_ = true;
}

void SdlPlatform::SyncWindow(WindowId main) {
    bool visible = IsVisible(main);
    if (!window_ && (!visible || !CreateSdlWindow(main))) return;
    std::string title = host::Cp932ToUtf8(GetWindowText(main));
    if (title != appliedTitle_) {
        SDL_SetWindowTitle(window_.get(), title.c_str());
        appliedTitle_ = title;
    }
    // While in full screen these set the size and place the window returns to.
    Size client = ClientSize();
    if (!SameSize(client, appliedClient_)) {
        appliedClient_ = client;
        Size pixels = WindowPixels(client);
        Size smallest = DisplaySize(client);
        SDL_SetWindowMinimumSize(window_.get(), smallest.width, smallest.height);
        // A window that covers the display by itself keeps covering it until it leaves full screen.
        if (!coveredByHand_) SDL_SetWindowSize(window_.get(), pixels.width, pixels.height);
        windowedSize_ = pixels;
        frameDirty_ = true;
    }
    Rect rect = GetWindowRect(main);
    Point position{rect.left, rect.top};
    if (!appliedPosition_ || !(*appliedPosition_ == position)) {
        appliedPosition_ = position;
        Point desktop = DesktopPosition(main, WindowPixels(client));
        if (!coveredByHand_) SDL_SetWindowPosition(window_.get(), desktop.x, desktop.y);
        windowedPosition_ = desktop;
    }
    if (visible != appliedVisible_) {
        appliedVisible_ = visible;
        if (visible) {
            SDL_ShowWindow(window_.get());
        } else {
            SDL_HideWindow(window_.get());
        }
        frameDirty_ = true;
    }
    bool iconic = IsIconic(main);
    if (visible && iconic != appliedIconic_) {
        appliedIconic_ = iconic;
        if (iconic) {
            SDL_MinimizeWindow(window_.get());
        } else {
            SDL_RestoreWindow(window_.get());
        }
        frameDirty_ = true;
    }
}

bool SdlPlatform::CreateSdlWindow(WindowId main) {
    Size client = ClientSize();
    Size size = WindowPixels(client);
    Point position = DesktopPosition(main, size);
    std::string title = host::Cp932ToUtf8(GetWindowText(main));
    bool full = fullscreen_ || BackdropShown();
    // The player may resize the window; the picture shows at the largest whole scale it holds, drawn at
    // the display's own resolution on a high-density display.
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                     (full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_.reset(SDL_CreateWindow(title.c_str(), position.x, position.y, size.width, size.height, flags));
    if (!window_) {
        std::fprintf(stderr, "tavro: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    // Never smaller than the picture at 1×, so that it is never shrunk.
    Size smallest = DisplaySize(client);
    SDL_SetWindowMinimumSize(window_.get(), smallest.width, smallest.height);
    windowedSize_ = full ? std::nullopt : std::optional<Size>(size);
    windowedPosition_ = full ? std::nullopt : std::optional<Point>(position);
    if (!startup_.windowMade) startup_.windowMade = WallClockMs();
    ApplyClassImages(main);
    std::string error;
    screen_ = sdl::SdlScreen::ForWindow(window_.get(), &error);
    if (!startup_.rendererMade) startup_.rendererMade = WallClockMs();
    if (!screen_) std::fprintf(stderr, "cannot draw into the window: %s\n", error.c_str());
    Rect rect = GetWindowRect(main);
    shownFor_ = main;
    appliedTitle_ = title;
    appliedClient_ = client;
    appliedPosition_ = Point{rect.left, rect.top};
    appliedVisible_ = false;
    appliedIconic_ = false;
    appliedFullscreen_ = full;
    coveredByHand_ = false;
    playerWindowed_ = false;
    backdropView_ = false;
    layoutDirty_ = true;
    pictureDirty_ = true;
    pictureAll_ = true;
    backdropDirty_ = true;
    frameDirty_ = true;
    ApplyCursorClip();
    return true;
}

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An SDL surface over a copy of the picture's pixels (ARGB, 32 bits each).
SurfacePtr SurfaceOf(sdl::PixelImage& image) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormatFrom(image.argb.data(), image.width, image.height, 32,
                                                         image.width * 4, SDL_PIXELFORMAT_ARGB8888));
}

}  // namespace

void SdlPlatform::ApplyClassImages(WindowId main) {
    const std::string icon(WindowIcon(main));
    if (auto image = sdl::BuiltInImage(icon)) {
        if (SurfacePtr surface = SurfaceOf(*image)) {
            // SDL copies the pixels.
            SDL_SetWindowIcon(window_.get(), surface.get());
            appliedIcon_ = icon;
        }
    } else if (!icon.empty()) {
        std::fprintf(stderr, "no icon %s is built in; the window shows the system's\n", icon.c_str());
    }
    const std::string cursor(WindowCursor(main));
    if (cursor == appliedCursor_) return;
    if (auto image = sdl::BuiltInImage(cursor)) {
        if (SurfacePtr surface = SurfaceOf(*image)) {
            if (SDL_Cursor* made = SDL_CreateColorCursor(surface.get(), image->hotX, image->hotY)) {
                SDL_SetCursor(made);
                if (pointer_) SDL_FreeCursor(pointer_);
                pointer_ = made;
                appliedCursor_ = cursor;
            }
        }
    }
}

void SdlPlatform::CloseSdlWindow() {
    screen_.reset();
    window_.reset();
    shownFor_ = 0;
    appliedTitle_.clear();
    appliedIcon_.clear();
    appliedClient_ = {};
    appliedPosition_.reset();
    appliedVisible_ = false;
    appliedIconic_ = false;
    appliedFullscreen_ = false;
    coveredByHand_ = false;
    backdropView_ = false;
    pendingMotion_.reset();
    warpTarget_.reset();
    pictureDirty_ = true;
    pictureAll_ = true;
    backdropDirty_ = true;
    frameDirty_ = true;
}

Point SdlPlatform::DesktopPosition(WindowId main, Size windowSize) const {
    Rect rect = GetWindowRect(main);
    SDL_Rect bounds{0, 0, desktop_.width, desktop_.height};
    SDL_GetDisplayBounds(0, &bounds);
    SDL_Rect usable = bounds;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
    int32_t x = bounds.x + rect.left * scale_;
    int32_t y = bounds.y + rect.top * scale_;
    // A window taller at 4:3 than the engine thinks stays centred where the engine centred it.
    y -= (windowSize.height - rect.Height() * scale_) / 2;
    x = std::clamp(x, usable.x, std::max(usable.x, usable.x + usable.w - windowSize.width));
    y = std::clamp(y, usable.y, std::max(usable.y, usable.y + usable.h - windowSize.height));
    return {x, y};
}

void SdlPlatform::SettleDisplay() {
    if (!layoutDirty_ || !window_) return;
    bool backdrop = BackdropShown();
    if (!backdrop) playerWindowed_ = false;
    // A minimized window keeps its full screen: the engine hides the backdrop when it minimizes and shows
    // it again when the window comes back, and each switch makes the desktop lay out the screen anew.
    if (appliedIconic_ || IsIconic(shownFor_)) return;
    layoutDirty_ = false;
    bool view = backdrop && !playerWindowed_;
    if (view != backdropView_) {
        backdropView_ = view;
        backdropDirty_ = true;
        frameDirty_ = true;
    }
    if ((view || fullscreen_) != appliedFullscreen_) ApplyFullscreen(view || fullscreen_);
    ApplyCursorClip();
}

void SdlPlatform::ApplyFullscreen(bool on) {
    if (on && !appliedFullscreen_) {
        // The size and place the window returns to, as the player left them.
        Size size{};
        Point position{};
        SDL_GetWindowSize(window_.get(), &size.width, &size.height);
        SDL_GetWindowPosition(window_.get(), &position.x, &position.y);
        if (size.width > 0 && size.height > 0) windowedSize_ = size;
        windowedPosition_ = position;
    }
    const bool sdlFullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    // Without a window manager nothing answers SDL's request for full screen: the window covers the
    // display by itself then, and goes back by itself.
    if (!sdl::HasWindowManager(window_.get())) {
        if (sdlFullscreen && !on) SDL_SetWindowFullscreen(window_.get(), 0);
        if (on && !sdlFullscreen) {
            SDL_Rect bounds{0, 0, desktop_.width, desktop_.height};
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &bounds);
            SDL_SetWindowPosition(window_.get(), bounds.x, bounds.y);
            SDL_SetWindowSize(window_.get(), bounds.w, bounds.h);
            SDL_RaiseWindow(window_.get());
        } else if (!on) {
            RestoreWindowedPlace();
        }
        appliedFullscreen_ = on;
        coveredByHand_ = on;
        frameDirty_ = true;
        return;
    }
    if (SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "cannot switch full screen: %s\n", SDL_GetError());
        return;
    }
    appliedFullscreen_ = on;
    coveredByHand_ = false;
    // Not every video driver gives the window its old size and place back.
    if (!on) RestoreWindowedPlace();
    frameDirty_ = true;
}

void SdlPlatform::RestoreWindowedPlace() {
    Size pixels = windowedSize_ ? *windowedSize_ : WindowPixels(ClientSize());
    SDL_SetWindowSize(window_.get(), pixels.width, pixels.height);
    if (windowedPosition_) SDL_SetWindowPosition(window_.get(), windowedPosition_->x, windowedPosition_->y);
}

void SdlPlatform::ToggleFullscreen() {
    // The player's choice: from either full screen to the window, and from the window to full screen,
    // the engine's own when its backdrop is up.
    bool on = !appliedFullscreen_;
    fullscreen_ = on;
    playerWindowed_ = !on && BackdropShown();
    layoutDirty_ = true;
    SettleDisplay();
}

// ---- The picture ----

void SdlPlatform::OnShownPixelsChanged(WindowId window) {
    if (window == (shownFor_ ? shownFor_ : MainWindow())) {
        pictureDirty_ = true;
        frameDirty_ = true;
    } else if (window == Backdrop()) {
        backdropDirty_ = true;
        if (backdropView_) frameDirty_ = true;
    }
}

void SdlPlatform::Present() {
    SettleDisplay();
    if (!screen_ || !appliedVisible_ || appliedIconic_) return;
    if (pictureDirty_) {
        // Only what changed since the last upload is converted and sent, unless another window's picture
        // or a new screen needs all of it.
        const bool all = pictureAll_ || pixelsFor_ != shownFor_;
        const Rect changed = TakeShownPixels(shownFor_, picturePixels_, &pictureSize_, all);
        pixelsFor_ = shownFor_;
        if (all || !changed.Empty()) {
            screen_->Upload(picturePixels_, pictureSize_, sdl::Layer::kPicture,
                            all ? std::nullopt : std::optional<Rect>(changed));
        }
        pictureDirty_ = false;
        pictureAll_ = false;
    }
    UpdateEditOverlay();
    UpdateIndicator();
    if (backdropView_) {
        DrawBackdropView();
    } else {
        screen_->Draw(ShownRect());
    }
    frameDirty_ = false;
    lastPresent_ = SDL_GetTicks64();
    if (!firstFrameReported_) ReportFirstFrame(pictureSize_.width > 0 && pictureSize_.height > 0);
}

void SdlPlatform::ReportFirstFrame(bool withPicture) {
    int64_t now = WallClockMs();
    if (!startup_.firstPresent) startup_.firstPresent = now;
    if (!withPicture) {
        ++startup_.emptyPresents;
        return;
    }
    firstFrameReported_ = true;
    deferredAudio_->Start();
    // For the start-up measurement: when the first picture of the engine was shown, and what took the
    // time before it.
    if (!std::getenv("TAVRO_REPORT_FIRST_FRAME")) return;
    const StartupTimes& t = startup_;
    std::fprintf(stderr,
                 "first frame shown at %lld ms, %llu ms after the video start (video start %lld ms, then "
                 "window %lld ms, renderer %lld ms, first present %lld ms after it, %d empty presents before "
                 "the picture)\n",
                 static_cast<long long>(now), static_cast<unsigned long long>(lastPresent_),
                 static_cast<long long>(t.videoStarted - t.videoStarting),
                 static_cast<long long>(t.windowMade - t.videoStarted),
                 static_cast<long long>(t.rendererMade - t.windowMade),
                 static_cast<long long>(t.firstPresent - t.rendererMade), t.emptyPresents);
}

void SdlPlatform::DrawBackdropView() {
    WindowId backdrop = Backdrop();
    if (backdropDirty_) {
        std::vector<uint32_t> pixels = ShownPixels(backdrop, &backdropSize_);
        screen_->Upload(pixels, backdropSize_, sdl::Layer::kBackdrop);
        backdropDirty_ = false;
    }
    Rect shown = ShownRect();
    Size screen = ScreenSize();
    Point backdropAt = ClientToScreen(backdrop, {0, 0});
    Rect backdropRect{backdropAt.x, backdropAt.y, backdropAt.x + backdropSize_.width,
                      backdropAt.y + backdropSize_.height};
    Point mainAt = ClientToScreen(shownFor_, {0, 0});
    Size client = ClientSize();
    Rect mainRect{mainAt.x, mainAt.y, mainAt.x + client.width, mainAt.y + client.height};
    std::vector<sdl::CopyPiece> pieces = sdl::CoverOutput(
        sdl::PictureRectToOutput(backdropRect, shown, screen), backdropSize_, screen_->OutputSize());
    screen_->Draw(pieces, sdl::PictureRectToOutput(mainRect, shown, screen));
}

Size SdlPlatform::ViewSize() const {
    return backdropView_ ? ScreenSize() : ClientSize();
}

Point SdlPlatform::ViewOrigin() const {
    return backdropView_ ? Point{0, 0} : ClientToScreen(shownFor_, {0, 0});
}

Rect SdlPlatform::ShownRect() const {
    Size output{};
    if (screen_) {
        output = screen_->OutputSize();
    } else if (window_) {
        SDL_GetWindowSize(window_.get(), &output.width, &output.height);
    }
    return sdl::PictureRect(output, DisplaySize(ViewSize()));
}

Size SdlPlatform::ShownPictureSize(WindowId window) const {
    const Rect client = GetClientRect(window);
    const Size pixels{client.Width(), client.Height()};
    // Only the window shown in the SDL window is scaled; before it opens, the scale it opens at.
    if (window == 0 || window != shownFor_ || !window_) {
        const Size display = options_.aspect ? sdl::AspectSize(pixels) : pixels;
        return {display.width * scale_, display.height * scale_};
    }
    const Size view = DisplaySize(ViewSize());
    const Rect shown = ShownRect();
    if (view.width <= 0 || view.height <= 0 || shown.Empty()) return pixels;
    // The window's part of what the SDL window shows, at the scale the whole is drawn at.
    const Size display = DisplaySize(pixels);
    return {static_cast<int32_t>(int64_t{display.width} * shown.Width() / view.width),
            static_cast<int32_t>(int64_t{display.height} * shown.Height() / view.height)};
}

Size SdlPlatform::DisplaySize(Size pixels) const {
    // The engine's own full screen shows its screen as it is; the game picture alone may be shown at 4:3.
    return options_.aspect && !backdropView_ ? sdl::AspectSize(pixels) : pixels;
}

Size SdlPlatform::WindowPixels(Size client) const {
    Size shown = options_.aspect ? sdl::AspectSize(client) : client;
    return {shown.width * scale_, shown.height * scale_};
}

Point SdlPlatform::WindowPointsToPixels(int32_t x, int32_t y) const {
    Size points{};
    SDL_GetWindowSize(window_.get(), &points.width, &points.height);
    return sdl::PointsToPixels({x, y}, points, screen_ ? screen_->OutputSize() : points);
}

Point SdlPlatform::WindowToScreen(int32_t x, int32_t y) const {
    const Point pixel = WindowPointsToPixels(x, y);
    Size view = ViewSize();
    Point at = sdl::OutputToPicture(pixel, ShownRect(), view);
    // The black bars around the picture count as its nearest edge, as the bars beside the engine's
    // screen count as the backdrop's edge that they show.
    at.x = std::clamp(at.x, 0, std::max(0, view.width - 1));
    at.y = std::clamp(at.y, 0, std::max(0, view.height - 1));
    Point origin = ViewOrigin();
    return {at.x + origin.x, at.y + origin.y};
}

std::optional<Point> SdlPlatform::ScreenToWindow(Point screen) const {
    if (!window_) return std::nullopt;
    Point origin = ViewOrigin();
    Point pixel = sdl::PictureToOutput({screen.x - origin.x, screen.y - origin.y}, ShownRect(), ViewSize());
    Size points{};
    SDL_GetWindowSize(window_.get(), &points.width, &points.height);
    Size output = screen_ ? screen_->OutputSize() : points;
    if (output.width <= 0 || output.height <= 0 || SameSize(points, output)) return pixel;
    return Point{static_cast<int32_t>(static_cast<int64_t>(pixel.x) * points.width / output.width),
                 static_cast<int32_t>(static_cast<int64_t>(pixel.y) * points.height / output.height)};
}

// ---- Events ----

void SdlPlatform::PumpEvents() {
    uint64_t now = SDL_GetTicks64();
    SetTickCount(static_cast<uint32_t>(now));
    // Look at the clock about once a millisecond: as many passes as went by in the last one.
    if (now == lastClockLook_) {
        passesPerLook_ = std::min(passesPerLook_ * 2, kMaxPassesPerLook);
    } else if (now > lastClockLook_ + 1) {
        passesPerLook_ = std::max(passesPerLook_ / 2, 1);
    }
    lastClockLook_ = now;
    SetPumpCountdown(passesPerLook_);
    if (now == lastPump_ || pumping_) return;
    lastPump_ = now;
    deferredAudio_->Poll(SDL_GetTicks64());
    PollSound();
    if (indicatorShown_ && now >= indicatorUntil_) {
        indicatorShown_ = false;
        indicatorDirty_ = true;
        frameDirty_ = true;
    }
    // --until closes the main window as the player would, once its time has come.
    if (options_.untilMs && !untilDone_ && now >= *options_.untilMs) {
        if (WindowId main = MainWindow()) {
            PostMessage(main, WM_CLOSE, 0, 0);
            untilDone_ = true;
        }
    }
    // A window procedure called from here may look for messages itself.
    FlagScope pumping(pumping_);
    SettleDisplay();
    if (frameDirty_ && now - lastPresent_ >= kPresentIntervalMs) Present();
    SyncTextInput();
    SDL_PumpEvents();
    SDL_Event events[16];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i) HandleEvent(events[i], now);
    }
    FlushMotion();
    PadStep();
}

void SdlPlatform::Idle(uint32_t wakeTick) {
    SettleDisplay();
    if (frameDirty_) Present();
    // The next pass looks at the clock and the events again.
    SetPumpCountdown(1);
    const uint32_t now = RefreshTickCount();
    // A pushed stick moves the pointer on while the game waits.
    if (PadMovesPointer() && static_cast<int32_t>(wakeTick - (now + kPadStepMs)) > 0)
        wakeTick = now + kPadStepMs;
    int32_t wait = static_cast<int32_t>(wakeTick - now);
    if (wait <= 0) return;
    // Waiting without taking the event keeps the events in their order for the next PumpEvents.
    if (SDL_WaitEventTimeout(nullptr, wait) == 1) lastPump_ = kNoPumpYet;
}

void SdlPlatform::HandleEvent(const SDL_Event& event, uint64_t now) {
    // Pointer moves of one batch are reported as one, but never after what followed them.
    if (event.type != SDL_MOUSEMOTION) FlushMotion();
    uint32_t windowId = SdlWindowId();
    switch (event.type) {
        case SDL_QUIT:
            if (WindowId main = MainWindow()) PostMessage(main, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            if (windowId != 0 && event.window.windowID == windowId) HandleWindowEvent(event);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event);
            break;
        case SDL_TEXTINPUT:
            HandleText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (windowId != 0 && event.motion.windowID == windowId)
                HandleMotion(event.motion.x, event.motion.y, now);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& button = event.button;
            if (windowId == 0 || button.windowID != windowId) break;
            if (button.button != SDL_BUTTON_LEFT && button.button != SDL_BUTTON_RIGHT) break;
            HandleMotion(button.x, button.y, now);
            FlushMotion();
            ButtonEvent(button.button == SDL_BUTTON_LEFT, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (windowId == 0 || event.wheel.windowID != windowId || event.wheel.y == 0) break;
            const int notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            WheelEvent(notches);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            HandleController(event);
            break;
        case SDL_RENDER_TARGETS_RESET:
            frameDirty_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            if (screen_) screen_->DropTexture();
            pictureDirty_ = true;
            pictureAll_ = true;
            backdropDirty_ = true;
            frameDirty_ = true;
            break;
        default:
            break;
    }
}

namespace {

std::optional<PadButton> PadButtonOf(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::kA;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::kB;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::kX;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::kY;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::kLb;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::kRb;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::kStart;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::kBack;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::kDpUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::kDpDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::kDpLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::kDpRight;
        default:
            return std::nullopt;
    }
}

}  // namespace

void SdlPlatform::ControllerCloser::operator()(_SDL_GameController* c) const {
    SDL_GameControllerClose(c);
}

void SdlPlatform::HandleController(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // The added event gives a device index; the others name the opened pad by its instance.
            SDL_GameController* opened = SDL_GameControllerOpen(event.cdevice.which);
            if (!opened) break;
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(opened));
            controllers_[id].reset(opened);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controllers_.erase(event.cdevice.which) != 0) PadGone();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (!controllers_.contains(event.cbutton.which)) break;
            if (std::optional<PadButton> button = PadButtonOf(event.cbutton.button))
                PadButtonEvent(*button, event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (!controllers_.contains(event.caxis.which)) break;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                PadAxisEvent(PadAxis::kLeftX, event.caxis.value);
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                PadAxisEvent(PadAxis::kLeftY, event.caxis.value);
            break;
        default:
            break;
    }
}

void SdlPlatform::HandleWindowEvent(const SDL_Event& event) {
    WindowId main = shownFor_;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessage(main, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetKeyToggle(VK_CAPITAL, (SDL_GetModState() & KMOD_CAPS) != 0);
            ActivateApp(true);
            deferredAudio_->SetInBackground(false);
            // The edit control in view gets the focus back that it had; any other focus goes to the main
            // window.
            if (IsWindow(main) && !IsIconic(main) && (GetFocus() == 0 || GetFocus() != ShownEdit()))
                SetFocus(main);
            ApplyCursorClip();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            ActivateApp(false);
            ReleaseKeys();
            deferredAudio_->SetInBackground(true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            appliedIconic_ = true;
            if (IsWindow(main) && !IsIconic(main)) {
                ShowWindow(main, SW_MINIMIZE);
                SendMessage(main, WM_SIZE, kSizeMinimized, 0);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            appliedIconic_ = false;
            frameDirty_ = true;
            if (IsWindow(main) && IsIconic(main)) {
                ShowWindow(main, SW_RESTORE);
                SendMessage(main, WM_SIZE, kSizeRestored, SizeParam(ClientSize()));
                InvalidateRect(main, nullptr);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            frameDirty_ = true;
            ApplyCursorClip();
            break;
        case SDL_WINDOWEVENT_RESIZED:
            // The player's own size, which the window keeps after a full screen.
            if (!appliedFullscreen_ && !(SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN))
                windowedSize_ = Size{event.window.data1, event.window.data2};
            frameDirty_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            frameDirty_ = true;
            break;
        default:
            break;
    }
}

void SdlPlatform::HandleKey(const SDL_Event& event) {
    const SDL_KeyboardEvent& key = event.key;
    bool down = key.type == SDL_KEYDOWN;
    // The toggle has already changed when Caps Lock's own press arrives, as on Windows.
    SetKeyToggle(VK_CAPITAL, (key.keysym.mod & KMOD_CAPS) != 0);
    if (HandleSoundKey(key.keysym.sym, down, key.repeat != 0)) return;
    bool isReturn = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
    if (isReturn && down && (key.keysym.mod & KMOD_ALT)) {
        if (!key.repeat) ToggleFullscreen();
        swallowReturnUp_ = true;
        return;
    }
    if (isReturn && !down && swallowReturnUp_) {
        swallowReturnUp_ = false;
        return;
    }
    std::optional<int> virtualKey = sdl::VirtualKeyFor(key.keysym.sym, key.keysym.scancode);
    if (!virtualKey) return;
    KeyEvent(*virtualKey, down);
    // Text input brings no character for Backspace; an edit control takes it as one.
    if (down && *virtualKey == VK_BACK && ClassName(GetFocus()) == "edit") CharEvent("\b");
}

bool SdlPlatform::HandleSoundKey(int32_t key, bool down, bool repeat) {
    if (key < SDLK_F5 || key > SDLK_F10) return false;
    if (!down) return true;
    // The music keys move the CD audio's volume with the music's, as the one "music" the player hears.
    const bool music = key <= SDLK_F7;
    const sound::Setting volumeSetting =
        music ? sound::Setting::kMusicVolume : sound::Setting::kEffectsVolume;
    const sound::Setting muteSetting = music ? sound::Setting::kMusicMute : sound::Setting::kEffectsMute;
    const int volume = sound::SettingValue(settings_, volumeSetting);
    switch (key) {
        case SDLK_F5:
        case SDLK_F8:
            ChangeSetting(volumeSetting, volume - 10);
            if (music) ChangeSetting(sound::Setting::kCdVolume, settings_.cdVolume - 10);
            ChangeSetting(muteSetting, 0);
            break;
        case SDLK_F6:
        case SDLK_F9:
            ChangeSetting(volumeSetting, volume + 10);
            if (music) ChangeSetting(sound::Setting::kCdVolume, settings_.cdVolume + 10);
            ChangeSetting(muteSetting, 0);
            break;
        default:
            // Held down, a mute key does not flicker on and off.
            if (repeat) return true;
            ChangeSetting(muteSetting, sound::SettingValue(settings_, muteSetting) == 0 ? 1 : 0);
            break;
    }
    ShowVolumeIndicator(music);
    return true;
}

void SdlPlatform::ShowVolumeIndicator(bool music) {
    const int volume = music ? settings_.musicVolume : settings_.effectsVolume;
    const bool muted = music ? settings_.musicMuted : settings_.effectsMuted;
    indicatorText_ = sdl::IndicatorText(music ? "Music" : "Effects", volume, muted);
    indicatorPercent_ = volume;
    indicatorMuted_ = muted;
    indicatorShown_ = true;
    indicatorDirty_ = true;
    indicatorUntil_ = SDL_GetTicks64() + sdl::kIndicatorShowMs;
    frameDirty_ = true;
}

void SdlPlatform::OnSettingsChanged() {
    deferredAudio_->SetPlayerSettings(settings_);
    if (settings_.fullscreen != fullscreen_) {
        fullscreen_ = settings_.fullscreen;
        playerWindowed_ = !fullscreen_ && BackdropShown();
        layoutDirty_ = true;
        SettleDisplay();
    }
}

// The indicator goes over the main window's picture, at a fixed place of its client area.
void SdlPlatform::UpdateIndicator() {
    if (!screen_) return;
    if (!indicatorShown_) {
        screen_->SetIndicator(std::nullopt);
        return;
    }
    if (indicatorDirty_) {
        if (!indicatorFont_) indicatorFont_ = CreateFont(FontDesc{16, 700, ""});
        const std::vector<uint32_t> pixels =
            sdl::RenderIndicator(indicatorText_, indicatorPercent_, indicatorMuted_, indicatorFont_.get());
        screen_->Upload(pixels, sdl::kIndicatorSize, sdl::Layer::kIndicator);
        indicatorDirty_ = false;
    }
    const Point client = ClientToScreen(shownFor_, {0, 0});
    const Point origin = ViewOrigin();
    const Point at{client.x - origin.x + sdl::kIndicatorOrigin.x,
                   client.y - origin.y + sdl::kIndicatorOrigin.y};
    const Rect inView{at.x, at.y, at.x + sdl::kIndicatorSize.width, at.y + sdl::kIndicatorSize.height};
    screen_->SetIndicator(sdl::PictureRectToOutput(inView, ShownRect(), ViewSize()));
}

void SdlPlatform::HandleText(const char* utf8) {
    if (ClassName(GetFocus()) == "edit") CharEvent(TypedText(utf8));
}

void SdlPlatform::HandleMotion(int32_t x, int32_t y, uint64_t now) {
    if (warpTarget_) {
        if (warpTarget_->x == x && warpTarget_->y == y) {
            warpTarget_.reset();
        } else if (now < warpDeadline_) {
            return;
        } else {
            warpTarget_.reset();
        }
    }
    pendingMotion_ = Point{x, y};
}

void SdlPlatform::FlushMotion() {
    if (!pendingMotion_) return;
    Point motion = *pendingMotion_;
    pendingMotion_.reset();
    if (window_) MouseMoveEvent(WindowToScreen(motion.x, motion.y));
}

void SdlPlatform::ReleaseKeys() {
    // Keys let go of while another program had the keyboard never report their release.
    for (int virtualKey = VK_BACK; virtualKey < 256; ++virtualKey) {
        if (IsKeyDown(virtualKey)) KeyEvent(virtualKey, false);
    }
    swallowReturnUp_ = false;
}

// ---- The pointer ----

void SdlPlatform::OnCursorMoved(Point screen) {
    if (!window_ || !appliedVisible_ || appliedIconic_ || !AppActive()) return;
    std::optional<Point> target = ScreenToWindow(screen);
    if (!target) return;
    // The pointer reports still on their way describe where it was before.
    pendingMotion_.reset();
    warpTarget_ = target;
    warpDeadline_ = SDL_GetTicks64() + kWarpSettleMs;
    SDL_WarpMouseInWindow(window_.get(), target->x, target->y);
}

void SdlPlatform::OnCursorClip(const std::optional<Rect>&) {
    ApplyCursorClip();
}

void SdlPlatform::ApplyCursorClip() {
    if (!window_) return;
    std::optional<Rect> clip = CursorClip();
    if (!clip) {
        SDL_SetWindowMouseRect(window_.get(), nullptr);
        return;
    }
    // The clip in the view's pixels.
    Size client = ViewSize();
    Point origin = ViewOrigin();
    Point topLeft{clip->left - origin.x, clip->top - origin.y};
    Point bottomRight{clip->right - origin.x, clip->bottom - origin.y};
    Rect inside{std::max(0, topLeft.x), std::max(0, topLeft.y), std::min(client.width, bottomRight.x),
                std::min(client.height, bottomRight.y)};
    bool holdsClient =
        topLeft.x <= 0 && topLeft.y <= 0 && bottomRight.x >= client.width && bottomRight.y >= client.height;
    bool largerThanClient =
        topLeft.x < 0 || topLeft.y < 0 || bottomRight.x > client.width || bottomRight.y > client.height;
    // A rectangle beyond the window on every side lets the pointer leave it; one that misses it cannot hold
    // the pointer in the window at all.
    if ((holdsClient && largerThanClient) || inside.Empty()) {
        SDL_SetWindowMouseRect(window_.get(), nullptr);
        return;
    }
    Rect shown = ShownRect();
    Rect output{sdl::PictureEdgeToOutput(inside.left, shown.left, shown.Width(), client.width),
                sdl::PictureEdgeToOutput(inside.top, shown.top, shown.Height(), client.height),
                sdl::PictureEdgeToOutput(inside.right, shown.left, shown.Width(), client.width),
                sdl::PictureEdgeToOutput(inside.bottom, shown.top, shown.Height(), client.height)};
    Size points{};
    SDL_GetWindowSize(window_.get(), &points.width, &points.height);
    Size pixels = screen_ ? screen_->OutputSize() : points;
    if (pixels.width > 0 && pixels.height > 0 && !SameSize(points, pixels)) {
        output = {output.left * points.width / pixels.width, output.top * points.height / pixels.height,
                  output.right * points.width / pixels.width, output.bottom * points.height / pixels.height};
    }
    SDL_Rect rect{output.left, output.top, std::max(1, output.Width()), std::max(1, output.Height())};
    SDL_SetWindowMouseRect(window_.get(), &rect);
}

// ---- The edit control ----

WindowId SdlPlatform::ShownEdit() const {
    WindowId edit = FindWindowByClass("edit");
    if (!edit || !IsVisible(edit) || !shownFor_ || !IsVisible(shownFor_)) return 0;
    return GetClientRect(edit).Empty() ? 0 : edit;
}

Rect SdlPlatform::EditOutputRect(WindowId edit) const {
    Rect r = GetWindowRect(edit);
    Point origin = ViewOrigin();
    Rect inView{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    return sdl::PictureRectToOutput(inView, ShownRect(), ViewSize());
}

void SdlPlatform::UpdateEditOverlay() {
    if (!screen_) return;
    // A message box lies over the picture, the edit control and all.
    if (box_) {
        screen_->Upload(box_->pixels, box_->size, sdl::Layer::kOverlay);
        screen_->SetOverlay(sdl::PictureRectToOutput(BoxViewRect(box_->size), ShownRect(), ViewSize()));
        return;
    }
    WindowId edit = ShownEdit();
    if (!edit) {
        screen_->SetOverlay(std::nullopt);
        return;
    }
    std::optional<FontDesc> desc = WindowFont(edit);
    if (!desc) desc = FontDesc{};
    if (!editFont_ || !editFontDesc_ || editFontDesc_->height != desc->height ||
        editFontDesc_->weight != desc->weight || editFontDesc_->faceName != desc->faceName) {
        editFont_ = CreateFont(*desc);
        editFontDesc_ = desc;
    }
    std::optional<EditView> view = GetEditView(edit);
    if (!view) return;
    Rect client = GetClientRect(edit);
    Size size{client.Width(), client.Height()};
    std::vector<uint32_t> pixels =
        sdl::RenderEditField(*view, editFont_.get(), size, GetFocus() == edit && AppActive(), editScroll_);
    screen_->Upload(pixels, size, sdl::Layer::kOverlay);
    screen_->SetOverlay(EditOutputRect(edit));
}

void SdlPlatform::SyncTextInput() {
    WindowId edit = ShownEdit();
    bool wanted = edit != 0 && window_ && GetFocus() == edit && AppActive();
    if (textInputOn_ != wanted) {
        if (wanted) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        textInputOn_ = wanted;
        textInputRect_.reset();
    }
    if (!wanted) return;
    // The input method's candidate window goes under the field, in the window's points.
    Rect output = EditOutputRect(edit);
    Size points{};
    SDL_GetWindowSize(window_.get(), &points.width, &points.height);
    Size pixels = screen_ ? screen_->OutputSize() : points;
    if (pixels.width > 0 && pixels.height > 0 && !SameSize(points, pixels)) {
        output = {output.left * points.width / pixels.width, output.top * points.height / pixels.height,
                  output.right * points.width / pixels.width, output.bottom * points.height / pixels.height};
    }
    if (textInputRect_ == output) return;
    textInputRect_ = output;
    SDL_Rect rect{output.left, output.top, std::max(1, output.Width()), std::max(1, output.Height())};
    SDL_SetTextInputRect(&rect);
}

// ---- Message boxes ----

bool SdlPlatform::ShowRunningCopy(long process) {
    return sdl::ActivateWindowOfProcess(process);
}

int SdlPlatform::ShowMessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    if (frameDirty_) Present();
    const bool inWindow = screen_ && appliedVisible_ && !appliedIconic_;
    SDL_Window* parent = window_ && appliedVisible_ && !appliedIconic_ ? window_.get() : nullptr;
    // A confined pointer could not reach the box's buttons.
    if (window_) SDL_SetWindowMouseRect(window_.get(), nullptr);
    // The engine's Japanese face draws the box, as it draws the game's text.
    if (!boxFont_) boxFont_ = CreateFont(FontDesc{16, 400, kBoxFaceName});
    std::optional<int> answer = inWindow ? ShowBoxInWindow(text, caption, flags)
                                         : sdl::ShowOwnBoxWindow(parent, text, caption, flags, boxFont_.get(),
                                                                 scale_, [this] { return BoxIdle(); });
    if (!answer) {
        // The desktop's own box, which may not draw every character.
        answer = sdl::ShowSdlMessageBox(parent, host::Cp932ToUtf8(text), host::Cp932ToUtf8(caption), flags);
    }
    if (*answer == kMessageBoxNotShown) {
        std::fprintf(stderr, "no message box could be shown for \"%s\"\n", host::Cp932ToUtf8(text).c_str());
    }
    RefreshTickCount();
    SetPumpCountdown(1);
    // The box took the keyboard from the window and gave it back; for the engine the application stayed
    // active throughout, as with the system's own boxes. Keys let go of while the box had them never
    // reached the window.
    if (uint32_t windowId = SdlWindowId()) {
        SDL_PumpEvents();
        SDL_FilterEvents(&DropFocusEvents, &windowId);
    }
    ReleaseKeys();
    ApplyCursorClip();
    frameDirty_ = true;
    lastPump_ = kNoPumpYet;
    return *answer;
}

bool SdlPlatform::BoxIdle() {
    RefreshTickCount();
    return DeliverSoundNotices();
}

Rect SdlPlatform::BoxViewRect(Size box) const {
    const Point client = ClientToScreen(shownFor_, {0, 0});
    const Point origin = ViewOrigin();
    const Size size = ClientSize();
    const Point at{client.x - origin.x + (size.width - box.width) / 2,
                   client.y - origin.y + (size.height - box.height) / 2};
    return {at.x, at.y, at.x + box.width, at.y + box.height};
}

std::optional<int> SdlPlatform::ShowBoxInWindow(std::string_view text, std::string_view caption,
                                                uint32_t flags) {
    const sdl::MessageBoxPlan plan = sdl::PlanMessageBox(flags);
    const Size client = ClientSize();
    const Size room{std::min(sdl::kOwnBoxMaxSize.width, client.width - 8),
                    std::min(sdl::kOwnBoxMaxSize.height, client.height - 8)};
    const sdl::OwnBoxLayout layout = sdl::LayoutOwnBox(text, caption, plan, boxFont_.get(), room);
    sdl::OwnBoxHost host;
    host.windowId = SdlWindowId();
    host.idle = [this] { return BoxIdle(); };
    host.show = [this](std::span<const uint32_t> pixels, Size size) {
        if (!screen_ || !window_) return false;
        box_ = OwnBoxPicture{std::vector<uint32_t>(pixels.begin(), pixels.end()), size};
        frameDirty_ = true;
        Present();
        return true;
    };
    host.toBox = [this, &layout](int32_t x, int32_t y) {
        const Point pixel = WindowPointsToPixels(x, y);
        const Point at = sdl::OutputToPicture(pixel, ShownRect(), ViewSize());
        const Rect box = BoxViewRect(layout.size);
        return Point{at.x - box.left, at.y - box.top};
    };
    std::optional<int> answer = sdl::RunOwnBox(host, layout, plan, boxFont_.get());
    box_.reset();
    return answer;
}

// While the engine holds the capture (during a fade), the pointer's buttons reach it even outside the
// window.
void SdlPlatform::OnCaptureChanged(WindowId window) {
    SDL_CaptureMouse(window != 0 ? SDL_TRUE : SDL_FALSE);
}

}  // namespace tavro::platform

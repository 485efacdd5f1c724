#pragma once

// What shows the main window's picture and, in the engine's full screen, the backdrop around it, with an
// edit control drawn over the picture when one is in view. Two ways to draw, chosen per window:
// - with a hardware renderer, streaming textures that the graphics card scales;
// - when the only renderer would be a software one (no graphics card, a software OpenGL), straight into the
//   window's own pixels: each present scales and sends only the part of the picture that changed, so a
//   blinking key-wait marker costs one small rectangle, not a whole frame.

#include <SDL_render.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sdl/sdl_view.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

// What a layer holds.
// The indicator (the player's sound volume, shown for a moment) lies over everything else.
enum class Layer : uint8_t { kPicture = 0, kBackdrop = 1, kOverlay = 2, kIndicator = 3 };

class SdlScreen {
  public:
    // A screen drawing into a window, without waiting for the display's refresh; nullptr (with the
    // reason in `error`) when the window can be drawn into neither way. The environment variable
    // TAVRO_SDL_SCREEN=renderer or =surface chooses the way (for tests and measurements).
    static std::unique_ptr<SdlScreen> ForWindow(SDL_Window* window, std::string* error);
    // A screen drawing into a memory surface through the software renderer; the surface must outlive it.
    static std::unique_ptr<SdlScreen> ForSurface(SDL_Surface* surface, std::string* error);
    ~SdlScreen();

    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Takes a picture of 0x00RRGGBB pixels, top row first, of which only `changed` (all of it when
    // nullopt) differs from the last one of the same size. False when the layer cannot be made.
    bool Upload(std::span<const uint32_t> pixels, Size size, Layer layer = Layer::kPicture,
                std::optional<Rect> changed = std::nullopt);
    // Shows the last picture stretched to `where` (output pixels) on black, and presents it.
    void Draw(const Rect& where);
    // Shows the backdrop's pieces, then the picture at `picture` over them, and presents it.
    void Draw(std::span<const CopyPiece> backdrop, const Rect& picture);
    // The overlay (an edit control over the picture) is drawn at `where` (output pixels) on top of the
    // picture by every Draw; nullopt draws none.
    void SetOverlay(std::optional<Rect> where);
    // The same for the indicator, drawn over the overlay.
    void SetIndicator(std::optional<Rect> where);
    // The size of what is drawn into, in pixels (which may differ from the window's size in points).
    Size OutputSize() const;
    // After the renderer lost its textures: the next Upload of each layer makes a new one.
    void DropTexture();

    // The renderer, or nullptr when the screen draws into the window's pixels.
    SDL_Renderer* renderer() const { return renderer_.get(); }

  private:
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    struct LayerTexture {
        std::unique_ptr<SDL_Texture, TextureDeleter> texture;
        Size size;
        // Drawing into the window's pixels: the layer's own copy, and what changed since it was last drawn.
        std::vector<uint32_t> pixels;
        std::optional<Rect> changed;
    };

    explicit SdlScreen(SDL_Renderer* renderer) : renderer_(renderer) {}
    explicit SdlScreen(SDL_Window* window) : window_(window) {}

    LayerTexture& Of(Layer layer) { return layers_[static_cast<std::size_t>(layer)]; }
    void Clear();
    void CopyPicture(const Rect& where);
    void CopyOverlay();
    void CopyIndicator();
    // Drawing into the window's pixels.
    bool UploadPixels(std::span<const uint32_t> pixels, Size size, Layer layer, std::optional<Rect> changed);
    void DrawPixels(std::span<const CopyPiece> backdrop, const Rect& picture, bool withBackdrop);

    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    // Declared after the renderer, so destroyed before the renderer that made them.
    std::array<LayerTexture, 4> layers_;
    std::optional<Rect> overlay_;
    std::optional<Rect> indicator_;
    // Drawing into the window's pixels: the window, and what the last present showed, so that the next one
    // sends only what changed.
    SDL_Window* window_ = nullptr;
    SDL_Surface* lastSurface_ = nullptr;
    std::optional<Rect> lastPicture_;
    std::optional<Rect> lastOverlay_;
    std::optional<Rect> lastIndicator_;
    bool lastHadBackdrop_ = false;
};

}  // namespace tavro::platform::sdl

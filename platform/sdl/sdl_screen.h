#pragma once

// The renderer and the streaming textures that show the main window's picture and, in the engine's full
// screen, the backdrop around it.

#include <SDL_render.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/sdl/sdl_view.h"
#include "platform/types.h"

namespace tavro::platform::sdl {

// What a texture holds.
enum class Layer : uint8_t { kPicture = 0, kBackdrop = 1, kOverlay = 2 };

class SdlScreen {
  public:
    // A screen drawing into a window, without waiting for the display's refresh; nullptr (with the
    // reason in `error`) when the window gets no renderer.
    static std::unique_ptr<SdlScreen> ForWindow(SDL_Window* window, std::string* error);
    // A screen drawing into a memory surface, which must outlive it.
    static std::unique_ptr<SdlScreen> ForSurface(SDL_Surface* surface, std::string* error);

    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Takes a picture of 0x00RRGGBB pixels, top row first. False when the texture cannot be made.
    bool Upload(std::span<const uint32_t> pixels, Size size, Layer layer = Layer::kPicture);
    // Shows the last picture stretched to `where` (output pixels) on black, and presents it.
    void Draw(const Rect& where);
    // Shows the backdrop's pieces, then the picture at `picture` over them, and presents it.
    void Draw(std::span<const CopyPiece> backdrop, const Rect& picture);
    // The overlay texture (an edit control over the picture) is drawn at `where` (output pixels) on top
    // of the picture by every Draw; nullopt draws none.
    void SetOverlay(std::optional<Rect> where) { overlay_ = where; }
    // The size of what is drawn into, in pixels (which may differ from the window's size in points).
    Size OutputSize() const;
    // After the renderer lost its textures: the next Upload of each layer makes a new one.
    void DropTexture();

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
    };

    explicit SdlScreen(SDL_Renderer* renderer) : renderer_(renderer) {}

    LayerTexture& Of(Layer layer) { return layers_[static_cast<std::size_t>(layer)]; }
    void Clear();
    void CopyPicture(const Rect& where);
    void CopyOverlay();

    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    // Declared after the renderer, so destroyed before the renderer that made them.
    std::array<LayerTexture, 3> layers_;
    std::optional<Rect> overlay_;
};

}  // namespace tavro::platform::sdl

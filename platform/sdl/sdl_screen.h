#pragma once

// The renderer and the streaming texture that show the main window's picture.

#include <SDL_render.h>
#include <SDL_surface.h>
#include <SDL_video.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/types.h"

namespace tavro::platform::sdl {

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
    bool Upload(std::span<const uint32_t> pixels, Size size);
    // Shows the last picture stretched to `where` (output pixels) on black, and presents it.
    void Draw(const Rect& where);
    // The size of what is drawn into, in pixels (which may differ from the window's size in points).
    Size OutputSize() const;
    // After the renderer lost its textures: the next Upload makes a new one.
    void DropTexture();

    SDL_Renderer* renderer() const { return renderer_.get(); }

  private:
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    explicit SdlScreen(SDL_Renderer* renderer) : renderer_(renderer) {}

    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    Size textureSize_;
};

}  // namespace tavro::platform::sdl

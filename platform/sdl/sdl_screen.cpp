#include "platform/sdl/sdl_screen.h"

#include <SDL_error.h>
#include <SDL_hints.h>

namespace tavro::platform::sdl {

std::unique_ptr<SdlScreen> SdlScreen::ForWindow(SDL_Window* window, std::string* error) {
    // The engine presents many times a frame; waiting for the refresh there would slow it to a crawl.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<SdlScreen>(new SdlScreen(renderer));
}

std::unique_ptr<SdlScreen> SdlScreen::ForSurface(SDL_Surface* surface, std::string* error) {
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<SdlScreen>(new SdlScreen(renderer));
}

bool SdlScreen::Upload(std::span<const uint32_t> pixels, Size size) {
    if (size.width <= 0 || size.height <= 0 ||
        pixels.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
        texture_.reset();
        textureSize_ = {};
        return true;
    }
    if (!texture_ || textureSize_.width != size.width || textureSize_.height != size.height) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, size.width, size.height));
        if (!texture_) {
            textureSize_ = {};
            return false;
        }
        textureSize_ = size;
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
        // The pixels carry no alpha (the top byte is 0); they replace what is under them.
        SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    }
    return SDL_UpdateTexture(texture_.get(), nullptr, pixels.data(), size.width * 4) == 0;
}

void SdlScreen::Draw(const Rect& where) {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (texture_ && !where.Empty()) {
        SDL_Rect target{where.left, where.top, where.Width(), where.Height()};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    }
    SDL_RenderPresent(renderer_.get());
}

Size SdlScreen::OutputSize() const {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) return {};
    return {width, height};
}

void SdlScreen::DropTexture() {
    texture_.reset();
    textureSize_ = {};
}

}  // namespace tavro::platform::sdl

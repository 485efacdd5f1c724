#include "platform/sdl/sdl_screen.h"

#include <SDL_error.h>
#include <SDL_hints.h>

namespace tavro::platform::sdl {

namespace {

SDL_Rect ToSdl(const Rect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

}  // namespace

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

bool SdlScreen::Upload(std::span<const uint32_t> pixels, Size size, Layer layer) {
    LayerTexture& target = Of(layer);
    if (size.width <= 0 || size.height <= 0 ||
        pixels.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
        target.texture.reset();
        target.size = {};
        return true;
    }
    if (!target.texture || target.size.width != size.width || target.size.height != size.height) {
        target.texture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, size.width, size.height));
        if (!target.texture) {
            target.size = {};
            return false;
        }
        target.size = size;
        SDL_SetTextureScaleMode(target.texture.get(), SDL_ScaleModeNearest);
        // The pixels carry no alpha (the top byte is 0); they replace what is under them.
        SDL_SetTextureBlendMode(target.texture.get(), SDL_BLENDMODE_NONE);
    }
    return SDL_UpdateTexture(target.texture.get(), nullptr, pixels.data(), size.width * 4) == 0;
}

void SdlScreen::Clear() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
}

void SdlScreen::CopyPicture(const Rect& where) {
    SDL_Texture* texture = Of(Layer::kPicture).texture.get();
    if (!texture || where.Empty()) return;
    SDL_Rect target = ToSdl(where);
    SDL_RenderCopy(renderer_.get(), texture, nullptr, &target);
}

void SdlScreen::CopyOverlay() {
    SDL_Texture* texture = Of(Layer::kOverlay).texture.get();
    if (!texture || !overlay_ || overlay_->Empty()) return;
    SDL_Rect target = ToSdl(*overlay_);
    SDL_RenderCopy(renderer_.get(), texture, nullptr, &target);
}

void SdlScreen::Draw(const Rect& where) {
    Clear();
    CopyPicture(where);
    CopyOverlay();
    SDL_RenderPresent(renderer_.get());
}

void SdlScreen::Draw(std::span<const CopyPiece> backdrop, const Rect& picture) {
    Clear();
    if (SDL_Texture* texture = Of(Layer::kBackdrop).texture.get()) {
        for (const CopyPiece& piece : backdrop) {
            if (piece.source.Empty() || piece.target.Empty()) continue;
            SDL_Rect source = ToSdl(piece.source);
            SDL_Rect target = ToSdl(piece.target);
            SDL_RenderCopy(renderer_.get(), texture, &source, &target);
        }
    }
    CopyPicture(picture);
    CopyOverlay();
    SDL_RenderPresent(renderer_.get());
}

Size SdlScreen::OutputSize() const {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) return {};
    return {width, height};
}

void SdlScreen::DropTexture() {
    for (LayerTexture& layer : layers_) {
        layer.texture.reset();
        layer.size = {};
    }
}

}  // namespace tavro::platform::sdl

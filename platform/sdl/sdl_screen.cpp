/*
 * Composes layers of pixels (backdrop, picture, overlay, indicator, bottom to top) into one frame,
 * stretched with nearest-pixel scaling. ForWindow chooses between two ways of showing them:
 * textures on an SDL renderer, or the window's own surface, which is in use when window_ is set.
 * Upload hands over a layer's pixels and SetOverlay and SetIndicator only remember places; nothing
 * reaches the display until Draw. The surface way keeps its own copy of the layers and a record of
 * the last frame, so that a small change redraws just its rectangle, and whatever makes that
 * record useless forces a whole frame.
 */
#include "platform/sdl/sdl_screen.h"

#include <SDL_error.h>
#include <SDL_hints.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace tavro::platform::sdl {

namespace {

// Rect's right and bottom edges lie just outside it, while SDL wants a width and a height.
SDL_Rect ToSdl(const Rect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

// An absent or empty rectangle adds nothing; otherwise an empty one at 0,0 would drag the result
// to the top-left corner.
Rect Union(const std::optional<Rect>& a, const Rect& b) {
    if (!a || a->Empty()) return b;
    if (b.Empty()) return *a;
    return {std::min(a->left, b.left), std::min(a->top, b.top), std::max(a->right, b.right),
            std::max(a->bottom, b.bottom)};
}

// Rectangles that do not meet give crossed edges (0..10 and 20..30 give left 20, right 10), so a
// result that may be empty has to be tested with Empty() before its size is used.
Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Whether the renderer draws with the processor: SDL's own software renderer, or OpenGL on a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast), which costs a whole frame of work at every present.
bool DrawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // A renderer that cannot be asked counts as hardware, and is kept.
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    const std::string_view name = info.name ? info.name : "";
    if (name == "software") return true;
    // Only the OpenGL family (the prefix also takes in "opengles2") is looked at further; any
    // other driver counts as hardware.
    if (!name.starts_with("opengl")) return false;
    // The renderer's context is current once it has been made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* text = getString(kGlRenderer);
    if (!text) return false;
    std::string lower(reinterpret_cast<const char*>(text));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (lower.find(soft) != std::string::npos) return true;
    }
    return false;
}

// Whether a graphics card could draw for us. Without a render node, or with Mesa told to draw in software,
// OpenGL would be a software rasteriser, and making its context alone costs a tenth of a second.
bool MayHaveGraphicsCard() {
    // Any value but an empty one or "0" counts as a wish for software drawing.
    if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        soft && *soft && std::string_view(soft) != "0") {
        return false;
    }
    // With the error code, a missing /dev/dri gives an empty loop instead of an exception, and the
    // answer is then false.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// The window's pixels can be written as 0x00RRGGBB words.
bool IsXrgb(const SDL_Surface* surface) {
    // A null surface gives false, so SDL_GetWindowSurface's result can be passed in unchecked. The
    // top byte's meaning is left open; StretchInto fills it.
    return surface && surface->format && surface->format->BytesPerPixel == 4 &&
           surface->format->Rmask == 0x00FF0000 && surface->format->Gmask == 0x0000FF00 &&
           surface->format->Bmask == 0x000000FF;
}

// Rounds up, for a >= 0 and b > 0 only: 7 / 3 gives 3. StretchInto clips `part` to `from` and
// tests the sizes first, which ensures both.
int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// Stretches `part` of a layer (whose rectangle `from` is shown at `to`, output pixels) into the surface,
// nearest pixel: output (x, y) of `to` shows layer pixel (from.left + (x - to.left) * from.Width() /
// to.Width(), likewise y). Returns the output rectangle written.
Rect StretchInto(SDL_Surface* surface, std::span<const uint32_t> pixels, Size size, const Rect& from,
                 const Rect& to, Rect part) {
    part = Intersect(part, from);
    const int64_t fw = from.Width();
    const int64_t fh = from.Height();
    const int64_t tw = to.Width();
    const int64_t th = to.Height();
    if (part.Empty() || fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return {};
    if (pixels.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height))
        return {};
    // The reverse of the nearest-pixel rule: the first output column showing layer column s is s *
    // tw / fw rounded up. With 4 columns shown on 10, column 1 covers outputs 3 and 4 (10 / 4 up
    // to 3, 20 / 4 = 5 exclusive), and indeed 3 * 4 / 10 and 4 * 4 / 10 are both 1. Neighbouring
    // parts thus neither overlap nor leave gaps, and a partial redraw matches a whole one.
    Rect out{static_cast<int32_t>(to.left + CeilDiv((part.left - from.left) * tw, fw)),
             static_cast<int32_t>(to.top + CeilDiv((part.top - from.top) * th, fh)),
             static_cast<int32_t>(to.left + CeilDiv((part.right - from.left) * tw, fw)),
             static_cast<int32_t>(to.top + CeilDiv((part.bottom - from.top) * th, fh))};
    // Clipping comes after the mapping, and the loops below still measure from to.left and to.top,
    // so a target reaching past the surface is cut off rather than shifted or squeezed.
    out = Intersect(out, Intersect(to, Rect{0, 0, surface->w, surface->h}));
    if (out.Empty()) return {};
    const bool lock = SDL_MUSTLOCK(surface);
    if (lock && SDL_LockSurface(surface) != 0) return {};
    // The source column of each output column is the same in every row, so the divisions are done
    // once here and not per pixel.
    std::vector<int32_t> columns(static_cast<std::size_t>(out.Width()));
    for (int32_t x = out.left; x < out.right; ++x) {
        const int64_t sx = from.left + (x - to.left) * fw / tw;
        // The clamp keeps the read inside the layer even where `from` reaches past its edge.
        columns[static_cast<std::size_t>(x - out.left)] =
            static_cast<int32_t>(std::clamp<int64_t>(sx, 0, size.width - 1));
    }
    for (int32_t y = out.top; y < out.bottom; ++y) {
        const int64_t sy = std::clamp<int64_t>(from.top + (y - to.top) * fh / th, 0, size.height - 1);
        const uint32_t* source = pixels.data() + sy * size.width;
        // The pitch is in bytes and may be more than four times the width, so the row is found in
        // bytes before the pointer becomes one to words.
        auto* target = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * surface->pitch) +
                       out.left;
        // Layer pixels have 0 in the top byte; setting it keeps them opaque should the surface
        // treat that byte as alpha.
        for (std::size_t i = 0; i < columns.size(); ++i) target[i] = source[columns[i]] | 0xFF000000u;
    }
    if (lock) SDL_UnlockSurface(surface);
    return out;
}

}  // namespace

// Tries a hardware renderer, then the window's surface, then SDL's software renderer.
// TAVRO_SDL_SCREEN set to "renderer" accepts even a software one at the first step, and "surface"
// skips that step; either still falls through to the later ones on failure. Returns nullptr, with
// `error` filled if given, only when the last step fails too.
std::unique_ptr<SdlScreen> SdlScreen::ForWindow(SDL_Window* window, std::string* error) {
    const char* choice = std::getenv("TAVRO_SDL_SCREEN");
    const std::string_view way = choice ? choice : "";
    SDL_Renderer* renderer = nullptr;
    if (way == "renderer" || (way != "surface" && MayHaveGraphicsCard())) {
        // The engine presents many times a frame; waiting for the refresh there would slow it to a crawl.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer && (way == "renderer" || !DrawsInSoftware(renderer))) {
            return std::unique_ptr<SdlScreen>(new SdlScreen(renderer));
        }
        // The renderer has to go before the window's surface is asked for, as SDL does not allow
        // both on one window.
        if (renderer) SDL_DestroyRenderer(renderer);
    }
    // The window's own pixels, sent to the display as they are (no texture in between).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (IsXrgb(SDL_GetWindowSurface(window))) return std::unique_ptr<SdlScreen>(new SdlScreen(window));
    // Reached when there is no surface or its pixels are laid out differently; the renderer
    // converts the format itself.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<SdlScreen>(new SdlScreen(renderer));
}

// Draws into a surface in memory, always the renderer way. The renderer keeps using the surface,
// so the surface must outlive the result.
std::unique_ptr<SdlScreen> SdlScreen::ForSurface(SDL_Surface* surface, std::string* error) {
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<SdlScreen>(new SdlScreen(renderer));
}

SdlScreen::~SdlScreen() = default;

// `pixels` is always the whole layer, row after row without padding; `changed` only says which
// part of it differs from the last upload. False means SDL could not make or fill the texture.
bool SdlScreen::Upload(std::span<const uint32_t> pixels, Size size, Layer layer,
                       std::optional<Rect> changed) {
    if (window_) return UploadPixels(pixels, size, layer, changed);
    LayerTexture& target = Of(layer);
    // No size or too few pixels takes the layer away, which counts as success; the copying methods
    // skip a layer without a texture.
    if (size.width <= 0 || size.height <= 0 ||
        pixels.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
        target.texture.reset();
        target.size = {};
        return true;
    }
    // A texture is kept as long as the size stays the same. A new one has no defined contents, so
    // `changed` is dropped below and everything is sent.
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
        changed.reset();
    }
    if (changed) {
        const Rect part = Intersect(*changed, Rect{0, 0, size.width, size.height});
        if (part.Empty()) return true;
        const SDL_Rect rect = ToSdl(part);
        // The part starts inside the full picture while the pitch stays a full row: at 640 wide,
        // top 10 and left 20 start at pixel 10 * 640 + 20 = 6420.
        const uint32_t* first = pixels.data() + static_cast<std::size_t>(part.top) * size.width + part.left;
        return SDL_UpdateTexture(target.texture.get(), &rect, first, size.width * 4) == 0;
    }
    return SDL_UpdateTexture(target.texture.get(), nullptr, pixels.data(), size.width * 4) == 0;
}

// The surface way's Upload: copies into the layer's own buffer and notes what changed. The copy is
// needed because DrawPixels may have to rebuild the whole frame at a time when the caller has
// nothing new to upload.
bool SdlScreen::UploadPixels(std::span<const uint32_t> pixels, Size size, Layer layer,
                             std::optional<Rect> changed) {
    LayerTexture& target = Of(layer);
    const Rect whole{0, 0, size.width, size.height};
    const std::size_t count = static_cast<std::size_t>(std::max(size.width, 0)) *
                              static_cast<std::size_t>(std::max(size.height, 0));
    if (whole.Empty() || pixels.size() < count) {
        target.pixels.clear();
        target.size = {};
        target.changed = Rect{};
        // The removed layer is still on the surface; forgetting the surface makes the next draw a
        // whole frame, which erases it.
        lastSurface_ = nullptr;
        return true;
    }
    // The row copies below rely on the buffer already holding `count` pixels of this width, so any
    // mismatch turns the upload into a full one.
    if (target.size.width != size.width || target.size.height != size.height ||
        target.pixels.size() != count) {
        target.size = size;
        changed.reset();
    }
    const Rect part = changed ? Intersect(*changed, whole) : whole;
    if (part.Empty()) return true;
    if (!changed) {
        target.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
    } else {
        for (int32_t y = part.top; y < part.bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
            std::memcpy(target.pixels.data() + row + part.left, pixels.data() + row + part.left,
                        static_cast<std::size_t>(part.Width()) * sizeof(uint32_t));
        }
    }
    // Uploads between two draws add up to one bounding rectangle: columns 10..20 and then 100..110
    // leave 10..110 to redraw.
    target.changed = Union(target.changed, part);
    return true;
}

// In output pixels. The overlay shows only while it has both a place and uploaded pixels; the
// indicator works the same way.
void SdlScreen::SetOverlay(std::optional<Rect> where) {
    overlay_ = where;
}

void SdlScreen::SetIndicator(std::optional<Rect> where) {
    indicator_ = where;
}

// Needed for every frame, since a renderer's buffer has no defined contents after a present; it
// also makes the borders black.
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

void SdlScreen::CopyIndicator() {
    SDL_Texture* texture = Of(Layer::kIndicator).texture.get();
    if (!texture || !indicator_ || indicator_->Empty()) return;
    SDL_Rect target = ToSdl(*indicator_);
    SDL_RenderCopy(renderer_.get(), texture, nullptr, &target);
}

// Shows the picture at `where` with black around it. The order of the copies is the stacking
// order.
void SdlScreen::Draw(const Rect& where) {
    if (window_) return DrawPixels({}, where, false);
    Clear();
    CopyPicture(where);
    CopyOverlay();
    CopyIndicator();
    SDL_RenderPresent(renderer_.get());
}

// As above, with pieces of the backdrop layer stretched to their own output rectangles first,
// under the picture.
void SdlScreen::Draw(std::span<const CopyPiece> backdrop, const Rect& picture) {
    if (window_) return DrawPixels(backdrop, picture, true);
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
    CopyIndicator();
    SDL_RenderPresent(renderer_.get());
}

void SdlScreen::DrawPixels(std::span<const CopyPiece> backdrop, const Rect& picture, bool withBackdrop) {
    // Asked for at every draw, because SDL replaces the surface when the window's size changes and
    // the old pointer is then dead.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Leaves the noted changes in place, so that a later draw still shows them.
    if (!IsXrgb(surface)) return;
    LayerTexture& image = Of(Layer::kPicture);
    LayerTexture& under = Of(Layer::kBackdrop);
    LayerTexture& over = Of(Layer::kOverlay);
    const Rect imageRect{0, 0, image.size.width, image.size.height};
    const Rect overRect{0, 0, over.size.width, over.size.height};
    const bool showOverlay = overlay_ && !overlay_->Empty() && !over.pixels.empty();
    LayerTexture& sign = Of(Layer::kIndicator);
    const Rect signRect{0, 0, sign.size.width, sign.size.height};
    const bool showIndicator = indicator_ && !indicator_->Empty() && !sign.pixels.empty();
    // Anything but a change of the picture's or the overlay's pixels shows a whole new frame; the
    // indicator is small and seldom, so any change of it does too.
    const bool whole = surface != lastSurface_ || lastPicture_ != picture || lastOverlay_ != overlay_ ||
                       lastIndicator_ != indicator_ || (showIndicator && sign.changed) || withBackdrop ||
                       lastHadBackdrop_;
    // A new surface does not hold the last frame, and a moved or removed layer leaves old pixels
    // behind, so both start from black. A frame right after one with the backdrop is whole as
    // well, to wipe the backdrop away.
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (withBackdrop) {
            const Rect underRect{0, 0, under.size.width, under.size.height};
            for (const CopyPiece& piece : backdrop) {
                if (piece.source.Empty() || piece.target.Empty()) continue;
                StretchInto(surface, under.pixels, under.size, piece.source, piece.target,
                            Intersect(piece.source, underRect));
            }
        }
        StretchInto(surface, image.pixels, image.size, imageRect, picture, imageRect);
        if (showOverlay) StretchInto(surface, over.pixels, over.size, overRect, *overlay_, overRect);
        if (showIndicator) StretchInto(surface, sign.pixels, sign.size, signRect, *indicator_, signRect);
        SDL_UpdateWindowSurface(window_);
    } else {
        std::vector<SDL_Rect> sent;
        // Only the changed pixels are stretched, but by the whole picture's mapping: at 2× with
        // the picture's left edge at 100, changed columns 10..20 redraw outputs 120..140.
        if (image.changed && !image.changed->Empty()) {
            const Rect out =
                StretchInto(surface, image.pixels, image.size, imageRect, picture, *image.changed);
            if (!out.Empty()) {
                // The edit control stays on top of the picture.
                if (showOverlay && !Intersect(out, *overlay_).Empty()) {
                    StretchInto(surface, over.pixels, over.size, overRect, *overlay_, overRect);
                    // Both areas go out as one rectangle. The clipped overlay cannot be empty
                    // here, since it meets `out`, which lies inside the surface.
                    sent.push_back(
                        ToSdl(Union(out, Intersect(*overlay_, Rect{0, 0, surface->w, surface->h}))));
                } else {
                    sent.push_back(ToSdl(out));
                }
            }
        }
        if (showOverlay && over.changed && !over.changed->Empty()) {
            const Rect out = StretchInto(surface, over.pixels, over.size, overRect, *overlay_, overRect);
            if (!out.Empty()) sent.push_back(ToSdl(out));
        }
        // The indicator stays on top of both.
        if (showIndicator && !sent.empty()) {
            // Drawn again after any partial change, without testing for overlap. A change of the
            // indicator itself never comes this way, as it makes a whole frame.
            StretchInto(surface, sign.pixels, sign.size, signRect, *indicator_, signRect);
            const Rect shown = Intersect(*indicator_, Rect{0, 0, surface->w, surface->h});
            if (!shown.Empty()) sent.push_back(ToSdl(shown));
        }
        if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
    }
    // Changes of layers not shown are dropped too. Nothing is lost: their pixels are kept, and a
    // layer coming into view, the backdrop included, makes a whole frame.
    for (LayerTexture& layer : layers_) layer.changed.reset();
    lastSurface_ = surface;
    lastPicture_ = picture;
    lastOverlay_ = overlay_;
    lastIndicator_ = indicator_;
    lastHadBackdrop_ = withBackdrop;
}

// In pixels, not the window's points, which differ on a high-density display. A renderer that
// cannot tell gives an empty size.
Size SdlScreen::OutputSize() const {
    int width = 0;
    int height = 0;
    if (window_) {
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        return {width, height};
    }
    if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) return {};
    return {width, height};
}

// Forgets the layers for both ways of drawing. With the size gone, the next Upload of a layer
// sends all of it whatever `changed` says; until then that layer is not drawn.
void SdlScreen::DropTexture() {
    for (LayerTexture& layer : layers_) {
        layer.texture.reset();
        layer.size = {};
        layer.pixels.clear();
    }
    lastSurface_ = nullptr;
}

}  // namespace tavro::platform::sdl

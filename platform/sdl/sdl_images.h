#pragma once

// The pictures the SDL back end shows of its own: the window icons named by the engine's window classes
// ("MYICON1", "MYICON4") and its pointer ("myCursor"). Each is a text pixel map in platform/sdl/images,
// built into the program:
//   # comment lines
//   size W H
//   hotspot X Y          (a pointer's tip; optional, 0 0 by default)
//   colour C RRGGBB      (C a single character; "none" for a clear pixel)
//   pixels
//   H lines of W characters

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform::sdl {

struct EmbeddedImage {
    const char* name;
    const char* text;
};
// Every pixel map of platform/sdl/images, under its file's name.
const std::vector<EmbeddedImage>& EmbeddedImages();

struct PixelImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;  // top row first; alpha 0 for a clear pixel, 255 otherwise
};

// A pixel map's picture; nullopt (with the reason in *error) when the text does not hold to the form.
std::optional<PixelImage> ParsePixelMap(std::string_view text, std::string* error = nullptr);

// The built-in picture of that name, matched without regard to case (resource names are); nullopt when
// there is none.
std::optional<PixelImage> BuiltInImage(std::string_view name);

}  // namespace tavro::platform::sdl

/*
 * Turns text pixel maps into ARGB pictures, reading line by line in two phases. Until the "pixels"
 * line each line is a keyword with its values; after it each line is a row of characters looked up
 * in the colour table. The size must therefore come before the pixels, and a colour before the
 * rows that use it. The first mistake ends the parse, and no partial picture is returned.
 */
#include "platform/sdl/sdl_images.h"

#include <array>
#include <charconv>
#include <sstream>

namespace tavro::platform::sdl {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The whole word must be a decimal number from 0 to limit, limit included. An empty word, as left
// by a missing value, fails as "12x" does.
std::optional<int> Number(const std::string& word, int limit) {
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < 0 || value > limit)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<PixelImage> ParsePixelMap(std::string_view text, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<PixelImage> {
        if (error) *error = why;
        return std::nullopt;
    };
    constexpr int kMaxSide = 256;
    PixelImage image;
    // Indexed by the character's byte. An empty entry means the character was never named, which
    // differs from a named clear colour, stored as 0.
    std::array<std::optional<uint32_t>, 256> colours{};
    std::istringstream in{std::string(text)};
    std::string line;
    bool inPixels = false;
    int row = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This comes before the test for comments and blank lines, so within the rows '#' is an
        // ordinary colour character.
        if (inPixels) {
            if (row >= image.height) {
                // Blank lines after the last row are let through, so the text may end with spare
                // line ends.
                if (line.empty()) continue;
                return fail("more rows than the size says");
            }
            if (static_cast<int>(line.size()) != image.width)
                return fail("row " + std::to_string(row + 1) + " is not " + std::to_string(image.width) +
                            " wide");
            for (int x = 0; x < image.width; ++x) {
                const auto& colour = colours[static_cast<unsigned char>(line[x])];
                if (!colour) return fail(std::string("no colour for '") + line[x] + "'");
                image.argb[static_cast<std::size_t>(row) * image.width + x] = *colour;
            }
            ++row;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "size") {
            std::string w, h;
            words >> w >> h;
            const auto width = Number(w, kMaxSide);
            const auto height = Number(h, kMaxSide);
            if (!width || !height || *width == 0 || *height == 0) return fail("bad size: " + line);
            image.width = *width;
            image.height = *height;
        } else if (key == "hotspot") {
            std::string x, y;
            words >> x >> y;
            const auto hotX = Number(x, kMaxSide);
            const auto hotY = Number(y, kMaxSide);
            if (!hotX || !hotY) return fail("bad hotspot: " + line);
            image.hotX = *hotX;
            image.hotY = *hotY;
        } else if (key == "colour") {
            std::string character, value;
            words >> character >> value;
            if (character.size() != 1) return fail("a colour names one character: " + line);
            uint32_t argb = 0;
            if (value != "none") {
                uint32_t rgb = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rgb, 16);
                // The length test keeps short forms such as "FFF" out, and the end test refuses a
                // word with a stray character, such as "12345G".
                if (value.size() != 6 || ec != std::errc() || end != value.data() + value.size())
                    return fail("bad colour: " + line);
                argb = 0xFF000000u | rgb;
            }
            colours[static_cast<unsigned char>(character[0])] = argb;
        } else if (key == "pixels") {
            if (image.width == 0) return fail("pixels before the size");
            // No keyword is read after this point, so the size can't change under the allocated
            // pixels.
            image.argb.assign(static_cast<std::size_t>(image.width) * image.height, 0);
            inPixels = true;
        } else {
            return fail("unknown line: " + line);
        }
    }
    if (!inPixels || row != image.height) return fail("fewer rows than the size says");
    // Checked at the end because the hotspot line may come before the size. With a width of 16 the
    // last valid x is 15; the default 0 0 always fits.
    if (image.hotX >= image.width || image.hotY >= image.height) return fail("the hotspot is outside");
    return image;
}

// The text is parsed anew on each call. A picture that is found but malformed also gives nullopt,
// and its reason is dropped.
std::optional<PixelImage> BuiltInImage(std::string_view name) {
    for (const EmbeddedImage& image : EmbeddedImages()) {
        if (EqualsIgnoringCase(image.name, name)) return ParsePixelMap(image.text);
    }
    return std::nullopt;
}

}  // namespace tavro::platform::sdl

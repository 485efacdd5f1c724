#pragma once

// Which installed faces draw a face name, and in what order.
//
// Japanese names (明朝/Mincho, ゴシック/Gothic) are drawn by the 16-dot Shinonome bitmap fonts, opened
// from their fixed files (Debian's fontconfig hides bitmap faces), then by the outline IPA fonts. The
// Windows sans names ("Helv", "Arial", ...) are drawn by a Helvetica-like sans. Any other name is what
// fontconfig finds for it, when that is the family asked for. A setting may name one face (a file or a
// family) that draws every character it has before all of these. Characters a face lacks fall back to the
// Mincho faces.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font.h"

namespace tavro::platform::fonts {

// Where the fixed faces are looked for. Tests point these elsewhere.
struct FontSearch {
    struct Family {
        std::filesystem::path regular;
        std::filesystem::path bold;  // may be empty
    };
    std::filesystem::path bitmapDir = "/usr/share/fonts/X11/misc";
    std::vector<std::filesystem::path> minchoFiles = {"/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"};
    std::vector<std::filesystem::path> gothicFiles = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"};
    std::vector<Family> sansFiles = {
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
         "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"},
        {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
         "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.t1"},
    };
    bool useFontconfig = true;
};

// Whether the player's setting names a font file rather than a family: it holds a '/', is a file here, or
// ends as a font file does (".ttf", ".pcf.gz", ...).
bool LooksLikeFontFile(const std::string& setting);

// A face named by the player: a font file, or a family fontconfig knows. `origin` names the setting in
// messages ("--font", "TAVRO_FONT").
struct FontOverride {
    std::string setting;
    std::string origin;
};

// Never null. Problems (a face that is not installed, a file that cannot be read) are told once on stderr.
std::unique_ptr<Font> OpenFont(const FontDesc& desc, const FontOverride& override,
                               const FontSearch& search = {});

// What kind of face a name (UTF-8) asks for.
enum class FaceKind : uint8_t { kMincho, kGothic, kSans, kOther };
FaceKind ClassifyFaceName(std::string_view utf8);

}  // namespace tavro::platform::fonts

/*
 * Picks the player's font setting, the command-line option first and a non-empty TAVRO_FONT
 * second, and passes it to OpenFont; with neither, the override stays empty.
 */
#include <cstdlib>

#include "platform/fonts/font_resolver.h"
#include "platform/platform.h"

namespace tavro::platform {

std::unique_ptr<Font> Platform::CreateFont(const FontDesc& desc) {
    // --font wins over the environment.
    fonts::FontOverride override;
    if (!options_.font.empty()) {
        override = {options_.font, "--font"};
    } else if (const char* env = std::getenv("TAVRO_FONT"); env && *env) {
        override = {env, "TAVRO_FONT"};
    }
    return fonts::OpenFont(desc, override);
}

}  // namespace tavro::platform

#include "engine/shell/config.h"

#include <array>
#include <cstdio>

#include "engine/engine.h"

namespace tavro {

namespace {

struct Switch {
    std::string_view commandLine;
    std::string_view game;
    std::string_view moji;
};

constexpr std::array<Switch, 4> kSwitches = {{
    {"/VELJ", "VELJ", "0"},
    {"/VELE", "VELE", "1"},
    {"/KWOJ", "KWOJ", "0"},
    {"/KWOE", "KWOE", "1"},
}};

// "ＴＡＶＲＯ Ver.0.00", "ＭＳ 明朝" and "Helv" in the system code page.
constexpr char kDefaultTitle[] = "\x82\x73\x82\x60\x82\x75\x82\x71\x82\x6e Ver.0.00";
constexpr char kDefaultFontJ[] = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";
constexpr char kDefaultFontE[] = "Helv";

}  // namespace

uint8_t GameKindOf(std::string_view gameId) {
    if (gameId.size() < 3) return kGameKindNone;
    switch (gameId[2]) {
        case 'L':
            return kGameKindVel;
        case 'O':
            return kGameKindKwo;
        case 'I':
            return kGameKindI;
        default:
            return kGameKindNone;
    }
}

bool ReadConfiguration(Engine& engine, std::string_view commandLine) {
    platform::Platform& p = engine.platform;
    Config& c = engine.config;

    // The switches are compared exactly, with case: "/vele" is not one.
    for (const Switch& s : kSwitches) {
        if (commandLine == s.commandLine) {
            // Both keys in one replacement of the file, so that no kill between them leaves the game
            // switched and its language not.
            const platform::Platform::ProfileWrite writes[] = {{kEngineSection, "Game", s.game},
                                                               {s.game, "Moji", s.moji}};
            p.WritePrivateProfileStrings(writes, kConfigFile);
            break;
        }
    }

    for (;;) {
        c.gameId = p.GetPrivateProfileString(kEngineSection, "Game", "NO_NAME", 16, kConfigFile);
        c.gameKind = GameKindOf(c.gameId);
        if (c.gameKind == kGameKindVel) c.iconName = "MYICON4";
        if (c.gameKind != kGameKindNone) break;

        char text[128];
        std::snprintf(text, sizeof text,
                      "Cannot Find  %s.INI or Wrong Game ID.\nStart installation program?\n", "VELE");
        int answer = p.MessageBox(text, kBuiltInTitle, platform::MB_ICONEXCLAMATION | platform::MB_YESNO);
        if (answer != platform::IDYES) return false;
        // The installer runs on by itself; the file is read again at once, and until the installer has
        // written it the question comes again.
        p.WinExec("gamesetup.exe", platform::SW_SHOW);
    }

    const std::string& section = c.gameId;
    c.title = p.GetPrivateProfileString(section, "Title", kDefaultTitle, 64, kConfigFile);
    c.moji = static_cast<uint8_t>(p.GetPrivateProfileInt(section, "Moji", 0, kConfigFile));
    c.faceName.clear();
    if (c.moji == 0) {
        c.faceName = p.GetPrivateProfileString(section, "FontJ", kDefaultFontJ, 30, kConfigFile);
    } else if (c.moji == 1) {
        c.faceName = p.GetPrivateProfileString(section, "FontE", kDefaultFontE, 30, kConfigFile);
    }
    c.angou = static_cast<uint8_t>(p.GetPrivateProfileInt(section, "Angou", 1, kConfigFile));
    c.wrap = static_cast<uint8_t>(p.GetPrivateProfileInt(section, "Wrap", 0, kConfigFile));
    engine.text.wrapFlag = c.wrap;
    c.nazo = static_cast<uint8_t>(p.GetPrivateProfileInt(section, "Nazo", 0, kConfigFile));
    c.gamen = static_cast<uint8_t>(p.GetPrivateProfileInt(section, "Gamen", 0, kConfigFile));
    c.indexName = p.GetPrivateProfileString(section, "Index", "LIB0.LST", 14, kConfigFile);
    c.saveDir = p.GetPrivateProfileString(section, "SaveDir", "A:\\9999\\", 64, kConfigFile);
    c.se = static_cast<uint16_t>(p.GetPrivateProfileInt(section, "se", 0, kConfigFile));

    c.auxDevices = p.AuxDeviceCount();
    c.midiDevices = p.MidiOutDeviceCount();
    return true;
}

}  // namespace tavro

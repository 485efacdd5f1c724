#include "engine/shell/config.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "platform/host/cp932.h"
#include "platform/host/files.h"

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

constexpr char kInstaller[] = "gamesetup.exe";

// Why no game is known: the configuration file missing, or what its Game key says (system code page).
std::string NoGameText(platform::Platform& p) {
    const std::filesystem::path file = p.ProfilePath(kConfigFile);
    const std::string name = host::Utf8ToCp932(file.string()).value_or(file.string());
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return "no game is set up: there is no " + name +
               " (install the game with gamesetup, or give the Windows "
               "directory that holds its configuration with --windir)";
    }
    if (!host::File::OpenRead(file)) {
        return "no game is set up: " + name + " cannot be read (make it readable, or install the game again)";
    }
    const std::string game = p.GetPrivateProfileString(kEngineSection, "Game", "", 16, kConfigFile);
    if (game.empty()) return "no game is set up: " + name + " has no Game key in its [TAVRO] section";
    return "no game is set up: " + name + " names the game " + game +
           ", which this engine does not know (it plays VELJ, VELE, KWOJ and KWOE)";
}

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

    bool told = false;
    for (;;) {
        c.gameId = p.GetPrivateProfileString(kEngineSection, "Game", "NO_NAME", 16, kConfigFile);
        c.gameKind = GameKindOf(c.gameId);
        if (c.gameKind == kGameKindVel) c.iconName = "MYICON4";
        if (c.gameKind != kGameKindNone) break;

        // Whoever started the engine from a terminal learns which file it looked at, once.
        if (!told) {
            told = true;
            p.ReportError(NoGameText(p));
        }
        char text[128];
        std::snprintf(text, sizeof text,
                      "Cannot Find  %s.INI or Wrong Game ID.\nStart installation program?\n", "VELE");
        int answer = p.MessageBox(text, kBuiltInTitle, platform::MB_ICONEXCLAMATION | platform::MB_YESNO);
        if (answer == 0) {
            // No box could be shown, so no one answered: asking again would only fail again.
            p.ReportError("the installer question could not be shown; run gamesetup to install the game");
            engine.shell.failed = true;
            return false;
        }
        if (answer != platform::IDYES) return false;
        // The installer runs on by itself; the file is read again at once, and until the installer has
        // written it the question comes again.
        if (p.WinExec(kInstaller, platform::SW_SHOW) < 32) {
            // With no installer to write the file, the same question would come again at once, for ever.
            const std::string failure =
                "Cannot start the installer: " + p.ProgramNotStartedText(kInstaller) + ".";
            p.ReportError(failure);
            p.MessageBox(failure, kCaption, platform::MB_ICONEXCLAMATION | platform::MB_OK);
            engine.shell.failed = true;
            return false;
        }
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

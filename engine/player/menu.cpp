/*
 * Draws the player's menu over the game's picture and turns mouse and key messages into choices.
 * OpenMenu opens the overlay and shows the item list; from then on MenuMessage looks at
 * player.view and hands each message to the settings, keys or quit page, or handles it for the
 * list itself. The handlers change the highlight fields in engine.player and call a draw function,
 * which paints the whole overlay again from those fields. Choose runs an item: the three pages
 * keep the overlay open and can return through BackToMenu, while the other items close the menu
 * first.
 */
#include "engine/player/menu.h"

#include <array>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/player/history.h"
#include "engine/player/overlay.h"
#include "engine/player/player.h"
#include "engine/player/screenshot.h"
#include "engine/player/speech.h"
#include "engine/player/state_browser.h"
#include "platform/host/cp932.h"

namespace tavro {

namespace p = platform;

namespace {

// The rows on screen follow the order of kItems, not of this enum, and player.menuItem is an index
// into kItems.
enum class Item : uint8_t {
    kResume,
    kSave,
    kLoad,
    kHistory,
    kSkip,
    kAuto,
    kSpeech,
    kSettings,
    kScreenshot,
    kKeys,
    kQuit
};

// One line per item: what it does, its name in the trace, and its label in English and in Japanese.
struct ItemText {
    Item item;
    std::string_view name;
    std::string_view english;
    std::string_view japanese;  // UTF-8, shown in code page 932
};
// The array's size is deduced, so a new line here also enlarges the panel and the range of the
// highlight; it needs a case in Choose as well.
constexpr std::array kItems = {
    ItemText{Item::kResume, "resume", "Resume", "ゲームに戻る"},
    ItemText{Item::kSave, "save", "Save state", "状態を保存"},
    ItemText{Item::kLoad, "load", "Load state", "状態を読み込む"},
    ItemText{Item::kHistory, "history", "Text history", "文章の履歴"},
    ItemText{Item::kSkip, "skip", "Skip read text", "既読スキップ"},
    ItemText{Item::kAuto, "auto", "Auto-advance", "オート"},
    ItemText{Item::kSpeech, "speech", "Speak text", "読み上げ"},
    ItemText{Item::kSettings, "settings", "Settings", "設定"},
    ItemText{Item::kScreenshot, "screenshot", "Screenshot", "スクリーンショット"},
    ItemText{Item::kKeys, "keys", "Keys and buttons", "キーとボタン"},
    ItemText{Item::kQuit, "quit", "Quit", "終了"},
};
constexpr int kItemCount = static_cast<int>(kItems.size());

// The settings page, one row a setting: a volume moves by kVolumeStep, a switch turns on or off.
enum class RowKind : uint8_t { kVolume, kSwitch, kDelay };
// The setting is the key both for reading the value and for changing it; the kind decides how
// SettingText writes the value and what one step of StepSetting does.
struct SettingRow {
    p::sound::Setting setting;
    RowKind kind;
    std::string_view english;
    std::string_view japanese;
};
constexpr std::array kSettingRows = {
    SettingRow{p::sound::Setting::kMusicVolume, RowKind::kVolume, "Music volume", "音楽の音量"},
    SettingRow{p::sound::Setting::kCdVolume, RowKind::kVolume, "CD audio volume", "CD音楽の音量"},
    SettingRow{p::sound::Setting::kEffectsVolume, RowKind::kVolume, "Effects volume", "効果音の音量"},
    SettingRow{p::sound::Setting::kMuteInBackground, RowKind::kSwitch, "Mute in the background",
               "背面にある時は消音"},
    SettingRow{p::sound::Setting::kFullscreen, RowKind::kSwitch, "Full screen", "フルスクリーン"},
    SettingRow{p::sound::Setting::kAutoAdvanceDelay, RowKind::kDelay, "Auto-advance delay",
               "オートの待ち時間"},
};
constexpr int kSettingRowCount = static_cast<int>(kSettingRows.size());
constexpr int kVolumeStep = 10;
// SettingText shows the delay in tenths of a second, so one step from 1500 to 2000 reads 1.5, then
// 2.0.
constexpr int kDelayStepMs = 500;

// The page of keys: the game's first, then the layer's; English and Japanese, line for line.
struct KeyLine {
    std::string_view english;
    std::string_view japanese;
};
constexpr std::array kKeyLines = {
    KeyLine{"The game", "ゲーム"},
    KeyLine{"Return, Space, X, left button, pad A: confirm, next page",
            "Return、Space、X、左ボタン、パッドA：決定、次へ"},
    KeyLine{"Escape, Z, 0, right button, pad B or X: cancel", "Escape、Z、0、右ボタン、パッドBかX：取り消し"},
    KeyLine{"Arrow keys: the pointer by 16 dots; pad stick, D-pad too",
            "矢印キー：ポインタを16ドット動かす（パッドのスティック、十字キーも）"},
    KeyLine{"4 6 8 2: by one dot, by 16 with Shift", "4 6 8 2：1ドット（Shiftで16ドット）"},
    KeyLine{"Ctrl or pad RB held: through every wait", "CtrlかパッドRBを押している間：待ちを飛ばす"},
    KeyLine{"Caps Lock on: the text at once", "Caps Lock：文章をすぐ表示"},
    KeyLine{"The player's keys", "プレイヤーのキー"},
    KeyLine{"F1, pad Start: this menu    F2, pad Y: text history",
            "F1、パッドStart：このメニュー　F2、パッドY：文章の履歴"},
    KeyLine{"F3, F4: quick save, quick load    F12: screenshot",
            "F3、F4：クイックセーブ、クイックロード　F12：スクリーンショット"},
    KeyLine{"Shift+F3, Shift+F4: save, load a state", "Shift+F3、Shift+F4：状態の保存、読み込み"},
    KeyLine{"Page Up, wheel up, pad LB: rewind", "Page Up、ホイール上、パッドLB：巻き戻し"},
    KeyLine{"Page Down, wheel down: forward again", "Page Down、ホイール下：先へ戻る"},
    KeyLine{"Tab: skip read text    F11, pad Back: auto-advance    V: speech",
            "Tab：既読スキップ　F11、パッドBack：オート　V：読み上げ"},
    KeyLine{"F5, F6, F7: music quieter, louder, mute", "F5、F6、F7：音楽を小さく、大きく、消音"},
    KeyLine{"F8, F9, F10: effects quieter, louder, mute", "F8、F9、F10：効果音を小さく、大きく、消音"},
};

constexpr int kPanelLeft = 180;
constexpr int kPanelRight = 460;
constexpr int kItemHeight = 26;
constexpr int kTitleHeight = 40;
// Centres the panel: 11 items need 40 + 286 + 12 = 338 dots, which puts the top at 31, the bottom
// at 369 and the first item at 71.
constexpr int kPanelTop = (400 - (kTitleHeight + kItemCount * kItemHeight + 12)) / 2;
constexpr int kPanelBottom = kPanelTop + kTitleHeight + kItemCount * kItemHeight + 12;
constexpr int kItemsTop = kPanelTop + kTitleHeight;
// The question before quitting: its two answers side by side.
constexpr p::Rect kQuitPanel{170, 140, 470, 260};
constexpr p::Rect kYesBox{200, 208, 310, 236};
constexpr p::Rect kNoBox{330, 208, 440, 236};

constexpr int kSettingsLeft = 110;
constexpr int kSettingsRight = 530;
// One row more than there are settings, for the way back to the menu. Seven rows need 234 dots, so
// the panel runs from 83 to 317.
constexpr int kSettingsTop = (400 - (kTitleHeight + (kSettingRowCount + 1) * kItemHeight + 12)) / 2;
constexpr int kSettingsBottom = kSettingsTop + kTitleHeight + (kSettingRowCount + 1) * kItemHeight + 12;
// The arrows that lower and raise a setting, at the right of its row.
constexpr int kLowerLeft = kSettingsRight - 150;
// The arrows cover columns 380 to 403 and 498 to 521, with the value written between them.
// DrawSettings and SettingsMessage share these limits, so a click meets the arrow that is drawn.
constexpr int kLowerRight = kLowerLeft + 24;
constexpr int kRaiseRight = kSettingsRight - 8;
constexpr int kRaiseLeft = kRaiseRight - 24;

bool Japanese(const Engine& engine) {
    return engine.config.moji == 0;
}

// A text of the menu in the game's language, in the code page the game's face draws.
std::string Say(const Engine& engine, std::string_view english, std::string_view japanese) {
    if (Japanese(engine)) {
        // If the conversion gives nothing, the English text is used in the Japanese game too.
        if (auto text = host::Utf8ToCp932(japanese)) return *text;
    }
    return std::string(english);
}

// Items lie 26 dots apart but are 24 high: item 3 covers rows 149 to 172. The two dots between
// neighbours belong to no item.
p::Rect ItemRect(int index) {
    const int top = kItemsTop + index * kItemHeight;
    return {kPanelLeft + 8, top, kPanelRight - 8, top + kItemHeight - 2};
}

int ItemAt(int x, int y) {
    for (int i = 0; i < kItemCount; ++i) {
        const p::Rect r = ItemRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    // Outside the items and in the gaps between them; callers test for this before they use the
    // index.
    return -1;
}

bool Inside(p::Rect r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct Colours {
    uint8_t light, grey, accent, panel, highlight;
};

// Looked up at every draw instead of being stored, so no index is kept from an earlier palette.
Colours MenuColours(const Engine& engine) {
    return {NearestIndex(engine, 0xFFFFFF), NearestIndex(engine, 0x909090), NearestIndex(engine, 0xFFE060),
            NearestIndex(engine, 0x202030), NearestIndex(engine, 0x404060)};
}

// The state a mode item shows beside its label.
std::string ModeText(const Engine& engine, bool on) {
    return on ? Say(engine, "on", "オン") : Say(engine, "off", "オフ");
}

bool IsMode(Item item) {
    return item == Item::kSkip || item == Item::kAuto || item == Item::kSpeech;
}

// Any item that is not skip or auto-advance yields the speech flag, so callers ask IsMode first.
bool ModeOn(const PlayerState& player, Item item) {
    return item == Item::kSkip ? player.skip : item == Item::kAuto ? player.autoAdvance : player.speech;
}

// The item under the highlight, read aloud with its mode's state.
void SpeakItem(Engine& engine) {
    const ItemText& item = kItems[static_cast<std::size_t>(engine.player.menuItem)];
    std::string text = Say(engine, item.english, item.japanese);
    // With skipping on, the English text becomes "Skip read text, on".
    if (IsMode(item.item))
        text += (Japanese(engine) ? " " : ", ") + ModeText(engine, ModeOn(engine.player, item.item));
    SpeakText(engine, text);
}

// Paints everything from menuItem and the mode flags, so it can follow any change of these. It
// ends with ShowOverlay, so callers need no call of their own.
void DrawMenu(Engine& engine) {
    const PlayerState& player = engine.player;
    const Colours c = MenuColours(engine);
    ClearOverlay(engine);
    const p::Rect panel{kPanelLeft, kPanelTop, kPanelRight, kPanelBottom};
    FillOverlay(engine, panel, c.panel);
    FrameOverlay(engine, panel, c.grey);
    TextOverlay(engine, kPanelLeft + 16, kPanelTop + 12, Say(engine, "Menu", "メニュー"), c.light);
    for (int i = 0; i < kItemCount; ++i) {
        const ItemText& item = kItems[static_cast<std::size_t>(i)];
        const p::Rect r = ItemRect(i);
        const bool chosen = i == player.menuItem;
        if (chosen) {
            FillOverlay(engine, r, c.highlight);
            FrameOverlay(engine, r, c.accent);
        }
        const uint8_t ink = chosen ? c.accent : c.light;
        // The label is limited to column 392 and the mode's state starts at 396, which keeps the
        // two apart.
        TextOverlay(engine, r.left + 12, r.top + 4, Say(engine, item.english, item.japanese), ink,
                    r.right - 60);
        if (IsMode(item.item)) {
            const bool on = ModeOn(player, item.item);
            TextOverlay(engine, r.right - 56, r.top + 4, ModeText(engine, on), on ? ink : c.grey, r.right);
        }
    }
    ShowOverlay(engine);
}

// Row kSettingRowCount is the way back to the menu.
p::Rect SettingRect(int row) {
    const int top = kSettingsTop + kTitleHeight + row * kItemHeight;
    return {kSettingsLeft + 8, top, kSettingsRight - 8, top + kItemHeight - 2};
}

// The loop includes kSettingRowCount, so the way back is found too; a caller must not use that
// index on kSettingRows.
int SettingRowAt(int x, int y) {
    for (int i = 0; i <= kSettingRowCount; ++i) {
        if (Inside(SettingRect(i), x, y)) return i;
    }
    return -1;
}

std::string SettingText(const Engine& engine, const SettingRow& row) {
    const int value = p::sound::SettingValue(engine.platform.playerSettings(), row.setting);
    switch (row.kind) {
        case RowKind::kVolume:
            return std::to_string(value) + "%";
        case RowKind::kSwitch:
            return ModeText(engine, value != 0);
        case RowKind::kDelay:
            // Whole seconds, then the tenths digit: 1500 gives 1500 / 1000 = 1 and 15 % 10 = 5,
            // shown as 1.5. Anything below a tenth is dropped.
            return std::to_string(value / 1000) + "." + std::to_string(value / 100 % 10) +
                   Say(engine, " s", "秒");
    }
    return {};
}

void DrawSettings(Engine& engine) {
    const Colours c = MenuColours(engine);
    ClearOverlay(engine);
    const p::Rect panel{kSettingsLeft, kSettingsTop, kSettingsRight, kSettingsBottom};
    FillOverlay(engine, panel, c.panel);
    FrameOverlay(engine, panel, c.grey);
    TextOverlay(engine, kSettingsLeft + 16, kSettingsTop + 12, Say(engine, "Settings", "設定"), c.light);
    for (int i = 0; i <= kSettingRowCount; ++i) {
        const p::Rect r = SettingRect(i);
        const bool chosen = i == engine.player.settingsRow;
        if (chosen) {
            FillOverlay(engine, r, c.highlight);
            FrameOverlay(engine, r, c.accent);
        }
        const uint8_t ink = chosen ? c.accent : c.light;
        // This row has no entry in kSettingRows, so it must be done before the lookup below.
        if (i == kSettingRowCount) {
            TextOverlay(engine, r.left + 12, r.top + 4, Say(engine, "Back to the menu", "メニューに戻る"),
                        ink, r.right);
            continue;
        }
        const SettingRow& row = kSettingRows[static_cast<std::size_t>(i)];
        TextOverlay(engine, r.left + 12, r.top + 4, Say(engine, row.english, row.japanese), ink,
                    kLowerLeft - 4);
        TextOverlay(engine, kLowerLeft + 8, r.top + 4, "<", c.grey, kLowerRight);
        TextOverlay(engine, kLowerRight + 12, r.top + 4, SettingText(engine, row), ink, kRaiseLeft);
        TextOverlay(engine, kRaiseLeft + 8, r.top + 4, ">", c.grey, kRaiseRight);
    }
    ShowOverlay(engine);
}

// Lower (-1) or raise (+1) the setting of a row; a switch is off below and on above.
void StepSetting(Engine& engine, int index, int direction) {
    // Left and Right on the way back pass kSettingRowCount, which ends here with no change and no
    // redraw.
    if (index < 0 || index >= kSettingRowCount) return;
    const SettingRow& row = kSettingRows[static_cast<std::size_t>(index)];
    const int value = p::sound::SettingValue(engine.platform.playerSettings(), row.setting);
    switch (row.kind) {
        case RowKind::kVolume:
            engine.platform.ChangeSetting(row.setting, value + direction * kVolumeStep);
            break;
        case RowKind::kSwitch:
            // The direction sets the switch outright, so Right on a switch that is on leaves it
            // on.
            engine.platform.ChangeSetting(row.setting, direction > 0 ? 1 : 0);
            break;
        case RowKind::kDelay:
            engine.platform.ChangeSetting(row.setting, value + direction * kDelayStepMs);
            break;
    }
    // The draw reads the setting again, so the row shows the value as it stands after
    // ChangeSetting.
    DrawSettings(engine);
}

// The overlay stays open and menuItem is untouched, so the highlight is back on the item that
// opened the page.
void BackToMenu(Engine& engine) {
    engine.player.view = kViewMenu;
    DrawMenu(engine);
}

// Mouse messages are finished inside the first switch; only a key press breaks out of it to the
// second.
void SettingsMessage(Engine& engine, const p::Message& message, int x, int y) {
    PlayerState& player = engine.player;
    switch (message.message) {
        case p::WM_MOUSEMOVE:
            // Moves within the highlighted row, or off all rows, cost no redraw.
            if (const int i = SettingRowAt(x, y); i >= 0 && i != player.settingsRow) {
                player.settingsRow = i;
                DrawSettings(engine);
            }
            return;
        case p::WM_LBUTTONDOWN: {
            const int i = SettingRowAt(x, y);
            if (i < 0) return;
            player.settingsRow = i;
            // The way back comes first, because its index must not reach the kSettingRows lookups
            // further down.
            if (i == kSettingRowCount) {
                BackToMenu(engine);
            } else if (x >= kLowerLeft && x < kLowerRight) {
                StepSetting(engine, i, -1);
            } else if (x >= kRaiseLeft && x < kRaiseRight) {
                StepSetting(engine, i, +1);
            } else if (kSettingRows[static_cast<std::size_t>(i)].kind == RowKind::kSwitch) {
                // A click on a switch's row turns it over.
                const auto setting = kSettingRows[static_cast<std::size_t>(i)].setting;
                // A switch that is on gets -1 and goes off; one that is off gets 1 and goes on.
                StepSetting(engine, i,
                            p::sound::SettingValue(engine.platform.playerSettings(), setting) ? -1 : 1);
            } else {
                // Elsewhere on a volume or delay row a click only moves the highlight.
                DrawSettings(engine);
            }
            return;
        }
        case p::WM_RBUTTONDOWN:
            BackToMenu(engine);
            return;
        case p::WM_KEYDOWN:
            break;
        default:
            return;
    }
    switch (message.wParam) {
        case p::VK_ESCAPE:
        case p::VK_F1:
            BackToMenu(engine);
            return;
        case p::VK_RETURN:
        case p::VK_SPACE:
            // On a setting these keys do nothing; Left and Right change it.
            if (player.settingsRow == kSettingRowCount) BackToMenu(engine);
            return;
        case p::VK_UP:
            // One step back among seven rows: adding 6 modulo 7 turns 0 into 6 and 3 into 2.
            player.settingsRow = (player.settingsRow + kSettingRowCount) % (kSettingRowCount + 1);
            DrawSettings(engine);
            return;
        case p::VK_DOWN:
            player.settingsRow = (player.settingsRow + 1) % (kSettingRowCount + 1);
            DrawSettings(engine);
            return;
        case p::VK_LEFT:
        case p::VK_RIGHT:
            StepSetting(engine, player.settingsRow, message.wParam == p::VK_RIGHT ? 1 : -1);
            return;
        default:
            return;
    }
}

void DrawKeys(Engine& engine) {
    const Colours c = MenuColours(engine);
    ClearOverlay(engine);
    const p::Rect panel{16, 8, 624, 392};
    FillOverlay(engine, panel, c.panel);
    FrameOverlay(engine, panel, c.grey);
    int y = 16;
    for (std::size_t i = 0; i < kKeyLines.size(); ++i) {
        const KeyLine& line = kKeyLines[i];
        // The second heading is known by its English text, which must match the entry in kKeyLines
        // to the letter, whichever language is shown.
        const bool heading = i == 0 || line.english == "The player's keys";
        if (heading && i != 0) y += 4;
        TextOverlay(engine, heading ? 28 : 44, y, Say(engine, line.english, line.japanese),
                    heading ? c.accent : c.light, 616);
        y += 21;
    }
    TextOverlay(engine, 28, 392 - 24,
                Say(engine, "Any key or click: back to the menu", "キーかクリックでメニューに戻る"), c.grey,
                616);
    ShowOverlay(engine);
}

void DrawQuit(Engine& engine) {
    const Colours c = MenuColours(engine);
    // The menu is painted first so that it stays visible round the question; DrawMenu clears the
    // overlay, so it could not come later.
    DrawMenu(engine);
    FillOverlay(engine, kQuitPanel, c.panel);
    FrameOverlay(engine, kQuitPanel, c.accent);
    TextOverlay(engine, kQuitPanel.left + 24, kQuitPanel.top + 24,
                Say(engine, "Quit the game?", "ゲームを終了しますか？"), c.light, kQuitPanel.right - 8);
    for (const bool yes : {true, false}) {
        const p::Rect box = yes ? kYesBox : kNoBox;
        const bool chosen = yes == engine.player.quitYes;
        if (chosen) FillOverlay(engine, box, c.highlight);
        FrameOverlay(engine, box, chosen ? c.accent : c.grey);
        TextOverlay(engine, box.left + 16, box.top + 6,
                    yes ? Say(engine, "Yes", "はい") : Say(engine, "No", "いいえ"),
                    chosen ? c.accent : c.light, box.right - 4);
    }
    ShowOverlay(engine);
}

void MenuEvent(Engine& engine, std::string_view op, std::string_view item = {}) {
    p::TraceEvent e = engine.platform.trace().Event("menu");
    e.Utf8("op", op);
    if (!item.empty()) e.Utf8("item", item);
}

// The game's picture comes back; the menu is gone.
void CloseMenu(Engine& engine) {
    engine.player.view = kViewNone;
    CloseOverlay(engine);
    MenuEvent(engine, "close");
}

void Choose(Engine& engine, int index) {
    PlayerState& player = engine.player;
    // Refused before the index is used or stored, which keeps menuItem within kItems.
    if (index < 0 || index >= kItemCount) return;
    const ItemText& item = kItems[static_cast<std::size_t>(index)];
    // A click may choose an item other than the highlighted one; BackToMenu relies on this to mark
    // the right one afterwards.
    player.menuItem = index;
    MenuEvent(engine, "item", item.name);
    switch (item.item) {
        case Item::kResume:
            CloseMenu(engine);
            return;
        case Item::kSave:
        case Item::kLoad:
            // The browser keeps the game's picture again, so the menu's goes first.
            CloseMenu(engine);
            OpenStateBrowser(engine, item.item == Item::kSave);
            return;
        case Item::kHistory:
            // The history opens an overlay of its own, so the menu's is closed first.
            CloseMenu(engine);
            OpenHistory(engine);
            return;
        case Item::kSkip:
            CloseMenu(engine);
            // Choosing a mode turns it over and returns to the game, whereas Left and Right in
            // MenuMessage set it and keep the menu.
            SetSkip(engine, !player.skip);
            return;
        case Item::kAuto:
            CloseMenu(engine);
            SetAutoAdvance(engine, !player.autoAdvance);
            return;
        case Item::kSpeech:
            CloseMenu(engine);
            SetSpeech(engine, !player.speech);
            return;
        case Item::kSettings:
            player.view = kViewMenuSettings;
            player.settingsRow = 0;
            DrawSettings(engine);
            return;
        case Item::kScreenshot:
            // The game's picture, without the menu over it.
            CloseMenu(engine);
            TakeScreenshot(engine);
            return;
        case Item::kKeys:
            player.view = kViewMenuKeys;
            DrawKeys(engine);
            return;
        case Item::kQuit:
            player.view = kViewMenuQuit;
            // No is preselected, so a second Return straight after choosing Quit goes back to the
            // menu.
            player.quitYes = false;
            DrawQuit(engine);
            return;
    }
}

void Quit(Engine& engine) {
    MenuEvent(engine, "item", "quit-yes");
    // The overlay is closed before WM_CLOSE is posted, so the menu is already gone when the window
    // gets that message.
    CloseMenu(engine);
    // As closing the window: the game ends the way it ends then.
    if (engine.shell.mainWindow) engine.platform.PostMessage(engine.shell.mainWindow, p::WM_CLOSE, 0, 0);
}

void QuitMessage(Engine& engine, const p::Message& message, int x, int y) {
    PlayerState& player = engine.player;
    switch (message.message) {
        case p::WM_MOUSEMOVE:
            // The answer changes only when the pointer is on the other box: with Yes chosen, a
            // move onto No changes it, and a move outside both leaves it alone.
            if (Inside(kYesBox, x, y) != player.quitYes && (Inside(kYesBox, x, y) || Inside(kNoBox, x, y))) {
                player.quitYes = Inside(kYesBox, x, y);
                DrawQuit(engine);
            }
            return;
        case p::WM_LBUTTONDOWN:
            if (Inside(kYesBox, x, y)) {
                Quit(engine);
            } else if (Inside(kNoBox, x, y)) {
                BackToMenu(engine);
            }
            return;
        case p::WM_RBUTTONDOWN:
            BackToMenu(engine);
            return;
        case p::WM_KEYDOWN:
            break;
        default:
            return;
    }
    switch (message.wParam) {
        case p::VK_LEFT:
        case p::VK_RIGHT:
        case p::VK_UP:
        case p::VK_DOWN:
        case p::VK_TAB:
            // With two answers, each of these keys means the other one.
            player.quitYes = !player.quitYes;
            DrawQuit(engine);
            return;
        case p::VK_RETURN:
        case p::VK_SPACE:
            // With No chosen, Return and Space fall through to the way back.
            if (player.quitYes) {
                Quit(engine);
                return;
            }
            [[fallthrough]];
        case p::VK_ESCAPE:
        case p::VK_F1:
            BackToMenu(engine);
            return;
        default:
            return;
    }
}

}  // namespace

void OpenMenu(Engine& engine) {
    PlayerState& player = engine.player;
    player.view = kViewMenu;
    // Each opening starts on the first item, not on the last one used.
    player.menuItem = 0;
    // The overlay is opened once here; the list and its pages draw on it until CloseMenu.
    OpenOverlay(engine);
    MenuEvent(engine, "open");
    DrawMenu(engine);
    SpeakItem(engine);
}

void MenuMessage(Engine& engine, const p::Message& message) {
    PlayerState& player = engine.player;
    // The position comes as two signed 16-bit halves. The cast keeps a point left of or above the
    // window negative, so 0xFFF0 becomes -16 and hits no item.
    const int x = static_cast<int16_t>(message.lParam & 0xFFFF);
    const int y = static_cast<int16_t>((message.lParam >> 16) & 0xFFFF);
    // Each page's branch returns, so the switches further down serve the item list alone.
    if (player.view == kViewMenuQuit) {
        QuitMessage(engine, message, x, y);
        return;
    }
    if (player.view == kViewMenuSettings) {
        SettingsMessage(engine, message, x, y);
        return;
    }
    if (player.view == kViewMenuKeys) {
        // Any key but Shift and Ctrl, or any click, goes back to the menu.
        const bool key = message.message == p::WM_KEYDOWN && message.wParam != p::VK_SHIFT &&
                         message.wParam != p::VK_CONTROL;
        if (key || message.message == p::WM_LBUTTONDOWN || message.message == p::WM_RBUTTONDOWN) {
            BackToMenu(engine);
        }
        return;
    }
    switch (message.message) {
        case p::WM_MOUSEMOVE:
            // Draws and speaks only when the highlight really moves; otherwise every small move of
            // the mouse would ask for the item's text again.
            if (const int i = ItemAt(x, y); i >= 0 && i != player.menuItem) {
                player.menuItem = i;
                DrawMenu(engine);
                SpeakItem(engine);
            }
            return;
        case p::WM_LBUTTONDOWN:
            if (const int i = ItemAt(x, y); i >= 0) Choose(engine, i);
            return;
        case p::WM_RBUTTONDOWN:
            CloseMenu(engine);
            return;
        case p::WM_KEYDOWN:
            break;
        default:
            return;
    }
    // The index is in range here: each place in the menu that sets menuItem uses 0, a checked
    // index or a remainder by kItemCount.
    const ItemText& item = kItems[static_cast<std::size_t>(player.menuItem)];
    switch (message.wParam) {
        case p::VK_ESCAPE:
        case p::VK_F1:
            CloseMenu(engine);
            return;
        case p::VK_RETURN:
        case p::VK_SPACE:
            Choose(engine, player.menuItem);
            return;
        case p::VK_UP:
            // kItemCount is added before the subtraction so that 0 gives 10 % 11 = 10, the last
            // item, and not a negative remainder.
            player.menuItem = (player.menuItem + kItemCount - 1) % kItemCount;
            DrawMenu(engine);
            SpeakItem(engine);
            return;
        case p::VK_DOWN:
            player.menuItem = (player.menuItem + 1) % kItemCount;
            DrawMenu(engine);
            SpeakItem(engine);
            return;
        case p::VK_LEFT:
        case p::VK_RIGHT:
            // A mode is turned on or off where it is, and the menu stays.
            if (item.item == Item::kSkip) SetSkip(engine, message.wParam == p::VK_RIGHT);
            if (item.item == Item::kAuto) SetAutoAdvance(engine, message.wParam == p::VK_RIGHT);
            if (item.item == Item::kSpeech) SetSpeech(engine, message.wParam == p::VK_RIGHT);
            // Right means on and Left means off, so pressing the same key again asks for the same
            // state. On items that are not modes both keys do nothing.
            if (IsMode(item.item)) {
                DrawMenu(engine);
                SpeakItem(engine);
            }
            return;
        default:
            return;
    }
}

}  // namespace tavro

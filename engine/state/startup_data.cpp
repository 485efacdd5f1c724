#include "engine/state/startup_data.h"

#include <algorithm>
#include <string>

#include "engine/archive/dlib.h"
#include "engine/engine.h"
#include "engine/graphics/palette.h"
#include "engine/script/interpreter.h"
#include "engine/state/banks.h"

namespace tavro {

namespace {

// Every start-up key is read into a buffer of this size.
constexpr std::size_t kStartupNameBuffer = 90;

struct StartupBank {
    int bank;
    const char* key;
    const char* defaultName;
    const char* label;  // the name the messages give
};

constexpr StartupBank kStartupBanks[] = {
    {0, "LoadData0", "save0.dat", "save0"},
    {1, "LoadData1", "save1.dat", "save1"},
    {2, "LoadData2", "save2.dat", "save2"},
};

constexpr int kGameKindVariable = 1028;
constexpr int kMojiVariable = 1029;

std::string StartupName(Engine& engine, const char* key, const char* defaultName) {
    return engine.platform.GetPrivateProfileString(engine.config.gameId, key, defaultName, kStartupNameBuffer,
                                                   kConfigFile);
}

}  // namespace

bool LoadStartupData(Engine& engine) {
    ScriptState& script = engine.script;

    // A failed read is reported (which asks the engine to close) and loading goes on with the next file;
    // only a file that cannot be opened stops it.
    for (const StartupBank& b : kStartupBanks) {
        const std::string name = StartupName(engine, b.key, b.defaultName);
        auto file = DLibOpen(engine, name);
        if (!file) {
            FatalErrMsg(engine, std::string("Cannot Open File : ") + b.label, LookedForText(engine, name));
            return false;
        }
        const BankLayout layout = *BankOf(b.bank);
        const auto got = ReadBank(script, layout, *file);
        if (!got) {
            FatalErrMsg(engine, std::string("Cannot Read File : ") + b.label);
        } else if (*got < layout.Bytes()) {
            // A short file still fills what it has, but it is a damaged one and is named.
            FatalErrMsg(engine, std::string("Cannot Read File : ") + b.label + "\n" +
                                    ShortFileText(engine, name, *got, layout.Bytes()));
        }
    }

    // Whatever save2.dat held there, these two say what the engine is running.
    script.vars[kGameKindVariable] = engine.config.gameKind;
    script.vars[kMojiVariable] = engine.config.moji;

    // A start script that fails to load has made its own report; the rest still loads.
    LoadScript(engine, StartupName(engine, "StartScript", "begin.dsd"), 2);

    {
        const std::string name = StartupName(engine, "Gaiji", "gaiji.G");
        auto file = DLibOpen(engine, name);
        if (!file) {
            FatalErrMsg(engine, "Cannot Open File : Gaiji data", LookedForText(engine, name));
            return false;
        }
        // A short file leaves the rest of the table as it was, and is named.
        auto& gaiji = engine.text.gaiji;
        const auto got = file->Read(gaiji.data(), gaiji.size());
        if (!got) {
            FatalErrMsg(engine, "Cannot Read File : Gaiji data");
        } else if (*got < gaiji.size()) {
            FatalErrMsg(engine,
                        "Cannot Read File : Gaiji data\n" + ShortFileText(engine, name, *got, gaiji.size()));
        }
    }

    // Only a palette that cannot be opened stops start-up; after a failed seek or read it goes on, the
    // report having asked the engine to close.
    if (!LoadDefaultPalette(engine)) return false;

    std::vector<uint8_t>& work = engine.blocks.workBlock;
    constexpr std::size_t kSlotBytes = static_cast<std::size_t>(kSlotCount) * kSlotSize;
    if (work.size() >= kStringSlotsOffset + kSlotBytes) {
        std::fill_n(work.begin() + kStringSlotsOffset, kSlotBytes, uint8_t{0});
    }

    // No pointer selection is armed at the start.
    engine.selection.active = 0;
    engine.selection.mode = kSelectAreas;

    return true;
}

}  // namespace tavro

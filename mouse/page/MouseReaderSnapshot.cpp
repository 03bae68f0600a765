/*
 * Copies the button functions and DPI stage switches of one profile out of the model into a plain
 * value. The accessors check their index, so a reader may pass a number that names no button or
 * stage.
 */
#include "mouse/page/MouseReaderSnapshot.h"

#include <string>

int MouseReaderSnapshot::ButtonFunction(int pageButton) const {
    if (pageButton < 0 || pageButton >= kMouseKeySlots) return 0;
    return functions[pageButton];
}

bool MouseReaderSnapshot::DpiStageEnabled(int stage) const {
    return stage >= 0 && stage < kMouseDpiStages && stageEnabled[stage];
}

MouseReaderSnapshot MakeMouseReaderSnapshot(const CMouseConfig& model, int profile,
                                            bool configLoaded) {
    MouseReaderSnapshot s;
    s.profile = CMouseConfig::ClampProfile(profile);
    const MouseKeyMap* keys =
        s.profile < static_cast<int>(model.KeyMaps.size()) ? &model.KeyMaps[s.profile] : nullptr;
    for (int i = 0; i < kMouseKeySlots; ++i) {
        // The default goes in first and is overwritten only when the profile's map holds the key,
        // so each slot ends up filled.
        s.functions[i] = model.DefaultKeyCode[i];
        if (!keys) continue;
        const auto it = keys->find(CDuiString(kMouseKeyPrefix) + std::to_wstring(i).c_str());
        if (it != keys->end()) s.functions[i] = it->second.Code;
    }
    const MouseAdvProfile& p = model.Profile(s.profile);
    for (int k = 0; k < kMouseDpiStages; ++k)
        s.stageEnabled[k] = !configLoaded || p.stages[k].enabled != 0;
    return s;
}

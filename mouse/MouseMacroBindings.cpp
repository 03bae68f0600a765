/*
 * Links button maps and macro library in both directions through pairs of group and macro GUIDs.
 * ResolveMouseMacroBindings turns the pairs into button texts and reverts buttons whose pair finds
 * nothing; UpdateMouseMacroBindKeys goes the other way and rebuilds each macro's list of buttons
 * from the maps.
 */
#include "mouse/MouseMacroBindings.h"

CDuiString FindMouseMacroName(const std::vector<MacroGroupRecord>& groups,
                              const CDuiString& grpGuid, const CDuiString& macGuid) {
    for (const MacroGroupRecord& group : groups) {
        if (group.GrpGuid != grpGuid) continue;
        for (const MacroRecord& macro : group.MacroInfo) {
            if (macro.MacroGuid == macGuid) return CDuiString(L"M:") + macro.MacroName;
        }
    }
    return L"Macro_Null";
}

void ResolveMouseMacroBindings(CMouseConfig& config, const std::vector<MacroGroupRecord>& groups) {
    for (MouseKeyMap& keys : config.KeyMaps) {
        for (auto& [name, rec] : keys) {
            if (rec.Code < kMouseCodeMacro) continue;
            rec.Text = FindMouseMacroName(groups, rec.GrpGuid, rec.MacGuid);
            // A found name starts with "M:", so even a macro called "Macro_Null" is not mistaken
            // for a missing one.
            if (rec.Text == L"Macro_Null") {
                rec.Code = rec.DefaultCode;
                rec.Text = config.GetKeyDisplayName(rec.DefaultCode);
                // UpdateMouseMacroBindKeys goes by the GUIDs and not by the code, so a reverted
                // button must lose both.
                rec.GrpGuid.Empty();
                rec.MacGuid.Empty();
            }
        }
    }
}

bool UpdateMouseMacroBindKeys(const CMouseConfig& config, std::vector<MacroGroupRecord>& groups,
                              const CDuiString& deviceName) {
    bool changed = false;
    for (MacroGroupRecord& group : groups) {
        for (MacroRecord& macro : group.MacroInfo) {
            std::vector<MacroKeyBinding> before;
            if (auto it = macro.BindKeysInfo.find(deviceName); it != macro.BindKeysInfo.end())
                before = std::move(it->second);
            // Erased first and entered again only when a button is bound, so an unused macro keeps
            // no empty list.
            macro.BindKeysInfo.erase(deviceName);
            std::vector<MacroKeyBinding> bound;
            for (size_t i = 0; i < config.KeyMaps.size(); ++i) {
                for (const auto& [name, rec] : config.KeyMaps[i]) {
                    if (rec.GrpGuid.IsEmpty() || rec.MacGuid.IsEmpty()) continue;
                    if (rec.GrpGuid != group.GrpGuid || rec.MacGuid != macro.MacroGuid) continue;
                    MacroKeyBinding b;
                    b.Config = CDuiString(L"MouseProfile") + CDuiString(std::to_wstring(i + 1));
                    b.KeyName = config.GetKeyDisplayName(rec.DefaultCode);
                    bound.push_back(b);
                }
            }
            // Must come before the move below, which empties bound.
            changed = changed || bound != before;
            if (!bound.empty()) macro.BindKeysInfo[deviceName] = std::move(bound);
        }
    }
    return changed;
}

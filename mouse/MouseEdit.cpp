/*
 * Applies single edits from the mouse page to the configuration in memory: binding a button to a
 * function or macro, and switching DPI stages and lighting colours on or off. The binding
 * functions keep each macro's BindKeys count in step with the buttons that use it, and the toggles
 * refuse to turn off the last enabled entry. A separate helper repairs the alpha of bitmap pixels.
 */
#include "mouse/MouseEdit.h"

namespace {

MouseKeyRecord* FindButton(CMouseConfig& config, int profile, const CDuiString& button) {
    // Profile numbers past the last map wrap around: with four maps, 5 selects map 1. Negative
    // numbers select map 0.
    const int p = profile >= 0 ? profile % kMouseKeyMaps : 0;
    if (p >= static_cast<int>(config.KeyMaps.size())) return nullptr;
    auto it = config.KeyMaps[p].find(button);
    return it == config.KeyMaps[p].end() ? nullptr : &it->second;
}

MacroRecord* FindMacro(std::vector<MacroGroupRecord>& groups, const CDuiString& grp,
                       const CDuiString& mac) {
    for (MacroGroupRecord& group : groups) {
        if (group.GrpGuid != grp) continue;
        for (MacroRecord& macro : group.MacroInfo) {
            if (macro.MacroGuid == mac) return &macro;
        }
    }
    return nullptr;
}

// Accepts null, as the bound macro may no longer be in the library, and keeps the count from going
// below zero.
void Release(MacroRecord* macro) {
    if (macro && macro->BindKeys > 0) --macro->BindKeys;
}

}  // namespace

CDuiString AssignMouseButtonFunction(CMouseConfig& config, int profile, const CDuiString& button,
                                     int code, std::vector<MacroGroupRecord>& groups) {
    MouseKeyRecord* rec = FindButton(config, profile, button);
    if (!rec) return CDuiString();
    // The old macro has to be released before its identifiers are cleared below, as they are the
    // only way to find it.
    if (rec->Code >= kMouseCodeMacro) Release(FindMacro(groups, rec->GrpGuid, rec->MacGuid));
    rec->Code = code;
    rec->Text = config.GetKeyDisplayName(code);
    rec->GrpGuid.Empty();
    rec->MacGuid.Empty();
    return rec->Text;
}

CDuiString AssignMouseButtonMacro(CMouseConfig& config, int profile, const CDuiString& button,
                                  std::vector<MacroGroupRecord>& groups, int g, int m) {
    MouseKeyRecord* rec = FindButton(config, profile, button);
    if (!rec || g < 0 || g >= static_cast<int>(groups.size())) return CDuiString();
    MacroGroupRecord& group = groups[g];
    if (m < 0 || m >= static_cast<int>(group.MacroInfo.size())) return CDuiString();
    MacroRecord& macro = group.MacroInfo[m];

    const bool same = rec->Code >= kMouseCodeMacro && rec->GrpGuid == group.GrpGuid &&
                      rec->MacGuid == macro.MacroGuid;
    // Rebinding the same macro leaves the count alone. Moving from A to B takes one from A and
    // adds one to B.
    if (!same) {
        if (rec->Code >= kMouseCodeMacro) Release(FindMacro(groups, rec->GrpGuid, rec->MacGuid));
        ++macro.BindKeys;
    }
    rec->Code = kMouseCodeMacro;
    // The text is rebuilt even for the same macro, so a changed macro name shows up.
    rec->Text = CDuiString(L"M:") + macro.MacroName;
    rec->GrpGuid = group.GrpGuid;
    rec->MacGuid = macro.MacroGuid;
    return rec->Text;
}

// checkedNow is the state before the click, so true means switch off.
StageToggle ToggleDpiStage(CMouseConfig& config, int profile, int stage, bool checkedNow) {
    StageToggle t;
    if (stage < 0 || stage >= kMouseDpiStages) return t;
    MouseAdvProfile& prof = config.Profile(profile);
    prof.stages[stage].enabled = checkedNow ? 0 : 1;
    bool any = false;
    for (const DpiStage& st : prof.stages) any = any || st.enabled;
    // That was the last enabled stage, so it is turned back on and the result is returned without
    // being marked as changed.
    if (!any) {
        prof.stages[stage].enabled = 1;
        t.enabled = 1;
        return t;
    }
    t.changed = true;
    t.enabled = prof.stages[stage].enabled;
    if (stage == prof.cruseldpi) {
        // Looks upwards from the toggled stage and wraps round: with six stages, stage 4 tries 5,
        // 0, 1, 2, 3. The choice is only reported; cruseldpi is not updated here.
        for (int i = 1; i < kMouseDpiStages; ++i) {
            const int k = (stage + i) % kMouseDpiStages;
            if (prof.stages[k].enabled) {
                t.newCurrent = k;
                break;
            }
        }
    }
    return t;
}

// Returns true when the toggle stands, and false when the index is invalid or the last enabled
// colour had to be restored.
bool ToggleLedColour(CMouseConfig& config, int profile, int mode, int colour, bool checkedNow) {
    if (colour < 0 || colour >= kMouseLedColours) return false;
    MouseLedMode& led = config.LedMode(profile, mode);
    led.colours[colour].enabled = checkedNow ? 0 : 1;
    for (const MouseLedColour& c : led.colours) {
        if (c.enabled) return true;
    }
    led.colours[colour].enabled = 1;
    return false;
}

void MakeBitmapOpaque(std::uint8_t* pixels, int width, int height, int left, int top, int right,
                      int bottom) {
    if (!pixels) return;
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; ++y) {
        for (int x = left < 0 ? 0 : left; x < right && x < width; ++x) {
            std::uint8_t* px = pixels + (static_cast<size_t>(y) * width + x) * 4;
            // Only pixels with some colour but zero alpha become opaque. All-zero pixels stay
            // transparent and partial alpha is kept.
            if (px[3] == 0 && (px[0] || px[1] || px[2])) px[3] = 255;
        }
    }
}

// What the devices report of themselves, as the event-dispatch thread delivers it (lParam the
// catalogue record): a DPI stage (2031), a profile or slot (2032), a lighting step (2040) and a
// report rate (2041); and the device selection's load and save requests (2034).
//
// A value the device reports is checked against its range before it selects anything: a stage,
// slot, mode, colour or rate outside it is dropped, never used as an index.
#include <algorithm>

#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "platform/Ini.h"

using namespace mainwnd;

namespace {

// Keyboard function codes that a key or the knob sends.
constexpr int kLedModeLoop = 0x132;
constexpr int kSpeedLoop = 0x133;
constexpr int kBrightLoop = 0x134;
constexpr int kLedOnOff = 0x135;
constexpr int kLedBrightUp = 0x13F;
constexpr int kLedBrightDn = 0x140;
constexpr int kLedSpeedUp = 0x141;
constexpr int kLedSpeedDn = 0x142;
constexpr int kLedColorLoop = 0x145;
constexpr int kProfileLoop = 312;
constexpr int kProfile1 = 313;
constexpr int kProfile2 = 314;

constexpr int kMaxSpeed = 7;
constexpr int kMaxBrightness = 6;
// The mode that the lighting loop wraps after, and the "lights off" mode.
constexpr int kLastLoopMode = 8;
// The report-rate button's function code.
constexpr int kRateButtonFunction = 10;

// One step of a level from 1 to max: step 0 is the loop key, which wraps to 1 after max (and
// from a bad value); +1 and -1 stop at the ends.
void StepLevel(int& level, int step, int max) {
    if (step == 0)
        level = level >= max || level < 1 ? 1 : level + 1;
    else
        level = std::clamp(level + step, 1, max);
}

// Changes the lighting of the keyboard's current slot by one lighting key; returns the mode the
// page shows afterwards, -1 when nothing may change.
int ApplyKeyboardLightingKey(CKBConfig& model, int slot, int mode, int code) {
    if (mode < 0 || mode >= kKBLedModeCount) return -1;
    KBLedMode* led = model.LightingOf(slot);
    if (!led) return -1;
    KBLedMode& rec = led[mode];
    switch (code) {
        case kLedModeLoop:
            mode = (mode >= kLastLoopMode) ? 0 : mode + 1;
            led[0].curselmode = mode;
            break;
        case kSpeedLoop: StepLevel(rec.frequencyvalue, 0, kMaxSpeed); break;
        case kLedSpeedUp: StepLevel(rec.frequencyvalue, 1, kMaxSpeed); break;
        case kLedSpeedDn: StepLevel(rec.frequencyvalue, -1, kMaxSpeed); break;
        case kBrightLoop: StepLevel(rec.brightnessvalue, 0, kMaxBrightness); break;
        case kLedBrightUp: StepLevel(rec.brightnessvalue, 1, kMaxBrightness); break;
        case kLedBrightDn: StepLevel(rec.brightnessvalue, -1, kMaxBrightness); break;
        case kLedOnOff:
            if (mode == kLastLoopMode) {
                mode = 0;
                led[0].curselmode = 0;
            }
            break;
        case kLedColorLoop:
            if (model.IsSingleColourMode(mode)) {
                const int at = mode == model.singleModeA ? model.singleColourA : model.singleColourB;
                if (at < 0 || at >= kKBLedColourCount) break;
                rec.colours[at].enabled = 0;
                rec.colours[(at + 1) % kKBLedColourCount].enabled = 1;
            }
            break;
        default:
            break;
    }
    return mode;
}

// The report-rate option of a rate code: 1 -> 3, 2 -> 2, 4 -> 1, 8 -> 0; -1 for any other.
int ReportRateOption(int code) {
    switch (code) {
        case 1: return 3;
        case 2: return 2;
        case 4: return 1;
        case 8: return 0;
        default: return -1;
    }
}

bool RecordOk(const std::vector<DeviceRecord>& recs, LPARAM index) {
    return index >= 0 && index < static_cast<LPARAM>(recs.size());
}

}  // namespace

void CTalqMainWnd::OnDeviceDpiStage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (!RecordOk(Finder.Records, lParam)) return;
    const int index = static_cast<int>(lParam);
    const DeviceRecord& rec = Finder.Records[index];
    const int stage = static_cast<int>(wParam & 0xFF) - 1;
    if (rec.DevType != kDeviceTypeMouse || stage < 0 || stage >= kMouseDpiStages) return;
    if (!rec.Connected) return;
    if (index < static_cast<int>(MouseModels.size()))
        MouseModels[index].Profile(MouseModels[index].curporfile).cruseldpi = stage;
    // Only the mouse the page shows changes the page.
    if (index != MouseIndex) return;
    MousePage.SelectDpiStage(stage);
    MousePage.Model.Profile(MousePage.CurrentProfile).cruseldpi = stage;
    if (IniReadInt(U8(SettingsFile()), "Set", "DpiPopEn")) {
        // The DPI indicator's record: it shows it when it is there.
        DpiStage = stage + 1;
        DpiDeviceName = rec.UITextName;
        DpiGear = GetCurrentDpiGear(index, stage);
        DpiGearLabel = MousePage.DpiGearText(DpiGear);
    }
}

void CTalqMainWnd::OnDeviceProfile(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (!RecordOk(Finder.Records, lParam)) return;
    const int index = static_cast<int>(lParam);
    const DeviceRecord& rec = Finder.Records[index];
    if (!rec.Connected && !KeyboardLink().OverBle()) return;
    if (rec.DevType == kDeviceTypeMouse) {
        int profile = static_cast<int>(wParam & 0xFF);
        if (profile >= kMouseProfiles) profile = 0;
        if (index < static_cast<int>(MouseModels.size())) MouseModels[index].curporfile = profile;
        if (index != MouseIndex) return;
        MousePage.SelectProfile(profile);
        MousePage.CurrentProfile = profile;
        MousePage.Model.curporfile = profile;
        MousePage.StartApplyThread(1);
    } else if (rec.DevType == kDeviceTypeKeyboard) {
        int slot;
        switch (static_cast<int>(wParam)) {
            case kProfile1: slot = 0; break;
            case kProfile2: slot = 1; break;
            case kProfileLoop: slot = KBPage.CurrentSlot == 0 ? 1 : 0; break;
            // Other codes name no slot.
            default: return;
        }
        KBPage.Model.curporfile = slot;
        KBPage.CurrentSlot = slot;
        KBPage.RefreshKeyPage();
        KBPage.MarkChangedKeys();
        if (index == ActiveIndex) KBPage.SelectSlot(slot);
        KBPage.DeviceReportedSlot = 1;
        KBPage.StartApplyThread(1);
    }
}

void CTalqMainWnd::OnDeviceConfig(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (wParam == 1 && lParam == 1) {
        MousePage.LoadConfig(&MacroLibrary);
        // The DPI indicator's slider follows the page's gear count once the indicator exists.
    } else if (wParam == 1 && lParam == 2) {
        MousePage.SaveAndNotify();
    } else if (wParam == 2 && lParam == 1) {
        KBPage.LoadProfiles(&MacroLibrary);
    } else if (wParam == 2 && lParam == 2) {
        KBPage.SaveAndNotify();
    }
}

void CTalqMainWnd::OnDeviceLighting(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (!RecordOk(Finder.Records, lParam)) return;
    const int index = static_cast<int>(lParam);
    const DeviceRecord& rec = Finder.Records[index];
    if (!rec.Connected && !KeyboardLink().OverBle()) return;
    if (rec.DevType == kDeviceTypeMouse) {
        const int code = static_cast<int>(wParam & 0xFF);
        int mode = 0;
        for (const auto& [ledIndex, deviceCode] : LedMap) {
            if (deviceCode == code) {
                mode = ledIndex;
                break;
            }
        }
        if (mode < 0 || mode >= kMouseLedModes) return;
        if (index < static_cast<int>(MouseModels.size())) {
            CMouseConfig& m = MouseModels[index];
            m.LedMode(m.curporfile, 0).curselmode = mode;
        }
        if (index != MouseIndex) return;
        MousePage.Model.LedMode(MousePage.CurrentProfile, 0).curselmode = mode;
        MousePage.SelectLedMode(mode);
    } else if (rec.DevType == kDeviceTypeKeyboard) {
        const int mode = ApplyKeyboardLightingKey(KBPage.Model, KBPage.CurrentSlot,
                                                  KBPage.CurrentLedMode, static_cast<int>(wParam));
        if (mode >= 0) KBPage.SelectLedMode(mode);
    }
}

void CTalqMainWnd::OnDeviceReportRate(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (!RecordOk(Finder.Records, lParam)) return;
    const int index = static_cast<int>(lParam);
    const DeviceRecord& rec = Finder.Records[index];
    if (rec.DevType != kDeviceTypeMouse || !rec.Connected) return;
    const int button = static_cast<int>(wParam >> 8);
    const int option = ReportRateOption(static_cast<int>(wParam & 0xFF));
    if (option < 0 || button < 0 || button >= kMouseButtons) return;
    // The button must be one the device's key map knows and be the report-rate button.
    const bool known = std::any_of(KeyMap.begin(), KeyMap.end(),
                                   [&](const auto& e) { return e.second == button; });
    if (!known) return;
    const CDuiString name = CDuiString(kMouseKeyPrefix) + std::to_wstring(button).c_str();
    auto function = [&](const CMouseConfig& m, int profile) {
        // A button the profile's map lacks does what the device does out of the box.
        const int p = CMouseConfig::ClampProfile(profile);
        if (p < static_cast<int>(m.KeyMaps.size())) {
            const auto it = m.KeyMaps[p].find(name);
            if (it != m.KeyMaps[p].end()) return it->second.Code;
        }
        return m.DefaultKeyCode[button];
    };
    if (index < static_cast<int>(MouseModels.size())) {
        CMouseConfig& m = MouseModels[index];
        if (function(m, m.curporfile) == kRateButtonFunction)
            m.Profile(m.curporfile).rateusbvalue = option;
    }
    if (index != MouseIndex) return;
    if (function(MousePage.Model, MousePage.CurrentProfile) != kRateButtonFunction) return;
    MousePage.Model.Profile(MousePage.CurrentProfile).rateusbvalue = option;
    MousePage.SelectReportRate(option);
}

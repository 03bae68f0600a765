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
#include "platform/UserFiles.h"
#include "ui/FileExchange.h"

using namespace mainwnd;

namespace {

// Keyboard function codes of the profile keys.
constexpr int kProfileLoop = 312;
constexpr int kProfile1 = 313;
constexpr int kProfile2 = 314;

// The report-rate button's function code.
constexpr int kRateButtonFunction = 10;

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
    if (index != MouseIndex) {
        // The page holds another mouse or none: this mouse's file keeps the stage, so that its
        // page opens on it and an export or a push sends it.
        if (index < static_cast<int>(MouseModels.size())) {
            const CDuiString folder = Utf8ToDui(userfiles::MouseFolder(U8(rec.DevFolder)));
            if (!CMouseConfig::StoreDpiStage(folder, MouseModels[index].curporfile, stage))
                ShowChangeNotSaved(m_hwnd, MouseConfigFile(folder));
        }
        // The mouse's page has not been opened (the keyboard's page has shown since the start,
        // as after a hidden start at login): the indicator shows the stage from the window's
        // model of this mouse and its sensor's gears.
        if (MouseIndex < 0 && index < static_cast<int>(MouseModels.size())) {
            CMouseConfig model = MouseModels[index];
            model.ChipIndex = 0;
            model.LoadDeviceFeature(Utf8ToDui(userfiles::MouseFolder(U8(rec.DevFolder))));
            MousePage.ShowDpiIndicator(model, model.curporfile, stage, rec.UITextName);
        }
        // Only the mouse the page shows changes the page.
        return;
    }
    MousePage.TakeDeviceDpiStage(stage);
    MousePage.ShowDpiIndicator(stage);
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
        MousePage.StartApplyThread(1);
    } else if (rec.DevType == kDeviceTypeKeyboard) {
        int slot;
        switch (static_cast<int>(wParam)) {
            case kProfile1: slot = 0; break;
            case kProfile2: slot = 1; break;
            case kProfileLoop: slot = KBPage.CurrentSlot() == 0 ? 1 : 0; break;
            // Other codes name no slot.
            default: return;
        }
        KBPage.OnDeviceSlotKey(slot, index == ActiveIndex);
    }
}

void CTalqMainWnd::OnDeviceConfig(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (wParam == 1 && lParam == 1) {
        // The load refreshes the DPI panel, and with it the DPI indicator's slider. The mouse
        // is asked for its sensor chip from its link's thread; the answer brings the chip's
        // gears.
        MousePage.LoadConfig(&MacroLibrary);
        if (MouseIndex >= 0 && MouseIndex < static_cast<int>(Finder.Records.size()) &&
            Finder.Records[MouseIndex].Connected)
            SendMessage(MSG_MOUSE_LINK, 0, 1);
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
        MousePage.SelectLedMode(mode);
    } else if (rec.DevType == kDeviceTypeKeyboard) {
        KBPage.OnDeviceLightingKey(static_cast<int>(wParam));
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
    if (function(MousePage.Model(), MousePage.CurrentProfile()) != kRateButtonFunction) return;
    MousePage.SelectReportRate(option);
}

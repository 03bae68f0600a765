// The main window's devices: choosing the active device and its page, arrival and removal, the
// device threads, the link timers and the pages' change requests.
#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "ui/MsgWnd.h"
#include "platform/UserFiles.h"

using namespace mainwnd;

MainWndHandlerTable CTalqMainWnd::DeviceMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {MSG_MOUSE_SETTING, &CTalqMainWnd::OnMouseSetting},
        {MSG_POWER_SAVING, &CTalqMainWnd::OnMouseFeatureSetting},
        {MSG_SLEEP_TIME, &CTalqMainWnd::OnMouseFeatureSetting},
        {MSG_STRAIGHT_RIPPLE, &CTalqMainWnd::OnMouseFeatureSetting},
        {MSG_LIFT_OFF, &CTalqMainWnd::OnMouseFeatureSetting},
        {MSG_MOUSE_POWER_DOWN, &CTalqMainWnd::OnMouseFeatureSetting},
        {MSG_KB_SETTING, &CTalqMainWnd::OnKeyboardSetting},
        {WM_TIMER, &CTalqMainWnd::OnTimerMessage},
        {WM_DEVICECHANGE, &CTalqMainWnd::OnDeviceChangeMessage},
        {MSG_DEVICE_DPI_STAGE, &CTalqMainWnd::OnDeviceDpiStage},
        {MSG_DEVICE_PROFILE, &CTalqMainWnd::OnDeviceProfile},
        {MSG_DEVICE_CONFIG, &CTalqMainWnd::OnDeviceConfig},
        {MSG_DEVICE_LIGHTING, &CTalqMainWnd::OnDeviceLighting},
        {MSG_DEVICE_REPORT_RATE, &CTalqMainWnd::OnDeviceReportRate},
        {MSG_MOUSE_LINK, &CTalqMainWnd::OnMouseLinkQuery},
        {MSG_KB_LINK, &CTalqMainWnd::OnKeyboardLinkQuery},
        {MSG_KB_LINK_ANSWER, &CTalqMainWnd::OnKeyboardLinkAnswer},
        {MSG_MOUSE_LINK_ANSWER, &CTalqMainWnd::OnMouseLinkAnswer},
        {MSG_KB_LINK_REFRESH, &CTalqMainWnd::OnKeyboardLinkRefresh},
        {WM_ACTIVATE, &CTalqMainWnd::OnActivateMessage},
    };
    return table;
}

// ---- Selection

void CTalqMainWnd::SelectActiveDevice(int noQuery) {
    DeviceLinked = 0;
    BYTE kind;
    const bool rec0 = Finder.Records.size() > 0 && Finder.Records[0].Connected;
    const bool rec1 = Finder.Records.size() > 1 && Finder.Records[1].Connected;
    if (rec0) {
        ActiveIndex = 0;
        DeviceLinked = 1;
        KeyboardLink().UseHid(Finder.Records[0].WriteHandle);
        KeyboardLink().SetRadioUp(1);
        kind = 1;
    } else if (rec1) {
        ActiveIndex = 1;
        DeviceLinked = 1;
        KeyboardLink().UseHid(Finder.Records[1].WriteHandle);
        kind = 2;
    } else {
        KeyboardLink().SetRadioUp(0);
        kind = 1;
        // No keyboard record is there any more: a load of its page has no keyboard to show,
        // unless the keyboard is still linked over Bluetooth LE.
        if (!KeyboardLink().OverBle()) KBPage.AbandonLoad();
    }
    const bool changed = kind != ActiveDeviceKind;
    ActiveDeviceKind = kind;
    if (!noQuery) SendMessage(MSG_KB_LINK, (changed || (!rec0 && !rec1)) ? 1 : 0, 1);
}

void CTalqMainWnd::SelectDevice(int index, const CDuiString& reason) {
    if (index < 0 || index >= static_cast<int>(Finder.Records.size())) return;
    const auto& r = Finder.Records[index];
    // The page's heading names the device it shows: the catalogue's name is data, not a text.
    if (auto* heading = m_pm.FindControl(L"lab_devname"); heading && !r.UITextName.IsEmpty())
        heading->SetText(r.UITextName);
    // The device's page and card show; the events are not sent, this is no click.
    auto showPage = [this](int item, const wchar_t* card) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_device")))
            tab->SelectItem(item, false);
        // The keys/lighting switch belongs to the keyboard page; the mouse page has its tabs.
        mainwnd::SetVisible(m_pm, L"hor_navigation", item == 0);
        if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(card)))
            option->Selected(true, false);
    };
    if (r.DevType == kDeviceTypeMouse) {
        CurrentPageKind = 1;
        // The mouse page's requests go to this mouse's link from now on.
        MouseIndex = index;
        PointMouseLink();
        showPage(1, L"btn_Null");
        LoadMouseVorn(reason, r.DevFolder, r.UITextName);
        // The status card shows this mouse's link from now on.
        ShowLinkStatus();
        if (r.Connected) SendMessage(MSG_MOUSE_LINK, 0, 1);
    } else if (r.DevType == kDeviceTypeKeyboard) {
        CurrentPageKind = 2;
        showPage(0, L"btn_kb");
        LoadKeyboardVorn(reason, r.DevFolder, r.UITextName);
        ShowLinkStatus();
    }
}

bool CTalqMainWnd::IsMousePageShown() {
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_device"));
    return tab && tab->GetCurSel() == 1;
}

void CTalqMainWnd::PointMouseLink() {
    const bool mouse = MouseIndex >= 0 && MouseIndex < static_cast<int>(Finder.Records.size()) &&
                       Finder.Records[MouseIndex].DevType == kDeviceTypeMouse;
    if (mouse) Finder.AttachLink(Finder.Records[MouseIndex]);
    MousePage.LinkDevice(mouse ? Finder.Records[MouseIndex].Link : nullptr);
}

bool CTalqMainWnd::MouseTakesChanges() {
    return DeviceLinked || MouseLinked;
}

void CTalqMainWnd::LoadKeyboardVorn(const CDuiString&, const CDuiString& folder,
                                    const CDuiString& name) {
    const CDuiString devicePath = Utf8ToDui(userfiles::KeyboardFolder(U8(folder)));
    const CDuiString positions = ResourceFolder + L"/KeyboardVorn/" + folder;
    if (SkinChanged || CurrentKeyboardFolder == L"NULL" || CurrentKeyboardFolder != folder) {
        CurrentKeyboardFolder = folder;
        KBPage.ShowKeyboard(devicePath, name, positions);
        SendMessage(MSG_DEVICE_CONFIG, 2, 1);
    } else {
        KBPage.ResolveMacroBindings(&MacroLibrary);
        KBPage.MarkChangedKeys();
    }
}

void CTalqMainWnd::LoadMouseVorn(const CDuiString& reason, const CDuiString& folder,
                                 const CDuiString& name) {
    const CDuiString devicePath = Utf8ToDui(userfiles::MouseFolder(U8(folder)));
    const CDuiString positions = ResourceFolder + L"/MouseVorn/" + folder;
    if (reason == L"ClickDevice") {
        if (SkinChanged || CurrentMouseFolder == L"NULL" || CurrentMouseFolder != folder) {
            CurrentMouseFolder = folder;
            MousePage.ShowDevice(devicePath, name);
            MousePage.LoadPositionFiles(positions);
            SetVisible(m_pm, L"ver_mousepage", true);
            SendMessage(MSG_DEVICE_CONFIG, 1, 1);
            SkinChanged = 0;
        } else {
            MousePage.ResolveMacroBindings(&MacroLibrary);
            MousePage.ShowKeyTexts();
        }
    } else if (reason == L"ClickOption") {
        MousePage.ResolveMacroBindings(&MacroLibrary);
        MousePage.ShowKeyTexts();
    }
}

// ---- Arrival and removal

void CTalqMainWnd::OnDeviceChangeMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    OnDeviceChange(wParam, lParam);
}

void CTalqMainWnd::OnDeviceChange(WPARAM event, LPARAM data) {
    // The broadcast lives only while this message is handled: keep a copy.
    PendingDeviceChange change{event, data != 0, {}};
    if (data) change.data = *reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(data);
    m_deviceChanges.push_back(std::move(change));
    if (!m_deviceWait) NextDeviceChange();
}

// One change at a time, each followed by its pause, in the order they came; the window keeps
// handling everything else meanwhile.
void CTalqMainWnd::NextDeviceChange() {
    while (!m_deviceChanges.empty()) {
        PendingDeviceChange change = std::move(m_deviceChanges.front());
        m_deviceChanges.pop_front();
        PreviousDevices = Finder.Records;
        const bool deniedBefore = AnyAccessDenied();
        if (!Finder.OnDeviceChange(change.event, change.hasData ? &change.data : nullptr)) {
            if (change.event == kDeviceArrival) OnBleDeviceArrival();
            if (AnyAccessDenied() != deniedBefore) ShowAccessChange();
            continue;
        }
        // The mouse records' files are read off the UI thread meanwhile.
        StartMouseConfigLoad();
        // The device needs a moment after it appears or goes.
        m_deviceWait = true;
        RunAfter(1000, [this] {
            // Before any reader of the new devices reports into the models.
            TakeMouseConfigs();
            FinishDeviceChange();
            // A device that came has its reader now; the reader of one that went has ended.
            StartDeviceReaders();
            m_deviceWait = false;
            NextDeviceChange();
        });
        return;
    }
}

// A device came that this user may not open, or such a device went: with nothing linked the
// window's message says it (or says "no device" again), else a notice tells.
void CTalqMainWnd::ShowAccessChange() {
    const bool linked = DeviceLinked || MouseLinked || KeyboardLink().OverBle();
    if (!linked && m_msgWnd && m_msgWnd->Kind == 1) {
        ShowNotLinked(IsMousePageShown());
    } else if (linked && AnyAccessDenied()) {
        ShowNotice(KBPage.GetText(L"NoAccessTitle"), AccessDeniedText());
    }
}

void CTalqMainWnd::FinishDeviceChange() {
    // The selected mouse may have gone or come back with a new handle.
    PointMouseLink();
    const bool rec0 = !Finder.Records.empty() && Finder.Records[0].Connected;
    const bool rec0Before = !PreviousDevices.empty() && PreviousDevices[0].Connected;
    if (Finder.ChangeFlag == 0) {
        if (rec0) KeyboardLink().UseBle(false);
        if (rec0Before && rec0) {
            SelectActiveDevice(0);
        } else if (!rec0 && KeyboardLink().OverBle()) {
            return;
        } else if (ResetPending) {
            ResetPending = 0;
            if (!KeyboardLink().OverBle() && !m_kbLinkTimerArmed) ArmKeyboardLinkTimer();
            SelectActiveDevice(1);
        } else {
            SelectActiveDevice(0);
        }
    } else {
        // A keyboard restarting after its factory reset is no removal for the user.
        if (ResetPending) return;
        if (MacroPage.IsRecording()) MacroPage.CancelRecording();
        if (!rec0 && KeyboardLink().OverBle()) return;
        SelectActiveDevice(0);
        // The keyboard whose cable went may still be there over Bluetooth LE.
        if (!DeviceLinked && !BleConnectAttempted) ConnectBle();
    }
    // The mouse's link follows its record: asked again when one is there, shown lost when not.
    if (LinkMouseRecord() >= 0) SendMessage(MSG_MOUSE_LINK, 0, 1);
}

// ---- Timers

void CTalqMainWnd::OnTimerMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
    OnTimer(static_cast<UINT>(wParam));
}

void CTalqMainWnd::OnTimer(UINT id) {
    if (id == kMouseLinkTimer) {
        SendMessage(MSG_MOUSE_LINK, 0, 0);
    } else if (id == kKeyboardLinkTimer) {
        SendMessage(MSG_KB_LINK, 0, 0);
    } else if (id == kBleRetryTimer) {
        ::KillTimer(m_hwnd, kBleRetryTimer);
        OnBleRetry();
    } else if (id == kStepTimer) {
        ::KillTimer(m_hwnd, kStepTimer);
        m_stepArmed = false;
        if (m_steps.empty()) return;
        auto fn = std::move(m_steps.front().fn);
        m_steps.pop_front();
        fn();
        if (!m_steps.empty() && !m_stepArmed) {
            m_stepArmed = true;
            ::SetTimer(m_hwnd, kStepTimer, m_steps.front().ms);
        }
    }
}

// ---- Device threads

void CTalqMainWnd::StartDeviceReaders() {
    if (m_threads) m_threads->StartReaders(Finder.Records);
}

void CTalqMainWnd::StopDeviceThreads() {
    m_threadsStopped = true;
    if (m_threads) m_threads->Stop();
    // The mouse's apply worker never waits for this thread: it ends here, before anything it
    // sends through or posts to goes. The keyboard's ends with its page, which goes before the
    // device threads (see the order of the window's members).
    MousePage.StopApplies();
    ReleaseBleBridge();
}

DeviceUiCalls CTalqMainWnd::DeviceCalls() {
    DeviceUiCalls calls;
    calls.keyLedMap = [this](const DeviceKeyLedMap& maps) {
        KeyMap = maps.keyMap;
        LedMap = maps.ledMap;
    };
    // Reader threads: only the pages' published snapshots, never the pages themselves.
    calls.keyboardSnapshot = [this] { return KBPage.ReaderSnapshot(); };
    calls.mouseSnapshot = [this] { return MousePage.ReaderSnapshot(); };
    calls.factoryReset = [this] {
        // The next removal and arrival are the keyboard restarting.
        if (!KeyboardLink().OverBle()) {
            ResetPending = 1;
            DisarmKeyboardLinkTimer();
        }
        KBPage.ResetConfig();
    };
    calls.slotChanged = [this](int slot, int mode) { KBPage.OnDeviceSlotChanged(slot, mode); };
    calls.modeChanged = [this](int mode) { KBPage.OnDeviceModeChanged(mode); };
    // A dongle whose keyboard went: it may be there over Bluetooth LE.
    calls.connectBle = [this] {
        if (!BleConnectAttempted) ConnectBle();
    };
    return calls;
}

// ---- Change requests of the pages and the settings window

void CTalqMainWnd::OnMouseSetting(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    MousePage.RequestApply(static_cast<int>(wParam), static_cast<int>(lParam));
}

void CTalqMainWnd::OnMouseFeatureSetting(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    MouseFeatureValue feature;
    switch (msg) {
    case MSG_POWER_SAVING: feature = MouseFeatureValue::PowerSaving; break;
    case MSG_SLEEP_TIME: feature = MouseFeatureValue::SleepTime; break;
    case MSG_MOUSE_POWER_DOWN: feature = MouseFeatureValue::PowerDown; break;
    case MSG_LIFT_OFF: feature = MouseFeatureValue::LiftOff; break;
    case MSG_STRAIGHT_RIPPLE: feature = MouseFeatureValue::Tracking; break;
    default: return;
    }
    MousePage.SetFeature(feature, static_cast<int>(wParam), static_cast<int>(lParam));
}

// The settings window's keyboard changes (and tests standing in for it).
void CTalqMainWnd::OnKeyboardSetting(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    KBPage.RequestApply(static_cast<int>(wParam), static_cast<int>(lParam));
}

// ---- The keyboard page's host

void CTalqMainWnd::ArmKeyboardLinkTimer() {
    // A keyboard restarting after its factory reset has no link to ask about; a push that ends
    // meanwhile must not start the questions again (its return arms the timer).
    if (ResetPending) return;
    ::SetTimer(m_hwnd, kKeyboardLinkTimer, kLinkTimerMs);
    m_kbLinkTimerArmed = true;
}

void CTalqMainWnd::DisarmKeyboardLinkTimer() {
    ::KillTimer(m_hwnd, kKeyboardLinkTimer);
    m_kbLinkTimerArmed = false;
}


// The keyboard page's start: its texts, its position files, loading a keyboard's configuration
// (device status, model files, user profiles and the slots' copies of them), reloading after a
// reset and the factory reset the keyboard reports.

#include "device/DeviceRequest.h"
#include "device/DeviceLink.h"
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/MsgWnd.h"
#include "ui/UiMessages.h"

namespace {

// The page's own message texts, by language id.
const wchar_t* const kMessageIds[] = {
    L"Json Warn",
    L"Tip",
    L"MessageOK",
    L"MessageCancel",
    L"NoDevice",
    L"WireLessUnconnectTip",
    L"WireLessUnconnectTip1",
    L"WireLessUnconnectTip2",
    L"WireLessUnconnectTip3",
};

// A sheet the key buttons' position file names for changed keys; empty when it names none or
// a name that would not stay one image name.
CDuiString KeySheet(const nlohmann::json& doc, const char* member) {
    const auto info = doc.find("Containerinfo");
    if (info == doc.end() || !info->is_object()) return CDuiString();
    const auto it = info->find(member);
    if (it == info->end() || !it->is_string()) return CDuiString();
    const std::string name = it->get<std::string>();
    if (name.find_first_of("'\"") != std::string::npos) return CDuiString();
    return Utf8ToDui(name);
}

std::string SettingsFile() {
    return KBFilePath(CPaintManagerUI::GetInstancePath() + L"res/Set.ini");
}

}  // namespace

CDuiString KBProfileKey(int n) {
    CDuiString key;
    key.Format(L"Profile%d", n);
    return key;
}

void CopyLedModeBlock(KBLedMode* destination, const KBLedMode* source) {
    if (!destination || !source) return;
    for (int m = 0; m < kKBLedModeCount; ++m) destination[m] = source[m];
}

void CKBPageCtrl::LoadLanguageTexts() {
    for (const TextPair& pair : m_languageTexts) {
        for (const wchar_t* id : kMessageIds)
            if (pair.id.CompareNoCase(id) == 0) m_messageTexts[id] = pair.text;
        if (pair.id.CompareNoCase(L"Error") == 0) m_helper.ErrorText = pair.text;
        if (pair.id.CompareNoCase(L"ImportErr") == 0) m_helper.ImportErrText = pair.text;
    }
    m_helper.MessageOKText = m_messageTexts[L"MessageOK"];
    m_helper.MessageCancelText = m_messageTexts[L"MessageCancel"];
}

void CKBPageCtrl::LoadPositionFiles(const CDuiString& positionFolder) {
    const struct {
        CDuiString path;
        bool keys;  // the key buttons' file
        bool skin;  // shared by every keyboard of the skin
    } files[] = {
        {positionFolder + L"/Position/KBMain.json", false, false},
        {positionFolder + L"/Position/KBKey.json", true, false},
        {positionFolder + L"/Position/KBlight.json", false, false},
        {m_skinFolder + L"/KeyboardVorn/KBKeySel.json", false, true},
        {m_skinFolder + L"/KeyboardVorn/KBSmallKey.json", false, true},
    };
    // The list names what the files placed for the keyboard shown now.
    m_placedControls.clear();
    m_changedKeySheet.Empty();
    m_changedDownKeySheet.Empty();
    for (const auto& f : files) {
        bool opened = false;
        const nlohmann::json doc = ReadLayoutFile(KBFilePath(f.path), &opened);
        if (!opened) {
            if (m_reportPositionFile) {
                m_reportPositionFile(f.path, f.skin);
            } else if (f.skin) {
                ShowMessageBoxModal(m_hwnd, GetText(L"Tip"), GetText(L"Json Warn"), 0,
                                    GetText(L"MessageOK"), GetText(L"MessageOK"));
            } else {
                ShowMessageBox(m_hwnd, GetText(L"Tip"), GetText(L"Json Warn"), CDuiString(),
                               GetText(L"MessageOK"));
            }
            continue;
        }
        LayoutContainer container;
        ParseLayout(container, doc);
        if (m_pm) ApplyLayoutContainer(container, m_pm);
        std::vector<CDuiString> names = CollectLayoutControlNames(container);
        m_placedControls.insert(m_placedControls.end(), names.begin(), names.end());
        if (f.keys) {
            m_keyControls = std::move(names);
            m_changedKeySheet = KeySheet(doc, "changedimage");
            m_changedDownKeySheet = KeySheet(doc, "changeddownimage");
        }
    }
}

void CKBPageCtrl::LoadProfiles(CMacroStore* store) {
    if (store) m_macroStore = store;
    m_model.macroStore = m_macroStore;
    // While an apply or a link query runs, the load leaves the link state to it and hands its
    // busy flag back unchanged at the end.
    const int wasBusy = m_busy.exchange(1);

    // The keyboard's status: link, and the lift-off value it keeps.
    if (!wasBusy && m_link) {
        DeviceRequest status;
        status.opcode = kOpBleLink;
        if (m_link->OverBle()) {
            // Over Bluetooth LE the answer comes through the bridge: the question goes from the
            // link's own thread, so the window does not wait out the device's pause after it.
            // The apply that follows waits for it (it drains the link first).
            m_link->Post([status](DeviceLink& link) mutable { link.Read(status); });
        } else {
            const int read = m_link->Read(status);
            m_link->SetRadioUp(status.linkState);
            m_model.liftOffValue = read ? status.chipIndex : 0;
        }
    }
    // The feature file is read over every link: its stamps decide below whether new ones are
    // made, and stamps never read would be taken for a keyboard never applied.
    m_model.LoadDeviceFeature(m_devicePath);
    m_writeCount = m_model.WriteTimes;

    m_model.LoadMatrixIni(m_devicePath);
    m_model.InitKeyTemplate();
    m_model.LoadConfigFile(m_devicePath, 1);
    m_model.LoadConfigFile(m_devicePath, 0);
    m_model.RefreshMatrixPositions(0);
    m_model.RefreshMatrixPositions(1);
    m_currentSlot = CKBConfig::IsValidSlot(m_model.curporfile) ? m_model.curporfile : 0;
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);

    // The user profiles, each read from its file.
    m_featureFilePath = m_devicePath + L"/Config/DeviceFeature.ini";
    const KBProfileSection section = ReadProfileSection(m_devicePath);
    m_profileNum = section.profileNum;
    m_profiles.clear();
    for (int n = 0; n < m_profileNum; ++n) {
        ProfileRecord record;
        record.key = KBProfileKey(n);
        record.name = section.names[n];
        m_model.LoadProfileFile(m_devicePath + L"/Config/" + record.key + L".json");
        record.curporfile = m_model.workCurporfile;
        CopyLedModeBlock(record.lighting.data(), m_model.workLighting.data());
        record.keys = m_model.workKeyMap;
        for (auto& [name, key] : record.keys) key.matrixPos = m_model.GetMatrixPosByCode(key.ownCode);
        m_profiles.push_back(std::move(record));
    }

    // Each slot shows a copy of its profile. A key that names no profile shows profile 0 and
    // from now on names it, so the slot's saves go to the profile it shows; without profiles
    // the slot keeps what the configuration file gave it.
    m_slotProfileKeys.clear();
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        m_slotProfileKeys.push_back(section.applied[s]);
        const int n = section.AppliedProfile(s);
        if (n < 0) continue;
        ProfileRecord& profile = m_profiles[n];
        if (m_slotProfileKeys[s] != profile.key) {
            TALQ_LOG(LogCat::Files, "keyboard slot " << s << ": \"" << DuiToUtf8(m_slotProfileKeys[s])
                                                     << "\" names no profile, showing "
                                                     << DuiToUtf8(profile.key));
            m_slotProfileKeys[s] = profile.key;
        }
        profile.inUse = 1;
        m_model.slotKeyMaps[s] = profile.keys;
        CopyLedModeBlock(m_model.LightingOf(s), profile.lighting.data());
    }
    m_currentSlot = m_model.curporfile = section.curProfile;
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);

    RefreshKeyTexts();
    ResolveMacroBindings(m_macroStore);
    RebuildMemMacroLists();
    m_model.SleepTime = TextToInt(IniReadString(SettingsFile(), "Set", "SleepTime", "", 260));

    RefreshSlotTexts();
    RefreshScrollKeys();
    MarkChangedKeys();
    ShowLedModes();
    RefreshLedPanel();

    // A keyboard never applied gets stamps of its own.
    m_model.EnsureProfileStamps(m_devicePath);

    RefreshFnButtons();
    RefreshKeyPage();
    m_busy = wasBusy;
    PublishReaderSnapshot();
}

void CKBPageCtrl::ReloadConfig() {
    m_model.LoadMatrixIni(m_devicePath);
    m_model.InitKeyTemplate();
    m_model.LoadConfigFile(m_devicePath, 1);
    m_model.LoadConfigFile(m_devicePath, 0);
    // The page's slot stays current; the model's follows it.
    m_model.curporfile = m_currentSlot;
    RefreshKeyTexts();
    m_model.RefreshMatrixPositions(0);
    ResolveMacroBindings(m_macroStore);
    RebuildMemMacroLists();
    m_model.LoadLighting(m_devicePath + L"/Config/KBconfig.json");
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);
    m_slotTextGuard = 1;
    RefreshSlotTexts();
    m_slotTextGuard = 0;
    MarkChangedKeys();
    RefreshLedPanel();
    RefreshFnButtons();
    RefreshKeyPage();
    PublishReaderSnapshot();
}

void CKBPageCtrl::ResetConfig() {
    // The copy also marks every stamp as different from the keyboard's (255); when the
    // factory file is missing the stamps are marked all the same, so the next apply pushes.
    if (!m_model.RestoreFactoryConfig(m_devicePath))
        for (int s = 0; s < kKBSlotCount; ++s) m_model.StoreProfileStamp(m_devicePath, s, 255);
    ReloadConfig();
    UpdateMacroBindKeys();
    if (m_macroStore) m_macroStore->RebuildMacroJson();
    if (m_host) m_host->MacroLibraryChanged();

    LoadResetSleepTimes();
    PublishReaderSnapshot();
}

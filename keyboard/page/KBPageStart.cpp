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
    for (const TextPair& pair : LanguageTexts) {
        for (const wchar_t* id : kMessageIds)
            if (pair.id.CompareNoCase(id) == 0) MessageTexts[id] = pair.text;
        if (pair.id.CompareNoCase(L"Error") == 0) Helper.ErrorText = pair.text;
        if (pair.id.CompareNoCase(L"ImportErr") == 0) Helper.ImportErrText = pair.text;
    }
    Helper.MessageOKText = MessageTexts[L"MessageOK"];
    Helper.MessageCancelText = MessageTexts[L"MessageCancel"];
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
        {SkinFolder + L"/KeyboardVorn/KBKeySel.json", false, true},
        {SkinFolder + L"/KeyboardVorn/KBSmallKey.json", false, true},
    };
    // The list names what the files placed for the keyboard shown now.
    PlacedControls.clear();
    for (const auto& f : files) {
        bool opened = false;
        const nlohmann::json doc = ReadLayoutFile(KBFilePath(f.path), &opened);
        if (!opened) {
            if (ReportPositionFile) {
                ReportPositionFile(f.path, f.skin);
            } else if (f.skin) {
                ShowMessageBoxModal(Hwnd, GetText(L"Tip"), GetText(L"Json Warn"), 0,
                                    GetText(L"MessageOK"), GetText(L"MessageOK"));
            } else {
                ShowMessageBox(Hwnd, GetText(L"Tip"), GetText(L"Json Warn"), CDuiString(),
                               GetText(L"MessageOK"));
            }
            continue;
        }
        LayoutContainer container;
        ParseLayout(container, doc);
        if (Pm) ApplyLayoutContainer(container, Pm);
        std::vector<CDuiString> names = CollectLayoutControlNames(container);
        PlacedControls.insert(PlacedControls.end(), names.begin(), names.end());
        if (f.keys) KeyControls = std::move(names);
    }
}

void CKBPageCtrl::LoadProfiles(CMacroStore* store) {
    if (store) MacroStore = store;
    Model.macroStore = MacroStore;
    // While an apply or a link query runs, the load leaves the link state to it and hands its
    // busy flag back unchanged at the end.
    const int wasBusy = Busy.exchange(1);

    // The keyboard's status: link, and the lift-off value it keeps.
    if (!wasBusy && Link) {
        DeviceRequest status;
        status.opcode = kOpBleLink;
        const int read = Link->Read(status);
        if (!Link->OverBle()) {
            Link->SetRadioUp(status.linkState);
            Model.liftOffValue = read ? status.chipIndex : 0;
        }
    }
    // The feature file is read over every link: its stamps decide below whether new ones are
    // made, and stamps never read would be taken for a keyboard never applied.
    Model.LoadDeviceFeature(DevicePath);
    WriteCount = Model.WriteTimes;

    Model.LoadMatrixIni(DevicePath);
    Model.InitKeyTemplate();
    Model.LoadConfigFile(DevicePath, 1);
    Model.LoadConfigFile(DevicePath, 0);
    Model.RefreshMatrixPositions(0);
    Model.RefreshMatrixPositions(1);
    CurrentSlot = CKBConfig::IsValidSlot(Model.curporfile) ? Model.curporfile : 0;
    CurrentLedMode = Model.SelectedMode(CurrentSlot);

    // The user profiles, each read from its file.
    FeatureFilePath = DevicePath + L"/Config/DeviceFeature.ini";
    const KBProfileSection section = ReadProfileSection(DevicePath);
    ProfileNum = section.profileNum;
    Profiles.clear();
    for (int n = 0; n < ProfileNum; ++n) {
        ProfileRecord record;
        record.key = KBProfileKey(n);
        record.name = section.names[n];
        Model.LoadProfileFile(DevicePath + L"/Config/" + record.key + L".json");
        record.curporfile = Model.workCurporfile;
        CopyLedModeBlock(record.lighting.data(), Model.workLighting.data());
        record.keys = Model.workKeyMap;
        for (auto& [name, key] : record.keys) key.matrixPos = Model.GetMatrixPosByCode(key.ownCode);
        Profiles.push_back(std::move(record));
    }

    // Each slot shows a copy of its profile. A key that names no profile shows profile 0 and
    // from now on names it, so the slot's saves go to the profile it shows; without profiles
    // the slot keeps what the configuration file gave it.
    SlotProfileKeys.clear();
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        SlotProfileKeys.push_back(section.applied[s]);
        const int n = section.AppliedProfile(s);
        if (n < 0) continue;
        ProfileRecord& profile = Profiles[n];
        if (SlotProfileKeys[s] != profile.key) {
            TALQ_LOG(LogCat::Files, "keyboard slot " << s << ": \"" << DuiToUtf8(SlotProfileKeys[s])
                                                     << "\" names no profile, showing "
                                                     << DuiToUtf8(profile.key));
            SlotProfileKeys[s] = profile.key;
        }
        profile.inUse = 1;
        Model.slotKeyMaps[s] = profile.keys;
        CopyLedModeBlock(Model.LightingOf(s), profile.lighting.data());
    }
    CurrentSlot = Model.curporfile = section.curProfile;
    CurrentLedMode = Model.SelectedMode(CurrentSlot);

    RefreshKeyTexts();
    ResolveMacroBindings(MacroStore);
    RebuildMemMacroLists();
    Model.SleepTime = TextToInt(IniReadString(SettingsFile(), "Set", "SleepTime", "", 260));

    RefreshSlotTexts();
    RefreshScrollKeys();
    MarkChangedKeys();
    ShowLedModes();
    RefreshLedPanel();

    // A keyboard never applied gets stamps of its own.
    Model.EnsureProfileStamps(DevicePath);

    RefreshFnButtons();
    RefreshKeyPage();
    Busy = wasBusy;
    PublishReaderSnapshot();
}

void CKBPageCtrl::ReloadConfig() {
    Model.LoadMatrixIni(DevicePath);
    Model.InitKeyTemplate();
    Model.LoadConfigFile(DevicePath, 1);
    Model.LoadConfigFile(DevicePath, 0);
    // The page's slot stays current; the model's follows it.
    Model.curporfile = CurrentSlot;
    RefreshKeyTexts();
    Model.RefreshMatrixPositions(0);
    ResolveMacroBindings(MacroStore);
    RebuildMemMacroLists();
    Model.LoadLighting(DevicePath + L"/Config/KBconfig.json");
    CurrentLedMode = Model.SelectedMode(CurrentSlot);
    SlotTextGuard = 1;
    RefreshSlotTexts();
    SlotTextGuard = 0;
    MarkChangedKeys();
    RefreshLedPanel();
    RefreshFnButtons();
    RefreshKeyPage();
    PublishReaderSnapshot();
}

void CKBPageCtrl::ResetConfig() {
    // The copy also marks every stamp as different from the keyboard's (255); when the
    // factory file is missing the stamps are marked all the same, so the next apply pushes.
    if (!Model.RestoreFactoryConfig(DevicePath))
        for (int s = 0; s < kKBSlotCount; ++s) Model.StoreProfileStamp(DevicePath, s, 255);
    ReloadConfig();
    UpdateMacroBindKeys();
    if (MacroStore) MacroStore->RebuildMacroJson();
    if (Hwnd) ::SendMessage(Hwnd, MSG_MACRO_CHANGED, 2, 0);

    LoadResetSleepTimes();
    PublishReaderSnapshot();
}

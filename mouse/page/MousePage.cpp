#include "mouse/page/MousePage.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

#include "device/DeviceReader.h"
#include "device/DeviceRequest.h"
#include "device/DeviceLink.h"
#include "macro/MacroStore.h"
#include "mouse/MouseEdit.h"
#include "mouse/MouseMacroBindings.h"
#include "mouse/MouseSettingsProgram.h"
#include "mouse/MouseTransfer.h"
#include "platform/Ini.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/PopColorWnd.h"
#include "ui/UiMessages.h"

namespace {

CDuiString Nth(const wchar_t* prefix, int n) {
    return CDuiString(prefix) + CDuiString(std::to_wstring(n).c_str());
}

CDuiString Number(int n) {
    return CDuiString(std::to_wstring(n).c_str());
}

bool Contains(const CDuiString& text, const wchar_t* part) {
    return text.Find(part) >= 0;
}

// The number in the last character of a control name ("chk_MouseAdv_PDIEn3" -> 3).
int LastDigit(const CDuiString& name) {
    if (name.IsEmpty()) return -1;
    const wchar_t c = name.GetData()[name.GetLength() - 1];
    return c >= L'0' && c <= L'9' ? c - L'0' : -1;
}

// A text of the program's language, by id; the id itself when no language has it.
CDuiString LanguageText(const wchar_t* id) {
    LPCTSTR text = CResourceManager::GetInstance()->GetText(id);
    return text ? CDuiString(text) : CDuiString(id);
}

// Selects an item of a list or a drop-down without the notification.
void SelectItemQuietly(CControlUI* c, int index) {
    if (auto* list = dynamic_cast<CListUI*>(c))
        list->SelectItem(index, false, false);
    else if (auto* combo = dynamic_cast<CComboUI*>(c))
        combo->SelectItem(index, false, false);
}

bool InsidePanel(CControlUI* c, const wchar_t* panel) {
    for (; c; c = c->GetParent())
        if (c->GetName() == panel) return true;
    return false;
}

// Counts one of the page's own control updates for as long as it lives.
class OwnUpdate {
public:
    explicit OwnUpdate(int& count) : count_(count) { ++count_; }
    ~OwnUpdate() { --count_; }
    OwnUpdate(const OwnUpdate&) = delete;
    OwnUpdate& operator=(const OwnUpdate&) = delete;

private:
    int& count_;
};

const wchar_t* const kPositionFiles[] = {L"/Position/mousekey.json", L"/Position/mousekey2.json",
                                         L"/Position/mouseadv.json", L"/Position/mouselight.json",
                                         L"/Position/mousemain.json"};

}  // namespace

CMousePage::~CMousePage() {
    StopApplies();
    delete MoreMenu;
    if (m_dpiPop) {
        if (::IsWindow(m_dpiPop->GetHWND())) ::DestroyWindow(m_dpiPop->GetHWND());
        delete m_dpiPop;
    }
}

CControlUI* CMousePage::Find(const CDuiString& name) const {
    return Pm ? Pm->FindControl(name) : nullptr;
}

void CMousePage::SetLabel(const CDuiString& name, const CDuiString& text) {
    if (auto* c = Find(name)) c->SetText(text.GetData());
}

void CMousePage::PublishReaderSnapshot() {
    m_snapshot.Publish(MakeMouseReaderSnapshot(Model, CurrentProfile, ConfigLoaded != 0));
}

CDuiString CMousePage::SettingsFile() const {
    return CPaintManagerUI::GetInstancePath() + L"res/Set.ini";
}

CDuiString CMousePage::GetText(const CDuiString& id) const {
    return TextOrId(Texts, id);
}

// ---- Position files

std::vector<CDuiString> CMousePage::LoadPositionFiles(const CDuiString& positionFolder) {
    PlacedControls.clear();
    PopupControls.clear();
    auto apply = [this](const CDuiString& path, bool popup) {
        bool opened = false;
        const nlohmann::json doc = ReadLayoutFile(DuiToUtf8(path), &opened);
        if (!opened) {
            std::cerr << "mouse page: no position file " << DuiToUtf8(path) << "\n";
            if (Hwnd)
                ShowMessageBoxModal(Hwnd, LanguageText(kMouseMsgTitle),
                                    LanguageText(kMouseMsgNoLayout), 0, LanguageText(kMouseMsgOk),
                                    LanguageText(kMouseMsgCancel));
            return;
        }
        if (!Pm) return;
        LayoutContainer container;
        ParseLayout(container, doc);
        ApplyLayoutContainer(container, Pm);
        const std::vector<CDuiString> names = CollectLayoutControlNames(container);
        PlacedControls.insert(PlacedControls.end(), names.begin(), names.end());
        if (popup) PopupControls = names;
    };
    for (const wchar_t* file : kPositionFiles) apply(positionFolder + file, false);
    // The skin folder is the position folder's grandparent (".../MouseVorn/<device>").
    CDuiString skin = positionFolder;
    const int cut = skin.Find(L"/MouseVorn/");
    if (cut >= 0) skin = skin.Left(cut);
    apply(skin + L"/MouseVorn/MouseKeySel.json", true);

    ButtonImages.clear();
    for (int n = 0; n < kMouseButtons; ++n) {
        auto* mark = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Mark", n)));
        ButtonImages.push_back(mark ? mark->GetSelectedImage() : CDuiString());
    }
    if (auto* b = dynamic_cast<COptionUI*>(Find(L"btn_MouseKey_Click0")))
        HighlightColour = b->GetSelectedTextColor();
    SelectedButton = 0;
    ButtonClicked = 0;
    return PlacedControls;
}

// ---- Loading and saving

void CMousePage::LoadConfig(CMacroStore* store) {
    if (store) MacroStore = store;
    const OwnUpdate own(m_ownUpdate);
    // The mouse is asked for its sensor chip unless a run or a link query is talking to it now
    // (the window would wait for the link); the chip read last stands for it then.
    int chip = LastChipIndex >= 0 ? LastChipIndex : 0;
    if (!Busy && Device) {
        const MouseLinkStatus status = ReadMouseLinkStatus(*Device);
        // The mouse's own link flag: the keyboard's would make the window miss its keyboard's
        // return.
        if (status.answered) Device->SetRadioUp(status.linkState ? 1 : 0);
        chip = status.answered ? status.chipIndex : 0;
    }
    ChipChanged = chip != LastChipIndex ? 1 : 0;
    LastChipIndex = chip;
    Model.ChipIndex = chip;
    Model.LoadDeviceFeature(DevicePath);
    Apply.repeatCount = Model.WriteTimes;
    Link.RepeatCount = Model.WriteTimes;

    // The function lists of the skin name every function the buttons may hold.
    for (int tab = 0; tab < 7; ++tab) {
        auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(tab)));
        if (!list) continue;
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* item = list->GetItemAt(i);
            if (item) AddMouseKeyName(Model, item->GetName(), item->GetText());
        }
    }
    if (Model.KeyMaps.empty()) Model.KeyMaps.assign(kMouseKeyMaps, CMouseConfig::MakeKeyTemplate());
    Model.LoadConfigFile(DevicePath);
    Model.ResolveKeyNames();
    ResolveMacroBindings(MacroStore);
    LoadMouseSettings(Model, SettingsFile());
    LedModeVisibilityTable = LoadLedModeTable(DevicePath);

    CurrentProfile = CMouseConfig::ClampProfile(Model.curporfile);
    Apply.currentProfile = CurrentProfile;
    ProfileListGuard = 1;
    SelectItemQuietly(Find(L"btn_Mouse_SelProfile"), CurrentProfile);
    ProfileListGuard = 0;
    // The buttons and markers the mouse has; the others are hidden.
    const int buttons = Model.KeyNum > 0 ? std::min(Model.KeyNum, kMouseButtons) : kMouseButtons;
    for (int n = 0; n < kMouseButtons; ++n) {
        if (auto* row = Find(Nth(L"hor_MouseKeyRow", n))) row->SetVisible(n < buttons);
        if (auto* mark = Find(Nth(L"btn_MouseKey_Mark", n))) mark->SetVisible(n < buttons);
    }
    if (auto* sys = Find(L"btn_MouseAdv_Sysproperties"))
        sys->SetVisible(FindMouseSettingsProgram().Found());
    ConfigLoaded = 1;
    ShowLedModes();
    ShowKeyTexts();
    RefreshDpiPanel();
    RefreshLedPanel();
    DisableStagesBeyondDevice(Model, CurrentProfile);

    bool noStamps = true;
    for (std::uint16_t s : Model.ProfileStamps) noStamps = noStamps && s == 0;
    if (noStamps) RenewAllProfileStamps(Model, DevicePath);
    if (auto* ind = DpiIndicator()) ind->SetDpiSliderMax(Model.DPI_GEAR_NUM);
    PublishReaderSnapshot();
}

void CMousePage::SaveAndNotify() {
    Model.SaveConfigFile(ConfigPath());
    SaveChipResetDpi();
    UpdateMacroBindKeys();
    if (MacroStore) MacroStore->RebuildMacroJson();
    ::PostMessage(Hwnd, MSG_MACRO_CHANGED, 1, 0);
    // The settings window writes these values at each change, also those it does not send
    // while the keyboard is busy: the page takes the file's, never writes older ones over them.
    LoadMouseSettings(Model, SettingsFile());
}

void CMousePage::SaveChipResetDpi() {
    ::SaveChipResetDpi(Model, DevicePath);
}

void CMousePage::ResolveMacroBindings(CMacroStore* store) {
    if (store) MacroStore = store;
    if (MacroStore) ResolveMouseMacroBindings(Model, MacroStore->groups);
}

void CMousePage::UpdateMacroBindKeys() {
    if (MacroStore) UpdateMouseMacroBindKeys(Model, MacroStore->groups, DeviceName);
}

// ---- Buttons

void CMousePage::ShowKeyTexts() {
    if (Model.KeyMaps.empty()) return;
    const auto& keys = Model.KeyMaps[CurrentProfile % Model.KeyMaps.size()];
    for (const auto& [name, rec] : keys) SetLabel(name, rec.Text);
}

void CMousePage::OpenKeyPopup(CControlUI*, const CDuiString& name) {
    const CDuiString button = MouseButtonControlFor(name);
    if (auto* c = Find(L"ver_mousekeysel")) c->SetVisible(true);
    if (auto* c = Find(L"ver_mousehid")) c->SetVisible(false);
    const int n = MouseButtonNumber(button);
    SelectedButton = n < 0 ? 0 : n;
    ButtonClicked = 1;
    CControlUI* clicked = Find(Nth(L"btn_MouseKey_Click", SelectedButton));
    ShowKeyMarkers(CDuiString());
    CDuiString texts[4] = {LanguageText(kMouseMsgTitle), LanguageText(kMouseMsgLastLeft),
                           LanguageText(kMouseMsgOk), LanguageText(kMouseMsgCancel)};
    KeyCtrl.Open(clicked ? clicked : Find(button), &Model,
                 MacroStore ? &MacroStore->groups : nullptr, Hwnd, Pm, CurrentProfile, texts);
}

void CMousePage::ShowKeyMarkers(const CDuiString& name) {
    auto* panel = Find(L"ver_mousekeysel");
    const bool open = panel && panel->IsVisible() && ButtonClicked;
    for (int n = 0; n < kMouseButtons; ++n) {
        auto* mark = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Mark", n)));
        if (mark && mark->IsVisible()) {
            const bool current = open && n == SelectedButton;
            mark->Selected(current, false);
        }
        auto* button = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Click", n)));
        if (button && button->IsVisible()) {
            const bool current = open && n == SelectedButton;
            button->Selected(current, false);
        }
    }
    // The button and its marker light up together while the pointer is over either.
    const CDuiString button = MouseButtonControlFor(name);
    const int n = MouseButtonNumber(button);
    if (n < 0) return;
    if (auto* mark = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Mark", n))))
        if (mark->IsVisible() && name != mark->GetName()) mark->Selected(true, false);
    if (auto* b = dynamic_cast<COptionUI*>(Find(button)))
        if (b->IsVisible() && name != button) b->Selected(true, false);
}

// ---- DPI panel

CDuiString CMousePage::DpiGearText(int gear) const {
    return ::DpiGearText(Model, gear);
}

int CMousePage::GearForText(const CDuiString& text) const {
    return ::GearForText(Model, text);
}

void CMousePage::UpdateStageLabel(int stage) {
    if (stage < 0 || stage >= kMouseDpiStages) return;
    auto* opt = dynamic_cast<COptionUI*>(Find(Nth(L"chk_MouseAdv_SelDPI", stage)));
    if (!opt) return;
    opt->SetText(DpiGearText(Model.Profile(CurrentProfile).stages[stage].gear).GetData());
    opt->SetSelectedTextColor(opt->GetSelectedTextColor());
}

void CMousePage::ShowGearText() {
    const MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    SetLabel(L"CurrentDpiEditor", DpiGearText(prof.stages[stage].gear));
}

void CMousePage::RefreshDpiPanel() {
    if (ResetDpi) {
        LoadChipResetDpi(Model, DevicePath, L"profile_reset");
        SaveChipResetDpi();
        ResetDpi = 0;
    } else if (ChipChanged) {
        LoadChipResetDpi(Model, DevicePath, L"profile");
        ChipChanged = 0;
    }
    ClampStageGears(Model);
    MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    for (int k = 0; k < kMouseDpiStages; ++k) {
        const DpiStage& st = prof.stages[k];
        if (auto* chk = dynamic_cast<COptionUI*>(Find(Nth(L"chk_MouseAdv_PDIEn", k))))
            chk->Selected(st.enabled != 0, false);
        Helper.SetDpiLevelEnabled(Pm, k, st.enabled != 0);
        if (auto* c = Find(Nth(L"btn_MouseAdv_Color", k))) {
            c->SetBkColor(st.colour);
            c->SetText(L"");
        }
        UpdateStageLabel(k);
    }
    prof.cruseldpi = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    OptionGuard = 1;
    SelectOptionByIndex(Pm, L"MouseDPIOption", prof.cruseldpi);
    OptionGuard = 0;
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider"))) {
        slider->SetMinValue(1);
        slider->SetMaxValue(std::max(1, Model.DPI_GEAR_NUM));
        slider->SetValue(prof.stages[prof.cruseldpi].gear);
    }
    const CDuiString label = DpiGearText(prof.stages[prof.cruseldpi].gear);
    SetLabel(L"CurrentDpiEditor", label);
    SetLabel(L"lab_MouseAdv_DpiSliderValue", label);
    SetLabel(L"lab_MouseAdv_DpiSliderMin", Model.DPI_GEAR_NUM < 1 ? CDuiString(L"Null")
                                                                  : DpiGearText(1));
    SetLabel(L"lab_MouseAdv_DpiSliderMax", CDuiString(L"/ ") + DpiGearText(Model.DPI_GEAR_NUM));

    OptionGuard = 1;
    SelectOptionByIndex(Pm, L"MouseUsbRate", prof.rateusbvalue);
    OptionGuard = 0;
    if (auto* fire = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_FireCtrl")))
        fire->SetValue(prof.firevalue);
    SetLabel(L"lab_MouseAdv_FireValue", Number(prof.firevalue));
    PublishReaderSnapshot();
}

void CMousePage::SelectDpiStage(int stage) {
    const OwnUpdate own(m_ownUpdate);
    RefreshDpiPanel();
    if (stage >= 0 && stage < kMouseDpiStages) {
        OptionGuard = 1;
        SelectOptionByIndex(Pm, L"MouseDPIOption", stage);
        OptionGuard = 0;
        Model.Profile(CurrentProfile).cruseldpi = stage;
        for (int k = 0; k < kMouseDpiStages; ++k) UpdateStageLabel(k);
        ShowGearText();
        const DpiStage& st = Model.Profile(CurrentProfile).stages[stage];
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(st.gear));
        if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
            slider->SetValue(st.gear);
    }
}

void CMousePage::OnDpiStageEnableClick(const CDuiString& name) {
    const int b = LastDigit(name);
    auto* chk = dynamic_cast<COptionUI*>(Find(name));
    if (b < 0 || !chk) return;
    // The click comes before the box toggles: its state is still the old one.
    const StageToggle t = ToggleDpiStage(Model, CurrentProfile, b, chk->IsSelected());
    if (!t.changed) {
        chk->Selected(false, false);  // the pending toggle leaves it checked
        return;
    }
    {
        const OwnUpdate own(m_ownUpdate);
        if (t.newCurrent >= 0) {
            OptionGuard = 1;
            SelectOptionByIndex(Pm, L"MouseDPIOption", t.newCurrent);
            OptionGuard = 0;
            Model.Profile(CurrentProfile).cruseldpi = t.newCurrent;
            ShowGearText();
        }
        Helper.SetDpiLevelEnabled(Pm, b, t.enabled != 0);
    }
    PublishReaderSnapshot();
    RequestApply(kMouseSetDpi);
}

void CMousePage::CommitDpiEditor(CControlUI* editor) {
    if (!editor) return;
    CDuiString text = editor->GetText();
    text.Replace(L"\t", L"");
    text = TrimSpaces(text);
    const int gear = GearForText(text);
    MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    // Without a gear table the stage keeps its gear.
    if (gear >= 1) prof.stages[stage].gear = gear;
    const int shown = prof.stages[stage].gear;
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
        slider->SetValue(shown);
    editor->SetText(DpiGearText(shown).GetData());
    UpdateStageLabel(stage);
    SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(shown));
    if (gear >= 1) RequestApply(kMouseSetDpi);
}

// ---- Lighting

void CMousePage::ShowLedModes() {
    for (int i = 0; i < kMouseLedModes; ++i) {
        auto it = LedModeVisibilityTable.find(i);
        if (it == LedModeVisibilityTable.end() || it->second.empty()) {
            if (auto* list = dynamic_cast<CListUI*>(Find(L"btn_MouseLed_LedMode")))
                if (CControlUI* item = list->GetItemAt(i)) item->SetVisible(false);
            continue;
        }
        const CDuiString& item = it->second[0];
        if (item.IsEmpty()) continue;
        if (auto* c = Find(item)) {
            c->SetVisible(false);
            c->SetVisible(it->second.size() > 2 && TextToInt(it->second[2].GetData()) != 0);
        }
    }
    CurrentLedMode = Model.SelectedLedMode(CurrentProfile);
    Apply.currentLedMode = CurrentLedMode;
    if (auto* list = Find(L"btn_MouseLed_LedMode")) list->NeedUpdate();
}

void CMousePage::RefreshLedPanel() {
    const int wasGuard = LedListGuard;
    LedListGuard = 1;
    CurrentLedMode = Model.SelectedLedMode(CurrentProfile);
    const MouseLedMode& mode = Model.LedMode(CurrentProfile, CurrentLedMode);
    for (int c = 0; c < kMouseLedColours; ++c) {
        const MouseLedColour& col = mode.colours[c];
        if (auto* b = Find(Nth(L"btn_MouseLed_ColVal", c))) {
            b->SetBkColor(col.colour);
            b->SetEnabled(col.enabled != 0);
        }
        if (auto* chk = dynamic_cast<COptionUI*>(Find(Nth(L"chk_MouseLed_ColEn", c))))
            chk->Selected(col.enabled != 0, false);
    }
    if (auto* s = dynamic_cast<CSliderUI*>(Find(L"slider_MouseLed_BrightVal")))
        s->SetValue(mode.brightnessvalue);
    SetLabel(L"label_MouseLed_BrightValText", Number(mode.brightnessvalue));
    if (auto* s = dynamic_cast<CSliderUI*>(Find(L"slider_MouseLed_SpeedVal")))
        s->SetValue(mode.frequencyvalue);
    SetLabel(L"label_MouseLed_SpeedValText", Number(mode.frequencyvalue));
    if (auto* list = dynamic_cast<CListUI*>(Find(L"btn_MouseLed_LedMode")))
        list->SelectItem(CurrentLedMode, false, false);
    OptionGuard = 1;
    SelectOptionByIndex(Pm, L"MouseDirect", mode.directionsel);
    OptionGuard = 0;
    Helper.LedModeVisibilityTable = LedModeVisibilityTable;
    Helper.ApplyLedModeVisibility(Pm, CurrentLedMode);
    LedListGuard = wasGuard;
}

void CMousePage::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kMouseLedModes) return;
    const OwnUpdate own(m_ownUpdate);
    CurrentLedMode = mode;
    Model.LedMode(CurrentProfile, 0).curselmode = mode;
    RefreshLedPanel();
}

void CMousePage::SelectReportRate(int option) {
    const OwnUpdate own(m_ownUpdate);
    Model.Profile(CurrentProfile).rateusbvalue = option;
    OptionGuard = 1;
    SelectOptionByIndex(Pm, L"MouseUsbRate", option);
    OptionGuard = 0;
}

void CMousePage::SelectProfile(int profile) {
    const OwnUpdate own(m_ownUpdate);
    CurrentProfile = CMouseConfig::ClampProfile(profile);
    Model.curporfile = CurrentProfile;
    Apply.currentProfile = CurrentProfile;
    if (CControlUI* list = Find(L"btn_Mouse_SelProfile")) {
        ProfileListGuard = 1;
        SelectItemQuietly(list, CurrentProfile);
        ProfileListGuard = 0;
        ShowKeyTexts();
        ShowLedModes();
        RefreshDpiPanel();
        RefreshLedPanel();
    }
    PublishReaderSnapshot();
}

// ---- The DPI indicator

void CMousePage::ShowDpiIndicator(int stage) {
    if (stage < 0 || stage >= kMouseDpiStages) return;
    if (IniReadInt(DuiToUtf8(SettingsFile()), "Set", "DpiPopEn") == 0) return;
    if (!m_dpiPop) {
        m_dpiPop = new CDpiPopWnd;
        m_dpiPop->Create(nullptr, L"DpiPop", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0,
                         0);
        m_dpiPop->ShowWindow(false, false);
        m_dpiPop->SetDpiSliderMax(Model.DPI_GEAR_NUM);
    }
    const MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    DpiPopRecord r;
    r.stage = stage + 1;
    r.gear = prof.stages[stage].gear;
    r.gearLabel = DpiGearText(r.gear);
    r.deviceName = DeviceName;
    m_dpiPop->CaptionText = LanguageText(L"DpiCurrentPosition");
    m_dpiPop->ProfileText = LanguageText(Nth(L"MouseProfile", CurrentProfile + 1).GetData());
    m_dpiPop->ShowDpiPopup(r);
}

// ---- Notifications

// The worker runs on copies: edits made on the page while it runs go into the model and ask for
// their apply, which waits for the run's end.
void CMousePage::Notify(TNotifyUI& msg) {
    const CDuiString& type = msg.sType;
    // The page's own selections while the worker runs come with their guards set.
    // One selection sends several notifications (the old option's and the new one's), so the
    // guard stays up until the code that set it takes it down.
    if (type == DUI_MSGTYPE_SELECTCHANGED && (OptionGuard || SkinReloading)) return;
    // The shell builds these from messages; they name no control.
    if (type == L"PopSetValue" || type == L"popcolor_ok") {
        OnPopupResult(msg);
        return;
    }
    if (type == L"MyMenuClick") {
        OnMenuCommand(CDuiString(reinterpret_cast<LPCTSTR>(msg.wParam)));
        return;
    }
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (std::find(PopupControls.begin(), PopupControls.end(), name) != PopupControls.end() ||
        InsidePanel(msg.pSender, L"ver_mousekeysel")) {
        KeyCtrl.Notify(msg);
        return;
    }
    if (type == DUI_MSGTYPE_SETFOCUS &&
        (Contains(name, L"btn_MouseAdv_Color") || Contains(name, L"btn_MouseLed_ColVal"))) {
        OpenColourPicker(msg.pSender);
    } else if (type == DUI_MSGTYPE_MOUSEENTER) {
    } else if (type == DUI_MSGTYPE_MOUSELEAVE) {
        ShowKeyMarkers(name);
    } else if ((type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) &&
               name == L"CurrentDpiEditor") {
        if (!OptionGuard) {
            CommitDpiEditor(msg.pSender);
            if (type == DUI_MSGTYPE_RETURN)
                if (auto* t = Find(L"btn_Macro_Temp")) t->SetFocus();
        }
        OptionGuard = 0;
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        OnOptionGroupChanged(msg);
    } else if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
        OnSliderChanged(msg);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (!ProfileListGuard && !SkinReloading) OnSelectChanged(msg);
    }
}

void CMousePage::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    if (name == L"lab_Mouse" || name == L"btn_Mouse_TempButn" ||
        name == L"Chk_MouseLed_SymnetryVal") {
        return;
    }
    if (name == L"btn_Mouse_Apply") {
        SaveAndNotify();
        Link.LoadMouseKeyTables(Model, MacroStore);
        if (auto* c = Find(L"apply_progress")) c->SetVisible(true);
        StartApplyThread(0);
    } else if (Contains(name, L"btn_MouseKey_Click") || Contains(name, L"btn_MouseKey_Mark")) {
        OpenKeyPopup(msg.pSender, name);
    } else if (Contains(name, L"chk_MouseAdv_PDIEn")) {
        OnDpiStageEnableClick(name);
    } else if (Contains(name, L"chk_MouseLed_ColEn")) {
        if (!LedListGuard) OnColourEnableClick(name);
    } else if (Contains(name, L"btn_MouseAdv_Color") || Contains(name, L"btn_MouseLed_ColVal")) {
        OpenColourPicker(msg.pSender);
    } else if (name == L"btn_MouseAdv_Sysproperties") {
        OpenSystemMouseSettings();
    } else if (name == L"btn_Mouse_More") {
        if (AllProfiles) return;
        if (MoreMenu) {
            delete MoreMenu;
            MoreMenu = nullptr;
        }
        const RECT rc = msg.pSender->GetPos();
        POINT pt{rc.left, rc.top};
        ::ClientToScreen(Hwnd, &pt);
        // Opens above the button.
        MoreMenu = CMenuWnd::CreateMenu(nullptr, L"mouse_exmenu.xml", pt, Pm, nullptr,
                                        eMenuAlignment_Left | eMenuAlignment_Bottom);
    }
}

void CMousePage::OnSelectChanged(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    int index = static_cast<int>(msg.wParam);
    if (auto* list = dynamic_cast<CListUI*>(msg.pSender)) index = list->GetCurSel();
    if (auto* combo = dynamic_cast<CComboUI*>(msg.pSender)) index = combo->GetCurSel();
    if (name == L"btn_Mouse_SelProfile") {
        if (index < 0 || index >= kMouseProfiles || index == CurrentProfile) return;
        CurrentProfile = index;
        Model.curporfile = index;
        ProfileSwitchPending = 1;
        m_switchAsked = 1;
        ShowKeyTexts();
        if (ButtonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", SelectedButton));
        ShowLedModes();
        RefreshDpiPanel();
        RefreshLedPanel();
        PublishReaderSnapshot();
        RequestApply(0x82);
    } else if (name == L"btn_MouseLed_LedMode" && !LedListGuard) {
        if (index < 0 || index >= kMouseLedModes) return;
        Model.LedMode(CurrentProfile, 0).curselmode = index;
        CurrentLedMode = index;
        RefreshLedPanel();
        RequestApply(kMouseSetLighting);
    }
}

void CMousePage::OnOptionGroupChanged(TNotifyUI& msg) {
    auto* opt = dynamic_cast<COptionUI*>(msg.pSender);
    if (!opt || !opt->IsSelected()) return;
    const CDuiString group = opt->GetGroup();
    const int index = GetSelectedOptionIndex(Pm, group);
    MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    if (group == L"MouseDPIOption") {
        if (index < 0) return;
        prof.cruseldpi = index;
        ShowGearText();
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(prof.stages[index].gear));
        if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
            slider->SetValue(prof.stages[index].gear);
        RequestApply(kMouseSetDpi);
    } else if (group == L"MouseUsbRate") {
        prof.rateusbvalue = index;
        RequestApply(kMouseSetRate);
    } else if (group == L"MouseDirect") {
        if (LedListGuard) return;
        Model.LedMode(CurrentProfile, CurrentLedMode).directionsel = index;
        RequestApply(kMouseSetLighting);
    } else if (group == L"navigation_bar2") {
        auto* sel = Find(L"ver_mousekeysel");
        if (sel && sel->IsVisible()) {
            sel->SetVisible(false);
            if (auto* hid = Find(L"ver_mousehid")) hid->SetVisible(true);
            ButtonClicked = 0;
            ShowKeyMarkers(CDuiString());
        }
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"tab_mousepanel"))) tab->SelectItem(index);
        // A list selects only items that show: the mode list takes its mode again now.
        if (index == 2) RefreshLedPanel();
    }
}

void CMousePage::OnSliderChanged(TNotifyUI& msg) {
    auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
    if (!slider) return;
    const CDuiString name = slider->GetName();
    const bool final = msg.sType == DUI_MSGTYPE_VALUECHANGED;
    MouseAdvProfile& prof = Model.Profile(CurrentProfile);
    if (name == L"btn_MouseAdv_DpiSlider") {
        if (slider->GetValue() == 0) slider->SetValue(1);
        const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
        prof.stages[stage].gear = slider->GetValue();
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(slider->GetValue()));
        UpdateStageLabel(stage);
        ShowGearText();
        if (final) RequestApply(kMouseSetDpi);
    } else if (name == L"btn_MouseAdv_FireCtrl") {
        if (slider->GetValue() == 0) slider->SetValue(2);
        prof.firevalue = slider->GetValue();
        SetLabel(L"lab_MouseAdv_FireValue", Number(prof.firevalue));
        if (final) {
            Link.FireFlag = 1;
            Apply.fireChanged = 1;
            RequestApply(kMouseSetKey);
        }
    } else if ((name == L"slider_MouseLed_BrightVal" || name == L"slider_MouseLed_SpeedVal") &&
               !LedListGuard) {
        if (slider->GetValue() == 0) slider->SetValue(1);
        MouseLedMode& mode = Model.LedMode(CurrentProfile, CurrentLedMode);
        const bool bright = name == L"slider_MouseLed_BrightVal";
        (bright ? mode.brightnessvalue : mode.frequencyvalue) = slider->GetValue();
        SetLabel(bright ? L"label_MouseLed_BrightValText" : L"label_MouseLed_SpeedValText",
                 Number(slider->GetValue()));
        if (final) RequestApply(kMouseSetLighting);
    }
}

void CMousePage::OnColourEnableClick(const CDuiString& name) {
    const int c = LastDigit(name);
    auto* chk = dynamic_cast<COptionUI*>(Find(name));
    if (c < 0 || c >= kMouseLedColours || !chk) return;
    if (ToggleLedColour(Model, CurrentProfile, CurrentLedMode, c, chk->IsSelected())) {
        if (auto* b = Find(Nth(L"btn_MouseLed_ColVal", c)))
            b->SetEnabled(Model.LedMode(CurrentProfile, CurrentLedMode).colours[c].enabled != 0);
    } else {
        chk->Selected(false, false);  // the last colour stays: the pending toggle checks it
    }
    RequestApply(kMouseSetLighting);
}

void CMousePage::OpenColourPicker(CControlUI* control) {
    if (!control || !Hwnd) return;
    if (auto* t = Find(L"btn_Mouse_Temp")) t->SetFocus();
    EditedColourControl = control->GetName();
    auto* picker = new CPopColorWnd(1, Hwnd);
    picker->Create(Hwnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 800, 572);
    picker->PaletteColour = picker->ChosenColour = control->GetBkColor();
    picker->SelectInPalette(control->GetBkColor());
    picker->CenterWindow();
    RECT main{};
    ::GetWindowRect(Hwnd, &main);
    ::MoveWindow(picker->GetHWND(), main.left + 410, main.top + 200, 374, 480, TRUE);
    picker->ShowModal();
}

void CMousePage::OnPopupResult(TNotifyUI& msg) {
    if (msg.sType == L"PopSetValue") {
        if (msg.lParam != 1) return;
        const CDuiString button = KeyCtrl.ClickedName();
        if (!Model.KeyMaps.empty()) {
            const auto& keys = Model.KeyMaps[CurrentProfile % Model.KeyMaps.size()];
            auto it = keys.find(button);
            if (it != keys.end()) SetLabel(button, it->second.Text);
        }
        const int n = MouseButtonNumber(button);
        if (n >= 0) SelectedButton = n;
        PublishReaderSnapshot();
        RequestApply(kMouseSetKey);
        return;
    }
    // "popcolor_ok"
    const auto colour = static_cast<DWORD>(msg.lParam);
    if (auto* c = Find(EditedColourControl)) c->SetBkColor(colour);
    const int index = LastDigit(EditedColourControl);
    const CDuiString stem = EditedColourControl.Left(EditedColourControl.GetLength() - 1);
    if (stem == L"btn_MouseAdv_Color" && index >= 0) {
        Model.Profile(CurrentProfile).stages[index].colour = colour;
        RequestApply(kMouseSetDpiColours);
    } else if (stem == L"btn_MouseLed_ColVal" && index >= 0 && index < kMouseLedColours &&
               !LedListGuard) {
        Model.LedMode(CurrentProfile, CurrentLedMode).colours[index].colour = colour;
        RequestApply(kMouseSetLighting);
    }
}

// ---- "More" menu

void CMousePage::RefreshAfterReplace() {
    LoadConfig(MacroStore);
    if (ButtonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", SelectedButton));
    RenewAllProfileStamps(Model, DevicePath);
}

void CMousePage::OnMenuCommand(const CDuiString& item) {
    if (item == L"Import") {
        Helper.RefusalTexts[0] = LanguageText(kMouseMsgTitle);
        Helper.RefusalTexts[1] = LanguageText(kMouseMsgImportRefused);
        Helper.RefusalTexts[2] = LanguageText(kMouseMsgOk);
        if (!Helper.ImportConfigFile(Hwnd, DeviceName, ConfigPath())) return;
        RefreshAfterReplace();
        Apply.configReplaced = 1;
        StartApplyThread(1);
    } else if (item == L"Export") {
        Helper.ExportConfigFile(Hwnd, ConfigPath(), DeviceName);
    } else if (item == L"Reset") {
        const bool reset = ResetMouseConfigFile(DevicePath);
        if (reset)
            ShowExchangeNotice(Hwnd, kNoticeReset);
        else
            ShowExchangeFailure(Hwnd, kResetFailed, L"ResetMouseConfig.json",
                                ExchangeReason::SourceMissing);
        ResetDpi = 1;
        LoadConfig(MacroStore);
        if (ButtonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", SelectedButton));
        UpdateMacroBindKeys();
        if (MacroStore) MacroStore->RebuildMacroJson();
        ::PostMessage(Hwnd, MSG_MACRO_CHANGED, 1, 0);
        RenewAllProfileStamps(Model, DevicePath);
        LoadMouseResetSettings(Model, SettingsFile());
        SaveMouseSettings(Model, SettingsFile());
        Apply.configReplaced = 1;
        StartApplyThread(1);
        OptionGuard = 1;
        SelectOptionByIndex(Pm, L"MouseDPIOption", Model.Profile(CurrentProfile).cruseldpi);
        OptionGuard = 0;
    }
}

bool CMousePage::OpenSystemMouseSettings() {
    const MouseSettingsProgram program = FindMouseSettingsProgram();
    return program.Found() && StartMouseSettingsProgram(program);
}

// ---- The apply worker

// What one run works on: its request and its own copies of the model, the command builder and
// the macro library, taken on the UI thread when it starts.
struct CMousePage::ApplyRun {
    MouseApplyState state;
    CMouseConfig config;
    CMouseDeviceLink link;
    CMacroStore store;
    bool hasStore = false;
    CDuiString deviceFolder;
    // UI thread only: the profile the run's results belong to. It follows a profile the run
    // took over from the mouse.
    int profile = 0;
};

std::mutex CMousePage::UiSteps::waitingMutex;
std::deque<std::weak_ptr<CMousePage::UiSteps>> CMousePage::UiSteps::waitingLists;

void CMousePage::UiSteps::Post(const std::shared_ptr<UiSteps>& self, std::function<void()> step) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!open) return;
        steps.push_back(std::move(step));
    }
    {
        std::lock_guard<std::mutex> lock(waitingMutex);
        waitingLists.push_back(self);
    }
    PostUiTask(&UiSteps::RunPosted);
}

void CMousePage::UiSteps::RunPosted() {
    std::shared_ptr<UiSteps> list;
    {
        std::lock_guard<std::mutex> lock(waitingMutex);
        if (waitingLists.empty()) return;
        list = waitingLists.front().lock();
        waitingLists.pop_front();
    }
    if (list) list->RunWaiting();
}

void CMousePage::UiSteps::RunWaiting() {
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!open || steps.empty()) return;
            step = std::move(steps.front());
            steps.pop_front();
        }
        step();
    }
}

void CMousePage::UiSteps::Close() {
    std::lock_guard<std::mutex> lock(mutex);
    open = false;
    steps.clear();
}

bool CMousePage::PendingApplies::Waits(int profile, int type) const {
    const auto it = singles.find(profile);
    return it != singles.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [type](const SingleSetting& s) { return s.type == type; });
}

// A request the shell drops (no mouse linked, a link query reading) must not leave its flags
// behind: they would turn the next, unrelated apply into a fire or profile push.
void CMousePage::RequestApply(int type) {
    const int before = ApplyStarts;
    if (!m_ownUpdate) ::SendMessage(Hwnd, MSG_MOUSE_SETTING, type, CurrentProfile);
    if (ApplyStarts != before) return;
    Apply.fireChanged = 0;
    Link.FireFlag = 0;
    m_switchAsked = 0;
    if (type == 0x82) ProfileSwitchPending = m_pending.profileSwitch || m_switchRunning;
}

void CMousePage::StartApplyThread(int mode) {
    if (Hwnd) ::KillTimer(Hwnd, 2);
    TimerArmed = 0;
    if (m_appliesStopped) return;
    // No mouse selected yet: there is no device for the request (its card's selection loads
    // the page and asks for its own apply).
    if (!Device) return;
    // Busy without a run: a link query reads the mouse on this thread; it asks for its own
    // apply once it is done reading.
    if (Busy && !m_applyRunning) return;
    ++ApplyStarts;
    KeepRequest(mode);
    if (!m_applyRunning) StartNextApply();
}

// Folds the request and the page's flags that come with it into what waits.
void CMousePage::KeepRequest(int mode) {
    if (mode == 1) {
        m_pending.full = 1;
        if (std::exchange(m_switchAsked, 0)) m_pending.profileSwitch = 1;
        if (Apply.configReplaced) m_pending.configReplaced = 1;
        if (AllProfiles) m_pending.allProfiles = 1;
    } else {
        const int type = PendingKind & 0x7F;
        std::vector<SingleSetting> settings;
        // Each feature value the settings window changed goes on its own.
        const int changed[] = {SleepChanged, PowerDownChanged, TrackingChanged, LiftOffChanged};
        for (int k = 0; k < 4; ++k)
            if (changed[k]) settings.push_back({kMouseSetValues, 3 + k});
        if (type == kMouseSetKey)
            settings.push_back({type, Apply.fireChanged ? kFireButtons : SelectedButton});
        else if (type != kMouseSetValues || settings.empty())
            settings.push_back({type, 0});
        std::vector<SingleSetting>& waiting = m_pending.singles[CurrentProfile];
        for (const SingleSetting& setting : settings)
            if (std::find(waiting.begin(), waiting.end(), setting) == waiting.end())
                waiting.push_back(setting);
    }
    Apply.configReplaced = 0;
    Apply.fireChanged = 0;
    Link.FireFlag = 0;
    SleepChanged = PowerDownChanged = TrackingChanged = LiftOffChanged = 0;
}

void CMousePage::MakeOutOfStep(int profile) {
    if (profile < 0 || profile >= kMouseStamps) return;
    std::uint16_t stamp = RandomProfileStamp();
    while (stamp == Model.ProfileStamps[profile]) stamp = RandomProfileStamp();
    StoreProfileStamp(Model, DevicePath, profile, stamp);
}

bool CMousePage::StartNextApply() {
    if (m_appliesStopped || m_applyRunning) return false;
    // The run goes to the mouse whose page this is, by that mouse's link, to its end.
    std::shared_ptr<DeviceLink> device = Device;
    if (!device) return false;
    const int profile = CurrentProfile;
    // Single settings of another profile, and those a full apply of this one covers, make
    // their profile out of step instead. A full apply of every profile sends only the
    // buttons: the settings of this one wait for it and go afterwards.
    const bool covered = m_pending.full && !m_pending.allProfiles;
    for (auto it = m_pending.singles.begin(); it != m_pending.singles.end();) {
        if (it->first != profile || covered) {
            MakeOutOfStep(it->first);
            it = m_pending.singles.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pending.Empty()) return false;

    auto run = std::make_shared<ApplyRun>();
    MouseApplyState& s = run->state;
    s = Apply;
    run->link = Link;
    Apply.silent = 0;
    Apply.adoptDeviceProfile = 0;
    if (m_pending.full) {
        s.applyMode = 1;
        s.pendingType = PendingKind & 0x7F;
        s.profileSwitch = std::exchange(m_pending.profileSwitch, 0);
        s.configReplaced = std::exchange(m_pending.configReplaced, 0);
        s.allProfiles = std::exchange(m_pending.allProfiles, 0);
        m_pending.full = 0;
    } else {
        auto it = m_pending.singles.find(profile);
        const SingleSetting setting = it->second.front();
        it->second.erase(it->second.begin());
        if (it->second.empty()) m_pending.singles.erase(it);
        const bool key = setting.type == kMouseSetKey;
        const bool values = setting.type == kMouseSetValues;
        s.applyMode = 0;
        s.pendingType = setting.type;
        s.fireChanged = key && setting.detail == kFireButtons ? 1 : 0;
        s.selectedButton = key && !s.fireChanged ? setting.detail : SelectedButton;
        s.pendingSleep = values && setting.detail == 3;
        s.pendingPowerDown = values && setting.detail == 4;
        s.pendingTracking = values && setting.detail == 5;
        s.pendingLiftOff = values && setting.detail == 6;
        s.profileSwitch = s.configReplaced = s.allProfiles = 0;
        run->link.FireFlag = s.fireChanged;
    }
    s.currentProfile = profile;
    s.currentLedMode = CurrentLedMode;
    s.connectionKind = ConnectionKind ? *ConnectionKind : 2;
    s.timerArmed = 0;
    m_switchRunning = s.profileSwitch;
    run->config = Model;
    run->deviceFolder = DevicePath;
    if (MacroStore) {
        run->store.groups = MacroStore->groups;
        run->hasStore = true;
    }
    // The builder reads macros from the run's own library only.
    run->link.MacroGroups = run->hasStore ? &run->store.groups : nullptr;
    run->profile = profile;

    if (Hwnd) ::KillTimer(Hwnd, 2);
    TimerArmed = 0;
    Busy = 1;
    m_applyRunning = 1;
    if (m_worker.joinable()) m_worker.join();
    MouseApplyHooks hooks = UiHooks(run);
    // The thread touches nothing but the run, the hooks and the steps, which only post.
    m_worker = std::thread([this, run, device, hooks = std::move(hooks), steps = m_uiSteps] {
        RunMouseApply(run->state, run->config, run->link, *device,
                      run->hasStore ? &run->store : nullptr, run->deviceFolder, hooks);
        steps->Post(steps, [this, run] { FinishApply(run); });
    });
    return true;
}

MouseApplyHooks CMousePage::UiHooks(const std::shared_ptr<ApplyRun>& run) {
    auto post = [steps = m_uiSteps](std::function<void()> fn) {
        steps->Post(steps, std::move(fn));
    };
    MouseApplyHooks h;
    h.ShowApplyProgress = [this, post](int full, int shown) {
        post([this, full, shown] { ShowApplyProgress(full, shown); });
    };
    h.SelectProfile = [this, post, run](int p) {
        post([this, run, p] {
            if (!SameDevice(*run)) return;
            run->profile = CMouseConfig::ClampProfile(p);
            SelectProfile(p);
        });
    };
    h.SelectLedMode = [this, post, run](int m) { post([this, run, m] { AdoptLedMode(*run, m); }); };
    h.SelectDpiStage = [this, post, run](int st) {
        post([this, run, st] { AdoptDpiStage(*run, st); });
    };
    h.SelectReportRate = [this, post, run](int o) {
        post([this, run, o] { AdoptReportRate(*run, o); });
    };
    h.SaveAndNotify = [this, post] { post([this] { SaveAndNotify(); }); };
    h.SaveConfig = [this, post] {
        post([this] {
            Model.SaveConfigFile(ConfigPath());
            SaveChipResetDpi();
        });
    };
    h.StampStored = [this, post, run](int p, std::uint16_t stamp) {
        post([this, run, p, stamp] {
            if (SameDevice(*run) && p >= 0 && p < kMouseStamps) Model.ProfileStamps[p] = stamp;
        });
    };
    // The list shows the model's mode: a mode chosen meanwhile is newer than the run's.
    h.ShowLedModeItem = [this, post](int) {
        post([this] {
            const int wasGuard = LedListGuard;
            LedListGuard = 1;
            if (auto* list = dynamic_cast<CListUI*>(Find(L"btn_MouseLed_LedMode")))
                list->SelectItem(Model.SelectedLedMode(CurrentProfile), false, false);
            LedListGuard = wasGuard;
        });
    };
    h.ArmLinkTimer = [this, post] {
        post([this] {
            TimerArmed = 1;
            if (Hwnd) ::SetTimer(Hwnd, 2, 20000);
        });
    };
    return h;
}

bool CMousePage::SameDevice(const ApplyRun& run) const {
    return run.deviceFolder == DevicePath;
}

// What the mouse held when the run read it back. A change of the same kind made on the page
// meanwhile, or an import or reset, is newer: it stays, and its apply sends it.
void CMousePage::AdoptLedMode(ApplyRun& run, int mode) {
    if (!SameDevice(run) || mode < 0 || mode >= kMouseLedModes) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetLighting)) return;
    if (run.profile == CurrentProfile)
        SelectLedMode(mode);
    else
        Model.LedMode(run.profile, 0).curselmode = mode;
}

void CMousePage::AdoptDpiStage(ApplyRun& run, int stage) {
    if (!SameDevice(run) || stage < 0 || stage >= kMouseDpiStages) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetDpi)) return;
    Model.Profile(run.profile).cruseldpi = stage;
    if (run.profile == CurrentProfile) SelectDpiStage(stage);
}

void CMousePage::AdoptReportRate(ApplyRun& run, int option) {
    if (!SameDevice(run)) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetRate)) return;
    if (run.profile == CurrentProfile)
        SelectReportRate(option);
    else
        Model.Profile(run.profile).rateusbvalue = option;
}

// The run's last step. What waited for it starts now, else the page is idle again.
void CMousePage::FinishApply(const std::shared_ptr<ApplyRun>&) {
    m_applyRunning = 0;
    m_switchRunning = 0;
    Busy = 0;
    ProfileSwitchPending = m_pending.profileSwitch;
    PublishReaderSnapshot();
    StartNextApply();
}

void CMousePage::WaitForApply() {
    if (m_worker.joinable()) m_worker.join();
}

void CMousePage::StopApplies() {
    m_appliesStopped = 1;
    m_pending = PendingApplies{};
    m_uiSteps->Close();
    WaitForApply();
}

void CMousePage::ShowApplyProgress(int full, int shown) {
    auto show = [this](const wchar_t* name, bool v) {
        if (auto* c = Find(name)) c->SetVisible(v);
    };
    if (!shown) {
        for (const wchar_t* name : {L"gif_vertical", L"apply_progress", L"ring", L"text_apply",
                                    L"tranWnd"})
            show(name, false);
        return;
    }
    show(L"gif_vertical", true);
    show(L"apply_progress", !full);
    if (!Find(L"ring")) return;
    if (full) {
        if (auto* c = Find(L"tranWnd_setting"); c && c->IsVisible()) c->SetVisible(false);
        show(L"tranWnd", true);
        show(L"ring", true);
        show(L"text_apply", true);
    } else {
        show(L"ring", false);
        show(L"text_apply", false);
    }
}

#include "mouse/page/MousePage.h"

#include <algorithm>
#include <filesystem>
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
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/StringHelpers.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIlib.h"
#include "ui/ControlAttributes.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/Notice.h"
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

CMousePage::CMousePage() {
    m_keyCtrl.OnApplied([this] { OnButtonFunctionApplied(); });
    m_keyCtrl.OnClosed([this] { CloseKeyPopup(); });
}

CMousePage::~CMousePage() {
    StopApplies();
    delete m_moreMenu;
    if (m_dpiPop) {
        if (::IsWindow(m_dpiPop->GetHWND())) ::DestroyWindow(m_dpiPop->GetHWND());
        delete m_dpiPop;
    }
}

void CMousePage::Attach(const MousePageSetup& setup) {
    m_hwnd = setup.hwnd;
    m_pm = setup.pm;
    m_connectionKind = setup.connectionKind;
    m_host = setup.host;
}

void CMousePage::ShowDevice(const CDuiString& devicePath, const CDuiString& name) {
    m_devicePath = devicePath;
    m_deviceName = name;
}

void CMousePage::LinkDevice(std::shared_ptr<DeviceLink> device) {
    m_device = std::move(device);
}

void CMousePage::ClearTexts() {
    m_texts.clear();
}

void CMousePage::TellMacroLibraryChanged() {
    if (m_host) m_host->MacroLibraryChanged();
}

void CMousePage::BeginColourEdit(const CDuiString& control) {
    m_editedColourControl = control;
}

void CMousePage::EditModel(const std::function<void(CMouseConfig&)>& edit) {
    edit(m_model);
    m_configLoaded = 1;
    PublishReaderSnapshot();
}

// ---- The shell's link query and link timer

bool CMousePage::BeginLinkQuery() {
    int expected = 0;
    return m_busy.compare_exchange_strong(expected, 1);
}

void CMousePage::TakeLinkStatus(const CMouseConfig& feature,
                                const std::array<std::uint16_t, kMouseStamps>& stampsAsked) {
    const int chipIndex = feature.ChipIndex;
    m_chipChanged = m_lastChipIndex != chipIndex ? 1 : 0;
    m_lastChipIndex = chipIndex;
    const auto stamps = m_model.ProfileStamps;
    m_model.TakeDeviceFeature(feature);
    if (stamps != stampsAsked) m_model.ProfileStamps = stamps;
}

void CMousePage::EndLinkQuery() {
    // An apply that the query started holds the flag until it ends.
    m_busy = m_applyRunning ? 1 : 0;
}

void CMousePage::KeepLinkTimer() {
    if (m_timerArmed || m_linkQuestionOut) return;
    if (m_hwnd) ::SetTimer(m_hwnd, kLinkTimer, kLinkTimerMs);
    m_timerArmed = 1;
}

void CMousePage::StopLinkTimer() {
    if (m_hwnd) ::KillTimer(m_hwnd, kLinkTimer);
    m_timerArmed = 0;
}

void CMousePage::SetLinkQuestionOut(bool out) {
    m_linkQuestionOut = out ? 1 : 0;
    if (out) StopLinkTimer();
}

CControlUI* CMousePage::Find(const CDuiString& name) const {
    return m_pm ? m_pm->FindControl(name) : nullptr;
}

void CMousePage::SetLabel(const CDuiString& name, const CDuiString& text) {
    if (auto* c = Find(name)) c->SetText(text.GetData());
}

void CMousePage::PublishReaderSnapshot() {
    // Until the page holds a mouse or its key maps the readers take the device's own button
    // functions: an empty table would hide every button, the DPI button among them.
    if (m_devicePath.IsEmpty() && m_model.KeyMaps.empty()) return;
    m_snapshot.Publish(MakeMouseReaderSnapshot(m_model, m_currentProfile, m_configLoaded != 0));
}

CDuiString CMousePage::SettingsFile() const {
    return Utf8ToDui(userfiles::SettingsFile());
}

CDuiString CMousePage::GetText(const CDuiString& id) const {
    return TextOrId(m_texts, id);
}

// ---- Position files

std::vector<CDuiString> CMousePage::LoadPositionFiles(const CDuiString& positionFolder) {
    m_placedControls.clear();
    m_popupControls.clear();
    auto apply = [this](const CDuiString& path, bool popup) {
        bool opened = false;
        const nlohmann::json doc = ReadLayoutFile(DuiToUtf8(path), &opened);
        if (!opened) {
            TALQ_LOG(LogCat::Files, "mouse page: no position file " << DuiToUtf8(path));
            if (m_hwnd)
                ShowMessageBoxModal(m_hwnd, LanguageText(kMouseMsgTitle),
                                    LanguageText(kMouseMsgNoLayout), 0, LanguageText(kMouseMsgOk),
                                    CDuiString());
            return;
        }
        if (!m_pm) return;
        LayoutContainer container;
        ParseLayout(container, doc);
        ApplyLayoutContainer(container, m_pm);
        const std::vector<CDuiString> names = CollectLayoutControlNames(container);
        m_placedControls.insert(m_placedControls.end(), names.begin(), names.end());
        if (popup) m_popupControls = names;
    };
    for (const wchar_t* file : kPositionFiles) apply(positionFolder + file, false);
    // The skin folder is the position folder's grandparent (".../MouseVorn/<device>").
    CDuiString skin = positionFolder;
    const int cut = skin.Find(L"/MouseVorn/");
    if (cut >= 0) skin = skin.Left(cut);
    apply(skin + L"/MouseVorn/MouseKeySel.json", true);

    m_buttonImages.clear();
    for (int n = 0; n < kMouseButtons; ++n) {
        auto* mark = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Mark", n)));
        m_buttonImages.push_back(mark ? mark->GetSelectedImage() : CDuiString());
    }
    if (auto* b = dynamic_cast<COptionUI*>(Find(L"btn_MouseKey_Click0")))
        m_highlightColour = b->GetSelectedTextColor();
    m_selectedButton = 0;
    m_buttonClicked = 0;
    return m_placedControls;
}

// ---- Loading and saving

void CMousePage::LoadConfig(CMacroStore* store) {
    if (store) m_macroStore = store;
    const OwnUpdate own(m_ownUpdate);
    // The chip the mouse named last; the window never waits for the mouse here. The shell
    // asks the mouse for its chip with the load (message 2034), from the link's own thread, and
    // the answer brings the chip's feature values and gear table (TakeLinkStatus).
    const int chip = m_lastChipIndex >= 0 ? m_lastChipIndex : 0;
    m_chipChanged = chip != m_lastChipIndex ? 1 : 0;
    m_lastChipIndex = chip;
    m_model.ChipIndex = chip;
    m_model.LoadDeviceFeature(m_devicePath);
    m_apply.repeatCount = m_model.WriteTimes;
    m_link.RepeatCount = m_model.WriteTimes;

    // The function lists of the skin name every function the buttons may hold.
    for (int tab = 0; tab < 7; ++tab) {
        auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(tab)));
        if (!list) continue;
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* item = list->GetItemAt(i);
            if (item) AddMouseKeyName(m_model, item->GetName(), item->GetText());
        }
    }
    if (m_model.KeyMaps.empty()) m_model.KeyMaps.assign(kMouseKeyMaps, CMouseConfig::MakeKeyTemplate());
    m_model.LoadConfigFile(m_devicePath);
    m_model.ResolveKeyNames();
    ResolveMacroBindings(m_macroStore);
    LoadMouseSettings(m_model, SettingsFile());
    m_ledModeVisibilityTable = LoadLedModeTable(m_devicePath);

    m_currentProfile = CMouseConfig::ClampProfile(m_model.curporfile);
    m_apply.currentProfile = m_currentProfile;
    m_profileListGuard = 1;
    SelectItemQuietly(Find(L"btn_Mouse_SelProfile"), m_currentProfile);
    m_profileListGuard = 0;
    // The buttons and markers the mouse has; the others are hidden.
    const int buttons = m_model.KeyNum > 0 ? std::min(m_model.KeyNum, kMouseButtons) : kMouseButtons;
    for (int n = 0; n < kMouseButtons; ++n) {
        if (auto* row = Find(Nth(L"hor_MouseKeyRow", n))) row->SetVisible(n < buttons);
        if (auto* mark = Find(Nth(L"btn_MouseKey_Mark", n))) mark->SetVisible(n < buttons);
    }
    if (auto* sys = Find(L"btn_MouseAdv_Sysproperties"))
        sys->SetVisible(FindMouseSettingsProgram().Found());
    m_configLoaded = 1;
    ShowLedModes();
    ShowKeyTexts();
    RefreshDpiPanel();
    RefreshLedPanel();
    DisableStagesBeyondDevice(m_model, m_currentProfile);

    bool noStamps = true;
    for (std::uint16_t s : m_model.ProfileStamps) noStamps = noStamps && s == 0;
    if (noStamps) RenewAllProfileStamps(m_model, m_devicePath);
    if (auto* ind = DpiIndicator()) ind->SetDpiSliderMax(m_model.DPI_GEAR_NUM);
    PublishReaderSnapshot();
}

void CMousePage::SaveConfigFile() {
    m_configUnsaved = !m_model.SaveConfigFile(ConfigPath());
    if (m_configUnsaved) ShowChangeNotSaved(m_hwnd, ConfigPath());
}

void CMousePage::SaveAndNotify() {
    SaveConfigFile();
    SaveChipResetDpi();
    // The library is saved only when the buttons' macro bindings changed.
    if (UpdateMacroBindKeys()) {
        m_macroStore->RebuildMacroJson();
        TellMacroLibraryChanged();
    }
    // The settings window writes these values at each change, also those it does not send
    // while the keyboard is busy: the page takes the file's, never writes older ones over them.
    LoadMouseSettings(m_model, SettingsFile());
}

void CMousePage::SaveChipResetDpi() {
    ::SaveChipResetDpi(m_model, m_devicePath);
}

void CMousePage::ResolveMacroBindings(CMacroStore* store) {
    if (store) m_macroStore = store;
    if (m_macroStore) ResolveMouseMacroBindings(m_model, m_macroStore->groups);
}

bool CMousePage::UpdateMacroBindKeys() {
    return m_macroStore && UpdateMouseMacroBindKeys(m_model, m_macroStore->groups, m_deviceName);
}

// ---- Buttons

void CMousePage::ShowKeyTexts() {
    if (m_model.KeyMaps.empty()) return;
    const auto& keys = m_model.KeyMaps[m_currentProfile % m_model.KeyMaps.size()];
    for (const auto& [name, rec] : keys) SetLabel(name, rec.Text);
}

void CMousePage::OpenKeyPopup(CControlUI*, const CDuiString& name) {
    const CDuiString button = MouseButtonControlFor(name);
    if (auto* c = Find(L"ver_mousekeysel")) c->SetVisible(true);
    if (auto* c = Find(L"ver_mousehid")) c->SetVisible(false);
    const int n = MouseButtonNumber(button);
    m_selectedButton = n < 0 ? 0 : n;
    m_buttonClicked = 1;
    CControlUI* clicked = Find(Nth(L"btn_MouseKey_Click", m_selectedButton));
    ShowKeyMarkers(CDuiString());
    CDuiString texts[4] = {LanguageText(kMouseMsgTitle), LanguageText(kMouseMsgLastLeft),
                           LanguageText(kMouseMsgOk), LanguageText(kMouseMsgCancel)};
    m_keyCtrl.Open(clicked ? clicked : Find(button), &m_model,
                 m_macroStore ? &m_macroStore->groups : nullptr, m_hwnd, m_pm, m_currentProfile, texts);
}

void CMousePage::ShowLanguage() {
    if (!m_configLoaded) return;
    for (int tab = 0; tab < 7; ++tab) {
        auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(tab)));
        if (!list) continue;
        for (int i = 0; i < list->GetCount(); ++i)
            if (CControlUI* item = list->GetItemAt(i))
                AddMouseKeyName(m_model, item->GetName(), item->GetText());
    }
    for (MouseKeyMap& keys : m_model.KeyMaps)
        for (auto& [name, rec] : keys)
            if (rec.Code < kMouseCodeMacro) rec.Text = m_model.GetKeyDisplayName(rec.Code);
    ResolveMacroBindings(m_macroStore);
    ShowKeyTexts();
}

void CMousePage::RefreshButtonPanel() {
    auto* panel = Find(L"ver_mousekeysel");
    if (!m_buttonClicked || !panel || !panel->IsVisible()) return;
    OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", m_selectedButton));
}

void CMousePage::CloseKeyPopup() {
    auto* sel = Find(L"ver_mousekeysel");
    if (!sel || !sel->IsVisible()) return;
    sel->SetVisible(false);
    if (auto* hid = Find(L"ver_mousehid")) hid->SetVisible(true);
    m_buttonClicked = 0;
    ShowKeyMarkers(CDuiString());
}

void CMousePage::ShowKeyMarkers(const CDuiString& name) {
    auto* panel = Find(L"ver_mousekeysel");
    const bool open = panel && panel->IsVisible() && m_buttonClicked;
    for (int n = 0; n < kMouseButtons; ++n) {
        auto* mark = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Mark", n)));
        if (mark && mark->IsVisible()) {
            const bool current = open && n == m_selectedButton;
            mark->Selected(current, false);
        }
        auto* button = dynamic_cast<COptionUI*>(Find(Nth(L"btn_MouseKey_Click", n)));
        if (button && button->IsVisible()) {
            const bool current = open && n == m_selectedButton;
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
    return ::DpiGearText(m_model, gear);
}

int CMousePage::GearForText(const CDuiString& text) const {
    return ::GearForText(m_model, text);
}

void CMousePage::UpdateStageLabel(int stage) {
    if (stage < 0 || stage >= kMouseDpiStages) return;
    auto* opt = dynamic_cast<COptionUI*>(Find(Nth(L"chk_MouseAdv_SelDPI", stage)));
    if (!opt) return;
    opt->SetText(DpiGearText(m_model.Profile(m_currentProfile).stages[stage].gear).GetData());
    opt->SetSelectedTextColor(opt->GetSelectedTextColor());
}

void CMousePage::ShowGearText() {
    const MouseAdvProfile& prof = m_model.Profile(m_currentProfile);
    const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    SetLabel(L"CurrentDpiEditor", DpiGearText(prof.stages[stage].gear));
}

void CMousePage::RefreshDpiPanel() {
    if (m_resetDpi) {
        LoadChipResetDpi(m_model, m_devicePath, L"profile_reset");
        SaveChipResetDpi();
        m_resetDpi = 0;
    } else if (m_chipChanged) {
        LoadChipResetDpi(m_model, m_devicePath, L"profile");
        m_chipChanged = 0;
    }
    ClampStageGears(m_model);
    MouseAdvProfile& prof = m_model.Profile(m_currentProfile);
    for (int k = 0; k < kMouseDpiStages; ++k) {
        const DpiStage& st = prof.stages[k];
        if (auto* chk = dynamic_cast<COptionUI*>(Find(Nth(L"chk_MouseAdv_PDIEn", k))))
            chk->Selected(st.enabled != 0, false);
        m_helper.SetDpiLevelEnabled(m_pm, k, st.enabled != 0);
        if (auto* c = Find(Nth(L"btn_MouseAdv_Color", k))) {
            c->SetBkColor(st.colour);
            c->SetText(L"");
        }
        UpdateStageLabel(k);
    }
    prof.cruseldpi = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    m_optionGuard = 1;
    SelectOptionByIndex(m_pm, L"MouseDPIOption", prof.cruseldpi);
    m_optionGuard = 0;
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider"))) {
        slider->SetMinValue(1);
        slider->SetMaxValue(std::max(1, m_model.DPI_GEAR_NUM));
        slider->SetValue(prof.stages[prof.cruseldpi].gear);
    }
    const CDuiString label = DpiGearText(prof.stages[prof.cruseldpi].gear);
    SetLabel(L"CurrentDpiEditor", label);
    SetLabel(L"lab_MouseAdv_DpiSliderValue", label);
    SetLabel(L"lab_MouseAdv_DpiSliderMin", m_model.DPI_GEAR_NUM < 1 ? CDuiString(L"Null")
                                                                  : DpiGearText(1));
    SetLabel(L"lab_MouseAdv_DpiSliderMax", CDuiString(L"/ ") + DpiGearText(m_model.DPI_GEAR_NUM));
    // The indicator's slider spans the same gears (a load or another sensor chip changes them).
    if (m_dpiPop) m_dpiPop->SetDpiSliderMax(m_model.DPI_GEAR_NUM);

    m_optionGuard = 1;
    SelectOptionByIndex(m_pm, L"MouseUsbRate", prof.rateusbvalue);
    m_optionGuard = 0;
    if (auto* fire = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_FireCtrl")))
        fire->SetValue(prof.firevalue);
    SetLabel(L"lab_MouseAdv_FireValue", Number(prof.firevalue));
    PublishReaderSnapshot();
}

void CMousePage::SelectDpiStage(int stage) {
    const OwnUpdate own(m_ownUpdate);
    RefreshDpiPanel();
    if (stage >= 0 && stage < kMouseDpiStages) {
        m_optionGuard = 1;
        SelectOptionByIndex(m_pm, L"MouseDPIOption", stage);
        m_optionGuard = 0;
        m_model.Profile(m_currentProfile).cruseldpi = stage;
        for (int k = 0; k < kMouseDpiStages; ++k) UpdateStageLabel(k);
        ShowGearText();
        const DpiStage& st = m_model.Profile(m_currentProfile).stages[stage];
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(st.gear));
        if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
            slider->SetValue(st.gear);
    }
}

void CMousePage::TakeDeviceDpiStage(int stage) {
    if (stage < 0 || stage >= kMouseDpiStages) return;
    const bool changed = m_model.Profile(m_currentProfile).cruseldpi != stage;
    SelectDpiStage(stage);
    if (changed && m_configLoaded) SaveConfigFile();
}

void CMousePage::OnDpiStageEnableClick(const CDuiString& name) {
    const int b = LastDigit(name);
    auto* chk = dynamic_cast<COptionUI*>(Find(name));
    if (b < 0 || !chk) return;
    // The click comes before the box toggles: its state is still the old one.
    const StageToggle t = ToggleDpiStage(m_model, m_currentProfile, b, chk->IsSelected());
    if (!t.changed) {
        chk->Selected(false, false);  // the pending toggle leaves it checked
        return;
    }
    {
        const OwnUpdate own(m_ownUpdate);
        if (t.newCurrent >= 0) {
            m_optionGuard = 1;
            SelectOptionByIndex(m_pm, L"MouseDPIOption", t.newCurrent);
            m_optionGuard = 0;
            m_model.Profile(m_currentProfile).cruseldpi = t.newCurrent;
            ShowGearText();
            // The slider and the selected stage's value follow the stage now selected.
            const int gear = m_model.Profile(m_currentProfile).stages[t.newCurrent].gear;
            SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(gear));
            if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
                slider->SetValue(gear);
        }
        m_helper.SetDpiLevelEnabled(m_pm, b, t.enabled != 0);
    }
    PublishReaderSnapshot();
    AskForApply(kMouseSetDpi);
}

void CMousePage::CommitDpiEditor(CControlUI* editor) {
    if (!editor) return;
    CDuiString text = editor->GetText();
    text.Replace(L"\t", L"");
    text = TrimSpaces(text);
    MouseAdvProfile& prof = m_model.Profile(m_currentProfile);
    const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
    const int before = prof.stages[stage].gear;
    // A gear's own label, or a number (leading digits, maybe signed) taken to the nearest
    // gear; any other text leaves the stage as it was, and the user is told.
    const std::wstring& typed = text.str();
    const std::size_t digit = !typed.empty() && (typed[0] == L'-' || typed[0] == L'+') ? 1 : 0;
    const bool number = digit < typed.size() && typed[digit] >= L'0' && typed[digit] <= L'9';
    const bool label = std::any_of(m_model.GearTable.labels.begin(),
                                   m_model.GearTable.labels.end(),
                                   [&](const auto& g) { return g.second == text; });
    const int gear = number || label ? GearForText(text) : -1;
    if (!number && !label && text != DpiGearText(before))
        ShowNotice(m_pm, LanguageText(L"DpiNotANumber"));
    // Without a gear table the stage keeps its gear.
    if (gear >= 1) prof.stages[stage].gear = gear;
    const int shown = prof.stages[stage].gear;
    if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
        slider->SetValue(shown);
    editor->SetText(DpiGearText(shown).GetData());
    UpdateStageLabel(stage);
    SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(shown));
    // The same gear again (Enter, then the focus leaving) is no change.
    if (shown != before) AskForApply(kMouseSetDpi);
}

// ---- Lighting

void CMousePage::ShowLedModes() {
    for (int i = 0; i < kMouseLedModes; ++i) {
        auto it = m_ledModeVisibilityTable.find(i);
        if (it == m_ledModeVisibilityTable.end() || it->second.empty()) {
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
    m_currentLedMode = m_model.SelectedLedMode(m_currentProfile);
    m_apply.currentLedMode = m_currentLedMode;
    if (auto* list = Find(L"btn_MouseLed_LedMode")) list->NeedUpdate();
}

void CMousePage::RefreshLedPanel() {
    const int wasGuard = m_ledListGuard;
    m_ledListGuard = 1;
    m_currentLedMode = m_model.SelectedLedMode(m_currentProfile);
    const MouseLedMode& mode = m_model.LedMode(m_currentProfile, m_currentLedMode);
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
        list->SelectItem(m_currentLedMode, false, false);
    m_optionGuard = 1;
    SelectOptionByIndex(m_pm, L"MouseDirect", mode.directionsel);
    m_optionGuard = 0;
    m_helper.LedModeVisibilityTable = m_ledModeVisibilityTable;
    m_helper.ApplyLedModeVisibility(m_pm, m_currentLedMode);
    ShowLedPreviewColour();
    m_ledListGuard = wasGuard;
}

// The lighting preview shows the mode in the first colour the user chose for it; a mode
// without colours to choose keeps the animation's own.
void CMousePage::ShowLedPreviewColour() {
    DWORD tint = 0;
    const CControlUI* title = Find(L"label_MouseLed_ColText");
    if (title && title->IsVisible()) {
        const MouseLedMode& mode = m_model.LedMode(m_currentProfile, m_currentLedMode);
        for (int c = 0; c < kMouseLedColours && !tint; ++c) {
            const CControlUI* swatch = Find(Nth(L"btn_MouseLed_ColVal", c));
            if (swatch && swatch->IsVisible() && mode.colours[c].enabled)
                tint = mode.colours[c].colour | 0xFF000000u;
        }
    }
    for (const wchar_t* name : {L"gif_key", L"gif_light"})
        if (auto* gif = dynamic_cast<CGifAnimUI*>(Find(name))) gif->SetTintColor(tint);
}

void CMousePage::SelectLedMode(int mode) {
    if (mode < 0 || mode >= kMouseLedModes) return;
    const OwnUpdate own(m_ownUpdate);
    m_currentLedMode = mode;
    m_model.LedMode(m_currentProfile, 0).curselmode = mode;
    RefreshLedPanel();
}

void CMousePage::SelectReportRate(int option) {
    const OwnUpdate own(m_ownUpdate);
    m_model.Profile(m_currentProfile).rateusbvalue = option;
    m_optionGuard = 1;
    SelectOptionByIndex(m_pm, L"MouseUsbRate", option);
    m_optionGuard = 0;
}

void CMousePage::SelectProfile(int profile) {
    const OwnUpdate own(m_ownUpdate);
    m_currentProfile = CMouseConfig::ClampProfile(profile);
    m_model.curporfile = m_currentProfile;
    m_apply.currentProfile = m_currentProfile;
    if (CControlUI* list = Find(L"btn_Mouse_SelProfile")) {
        m_profileListGuard = 1;
        SelectItemQuietly(list, m_currentProfile);
        m_profileListGuard = 0;
        ShowKeyTexts();
        ShowLedModes();
        RefreshDpiPanel();
        RefreshLedPanel();
        RefreshButtonPanel();
    }
    PublishReaderSnapshot();
}

// ---- The DPI indicator

void CMousePage::ShowDpiIndicator(int stage) {
    ShowDpiIndicator(m_model, m_currentProfile, stage, m_deviceName);
}

void CMousePage::ShowDpiIndicator(const CMouseConfig& model, int profile, int stage,
                                  const CDuiString& deviceName) {
    if (stage < 0 || stage >= kMouseDpiStages) return;
    profile = CMouseConfig::ClampProfile(profile);
    // Read at every change: the settings window writes the file.
    if (IniReadInt(DuiToUtf8(SettingsFile()), "Set", "DpiPopEn") == 0) return;
    if (!m_dpiPop) {
        m_dpiPop = new CDpiPopWnd;
        // No task-bar entry, and it never takes the focus from the program the user types in.
        m_dpiPop->Create(nullptr, L"DpiPop", WS_POPUP,
                         WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0, 0, 0, 0);
        m_dpiPop->ShowWindow(false, false);
    }
    m_dpiPop->SetDpiSliderMax(model.DPI_GEAR_NUM);
    const MouseAdvProfile& prof = model.Profile(profile);
    DpiPopRecord r;
    r.stage = stage + 1;
    r.gear = prof.stages[stage].gear;
    r.gearLabel = ::DpiGearText(model, r.gear);
    r.deviceName = deviceName;
    m_dpiPop->SetTexts(LanguageText(L"DpiCurrentPosition"),
                       LanguageText(Nth(L"MouseProfile", profile + 1).GetData()));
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
    if (type == DUI_MSGTYPE_SELECTCHANGED && m_optionGuard) return;
    // The shell builds these from messages; they name no control.
    if (type == L"popcolor_ok") {
        OnPopupResult(msg);
        return;
    }
    if (type == L"MyMenuClick") {
        OnMenuCommand(CDuiString(reinterpret_cast<LPCTSTR>(msg.wParam)));
        return;
    }
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (std::find(m_popupControls.begin(), m_popupControls.end(), name) != m_popupControls.end() ||
        InsidePanel(msg.pSender, L"ver_mousekeysel")) {
        m_keyCtrl.Notify(msg);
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
        if (!m_optionGuard) {
            CommitDpiEditor(msg.pSender);
            if (type == DUI_MSGTYPE_RETURN)
                if (auto* t = Find(L"btn_Macro_Temp")) t->SetFocus();
        }
        m_optionGuard = 0;
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        OnOptionGroupChanged(msg);
    } else if (type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) {
        OnSliderChanged(msg);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (!m_profileListGuard) OnSelectChanged(msg);
    }
}

void CMousePage::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    if (name == L"lab_Mouse" || name == L"btn_Mouse_TempButn" ||
        name == L"Chk_MouseLed_SymnetryVal") {
        return;
    }
    if (name == L"btn_Mouse_Apply") {
        // Every change went to the mouse when it was made; Apply saves, and sends again only
        // the last change the mouse did not take then.
        SaveAndNotify();
        m_link.LoadMouseKeyTables(m_model, m_macroStore);
        if (const int kind = std::exchange(m_unsentKind, 0)) {
            if (RequestApply(kind, m_currentProfile)) {
                if (auto* c = Find(L"apply_progress")) c->SetVisible(true);
            } else {
                m_unsentKind = kind;
            }
        }
    } else if (Contains(name, L"btn_MouseKey_Click") || Contains(name, L"btn_MouseKey_Mark")) {
        OpenKeyPopup(msg.pSender, name);
    } else if (Contains(name, L"chk_MouseAdv_PDIEn")) {
        OnDpiStageEnableClick(name);
    } else if (Contains(name, L"chk_MouseLed_ColEn")) {
        if (!m_ledListGuard) OnColourEnableClick(name);
    } else if (Contains(name, L"btn_MouseAdv_Color") || Contains(name, L"btn_MouseLed_ColVal")) {
        OpenColourPicker(msg.pSender);
    } else if (name == L"btn_MouseAdv_Sysproperties") {
        OpenSystemMouseSettings();
    } else if (name == L"btn_Mouse_More") {
        if (m_allProfiles) return;
        if (m_moreMenu) {
            delete m_moreMenu;
            m_moreMenu = nullptr;
        }
        const RECT rc = msg.pSender->GetPos();
        POINT pt{rc.left, rc.top};
        ::ClientToScreen(m_hwnd, &pt);
        // Opens above the button.
        m_moreMenu = CMenuWnd::CreateMenu(nullptr, L"mouse_exmenu.xml", pt, m_pm, nullptr,
                                        eMenuAlignment_Left | eMenuAlignment_Bottom);
    }
}

void CMousePage::OnSelectChanged(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    int index = static_cast<int>(msg.wParam);
    if (auto* list = dynamic_cast<CListUI*>(msg.pSender)) index = list->GetCurSel();
    if (auto* combo = dynamic_cast<CComboUI*>(msg.pSender)) index = combo->GetCurSel();
    if (name == L"btn_Mouse_SelProfile") {
        if (index < 0 || index >= kMouseProfiles || index == m_currentProfile) return;
        m_currentProfile = index;
        m_model.curporfile = index;
        m_profileSwitchPending = 1;
        m_switchAsked = 1;
        ShowKeyTexts();
        if (m_buttonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", m_selectedButton));
        ShowLedModes();
        RefreshDpiPanel();
        RefreshLedPanel();
        PublishReaderSnapshot();
        AskForApply(0x82);
    } else if (name == L"btn_MouseLed_LedMode" && !m_ledListGuard) {
        if (index < 0 || index >= kMouseLedModes) return;
        m_model.LedMode(m_currentProfile, 0).curselmode = index;
        m_currentLedMode = index;
        RefreshLedPanel();
        AskForApply(kMouseSetLighting);
    }
}

void CMousePage::OnOptionGroupChanged(TNotifyUI& msg) {
    auto* opt = dynamic_cast<COptionUI*>(msg.pSender);
    if (!opt || !opt->IsSelected()) return;
    const CDuiString group = opt->GetGroup();
    const int index = GetSelectedOptionIndex(m_pm, group);
    MouseAdvProfile& prof = m_model.Profile(m_currentProfile);
    if (group == L"MouseDPIOption") {
        if (index < 0) return;
        prof.cruseldpi = index;
        ShowGearText();
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(prof.stages[index].gear));
        if (auto* slider = dynamic_cast<CSliderUI*>(Find(L"btn_MouseAdv_DpiSlider")))
            slider->SetValue(prof.stages[index].gear);
        AskForApply(kMouseSetDpi);
    } else if (group == L"MouseUsbRate") {
        prof.rateusbvalue = index;
        AskForApply(kMouseSetRate);
    } else if (group == L"MouseDirect") {
        if (m_ledListGuard) return;
        m_model.LedMode(m_currentProfile, m_currentLedMode).directionsel = index;
        AskForApply(kMouseSetLighting);
    } else if (group == L"navigation_bar2") {
        CloseKeyPopup();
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
    MouseAdvProfile& prof = m_model.Profile(m_currentProfile);
    if (name == L"btn_MouseAdv_DpiSlider") {
        if (slider->GetValue() == 0) slider->SetValue(1);
        const int stage = std::clamp(prof.cruseldpi, 0, kMouseDpiStages - 1);
        prof.stages[stage].gear = slider->GetValue();
        SetLabel(L"lab_MouseAdv_DpiSliderValue", DpiGearText(slider->GetValue()));
        UpdateStageLabel(stage);
        ShowGearText();
        if (final) AskForApply(kMouseSetDpi);
    } else if (name == L"btn_MouseAdv_FireCtrl") {
        if (slider->GetValue() == 0) slider->SetValue(2);
        prof.firevalue = slider->GetValue();
        SetLabel(L"lab_MouseAdv_FireValue", Number(prof.firevalue));
        if (final) {
            m_link.FireFlag = 1;
            m_apply.fireChanged = 1;
            AskForApply(kMouseSetKey);
        }
    } else if ((name == L"slider_MouseLed_BrightVal" || name == L"slider_MouseLed_SpeedVal") &&
               !m_ledListGuard) {
        if (slider->GetValue() == 0) slider->SetValue(1);
        MouseLedMode& mode = m_model.LedMode(m_currentProfile, m_currentLedMode);
        const bool bright = name == L"slider_MouseLed_BrightVal";
        (bright ? mode.brightnessvalue : mode.frequencyvalue) = slider->GetValue();
        SetLabel(bright ? L"label_MouseLed_BrightValText" : L"label_MouseLed_SpeedValText",
                 Number(slider->GetValue()));
        if (final) AskForApply(kMouseSetLighting);
    }
}

void CMousePage::OnColourEnableClick(const CDuiString& name) {
    const int c = LastDigit(name);
    auto* chk = dynamic_cast<COptionUI*>(Find(name));
    if (c < 0 || c >= kMouseLedColours || !chk) return;
    if (ToggleLedColour(m_model, m_currentProfile, m_currentLedMode, c, chk->IsSelected())) {
        if (auto* b = Find(Nth(L"btn_MouseLed_ColVal", c)))
            b->SetEnabled(m_model.LedMode(m_currentProfile, m_currentLedMode).colours[c].enabled != 0);
        ShowLedPreviewColour();
    } else {
        chk->Selected(false, false);  // the last colour stays: the pending toggle checks it
    }
    AskForApply(kMouseSetLighting);
}

void CMousePage::OpenColourPicker(CControlUI* control) {
    if (!control || !m_hwnd) return;
    if (auto* t = Find(L"btn_Mouse_Temp")) t->SetFocus();
    BeginColourEdit(control->GetName());
    CPopColorWnd::Open(1, m_hwnd, control->GetBkColor());
}

void CMousePage::OnButtonFunctionApplied() {
    const CDuiString button = m_keyCtrl.ClickedName();
    if (!m_model.KeyMaps.empty()) {
        const auto& keys = m_model.KeyMaps[m_currentProfile % m_model.KeyMaps.size()];
        auto it = keys.find(button);
        if (it != keys.end()) SetLabel(button, it->second.Text);
    }
    const int n = MouseButtonNumber(button);
    if (n >= 0) m_selectedButton = n;
    PublishReaderSnapshot();
    AskForApply(kMouseSetKey);
}

void CMousePage::OnPopupResult(TNotifyUI& msg) {
    // "popcolor_ok"
    const auto colour = static_cast<DWORD>(msg.lParam);
    if (auto* c = Find(m_editedColourControl)) c->SetBkColor(colour);
    const int index = LastDigit(m_editedColourControl);
    const CDuiString stem = m_editedColourControl.Left(m_editedColourControl.GetLength() - 1);
    if (stem == L"btn_MouseAdv_Color" && index >= 0) {
        m_model.Profile(m_currentProfile).stages[index].colour = colour;
        AskForApply(kMouseSetDpiColours);
    } else if (stem == L"btn_MouseLed_ColVal" && index >= 0 && index < kMouseLedColours &&
               !m_ledListGuard) {
        m_model.LedMode(m_currentProfile, m_currentLedMode).colours[index].colour = colour;
        ShowLedPreviewColour();
        AskForApply(kMouseSetLighting);
    }
}

// ---- "More" menu

void CMousePage::RefreshAfterReplace() {
    LoadConfig(m_macroStore);
    if (m_buttonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", m_selectedButton));
    RenewAllProfileStamps(m_model, m_devicePath);
}

void CMousePage::OnMenuCommand(const CDuiString& item) {
    if (item == L"Import") {
        if (!m_helper.ImportConfigFile(m_hwnd, m_deviceName, ConfigPath())) return;
        RefreshAfterReplace();
        m_apply.configReplaced = 1;
        StartApplyThread(1);
    } else if (item == L"Export") {
        m_helper.ExportConfigFile(m_hwnd, ConfigPath(), m_deviceName);
    } else if (item == L"Reset") {
        // Every profile of the mouse goes back to the factory's, for good: asked first.
        if (ShowMessageBoxModal(m_hwnd, LanguageText(kMouseMsgTitle), LanguageText(L"MouseResetAsk"),
                                1, LanguageText(L"MouseMsgReset"),
                                LanguageText(kMouseMsgCancel)) != 1)
            return;
        bool writeFailed = false;
        const bool reset = ResetMouseConfigFile(m_devicePath, &writeFailed);
        const int resetError = writeFailed ? LastWriteError() : 0;
        m_resetDpi = 1;
        LoadConfig(m_macroStore);
        if (m_buttonClicked) OpenKeyPopup(nullptr, Nth(L"btn_MouseKey_Click", m_selectedButton));
        UpdateMacroBindKeys();
        if (m_macroStore) m_macroStore->RebuildMacroJson();
        TellMacroLibraryChanged();
        RenewAllProfileStamps(m_model, m_devicePath);
        // The factory's values come from the program's own settings file; the user's take them.
        LoadMouseResetSettings(m_model, Utf8ToDui(userfiles::FactorySettingsFile()));
        const bool settingsSaved = SaveMouseSettings(m_model, SettingsFile());
        // One outcome: the notice, or one message window for what failed first.
        if (writeFailed)
            ShowExchangeFailure(m_hwnd, kSaveFailed, ConfigPath(), WriteFailureReason(resetError));
        else if (!reset)
            ShowExchangeFailure(m_hwnd, kResetFailed, L"ResetMouseConfig.json",
                                ExchangeReason::SourceMissing);
        else if (!settingsSaved)
            ShowChangeNotSaved(m_hwnd, SettingsFile());
        else
            ShowExchangeNotice(m_hwnd, kNoticeReset);
        m_apply.configReplaced = 1;
        StartApplyThread(1);
        m_optionGuard = 1;
        SelectOptionByIndex(m_pm, L"MouseDPIOption", m_model.Profile(m_currentProfile).cruseldpi);
        m_optionGuard = 0;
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

// A request that is dropped (no mouse linked, a link query reading) must not leave its flags
// behind: they would turn the next, unrelated apply into a fire or profile push.
void CMousePage::AskForApply(int type) {
    const int before = m_applyStarts;
    if (!m_ownUpdate) RequestApply(type, m_currentProfile);
    if (m_applyStarts != before) {
        m_unsentKind = 0;
        return;
    }
    if (!m_ownUpdate) m_unsentKind = type;
    m_apply.fireChanged = 0;
    m_link.FireFlag = 0;
    m_switchAsked = 0;
    if (type == 0x82) m_profileSwitchPending = m_pending.profileSwitch || m_switchRunning;
}

// A mouse alone links the window for its own changes. While an apply runs the page keeps the
// request for when it ends.
bool CMousePage::RequestApply(int kind, int profile) {
    if (!m_host || !m_host->MouseTakesChanges()) return false;
    m_pendingProfile = profile;
    m_pendingKind = kind;
    StartApplyThread((kind & 0x80) ? 1 : 0);
    return true;
}

void CMousePage::SetFeature(MouseFeatureValue feature, int value, int extra) {
    if (m_profileSwitchPending) return;
    if (feature == MouseFeatureValue::PowerDown) {
        // The settings file keeps it; the mouse takes no power-down time, so nothing is sent
        // and the profile keeps its stamp.
        m_model.PDTime = value;
        TALQ_LOG(LogCat::Apply,
                 "mouse power-down time " << value << " min: not sent, the mouse takes none");
        return;
    }
    // The value goes into the model and is marked, so the apply it asks for sends it.
    switch (feature) {
    case MouseFeatureValue::PowerSaving: m_model.SavePowerSelect = value; m_powerSavingChanged = 1; break;
    case MouseFeatureValue::SleepTime: m_model.SleepTime = value; m_sleepChanged = 1; break;
    case MouseFeatureValue::PowerDown: break;  // above
    case MouseFeatureValue::LiftOff: m_model.LODHeight = value; m_liftOffChanged = 1; break;
    case MouseFeatureValue::Tracking:
        m_model.StraightLineCorrectEn = value;
        m_model.RippleCtrlEn = extra;
        m_trackingChanged = 1;
        break;
    }
    RequestApply(feature == MouseFeatureValue::PowerSaving ? 9 : 2, m_currentProfile);
    m_powerSavingChanged = 0;
}

void CMousePage::StartApplyThread(int mode) {
    if (m_hwnd) ::KillTimer(m_hwnd, kLinkTimer);
    m_timerArmed = 0;
    if (m_appliesStopped) return;
    // No mouse selected yet: there is no device for the request (its card's selection loads
    // the page and asks for its own apply).
    if (!m_device) return;
    // Busy without a run: a link query reads the mouse on this thread; it asks for its own
    // apply once it is done reading.
    if (m_busy && !m_applyRunning) return;
    ++m_applyStarts;
    KeepRequest(mode);
    if (!m_applyRunning) StartNextApply();
}

// Folds the request and the page's flags that come with it into what waits.
void CMousePage::KeepRequest(int mode) {
    if (mode == 1) {
        m_pending.full = 1;
        if (std::exchange(m_switchAsked, 0)) m_pending.profileSwitch = 1;
        if (m_apply.configReplaced) m_pending.configReplaced = 1;
        if (m_allProfiles) m_pending.allProfiles = 1;
    } else {
        const int type = m_pendingKind & 0x7F;
        std::vector<SingleSetting> settings;
        // Each feature value the settings window changed goes on its own.
        const struct {
            int changed;
            int kind;
        } values[] = {{m_sleepChanged, 3}, {m_trackingChanged, 5}, {m_liftOffChanged, 6}};
        for (const auto& v : values)
            if (v.changed) settings.push_back({kMouseSetValues, v.kind});
        if (type == kMouseSetKey)
            settings.push_back({type, m_apply.fireChanged ? kFireButtons : m_selectedButton});
        else if (type == kMouseSetLighting && m_powerSavingChanged)
            settings.push_back({type, kSilentLighting});
        else if (type != kMouseSetValues || settings.empty())
            settings.push_back({type, 0});
        std::vector<SingleSetting>& waiting = m_pending.singles[m_currentProfile];
        for (const SingleSetting& setting : settings) {
            // The lighting goes once: shown when any of its waiting changes was made on the page.
            if (setting.type == kMouseSetLighting) {
                auto it = std::find_if(waiting.begin(), waiting.end(), [](const SingleSetting& w) {
                    return w.type == kMouseSetLighting;
                });
                if (it != waiting.end()) {
                    if (setting.detail != kSilentLighting) it->detail = 0;
                    continue;
                }
            }
            if (std::find(waiting.begin(), waiting.end(), setting) == waiting.end())
                waiting.push_back(setting);
        }
    }
    m_powerSavingChanged = 0;
    m_apply.configReplaced = 0;
    m_apply.fireChanged = 0;
    m_link.FireFlag = 0;
    m_sleepChanged = m_trackingChanged = m_liftOffChanged = 0;
}

void CMousePage::MakeOutOfStep(int profile) {
    if (profile < 0 || profile >= kMouseStamps) return;
    std::uint16_t stamp = RandomProfileStamp();
    while (stamp == m_model.ProfileStamps[profile]) stamp = RandomProfileStamp();
    StoreProfileStamp(m_model, m_devicePath, profile, stamp);
}

bool CMousePage::StartNextApply() {
    if (m_appliesStopped || m_applyRunning) return false;
    // The run goes to the mouse whose page this is, by that mouse's link, to its end.
    std::shared_ptr<DeviceLink> device = m_device;
    if (!device) return false;
    const int profile = m_currentProfile;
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
    s = m_apply;
    run->link = m_link;
    m_apply.silent = 0;
    m_apply.adoptDeviceProfile = 0;
    if (m_pending.full) {
        s.applyMode = 1;
        s.pendingType = m_pendingKind & 0x7F;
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
        s.selectedButton = key && !s.fireChanged ? setting.detail : m_selectedButton;
        s.pendingSleep = values && setting.detail == 3;
        s.pendingPowerDown = values && setting.detail == 4;
        s.pendingTracking = values && setting.detail == 5;
        s.pendingLiftOff = values && setting.detail == 6;
        s.silent = setting.type == kMouseSetLighting && setting.detail == kSilentLighting;
        s.profileSwitch = s.configReplaced = s.allProfiles = 0;
        run->link.FireFlag = s.fireChanged;
    }
    s.currentProfile = profile;
    s.currentLedMode = m_currentLedMode;
    s.connectionKind = m_connectionKind ? *m_connectionKind : 2;
    s.timerArmed = 0;
    m_switchRunning = s.profileSwitch;
    run->config = m_model;
    run->deviceFolder = m_devicePath;
    if (m_macroStore) {
        run->store.groups = m_macroStore->groups;
        run->hasStore = true;
    }
    // The builder reads macros from the run's own library only.
    run->link.MacroGroups = run->hasStore ? &run->store.groups : nullptr;
    run->profile = profile;

    if (m_hwnd) ::KillTimer(m_hwnd, kLinkTimer);
    m_timerArmed = 0;
    m_busy = 1;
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
            SaveConfigFile();
            SaveChipResetDpi();
        });
    };
    h.StampStored = [this, post, run](int p, std::uint16_t stamp) {
        post([this, run, p, stamp] {
            if (SameDevice(*run) && p >= 0 && p < kMouseStamps) m_model.ProfileStamps[p] = stamp;
        });
    };
    // Posted after the run's save: the mouse holds the new stamp, the feature file gets it only
    // when the configuration it stands for is on disk.
    h.StoreRenewedStamp = [this, post, run](int p, std::uint16_t stamp) {
        post([this, run, p, stamp] {
            if (!SameDevice(*run) || p < 0 || p >= kMouseStamps) return;
            if (m_configUnsaved) {
                TALQ_LOG(LogCat::Apply, "mouse profile " << p << ": configuration not saved, stamp "
                                                         << stamp << " not stored");
                return;
            }
            StoreProfileStamp(m_model, m_devicePath, p, stamp);
        });
    };
    // The list shows the model's mode: a mode chosen meanwhile is newer than the run's.
    h.ShowLedModeItem = [this, post](int) {
        post([this] {
            const int wasGuard = m_ledListGuard;
            m_ledListGuard = 1;
            if (auto* list = dynamic_cast<CListUI*>(Find(L"btn_MouseLed_LedMode")))
                list->SelectItem(m_model.SelectedLedMode(m_currentProfile), false, false);
            m_ledListGuard = wasGuard;
        });
    };
    // A link question out arms the timer when its answer is taken.
    h.ArmLinkTimer = [this, post] {
        post([this] {
            if (m_linkQuestionOut) return;
            m_timerArmed = 1;
            if (m_hwnd) ::SetTimer(m_hwnd, kLinkTimer, kLinkTimerMs);
        });
    };
    return h;
}

bool CMousePage::SameDevice(const ApplyRun& run) const {
    return run.deviceFolder == m_devicePath;
}

// What the mouse held when the run read it back. A change of the same kind made on the page
// meanwhile, or an import or reset, is newer: it stays, and its apply sends it.
void CMousePage::AdoptLedMode(ApplyRun& run, int mode) {
    if (!SameDevice(run) || mode < 0 || mode >= kMouseLedModes) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetLighting)) return;
    if (run.profile == m_currentProfile)
        SelectLedMode(mode);
    else
        m_model.LedMode(run.profile, 0).curselmode = mode;
}

void CMousePage::AdoptDpiStage(ApplyRun& run, int stage) {
    if (!SameDevice(run) || stage < 0 || stage >= kMouseDpiStages) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetDpi)) return;
    m_model.Profile(run.profile).cruseldpi = stage;
    if (run.profile == m_currentProfile) SelectDpiStage(stage);
}

void CMousePage::AdoptReportRate(ApplyRun& run, int option) {
    if (!SameDevice(run)) return;
    if (m_pending.configReplaced || m_pending.Waits(run.profile, kMouseSetRate)) return;
    if (run.profile == m_currentProfile)
        SelectReportRate(option);
    else
        m_model.Profile(run.profile).rateusbvalue = option;
}

// The run's last step. What waited for it starts now, else the page is idle again.
void CMousePage::FinishApply(const std::shared_ptr<ApplyRun>&) {
    m_applyRunning = 0;
    m_switchRunning = 0;
    m_busy = 0;
    m_profileSwitchPending = m_pending.profileSwitch;
    PublishReaderSnapshot();
    if (m_device && m_device->Gone()) {
        // The mouse went in the middle of the run: what waited has nowhere to go. Its profiles
        // stay out of step, so that the full apply of a replug sends them.
        for (const auto& waiting : m_pending.singles) MakeOutOfStep(waiting.first);
        m_pending = PendingApplies{};
        m_profileSwitchPending = 0;
        if (m_host) m_host->MouseGone();
        return;
    }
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

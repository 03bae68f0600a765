// The keyboard page's lighting panel: the effect list, seven colours with their enable boxes (or,
// in the two single-colour effects, a choice of one), brightness and speed, direction and the
// view switch between keys and lighting. Every change goes into the current slot's lighting in
// the model at once and is sent as a single lighting apply; refreshing the panel sends nothing.
#include <cwchar>

#include "keyboard/page/KBPageCtrl.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UIlib.h"
#include "ui/PopColorWnd.h"
#include "ui/UiMessages.h"

namespace {

constexpr const wchar_t* kModeList = L"btn_KBLed_LedMode";
constexpr const wchar_t* kDirectionGroup = L"KBLedDirtect";
constexpr const wchar_t* kSingleColourGroup = L"SingleColorGroup";

template <typename T>
T* Find(CPaintManagerUI* pm, const CDuiString& name) {
    return pm ? dynamic_cast<T*>(pm->FindControl(name)) : nullptr;
}

CDuiString Indexed(const wchar_t* base, int i) {
    CDuiString s;
    s.Format(L"%s%d", base, i);
    return s;
}

CDuiString Number(int v) {
    CDuiString s;
    s.Format(L"%d", v);
    return s;
}

// The colour index a control name ends with; -1 when it ends otherwise.
int ColourIndexOf(const CDuiString& name) {
    if (name.IsEmpty()) return -1;
    const wchar_t last = name.GetData()[name.GetLength() - 1];
    const int i = last - L'0';
    return i >= 0 && i < kKBLedColourCount ? i : -1;
}

bool StartsWith(const CDuiString& s, const wchar_t* prefix) {
    return std::wcsncmp(s.GetData(), prefix, std::wcslen(prefix)) == 0;
}

// The chosen colour of a single-colour effect: mode A's (effect 0x81) or mode B's.
int& SingleColourOf(CKBConfig& model, int mode) {
    auto it = model.LedEffectMap.find(mode);
    const bool a = it != model.LedEffectMap.end() && it->second == 0x81;
    return a ? model.singleColourA : model.singleColourB;
}

// Counts the page's own control changes, whatever path leaves the scope.
class GuardScope {
public:
    explicit GuardScope(int& guard) : guard_(guard) { ++guard_; }
    ~GuardScope() { --guard_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    int& guard_;
};

}  // namespace

KBLedMode* CKBPageCtrl::CurrentLedEntry() {
    KBLedMode* block = m_model.LightingOf(m_currentSlot);
    if (!block || m_currentLedMode < 0 || m_currentLedMode >= kKBLedModeCount) return nullptr;
    return &block[m_currentLedMode];
}

void CKBPageCtrl::LoadLedModeList() {
    m_ledModeVisibilityTable = ReadLedModeLists(m_devicePath);
    m_helper.LedModeVisibilityTable = m_ledModeVisibilityTable;
}

void CKBPageCtrl::ShowLedModes() {
    LoadLedModeList();
    for (int mode = 0; mode < kKBLedModeCount; ++mode) {
        auto it = m_ledModeVisibilityTable.find(mode);
        if (it == m_ledModeVisibilityTable.end() || it->second.empty() || it->second[0].IsEmpty())
            continue;
        CControlUI* item = m_pm ? m_pm->FindControl(it->second[0]) : nullptr;
        if (!item) continue;
        item->SetVisible(false);
        if (it->second.size() > 2 && LedPieceValue(it->second[2]) != 0) item->SetVisible(true);
    }
    m_currentLedMode = m_model.SelectedMode(m_currentSlot);
    if (auto* list = Find<CListUI>(m_pm, kModeList)) list->NeedUpdate();
}

void CKBPageCtrl::RefreshLedPanel() {
    GuardScope guard(m_ledListGuard);
    KBLedMode* m = CurrentLedEntry();
    if (!m) return;
    for (int i = 0; i < kKBLedColourCount; ++i)
        if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i)))
            b->SetBkColor(m->colours[i].colour);

    m_model.UpdateSingleColourModes();
    const bool single = m_model.IsSingleColourMode(m_currentLedMode);
    for (int i = 0; i < kKBLedColourCount; ++i) {
        const bool enabled = m->colours[i].enabled != 0;
        if (!single) {
            if (auto* chk = Find<COptionUI>(m_pm, Indexed(L"chk_KBLed_ColEn", i)))
                chk->Selected(enabled, true);
            if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) b->SetEnabled(enabled);
        } else if (enabled) {
            SingleColourOf(m_model, m_currentLedMode) = i;
            if (auto* opt = Find<COptionUI>(m_pm, Indexed(L"opt_KBLed_ColSel", i)))
                opt->Selected(true, false);
        }
    }
    if (single)  // every colour of a single-colour effect can be chosen
        for (int i = 0; i < kKBLedColourCount; ++i)
            if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) b->SetEnabled(true);

    if (auto* s = Find<CSliderUI>(m_pm, L"slider_KBLed_BrightVal")) s->SetValue(m->brightnessvalue);
    if (auto* t = Find<CControlUI>(m_pm, L"label_KBLed_BrightValText"))
        t->SetText(Number(m->brightnessvalue));
    if (auto* s = Find<CSliderUI>(m_pm, L"slider_KBLed_SpeedVal")) s->SetValue(m->frequencyvalue);
    if (auto* t = Find<CControlUI>(m_pm, L"label_KBLed_SpeedValText"))
        t->SetText(Number(m->frequencyvalue));

    const int selected = m_model.SelectedMode(m_currentSlot);
    if (auto* list = Find<CListUI>(m_pm, kModeList)) list->SelectItem(selected, false, false);
    if (m_pm && m->directionsel >= 0) SelectOptionByIndex(m_pm, kDirectionGroup, m->directionsel);

    m_helper.LedModeVisibilityTable = m_ledModeVisibilityTable;
    m_helper.ApplyLedModeVisibility(m_pm, selected);
}

void CKBPageCtrl::SendLightingChange() {
    if (m_busy || m_applyRunning || m_slotSwitchPending) {
        // Sent when the running apply ends, instead of being lost.
        m_deferredLighting = 1;
        return;
    }
    const int slot = m_currentSlot;
    Later([this, slot] { RequestApply(9, slot); });
}

void CKBPageCtrl::SendSleepChange() {
    if (m_busy || m_slotSwitchPending) {
        m_deferredSleep = 1;
        return;
    }
    m_sleepChanged = 1;
    m_sleepChangedForDevice = 1;
    RequestApply(2, m_currentSlot);
}

void CKBPageCtrl::OpenColourPicker(const CDuiString& name) {
    auto* button = Find<CControlUI>(m_pm, name);
    if (!button) return;
    if (auto* temp = Find<CControlUI>(m_pm, L"btn_KB_Temp")) temp->SetFocus();
    m_editedColourControl = name;
    const DWORD colour = button->GetBkColor();
    if (m_colourPickerOpener) {
        m_colourPickerOpener(name, colour);
        return;
    }
    auto* picker = new CPopColorWnd(2, m_hwnd);
    picker->PaletteColour = picker->ChosenColour = colour;
    if (!picker->Create(m_hwnd, L"PopColorWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
        delete picker;
        return;
    }
    picker->SelectInPalette(colour);
    RECT rc{};
    ::GetWindowRect(m_hwnd, &rc);
    ::MoveWindow(picker->GetHWND(), rc.left + 410, rc.top + 200, 374, 480, TRUE);
    picker->ShowModal();
}

void CKBPageCtrl::OnColourEnableClick(const CDuiString& name) {
    const int i = ColourIndexOf(name);
    KBLedMode* m = CurrentLedEntry();
    auto* box = Find<COptionUI>(m_pm, name);
    if (i < 0 || !m || !box) return;
    // The box toggles after this notification.
    m->colours[i].enabled = box->IsSelected() ? 0 : 1;
    bool any = false;
    for (const auto& c : m->colours) any = any || c.enabled != 0;
    if (!any) {
        // The last colour stays on: untick the box now so that the toggle ticks it again.
        m->colours[i].enabled = 1;
        GuardScope guard(m_ledListGuard);
        box->Selected(false, false);
    } else if (auto* b = Find<CControlUI>(m_pm, Indexed(L"btn_KBLed_ColVal", i))) {
        b->SetEnabled(m->colours[i].enabled != 0);
    }
    SendLightingChange();
}

void CKBPageCtrl::OnSliderChanged(CControlUI* control, bool released) {
    auto* slider = dynamic_cast<CSliderUI*>(control);
    KBLedMode* m = CurrentLedEntry();
    if (!slider || !m) return;
    const bool bright = control->GetName() == L"slider_KBLed_BrightVal";
    int v = slider->GetValue();
    if (v == 0) {
        v = 1;
        slider->SetValue(1);
    }
    (bright ? m->brightnessvalue : m->frequencyvalue) = v;
    if (auto* t = Find<CControlUI>(
            m_pm, bright ? L"label_KBLed_BrightValText" : L"label_KBLed_SpeedValText"))
        t->SetText(Number(v));
    if (released) SendLightingChange();
}

bool CKBPageCtrl::NotifyLighting(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    const CDuiString& type = msg.sType;

    if (type == DUI_MSGTYPE_SELECTCHANGED && (name == L"opt_nav_keys" || name == L"opt_nav_light")) {
        if (m_skinReloading) return true;
        const bool light = name == L"opt_nav_light" && static_cast<COptionUI*>(msg.pSender)->IsSelected();
        if (name == L"opt_nav_keys" && !static_cast<COptionUI*>(msg.pSender)->IsSelected()) return true;
        if (auto* c = Find<CControlUI>(m_pm, L"ver_on_kb")) c->SetVisible(!light);
        if (auto* c = Find<CControlUI>(m_pm, L"ver_kblight")) c->SetVisible(light);
        if (light) RefreshLedPanel();
        return true;
    }
    if (type == DUI_MSGTYPE_ITEMSELECT && name == kModeList) {
        if (m_slotTextGuard || m_skinReloading || m_ledListGuard) return true;
        auto* list = static_cast<CListUI*>(msg.pSender);
        const int mode = list->GetCurSel();
        KBLedMode* block = m_model.LightingOf(m_currentSlot);
        if (!block || mode < 0 || mode >= kKBLedModeCount) return true;
        block[0].curselmode = m_currentLedMode = mode;
        m_model.UpdateSingleColourModes();
        if (m_model.IsSingleColourMode(mode)) {
            const int single = SingleColourOf(m_model, mode);
            if (auto* opt = Find<COptionUI>(m_pm, Indexed(L"opt_KBLed_ColSel", single))) {
                GuardScope guard(m_ledListGuard);
                opt->Selected(true, false);
            }
        }
        RefreshLedPanel();
        PublishReaderSnapshot();
        SendLightingChange();
        return true;
    }
    if (type == DUI_MSGTYPE_SELECTCHANGED && msg.pSender) {
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        if (!option) return false;
        const CDuiString group = option->GetGroup();
        if (group != kDirectionGroup && group != kSingleColourGroup) return false;
        if (m_skinReloading || m_ledListGuard || !option->IsSelected()) return true;
        KBLedMode* m = CurrentLedEntry();
        const int index = GetSelectedOptionIndex(m_pm, group);
        if (!m || index < 0) return true;
        if (group == kDirectionGroup) {
            m->directionsel = index;
        } else if (index < kKBLedColourCount) {
            m->colours[index].enabled = 1;
            m_model.UpdateSingleColourModes();
            if (m_model.IsSingleColourMode(m_currentLedMode)) {
                int& single = SingleColourOf(m_model, m_currentLedMode);
                if (single != index && single >= 0 && single < kKBLedColourCount)
                    m->colours[single].enabled = 0;
                single = index;
            }
        }
        SendLightingChange();
        return true;
    }
    if (type == DUI_MSGTYPE_CLICK && StartsWith(name, L"chk_KBLed_ColEn")) {
        if (!m_ledListGuard) OnColourEnableClick(name);
        return true;
    }
    // The toolkit tells a button's focus by its click.
    if ((type == DUI_MSGTYPE_SETFOCUS || type == DUI_MSGTYPE_CLICK) &&
        StartsWith(name, L"btn_KBLed_ColVal")) {
        OpenColourPicker(name);
        return true;
    }
    if ((type == DUI_MSGTYPE_VALUECHANGED || type == DUI_MSGTYPE_MOVEVALUECHANGED) &&
        (name == L"slider_KBLed_BrightVal" || name == L"slider_KBLed_SpeedVal")) {
        if (!m_ledListGuard) OnSliderChanged(msg.pSender, type == DUI_MSGTYPE_VALUECHANGED);
        return true;
    }
    if (type == L"popcolor_ok") {
        const DWORD colour = static_cast<DWORD>(msg.lParam);
        if (auto* b = Find<CControlUI>(m_pm, m_editedColourControl)) b->SetBkColor(colour);
        const int i = ColourIndexOf(m_editedColourControl);
        KBLedMode* m = CurrentLedEntry();
        if (m_ledListGuard || i < 0 || !m) return true;
        m->colours[i].colour = colour;
        m_model.UpdateSingleColourModes();
        bool send = true;
        if (m_model.IsSingleColourMode(m_currentLedMode))
            send = i == SingleColourOf(m_model, m_currentLedMode);
        if (send) SendLightingChange();
        return true;
    }
    return type == L"popcolor_cancel";
}

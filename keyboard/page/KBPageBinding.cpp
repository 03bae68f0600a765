// The key side of the page that the key-assignment panel drives: opening the panel for a key or
// knob button, reopening it after a layer change, the panel buttons the page answers, and what
// the page does when the panel changed a key (texts, device macro slot, the macros' bound keys,
// the single-key apply).
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "toolkit/UIlib.h"
#include "ui/UiMessages.h"

namespace {

bool IsKnobName(const CDuiString& name) {
    return name.Find(L"btn_KB_Scr") >= 0;
}

// The button of an edited control name: knob keys carry the slot number at the end.
CDuiString ButtonName(const CDuiString& edited) {
    CDuiString name = edited;
    if (IsKnobName(name))
        while (!name.IsEmpty() && name[name.GetLength() - 1] >= L'0' &&
               name[name.GetLength() - 1] <= L'9')
            name = name.Left(name.GetLength() - 1);
    return name;
}

}  // namespace

void CKBPageCtrl::PlantSetCtrl() {
    CKBSetCtrl::Setup setup;
    setup.profileList = &m_profiles;
    setup.slotProfileKeys = &m_slotProfileKeys;
    setup.currentSlot = &m_currentSlot;
    setup.model = &m_model;
    setup.macroStore = m_macroStore;
    setup.keyNames = &m_keyNames;
    setup.pm = m_pm;
    setup.owner = m_hwnd;
    setup.text = [this](const CDuiString& id) { return GetText(id); };
    setup.overBle = [this] { return OverBle(); };
    setup.keyApplied = [this] {
        OnKeyChanged();
        // The panel's rows name their texts by id: the window resolves them again.
        CResourceManager::GetInstance()->ReloadText();
    };
    setup.tell = [this](const CDuiString& text) {
        if (m_host) m_host->TellUser(GetText(L"Tip"), text);
    };
    m_setCtrl.Plant(setup);
}

void CKBPageCtrl::OpenPanel(const CDuiString& openName, const CDuiString& defaultText) {
    if (!m_pm) return;
    if (CControlUI* blanks = m_pm->FindControl(L"ver_on_blanks")) blanks->SetVisible(false);
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm->FindControl(L"anima_kb"))) tab->SelectItem(1);
    PlantSetCtrl();
    m_setCtrl.SetPageEditedControl(m_editedControl);
    m_setCtrl.Open(openName, defaultText, &m_model, m_macroStore, &m_keyNames);
    if (CKBConfig::IsValidSlot(m_currentSlot) && m_model.slotKeyMaps[m_currentSlot].count(m_editedControl))
        m_setCtrl.ShowOverflow(false);
    MarkSlotProfile();
}

void CKBPageCtrl::ShowKeyPressed(const CDuiString& edited) {
    if (!m_pm) return;
    ShowKeyCap(ButtonName(edited), true);
}

void CKBPageCtrl::OpenKeyPanel(CControlUI* button) {
    if (!button || !m_pm) return;
    CDuiString name = button->GetName();
    if (IsKnobName(name)) {
        CDuiString slot;
        slot.Format(L"%d", m_currentSlot);
        name += slot;
    }
    m_editedControl = name;
    m_markedKeys = {button->GetName()};
    // A key is chosen: the panel's key tabs work again (a slot switch leaves them off).
    for (const wchar_t* tab : {L"opt_KBSet_SoftKb", L"opt_KBSet_MacroTab", L"opt_KBSet_Special"})
        if (CControlUI* c = m_pm->FindControl(tab)) c->SetEnabled(true);
    // Knob records are kept per slot, so their factory name is looked up with the slot number.
    OpenPanel(m_editedControl, GetDefaultKeyName(m_editedControl));
    RefreshScrollKeys();
}

void CKBPageCtrl::ReopenPanelForLayer(const CDuiString& layerButton) {
    if (!m_pm) return;
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm->FindControl(L"anima_kb"));
    if (!tab || tab->GetCurSel() != 1) return;
    PlantSetCtrl();
    m_setCtrl.SetPageEditedControl(m_editedControl);
    if (m_markedKeys.empty()) {
        // The panel shows the slot's profiles, no key: it stays so.
        CDuiString option;
        option.Format(L"DefaultProfile%d", m_currentSlot);
        m_setCtrl.Open(option, GetDefaultKeyName(m_editedControl), &m_model, m_macroStore, &m_keyNames);
        MarkSlotProfile();
        return;
    }
    ShowKeyPressed(m_editedControl);
    m_setCtrl.Open(layerButton, GetDefaultKeyName(m_editedControl), &m_model, m_macroStore, &m_keyNames);
    MarkSlotProfile();
}

bool CKBPageCtrl::OnPanelButton(const CDuiString& name) {
    if (!m_pm) return false;
    if (name == L"btn_KBSet_Close") {
        // Every choice went to the keyboard when it was made: closing sends nothing.
        RefreshKeyPage();
        return true;
    }
    if (name == L"opt_KBSet_MacroTab") {
        // A key without a macro shows no macros until a group is chosen.
        auto* groups = dynamic_cast<CListUI*>(m_pm->FindControl(L"list_KBSet_MacroGroupVal"));
        if (!CKBConfig::IsValidSlot(m_currentSlot)) return true;
        const KBKeyMap& keys = m_model.slotKeyMaps[m_currentSlot];
        const auto it = keys.find(m_editedControl);
        if (it == keys.end()) return true;
        const int code = m_model.EditsFnLayer() ? it->second.FnKey : it->second.KBKey;
        if (!IsMacroCode(code) && groups && groups->GetCurSel() < 0)
            if (auto* macros = dynamic_cast<CListUI*>(m_pm->FindControl(L"list_KBSet_MacroVal")))
                macros->RemoveAll();
        return true;
    }
    if (name == L"ConfirmMacroOverflow") {
        m_setCtrl.ShowOverflow(false);
        // The panel lists the macros of its group again.
        if (auto* groups = dynamic_cast<CListUI*>(m_pm->FindControl(L"list_KBSet_MacroGroupVal"))) {
            groups->SelectItem(-1, false, false);
            groups->SelectItem(m_setCtrl.SelectedGroup(), false, true);
        }
        return true;
    }
    return false;
}

void CKBPageCtrl::OnKeyChanged() {
    RefreshKeyTexts();
    UpdateMemInMacro();
    SaveMacroBindings();
    ShowKeyPressed(m_editedControl);
    PublishReaderSnapshot();
    if (m_applyRunning || m_slotSwitchPending) {
        // The running apply took the slot before this change: a full push after it brings the
        // key to the keyboard instead of leaving it out of step.
        m_configReplaced = 1;
        StartApplyThread(1);
        return;
    }
    if (m_busy) return;
    const int kind = IsKnobName(m_editedControl) ? 5 : 4;
    const int slot = m_currentSlot;
    Later([this, kind, slot] { RequestApply(kind, slot); });
}

void CKBPageCtrl::UpdateMemInMacro() {
    if (!CKBConfig::IsValidSlot(m_currentSlot)) return;
    KBKeyMap& keys = m_model.slotKeyMaps[m_currentSlot];
    const auto it = keys.find(m_editedControl);
    if (it == keys.end()) return;
    KBKeyRecord& key = it->second;
    const bool fn = m_model.EditsFnLayer();
    if (!IsMacroCode(fn ? key.FnKey : key.KBKey)) return;
    const CDuiString& group = fn ? key.FnGrpGuid : key.grpGuid;
    const CDuiString& macro = fn ? key.FnMacGuid : key.macGuid;
    int& memId = fn ? key.FnMemMacId : key.MemMacId;

    memId = m_model.macroBindings.Bind(m_currentSlot, group, macro);
}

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
    SetCtrl.ProfileList = &Profiles;
    SetCtrl.SlotProfileKeys = &SlotProfileKeys;
    SetCtrl.CurrentSlot = &CurrentSlot;
    SetCtrl.Model = &Model;
    SetCtrl.OverBle = [this] { return OverBle(); };
    SetCtrl.KeyNames = &KeyNames;
    if (MacroStore) SetCtrl.MacroStore = MacroStore;
    SetCtrl.Pm = Pm;
    SetCtrl.Owner = Hwnd;
    if (!SetCtrl.Text) SetCtrl.Text = [this](const CDuiString& id) { return GetText(id); };
}

void CKBPageCtrl::OpenPanel(const CDuiString& openName, const CDuiString& defaultText) {
    if (!Pm) return;
    if (CControlUI* blanks = Pm->FindControl(L"ver_on_blanks")) blanks->SetVisible(false);
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Pm->FindControl(L"anima_kb"))) tab->SelectItem(1);
    PlantSetCtrl();
    SetCtrl.PageEditedControl = EditedControl;
    SetCtrl.Open(openName, defaultText, &Model, MacroStore, &KeyNames);
    if (CKBConfig::IsValidSlot(CurrentSlot) && Model.slotKeyMaps[CurrentSlot].count(EditedControl))
        SetCtrl.ShowOverflow(false);
}

void CKBPageCtrl::ShowKeyPressed(const CDuiString& edited) {
    if (!Pm) return;
    if (auto* key = dynamic_cast<COptionUI*>(Pm->FindControl(ButtonName(edited)))) {
        key->SetSelectedImage(key->GetPushedImage());
        key->Selected(true, false);
    }
}

void CKBPageCtrl::OpenKeyPanel(CControlUI* button) {
    if (!button || !Pm) return;
    CDuiString name = button->GetName();
    if (IsKnobName(name)) {
        CDuiString slot;
        slot.Format(L"%d", CurrentSlot);
        name += slot;
    }
    EditedControl = name;
    // Knob records are kept per slot, so their factory name is looked up with the slot number.
    OpenPanel(EditedControl, GetDefaultKeyName(EditedControl));
    RefreshScrollKeys();
}

void CKBPageCtrl::ReopenPanelForLayer(const CDuiString& layerButton) {
    if (!Pm) return;
    auto* tab = dynamic_cast<CTabLayoutUI*>(Pm->FindControl(L"anima_kb"));
    if (!tab || tab->GetCurSel() != 1) return;
    ShowKeyPressed(EditedControl);
    PlantSetCtrl();
    SetCtrl.PageEditedControl = EditedControl;
    SetCtrl.Open(layerButton, GetDefaultKeyName(EditedControl), &Model, MacroStore, &KeyNames);
}

bool CKBPageCtrl::OnPanelButton(const CDuiString& name) {
    if (!Pm) return false;
    if (name == L"opt_KBSet_MacroTab") {
        // A key without a macro shows no macros until a group is chosen.
        auto* groups = dynamic_cast<CListUI*>(Pm->FindControl(L"list_KBSet_MacroGroupVal"));
        if (!CKBConfig::IsValidSlot(CurrentSlot)) return true;
        const KBKeyMap& keys = Model.slotKeyMaps[CurrentSlot];
        const auto it = keys.find(EditedControl);
        if (it == keys.end()) return true;
        const int code = Model.FnEn ? it->second.FnKey : it->second.KBKey;
        if (!IsMacroCode(code) && groups && groups->GetCurSel() < 0)
            if (auto* macros = dynamic_cast<CListUI*>(Pm->FindControl(L"list_KBSet_MacroVal")))
                macros->RemoveAll();
        return true;
    }
    if (name == L"ConfirmMacroOverflow") {
        SetCtrl.ShowOverflow(false);
        // The panel lists the macros of its group again.
        if (auto* groups = dynamic_cast<CListUI*>(Pm->FindControl(L"list_KBSet_MacroGroupVal"))) {
            groups->SelectItem(-1, false, false);
            groups->SelectItem(SetCtrl.SelectedGroup, false, true);
        }
        return true;
    }
    return false;
}

void CKBPageCtrl::OnKeyChanged() {
    RefreshKeyTexts();
    UpdateMemInMacro();
    UpdateMacroBindKeys();
    if (MacroStore) MacroStore->RebuildMacroJson();
    if (Hwnd) ::PostMessage(Hwnd, MSG_MACRO_CHANGED, 2, 0);
    ShowKeyPressed(EditedControl);
    PublishReaderSnapshot();
    if (m_applyRunning || SlotSwitchPending) {
        // The running apply took the slot before this change: a full push after it brings the
        // key to the keyboard instead of leaving it out of step.
        ConfigReplaced = 1;
        StartApplyThread(1);
        return;
    }
    if (Busy) return;
    if (Hwnd) ::PostMessage(Hwnd, MSG_KB_SETTING, IsKnobName(EditedControl) ? 5 : 4, CurrentSlot);
}

void CKBPageCtrl::UpdateMemInMacro() {
    if (!CKBConfig::IsValidSlot(CurrentSlot)) return;
    KBKeyMap& keys = Model.slotKeyMaps[CurrentSlot];
    const auto it = keys.find(EditedControl);
    if (it == keys.end()) return;
    KBKeyRecord& key = it->second;
    const bool fn = Model.FnEn != 0;
    if (!IsMacroCode(fn ? key.FnKey : key.KBKey)) return;
    const CDuiString& group = fn ? key.FnGrpGuid : key.grpGuid;
    const CDuiString& macro = fn ? key.FnMacGuid : key.macGuid;
    int& memId = fn ? key.FnMemMacId : key.MemMacId;

    memId = Model.macroBindings.Bind(CurrentSlot, group, macro);
}

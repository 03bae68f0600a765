// The key side of the keyboard page as loads, slot changes and keyboard reports refresh it: key
// texts on the edited layer, macro names and the macros' bound keys, the keyboard's macro
// slots, the marks on changed keys, the knob buttons, the layer switch and the slot options.
#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"

namespace {

const wchar_t* const kKnobButtons[] = {L"btn_KB_Scr_Up", L"btn_KB_Scr_Dn", L"btn_KB_Scr2_Up",
                                       L"btn_KB_Scr2_Dn"};

bool IsKnobName(const CDuiString& name) {
    return name.Find(L"btn_KB_Scr") >= 0;
}

CDuiString SlotNumber(int slot) {
    CDuiString s;
    s.Format(L"%d", slot);
    return s;
}

// The record's function on the edited layer, and its text there.
int& LayerCode(KBKeyRecord& r, bool fn) {
    return fn ? r.FnKey : r.KBKey;
}
int LayerCode(const KBKeyRecord& r, bool fn) {
    return fn ? r.FnKey : r.KBKey;
}
KBText& LayerText(KBKeyRecord& r, bool fn) {
    return fn ? r.FnText : r.text;
}

}  // namespace

// ---- texts and macros

void CKBPageCtrl::RefreshKeyTexts() {
    const bool fn = m_model.EditsFnLayer();
    for (int s = 0; s < kKBSlotCount; ++s) {
        for (auto& [name, key] : m_model.slotKeyMaps[s]) {
            int& code = LayerCode(key, fn);
            if (code == kKBCodeNone) {
                const auto factory = m_model.resetKeyMaps[s].find(name);
                if (factory != m_model.resetKeyMaps[s].end()) code = LayerCode(factory->second, fn);
            }
            if (code < kKBCodeMacro) LayerText(key, fn) = m_keyNames.GetKeyDisplayName(code, m_model.extKeys);
        }
    }
}

CDuiString CKBPageCtrl::GetDefaultKeyName(const CDuiString& name) const {
    if (!CKBConfig::IsValidSlot(m_currentSlot)) return L"Unknown Key";
    const KBKeyMap& keys = m_model.slotKeyMaps[m_currentSlot];
    if (keys.find(name) == keys.end()) return L"Unknown Key";
    const KBKeyMap& factory = m_model.resetKeyMaps[m_currentSlot];
    const auto it = factory.find(name);
    const int code = it == factory.end() ? 0 : it->second.KBKey;
    return m_keyNames.GetKeyDisplayName(code, m_model.extKeys);
}

CDuiString CKBPageCtrl::FindMacroName(const CDuiString& groupGuid,
                                      const CDuiString& macroGuid) const {
    if (m_macroStore)
        for (const MacroGroupRecord& g : m_macroStore->groups) {
            if (g.GrpGuid != groupGuid) continue;
            for (const MacroRecord& m : g.MacroInfo)
                if (m.MacroGuid == macroGuid) return L"M:" + m.MacroName;
        }
    return L"Macro_Null";
}

void CKBPageCtrl::ResolveMacroBindings(CMacroStore* store) {
    if (store) m_macroStore = store;
    const bool fn = m_model.EditsFnLayer();
    for (int s = 0; s < kKBSlotCount; ++s) {
        for (auto& [name, key] : m_model.slotKeyMaps[s]) {
            int& code = LayerCode(key, fn);
            if (!IsMacroCode(code)) continue;
            const CDuiString macro = fn ? FindMacroName(key.FnGrpGuid, key.FnMacGuid)
                                        : FindMacroName(key.grpGuid, key.macGuid);
            if (macro != L"Macro_Null") {
                LayerText(key, fn) = macro;
                continue;
            }
            // A library that did not load whole may lack the macro: the binding stays.
            if (!m_macroStore || m_macroStore->LoadFailed()) continue;
            // The macro left the library: the key does its factory function again.
            const auto factory = m_model.resetKeyMaps[s].find(name);
            code = factory == m_model.resetKeyMaps[s].end() ? kKBCodeNone
                                                          : LayerCode(factory->second, fn);
            LayerText(key, fn) = m_keyNames.GetKeyDisplayName(code, m_model.extKeys);
        }
    }
}

void CKBPageCtrl::RebuildMemMacroLists() {
    m_model.macroBindings.Rebuild(m_model.slotKeyMaps);
}

bool CKBPageCtrl::UpdateMacroBindKeys() {
    if (!m_macroStore) return false;
    bool changed = false;
    for (MacroGroupRecord& g : m_macroStore->groups) {
        for (MacroRecord& m : g.MacroInfo) {
            const int countBefore = m.BindKeys;
            std::vector<MacroKeyBinding> before;
            if (auto it = m.BindKeysInfo.find(m_deviceName); it != m.BindKeysInfo.end())
                before = std::move(it->second);
            m.BindKeys = 0;
            m.BindKeysInfo.erase(m_deviceName);
            std::vector<MacroKeyBinding> bindings;
            for (int s = 0; s < kKBSlotCount; ++s) {
                // The list says which profile holds the binding, by the name the user gave it.
                CDuiString config = L"KBProfile" + SlotNumber(s + 1);
                if (s < static_cast<int>(m_slotProfileKeys.size()))
                    for (const ProfileRecord& p : m_profiles)
                        if (p.key == m_slotProfileKeys[s] && !p.name.IsEmpty()) config = p.name;
                for (const auto& [name, key] : m_model.slotKeyMaps[s]) {
                    const auto factory = m_model.resetKeyMaps[s].find(name);
                    const KBKeyRecord* f =
                        factory == m_model.resetKeyMaps[s].end() ? nullptr : &factory->second;
                    if (!key.grpGuid.IsEmpty() && !key.macGuid.IsEmpty() &&
                        key.grpGuid == g.GrpGuid && key.macGuid == m.MacroGuid) {
                        bindings.push_back(
                            {config, m_keyNames.GetKeyDisplayName(f ? f->KBKey : 0, m_model.extKeys)});
                        ++m.BindKeys;
                    }
                    if (!key.FnGrpGuid.IsEmpty() && !key.FnMacGuid.IsEmpty() &&
                        key.FnGrpGuid == g.GrpGuid && key.FnMacGuid == m.MacroGuid) {
                        bindings.push_back(
                            {config, L"Fn + " + m_keyNames.GetKeyDisplayName(f ? f->FnKey : 0,
                                                                         m_model.extKeys)});
                        ++m.BindKeys;
                    }
                }
            }
            changed = changed || m.BindKeys != countBefore || bindings != before;
            m.BindKeysInfo[m_deviceName] = std::move(bindings);
        }
    }
    return changed;
}

void CKBPageCtrl::SaveMacroBindings() {
    if (!UpdateMacroBindKeys()) return;
    m_macroStore->RebuildMacroJson();
    TellMacroLibraryChanged();
}

// ---- marks, knob buttons and the key page

namespace {

// What a changed key writes on its cap: its text on the edited layer, a bound macro's name
// without the "M:" the tip shows. A function the language names (the panel's name for it,
// "Stumm" for Mute in German) is written in the language's word, however long: the cap's
// smaller type takes what its own does not hold.
CDuiString CapText(const CKBPageCtrl& page, const KBKeyRecord& key, bool fn) {
    const CDuiString& text = fn ? key.FnText : key.text;
    const int code = LayerCode(key, fn);
    if (IsMacroCode(code)) return text.Find(L"M:") == 0 ? text.Mid(2) : text;
    const KeyNameEntry* entry = page.KeyNames().Find(code);
    const int cut = entry ? entry->itemName.Find(L'_') : -1;
    if (cut < 0) return text;
    const CDuiString id = L"KeyFn_" + entry->itemName.Mid(cut + 1);
    const CDuiString named = page.GetText(id);
    if (named != id && !named.IsEmpty()) return named;
    return text;
}

// The part of the button's picture that image cuts, taken from sheet instead; empty when the
// sheet is not known or the image cuts nothing.
CDuiString FromSheet(const CDuiString& image, const CDuiString& sheet) {
    const int source = image.Find(L" source=");
    if (sheet.IsEmpty() || source < 0) return CDuiString();
    return L"file='" + sheet + L"'" + image.Mid(source);
}

}  // namespace

void CKBPageCtrl::ShowKeyCap(const CDuiString& buttonName, bool pressed) {
    if (!m_pm || !CKBConfig::IsValidSlot(m_currentSlot)) return;
    auto* button = dynamic_cast<COptionUI*>(m_pm->FindControl(buttonName));
    if (!button) return;
    // Knob records are kept per slot.
    const CDuiString name = IsKnobName(buttonName) ? buttonName + SlotNumber(m_currentSlot) : buttonName;
    const bool fn = m_model.EditsFnLayer();
    const KBKeyMap& keys = m_model.slotKeyMaps[m_currentSlot];
    const KBKeyMap& factory = m_model.resetKeyMaps[m_currentSlot];
    const auto it = keys.find(name);
    bool changed = false;
    if (it != keys.end()) {
        const auto f = factory.find(name);
        // A key the factory copy does not hold counts from its own code.
        const int factoryCode = f != factory.end() ? LayerCode(f->second, fn)
                                : fn              ? kKBCodeNone
                                                  : it->second.ownCode;
        changed = LayerCode(it->second, fn) != factoryCode;
    }
    const CDuiString text = changed ? CapText(*this, it->second, fn) : CDuiString();
    if (button->GetText() != text) button->SetText(text);
    if (!changed && !pressed) {
        button->Selected(false, false);
        return;
    }
    CDuiString image;
    if (changed)
        image = FromSheet(button->GetHotImage(), pressed ? m_changedDownKeySheet : m_changedKeySheet);
    if (image.IsEmpty()) image = pressed ? button->GetPushedImage() : button->GetHotImage();
    button->SetSelectedImage(image);
    button->Selected(true, false);
}

void CKBPageCtrl::MarkChangedKeys() {
    if (!m_pm || !CKBConfig::IsValidSlot(m_currentSlot)) return;
    for (const auto& [name, key] : m_model.slotKeyMaps[m_currentSlot])
        if (!IsKnobName(name)) ShowKeyCap(name, false);
}

void CKBPageCtrl::MarkKeyIfChanged(const CDuiString& name, CControlUI* control) {
    if (!control || !CKBConfig::IsValidSlot(m_currentSlot)) return;
    if (!m_model.slotKeyMaps[m_currentSlot].count(name)) return;
    ShowKeyCap(control->GetName(), false);
}

void CKBPageCtrl::RefreshScrollKeys() {
    if (!m_pm) return;
    for (const wchar_t* knob : kKnobButtons)
        MarkKeyIfChanged(CDuiString(knob) + SlotNumber(m_currentSlot), m_pm->FindControl(knob));
}

void CKBPageCtrl::RefreshKeyPage() {
    if (m_pm) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm->FindControl(L"anima_kb")))
            tab->SelectItem(0);
        if (CControlUI* blanks = m_pm->FindControl(L"ver_on_blanks")) blanks->SetVisible(true);
    }
    MarkChangedKeys();
    RefreshScrollKeys();
    // The slot may have changed.
    PublishReaderSnapshot();
}

void CKBPageCtrl::RefreshFnButtons() {
    if (!m_pm) return;
    const bool fn = m_model.EditsFnLayer();
    if (auto* layer = dynamic_cast<COptionUI*>(m_pm->FindControl(fn ? L"btn_FnEn1" : L"btn_FnEn0")))
        layer->Selected(true, false);
    // The caption under the keys says which layer they show and edit.
    if (CControlUI* c = m_pm->FindControl(L"lab_kbediting_std")) c->SetVisible(!fn);
    if (CControlUI* c = m_pm->FindControl(L"lab_kbediting_fn")) c->SetVisible(fn);
    // The Fn key cannot be given a function on its own layer.
    for (const wchar_t* name : {L"ItemValue0xF1_Fn", L"btn_KBKey_Fn"}) {
        if (CControlUI* c = m_pm->FindControl(name)) {
            c->SetEnabled(!fn);
            if (auto* b = dynamic_cast<CButtonUI*>(c)) b->SetTextColor(fn ? 0x7F000000 : 0);
        }
    }
}

// ---- slots and profiles

void CKBPageCtrl::RefreshSlotTexts() {
    if (!m_pm) return;
    if (auto* current =
            dynamic_cast<COptionUI*>(m_pm->FindControl(L"DefaultProfile" + SlotNumber(m_currentSlot))))
        current->Selected(true, false);
    for (int s = 0; s < kKBPageSlotCount && s < static_cast<int>(m_slotProfileKeys.size()); ++s) {
        for (const ProfileRecord& p : m_profiles) {
            if (p.key != m_slotProfileKeys[s]) continue;
            if (CControlUI* option = m_pm->FindControl(L"DefaultProfile" + SlotNumber(s)))
                option->SetText(p.name);
            break;
        }
    }
}

void CKBPageCtrl::RefreshProfileUseFlags() {
    for (ProfileRecord& p : m_profiles) {
        p.inUse = 0;
        for (const CDuiString& key : m_slotProfileKeys)
            if (key == p.key) p.inUse = 1;
    }
}

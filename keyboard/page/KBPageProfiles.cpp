// The keyboard page's user profiles and its two slots: saving a slot into the profile it shows,
// switching slots, and the profile list's add, delete, rename and assignment to the current
// slot. Every change of a profile's number, name or slot is written to the feature file at once.
#include <filesystem>
#include <map>
#include <string>

#include "keyboard/page/KBPageCtrl.h"
#include "macro/MacroStore.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"
#include "ui/FileExchange.h"
#include "ui/UiMessages.h"

namespace {

const wchar_t kProfileList[] = L"list_KBSet_ProfileVal";
const wchar_t kRenameEdit[] = L"RenameAddProfileEdit";
const wchar_t kSlotOption[] = L"DefaultProfile";
// The key the panel edits while it shows the profile tab.
const wchar_t kSlotPanelKey[] = L"btn_KBKey_KeyPad1";
// What the feature file's reader takes of a value.
constexpr int kMaxNameLength = 259;

std::string Ascii(const CDuiString& s) {
    return DuiToUtf8(s);
}

std::string SlotKeyName(const char* base, int slot) {
    return base + std::to_string(slot);
}

CDuiString SuffixedName(const CDuiString& name, int suffix) {
    if (suffix == 0) return name;
    CDuiString s;
    s.Format(L"(%d)", suffix);
    return name + s;
}

// A name as the feature file can keep it: one line, no surrounding blanks. A line break would
// start a key of its own in the file.
CDuiString CleanProfileName(const CDuiString& text) {
    std::wstring out;
    for (wchar_t c : text.str()) out += (c < 0x20 || c == 0x7F) ? L' ' : c;
    const size_t first = out.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return CDuiString();
    out = out.substr(first, out.find_last_not_of(L" \t") - first + 1);
    if (out.size() > kMaxNameLength) out.resize(kMaxNameLength);
    return CDuiString(out);
}


// The list item a control of the profile list sits in, and its index.
int ItemIndexOf(CControlUI* control) {
    for (CControlUI* c = control; c; c = c->GetParent())
        if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem")))
            return item->GetIndex();
    return -1;
}

// The name edit rests disabled in an empty rectangle while no name is edited.
void ParkRenameEdit(CEditUI* edit) {
    if (!edit) return;
    edit->SetEnabled(false);
    edit->SetFixedXY(SIZE{0, 0});
    edit->SetFixedWidth(0);
    edit->SetFixedHeight(0);
    edit->SetPos(RECT{0, 0, 0, 0});
}

bool Renumber(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

}  // namespace

// ---- saving

int CKBPageCtrl::SlotProfileIndex(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_slotProfileKeys.size())) return -1;
    for (size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].key == m_slotProfileKeys[slot]) return static_cast<int>(i);
    return -1;
}

CDuiString CKBPageCtrl::ProfileFilePath(int index) const {
    return m_devicePath + L"/Config/" + KBProfileKey(index) + L".json";
}

void CKBPageCtrl::SaveSlotProfile() {
    const int p = SlotProfileIndex(m_currentSlot);
    const KBLedMode* lighting = m_model.LightingOf(m_currentSlot);
    if (p < 0 || !lighting) return;
    ProfileRecord& record = m_profiles[p];
    record.curporfile = m_currentSlot;
    record.keys = m_model.slotKeyMaps[m_currentSlot];
    CopyLedModeBlock(record.lighting.data(), lighting);
    m_model.workCurporfile = m_currentSlot;
    SaveProfileAt(ProfileFilePath(p));
}

void CKBPageCtrl::SaveProfileAt(const CDuiString& path) {
    m_profileUnsaved = !m_model.SaveProfileFile(path);
    if (m_profileUnsaved) ShowChangeNotSaved(m_hwnd, path);
}

void CKBPageCtrl::DropMacroBindings(const std::array<KBKeyMap, kKBSlotCount>& maps) {
    if (HoldWhileLoading([this, maps] { DropMacroBindings(maps); })) return;
    // The run was another keyboard's: this model never held what it took.
    if (m_loadedPath != m_devicePath) return;
    CDuiString lost;
    std::array<bool, kKBSlotCount> changed{};
    for (int s = 0; s < kKBSlotCount; ++s) {
        const int p = SlotProfileIndex(s);
        const CDuiString profile = p >= 0 ? m_profiles[p].name : CDuiString();
        for (auto& [name, own] : m_model.slotKeyMaps[s]) {
            auto it = maps[s].find(name);
            if (it == maps[s].end()) continue;
            const KBKeyRecord& run = it->second;
            const auto factory = m_model.resetKeyMaps[s].find(name);
            const KBKeyRecord* f =
                factory == m_model.resetKeyMaps[s].end() ? nullptr : &factory->second;
            // Only the bindings the run took away go; other edits made meanwhile stay.
            auto clear = [&](int& code, KBText& text, int& memId, KBText& group, KBText& macro,
                             int runCode, const KBText& runText, bool fn) {
                if (!IsMacroCode(code) || IsMacroCode(runCode)) return;
                code = runCode;
                text = runText;
                memId = 0;
                group.Empty();
                macro.Empty();
                changed[s] = true;
                CDuiString key = m_keyNames.GetKeyDisplayName(
                    f ? (fn ? f->FnKey : f->KBKey) : runCode, m_model.extKeys);
                if (fn) key = L"Fn + " + key;
                lost += L"\n" + (profile.IsEmpty() ? key : profile + L": " + key);
            };
            clear(own.KBKey, own.text, own.MemMacId, own.grpGuid, own.macGuid, run.KBKey,
                  run.text, false);
            clear(own.FnKey, own.FnText, own.FnMemMacId, own.FnGrpGuid, own.FnMacGuid, run.FnKey,
                  run.FnText, true);
        }
    }
    if (lost.IsEmpty()) return;
    // Each slot's profile holds what its slot holds now, in the list and in its file.
    const int workSlot = m_model.workCurporfile;
    for (int s = 0; s < kKBPageSlotCount; ++s) {
        const int p = SlotProfileIndex(s);
        if (!changed[s] || p < 0) continue;
        m_profiles[p].keys = m_model.slotKeyMaps[s];
        m_model.saveOverride = true;
        m_model.overrideSlot = s;
        m_model.workCurporfile = s;
        m_model.SaveProfileFile(ProfileFilePath(p));
        m_model.saveOverride = false;
    }
    m_model.workCurporfile = workSlot;
    RebuildMemMacroLists();
    UpdateMacroBindKeys();
    if (m_macroStore) m_macroStore->RebuildMacroJson();
    TellMacroLibraryChanged();
    RefreshKeyTexts();
    MarkChangedKeys();
    CDuiString text = GetText(L"BleMacrosLost");
    text += lost;
    if (m_host) m_host->TellUser(GetText(L"Tip"), text);
}

void CKBPageCtrl::SaveCurrentProfile() {
    // No keyboard was ever loaded (the tray and the exit call this for every device).
    if (m_featureFilePath.IsEmpty()) return;
    // While a load runs every change waits for it: the model holds nothing unsaved, and it may
    // be another folder's (a load abandoned, a keyboard of another kind being loaded).
    if (m_loading || m_loadedPath != m_devicePath) return;
    const int p = SlotProfileIndex(m_currentSlot);
    if (p >= 0) {
        m_model.workCurporfile = m_currentSlot;
        SaveProfileAt(ProfileFilePath(p));
    }
    if (m_currentSlot >= 0 && m_currentSlot < kKBPageSlotCount)
        IniWriteString(KBFilePath(m_featureFilePath), "AddProfile", "CurProfile",
                       std::to_string(m_currentSlot));
}

void CKBPageCtrl::SaveAndNotify() {
    if (HoldWhileLoading([this] { SaveAndNotify(); })) return;
    SaveCurrentProfile();
    SaveMacroBindings();
}

// ---- slots

void CKBPageCtrl::SwitchSlot(const CDuiString& optionName) {
    SaveSlotProfile();
    // "DefaultProfile<n>": the slot number starts at the fifteenth character.
    const int slot = TextToInt(optionName.Mid(14).GetData());
    if (slot < 0 || slot >= kKBPageSlotCount) return;
    m_model.curporfile = m_currentSlot = slot;
    IniWriteString(KBFilePath(m_featureFilePath), "AddProfile", "CurProfile", std::to_string(slot));
    m_currentLedMode = m_model.SelectedMode(slot);
    // The panel opens in profile mode on its profile tab, with the list filled. No key is
    // chosen: none shows pressed, and the key tabs wait until the user clicks a key.
    m_editedControl = kSlotPanelKey;
    m_markedKeys.clear();
    OpenPanel(optionName, GetDefaultKeyName(m_editedControl));
    if (m_pm)
        for (const wchar_t* tab : {L"opt_KBSet_SoftKb", L"opt_KBSet_MacroTab", L"opt_KBSet_Special"})
            if (CControlUI* c = m_pm->FindControl(tab)) c->SetEnabled(false);
    RefreshKeyTexts();
    ResolveMacroBindings(m_macroStore);
    RebuildMemMacroLists();
    RefreshLedPanel();
    MarkChangedKeys();
    RefreshScrollKeys();
    MarkSlotProfile();
    PublishReaderSnapshot();
}

// ---- the profile list

void CKBPageCtrl::FillProfileList() {
    auto* list = m_pm ? dynamic_cast<CListUI*>(m_pm->FindControl(kProfileList)) : nullptr;
    if (!list) return;
    const int selected = list->GetCurSel();
    FillProfileRows(m_pm, list, m_profiles);
    if (selected >= 0 && selected < list->GetCount()) list->SelectItem(selected, false, false);
    MarkSlotProfile();
}

void CKBPageCtrl::MarkSlotProfile() {
    auto* list = m_pm ? dynamic_cast<CListUI*>(m_pm->FindControl(kProfileList)) : nullptr;
    if (!list) return;
    const int kept = SlotProfileIndex(m_currentSlot);
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* item = list->GetItemAt(i);
        if (CControlUI* mark = m_pm->FindSubControlByName(item, L"ProfileInSlot"))
            mark->SetVisible(i == kept);
        if (auto* label = dynamic_cast<CLabelUI*>(m_pm->FindSubControlByName(item, L"ProfileName")))
            label->SetFont(i == kept ? 1 : 5);
    }
}

bool CKBPageCtrl::IsProfileNameTaken(const CDuiString& name, int suffix) const {
    const CDuiString candidate = SuffixedName(name, suffix);
    for (const ProfileRecord& p : m_profiles)
        if (p.name == candidate) return true;
    return false;
}

int CKBPageCtrl::NextProfileNameSuffix(const CDuiString& name, int suffix) const {
    while (IsProfileNameTaken(name, suffix)) ++suffix;
    return suffix;
}

void CKBPageCtrl::AddProfile() {
    const KBLedMode* factoryLighting =
        CKBConfig::IsLightingSlot(m_currentSlot)
            ? m_model.resetLighting.data() + m_currentSlot * kKBLedModeCount
            : nullptr;
    if (!CKBConfig::IsValidSlot(m_currentSlot) || !factoryLighting) return;
    if (m_profileNum != static_cast<int>(m_profiles.size()) || m_profileNum >= kKBMaxProfiles) return;

    ProfileRecord record;
    record.key = KBProfileKey(m_profileNum);
    record.name = IsProfileNameTaken(record.key, 0)
                      ? SuffixedName(record.key, NextProfileNameSuffix(record.key, 1))
                      : record.key;
    record.curporfile = m_currentSlot;
    record.keys = m_model.resetKeyMaps[m_currentSlot];
    CopyLedModeBlock(record.lighting.data(), factoryLighting);

    // A new profile starts from the slot's factory keys and lighting, in its record and in its
    // file alike, so that assigning it later changes nothing the file does not say.
    CKBConfig scratch = m_model;
    scratch.slotKeyMaps[m_currentSlot] = record.keys;
    CopyLedModeBlock(scratch.LightingOf(m_currentSlot), factoryLighting);
    scratch.curporfile = m_currentSlot;
    scratch.workCurporfile = m_currentSlot;
    scratch.saveOverride = false;
    if (!scratch.SaveProfileFile(ProfileFilePath(m_profileNum))) return;

    ++m_profileNum;
    m_model.workCurporfile = m_currentSlot;
    const std::string feature = KBFilePath(m_featureFilePath);
    IniWriteInt(feature, "AddProfile", "ProfileNum", m_profileNum);
    IniWriteString(feature, "AddProfile", Ascii(record.key), DuiToUtf8(record.name));
    m_profiles.push_back(std::move(record));
    FillProfileList();
}

void CKBPageCtrl::DeleteProfile(int w) {
    if (w < 0 || w >= static_cast<int>(m_profiles.size()) || m_profiles[w].inUse) return;
    const std::string feature = KBFilePath(m_featureFilePath);
    std::error_code ec;
    std::filesystem::remove(KBFilePath(ProfileFilePath(w)), ec);
    m_profiles.erase(m_profiles.begin() + w);
    m_profileNum = static_cast<int>(m_profiles.size());

    // The later profiles move down one number: their files, their keys and the slots that
    // show them.
    for (int i = w; i < m_profileNum; ++i) {
        ProfileRecord& p = m_profiles[i];
        const CDuiString oldKey = p.key;
        const CDuiString newKey = KBProfileKey(i);
        if (p.inUse)
            for (int s = 0; s < static_cast<int>(m_slotProfileKeys.size()); ++s)
                if (m_slotProfileKeys[s] == oldKey) {
                    m_slotProfileKeys[s] = newKey;
                    IniWriteString(feature, "AddProfile", SlotKeyName("ApplyProfile", s),
                                   Ascii(newKey));
                }
        Renumber(KBFilePath(ProfileFilePath(i + 1)), KBFilePath(ProfileFilePath(i)));
        p.key = newKey;
        IniWriteString(feature, "AddProfile", Ascii(newKey), DuiToUtf8(p.name));
    }
    IniDeleteKey(feature, "AddProfile", Ascii(KBProfileKey(m_profileNum)));
    IniWriteInt(feature, "AddProfile", "ProfileNum", m_profileNum);

    // The list keeps the item that was selected.
    auto* list = m_pm ? dynamic_cast<CListUI*>(m_pm->FindControl(kProfileList)) : nullptr;
    int selected = list ? list->GetCurSel() : -1;
    if (list) list->UnSelectAll();
    FillProfileList();
    if (list && selected >= 0) {
        if (w < selected) --selected;
        if (selected < list->GetCount()) list->SelectItem(selected, false, false);
    }
}

void CKBPageCtrl::StartProfileRename(int index) {
    if (!m_pm || index < 0 || index >= static_cast<int>(m_profiles.size())) return;
    auto* list = dynamic_cast<CListUI*>(m_pm->FindControl(kProfileList));
    auto* edit = dynamic_cast<CEditUI*>(m_pm->FindControl(kRenameEdit));
    if (!list || !edit || index >= list->GetCount()) return;
    CControlUI* item = list->GetItemAt(index);
    CControlUI* nameLabel = m_pm->FindSubControlByName(item, L"ProfileName");
    const RECT over = (nameLabel ? nameLabel : item)->GetPos();
    m_renameIndex = index;
    edit->SetEnabled(true);
    // The edit floats in the list's container: its place is kept relative to that.
    if (CControlUI* parent = edit->GetParent()) {
        const RECT base = parent->GetPos();
        edit->SetFixedXY(SIZE{over.left - base.left, over.top - base.top});
    }
    edit->SetFixedWidth(over.right - over.left);
    edit->SetFixedHeight(over.bottom - over.top);
    edit->SetPos(over);
    edit->SetText(m_profiles[index].name);
    edit->SetFocus();
    edit->SetSelAll();
    m_renameActive = 1;
}

void CKBPageCtrl::FinishProfileRename(CControlUI* sender) {
    if (!m_renameActive) return;
    m_renameActive = 0;
    auto* edit = dynamic_cast<CEditUI*>(sender);
    if (!edit && m_pm) edit = dynamic_cast<CEditUI*>(m_pm->FindControl(kRenameEdit));
    const CDuiString name = edit ? CleanProfileName(edit->GetText()) : CDuiString();
    if (!name.IsEmpty() && m_renameIndex >= 0 && m_renameIndex < static_cast<int>(m_profiles.size()) &&
        name != m_profiles[m_renameIndex].name) {
        ProfileRecord& p = m_profiles[m_renameIndex];
        p.name = name;
        IniWriteString(KBFilePath(m_featureFilePath), "AddProfile", Ascii(p.key), DuiToUtf8(name));
        if (edit) edit->SetText(name);
        if (m_pm) {
            for (int s = 0; s < static_cast<int>(m_slotProfileKeys.size()); ++s) {
                if (m_slotProfileKeys[s] != p.key) continue;
                const CDuiString option = CDuiString(kSlotOption) + std::to_wstring(s);
                if (CControlUI* o = m_pm->FindControl(option)) o->SetText(name);
            }
            if (auto* list = dynamic_cast<CListUI*>(m_pm->FindControl(kProfileList));
                list && m_renameIndex < list->GetCount())
                if (CControlUI* label =
                        m_pm->FindSubControlByName(list->GetItemAt(m_renameIndex), L"ProfileName"))
                    label->SetText(name);
        }
    }
    ParkRenameEdit(edit);
}

void CKBPageCtrl::AssignProfileToSlot(int index) {
    // An open name edit closes unapplied.
    if (m_renameActive) {
        m_renameActive = 0;
        ParkRenameEdit(m_pm ? dynamic_cast<CEditUI*>(m_pm->FindControl(kRenameEdit)) : nullptr);
    }
    if (index < 0 || index >= static_cast<int>(m_profiles.size())) return;
    const int slot = m_currentSlot;
    if (slot < 0 || slot >= static_cast<int>(m_slotProfileKeys.size()) || !m_model.LightingOf(slot))
        return;
    SaveSlotProfile();
    const ProfileRecord& p = m_profiles[index];
    m_slotProfileKeys[slot] = p.key;
    IniWriteString(KBFilePath(m_featureFilePath), "AddProfile", SlotKeyName("ApplyProfile", slot),
                   Ascii(p.key));
    m_model.slotKeyMaps[slot] = p.keys;
    CopyLedModeBlock(m_model.LightingOf(slot), p.lighting.data());
    RefreshProfileUseFlags();
    m_slotTextGuard = 1;
    RefreshSlotTexts();
    m_slotTextGuard = 0;
    if (m_hwnd) ::SendMessage(m_hwnd, MSG_UPDATE_PROFILE_LIST, 2, 0);
    RefreshKeyTexts();
    ResolveMacroBindings(m_macroStore);
    RebuildMemMacroLists();
    SaveMacroBindings();
    // The lighting panel shows the new profile's mode.
    m_currentLedMode = m_model.SelectedMode(slot);
    RefreshLedPanel();
    MarkChangedKeys();
    RefreshScrollKeys();
    // The key the user chose stays pressed; after a slot switch none is.
    if (!m_markedKeys.empty()) ShowKeyPressed(m_editedControl);
    MarkSlotProfile();
    PublishReaderSnapshot();
    m_profileAssigned = 1;
    StartApplyThread(1);
}

// ---- clicks

bool CKBPageCtrl::OnProfileClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (!sender) return false;
    const CDuiString name = sender->GetName();
    if (name == L"Btn_AddProfile") {
        AddProfile();
        return true;
    }
    if (name == L"DeleteProfile") {
        const int w = ItemIndexOf(sender);
        if (w < 0 || w >= static_cast<int>(m_profiles.size()) || m_profiles[w].inUse) return true;
        CDuiString question = GetText(L"DelProfileAsk");
        question.Replace(L"%s", m_profiles[w].name.GetData());
        if (Confirm(question, L"AskDelete")) DeleteProfile(w);
        return true;
    }
    if (name == L"RenameProfile") {
        StartProfileRename(ItemIndexOf(sender));
        return true;
    }
    if (name.Left(14) == kSlotOption) {
        // A click on the current slot's option opens its profiles again; choosing the other
        // slot is its selection change.
        if (TextToInt(name.Mid(14).GetData()) == m_currentSlot) SwitchSlot(name);
        return true;
    }
    return false;
}

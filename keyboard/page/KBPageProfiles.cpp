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
    if (slot < 0 || slot >= static_cast<int>(SlotProfileKeys.size())) return -1;
    for (size_t i = 0; i < Profiles.size(); ++i)
        if (Profiles[i].key == SlotProfileKeys[slot]) return static_cast<int>(i);
    return -1;
}

CDuiString CKBPageCtrl::ProfileFilePath(int index) const {
    return DevicePath + L"/Config/" + KBProfileKey(index) + L".json";
}

void CKBPageCtrl::SaveSlotProfile() {
    const int p = SlotProfileIndex(CurrentSlot);
    const KBLedMode* lighting = Model.LightingOf(CurrentSlot);
    if (p < 0 || !lighting) return;
    ProfileRecord& record = Profiles[p];
    record.curporfile = CurrentSlot;
    record.keys = Model.slotKeyMaps[CurrentSlot];
    CopyLedModeBlock(record.lighting.data(), lighting);
    Model.workCurporfile = CurrentSlot;
    Model.SaveProfileFile(ProfileFilePath(p));
}

void CKBPageCtrl::SaveCurrentProfile() {
    // No keyboard was ever loaded (the tray and the exit call this for every device).
    if (FeatureFilePath.IsEmpty()) return;
    const int p = SlotProfileIndex(CurrentSlot);
    if (p >= 0) {
        Model.workCurporfile = CurrentSlot;
        Model.SaveProfileFile(ProfileFilePath(p));
    }
    if (CurrentSlot >= 0 && CurrentSlot < kKBPageSlotCount)
        IniWriteString(KBFilePath(FeatureFilePath), "AddProfile", "CurProfile",
                       std::to_string(CurrentSlot));
}

void CKBPageCtrl::SaveAndNotify() {
    SaveCurrentProfile();
    UpdateMacroBindKeys();
    if (MacroStore) MacroStore->RebuildMacroJson();
    if (Hwnd) ::PostMessage(Hwnd, MSG_MACRO_CHANGED, 2, 0);
}

// ---- slots

void CKBPageCtrl::SwitchSlot(const CDuiString& optionName) {
    SaveSlotProfile();
    // "DefaultProfile<n>": the slot number starts at the fifteenth character.
    const int slot = TextToInt(optionName.Mid(14).GetData());
    if (slot < 0 || slot >= kKBPageSlotCount) return;
    Model.curporfile = CurrentSlot = slot;
    IniWriteString(KBFilePath(FeatureFilePath), "AddProfile", "CurProfile", std::to_string(slot));
    CurrentLedMode = Model.SelectedMode(slot);
    EditedControl = kSlotPanelKey;
    MarkedKeys = {EditedControl};
    // The panel opens in profile mode on its profile tab, with the list filled.
    OpenPanel(optionName, GetDefaultKeyName(EditedControl));
    RefreshKeyTexts();
    ResolveMacroBindings(MacroStore);
    RebuildMemMacroLists();
    RefreshLedPanel();
    MarkChangedKeys();
    RefreshScrollKeys();
    ShowKeyPressed(EditedControl);
    PublishReaderSnapshot();
}

// ---- the profile list

void CKBPageCtrl::FillProfileList() {
    auto* list = Pm ? dynamic_cast<CListUI*>(Pm->FindControl(kProfileList)) : nullptr;
    if (!list) return;
    const int selected = list->GetCurSel();
    FillProfileRows(Pm, list, Profiles);
    if (selected >= 0 && selected < list->GetCount()) list->SelectItem(selected, false, false);
}

bool CKBPageCtrl::IsProfileNameTaken(const CDuiString& name, int suffix) const {
    const CDuiString candidate = SuffixedName(name, suffix);
    for (const ProfileRecord& p : Profiles)
        if (p.name == candidate) return true;
    return false;
}

int CKBPageCtrl::NextProfileNameSuffix(const CDuiString& name, int suffix) const {
    while (IsProfileNameTaken(name, suffix)) ++suffix;
    return suffix;
}

void CKBPageCtrl::AddProfile() {
    const KBLedMode* factoryLighting =
        CKBConfig::IsLightingSlot(CurrentSlot)
            ? Model.resetLighting.data() + CurrentSlot * kKBLedModeCount
            : nullptr;
    if (!CKBConfig::IsValidSlot(CurrentSlot) || !factoryLighting) return;
    if (ProfileNum != static_cast<int>(Profiles.size()) || ProfileNum >= kKBMaxProfiles) return;

    ProfileRecord record;
    record.key = KBProfileKey(ProfileNum);
    record.name = IsProfileNameTaken(record.key, 0)
                      ? SuffixedName(record.key, NextProfileNameSuffix(record.key, 1))
                      : record.key;
    record.curporfile = CurrentSlot;
    record.keys = Model.resetKeyMaps[CurrentSlot];
    CopyLedModeBlock(record.lighting.data(), factoryLighting);

    // A new profile starts from the slot's factory keys and lighting, in its record and in its
    // file alike, so that assigning it later changes nothing the file does not say.
    CKBConfig scratch = Model;
    scratch.slotKeyMaps[CurrentSlot] = record.keys;
    CopyLedModeBlock(scratch.LightingOf(CurrentSlot), factoryLighting);
    scratch.curporfile = CurrentSlot;
    scratch.workCurporfile = CurrentSlot;
    scratch.saveOverride = false;
    if (!scratch.SaveProfileFile(ProfileFilePath(ProfileNum))) return;

    ++ProfileNum;
    Model.workCurporfile = CurrentSlot;
    const std::string feature = KBFilePath(FeatureFilePath);
    IniWriteInt(feature, "AddProfile", "ProfileNum", ProfileNum);
    IniWriteString(feature, "AddProfile", Ascii(record.key), DuiToUtf8(record.name));
    Profiles.push_back(std::move(record));
    FillProfileList();
}

void CKBPageCtrl::DeleteProfile(int w) {
    if (w < 0 || w >= static_cast<int>(Profiles.size()) || Profiles[w].inUse) return;
    const std::string feature = KBFilePath(FeatureFilePath);
    std::error_code ec;
    std::filesystem::remove(KBFilePath(ProfileFilePath(w)), ec);
    Profiles.erase(Profiles.begin() + w);
    ProfileNum = static_cast<int>(Profiles.size());

    // The later profiles move down one number: their files, their keys and the slots that
    // show them.
    for (int i = w; i < ProfileNum; ++i) {
        ProfileRecord& p = Profiles[i];
        const CDuiString oldKey = p.key;
        const CDuiString newKey = KBProfileKey(i);
        if (p.inUse)
            for (int s = 0; s < static_cast<int>(SlotProfileKeys.size()); ++s)
                if (SlotProfileKeys[s] == oldKey) {
                    SlotProfileKeys[s] = newKey;
                    IniWriteString(feature, "AddProfile", SlotKeyName("ApplyProfile", s),
                                   Ascii(newKey));
                }
        Renumber(KBFilePath(ProfileFilePath(i + 1)), KBFilePath(ProfileFilePath(i)));
        p.key = newKey;
        IniWriteString(feature, "AddProfile", Ascii(newKey), DuiToUtf8(p.name));
    }
    IniDeleteKey(feature, "AddProfile", Ascii(KBProfileKey(ProfileNum)));
    IniWriteInt(feature, "AddProfile", "ProfileNum", ProfileNum);

    // The list keeps the item that was selected.
    auto* list = Pm ? dynamic_cast<CListUI*>(Pm->FindControl(kProfileList)) : nullptr;
    int selected = list ? list->GetCurSel() : -1;
    if (list) list->UnSelectAll();
    FillProfileList();
    if (list && selected >= 0) {
        if (w < selected) --selected;
        if (selected < list->GetCount()) list->SelectItem(selected, false, false);
    }
}

void CKBPageCtrl::StartProfileRename(int index) {
    if (!Pm || index < 0 || index >= static_cast<int>(Profiles.size())) return;
    auto* list = dynamic_cast<CListUI*>(Pm->FindControl(kProfileList));
    auto* edit = dynamic_cast<CEditUI*>(Pm->FindControl(kRenameEdit));
    if (!list || !edit || index >= list->GetCount()) return;
    CControlUI* item = list->GetItemAt(index);
    CControlUI* nameLabel = Pm->FindSubControlByName(item, L"ProfileName");
    const RECT over = (nameLabel ? nameLabel : item)->GetPos();
    RenameIndex = index;
    edit->SetEnabled(true);
    // The edit floats in the list's container: its place is kept relative to that.
    if (CControlUI* parent = edit->GetParent()) {
        const RECT base = parent->GetPos();
        edit->SetFixedXY(SIZE{over.left - base.left, over.top - base.top});
    }
    edit->SetFixedWidth(over.right - over.left);
    edit->SetFixedHeight(over.bottom - over.top);
    edit->SetPos(over);
    edit->SetText(Profiles[index].name);
    edit->SetFocus();
    edit->SetSelAll();
    RenameActive = 1;
}

void CKBPageCtrl::FinishProfileRename(CControlUI* sender) {
    if (!RenameActive) return;
    RenameActive = 0;
    auto* edit = dynamic_cast<CEditUI*>(sender);
    if (!edit && Pm) edit = dynamic_cast<CEditUI*>(Pm->FindControl(kRenameEdit));
    const CDuiString name = edit ? CleanProfileName(edit->GetText()) : CDuiString();
    if (!name.IsEmpty() && RenameIndex >= 0 && RenameIndex < static_cast<int>(Profiles.size()) &&
        name != Profiles[RenameIndex].name) {
        ProfileRecord& p = Profiles[RenameIndex];
        p.name = name;
        IniWriteString(KBFilePath(FeatureFilePath), "AddProfile", Ascii(p.key), DuiToUtf8(name));
        if (edit) edit->SetText(name);
        if (Pm) {
            for (int s = 0; s < static_cast<int>(SlotProfileKeys.size()); ++s) {
                if (SlotProfileKeys[s] != p.key) continue;
                const CDuiString option = CDuiString(kSlotOption) + std::to_wstring(s);
                if (CControlUI* o = Pm->FindControl(option)) o->SetText(name);
            }
            if (auto* list = dynamic_cast<CListUI*>(Pm->FindControl(kProfileList));
                list && RenameIndex < list->GetCount())
                if (CControlUI* label =
                        Pm->FindSubControlByName(list->GetItemAt(RenameIndex), L"ProfileName"))
                    label->SetText(name);
        }
    }
    ParkRenameEdit(edit);
}

void CKBPageCtrl::AssignProfileToSlot(int index) {
    // An open name edit closes unapplied.
    if (RenameActive) {
        RenameActive = 0;
        ParkRenameEdit(Pm ? dynamic_cast<CEditUI*>(Pm->FindControl(kRenameEdit)) : nullptr);
    }
    if (index < 0 || index >= static_cast<int>(Profiles.size())) return;
    const int slot = CurrentSlot;
    if (slot < 0 || slot >= static_cast<int>(SlotProfileKeys.size()) || !Model.LightingOf(slot))
        return;
    SaveSlotProfile();
    const ProfileRecord& p = Profiles[index];
    SlotProfileKeys[slot] = p.key;
    IniWriteString(KBFilePath(FeatureFilePath), "AddProfile", SlotKeyName("ApplyProfile", slot),
                   Ascii(p.key));
    Model.slotKeyMaps[slot] = p.keys;
    CopyLedModeBlock(Model.LightingOf(slot), p.lighting.data());
    RefreshProfileUseFlags();
    SlotTextGuard = 1;
    RefreshSlotTexts();
    SlotTextGuard = 0;
    if (Hwnd) ::SendMessage(Hwnd, MSG_UPDATE_PROFILE_LIST, 2, 0);
    RefreshKeyTexts();
    ResolveMacroBindings(MacroStore);
    RebuildMemMacroLists();
    UpdateMacroBindKeys();
    if (MacroStore) MacroStore->RebuildMacroJson();
    if (Hwnd) ::PostMessage(Hwnd, MSG_MACRO_CHANGED, 2, 0);
    // The lighting panel shows the new profile's mode.
    CurrentLedMode = Model.SelectedMode(slot);
    RefreshLedPanel();
    MarkChangedKeys();
    RefreshScrollKeys();
    MarkedKeys = {EditedControl};
    ShowKeyPressed(EditedControl);
    PublishReaderSnapshot();
    ProfileAssigned = 1;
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
        DeleteProfile(ItemIndexOf(sender));
        return true;
    }
    if (name == L"RenameProfile") {
        StartProfileRename(ItemIndexOf(sender));
        return true;
    }
    if (name.Left(14) == kSlotOption) {
        // A click on the current slot's option opens its profiles again; choosing the other
        // slot is its selection change.
        if (TextToInt(name.Mid(14).GetData()) == CurrentSlot) SwitchSlot(name);
        return true;
    }
    return false;
}

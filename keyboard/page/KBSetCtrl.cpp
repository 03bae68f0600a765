/*
 * Runs the panel that shows and changes what one keyboard key does in the current slot, on its
 * plain or its Fn layer. Open picks the key, reads its record out of the model through
 * TakeKeyState, chooses a tab, fills the lists and highlights the present function. User input
 * comes in through Notify: a click on a function item or a choice in the macro list ends in
 * ApplySelection, which edits the record in place and then calls KeyApplied. SelectedGroupIndex
 * and SelectedMacro remember the macro shown last, so a rebind can release the old one, and
 * MacroItemGuard keeps selections made by the code from counting as the user's.
 */
#include "keyboard/page/KBSetCtrl.h"

#include <map>
#include <memory>
#include <string>

#include <cwchar>

#include "macro/MacroStore.h"
#include "platform/Ini.h"
#include "toolkit/UIlib.h"
#include "ui/UiMessages.h"

namespace {

// The options of "KBSet" in tab order: profiles, "opt_KBSet_SoftKb", "opt_KBSet_MacroTab",
// "opt_KBSet_Special", found through their group. (The macro option is not "opt_KBSet_Macro":
// the mouse page's panel in the same window holds that name.)
const wchar_t* const kTabGroup = L"KBSet";
// The same index addresses an option in the KBSet group and a page of KB_tab_switch, so the order
// of the options in the skin and of the pages must both follow these constants.
constexpr int kTabCount = 4;
constexpr int kTabProfiles = 0;
constexpr int kTabSoftKb = 1;
constexpr int kTabMacro = 2;
constexpr int kTabSpecial = 3;

const wchar_t* const kMacroOption = L"opt_KBSet_MacroTab";
// An item name carries the function's code in hexadecimal and, after the underscore, the name part
// used for texts: ItemValue0xE9_VolAdd is code 233 with the text key KeyFn_VolAdd.
const wchar_t* const kItemPrefix = L"ItemValue0x";
const wchar_t* const kGroupList = L"list_KBSet_MacroGroupVal";
const wchar_t* const kMacroList = L"list_KBSet_MacroVal";
const wchar_t* const kProfileList = L"list_KBSet_ProfileVal";
// Containers whose function items carry a text label of the page's language.
const wchar_t* const kLabelledRows[] = {L"normalFuncHor2", L"normalFuncHor3", L"hor_KBSet_Adjust",
                                        L"scrollFuncHor"};

// Names of arrow keys as the skin spells them, and as the key names show them.
const struct {
    const wchar_t* word;
    const wchar_t* arrow;
} kArrows[] = {{L"Up", L"↑"}, {L"Down", L"↓"}, {L"Left", L"←"}, {L"Right", L"→"}};

bool Contains(const CDuiString& text, const wchar_t* part) {
    return text.Find(part) >= 0;
}

bool IsKnobKey(const CDuiString& name) {
    return Contains(name, L"btn_KB_Scr");
}

// The tab of a key's function: macros, special functions, or the soft keyboard.
int TabOfCode(int code) {
    // Macro codes are tested first, so that a range below cannot claim one. Codes outside the
    // listed ranges and values fall through to the soft keyboard: 182 gives the special tab, 184
    // the soft keyboard, 233 the special tab again.
    if (IsMacroCode(code)) return kTabMacro;
    if (code >= 300 || (code >= 181 && code <= 183) || code == 205 || code == 233 || code == 234 ||
        code == 255)
        return kTabSpecial;
    return kTabSoftKb;
}

// The Layer helpers return references into the record, so assigning to the result edits the
// model's key directly. The fn flag picks the layer, and a caller must pass the same flag to all
// of them to keep code, text, guids and device number of one layer together.
int& LayerCode(KBKeyRecord& r, bool fn) {
    return fn ? r.FnKey : r.KBKey;
}
KBText& LayerText(KBKeyRecord& r, bool fn) {
    return fn ? r.FnText : r.text;
}
KBText& LayerGroup(KBKeyRecord& r, bool fn) {
    return fn ? r.FnGrpGuid : r.grpGuid;
}
KBText& LayerMacro(KBKeyRecord& r, bool fn) {
    return fn ? r.FnMacGuid : r.macGuid;
}
int& LayerMemId(KBKeyRecord& r, bool fn) {
    return fn ? r.FnMemMacId : r.MemMacId;
}

// "ItemValue0x52_Up" from "ItemValue0x52_↑" and back; other names unchanged.
CDuiString SwapArrow(const CDuiString& name, bool toWord) {
    // The part after the first underscore is compared as a whole, so a longer name that merely
    // begins with Up or Left is not changed. A name without an underscore comes back as it is.
    const int cut = name.Find(L'_');
    if (cut < 0) return name;
    const CDuiString part = name.Mid(cut + 1);
    for (const auto& a : kArrows)
        if (part == (toWord ? a.arrow : a.word)) return name.Left(cut + 1) + (toWord ? a.word : a.arrow);
    return name;
}

// Parses the skin file anew for each row, because the builder lives only for this call. The result
// may be null, which RebuildMacroList checks before adding it.
CControlUI* BuildRow(const wchar_t* skin, CPaintManagerUI* pm) {
    CDialogBuilder builder;
    return builder.Create(skin, nullptr, nullptr, pm, nullptr);
}

}  // namespace

// Most members are replaced even by an empty value, but a null macroStore leaves the store set
// before in place. The pointers are kept, not what they point to: CurrentSlot is read through at
// each use, so a slot change is seen without planting again, and the objects behind them must
// outlive their use here.
void CKBSetCtrl::Plant(const Setup& setup) {
    ProfileList = setup.profileList;
    SlotProfileKeys = setup.slotProfileKeys;
    CurrentSlot = setup.currentSlot;
    Model = setup.model;
    if (setup.macroStore) MacroStore = setup.macroStore;
    KeyNames = setup.keyNames;
    Pm = setup.pm;
    Owner = setup.owner;
    Text = setup.text;
    OverBle = setup.overBle;
    KeyApplied = setup.keyApplied;
    Tell = setup.tell;
}

CKBSetCtrl::~CKBSetCtrl() = default;

template <typename T>
T* CKBSetCtrl::Find(const wchar_t* name) const {
    // Gives null when the panel has no paint manager, the name is not found or the control is of
    // another type, so callers test the result and a skin may lack a control.
    return Pm ? dynamic_cast<T*>(Pm->FindControl(name)) : nullptr;
}

bool CKBSetCtrl::ValidSlot() const {
    return Model && CurrentSlot && CKBConfig::IsValidSlot(*CurrentSlot);
}

// Null unless model, slot pointer and slot number are all usable. The map is the model's own, so
// edits made through it take effect at once.
KBKeyMap* CKBSetCtrl::SlotMap() {
    return ValidSlot() ? &Model->slotKeyMaps[*CurrentSlot] : nullptr;
}

KBKeyMap* CKBSetCtrl::ResetMap() {
    return ValidSlot() ? &Model->resetKeyMaps[*CurrentSlot] : nullptr;
}

// ---- opening

void CKBSetCtrl::Open(const CDuiString& name, const CDuiString& defaultText, CKBConfig* model,
                      CMacroStore* store, const KeyNameTable* keyNames) {
    // These three replace what Plant stored, and PanelKey and DefaultText are set before anything
    // below reads them.
    Model = model;
    MacroStore = store;
    KeyNames = keyNames;
    PanelKey = name;
    DefaultText = defaultText;
    if (name == L"btn_FnEn0" || name == L"btn_FnEn1") {
        // The two btn_FnEn names do not name the key to edit; the record looked up is that of
        // PageEditedControl. AssignMacro makes the same substitution.
        PanelKey = PageEditedControl;
    } else if (Contains(name, L"DefaultProfile")) {
        // TakeKeyState needs a key that has a record even when the panel is opened for a profile,
        // so a fixed key is used. Its code does not influence the tab, as the profile tab is
        // chosen outright below.
        ProfileMode = 1;
        PanelKey = L"btn_KBKey_KeyPad1";
    } else {
        ProfileMode = 0;
    }

    // A knob turns: it gets the knob functions, not the soft keyboard.
    const bool knob = IsKnobKey(PanelKey);
    for (const wchar_t* c : {L"opt_KBSet_SoftKb", L"ver_KBSet_SoftKb"})
        if (auto* control = Find(c)) control->SetEnabled(!knob);
    for (const wchar_t* row : {L"normalFuncHor1", L"normalFuncHor2", L"normalFuncHor3"})
        if (auto* control = Find(row)) control->SetVisible(!knob);
    if (auto* control = Find(L"scrollFuncHor")) control->SetVisible(knob);
    SetFunctionTexts();

    int code = 0;
    CDuiString text;
    // If the slot has no record for the key, the user has been told by now, and tabs, lists and
    // pending choice stay as they were.
    if (!TakeKeyState(code, text)) return;

    int tab = kTabProfiles;
    if (ProfileMode) {
        if (auto* option = TabOption(kTabProfiles)) option->Selected(true, false);
    } else {
        tab = TabOfCode(code);
        if (auto* option = TabOption(tab)) option->Selected(true, true);
    }
    // Switches the page directly instead of relying on the selection message that Notify handles.
    if (auto* tabs = Find<CTabLayoutUI>(L"KB_tab_switch")) tabs->SelectItem(tab);

    MacroBound = code == kKBCodeMacro ? 1 : 0;
    // The order matters here: FillLists asks which tab is selected, so the tab must be set first,
    // and ShowCurrentFunction selects rows in the group list, so that list must be filled first.
    FillLists(code, DefaultCode, text);
    ShowCurrentFunction(code);
}

// Reads the active layer of PanelKey into GroupGuid, MacroGuid and DefaultCode and hands code and
// text back. On failure it returns false with those members and both outputs untouched.
bool CKBSetCtrl::TakeKeyState(int& currentCode, CDuiString& currentText) {
    KBKeyMap* keys = SlotMap();
    // The empty iterator only gives the expression a value when there is no map; the test of keys
    // comes first, so it is not compared.
    const auto it = keys ? keys->find(PanelKey) : KBKeyMap::iterator();
    if (!keys || it == keys->end()) {
        ShowKeyMissing();
        return false;
    }
    const bool fn = FnLayer();
    KBKeyRecord& key = it->second;
    GroupGuid = CDuiString(LayerGroup(key, fn));
    MacroGuid = CDuiString(LayerMacro(key, fn));
    currentCode = LayerCode(key, fn);
    currentText = CDuiString(LayerText(key, fn));
    // Stays 0 when the slot's reset map has no record for this key.
    DefaultCode = 0;
    if (KBKeyMap* reset = ResetMap()) {
        const auto r = reset->find(PanelKey);
        if (r != reset->end()) DefaultCode = LayerCode(r->second, fn);
    }
    return true;
}

void CKBSetCtrl::ShowKeyMissing() {
    // Without a text lookup the message is the text key itself.
    const CDuiString text = Text ? Text(L"KeyFunctionNotFound") : CDuiString(L"KeyFunctionNotFound");
    if (Tell) Tell(text);
}

// Indexes the option group by its order in the skin. Null covers a missing manager, a missing
// group and an index beyond the group or kTabCount.
COptionUI* CKBSetCtrl::TabOption(int index) const {
    CStdPtrArray* group = Pm ? Pm->GetOptionGroup(kTabGroup) : nullptr;
    if (!group || index < 0 || index >= group->GetSize() || index >= kTabCount) return nullptr;
    return static_cast<COptionUI*>(group->GetAt(index));
}

int CKBSetCtrl::SelectedTab() const {
    for (int i = 0; i < kTabCount; ++i)
        if (auto* option = TabOption(i); option && option->IsSelected()) return i;
    // With no tab selected the result is -1, which FillLists and ApplySelection treat like a tab
    // other than the macro tab.
    return -1;
}

// Chip items show their function in the page's language ("KeyFn_" + the name part), media keys
// in their tips.
void CKBSetCtrl::SetFunctionTexts() {
    if (!Pm || !Text) return;
    for (const wchar_t* row : kLabelledRows) {
        CControlUI* container = Find(row);
        if (!container) continue;
        for (CControlUI* c : Pm->FindSubControlsByClass(container, L"OptionUI")) {
            const CDuiString name = c->GetName();
            const int cut = name.Find(L'_');
            // The prefix must stand at the very start and an underscore must follow, since the
            // text key is built from what comes after it.
            if (name.Find(kItemPrefix) != 0 || cut < 0) continue;
            c->SetText(Text(L"KeyFn_" + name.Mid(cut + 1)));
        }
    }
    // The media keys are pictures without words; their tips name them.
    if (CControlUI* media = Find(L"hor_KBSet_SmallKey"))
        for (CControlUI* c : Pm->FindSubControlsByClass(media, L"OptionUI")) {
            const CDuiString name = c->GetName();
            const int cut = name.Find(L'_');
            if (name.Find(kItemPrefix) == 0 && cut >= 0) c->SetToolTip(Text(L"KeyFn_" + name.Mid(cut + 1)));
        }
}

// ---- lists

void CKBSetCtrl::FillLists(int currentCode, int defaultCode, const CDuiString& currentText) {
    // Seeds the pending choice: the key's present function on the macro tab, its default
    // elsewhere. A click on a function item overwrites both values before ApplySelection writes
    // them to the record.
    if (SelectedTab() == kTabMacro) {
        PendingText = currentText;
        PendingCode = currentCode;
    } else {
        PendingText = DefaultText;
        PendingCode = defaultCode;
    }
    if (auto* groups = Find<CListUI>(kGroupList)) {
        groups->RemoveAll();
        if (MacroStore)
            for (const MacroGroupRecord& g : MacroStore->groups) {
                auto* item = new CListLabelElementUI;
                item->SetText(g.GrpName);
                item->SetFixedHeight(30);
                groups->Add(item);
            }
    }
    if (auto* profiles = Find<CListUI>(kProfileList)) {
        // Without a profile list the rows are built from an empty vector, which clears the list.
        FillProfileRows(Pm, profiles, ProfileList ? *ProfileList : std::vector<ProfileRecord>{});
        // The profile row is preselected only while ProfileListGuard is set. The first seven
        // characters of the slot's profile key are dropped and the rest is read as the row index:
        // seven letters followed by 4 select row 4.
        if (ProfileListGuard && SlotProfileKeys && ValidSlot() &&
            *CurrentSlot < static_cast<int>(SlotProfileKeys->size()))
            profiles->SelectItem(TextToInt((*SlotProfileKeys)[*CurrentSlot].Mid(7).GetData()), false,
                                 false);
    }
    ShowWhyNoMacros();
}

// Lists the macros of the selected group. Row m must stay macro m of MacroInfo, because
// AssignMacro and SetMacroUsedMark use the row index as the macro index.
void CKBSetCtrl::RebuildMacroList() {
    auto* groups = Find<CListUI>(kGroupList);
    auto* macros = Find<CListUI>(kMacroList);
    if (!groups || !macros) return;
    // Cleared before the group is checked, so with no usable group the list ends up empty rather
    // than showing another group's macros.
    macros->RemoveAll();
    const int g = groups->GetCurSel();
    if (!MacroStore || !MacroStore->HasGroup(g)) return;
    const auto& list = MacroStore->groups[g].MacroInfo;
    for (int m = 0; m < static_cast<int>(list.size()); ++m) {
        CControlUI* item = BuildRow(L"KBListElement.xml", Pm);
        // Stops instead of skipping the row: a gap would shift later rows away from their macro
        // index.
        if (!item) break;
        macros->Add(item);
        if (CControlUI* n = Pm->FindSubControlByName(item, L"MacroName")) n->SetText(list[m].MacroName);
        // FindMemMacro requires somewhere to put the use count; here only its yes or no matters.
        int use = 0;
        if (CControlUI* mark = Pm->FindSubControlByName(item, L"MacroUsed"))
            mark->SetVisible(FindMemMacro(g, m, use));
        if ((OverBle && OverBle())) item->SetEnabled(false);
    }
    if (macros->GetCount() > 0)
        if (auto* hint = Find(L"lab_ChooseMacroGroupText")) hint->SetVisible(false);
}

// Offers the way to the macro editor only when the group list exists and is empty and macros may
// be bound, and shows the hint again while the macro list is empty.
void CKBSetCtrl::RefreshMacroButtons() {
    auto* groups = Find<CListUI>(kGroupList);
    auto* macros = Find<CListUI>(kMacroList);
    if (auto* create = Find(L"Btn_gotoCreateMacro"))
        create->SetVisible(groups && groups->GetCount() == 0 && !(OverBle && OverBle()));
    if (auto* hint = Find(L"lab_ChooseMacroGroupText"))
        hint->SetVisible(macros && macros->GetCount() == 0);
    ShowWhyNoMacros();
}

void CKBSetCtrl::ShowWhyNoMacros() {
    // Over Bluetooth LE the macros are there to see but not to bind: the panel says why.
    if (auto* why = Find(L"txt_KBSet_BleNoMacros")) why->SetVisible(OverBle && OverBle());
}

// The index counts rows of the macro list as shown, so it is meaningful only while that list shows
// the group the macro belongs to. An index outside the list is ignored.
void CKBSetCtrl::SetMacroUsedMark(int macroIndex, bool shown) {
    auto* macros = Find<CListUI>(kMacroList);
    if (!macros || macroIndex < 0 || macroIndex >= macros->GetCount()) return;
    if (CControlUI* mark = Pm->FindSubControlByName(macros->GetItemAt(macroIndex), L"MacroUsed"))
        mark->SetVisible(shown);
}

// The overflow notice takes the place of both macro lists, so the same call with false is needed
// to bring them back.
void CKBSetCtrl::ShowOverflow(bool overflow) {
    if (auto* c = Find(L"MacroNumOverflow_Ver")) c->SetVisible(overflow);
    if (auto* c = Find(L"MacroGrpList_Ver")) c->SetVisible(!overflow);
    if (auto* c = Find(L"MacroList_Ver")) c->SetVisible(!overflow);
}

// ---- showing and selecting the current function

void CKBSetCtrl::ShowCurrentFunction(int code) {
    const KeyNameEntry* entry = KeyNames ? KeyNames->Find(code) : nullptr;
    const CDuiString item = entry ? entry->itemName : CDuiString(L"Unknown Key");
    if (!IsMacroCode(code)) {
        // The key-name table may spell an arrow key with its character while the skin's item uses
        // the word, hence the swap before the lookup.
        SelectItemValue(SwapArrow(item, true));
        return;
    }
    // A macro binding: no function item is chosen; the bound macro is.
    SelectItemValue(CDuiString());
    auto* groups = Find<CListUI>(kGroupList);
    if (MacroStore) {
        const int g = MacroStore->FindGroupByGuid(GroupGuid);
        if (g >= 0) {
            // Must be set before the group row is selected below, and both indices are what
            // AssignMacro later takes as the old binding.
            SelectedGroupIndex = g;
            const int m = MacroStore->FindMacroByGuid(g, MacroGuid);
            if (m >= 0) SelectedMacro = m;
        }
    }
    if (groups) {
        // RebuildMacroList reads the group list's current row, so the group is selected before the
        // macros are listed, and the macro row only after that.
        groups->SelectItem(SelectedGroupIndex, false, false);
        RebuildMacroList();
        if (auto* macros = Find<CListUI>(kMacroList)) {
            // Selecting the row can raise an item-select message. Without the guard, Notify would
            // take it for a choice by the user and bind the macro again merely because the panel
            // was opened.
            MacroItemGuard = 1;
            macros->SelectItem(SelectedMacro, false, true);
            MacroItemGuard = 0;
        }
    }
    RefreshMacroButtons();
    // Macros are not bound over Bluetooth LE.
    if ((OverBle && OverBle()))
        for (const wchar_t* name : {kGroupList, kMacroList})
            if (auto* list = Find<CListUI>(name))
                for (int i = 0; i < list->GetCount(); ++i) list->GetItemAt(i)->SetEnabled(false);
}

// Searches the panel by code when the name does not match. Names ending in Wheel are meant for
// knobs: if both ItemValue0xE9_VolAdd and ItemValue0xE9_VolAddWheel carry code 233, a knob gets
// the second and another key the first. If just the other kind exists, its first match is
// returned.
CControlUI* CKBSetCtrl::FindItemByCode(int code) const {
    CControlUI* root = Find(L"ver_popset");
    // A negative code means that a name held none, and must not be matched against items.
    if (!root || code < 0) return nullptr;
    const bool knob = IsKnobKey(PanelKey);
    CControlUI* fallback = nullptr;
    for (CControlUI* c : Pm->FindSubControlsByClass(root, L"OptionUI")) {
        const CDuiString name = c->GetName();
        if (name.Find(kItemPrefix) != 0 || KeyNameTable::CodeFromItemName(name) != code) continue;
        const bool wheel = name.Right(5) == L"Wheel";
        if (wheel == knob) return c;
        if (!fallback) fallback = c;
    }
    return fallback;
}

// Handles three kinds of name: a function item is highlighted and the previous one cleared, an
// empty name clears the highlight, and the macro tab's option refreshes the macro controls. Other
// names change nothing, so Notify can pass in the sender of a selection change unfiltered.
void CKBSetCtrl::SelectItemValue(const CDuiString& name) {
    if (Contains(name, kItemPrefix)) {
        CDuiString shown = name;
        // The two volume functions have separate items for knobs, so VolAdd becomes VolAddWheel
        // before the lookup.
        if (IsKnobKey(PanelKey) && (name == L"ItemValue0xEA_VolSub" || name == L"ItemValue0xE9_VolAdd"))
            shown += L"Wheel";
        auto* item = Find<COptionUI>(shown);
        // The skin names printing keys in words, the key-name table by the keyboard layout's
        // characters: the code is what both agree on.
        if (!item)
            item = dynamic_cast<COptionUI*>(FindItemByCode(KeyNameTable::CodeFromItemName(shown)));
        if (item) {
            // The item may have been found by code under another name. Its real name is needed
            // below, so that it is not deselected again and can be found when the next choice
            // clears it.
            shown = item->GetName();
            item->Selected(true, false);
            // The list that holds the item scrolls it into view.
            if (Pm) Pm->UpdateLayout();
            // Walks outwards and stops at the nearest container with a vertical scroll bar.
            for (CControlUI* p = item->GetParent(); p; p = p->GetParent()) {
                auto* box = dynamic_cast<CContainerUI*>(p);
                if (box && box->GetVerticalScrollBar()) {
                    box->EnsureVisible(item);
                    break;
                }
            }
        }
        for (const CDuiString& other : SelectedItems)
            if (other != shown)
                if (auto* o = Find<COptionUI>(other)) o->Selected(false, false);
        SelectedItems = {shown};
    } else if (name.IsEmpty()) {
        for (const CDuiString& other : SelectedItems)
            if (auto* o = Find<COptionUI>(other)) o->Selected(false, false);
        SelectedItems.clear();
    } else if (name == kMacroOption) {
        RefreshMacroButtons();
    }
}

// ---- choosing

void CKBSetCtrl::OnHandKBSetClick(const CDuiString& name) {
    // Turns the item's name into text and code: ItemValue0x52_Up gives the text ↑ and the code 82.
    // The underscore position stays valid after the swap, because only the part behind it changes.
    // A name without a readable code is ignored.
    if (Contains(name, kItemPrefix)) {
        const int code = KeyNameTable::CodeFromItemName(name);
        if (code < 0) return;
        const int cut = name.Find(L'_');
        PendingText = SwapArrow(name, false).Mid(cut + 1);
        PendingCode = code;
        ApplySelection();
    } else if (name == L"Btn_gotoCreateMacro") {
        if (auto* tab = Find<CTabLayoutUI>(L"tab_macro")) tab->SelectItem(1);
        if (auto* option = Find<COptionUI>(L"btn_Mac")) option->Selected(true, true);
        // The window's macro button shows the macro page on its click; chosen from here, the
        // page is brought up directly.
        if (auto* pages = Find<CTabLayoutUI>(L"tab_main")) pages->SelectItem(1);
    }
}

// Choosing a group merely lists its macros; choosing a macro clears the function highlight and
// binds it at once.
void CKBSetCtrl::OnHandleKBSetItemSel(const CDuiString& name) {
    if (name == kGroupList) {
        RebuildMacroList();
    } else if (name == kMacroList) {
        SelectItemValue(CDuiString());
        ApplySelection();
    }
}

// Gives up the device slot binding of the key's active layer, found by the number in its record
// and not by the guids. SelectedMacro must still be the old macro when hideMark is set, as its row
// loses the mark.
void CKBSetCtrl::ReleaseMemMacro(KBKeyRecord& key, bool hideMark) {
    if (!ValidSlot()) return;
    const bool fn = FnLayer();
    int& memId = LayerMemId(key, fn);
    // When Release returns true the number is cleared through the reference, so the record no
    // longer points to a device entry.
    if (Model->macroBindings.Release(*CurrentSlot, memId)) {
        memId = 0;
        if (hideMark) SetMacroUsedMark(SelectedMacro, false);
    }
}

// The selected tab decides between a macro binding and a plain function. If AssignMacro refuses,
// KeyApplied is not called.
void CKBSetCtrl::ApplySelection() {
    if (SelectedTab() == kTabMacro) {
        if (!AssignMacro()) return;
    } else if (KBKeyMap* keys = SlotMap()) {
        const auto it = keys->find(PanelKey);
        if (it != keys->end()) {
            const bool fn = FnLayer();
            KBKeyRecord& key = it->second;
            // The old code has to be tested before it is overwritten below, otherwise the macro's
            // binding would not be released.
            if (IsMacroCode(LayerCode(key, fn))) ReleaseMemMacro(key, true);
            LayerCode(key, fn) = PendingCode;
            LayerText(key, fn) = PendingText;
            // A plain function has no macro, so the guids are emptied along with the change of
            // code.
            LayerGroup(key, fn).Empty();
            LayerMacro(key, fn).Empty();
        }
    }
    if (KeyApplied) KeyApplied();
}

// Tells whether the slot's bindings already hold this macro. useCount is written only on success,
// so callers set it beforehand.
bool CKBSetCtrl::FindMemMacro(int group, int macro, int& useCount) const {
    if (!MacroStore || !MacroStore->HasMacro(group, macro) || !ValidSlot()) return false;
    const MacroGroupRecord& g = MacroStore->groups[group];
    const MacroRecord& m = g.MacroInfo[macro];
    const MemMacroEntry* e = Model->macroBindings.Find(*CurrentSlot, g.GrpGuid, m.MacroGuid);
    if (e) useCount = e->useCount;
    return e != nullptr;
}

// Binds the macro selected in the lists to the key. Every refusal comes before the first write to
// the record, so a false result leaves the key's binding as it was.
bool CKBSetCtrl::AssignMacro() {
    KBKeyMap* keys = SlotMap();
    const CDuiString keyName =
        PanelKey == L"btn_FnEn0" || PanelKey == L"btn_FnEn1" ? PageEditedControl : PanelKey;
    const auto it = keys ? keys->find(keyName) : KBKeyMap::iterator();
    if (!keys || it == keys->end() || !MacroStore) return false;
    KBKeyRecord& key = it->second;
    const bool fn = FnLayer();
    const int oldCode = LayerCode(key, fn);

    auto* groups = Find<CListUI>(kGroupList);
    auto* macros = Find<CListUI>(kMacroList);
    const int g = groups ? groups->GetCurSel() : -1;
    const int m = macros ? macros->GetCurSel() : -1;
    if (g < 0 || m < 0 || !MacroStore->HasMacro(g, m)) return false;
    const MacroGroupRecord& group = MacroStore->groups[g];
    MacroRecord& macro = MacroStore->groups[g].MacroInfo[m];

    const CKBMacroBindings& memory = Model->macroBindings;
    const bool inMemory = memory.Find(*CurrentSlot, group.GrpGuid, macro.MacroGuid) != nullptr;

    const bool full = memory.IsFull(*CurrentSlot);
    // A macro already among the slot's bindings needs no new room, so a full table is no obstacle
    // to it.
    if (full && !inMemory) {
        // Room only when this key held the one binding of its old macro: the release below
        // frees that device slot. Counted on the entry the release touches.
        int oldUse = 0;
        if (IsMacroCode(oldCode))
            if (const MemMacroEntry* e = memory.FindNumber(*CurrentSlot, LayerMemId(key, fn)))
                oldUse = e->useCount;
        // With the table full, an old macro used by two keys would keep its entry after this key
        // lets go, so the new one is refused; with a use count of 1 the entry becomes free and the
        // binding goes ahead.
        if (!IsMacroCode(oldCode) || oldUse > 1) {
            ShowOverflow(true);
            return false;
        }
    }
    // Takes back a notice that an earlier refusal may have left on screen.
    if (full) ShowOverflow(false);
    if (!inMemory) {
        if (macros && m < macros->GetCount())
            if (CControlUI* n = Pm->FindSubControlByName(macros->GetItemAt(m), L"MacroName"))
                n->SetText(macro.MacroName);
        SetMacroUsedMark(m, true);
    }

    LayerCode(key, fn) = kKBCodeMacro;
    LayerGroup(key, fn) = group.GrpGuid;
    LayerMacro(key, fn) = macro.MacroGuid;
    LayerText(key, fn) = L"M:" + macro.MacroName;

    if (IsMacroCode(oldCode)) {
        // Runs while SelectedGroupIndex and SelectedMacro still describe the old binding. The old
        // mark may be hidden only if the list shows that same group; otherwise the index would hit
        // a row of a different one.
        ReleaseMemMacro(key, g == SelectedGroupIndex);
        // Choosing the same macro again: the release may just have hidden its mark, so it is shown
        // once more, and BindKeys is not raised for a key already counted.
        if (g == SelectedGroupIndex && m == SelectedMacro)
            SetMacroUsedMark(m, true);
        else
            ++macro.BindKeys;
    } else {
        ++macro.BindKeys;
    }
    // Updated last, because the release and the comparison above need the previous values.
    SelectedGroupIndex = g;
    SelectedMacro = m;
    return true;
}

// ---- notifications

void CKBSetCtrl::Notify(TNotifyUI& msg) {
    const CDuiString& type = msg.sType;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (type == DUI_MSGTYPE_CLICK) {
        OnHandKBSetClick(name);
    } else if (type == DUI_MSGTYPE_ITEMCLICK) {
        if (name != L"ProfileListItem" || ProfileListGuard) return;
        IListItemUI* item = msg.pSender ? static_cast<IListItemUI*>(msg.pSender->GetInterface(L"ListItem"))
                                        : nullptr;
        // SendMessage returns only after the owner has handled the message, which is why the key's
        // record can be read again right below.
        if (Owner) ::SendMessage(Owner, MSG_POP_SEL_PROFILE, 2, item ? item->GetIndex() : 0);
        // The slot shows the chosen profile now.
        int code = 0;
        CDuiString text;
        if (TakeKeyState(code, text)) ShowCurrentFunction(code);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        // The guard is cleared after an item-select message, so it holds back one at most.
        if (!MacroItemGuard) OnHandleKBSetItemSel(name);
        MacroItemGuard = 0;
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        // The tab options switch the panel's tabs.
        for (int i = 0; i < kTabCount; ++i)
            if (auto* option = TabOption(i); option && option == msg.pSender && option->IsSelected())
                if (auto* tabs = Find<CTabLayoutUI>(L"KB_tab_switch")) tabs->SelectItem(i);
        SelectItemValue(name);
    } else if (type == L"UpdateProfileList") {
        auto* profiles = Find<CListUI>(kProfileList);
        if (!profiles || !ProfileList) return;
        // Row i stands for profile i. The shorter of the two bounds the loop, since the list may
        // not have been rebuilt since the profiles changed.
        for (int i = 0; i < profiles->GetCount() && i < static_cast<int>(ProfileList->size()); ++i)
            if (CControlUI* d = Pm->FindSubControlByName(profiles->GetItemAt(i), L"DeleteProfile"))
                d->SetVisible(!(*ProfileList)[i].inUse);
    }
}

// Replaces the rows of the list, one per profile in the same order, which the UpdateProfileList
// message relies on. The builders are shared between calls without a lock, so calls must not
// overlap on different threads.
void FillProfileRows(CPaintManagerUI* pm, CListUI* list, const std::vector<ProfileRecord>& profiles) {
    if (!pm || !list) return;
    // One builder per skin folder: rows are built many times from one parse, and a skin
    // switch reads the new skin's template.
    static std::map<std::wstring, std::unique_ptr<CDialogBuilder>> builders;
    auto& builder = builders[CPaintManagerUI::GetResourcePath().str()];
    if (!builder) builder = std::make_unique<CDialogBuilder>();
    list->RemoveAll();
    for (const ProfileRecord& p : profiles) {
        // Builds from the markup parsed earlier. A new builder has none and yields null, and then
        // the next line reads the skin file, so the file is parsed once per skin folder.
        CControlUI* item = builder->Create(nullptr, pm, nullptr);
        if (!item) item = builder->Create(L"KBSelProfileListElement.xml", nullptr, nullptr, pm, nullptr);
        if (!item) return;
        if (CControlUI* n = pm->FindSubControlByName(item, L"ProfileName")) n->SetText(p.name);
        if (CControlUI* d = pm->FindSubControlByName(item, L"DeleteProfile")) d->SetVisible(!p.inUse);
        list->Add(item);
    }
}

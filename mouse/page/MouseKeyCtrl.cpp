/*
 * Translates between the panel's controls and the function code stored for one button in one
 * profile. Open keeps the caller's pointers and shows the stored function; the other methods work
 * on that state, so Open has to come first. Notify then receives the events: an item click on a
 * function or macro leads to ApplySelection and the applied call, while selection events only
 * switch the page or set the panel back. The flags m_initialised, m_messageToggle and m_undoing
 * keep the panel's own updates apart from the user's choices.
 */
#include "mouse/page/MouseKeyCtrl.h"


#include "mouse/MouseEdit.h"
#include "mouse/MouseFeature.h"
#include "platform/Log.h"
#include "toolkit/UIlib.h"
#include "ui/MsgWnd.h"

// The index is the tab number shared with MouseKeyTabForCode, MouseKeyTabList and the pages of
// "MouseKey_switch", so the order must match all of them. ApplySelection relies on index 2 being
// the macro tab.
const wchar_t* const kMouseKeyTabOptions[7] = {
    L"opt_MouseKey_Mouse", L"opt_MouseKey_ShortCut", L"opt_KBSet_Macro", L"opt_MouseKey_Media",
    L"opt_MouseKey_DPI",   L"opt_MouseKey_Mode",     L"opt_MouseKey_Led"};

namespace {

const CDuiString kMarkPrefix = L"btn_MouseKey_Mark";
const CDuiString kClickPrefix = L"btn_MouseKey_Click";

int ListSelection(CPaintManagerUI* pm, const wchar_t* name) {
    // A missing manager, a missing control and a control that is not a list all give -1, the same
    // as no selection, so callers only test for a negative index.
    auto* list = dynamic_cast<CListUI*>(pm ? pm->FindControl(name) : nullptr);
    return list ? list->GetCurSel() : -1;
}

}  // namespace

// Swaps the prefix and keeps the rest: "btn_MouseKey_Mark3" becomes "btn_MouseKey_Click3". What
// follows the prefix is not checked to be a number.
CDuiString MouseButtonControlFor(const CDuiString& name) {
    if (name.Left(kMarkPrefix.GetLength()) == kMarkPrefix)
        return kClickPrefix + name.Mid(kMarkPrefix.GetLength());
    if (name.Left(kClickPrefix.GetLength()) == kClickPrefix) return name;
    return CDuiString();
}

CControlUI* CMouseKeyCtrl::Find(const wchar_t* name) const {
    return m_pm ? m_pm->FindControl(name) : nullptr;
}

void CMouseKeyCtrl::Open(CControlUI* clicked, CMouseConfig* model,
                         std::vector<MacroGroupRecord>* groups, HWND owner, CPaintManagerUI* pm,
                         int profile, const CDuiString texts[4]) {
    // The model, groups and manager are borrowed, not copied: they must stay alive for as long as
    // the panel can receive notifications.
    m_model = model;
    m_groups = groups;
    m_owner = owner;
    m_pm = pm;
    m_profile = profile;
    m_clickedName = clicked ? MouseButtonControlFor(clicked->GetName()) : CDuiString();
    for (int i = 0; i < 4; ++i) m_texts[i] = texts ? texts[i] : CDuiString();
    if (auto* c = Find(L"ItemValue10_ReportRate")) c->SetVisible(true);
    if (auto* c = Find(L"btn_MouseKey_MacroGroupVal")) c->SetEnabled(true);
    if (auto* c = Find(L"btn_MouseKey_MacroVal")) c->SetEnabled(true);

    // While this is 0, Notify ignores ITEMSELECT events, so filling the lists is not taken for a
    // user's choice.
    m_initialised = 0;
    CDuiString grp, mac;
    m_currentCode = FindButtonFunction(grp, mac);
    ClearMacroFields();
    SelectTabForCode(m_currentCode);
    ShowCurrentFunction(m_currentCode, grp, mac);
    m_initialised = 1;
}

int CMouseKeyCtrl::FindButtonFunction(CDuiString& grpGuid, CDuiString& macGuid) const {
    // Emptied before the early returns, so a button without a record cannot hand back GUIDs from
    // an earlier call. Such a button returns 0, the same code as a button without a function.
    grpGuid.Empty();
    macGuid.Empty();
    if (!m_model || m_model->KeyMaps.empty()) return 0;
    // The remainder keeps the index inside the table: with 5 key maps, profile 7 reads map 2.
    const auto& keys = m_model->KeyMaps[m_profile % m_model->KeyMaps.size()];
    auto it = keys.find(m_clickedName);
    if (it == keys.end()) return 0;
    grpGuid = it->second.GrpGuid;
    macGuid = it->second.MacGuid;
    return it->second.Code;
}

void CMouseKeyCtrl::SelectTabForCode(int code) {
    // The result indexes the seven option names unchecked, so it must lie between 0 and 6.
    const int tab = MouseKeyTabForCode(code);
    if (auto* opt = dynamic_cast<COptionUI*>(Find(kMouseKeyTabOptions[tab]))) opt->Selected(true);
    if (auto* sw = dynamic_cast<CTabLayoutUI*>(Find(L"MouseKey_switch"))) sw->SelectItem(tab);
}

void CMouseKeyCtrl::ShowCurrentFunction(int code, const CDuiString& grpGuid,
                                        const CDuiString& macGuid) {
    if (code < kMouseCodeMacro) {
        m_macroBound = 0;
        m_boundGroup = m_boundMacro = -1;
        SelectFunctionItem(code);
        return;
    }
    m_macroBound = 1;
    // Both stay -1 unless the group and the macro are found together. A group whose GUID matches
    // but which lacks the macro is not shown either; the two selectors then stay blank.
    m_boundGroup = m_boundMacro = -1;
    if (m_groups) {
        for (size_t g = 0; g < m_groups->size() && m_boundGroup < 0; ++g) {
            const MacroGroupRecord& group = (*m_groups)[g];
            if (group.GrpGuid != grpGuid) continue;
            for (size_t m = 0; m < group.MacroInfo.size(); ++m) {
                if (group.MacroInfo[m].MacroGuid != macGuid) continue;
                m_boundGroup = static_cast<int>(g);
                m_boundMacro = static_cast<int>(m);
                break;
            }
        }
    }
    SelectFunctionItem(code);
}

// A macro binding is shown by the group and macro the button is bound to: its code (120) says
// nothing about which one it is.
void CMouseKeyCtrl::SelectFunctionItem(int code) {
    if (code < kMouseCodeMacro) {
        if (!m_model) return;
        auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(MouseKeyTabForCode(code))));
        if (!list) return;
        // Items are matched by control name, not by position, so the order of functions in the
        // skin's lists does not matter here.
        const CDuiString item = m_model->GetKeyItemName(code);
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* c = list->GetItemAt(i);
            if (c && c->GetName() == item) {
                list->SelectItem(i, false, false);
                return;
            }
        }
        // No item stands for this code; without this the list would go on showing the function
        // selected before.
        list->UnSelectAll();
        return;
    }
    // An unresolved binding passes -1 here, which selects no group and leaves the macro list
    // empty.
    FillGroupList(m_boundGroup);
    FillMacroList(m_boundGroup, m_boundMacro);
    const bool bound = m_groups && m_boundGroup >= 0;
    if (auto* c = Find(L"btn_MouseKey_MacroGroupVal"))
        c->SetText(bound ? (*m_groups)[m_boundGroup].GrpName.GetData() : L"");
    if (auto* c = Find(L"btn_MouseKey_MacroVal"))
        c->SetText(bound && m_boundMacro >= 0
                       ? (*m_groups)[m_boundGroup].MacroInfo[m_boundMacro].MacroName.GetData()
                       : L"");
}

void CMouseKeyCtrl::FillGroupList(int select) {
    auto* list = dynamic_cast<CListUI*>(Find(L"macrogrp_list_layout"));
    if (!list) return;
    // Emptied before the test for groups, so a missing library shows an empty list. Rows are added
    // in the order of the groups, because the row index is later used as the index into m_groups.
    list->RemoveAll();
    if (!m_groups) return;
    for (const MacroGroupRecord& group : *m_groups) {
        auto* item = new CListLabelElementUI;
        item->SetName(L"mac_grp_list_items");
        item->SetText(group.GrpName.GetData());
        item->SetFixedHeight(30);
        list->Add(item);
    }
    if (select >= 0 && select < list->GetCount()) list->SelectItem(select, false, false);
}

void CMouseKeyCtrl::FillMacroList(int group, int select) {
    auto* list = dynamic_cast<CListUI*>(Find(L"macro_list_layout"));
    if (!list) return;
    list->RemoveAll();
    if (!m_groups || group < 0 || group >= static_cast<int>(m_groups->size())) return;
    for (const MacroRecord& macro : (*m_groups)[group].MacroInfo) {
        auto* item = new CListLabelElementUI;
        // This name must differ from that of the group rows: Notify only opens a group for
        // "mac_grp_list_items", while a click on any other item is applied to the button.
        item->SetName(L"mac_list_items");
        item->SetText(macro.MacroName.GetData());
        item->SetFixedHeight(30);
        list->Add(item);
    }
    if (select >= 0 && select < list->GetCount()) list->SelectItem(select, false, false);
}

void CMouseKeyCtrl::ShowKeptFunction() {
    // Reselecting the tab can raise selection events; Notify drops those that arrive while this is
    // set, so they cannot start another refusal.
    m_undoing = 1;
    ClearMacroFields();
    SelectTabForCode(m_currentCode);
    SelectFunctionItem(m_currentCode);
    m_undoing = 0;
}

void CMouseKeyCtrl::ClearMacroFields() {
    if (auto* c = Find(L"btn_MouseKey_MacroGroupVal")) c->SetText(L"");
    if (auto* c = Find(L"btn_MouseKey_MacroVal")) c->SetText(L"");
    // Dropping the group selection also means that the macro tab yields no assignment until a
    // group is picked again.
    if (auto* list = dynamic_cast<CListUI*>(Find(L"macrogrp_list_layout"))) list->UnSelectAll();
}

bool CMouseKeyCtrl::CanReassignButton(const CDuiString& name) const {
    // The :: is needed because this method hides the free function of the same name. Without a
    // model nothing is refused.
    return !m_model || ::CanReassignButton(*m_model, m_profile, name);
}

int CMouseKeyCtrl::SelectedTab() const {
    for (int i = 0; i < 7; ++i) {
        auto* opt = dynamic_cast<COptionUI*>(Find(kMouseKeyTabOptions[i]));
        if (opt && opt->IsSelected()) return i;
    }
    return -1;
}

CDuiString CMouseKeyCtrl::ApplySelection() {
    // The groups are required even for a plain function, because AssignMouseButtonFunction takes
    // them by reference.
    if (!m_model || !m_groups) return CDuiString();
    const int tab = SelectedTab();
    if (tab < 0) {
        // No tab: the button is left without a function.
        if (m_model->KeyMaps.empty()) return CDuiString();
        auto& keys = m_model->KeyMaps[m_profile % m_model->KeyMaps.size()];
        auto it = keys.find(m_clickedName);
        if (it != keys.end()) {
            it->second.Code = 0;
            it->second.Text.Empty();
        }
        return CDuiString();
    }
    if (tab == 2) {
        const int g = ListSelection(m_pm, L"macrogrp_list_layout");
        const int m = ListSelection(m_pm, L"macro_list_layout");
        m_pickedGroup = g;
        m_pickedMacro = m;
        // A macro needs both selections; with a group alone the button's record is left as it is.
        if (g < 0 || m < 0) return CDuiString();
        const CDuiString text = AssignMouseButtonMacro(*m_model, m_profile, m_clickedName,
                                                       *m_groups, g, m);
        if (auto* c = Find(L"btn_MouseKey_MacroVal"))
            c->SetText((*m_groups)[g].MacroInfo[m].MacroName.GetData());
        // The new binding becomes the one that ShowKeptFunction returns to after a later refusal.
        m_currentCode = kMouseCodeMacro;
        m_boundGroup = g;
        m_boundMacro = m;
        m_macroBound = 1;
        return text;
    }
    auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(tab)));
    const int sel = list ? list->GetCurSel() : -1;
    CControlUI* item = sel >= 0 ? list->GetItemAt(sel) : nullptr;
    // A list without a selection gives code 0, and that is what gets assigned.
    const int code = item ? MouseFunctionCodeFromItemName(item->GetName()) : 0;
    ClearMacroFields();
    const CDuiString text =
        AssignMouseButtonFunction(*m_model, m_profile, m_clickedName, code, *m_groups);
    m_currentCode = code;
    m_macroBound = 0;
    m_boundGroup = m_boundMacro = -1;
    return text;
}

void CMouseKeyCtrl::OnClick(const CDuiString& name) {
    if (name == L"btn_MouseKey_Close") {
        // The choices made went to the mouse when they were made.
        if (m_closed) m_closed();
    } else if (name == L"btn_MouseKey_MacroGroupVal") {
        // The selection is read before the call, since FillGroupList empties the list and then
        // selects the same row again.
        FillGroupList(ListSelection(m_pm, L"macrogrp_list_layout"));
        if (auto* c = Find(L"macrogrp_list_layout")) c->SetVisible(true);
    } else if (name == L"btn_MouseKey_MacroVal") {
        const int g = ListSelection(m_pm, L"macrogrp_list_layout");
        if (g >= 0) {
            FillMacroList(g, ListSelection(m_pm, L"macro_list_layout"));
            if (auto* c = Find(L"macro_list_layout")) c->SetVisible(true);
        }
    }
}

void CMouseKeyCtrl::Notify(TNotifyUI& msg) {
    if (!msg.pSender || !m_model) return;
    const CDuiString name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        // A click arms the SELECTCHANGED handling below and lets the next refused selection show
        // its message.
        m_messageToggle = 1;
        OnClick(name);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        if (name == L"mac_grp_list_items") {
            const int g = ListSelection(m_pm, L"macrogrp_list_layout");
            if (auto* c = Find(L"btn_MouseKey_MacroGroupVal"))
                c->SetText(m_groups && g >= 0 && g < static_cast<int>(m_groups->size())
                               ? (*m_groups)[g].GrpName.GetData()
                               : L"");
            // A macro index from the previous group means nothing in this one, so none is
            // selected. Nothing is assigned until a macro is clicked.
            FillMacroList(g, -1);
            if (auto* c = Find(L"btn_MouseKey_MacroVal")) c->SetText(L"");
            return;
        }
        // Picking a function applies it at once: the item clicked is the choice, whether or not
        // its list has taken the selection yet.
        if (auto* list = dynamic_cast<CListUI*>(msg.pSender->GetParent())) {
            // Selected without raising an event, so that ApplySelection and IsChoiceAway read the
            // clicked row as the current one.
            for (int i = 0; i < list->GetCount(); ++i)
                if (list->GetItemAt(i) == msg.pSender) list->SelectItem(i, false, false);
        }
        // Tested before ApplySelection, so a refused choice never reaches the model. Picking
        // function 1 again on a button that must keep it passes, because that choice is not away.
        if (!CanReassignButton(m_clickedName) && IsChoiceAway()) {
            // Refused: the panel goes back to the function the button keeps.
            ShowKeptFunction();
            return;
        }
        ApplySelection();
        if (m_applied) m_applied();
        return;
    }
    if (m_undoing) return;
    const bool selectEvent = (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_initialised) ||
                             (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_messageToggle);
    if (selectEvent) {
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
            // A tab option shows its page.
            for (int i = 0; i < 7; ++i) {
                if (name != kMouseKeyTabOptions[i]) continue;
                if (auto* sw = dynamic_cast<CTabLayoutUI*>(Find(L"MouseKey_switch")))
                    sw->SelectItem(i);
            }
        }
        // Reached by a mere change of tab too: for a button that must stay, leaving the tab of
        // function 1 is already refused.
        if (!CanReassignButton(m_clickedName) && IsChoiceAway()) {
            ShowKeptFunction();
            if (m_messageToggle) {
                // Cleared before the modal box opens, because events can still arrive while it is
                // up; a SELECTCHANGED is then ignored instead of opening a second box.
                m_messageToggle = 0;
                ShowMessageBoxModal(m_owner, m_texts[0], m_texts[1], 0, m_texts[2], CDuiString());
            } else {
                m_messageToggle = 1;
            }
            return;
        }
        m_messageToggle = 1;
        return;
    }
    if (msg.sType == DUI_MSGTYPE_DROPDOWN) TALQ_LOG(LogCat::Ui, "mouse buttons: drop-down list opened");
}

// The panel shows something other than the button's own function 1 (the last one of the
// profile, which must stay).
bool CMouseKeyCtrl::IsChoiceAway() const {
    const int tab = SelectedTab();
    // No selected tab gives -1 and so counts as away as well.
    if (tab != MouseKeyTabForCode(kMouseCodeLeft)) return true;
    auto* list = dynamic_cast<CListUI*>(Find(MouseKeyTabList(tab)));
    const int sel = list ? list->GetCurSel() : -1;
    CControlUI* item = sel >= 0 ? list->GetItemAt(sel) : nullptr;
    // On the right tab a list without a selection is not away; it takes a selected item with
    // another code.
    return item && MouseFunctionCodeFromItemName(item->GetName()) != kMouseCodeLeft;
}

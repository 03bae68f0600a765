// The main window's notifications: routing to the pages, the window-level commands, mouse input
// and the caption hit test.

#include "app/CloseWnd.h"
#include "app/MainWndCommon.h"
#include "ui/MsgWnd.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "ui/PopTipWnd.h"
#include "device/DeviceLink.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/OpenUrl.h"

using namespace mainwnd;

namespace {

// Find gives the position of the match, or -1 for none, so a name that begins with the part
// (position 0) counts too.
bool NameContains(const CDuiString& name, const wchar_t* part) {
    return name.Find(part) >= 0;
}

}  // namespace

// At most one page gets the notification. The choice rests partly on CurrentPageKind, which this
// method only reads: Notify sets it just before calling, while a notification coming through
// RouteBuilt uses whatever kind was set last.
void CTalqMainWnd::RouteNotifyToPages(TNotifyUI& msg) {
    auto* mac = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"));
    const bool macroTab = mac && mac->IsSelected();
    // Only a MyMenuClick carries a string pointer in wParam. For other types wParam may be a plain
    // number, such as the tab index of a tabselect, and must not be read as text.
    const CDuiString menuItem = msg.sType == L"MyMenuClick" && msg.wParam
                                    ? CDuiString(reinterpret_cast<const wchar_t*>(msg.wParam))
                                    : CDuiString();
    const NotifyPage page = ChooseNotifyPage(macroTab, msg.pSender != nullptr,
                                             msg.pSender ? msg.pSender->GetName() : CDuiString(),
                                             msg.sType, menuItem, CurrentPageKind);
    // The observer hears of the choice before the page acts on it, and hears nothing when no page
    // is chosen.
    if (m_routeObserver && page != NotifyPage::None) m_routeObserver(page, msg);
    switch (page) {
        case NotifyPage::Macro:
            MacroPage.OnNotify(msg);
            break;
        case NotifyPage::Mouse:
            MousePage.Notify(msg);
            break;
        case NotifyPage::Keyboard:
            KBPage.Notify(msg);
            break;
        case NotifyPage::None:
            break;
    }
}

// For notifications the window makes up itself, from mouse moves and menu commands. They reach the
// pages only; the window's own commands and the toolkit's base handling in Notify do not run for
// them.
void CTalqMainWnd::RouteBuilt(TNotifyUI& msg) {
    RouteNotifyToPages(msg);
}

// The caller names the page, so the selected tab and CurrentPageKind play no part: 1 is the mouse
// page, 2 the keyboard page, and any other number does nothing. No sender is set on the
// notification.
void CTalqMainWnd::NotifyPageFromMessage(const wchar_t* type, WPARAM wParam, LPARAM lParam,
                                         int page) {
    TNotifyUI n;
    n.sType = type;
    n.wParam = wParam;
    n.lParam = lParam;
    if (page == 1) {
        if (m_routeObserver) m_routeObserver(NotifyPage::Mouse, n);
        MousePage.Notify(n);
    } else if (page == 2) {
        if (m_routeObserver) m_routeObserver(NotifyPage::Keyboard, n);
        KBPage.Notify(n);
    }
}

void CTalqMainWnd::ReloadTexts() {
    // The provider is set before the reload because the reload asks the registered provider for
    // the texts. In the other order the answers would come from whichever window registered last.
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

bool CTalqMainWnd::IsMacroTab() {
    auto* mac = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"));
    return mac && mac->IsSelected();
}

void CTalqMainWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // The skin's notifications belong to the device page that shows.
    CurrentPageKind = NotifyPageKind(IsMousePageShown());
    // The pages come first, so a click that OnWindowClick later asks to skip has already been
    // offered to them; skipBase holds back only the toolkit's handling.
    RouteNotifyToPages(msg);

    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == L"btn_Mac") {
        // This branch does not look at whether the option was selected or cleared. That is why
        // LeaveMacroTab clears it without a notification: one sent from there would hide btn_Mac
        // again just after it was shown.
        SetVisible(m_pm, L"btn_Mac", false);
        SetVisible(m_pm, L"btn_kb_main", true);
    } else if (msg.sType == DUI_MSGTYPE_TABSELECT && name == L"tab_main") {
        ReloadTexts();
        // wParam is the index of the tab now selected; 1 is the macro tab, 0 the device pages. The
        // macro page is told after the texts are in place.
        if (msg.wParam == 1) MacroPage.PageShown();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        bool skipBase = false;
        OnWindowClick(name, msg, skipBase);
        if (skipBase) return;
    }
    WindowImplBase::Notify(msg);
}

// The window's own buttons. skipBase: the click is ignored outright, not even the toolkit's
// own handling runs.
void CTalqMainWnd::OnWindowClick(const CDuiString& name, TNotifyUI& msg, bool& skipBase) {
    if (name.CompareNoCase(L"btn_set") == 0) {
        // The settings, close and minimise buttons share this guard: while it holds, the click
        // does nothing in the window and the base class does not see it either.
        if (KBPage.AllProfilesPending()) {
            skipBase = true;
            return;
        }
        OpenSettings();
    } else if (name == L"KbSet") {
        OpenSleepTimePopup(msg.pSender);
    } else if (name == L"modal_popwnd_btn") {
        OpenVersionWindow();
    } else if (name == L"MacroShareButton") {
        OpenMacroShare();
    } else if (name == L"ChangeSkin") {
        // The skin switch rebuilds the control tree, the sender included: run it once
        // this click is fully handled.
        RunAfter(0, [this] { ChangeSkin(); });
    } else if (name == L"btn_close") {
        if (KBPage.AllProfilesPending()) {
            skipBase = true;
            return;
        }
        CloseMessageWindow(0);
        // Remind comes before the stored choice: nonzero asks the user. With Remind 0, CloseOption
        // 1 exits and CloseOption 0 hides to the tray. OnCloseChoiceClose applies the same
        // CloseOption rule once the user has answered.
        if (Remind)
            OpenCloseChoice();
        else if (CloseOption)
            ExitApplication();
        else
            HideToTray();
    } else if (name == L"btn_min") {
        if (KBPage.AllProfilesPending()) {
            skipBase = true;
            return;
        }
        CloseMessageWindow(0);
        // Taken before the minimise command, while the window still has its normal place and size.
        SavedWindowRect = GetWindowRect();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"btn_Null" || name == L"btn_kb") {
        OpenDeviceCard(name == L"btn_Null");
    } else if (name == L"btn_kb_main") {
        m_awaitedCard = -1;
        if (IsMousePageShown())
            // Back from the macro tab to the mouse page that was showing.
            SelectDevice(MouseIndex, L"ClickOption");
        else
            SelectActiveKeyboardPage();
        LeaveMacroTab();
    } else if (name == L"btn_Mac_gif" || name == L"btn_Mac") {
        m_awaitedCard = -1;
        // A click on btn_Mac selects that option by itself. A click on btn_Mac_gif does not, so
        // the option is selected here; IsMacroTab and the routing read the macro tab from that
        // selection.
        if (name == L"btn_Mac_gif") {
            if (auto* t = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_macro")))
                t->SelectItem(1);
            if (auto* o = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"))) o->Selected(true);
        }
        if (auto* t = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"))) t->SelectItem(1);
        SetVisible(m_pm, L"btn_Mac_gif", false);
        SetVisible(m_pm, L"btn_Mac", false);
        SetVisible(m_pm, L"btn_kb_main", true);
        // With a kind that is neither 1 nor 2, OnMouseMove builds no notification, until the kind
        // is set again.
        CurrentPageKind = 0;
    }
}

void CTalqMainWnd::OpenDeviceCard(bool mouse) {
    // The user chose a page: a device told absent earlier no longer takes it when it links.
    m_awaitedCard = -1;
    // A card chooses the page, also from the macro tab.
    const bool fromMacros = IsMacroTab();
    if (mouse) {
        // The mouse's card: the connected mouse record of the catalogue, else the first.
        int record = -1;
        for (int i = 0; i < static_cast<int>(Finder.Records.size()); ++i) {
            const auto& r = Finder.Records[i];
            if (r.DevType != kDeviceTypeMouse) continue;
            // The first mouse found is taken, and only a connected one may replace an unconnected
            // one. With a keyboard at 0, an unconnected mouse at 1 and connected mice at 2 and 3,
            // record goes -1, 1, 2 and stays 2. With no mouse it remains -1.
            if (record < 0 || (r.Connected && !Finder.Records[record].Connected)) record = i;
        }
        SelectDevice(record, L"ClickDevice");
    } else {
        // The keyboard's card: the active keyboard record's page again.
        SelectActiveKeyboardPage();
    }
    if (fromMacros) LeaveMacroTab();
}

void CTalqMainWnd::LeaveMacroTab() {
    SetVisible(m_pm, L"btn_Mac", true);
    SetVisible(m_pm, L"btn_kb_main", false);
    // The device pages show again and the skin's notifications go to them.
    if (auto* o = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"))) o->Selected(false, false);
    // Selecting tab 0 raises a tabselect, on which Notify reloads the texts; MacroPage.PageShown
    // is left out because the index is not 1.
    if (auto* t = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tab_main"))) t->SelectItem(0);
    if (auto* anim = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"anima_kb"));
        anim && anim->GetCurSel() == 1) {
        anim->SelectItem(0);
        SetVisible(m_pm, L"ver_on_blanks", true);
    }
}

void CTalqMainWnd::SelectActiveKeyboardPage() {
    CurrentPageKind = 2;
    // The keyboard link gets the record's handle before SelectDevice runs. With an index out of
    // range the link keeps the handle it had, and SelectDevice still receives the index as it is.
    if (ActiveIndex >= 0 && ActiveIndex < static_cast<int>(Finder.Records.size()))
        KeyboardLink().UseHid(Finder.Records[ActiveIndex].WriteHandle);
    SelectDevice(ActiveIndex, L"ClickOption");
}

void CTalqMainWnd::OpenMacroShare() {
    // The address is a setting; only a web address is handed to the desktop's handler.
    const std::string url =
        IniReadString(U8(SettingsFile()), "Set", "MacroShareUrl", kDefaultMacroShareUrl);
    if (!OpenWebAddress(url)) TALQ_LOG(LogCat::Ui, "macro sharing: not a web address: " << url);
}

// ---- Mouse input

void CTalqMainWnd::OnMouseMove(POINT pt) {
    CControlUI* c = m_pm.FindControl(pt);
    if (!c) return;
    const CDuiString name = c->GetName();
    TNotifyUI n;
    n.pSender = c;
    n.ptMouse = pt;
    const int kind = CurrentPageKind;
    if (kind == 2) {
        const bool key = NameContains(name, L"btn_KBKey") || NameContains(name, L"btn_KB_Scr");
        if (key && IsVisible(m_pm, name.GetData())) {
            n.sType = DUI_MSGTYPE_MOUSEENTER;
        } else {
            n.sType = DUI_MSGTYPE_MOUSELEAVE;
            // The tip is hidden only when the pointer is off the keys. Over a key control that is
            // not visible a leave is still sent, but the tip stays as it was. The tip window does
            // not exist until FinishWindowInit makes it.
            if (!key && m_tipWnd) m_tipWnd->ShowWindow(false, false);
        }
    } else if (kind == 1) {
        auto inside = [&](const wchar_t* n, bool needVisible) {
            auto* ctl = m_pm.FindControl(n);
            return ctl && (!needVisible || ctl->IsVisible()) && PtInRect(ctl->GetPos(), pt);
        };
        auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(m_pm.FindControl(L"tab_main"));
        const bool animating = tab && tab->IsAnimating();
        // mouse_click must be visible to count, while mouse_click_back counts by its position
        // alone. During the tab animation the markers are left alone.
        if ((inside(L"mouse_click", true) || inside(L"mouse_click_back", false)) && !animating) {
            n.sType = DUI_MSGTYPE_MOUSELEAVE;
            MousePage.ShowKeyMarkers(name);
        }
    } else {
        return;
    }
    RouteBuilt(n);
}

bool CTalqMainWnd::OnLButtonDown(POINT pt) {
    CControlUI* c = m_pm.FindControl(pt);
    if (!c) return false;
    const CDuiString name = c->GetName();
    // While recording, this answer comes before everything below: each press on a control except
    // the record button is reported as taken, and no delay is committed and no popup closed by it.
    if (MacroPage.IsRecording()) return name != L"btn_Macro_Record";
    if (TellAbsentDevice(c)) return true;
    if (IsMacroTab()) {
        // Pressing the delay field marks an edit as pending; a later press elsewhere on the macro
        // tab commits it.
        if (name == L"Edit_Macro_Time") m_boundMacroPending = true;
        auto inside = [&](const wchar_t* n) {
            auto* ctl = m_pm.FindControl(n);
            return ctl && PtInRect(ctl->GetPos(), pt);
        };
        static const wchar_t* const kEditors[] = {L"opt_Macro_CycleUntilRelease",
                                                  L"opt_Macro_CycleUntilClick",
                                                  L"opt_Macro_CycleTimes",
                                                  L"Edit_Macro_Time",
                                                  L"btn_Macro_Record",
                                                  L"btn_Macro_InsertKey",
                                                  L"btn_Macro_Delete",
                                                  L"opt_Macro_AddMacGroup",
                                                  L"opt_Macro_AddNewMac"};
        bool editor = false;
        for (auto* e : kEditors) editor = editor || name == e;
        // The tree and the list are tested by area because the control found under the pointer may
        // be one of their items, with another name. The editors are matched by that control's own
        // name. A press in any of these leaves the edit pending.
        if (!inside(L"tre_Macro_GroupDisplay") && !inside(L"list_Macro_KeyDisplay") &&
            m_boundMacroPending && !editor) {
            SendMessage(MSG_MACRO_DELAY_COMMIT, 0, 0);
        }
    }
    if (SleepPopup) {
        // The popup may have closed by itself and left its handle here, hence the IsWindow test.
        // Clearing the handle afterwards leaves no stale one behind.
        if (IsWindow(SleepPopup)) ::SendMessage(SleepPopup, WM_CLOSE, 0, 0);
        SleepPopup = nullptr;
    }
    if (IsVisible(m_pm, L"ver_on_kb") || IsVisible(m_pm, L"ver_popset")) {
        auto* esc = m_pm.FindControl(L"btn_KBKey_Esc");
        auto* enter = m_pm.FindControl(L"btn_KBKey_KeyPadEnter");
        const CDuiString cls = c->GetClass();
        const bool plain = cls == L"VerticalLayoutUI" || cls == L"HorizontalLayoutUI" ||
                           cls == L"AnimationTabLayoutUI";
        bool inKeys = false;
        if (esc && enter) {
            // The key area runs from the top left of Esc to the bottom right of the keypad Enter.
            // PtInRect leaves out the right and bottom edges: if Enter ends at x 900, 899 is
            // inside and 900 is not. If either key is missing, no point counts as inside.
            RECT area{esc->GetPos().left, esc->GetPos().top, enter->GetPos().right,
                      enter->GetPos().bottom};
            inKeys = PtInRect(area, pt);
        }
        auto* popset = m_pm.FindControl(L"ver_popset");
        // A key label or a bare layout inside the key area is a gap between keys, so only the
        // scroll keys are refreshed there.
        if ((name == L"KBKeyLabel" || plain) && inKeys) {
            KBPage.RefreshScrollKeys();
        } else if (name == L"btn_FnEn0" || name == L"btn_FnEn1") {
            // The layer switch keeps the panel open: it shows the edited key on the new layer.
        } else if (!(popset && popset->IsVisible() && PtInRect(popset->GetPos(), pt) &&
                     !IsVisible(m_pm, L"ver_on_blanks"))) {
            // Reached by other presses unless they fall inside a visible ver_popset while
            // ver_on_blanks is hidden; such a press is work in the panel and must not reset it.
            KBPage.RefreshKeyPage();
        }
    }
    return false;
}

// Counterpart of the recording test in OnLButtonDown. A release on the record button passes
// through, so that the button can still work; a release elsewhere, even over no control, shows the
// message and is reported as taken.
bool CTalqMainWnd::OnLButtonUp(POINT pt) {
    if (!MacroPage.IsRecording()) return false;
    CControlUI* c = m_pm.FindControl(pt);
    if (c && c->GetName() == L"btn_Macro_Record") return false;
    ShowMessageBoxModal(m_hwnd, MacroPage.GetText(L"Tip"), MacroPage.GetText(L"MacroRecord"), 0,
                        MacroPage.GetText(L"MessageOK"), CDuiString());
    return true;
}

void CTalqMainWnd::OnRButtonUp(POINT pt) {
    if (!IsMacroTab()) return;
    auto* tree = dynamic_cast<CTreeViewUI*>(m_pm.FindControl(L"tre_Macro_GroupDisplay"));
    if (!tree) return;
    const RECT r = tree->GetPos();
    if (pt.x < r.left || pt.x > r.right || pt.y < r.top || pt.y > r.bottom) return;
    // This menu is for an empty tree only; with at least one group present nothing opens here.
    if (tree->GetCount() != 0) return;
    POINT screen = pt;
    ClientToScreen(m_hwnd, &screen);
    // The window owns the menu, and the destructor deletes the last one. The earlier menu goes
    // before its pointer is overwritten; deleting null on first use does nothing.
    delete m_groupMenu;
    m_groupMenu = CMenuWnd::CreateMenu(nullptr, L"marco_group_menu.xml", screen, &m_pm);
    if (!m_groupMenu) return;
    if (auto* items = m_groupMenu->GetMenuUI()) {
        // Entries 0, 1 and 3 are hidden before ResizeMenu is called, so the menu is sized with
        // them already gone.
        for (int i : {0, 1, 3})
            if (auto* item = items->GetItemAt(i)) item->SetVisible(false);
    }
    m_groupMenu->ResizeMenu();
}

LRESULT CTalqMainWnd::OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // The base class decides what each point of the window counts as; the arguments, handled
    // included, pass through unchanged.
    return WindowImplBase::OnNcHitTest(msg, wParam, lParam, handled);
}

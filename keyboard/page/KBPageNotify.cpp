// The keyboard page's dispatcher, the handlers it routes to, and selecting a slot from outside
// the page (the keyboard's reports, the apply worker).
#include "keyboard/page/KBPageCtrl.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "toolkit/UIlib.h"
#include "ui/PopTipWnd.h"

namespace {

bool Contains(const CDuiString& text, const wchar_t* part) {
    return text.Find(part) >= 0;
}

bool IsKeyButton(const CDuiString& name) {
    return Contains(name, L"btn_KB_Scr") || Contains(name, L"btn_KBKey");
}

}  // namespace

void CKBPageCtrl::Notify(TNotifyUI& msg) {
    if (HoldNotification(msg)) return;
    // The key-assignment panel sees every notification first. The lighting
    // panel's rows (its colour buttons, enable boxes, sliders, mode list, direction and single
    // colour groups, the colour picker's answers and the view switch) are its own.
    PlantSetCtrl();
    m_setCtrl.Notify(msg);
    if (NotifyLighting(msg)) return;
    const CDuiString& type = msg.sType;
    CControlUI* sender = msg.pSender;
    const CDuiString name = sender ? sender->GetName() : CDuiString();

    if (type == DUI_MSGTYPE_MOUSEENTER) {
        if (sender && IsKeyButton(name) && sender->IsVisible()) ShowKeyTip(sender);
    } else if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
        if (name == L"RenameAddProfileEdit") FinishProfileRename(sender);
    } else if (type == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        if (!m_skinReloading) OnSelectChanged(msg);
    } else if (type == DUI_MSGTYPE_MOUSELEAVE) {
        if (m_pm)
            if (CControlUI* gif = m_pm->FindControl(L"btn_Mac_gif"))
                gif->SetVisible(name == L"btn_Mac" || name == L"btn_Mac_gif");
        if (m_tipWnd) m_tipWnd->ShowWindow(false, false);
    } else if (type == L"PopSelProfile") {
        AssignProfileToSlot(static_cast<int>(msg.lParam));
    } else if (type == L"MyMenuClick") {
        OnMenuCommand(msg);
    }
}

void CKBPageCtrl::OnClick(TNotifyUI& msg) {
    if (OnProfileClick(msg)) return;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (name == L"btn_FnEn0" || name == L"btn_FnEn1") {
        // The layer switch: the keys show and edit the chosen layer.
        m_model.FnEn = name == L"btn_FnEn1" ? 1 : 0;
        IniWriteString(KBFilePath(m_featureFilePath), "Init", "FnEn", m_model.FnEn ? "1" : "0");
        RefreshFnButtons();
        RefreshKeyTexts();
        ResolveMacroBindings(m_macroStore);
        RefreshScrollKeys();
        MarkChangedKeys();
        ReopenPanelForLayer(name);
        return;
    }
    // The More menu and the page's small buttons (KBPageMenu.cpp).
    if (name == L"btn_KB_More") {
        OpenMoreMenu(msg.pSender);
        return;
    }
    if (name == L"ImportMatrix") {
        ImportKeyMatrix();
        return;
    }
    if (name == L"btn_Cfg1" || name == L"btn_MarkRed") {
        // "btn_Cfg1" goes to the first slot as its option does, so that the page and the model
        // never disagree about the current slot.
        if (name == L"btn_Cfg1" && m_currentSlot != 0 && m_pm)
            if (auto* first = dynamic_cast<COptionUI*>(m_pm->FindControl(L"DefaultProfile0"))) {
                first->Selected(true, true);
                return;
            }
        MarkChangedKeys();
        return;
    }
    if (IsKeyButton(name) && msg.pSender->IsVisible()) {
        OpenKeyPanel(msg.pSender);
        return;
    }
    OnPanelButton(name);
}

void CKBPageCtrl::OnSelectChanged(TNotifyUI& msg) {
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (!option) return;
    const CDuiString name = option->GetName();
    if (option->GetGroup() == L"DefaultProfileGroup" && option->IsSelected()) {
        // "DefaultProfile<n>": the slot number starts at the fifteenth character.
        const int slot = TextToInt(name.Mid(14).GetData());
        if (slot == m_currentSlot || slot < 0 || slot >= kKBPageSlotCount) return;
        SwitchSlot(name);
        // The keyboard is told its new slot by a full apply.
        m_slotSwitchPending = 1;
        StartApplyThread(1);
        return;
    }
    if (!IsKeyButton(name) || !m_pm) return;
    if (Contains(name, L"btn_KB_Scr")) {
        ShowKeyCap(name, true);
        return;
    }
    // The clicked key shows pressed; every other changed key keeps its changed look.
    for (const CDuiString& marked : m_markedKeys)
        if (marked != name) ShowKeyCap(marked, false);
    m_markedKeys = {name};
    MarkChangedKeys();
    ShowKeyCap(name, true);
}

// The key-assignment panel's results arrive with it.
void CKBPageCtrl::OnPopupResult(TNotifyUI&) {}

void CKBPageCtrl::ShowKeyTip(CControlUI* key) {
    if (!m_tipWnd || !key || !CKBConfig::IsValidSlot(m_currentSlot)) return;
    CDuiString name = key->GetName();
    if (Contains(name, L"btn_KB_Scr")) {
        CDuiString slot;
        slot.Format(L"%d", m_currentSlot);
        name += slot;
    }
    const KBKeyMap& keys = m_model.slotKeyMaps[m_currentSlot];
    const auto it = keys.find(name);
    const KBText text = it == keys.end()
                            ? KBText(L"Unknown Key")
                            : (m_model.EditsFnLayer() ? it->second.FnText : it->second.text);
    m_tipWnd->SetTipText(text);
    // The tip keeps the size its skin was drawn for (the window it lives in is made far larger)
    // and floats a little above the key, centred on it.
    constexpr int kTipWidth = 180, kTipHeight = 36, kTipGap = 6;
    const RECT pos = key->GetPos();
    POINT topCentre{(pos.left + pos.right) / 2, pos.top};
    ::ClientToScreen(m_hwnd, &topCentre);
    ::SetWindowPos(m_tipWnd->GetHWND(), nullptr, topCentre.x - kTipWidth / 2,
                   topCentre.y - kTipHeight - kTipGap, kTipWidth, kTipHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_tipWnd->ShowWindow(true, false);
}

// ---- reactions to keyboard reports

void CKBPageCtrl::SelectSlot(int slot) {
    if (slot < 0 || slot >= kKBPageSlotCount) return;
    m_model.curporfile = m_currentSlot = slot;
    if (m_pm) {
        CDuiString option;
        option.Format(L"DefaultProfile%d", slot);
        if (auto* o = dynamic_cast<COptionUI*>(m_pm->FindControl(option))) o->Selected(true, false);
    }
    m_currentLedMode = m_model.SelectedMode(slot);
    ShowLedModes();
    RefreshLedPanel();
    // The caps show the slot's own keys (a keyboard found on another slot at start among
    // the callers).
    MarkChangedKeys();
    RefreshScrollKeys();
    PublishReaderSnapshot();
}

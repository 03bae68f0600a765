#include "ui/MsgWnd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/UiMessages.h"

CMsgWnd::~CMsgWnd() {
    if (m_slot && *m_slot == this) *m_slot = nullptr;
}

void CMsgWnd::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

void CMsgWnd::InitWindow() {
    m_closeBtn = m_pm.FindControl(L"closebtn");
}

CDuiString CMsgWnd::GetSkinFile() {
    if (m_style == 1) return L"msg.xml";
    if (m_style == 2) return L"msg3.xml";
    if (m_style == 3) return L"msg4.xml";
    return L"msg2.xml";
}

LRESULT CMsgWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

void CMsgWnd::SetTitle(const CDuiString& title) {
    if (title.IsEmpty()) return;
    if (auto* c = m_pm.FindControl(L"MessageTitle")) c->SetText(title);
}

namespace {
// Room kept under the text, above the buttons, and the least room a text gets (the height of
// the message icon beside it).
constexpr int kGapAboveButtons = 12;
constexpr int kLeastTextRoom = 40;
constexpr int kMostWindowHeight = 720;
}  // namespace

// The window's height follows its text, in every language: no empty band above the buttons,
// and no text cut off at the bottom.
void CMsgWnd::FitToText() {
    m_pm.UpdateLayout();
    for (const wchar_t* name :
         {L"MessageText", L"MessageTextNoDevice", L"MessageTextWirelessUnconnect"}) {
        auto* text = dynamic_cast<CLabelUI*>(m_pm.FindControl(name));
        if (!text || !text->IsVisible()) continue;
        const RECT r = text->GetPos();
        const int room = r.bottom - r.top;
        if (r.right <= r.left || room <= 0) return;
        const int wanted =
            std::max(text->TextHeightAt(r.right - r.left) + kGapAboveButtons, kLeastTextRoom);
        RECT client;
        ::GetClientRect(m_hwnd, &client);
        const int height = std::min(client.bottom + wanted - room, kMostWindowHeight);
        if (height != client.bottom) {
            ResizeClient(-1, height);
            m_pm.NeedUpdate();
        }
        return;
    }
}

void CMsgWnd::SetMessageText(const CDuiString& text) {
    if (text.IsEmpty()) return;
    if (m_style != 2) {
        if (auto* c = m_pm.FindControl(L"MessageText")) c->SetText(text);
        FitToText();
        return;
    }
    auto* noDevice = m_pm.FindControl(L"MessageTextNoDevice");
    auto* wireless = m_pm.FindControl(L"MessageTextWirelessUnconnect");
    if (Kind == 2) {
        if (noDevice) noDevice->SetVisible(false);
        if (wireless) {
            wireless->SetVisible(true);
            wireless->SetText(text);
        }
    } else if (Kind == 1) {
        if (wireless) wireless->SetVisible(false);
        if (noDevice) {
            noDevice->SetVisible(true);
            noDevice->SetText(text);
        }
    }
    FitToText();
}

void CMsgWnd::SetButtonTexts(const CDuiString& confirm, const CDuiString& cancel) {
    if (!confirm.IsEmpty())
        if (auto* c = m_pm.FindControl(L"confirm_btn")) c->SetText(confirm);
    if (!cancel.IsEmpty())
        if (auto* c = m_pm.FindControl(L"cancel_btn")) c->SetText(cancel);
}

void CMsgWnd::InformOnly(const CDuiString& text) {
    if (auto* c = m_pm.FindControl(L"cancel_btn")) c->SetVisible(false);
    SetButtonTexts(text, CDuiString());
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
    CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    name.MakeLower();
    if (msg.pSender && msg.pSender == m_closeBtn) {
        // The wireless message asks the main window to close it and go to the tray.
        if (m_style == 2 && m_owner)
            ::SendMessage(m_owner, MSG_MSGWND_TO_TRAY, 0, 0);
        else
            Close(0);
    } else if (name == L"confirm_btn") {
        const bool quit = Kind == 1 || Quit;
        Quit = 0;
        Close(1);
        if (quit) PostQuitMessage(0);
    } else if (name == L"cancel_btn") {
        Close(0);
    }
}

int ShowMessageBoxModal(HWND parent, const CDuiString& title, const CDuiString& text, int style,
                        const CDuiString& confirm, const CDuiString& cancel) {
    auto* wnd = new CMsgWnd(style);
    wnd->SetOwner(parent);
    if (!wnd->Create(parent, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW)) {
        delete wnd;
        return 0;
    }
    wnd->SetTitle(title);
    wnd->SetMessageText(text);
    if (cancel.IsEmpty())
        wnd->InformOnly(confirm);
    else
        wnd->SetButtonTexts(confirm, cancel);
    // Centred once its height has followed its text.
    if (parent)
        wnd->CenterWindowOver(parent);
    else
        wnd->CenterWindow();
    return static_cast<int>(wnd->ShowModal());
}

namespace {

CMsgWnd* OpenMessageBox(HWND parent, const CDuiString& title, const CDuiString& text,
                        const CDuiString& button) {
    auto* wnd = new CMsgWnd(0);
    wnd->SetOwner(parent);
    // Shown once its height has followed its text and it stands centred over its owner.
    if (!wnd->Create(parent, L"msgwnd", WS_OVERLAPPEDWINDOW, 0)) {
        delete wnd;
        return nullptr;
    }
    wnd->SetTitle(title);
    wnd->SetMessageText(text);
    wnd->InformOnly(button);
    wnd->CenterWindow();
    wnd->ShowWindow(true, true);
    return wnd;
}

}  // namespace

void ShowMessageBox(HWND parent, const CDuiString& title, const CDuiString& text, const CDuiString&,
                    const CDuiString& button) {
    OpenMessageBox(parent, title, text, button);
}

namespace {

// The one open window that says which changes could not be saved: first what was not saved,
// then why, each line once. Its entries empty when a new window opens.
struct SaveFailureWindow {
    CMsgWnd* wnd = nullptr;
    std::vector<std::wstring> what;
    std::vector<std::wstring> why;
};

bool AddLine(std::vector<std::wstring>& lines, const std::wstring& line) {
    if (line.empty() || std::find(lines.begin(), lines.end(), line) != lines.end()) return false;
    lines.push_back(line);
    return true;
}

}  // namespace

void ShowMessageBoxOnce(HWND parent, const CDuiString& title, const CDuiString& text,
                        const CDuiString& button) {
    // UI thread only. The window clears the pointer when it goes.
    static SaveFailureWindow shown;
    if (!shown.wnd) {
        shown.what.clear();
        shown.why.clear();
    }
    // A message's first line says what was not saved, the lines after it why.
    const std::wstring said = text.GetData();
    const size_t end = said.find(L'\n');
    bool added = AddLine(shown.what, said.substr(0, end));
    for (size_t at = end; at != std::wstring::npos;) {
        const size_t next = said.find(L'\n', at + 1);
        added = AddLine(shown.why, said.substr(at + 1, next == std::wstring::npos ? next : next - at - 1)) ||
                added;
        at = next;
    }
    std::wstring all;
    for (const auto* lines : {&shown.what, &shown.why})
        for (const std::wstring& line : *lines) all += (all.empty() ? L"" : L"\n") + line;

    if (!shown.wnd) {
        shown.wnd = OpenMessageBox(parent, title, CDuiString(all.c_str()), button);
        if (shown.wnd) shown.wnd->SetOwnerSlot(&shown.wnd);
        return;
    }
    // One action whose saves fail in several files shows one window: the open one names them
    // all, its height follows the longer text and it stands centred over its owner again.
    if (!added) return;
    shown.wnd->SetMessageText(CDuiString(all.c_str()));
    shown.wnd->CenterWindow();
}

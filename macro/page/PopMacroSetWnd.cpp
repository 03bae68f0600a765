/*
 * Runs the dialog that edits one macro step: a pointer button, a key or a pointer move, each with
 * a delay. InitMacroStepWnd copies the step into m_result and m_original and fills the controls.
 * Captured keys go straight into m_result, while the other choices stay in the controls until
 * ComposeStep reads them on apply. The owner window hears one outcome, applied or cancelled,
 * guarded by m_sent. From InitWindow on, the window also serves as the toolkit's text provider;
 * OnFinalMessage hands that role back and deletes the object.
 */
#include "macro/page/PopMacroSetWnd.h"

#include <string_view>

#include "macro/KeyCodes.h"
#include "macro/MacroStore.h"
#include "macro/page/MacroPage.h"
#include "toolkit/UIKeyCapture.h"
#include "toolkit/VerticalLayoutExUI.h"
#include "ui/UiMessages.h"

namespace {

// The kind values double as item positions in the combo btn_Modify_ListKeyType, so the combo's
// items must keep this order.
constexpr int kKindButton = 0;
constexpr int kKindKey = 1;
constexpr int kKindMove = 2;
// Both limits apply twice: to the edits while typing, through ClampEdit, and again in ComposeStep.
constexpr int kMaxDelay = 50000;
constexpr int kMaxDistance = 65535;
constexpr DWORD kScanTab = 0x0F;

bool IsButtonCode(int code) {
    return code >= kMacEvLeftButton && code <= kMacEvButton5;
}

// Steps the editor has a panel for: pointer buttons, moves and keys with a scan code.
bool EditorShows(int code) {
    // Codes below the buttons are looked up as HID usages; a negative code is turned down before
    // the lookup.
    if (IsButtonCode(code) || code == kMacEvMove) return true;
    return code >= 0 && code < kMacEvLeftButton && HidUsageToScanCode(code) != kNoScanCode;
}

// The state picks the arrows and ComposeStep fills in the distances: kMacStaMoveLeftDown with 10
// and 5 gives "[←]:10,[↓]:5". InitMacroStepWnd reads the distances back from this text with
// ParseMoveText.
const wchar_t* MoveFormat(int state) {
    switch (state) {
        case kMacStaMoveLeftUp:
            return L"[←]:%s,[↑]:%s";
        case kMacStaMoveLeftDown:
            return L"[←]:%s,[↓]:%s";
        case kMacStaMoveRightUp:
            return L"[→]:%s,[↑]:%s";
        default:
            return L"[→]:%s,[↓]:%s";
    }
}

// Skips leading blanks and reads digits up to the first other character: " 12ms" gives 12. Text
// without a leading number, the empty text included, gives 0.
int LeadingInt(const CDuiString& s) {
    const std::wstring& w = s.str();
    std::size_t i = 0;
    while (i < w.size() && (w[i] == L' ' || w[i] == L'\t')) ++i;
    long long v = 0;
    for (; i < w.size() && w[i] >= L'0' && w[i] <= L'9'; ++i)
        if (v < 1'000'000'000LL) v = v * 10 + (w[i] - L'0');
    return static_cast<int>(v);
}

}  // namespace

CPopMacroSetWnd::~CPopMacroSetWnd() {
    StopCapture();
}

void CPopMacroSetWnd::OnFinalMessage(HWND hwnd) {
    StopCapture();
    auto* rm = CResourceManager::GetInstance();
    // The role is handed back only while this window still holds it, so a provider set later is
    // not displaced. Leaving it in place would keep a pointer to an object deleted below.
    if (rm->GetTextQueryInterface() == this) rm->SetTextQueryInterface(m_previousTexts);
    WindowImplBase::OnFinalMessage(hwnd);
    // The window owns itself, so it must be created with new and not be touched after this call.
    delete this;
}

void CPopMacroSetWnd::InitWindow() {
    auto* rm = CResourceManager::GetInstance();
    // Remembering itself as the previous provider would make QueryControlText call itself without
    // end for an id that m_texts lacks.
    if (rm->GetTextQueryInterface() != this) m_previousTexts = rm->GetTextQueryInterface();
    rm->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

CControlUI* CPopMacroSetWnd::CreateControl(LPCTSTR className) {
    if (className && std::wstring_view(className) == L"VerticalLayoutEx")
        return new CVerticalLayoutExUI();
    return nullptr;
}

LPCTSTR CPopMacroSetWnd::QueryControlText(LPCTSTR id, LPCTSTR type) {
    if (const CDuiString* text = FindText(m_texts, id)) return text->GetData();
    // The windows behind the editor keep their texts while it is the provider.
    return m_previousTexts ? m_previousTexts->QueryControlText(id, type) : nullptr;
}

void CPopMacroSetWnd::InitMacroStepWnd(const MacroEventRow& row, CMacroStore* store, int mode) {
    m_mode = mode;
    m_store = store;
    // m_result is the working copy that captured keys change; m_original stays as given, so that
    // ComposeStep can tell whether a step without a panel was altered.
    m_result = row;
    m_original = row;
    const bool insert = mode == kStepInsertBefore || mode == kStepInsertAfter;
    if (auto* t = m_pm.FindControl(L"lab_Motify_Title"))
        t->SetText(insert ? L"%[StepInsertTitle]" : L"%[StepEditTitle]");

    const int code = row.code;
    if (IsButtonCode(code)) {
        ShowKind(kKindButton);
        if (auto* c = dynamic_cast<CComboUI*>(m_pm.FindControl(L"btn_Modify_MouseType")))
            c->SelectItem(std::min(code - kMacEvLeftButton, 2), false, false);
    } else if (code == kMacEvMove) {
        ShowKind(kKindMove);
        // The combo lists the directions in the order of the state values: item 0 is
        // kMacStaMoveLeftUp and item 3 is kMacStaMoveLeftUp + 3. ComposeStep reverses the same
        // offset.
        if (auto* c = dynamic_cast<CComboUI*>(m_pm.FindControl(L"btn_Motify_XYType")))
            if (row.state >= kMacStaMoveLeftUp && row.state <= kMacStaMoveRightDown)
                c->SelectItem(row.state - kMacStaMoveLeftUp, false, false);
        std::uint16_t x = 0, y = 0;
        ParseMoveText(row.text, x, y);
        if (auto* e = m_pm.FindControl(L"edit_Motify_Xvalue")) e->SetText(std::to_wstring(x).c_str());
        if (auto* e = m_pm.FindControl(L"edit_Motify_Yvalue")) e->SetText(std::to_wstring(y).c_str());
    } else {
        ShowKind(kKindKey);
        if (auto* k = m_pm.FindControl(L"chk_Modify_KeyboardValue")) k->SetText(row.text.GetData());
        if (!EditorShows(code)) {
            // A step the editor has no panel for: shown by its text, kept as it is.
            if (auto* s = m_pm.FindControl(L"motify_status")) s->SetVisible(false);
            if (auto* s = m_pm.FindControl(L"lab_Motify_StatusText")) s->SetVisible(false);
            if (auto* s = m_pm.FindControl(L"btn_Motify_Status")) s->SetVisible(false);
        }
    }
    ShowDirection(row.state);
    // A move keeps its direction in state, so press or release is read from the other steps only.
    // A ticked box means release, as ComposeStep reads it.
    if (code != kMacEvMove) {
        if (auto* s = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"btn_Motify_Status")))
            s->SetCheck(row.state != kMacStaPress, false);
    }
    if (auto* d = m_pm.FindControl(L"edit_Motify_Delay"))
        d->SetText(std::to_wstring(row.delay).c_str());
    // The title and kind captions were set above as %[...] ids, so the reload has to come after
    // them, with this window as provider.
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();
}

// Changes only what is on show. The step in m_result keeps its code, which Notify relies on to see
// whether a key is still needed.
void CPopMacroSetWnd::ShowKind(int kind) {
    if (auto* c = dynamic_cast<CComboUI*>(m_pm.FindControl(L"btn_Modify_ListKeyType")))
        c->SelectItem(kind, false, false);
    const bool button = kind == kKindButton, key = kind == kKindKey, move = kind == kKindMove;
    auto show = [this](const wchar_t* n, bool v) {
        if (auto* c = m_pm.FindControl(n)) c->SetVisible(v);
    };
    show(L"btn_Modify_MouseType", button);
    show(L"chk_Modify_KeyboardValue", key);
    show(L"btn_Motify_XYType", move);
    show(L"Layout_Motify_XYValue", move);
    show(L"motify_status", !move);
    show(L"lab_Motify_StatusText", !move);
    show(L"btn_Motify_Status", !move);
    if (auto* t = m_pm.FindControl(L"lab_Motify_TypeName"))
        t->SetText(button ? L"%[MouseType]" : move ? L"%[XYType]" : L"%[KeyboardValue]");
}

void CPopMacroSetWnd::ShowDirection(int state) {
    // States outside the four directions leave the boxes alone. Notify relies on this too: with no
    // combo item selected the index is -1, which lands just below kMacStaMoveLeftUp.
    if (state < kMacStaMoveLeftUp || state > kMacStaMoveRightDown) return;
    // X is ticked for right and Y for up, so kMacStaMoveRightUp ticks both and kMacStaMoveLeftDown
    // neither.
    if (auto* x = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"chk_Motify_XDirect")))
        x->SetCheck(state == kMacStaMoveRightUp || state == kMacStaMoveRightDown, false);
    if (auto* y = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"chk_Motify_YDirect")))
        y->SetCheck(state == kMacStaMoveLeftUp || state == kMacStaMoveRightUp, false);
}

// Gives -1 for a missing combo as well as for one without a selection; callers check or clamp the
// range.
int CPopMacroSetWnd::SelectedIndex(const wchar_t* combo) const {
    auto* c = dynamic_cast<CComboUI*>(m_pm.FindControl(combo));
    return c ? c->GetCurSel() : -1;
}

CDuiString CPopMacroSetWnd::EditText(const wchar_t* name) const {
    auto* c = m_pm.FindControl(name);
    return c ? c->GetText() : CDuiString();
}

void CPopMacroSetWnd::StartCapture() {
    m_capturing = true;
    const HWND self = m_hwnd;
    // The callback holds the window handle rather than this object and only posts, so the key is
    // taken later in HandleCustomMessage. There lParam is the bare scan code, not the packed value
    // of an ordinary key message.
    std::uintptr_t id = InstallKeyCapture(self, [self](UINT msg, UINT vk, DWORD scan) {
        if (msg == WM_KEYDOWN && scan == kScanTab)
            ::PostMessage(self, MSG_HOOK_TAB, 0, static_cast<LPARAM>(kScanTab));
        else
            ::PostMessage(self, msg, vk, static_cast<LPARAM>(scan));
    });
    if (m_store) m_store->captureHook = id;
}

void CPopMacroSetWnd::StopCapture() {
    // Several closing paths call this one after another; the flag lets only the first of them
    // remove the hook.
    if (!m_capturing) return;
    m_capturing = false;
    if (m_store) {
        RemoveKeyCapture(m_store->captureHook);
        m_store->captureHook = 0;
    }
    if (m_hwnd)
        if (auto* k = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"chk_Modify_KeyboardValue")))
            k->SetCheck(false, false);
}

void CPopMacroSetWnd::TakeKey(DWORD scanCode) {
    // Code and name are set together from one scan code, so the stored text belongs to the stored
    // key.
    m_result.code = ScanCodeToHidUsage(scanCode);
    m_result.text = ScanCodeToKeyName(scanCode);
    if (auto* k = m_pm.FindControl(L"chk_Modify_KeyboardValue")) k->SetText(m_result.text.GetData());
}

LRESULT CPopMacroSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                             BOOL& handled) {
    handled = FALSE;
    const DWORD scan = static_cast<DWORD>(lParam);
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case MSG_HOOK_TAB:
            // During a capture Enter and Space are keys like others and go into the step. Outside
            // it Enter applies the step and Space is swallowed.
            if (m_capturing) {
                if (msg == WM_KEYDOWN) m_lastScan = static_cast<int>(scan);
                TakeKey(msg == MSG_HOOK_TAB ? kScanTab : scan);
                if (msg == WM_SYSKEYDOWN) m_layoutChange = 0;
                handled = TRUE;
            } else if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
                ApplyMacroStep();
                handled = TRUE;
            } else if (msg == WM_KEYDOWN && wParam == VK_SPACE) {
                handled = TRUE;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            m_layoutChange = 0;
            // A step takes its key on the way down; press or release comes from the status box, so
            // key-ups are only consumed.
            if (m_capturing) handled = TRUE;
            break;
        case WM_INPUTLANGCHANGE:
            m_layoutChange = 1;
            // The key name depends on the layout, so it is fetched again, but only while the step
            // still holds the last remembered key. A button or move step is left alone.
            if (m_result.code == ScanCodeToHidUsage(static_cast<DWORD>(m_lastScan)))
                TakeKey(static_cast<DWORD>(m_lastScan));
            break;
        default:
            break;
    }
    return 0;
}

void CPopMacroSetWnd::ClampEdit(const wchar_t* name, int max) {
    auto* e = m_pm.FindControl(name);
    if (!e) return;
    const CDuiString before = e->GetText();
    const CDuiString after = ClampNumberText(before, max);
    // Setting the text can raise another text change and lead back here; the comparison ends that,
    // since clamped text comes out unchanged.
    if (after != before) e->SetText(after.GetData());
}

void CPopMacroSetWnd::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // Turning to another control ends the capture, so that the following keys reach that control
    // and not the step.
    if (m_capturing && name != L"chk_Modify_KeyboardValue" &&
        (msg.sType == DUI_MSGTYPE_CLICK || msg.sType == DUI_MSGTYPE_ITEMSELECT ||
         msg.sType == DUI_MSGTYPE_SETFOCUS))
        StopCapture();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"btn_Motify_Cancel" || name == L"closebtn") {
            StopCapture();
            if (!m_sent) {
                // Set before the message, which runs the owner's handler to its end before
                // returning, so that no second outcome can be sent meanwhile.
                m_sent = true;
                ::SendMessage(m_owner, MSG_MACRO_STEP_CANCELLED, 0, 0);
            }
            Close(IDCANCEL);
            return;
        }
        if (name == L"btn_Motify_Apply") {
            ApplyMacroStep();
            return;
        }
        if (name == L"chk_Modify_KeyboardValue") {
            // The box toggles after this click: it is being ticked when it is not yet.
            auto* k = dynamic_cast<CCheckBoxUI*>(msg.pSender);
            if (k && !k->GetCheck())
                StartCapture();
            else
                StopCapture();
            return;
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"btn_Modify_ListKeyType") {
        // The panel of the chosen kind shows, so that its values can be chosen.
        const int kind = SelectedIndex(L"btn_Modify_ListKeyType");
        if (kind >= kKindButton && kind <= kKindMove) ShowKind(kind);
        // A key step needs a key: the last one captured (A at first) until another is.
        if (kind == kKindKey && (IsButtonCode(m_result.code) || m_result.code == kMacEvMove))
            TakeKey(static_cast<DWORD>(m_lastScan));
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"btn_Motify_XYType") {
        ShowDirection(SelectedIndex(L"btn_Motify_XYType") + kMacStaMoveLeftUp);
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        if (name == L"edit_Motify_Delay") ClampEdit(L"edit_Motify_Delay", kMaxDelay);
        if (name == L"edit_Motify_Xvalue") ClampEdit(L"edit_Motify_Xvalue", kMaxDistance);
        if (name == L"edit_Motify_Yvalue") ClampEdit(L"edit_Motify_Yvalue", kMaxDistance);
    } else if (msg.sType == DUI_MSGTYPE_RETURN && name == L"edit_Motify_Delay") {
        if (auto* t = m_pm.FindControl(L"btn_Motify_Temp")) t->SetFocus();
        return;
    }
    WindowImplBase::Notify(msg);
}

MacroEventRow CPopMacroSetWnd::ComposeStep() const {
    // Starting from m_result carries over the captured key's code and text; the key branch below
    // sets only the state.
    MacroEventRow r = m_result;
    const int kind = SelectedIndex(L"btn_Modify_ListKeyType");
    const int delay = std::min(LeadingInt(EditText(L"edit_Motify_Delay")), kMaxDelay);
    const int originalKind = IsButtonCode(m_original.code) ? kKindButton
                             : m_original.code == kMacEvMove ? kKindMove
                                                             : kKindKey;
    // A step without a panel counts as a key here. Capturing a key changes r.code and choosing
    // another kind changes kind; either one leads to the normal path.
    if (!EditorShows(m_original.code) && kind == originalKind && r.code == m_original.code) {
        // Nothing the editor can show was chosen: the step stays as it was but for its delay.
        r = m_original;
        r.delay = delay;
        return r;
    }
    auto* status = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"btn_Motify_Status"));
    const bool release = status && status->GetCheck();
    if (kind == kKindButton) {
        static const wchar_t* const kNames[] = {L"Left Click", L"Middle Click", L"Right Click"};
        // No selection (-1) falls back to item 0, the left button; the move direction below does
        // likewise.
        const int b = std::clamp(SelectedIndex(L"btn_Modify_MouseType"), 0, 2);
        r.code = kMacEvLeftButton + b;
        r.text = kNames[b];
        r.state = release ? kMacStaRelease : kMacStaPress;
    } else if (kind == kKindMove) {
        const int dir = std::clamp(SelectedIndex(L"btn_Motify_XYType"), 0, 3);
        r.code = kMacEvMove;
        r.state = dir + kMacStaMoveLeftUp;
        const int x = std::min(LeadingInt(EditText(L"edit_Motify_Xvalue")), kMaxDistance);
        const int y = std::min(LeadingInt(EditText(L"edit_Motify_Yvalue")), kMaxDistance);
        r.text.Format(MoveFormat(r.state), std::to_wstring(x).c_str(), std::to_wstring(y).c_str());
    } else {
        r.state = release ? kMacStaRelease : kMacStaPress;
    }
    r.delay = delay;
    return r;
}

void CPopMacroSetWnd::ApplyMacroStep() {
    if (m_sent) return;
    StopCapture();
    m_result = ComposeStep();
    // The owner gets a pointer to m_result and must copy the step before its handler returns,
    // because the object goes away with the window. SendMessage waits for that handler, so the
    // window is closed only afterwards.
    m_sent = true;
    ::SendMessage(m_owner, MSG_MACRO_STEP_APPLIED, static_cast<WPARAM>(m_mode),
                  reinterpret_cast<LPARAM>(&m_result));
    Close(IDOK);
}

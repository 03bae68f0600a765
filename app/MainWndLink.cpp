// The link of each device: the status queries (2053 mouse, 2067 keyboard), what the status card
// shows (link icon, charge mark, battery) and what a linked or lost device does to the window
// (page cards, the no-device message, the link timers, the apply after a link comes up).
//
// The keyboard and a mouse can be present at once. The status card shows the device whose page
// shows; the no-device message opens only when neither is linked, so losing one device never
// ends the program while the other one is still there.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "app/LinkQuestion.h"
#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceReader.h"
#include "device/DeviceRequest.h"
#include "device/DeviceLink.h"
#include "mouse/MouseDeviceLink.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "toolkit/OptionHelpers.h"
#include "ui/MsgWnd.h"

using namespace mainwnd;

namespace {

const wchar_t* const kIconBluetooth = L"res/Home/bluetooth.png";
const wchar_t* const kIconCable = L"res/Home/UsbConnect.png";
const wchar_t* const kIconDongleDown = L"res/Home/2.4GNoConnect.png";
const wchar_t* const kIconDongleUp = L"res/Home/2.4GConnect.png";

// The battery answer: bits 0 to 6 the level, bit 7 charging. Devices report more than 100.
int BatteryLevel(int answer) {
    return std::min(answer & 0x7F, 100);
}

void SetEnabled(CPaintManagerUI& pm, const wchar_t* name, bool enabled) {
    if (auto* c = pm.FindControl(name)) c->SetEnabled(enabled);
}

}  // namespace

// ---- Mouse records and models

bool CTalqMainWnd::AnyMouseConnected() const {
    return std::any_of(Finder.Records.begin(), Finder.Records.end(), [](const DeviceRecord& r) {
        return r.DevType == kDeviceTypeMouse && r.Connected;
    });
}

int CTalqMainWnd::LinkMouseRecord() const {
    const auto& recs = Finder.Records;
    const int n = static_cast<int>(recs.size());
    if (MouseIndex >= 0 && MouseIndex < n && recs[MouseIndex].DevType == kDeviceTypeMouse &&
        recs[MouseIndex].Connected)
        return MouseIndex;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        if (recs[i].DevType != kDeviceTypeMouse) continue;
        if (recs[i].Connected) return i;
        if (first < 0) first = i;
    }
    if (MouseIndex >= 0 && MouseIndex < n && recs[MouseIndex].DevType == kDeviceTypeMouse)
        return MouseIndex;
    return first;
}

void CTalqMainWnd::LoadAllMouseConfigs() {
    if (Finder.Records.empty()) return;
    MouseModels.assign(Finder.Records.size(), CMouseConfig{});
    for (size_t i = 0; i < Finder.Records.size(); ++i) {
        const DeviceRecord& r = Finder.Records[i];
        if (r.DevType != kDeviceTypeMouse) continue;
        MouseModels[i].LoadConfigFile(Utf8ToDui(userfiles::MouseFolder(U8(r.DevFolder))));
    }
}

void CTalqMainWnd::StartMouseConfigLoad() {
    if (Finder.Records.empty()) return;
    std::vector<std::pair<std::size_t, CDuiString>> folders;
    for (std::size_t i = 0; i < Finder.Records.size(); ++i)
        if (Finder.Records[i].DevType == kDeviceTypeMouse)
            folders.emplace_back(i, Utf8ToDui(userfiles::MouseFolder(U8(Finder.Records[i].DevFolder))));
    auto models = std::make_shared<std::vector<CMouseConfig>>(Finder.Records.size());
    if (m_mouseConfigLoader.joinable()) m_mouseConfigLoader.join();
    // The worker has its own models and folder names; the window takes the models once it has
    // joined it.
    m_mouseConfigLoader = std::jthread([models, folders = std::move(folders)] {
        for (const auto& [index, folder] : folders) (*models)[index].LoadConfigFile(folder);
    });
    m_mouseConfigsLoaded = std::move(models);
}

void CTalqMainWnd::TakeMouseConfigs() {
    if (m_mouseConfigLoader.joinable()) m_mouseConfigLoader.join();
    if (auto models = std::exchange(m_mouseConfigsLoaded, nullptr)) MouseModels = std::move(*models);
}

DeviceLink& CTalqMainWnd::MouseLink() {
    const int record = LinkMouseRecord();
    if (record >= 0 && Finder.Records[record].Link) return *Finder.Records[record].Link;
    return *m_noMouseLink;
}

int CTalqMainWnd::GetCurrentDpiGear(int, int stage) {
    if (stage < 0 || stage >= kMouseDpiStages) return 0;
    return MousePage.Model().Profile(MousePage.CurrentProfile() % 4).stages[stage].gear;
}

// ---- The status card

void CTalqMainWnd::ShowLinkStatus() {
    const bool mousePage = IsMousePageShown();
    const LinkStatus& s = mousePage ? MouseStatus : KeyboardStatus;
    // The page that shows decides the macro card over Bluetooth LE.
    if (KeyboardLink().OverBle()) ShowMacroCard(mousePage);
    if (auto* icon = m_pm.FindControl(L"connect_state"); icon && !s.icon.IsEmpty())
        icon->SetBkImage(s.icon);
    SetVisible(m_pm, L"in_charge", s.charging);
    const int battery = s.battery < 0 ? 0 : s.battery;
    // One line of the language's, which places the level as it is written ("Battery 57%",
    // "Pil %57", right to left in Arabic). A level not known yet is not shown as 0 %: the
    // plain "Battery" shows instead.
    if (auto* text = m_pm.FindControl(L"battery_Text")) {
        CDuiString line = WindowText(L"BatteryLevel");
        line.Replace(L"%d", std::to_wstring(battery).c_str());
        text->SetText(line);
    }
    SetVisible(m_pm, L"battery_Text", s.battery >= 0);
    SetVisible(m_pm, L"lab_battery", s.battery < 0);
    auto* bar = dynamic_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress"));
    // The hidden second bar holds the two colours: background normal, fore low.
    auto* colours = dynamic_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress2"));
    if (bar) bar->SetValue(battery);
    // Low at or below the threshold of the link that reported the level.
    const int lowAtOrBelow = KeyboardLink().OverBle() ? 20 : 25;
    if (bar && colours)
        bar->SetForeColor(battery > lowAtOrBelow ? colours->GetBkColor() : colours->GetForeColor());
}

void CTalqMainWnd::SetLinkIcon(bool mouse, const CDuiString& icon, bool charging) {
    LinkStatus& s = mouse ? MouseStatus : KeyboardStatus;
    s.icon = icon;
    s.charging = charging;
    if (mouse == IsMousePageShown()) ShowLinkStatus();
}

void CTalqMainWnd::SetBattery(bool mouse, int battery) {
    LinkStatus& s = mouse ? MouseStatus : KeyboardStatus;
    s.battery = std::clamp(battery, 0, 100);
    if (mouse == IsMousePageShown()) ShowLinkStatus();
}

int CTalqMainWnd::TakeStatusAnswer(bool mouse, bool cable, int linkState, int battery) {
    const int linked = cable || linkState ? 1 : 0;
    const bool charging = cable || (battery & 0x80) != 0;
    (mouse ? MouseStatus : KeyboardStatus).charging = linked && charging;
    SetBattery(mouse, BatteryLevel(battery));
    return linked;
}

// ---- Link queries

void CTalqMainWnd::OnKeyboardLinkQuery(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    AskKeyboardLink(wParam, lParam, Hidden != 0);
}

// hidden: asked while the window was hidden (a silent start among them); what the answer
// shows opens no message then, however late it comes.
void CTalqMainWnd::AskKeyboardLink(WPARAM wParam, LPARAM lParam, bool hidden) {
    // While the keyboard's page loads, the query waits for the loaded model: what it finds
    // may start an apply.
    if (KBPage.HoldWhileLoading(
            [this, wParam, lParam, hidden] { AskKeyboardLink(wParam, lParam, hidden); }))
        return;
    if (!KBPage.BeginLinkQuery()) return;
    DeviceRequest status;
    status.opcode = kOpBleLink;
    if (!KeyboardLink().OverBle()) {
        // The question goes from the link's own thread: its request is followed by the
        // device's pause, which would stop the window. The page is free meanwhile; the answer
        // is taken when it comes (OnKeyboardLinkAnswer).
        KBPage.EndLinkQuery();
        auto answer = std::make_shared<KeyboardLinkAnswer>();
        answer->query = wParam;
        answer->asked = lParam;
        answer->deviceKind = ActiveDeviceKind;
        answer->hidden = hidden;
        answer->status = status;
        ++m_kbLinkQueriesOut;
        AskOnLinkThread(KeyboardLink(), m_hwnd, MSG_KB_LINK_ANSWER, answer,
                        [](DeviceLink& link, KeyboardLinkAnswer& a) { a.read = link.Read(a.status); });
        return;
    }
    // Over Bluetooth LE the question goes from the link's own thread too, and the answer comes
    // through the bridge: the window never waits for the keyboard.
    KeyboardLink().Post([status](DeviceLink& link) mutable { link.Read(status); });
    if (KeyboardLink().RadioUp() != LastLinkState || wParam || KBPage.FirstApplyPending())
        ShowKeyboardLink(hidden);
    LastLinkState = KeyboardLink().RadioUp();
    KBPage.EndLinkQuery();
}

void CTalqMainWnd::OnKeyboardLinkAnswer(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (m_kbLinkQueriesOut > 0) --m_kbLinkQueriesOut;
    if (!lParam) return;
    const KeyboardLinkAnswer& answer = *reinterpret_cast<const KeyboardLinkAnswer*>(lParam);
    // While the keyboard's page loads, the answer is taken after the swap (a copy: the
    // message's lives only while it is handled).
    if (KBPage.HoldWhileLoading([this, answer] { TakeKeyboardLinkAnswer(answer); })) return;
    TakeKeyboardLinkAnswer(answer);
}

void CTalqMainWnd::TakeKeyboardLinkAnswer(const KeyboardLinkAnswer& a) {
    // The link went over to Bluetooth LE meanwhile: its answers come through the bridge.
    if (KeyboardLink().OverBle()) return;
    // A page that became busy meanwhile drops the answer, as it drops a query; the link
    // timer asks again.
    if (!KBPage.BeginLinkQuery()) return;
    if (a.read) {
        KeyboardLink().SetRadioUp(
            TakeStatusAnswer(false, a.deviceKind == 1, a.status.linkState, a.status.battery));
        if (KeyboardLink().RadioUp() && a.asked == 1) KBPage.SetLiftOff(a.status.chipIndex);
    } else if (a.deviceKind == 2 && a.asked == 1) {
        KeyboardLink().SetRadioUp(0);
    }
    if (KeyboardLink().RadioUp() != LastLinkState || a.query || KBPage.FirstApplyPending())
        ShowKeyboardLink(a.hidden);
    LastLinkState = KeyboardLink().RadioUp();
    KBPage.EndLinkQuery();
}

// A question asked while the window was hidden opens no message when its answer comes after
// the window has shown: a silent start tells nothing of a missing device.
void CTalqMainWnd::ShowKeyboardLink(bool askedHidden) {
    const int hidden = Hidden;
    if (askedHidden) Hidden = 1;
    UpdateKeyboardConnectionUi(1);
    Hidden = hidden;
}

// The mouse page keeps the mouse's link timer itself.
static_assert(kMouseLinkTimer == CMousePage::kLinkTimer && kLinkTimerMs == CMousePage::kLinkTimerMs);

void CTalqMainWnd::OnMouseLinkQuery(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (!MousePage.BeginLinkQuery()) return;
    const int record = LinkMouseRecord();
    const bool connected = record >= 0 && Finder.Records[record].Connected;
    const bool cable = record >= 0 && Finder.Records[record].isUSB;
    if (connected && record == MouseIndex) {
        // The question goes from the mouse link's own thread: its request is followed by the
        // device's pause, which would stop the window. The page is free meanwhile; the answer
        // is taken when it comes (TakeMouseLinkAnswer).
        MousePage.EndLinkQuery();
        WantMouseLinkAnswer(wParam, lParam);
        return;
    }
    if (!connected) {
        // A mouse that is gone is not linked, whatever its reader said last.
        MouseLink().SetRadioUp(0);
    } else if (cable) {
        // A mouse not selected yet is not asked (its requests have no handle); by cable it is
        // linked while it is there.
        MouseLink().SetRadioUp(1);
    }
    ShowMouseLinkState(wParam);
}

// The queries of one turn of the loop go as one question, once the loop comes back; while a
// question is out, those that come wait for its answer and then go as one.
void CTalqMainWnd::WantMouseLinkAnswer(WPARAM query, LPARAM asked) {
    MouseQuestions& q = m_mouseQuestions;
    q.query |= query;
    q.asked = std::max(q.asked, asked);
    q.wanted = true;
    // The link timer asks nothing more until the answer is taken.
    MousePage.SetLinkQuestionOut(true);
    if (q.out || q.queued) return;
    q.queued = true;
    const HWND hwnd = m_hwnd;
    PostUiTask([hwnd] {
        if (IsWindow(hwnd)) ::SendMessage(hwnd, MSG_MOUSE_LINK_ANSWER, 0, 0);
    });
}

void CTalqMainWnd::AskMouseLink() {
    MouseQuestions& q = m_mouseQuestions;
    if (!q.wanted || q.out) return;
    const WPARAM query = std::exchange(q.query, 0);
    const LPARAM asked = std::exchange(q.asked, 0);
    q.wanted = false;
    const int record = LinkMouseRecord();
    const DeviceRecord* r = record >= 0 && record == MouseIndex ? &Finder.Records[record] : nullptr;
    if (!r || !r->Connected || !r->Link) {
        // The mouse went, or another one shows, since it was wanted: the query as it goes now,
        // which asks no mouse.
        MousePage.SetLinkQuestionOut(false);
        ::SendMessage(m_hwnd, MSG_MOUSE_LINK, query, asked);
        return;
    }
    auto answer = std::make_shared<MouseLinkAnswer>();
    answer->query = query;
    answer->asked = asked;
    answer->record = record;
    answer->handle = r->WriteHandle;
    answer->cable = r->isUSB != 0;
    answer->folder = Utf8ToDui(userfiles::MouseFolder(U8(r->DevFolder)));
    answer->stampsAsked = MousePage.Model().ProfileStamps;
    q.out = true;
    AskOnLinkThread(*r->Link, m_hwnd, MSG_MOUSE_LINK_ANSWER, answer,
                    [](DeviceLink& link, MouseLinkAnswer& a) {
                        a.status = ReadMouseLinkStatus(link);
                        if (!a.status.answered || a.asked != 1) return;
                        // The chip's feature values are read here too: the window only takes
                        // them.
                        a.feature.ChipIndex = a.status.chipIndex;
                        a.feature.LoadDeviceFeature(a.folder);
                        a.featureRead = true;
                    });
}

void CTalqMainWnd::OnMouseLinkAnswer(UINT, WPARAM, LPARAM lParam, BOOL&) {
    MouseQuestions& q = m_mouseQuestions;
    if (lParam) {
        q.out = false;
        TakeMouseLinkAnswer(*reinterpret_cast<const MouseLinkAnswer*>(lParam));
    } else {
        q.queued = false;
    }
    if (q.wanted) {
        AskMouseLink();
        return;
    }
    if (q.out) return;
    // Answered, and nothing waits: the link timer asks again in its time.
    MousePage.SetLinkQuestionOut(false);
    if (MouseLinked && !MousePage.ApplyRunning()) MousePage.KeepLinkTimer();
}

void CTalqMainWnd::TakeMouseLinkAnswer(const MouseLinkAnswer& a) {
    // The mouse went, came back with another handle or is no longer the one shown: the answer
    // is not its. A query of the change itself, taken or waiting, shows the mouse as it is now.
    const int record = LinkMouseRecord();
    if (record != a.record || record != MouseIndex) return;
    const DeviceRecord& r = Finder.Records[record];
    if (!r.Connected || r.WriteHandle != a.handle) return;
    // A run that goes on holds the page's flag; the answer is taken all the same (a run that
    // a changed link asks for waits for it).
    MousePage.BeginLinkQuery();
    if (a.status.answered) {
        MouseLink().SetRadioUp(
            TakeStatusAnswer(true, a.cable, a.status.linkState, a.status.battery));
        if (MouseLink().RadioUp() && a.featureRead)
            MousePage.TakeLinkStatus(a.feature, a.stampsAsked);
    } else if (!a.cable && a.asked == 1) {
        MouseLink().SetRadioUp(0);
    }
    ShowMouseLinkState(a.query);
}

// The mouse's display follows its link flag: redrawn when the flag changed or the query asks.
void CTalqMainWnd::ShowMouseLinkState(WPARAM query) {
    if (MouseLink().RadioUp() != LastMouseLinkState || query) UpdateMouseConnectionUi(1);
    LastMouseLinkState = MouseLink().RadioUp();
    MousePage.RefreshDpiPanel();
    MousePage.EndLinkQuery();
}

void CTalqMainWnd::OnKeyboardLinkRefresh(UINT, WPARAM, LPARAM, BOOL&) {
    UpdateKeyboardConnectionUi(0);
}

// Back from the taskbar: the devices may have changed meanwhile.
void CTalqMainWnd::OnActivateMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (LOWORD(wParam) == 0 || HIWORD(wParam) == 0) return;
    SelectActiveDevice(0);
    UpdateKeyboardConnectionUi(0);
}

// ---- Link display

// Neither device linked: the page cards are off and, unless the window is hidden, the message
// says why (the receiver without its keyboard, or no device at all).
void CTalqMainWnd::ShowNotLinked(bool mouseTexts) {
    SetEnabled(m_pm, L"btn_Mac", false);
    ShowDeviceCard(false, false);
    ShowDeviceCard(true, false);
    SetEnabled(m_pm, L"ver_mousepage", false);
    if (!Hidden) {
        if (HWND editor = FindWindow(nullptr, L"MacroMotifyWnd")) DestroyWindow(editor);
        if (HWND settings = FindWindow(nullptr, L"setting")) {
            DestroyWindow(settings);
            ReloadTexts();
        }
        CloseMessageWindow(1);
        ShowOverlay(true);
        // The mouse page's own texts first; the keyboard page's section holds the same ids.
        auto text = [&](const wchar_t* id) {
            if (mouseTexts)
                if (CDuiString t = MousePage.GetText(id); t != id) return t;
            return KBPage.GetText(id);
        };
        const bool wireless = ActiveDeviceKind == 2 && KeyboardLink().RadioUp() == 0 && !mouseTexts;
        // A device that is there but refused says so instead: "no device" would be untrue.
        const bool denied = !wireless && AnyAccessDenied();
        auto* msg = new CMsgWnd(denied ? 3 : 2);
        CDuiString body;
        CDuiString title = text(L"Tip");
        if (wireless) {
            msg->Kind = 2;
            body = WirelessTipText();
        } else if (denied) {
            msg->Kind = 1;
            title = KBPage.GetText(L"NoAccessTitle");
            body = AccessDeniedText();
        } else {
            msg->Kind = 1;
            body = text(L"NoDevice");
        }
        msg->SetOwner(m_hwnd);
        msg->SetOwnerSlot(&m_msgWnd);
        m_msgWnd = msg;
        if (msg->Create(m_hwnd, L"msgwnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
            msg->SetTitle(title);
            msg->SetMessageText(body);
            msg->ShowWindow(true, false);
            const RECT own = msg->GetWindowRect();
            const int w = own.right - own.left, h = own.bottom - own.top;
            const RECT& r = SavedWindowRect;
            ::MoveWindow(msg->GetHWND(), r.left + ((r.right - r.left) - w) / 2,
                         r.top + ((r.bottom - r.top) - h) / 2, w, h, TRUE);
        }
    }
    SavedWindowRect = RECT{};
}

CDuiString CTalqMainWnd::WirelessTipText() const {
    return KBPage.GetText(L"WireLessUnconnectTip") + L"\n" + KBPage.GetText(L"WireLessUnconnectTip1") +
           L"\n" + KBPage.GetText(L"WireLessUnconnectTip2") + L"\n" +
           KBPage.GetText(L"WireLessUnconnectTip3");
}

bool CTalqMainWnd::AnyAccessDenied() const {
    return std::any_of(Finder.Records.begin(), Finder.Records.end(),
                       [](const DeviceRecord& r) { return r.AccessDenied && !r.Connected; });
}

namespace {

// The udev rule that lets the logged-in user open the catalogue's devices, written where the
// user can reach it (the program's cache folder), so the message can name a file that exists.
// Its path; empty when it cannot be written.
std::string WriteAccessRule(const std::vector<DeviceRecord>& records) {
    std::string rule =
        "# Lets the logged-in user open the supported keyboards and mice for configuration.\n";
    std::set<std::pair<int, int>> seen;
    std::set<int> keyboardVendors;
    for (const DeviceRecord& r : records)
        for (int vid : r.Vids) {
            if (r.DevType == kDeviceTypeKeyboard) keyboardVendors.insert(vid);
            if (!seen.insert({vid, r.Pid}).second) continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", "
                          "ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                          vid, r.Pid);
            rule += line;
        }
    // A keyboard over Bluetooth LE sits on the Bluetooth bus under any product ID.
    for (int vid : keyboardVendors) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"hidraw\", KERNELS==\"0005:%04X:*\", TAG+=\"uaccess\"\n", vid);
        rule += line;
    }
    const std::string folder = UserCacheFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/70-talq.rules";
    if (!WriteFileAtomic(path, rule)) {
        TALQ_LOG(LogCat::Files, path << ": cannot be written");
        return {};
    }
    return path;
}

}  // namespace

CDuiString CTalqMainWnd::AccessDeniedText() const {
    CDuiString names;
    for (const DeviceRecord& r : Finder.Records) {
        if (!r.AccessDenied || r.Connected || r.UITextName.IsEmpty()) continue;
        if (names.Find(r.UITextName) >= 0) continue;
        if (!names.IsEmpty()) names += L", ";
        names += r.UITextName;
    }
    CDuiString text = KBPage.GetText(L"NoAccess");
    text.Replace(L"%s", names.GetData());
    // The install command names the rule written for this user a moment ago.
    CDuiString install = KBPage.GetText(L"NoAccessCmd1");
    const std::string rule = WriteAccessRule(Finder.Records);
    install.Replace(L"%s", rule.empty() ? L"70-talq.rules" : Utf8ToDui(rule).GetData());
    return text + L"\n\n" + install + L"\n" + KBPage.GetText(L"NoAccessCmd2") +
           L"\n" + KBPage.GetText(L"NoAccessCmd3") + L"\n\n" + KBPage.GetText(L"NoAccessReplug");
}

namespace {
struct DeviceCard {
    const wchar_t* card;
    const wchar_t* kind;
    const wchar_t* kindText;
    const wchar_t* absentText;
};
constexpr DeviceCard kDeviceCards[] = {
    {L"btn_kb", L"lab_kb_kind", L"%[KindKeyboard]", L"KeyboardAbsent"},
    {L"btn_Null", L"lab_mouse_kind", L"%[KindMouse]", L"MouseAbsent"},
};
}  // namespace

void CTalqMainWnd::ShowDeviceCard(bool mouse, bool present) {
    const DeviceCard& d = kDeviceCards[mouse ? 1 : 0];
    // Disabled, the card takes its dimmed images and text colour from the skin.
    SetEnabled(m_pm, d.card, present);
    if (auto* kind = m_pm.FindControl(d.kind)) kind->SetText(present ? d.kindText : L"%[NotConnected]");
    auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(d.card));
    if (!present && option && option->IsSelected()) option->Selected(false, false);
    // A device that comes back to the page still showing it gets its card chosen again.
    if (present && option && mouse == IsMousePageShown() && !IsMacroTab())
        option->Selected(true, false);
}

bool CTalqMainWnd::TellAbsentDevice(CControlUI* pressed) {
    for (const DeviceCard& d : kDeviceCards) {
        CControlUI* card = m_pm.FindControl(d.card);
        if (!card || card != pressed || card->IsEnabled() || !card->IsVisible()) continue;
        ShowNotice(card->GetText(), WindowText(d.absentText), 0);
        m_awaitedCard = static_cast<int>(&d - kDeviceCards);
        m_noticeTellsAbsent = true;
        return true;
    }
    return false;
}

// A device linked: its message and overlay go, the cards come back and the page refreshes.
void CTalqMainWnd::ShowMacroCard(bool shown) {
    if (shown) {
        // Not while the macro tab shows: its card gives way to the way back.
        if (auto* mac = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_Mac"));
            mac && !mac->IsSelected() && !IsVisible(m_pm, L"btn_kb_main"))
            mac->SetVisible(true);
        SetEnabled(m_pm, L"btn_Mac", true);
    } else {
        // Macros are not bound over Bluetooth LE: the library's card goes.
        SetVisible(m_pm, L"btn_Mac", false);
    }
    // The library's heading and the line above it go with the card.
    SetVisible(m_pm, L"lab_library_title", shown);
    SetVisible(m_pm, L"sep_library", shown);
}

void CTalqMainWnd::ShowLinkedCommon(bool mouse) {
    if (m_msgWnd) {
        // The overlay came with the message; it goes with it.
        if (IsWindow(m_msgWnd->GetHWND()) && IsWindowVisible(m_msgWnd->GetHWND()))
            CloseMessageWindow(1);
        m_msgWnd = nullptr;
        ShowOverlay(false);
    }
    // Over Bluetooth LE the keyboard's page hides the macro card; a keyboard linking while the
    // mouse page shows leaves it to the mouse page.
    ShowMacroCard(!KeyboardLink().OverBle() || mouse || IsMousePageShown());
    SetEnabled(m_pm, L"ver_mousepage", true);
    ShowDeviceCard(mouse, true);
    if (mouse == IsMousePageShown()) {
        const int nav = GetSelectedOptionIndex(&m_pm, L"navigation_bar");
        SelectOptionByIndex(&m_pm, L"navigation_bar", nav < 0 ? 0 : nav);
    }
    if (!CentredOnce) {
        CenterWindow();
        CentredOnce = 1;
    }
    if (m_awaitedCard == (mouse ? 1 : 0)) OpenAwaitedCard(mouse);
}

void CTalqMainWnd::OpenAwaitedCard(bool mouse) {
    m_awaitedCard = -1;
    if (m_noticeTellsAbsent && m_noticeWnd && IsWindow(m_noticeWnd->GetHWND())) {
        m_noticeWnd->SetOwnerSlot(nullptr);
        m_noticeWnd->Close(0);
        m_noticeWnd = nullptr;
    }
    m_noticeTellsAbsent = false;
    OpenDeviceCard(mouse);
}

// An apply stopped because the keyboard went: shown gone now, a second or two before its
// removal is noticed and handled. Its link is asked again when it comes back, and the slot
// the cut push left out of step is pushed then.
void CTalqMainWnd::KeyboardGone() {
    if (KeyboardLink().OverBle() || !DeviceLinked) return;
    TALQ_LOG(LogCat::Device, "keyboard gone in the middle of an apply");
    KeyboardLink().SetRadioUp(0);
    LastLinkState = 0;
    DeviceLinked = 0;
    UpdateKeyboardConnectionUi(0);
}

void CTalqMainWnd::MouseGone() {
    if (!MouseLinked) return;
    TALQ_LOG(LogCat::Device, "mouse gone in the middle of an apply");
    MouseLink().SetRadioUp(0);
    LastMouseLinkState = 0;
    UpdateMouseConnectionUi(0);
}

void CTalqMainWnd::UpdateKeyboardConnectionUi(int applyAfterConnect) {
    const int recs = static_cast<int>(Finder.Records.size());
    const bool rec0 = recs > 0 && Finder.Records[0].Connected;
    const bool rec1 = recs > 1 && Finder.Records[1].Connected;
    if (!KeyboardLink().OverBle()) {
        if (KeyboardLink().RadioUp()) {
            if (ActiveDeviceKind == 2) {
                DeviceLinked = 1;
                if (rec1) ActiveIndex = 1;
            } else if (rec0) {
                ActiveIndex = 0;
            }
        } else if (ActiveDeviceKind == 2) {
            DeviceLinked = 0;
        }
    }
    if (::IsRectEmpty(SavedWindowRect)) SavedWindowRect = GetWindowRect();

    if (!DeviceLinked) {
        if (!KeyboardLink().OverBle()) {
            DisarmKeyboardLinkTimer();
        }
        if (MacroPage.IsRecording()) MacroPage.CancelRecording();
        if (AnyMouseConnected()) {
            // The mouse is still there: only the keyboard's card goes off, and its page gives
            // way to the mouse's.
            ShowDeviceCard(false, false);
            if (!IsMousePageShown() && !IsMacroTab()) SelectDevice(LinkMouseRecord(), L"ClickDevice");
            SavedWindowRect = RECT{};
        } else {
            ShowNotLinked(false);
        }
    } else {
        ShowLinkedCommon(false);
        if (!KeyboardLink().OverBle() && !m_kbLinkTimerArmed) ArmKeyboardLinkTimer();
        if (applyAfterConnect) KBPage.ApplyAfterConnect();
    }

    CDuiString icon;
    bool charge = KeyboardStatus.charging;
    if (KeyboardLink().OverBle()) {
        icon = kIconBluetooth;
    } else if (ActiveDeviceKind == 1) {
        icon = kIconCable;
        // By cable the keyboard charges while it is linked.
        charge = KeyboardLink().RadioUp() != 0;
    } else {
        icon = KeyboardLink().RadioUp() ? kIconDongleUp : kIconDongleDown;
        charge = charge && KeyboardLink().RadioUp();
    }
    if (!DeviceLinked && !KeyboardLink().OverBle()) {
        // Nothing linked: no level to show, and the cable icon would claim a link.
        KeyboardStatus.battery = -1;
        if (ActiveDeviceKind == 1) icon = kIconDongleDown;
        charge = false;
    }
    SetLinkIcon(false, icon, charge);
}

void CTalqMainWnd::UpdateMouseConnectionUi(int) {
    const int record = LinkMouseRecord();
    const bool connected = record >= 0 && Finder.Records[record].Connected;
    const bool cable = record >= 0 && Finder.Records[record].isUSB;
    MouseLinked = (connected && MouseLink().RadioUp()) ? 1 : 0;
    if (::IsRectEmpty(SavedWindowRect)) SavedWindowRect = GetWindowRect();

    if (!MouseLinked) {
        MousePage.StopLinkTimer();
        ShowDeviceCard(true, false);
        if (!DeviceLinked && !KeyboardLink().OverBle()) {
            if (MacroPage.IsRecording()) MacroPage.CancelRecording();
            // The keyboard's display tells about a missing keyboard; here only a mouse user
            // (the mouse page showing) is told.
            if (IsMousePageShown()) ShowNotLinked(true);
        } else if (IsMousePageShown() && !IsMacroTab()) {
            SelectActiveKeyboardPage();
            if (auto* kb = dynamic_cast<COptionUI*>(m_pm.FindControl(L"btn_kb")))
                kb->Selected(true, false);
        }
        SavedWindowRect = RECT{};
    } else {
        ShowLinkedCommon(true);
        MousePage.KeepLinkTimer();
        if (IsMousePageShown()) {
            // The current stage shows as selected again.
            MousePage.SelectDpiStage(MousePage.Model().Profile(MousePage.CurrentProfile()).cruseldpi);
            MousePage.SelectReportRate(MousePage.Model().Profile(MousePage.CurrentProfile()).rateusbvalue);
            // An open button panel shows the button's function again.
            MousePage.RefreshButtonPanel();
        }
        // A linked mouse always gets its profile pushed or taken over. Called from a link
        // query, whose reads are done: its hold on the flag ends here, unless an apply runs.
        MousePage.EndLinkQuery();
        MousePage.StartApplyThread(1);
    }

    CDuiString icon = cable ? kIconCable : (MouseLink().RadioUp() ? kIconDongleUp : kIconDongleDown);
    bool charge = cable ? MouseLinked != 0 : (MouseStatus.charging && MouseLinked);
    if (!MouseLinked) {
        MouseStatus.battery = -1;
        icon = kIconDongleDown;
        charge = false;
    }
    SetLinkIcon(true, icon, charge);
}

// The keyboard linked over Bluetooth LE: the bridge on the HID layer, the connect and its
// retries, and what the bridge reports with message 2065 (link changes, battery, the keyboard's
// input reports and the answers to reads).
//
// The bridge needs no registration here, so it is always there; when the desktop has no
// Bluetooth or no paired keyboard, attempts simply fail and the program goes on without it.
// After five retries in a row the window stops asking and waits for a HID device to arrive
// (the keyboard paired or switched on later).
#include <algorithm>
#include <cstring>

#include "app/MainWndCommon.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "platform/Log.h"

using namespace mainwnd;

namespace {

constexpr int kBleRetries = 5;
// The longest text the bridge sends: 64 bytes as hex with blanks. Longer is no text of it.
constexpr std::size_t kMaxBleText = 64 * 3;
constexpr std::size_t kReportBuffer = 64;

}  // namespace

MainWndHandlerTable CTalqMainWnd::BleMessageHandlers() {
    static const MainWndHandlerEntry table[] = {
        {MSG_BLE, &CTalqMainWnd::OnBleMessage},
    };
    return table;
}

int CTalqMainWnd::RegisterBleBridge() {
    if (BleBridgeObject()) return 1;
    // The text travels inside the posted call; the handler sees it for as long as it runs.
    const HWND hwnd = m_hwnd;
    auto sink = [hwnd](std::int32_t window, std::int32_t message, std::int32_t code,
                       std::string text) {
        if (window != kBleWindowToken) return;
        PostUiTask([hwnd, message, code, text = std::move(text)] {
            if (IsWindow(hwnd))
                ::SendMessage(hwnd, static_cast<UINT>(message),
                              reinterpret_cast<WPARAM>(text.c_str()), code);
        });
    };
    m_ownBridge = std::make_shared<HidBleBridge>(sink, BleOptions);
    SetBleBridgeObject(m_ownBridge);
    return 1;
}

void CTalqMainWnd::ReleaseBleBridge() {
    if (!m_ownBridge) return;
    if (BleBridgeObject() == m_ownBridge) SetBleBridgeObject(nullptr);
    m_ownBridge.reset();
    if (m_hwnd) ::KillTimer(m_hwnd, kBleRetryTimer);
}

void CTalqMainWnd::ConnectBle() {
    // Without a bridge the keyboard just never links this way; the program goes on.
    if (BridgeRegistered == 0 || KeyboardLink().OverBle()) return;
    BleConnectAttempted = 1;
    if (Finder.BleNames.empty()) Finder.LoadBleNames();
    // Straight to the bridge: the answer comes as a message.
    BleConnect(Finder.BleNames, kBleWindowToken, static_cast<std::int32_t>(MSG_BLE));
}

void CTalqMainWnd::OnBleRetry() {
    if (!KeyboardLink().OverBle() && !BleConnectAttempted) ConnectBle();
}

// The keyboard's link goes through the bridge while the keyboard is linked over Bluetooth LE.
void CTalqMainWnd::SetBleLink(bool up) {
    if (up) KeyboardLink().SetBridge(BleBridgeObject());
    KeyboardLink().UseBle(up);
}

void CTalqMainWnd::OnBleDeviceArrival() {
    if (KeyboardLink().OverBle() || DeviceLinked) return;
    BleRetries = 0;
    // An attempt under way gets its retries back; its failure asks again.
    if (!BleConnectAttempted) ConnectBle();
}

void CTalqMainWnd::OnBleMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    std::string text;
    if (wParam) {
        const char* p = reinterpret_cast<const char*>(wParam);
        text.assign(p, strnlen(p, kMaxBleText + 1));
    }
    const long code = static_cast<long>(lParam);
    const long kind = code >= kBleInputReport ? code >> 8 : 0;
    const int n = code >= kBleInputReport ? static_cast<int>(code & 0xF) : 0;
    // Data from the keyboard means it is linked.
    auto linked = [this] {
        if (!KeyboardLink().OverBle()) {
            SetBleLink(true);
            BleAnswered = 1;
        }
    };
    if (text.size() > kMaxBleText) {
        TALQ_LOG(LogCat::Ble, "Bluetooth LE: text too long, " << code << " dropped");
        return;
    }

    if (code == kBleLinkUp) {
        SetBleLink(true);
        BleAnswered = 1;
        BleRetries = 0;
        ::KillTimer(m_hwnd, kBleRetryTimer);
    } else if (code == kBleLinkLost) {
        // A load of the keyboard's page that the link started has no keyboard to show now.
        KBPage.AbandonLoad();
        KBPage.ForgetDeviceStamps();
        SetBleLink(false);
        BleConnectAttempted = 0;
        DeviceLinked = 0;
        SelectActiveDevice(0);
        UpdateKeyboardConnectionUi(1);
        // A keyboard that sleeps or goes out of reach comes back on its own: asked again after
        // the pause, with the retries of a failed attempt.
        BleRetries = 0;
        ::SetTimer(m_hwnd, kBleRetryTimer, BleRetryMs);
    } else if (code == kBleConnectFailed) {
        BleConnectAttempted = 0;
        if (BleRetries < kBleRetries) {
            ++BleRetries;
            // A timer of its own: the wait holds back neither the loop nor the queued steps.
            ::SetTimer(m_hwnd, kBleRetryTimer, BleRetryMs);
        } else {
            // No keyboard over Bluetooth LE for now: the next arrival asks again.
            BleRetries = 0;
            TALQ_LOG(LogCat::Ble, "Bluetooth LE: no keyboard found, waiting for one to appear");
        }
    } else if (code == kBleConnectRequest) {
        if (!BleConnectAttempted) ConnectBle();
    } else if (code == kBleStartOver) {
        // The bridge's own status, straight from it: no device is asked.
        BleGetStatus();
        BleConnectAttempted = 0;
        ConnectBle();
    } else if (code == kBleBattery) {
        std::uint8_t level = 0;
        if (ParseHexText(text, &level, 1) != 1) {
            TALQ_LOG(LogCat::Ble, "Bluetooth LE: bad battery text");
            return;
        }
        linked();
        SetBattery(false, level);
    } else if (kind == kBleInputReport >> 8) {
        linked();
        OnBleInputReport(text);
    } else if (kind == kBleAnswer >> 8) {
        linked();
        OnBleCommandReply(text, n);
    } else {
        return;
    }
    // The bridge's texts carry the keyboard's reports: written out only when asked for, never
    // into the desktop's session log by default.
    if (!text.empty()) TALQ_LOG(LogCat::BleText, "from the keyboard: " << text);
    if (KeyboardLink().OverBle() && !DeviceLinked) ShowBleLink();
}

// The keyboard came over Bluetooth LE: its page loads and shows it linked, then a full apply.
void CTalqMainWnd::ShowBleLink() {
    DeviceLinked = 1;
    ShowOverlay(false);
    CloseMessageWindow(1);
    // The keyboard's status takes the Bluetooth icon; the card shows it when its page shows.
    KBPage.LoadProfiles(&MacroLibrary);
    UpdateKeyboardConnectionUi(1);
}

void CTalqMainWnd::OnBleInputReport(const std::string& text) {
    std::uint8_t report[kReportBuffer] = {};
    const int n = ParseHexText(text, report, sizeof report);
    if (n < 2) {
        TALQ_LOG(LogCat::Ble, "Bluetooth LE: bad input report");
        return;
    }
    if (m_threads) m_threads->HandleBleInputReport(report, static_cast<std::size_t>(n), BleFnMarks);
}

// An answer names its own command and sub-command (the keyboard echoes them), so it is taken
// for what it is, whichever request asked for it. A lighting answer is the one exception: it
// is the header or a mode's record as the read asked for it, and mode 0's record lies at the
// header's address. It lands in the page and its model on this thread, then in the link for a
// read that waits for it; nothing here waits for the keyboard.
void CTalqMainWnd::OnBleCommandReply(const std::string& text, int n) {
    std::uint8_t answer[kReportBuffer] = {};
    const int length = ParseHexText(text, answer, sizeof answer);
    if (length < 9 || answer[0] != kFeatureReportId || answer[3] != (0x80 | n)) {
        TALQ_LOG(LogCat::Ble, "Bluetooth LE: answer " << n << " not taken");
        return;
    }
    const std::uint8_t* p = answer + 9;
    const int sub = answer[5];
    switch (n) {
        case kOpBleLink:
            ShowBleStatusAnswer(p);
            break;
        case kOpDeviceValues:
            TakeBleDeviceValues(sub, p);
            break;
        case kOpLighting:
            TakeBleLighting(KeyboardLink().TakeLightingPhase(), p);
            break;
        default:  // key records and the 0x0A values: the program never asks for them
            break;
    }
    // Taken by the page first: a read of the link waiting for this answer goes on only now.
    // The buffer is cleared past the text, as the page reads it.
    KeyboardLink().TakeBleAnswer(answer, sizeof answer);
}

void CTalqMainWnd::ShowBleStatusAnswer(const std::uint8_t* p) {
    KBPage.OnBleStatus(p[2]);
    KeyboardStatus.charging = (p[1] & 0x80) != 0;
    if (BleAnswered) {
        BleAnswered = 0;
        SetBattery(false, std::min(p[1] & 0x7F, 100));
    } else if (!IsMousePageShown()) {
        ShowLinkStatus();
    }
}

void CTalqMainWnd::TakeBleDeviceValues(int sub, const std::uint8_t* p) {
    switch (sub) {
        case kSubStamp: {
            std::array<std::uint16_t, kKBSlotCount> stamps{};
            for (int s = 0; s < 4 && s < kKBSlotCount; ++s)
                stamps[s] = static_cast<std::uint16_t>(p[2 * s] << 8 | p[2 * s + 1]);
            KBPage.OnBleStamps(stamps);
            break;
        }
        case kSubProfile:
            KBPage.OnBleSlot(p[0] > 3 ? 0 : p[0]);
            break;
        case kSubSleep:
            KBPage.OnBleSleepSeconds(p[0] + p[1] * 256);
            break;
        case kSubPowerDown:
            KBPage.OnBlePowerDown(p[0] + p[1] * 256);
            break;
        default:
            break;
    }
}

void CTalqMainWnd::TakeBleLighting(int phase, const std::uint8_t* p) {
    if (phase == 1) {
        KBPage.OnBleLightingHeader(p[0] & ~0x40, static_cast<std::uint16_t>(p[1] + p[2] * 256));
        // The record of that mode next, asked from the link's own thread: an apply may hold
        // the link for a whole macro stream, and the window does not wait for it.
        const std::uint8_t mode = p[0];
        KeyboardLink().Post([mode](DeviceLink& link) {
            DeviceRequest record;
            record.opcode = kOpLighting;
            record.phase = 2;
            record.mode = mode;
            link.Read(record);
        });
        return;
    }
    // An answer no read waits for (a second one, a late one) changes nothing.
    if (phase == 2) KBPage.OnBleLightingRecord(p);
}

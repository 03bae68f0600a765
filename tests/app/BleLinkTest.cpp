// The keyboard paired over Bluetooth LE, on the real main window with the simulated Bluetooth
// keyboard behind the HID layer: the link at start and the apply that follows it over the
// bridge, losing the link and getting it back, failed attempts and their retries, the battery,
// an input report reaching the page, and the bridge's texts, well formed or not, in any order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/BleBridge.h"
#include "device/CommandTable.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

constexpr int kWaitMs = 15000;
const std::wstring kBluetooth = L"res/Home/bluetooth.png";

// A 41-byte answer of the keyboard to read command `command`, as the bridge words it.
std::string AnswerText(std::uint8_t command, std::uint8_t sub, int address,
                       std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> r(kFeatureReportLength, 0);
    r[0] = kFeatureReportId;
    r[2] = 1;
    r[3] = command;
    r[5] = sub;
    r[6] = static_cast<std::uint8_t>(address & 0xFF);
    r[7] = static_cast<std::uint8_t>(address >> 8);
    r[8] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 9);
    return BytesToHexText(r.data(), r.size());
}

class BleLinkTest : public ::testing::Test {
protected:
    void SetUp() override { programfolder::Prepare(m_dir, TALQ_BIN_DIR, "ble"); }

    void TearDown() override {
        programfolder::Leave(m_wnd);
    }

    // The window as the program makes it, with short pauses between attempts and a battery
    // looked at often; every bridge message is counted by its code.
    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        m_wnd->BleRetryMs = 20;
        m_wnd->BleOptions.batteryPollMs = 20;
        m_wnd->SetMessageObserver([this](UINT msg, WPARAM, LPARAM lParam) {
            if (msg == MSG_BLE) m_codes.push_back(static_cast<int>(lParam));
        });
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
    }

    // Opens the window with the Bluetooth keyboard present and waits for its link and the
    // apply that follows.
    void OpenLinked() {
        m_ble = &m_sim->AddDevice(SimDeviceKind::BleKeyboard);
        OpenMain();
        ASSERT_TRUE(WaitLinked());
        programfolder::WaitForStartApply(m_wnd);
        ASSERT_TRUE(uitest::WaitUntil([this] { return !m_wnd->KBPage.ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(30);
    }

    bool WaitLinked() {
        return uitest::WaitUntil(
            [this] { return m_wnd->KeyboardLink().OverBle() && m_wnd->DeviceLinked == 1; },
            kWaitMs);
    }

    int Count(int code) const { return static_cast<int>(std::count(m_codes.begin(), m_codes.end(), code)); }

    // Hands the window a bridge message as the bridge does.
    void Deliver(int code, const std::string& text) {
        ::SendMessage(m_wnd->GetHWND(), MSG_BLE, reinterpret_cast<WPARAM>(text.c_str()), code);
    }

    // A lighting read of a phase over the bridge, whose answer the test gives itself: the
    // keyboard does not answer it.
    void AskLighting(std::uint8_t phase, std::uint8_t mode = 0) {
        m_ble->SetNotReadyFetches(kReadTries);
        DeviceRequest r;
        r.opcode = kOpLighting;
        r.phase = phase;
        r.mode = mode;
        ASSERT_EQ(m_wnd->KeyboardLink().Read(r), 1);
    }

    // The feature reports that reached the Bluetooth keyboard, in order.
    std::vector<std::vector<std::uint8_t>> SentToKeyboard() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == "blekeyboard")
                out.push_back(e.bytes);
        return out;
    }

    CControlUI* Find(const wchar_t* name) const { return m_wnd->m_pm.FindControl(name); }
    bool Visible(const wchar_t* name) const { return Find(name) && Find(name)->IsVisible(); }
    std::wstring Icon() const { return Find(L"connect_state")->GetBkImage().str(); }
    std::wstring Battery() const { return programfolder::BatteryDigits(m_wnd->m_pm); }
    bool MessageOpen() const {
        CMsgWnd* m = m_wnd->CurrentMessageWindow();
        return m && IsWindow(m->GetHWND());
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
    SimDevice* m_ble = nullptr;
    std::vector<int> m_codes;
};

// Only the Bluetooth keyboard: it links at start, its page shows it linked by Bluetooth, and the
// full apply after the link asks for the slot and the stamps over the bridge, pushes the profile
// (the keyboard's stamp is not the stored one) and ends with the slot's new stamp in the
// keyboard. Nothing goes to any other device.
TEST_F(BleLinkTest, LinksAtStartAndAppliesOverTheBridge) {
    OpenLinked();
    EXPECT_EQ(Count(kBleLinkUp), 1);
    EXPECT_EQ(Count(kBleConnectFailed), 0);
    EXPECT_EQ(Icon(), kBluetooth);
    EXPECT_FALSE(MessageOpen()) << "the no-device message went with the link";
    EXPECT_FALSE(Visible(L"btn_Mac"));
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 0) << "the bridge reports the link itself";

    const auto sent = SentToKeyboard();
    for (const auto& r : m_sim->Log()) EXPECT_EQ(r.device, "blekeyboard");
    // The status, the slot, then the stamps: requests only, their answers come back through
    // the bridge; then the profile.
    auto at = [&](std::uint8_t command, int sub, std::size_t from) {
        for (std::size_t i = from; i < sent.size(); ++i)
            if (sent[i][3] == command && (sub < 0 || sent[i][5] == sub)) return i;
        return sent.size();
    };
    const std::size_t slotAsked = at(0x82, kSubProfile, 0);
    const std::size_t stampsAsked = at(0x82, kSubStamp, slotAsked);
    ASSERT_LT(stampsAsked, sent.size());
    // The status question goes from the link's own thread; the push waits for it.
    EXPECT_LT(at(0x81, -1, 0), slotAsked) << "the status question goes before the push";
    EXPECT_LT(at(0x04, -1, stampsAsked), sent.size()) << "the keys went";
    EXPECT_LT(at(0x09, -1, stampsAsked), sent.size()) << "the lighting went";
    // The slot is pushed once, though the link is reported twice (the bridge, the link
    // question): the first eight keys of its normal layer are written once.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& r) {
                                return r[3] == 0x04 && r[5] == 0 && r[6] == 0 && r[7] == 0;
                            }),
              1);
    EXPECT_GE(Count(kBleAnswer + kOpDeviceValues), 2);
    const int slot = KBPageProbe::CurrentSlot(m_wnd->KBPage);
    ASSERT_TRUE(slot >= 0 && slot < 3);
    // The apply the second report of the link starts reads the lighting, which may answer
    // later: the stamp is the last write.
    const auto lastWrite = std::find_if(sent.rbegin(), sent.rend(), [](const auto& r) { return !(r[3] & 0x80); });
    ASSERT_NE(lastWrite, sent.rend());
    EXPECT_EQ((*lastWrite)[3], 0x02) << "the stamp is written last";
    EXPECT_EQ(m_ble->State().stamps[slot], KBPageProbe::Model(m_wnd->KBPage).storedStamps[slot]);
    EXPECT_NE(KBPageProbe::Model(m_wnd->KBPage).storedStamps[slot], 0);
}

// The keyboard goes (switched off, out of reach): the link is lost, the page shows no keyboard;
// it comes back before the pause ends: the retry links it again.
TEST_F(BleLinkTest, LostAndBackAgain) {
    OpenLinked();
    m_wnd->BleRetryMs = 1500;
    m_sim->Unplug(*m_ble);
    ASSERT_TRUE(uitest::WaitUntil([this] { return Count(kBleLinkLost) == 1; }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_FALSE(m_wnd->KeyboardLink().OverBle());
    EXPECT_EQ(m_wnd->DeviceLinked, 0);
    EXPECT_NE(Icon(), kBluetooth);
    EXPECT_EQ(m_wnd->BleConnectAttempted, 0);

    m_sim->Plug(*m_ble);
    ASSERT_TRUE(WaitLinked());
    EXPECT_EQ(Count(kBleLinkUp), 2);
    uitest::ProcessEvents(30);
    EXPECT_EQ(Icon(), kBluetooth);
    EXPECT_FALSE(MessageOpen());
}

// No Bluetooth keyboard, a mouse alone: each failed attempt is made again after the pause, five
// times, then the window waits for a device to arrive. The program stays usable throughout: no
// message, the mouse page works. A keyboard paired later links.
TEST_F(BleLinkTest, NoKeyboardRetriesThenWaitsWithoutAQuitMessage) {
    m_sim->AddDevice(SimDeviceKind::Mouse);
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil([this] { return Count(kBleConnectFailed) == 6; }, kWaitMs));
    uitest::ProcessEvents(200);
    EXPECT_EQ(Count(kBleConnectFailed), 6) << "no attempt after the fifth retry";
    EXPECT_EQ(m_wnd->BleRetries, 0);
    EXPECT_FALSE(m_wnd->KeyboardLink().OverBle());
    EXPECT_FALSE(MessageOpen());
    EXPECT_TRUE(m_wnd->IsMousePageShown());
    EXPECT_TRUE(Find(L"btn_Null")->IsEnabled());

    m_ble = &m_sim->AddDevice(SimDeviceKind::BleKeyboard);
    ASSERT_TRUE(WaitLinked());
    EXPECT_EQ(Count(kBleConnectFailed), 6);
}

// A bridge that cannot be used (every call fails): asked once, never a message, the program
// goes on with the mouse.
TEST_F(BleLinkTest, UnusableBridgeLeavesTheProgramUsable) {
    m_sim->AddDevice(SimDeviceKind::Mouse);
    auto bridge = std::make_shared<SimBleBridge>();
    bridge->failCalls = true;
    SetBleBridgeObject(bridge);
    OpenMain();
    programfolder::WaitForStartApply(m_wnd);
    uitest::ProcessEvents(50);
    EXPECT_EQ(bridge->ConnectCount(), 1);
    EXPECT_EQ(bridge->ConnectNames(), "Talq K104 BLE") << "the names of the name list";
    EXPECT_TRUE(m_codes.empty());
    EXPECT_FALSE(MessageOpen());
    EXPECT_TRUE(m_wnd->IsMousePageShown());

    // The bridge asks to be asked again: only while no attempt is under way; asked to start
    // over: always.
    m_wnd->BleConnectAttempted = 0;
    Deliver(kBleConnectRequest, "");
    EXPECT_EQ(bridge->ConnectCount(), 2);
    Deliver(kBleConnectRequest, "");
    EXPECT_EQ(bridge->ConnectCount(), 2);
    Deliver(kBleStartOver, "");
    EXPECT_EQ(bridge->ConnectCount(), 3);
    EXPECT_EQ(m_wnd->BleConnectAttempted, 1);
    // Without a bridge at all nothing is asked and nothing is said.
    m_wnd->BridgeRegistered = 0;
    m_wnd->BleConnectAttempted = 0;
    m_wnd->ConnectBle();
    Deliver(kBleConnectRequest, "");
    EXPECT_EQ(bridge->ConnectCount(), 3);
    EXPECT_EQ(m_wnd->BleConnectAttempted, 0);
    uitest::ProcessEvents(30);
    EXPECT_FALSE(MessageOpen());
}

// Beside a mouse, the Bluetooth keyboard's link shows on the keyboard's page only: the mouse
// page keeps its own link icon and the macro card, which over Bluetooth LE only the keyboard's
// page hides.
TEST_F(BleLinkTest, TheMousePageKeepsItsOwnLinkAndTheMacroCard) {
    m_sim->AddDevice(SimDeviceKind::Mouse);
    OpenLinked();
    const std::wstring bluetooth = L"res/Home/bluetooth.png";
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->IsMousePageShown(); }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_EQ(Icon().find(bluetooth), std::wstring::npos);
    EXPECT_TRUE(Visible(L"btn_Mac"));
    EXPECT_TRUE(Visible(L"lab_library_title"));
    EXPECT_TRUE(Visible(L"sep_library"));
    // The keyboard's link comes and goes while the mouse page shows: nothing of it shows there.
    m_wnd->BleRetryMs = 300;
    m_sim->Unplug(*m_ble);
    ASSERT_TRUE(uitest::WaitUntil([this] { return Count(kBleLinkLost) == 1; }, kWaitMs));
    m_sim->Plug(*m_ble);
    ASSERT_TRUE(uitest::WaitUntil([this] { return Count(kBleLinkUp) == 2; }, kWaitMs));
    uitest::ProcessEvents(50);
    EXPECT_TRUE(m_wnd->IsMousePageShown());
    EXPECT_EQ(Icon().find(bluetooth), std::wstring::npos);
    EXPECT_TRUE(Visible(L"btn_Mac"));

    // The relinked keyboard is pushed first, behind the overlay.
    programfolder::WaitForStartApply(m_wnd);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_kb"));
    ASSERT_TRUE(uitest::WaitUntil([this] { return !m_wnd->IsMousePageShown(); }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_NE(Icon().find(bluetooth), std::wstring::npos);
    EXPECT_FALSE(Visible(L"btn_Mac"));
    EXPECT_FALSE(Visible(L"lab_library_title"));
    // No line is left above the library that went.
    EXPECT_FALSE(Visible(L"sep_library"));
}

// The level the system reports for the keyboard shows on its card; above 100 it shows 100, and
// the bar turns to the low colour at 20 and below.
TEST_F(BleLinkTest, BatteryAsReported) {
    OpenLinked();
    auto* bar = dynamic_cast<CProgressUI*>(Find(L"battery_progress"));
    auto* colours = dynamic_cast<CProgressUI*>(Find(L"battery_progress2"));
    ASSERT_TRUE(bar && colours);
    const struct {
        int reported;
        const wchar_t* shown;
        bool low;
    } cases[] = {{0, L"0", true}, {20, L"20", true}, {21, L"21", false},
                 {100, L"100", false}, {120, L"100", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        m_ble->ModifyState([&](SimDeviceState& s) { s.battery = static_cast<std::uint8_t>(c.reported); });
        ASSERT_TRUE(uitest::WaitUntil([&] { return Battery() == c.shown; }, kWaitMs));
        EXPECT_EQ(bar->GetValue(), std::min(c.reported, 100));
        EXPECT_EQ(bar->GetForeColor(), c.low ? colours->GetForeColor() : colours->GetBkColor());
    }
}

// The keyboard reports a slot change over Bluetooth LE: the page turns to that slot.
TEST_F(BleLinkTest, InputReportChangesTheSlot) {
    OpenLinked();
    const int before = KBPageProbe::CurrentSlot(m_wnd->KBPage);
    const int slot = before == 1 ? 0 : 1;
    m_ble->SendStateReport(0, static_cast<std::uint8_t>(slot), 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentSlot(m_wnd->KBPage) == slot; }, kWaitMs));
    EXPECT_GE(Count(kBleInputReport), 1);
    EXPECT_EQ(m_wnd->KBPage.ReaderSnapshot()->slot, slot);
}

// The user chooses the other slot over Bluetooth LE, once onto a slot the keyboard holds
// another profile in (pushed whole) and once back onto one it holds as stored: either way the
// keyboard is told its new slot once.
TEST_F(BleLinkTest, ASlotChosenIsToldTheKeyboardOnce) {
    m_ble = &m_sim->AddDevice(SimDeviceKind::BleKeyboard);
    // The second slot holds what another computer put there.
    m_ble->ModifyState([](SimDeviceState& s) { s.stamps[1] = 0x1234; });
    OpenMain();
    ASSERT_TRUE(WaitLinked());
    ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
    ASSERT_EQ(KBPageProbe::CurrentSlot(m_wnd->KBPage), 0);
    const struct {
        const wchar_t* option;
        int slot;
        bool pushed;
    } cases[] = {{L"DefaultProfile1", 1, true}, {L"DefaultProfile0", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        m_sim->ClearLog();
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, c.option));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        const auto sent = SentToKeyboard();
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const auto& r) { return r[3] == kOpDeviceValues && r[5] == kSubProfile; }),
                  1);
        EXPECT_EQ(std::any_of(sent.begin(), sent.end(), [](const auto& r) { return r[3] == kOpKey; }),
                  c.pushed);
        EXPECT_EQ(m_ble->State().slot, c.slot);
    }
}

// The user chooses a slot the keyboard holds another profile in, and while it is pushed the
// keyboard's own slot key takes it back: the keyboard's choice wins, by cable as over Bluetooth
// LE. The page, the lit button and the keyboard end on the slot the key chose, and nothing after
// the key tells the keyboard the slot the user had clicked.
class SlotKeyDuringAPushTest : public BleLinkTest,
                               public ::testing::WithParamInterface<SimDeviceKind> {};

TEST_P(SlotKeyDuringAPushTest, TheKeyboardsSlotWins) {
    SimDevice& kb = m_sim->AddDevice(GetParam());
    kb.ModifyState([](SimDeviceState& s) { s.stamps[1] = 0x1234; });
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil([&] { return m_wnd->DeviceLinked == 1; }, kWaitMs));
    ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
    ASSERT_EQ(KBPageProbe::CurrentSlot(m_wnd->KBPage), 0);
    m_sim->ClearLog();
    // Past the slot and the stamps asked for and a few writes of the push.
    kb.SlotKeyAfterSets(4, 0);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"DefaultProfile1"));
    ASSERT_TRUE(uitest::WaitUntil([&] { return kb.State().slot == 0; }, kWaitMs));
    ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
    uitest::ProcessEvents(30);
    EXPECT_EQ(KBPageProbe::CurrentSlot(m_wnd->KBPage), 0);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Find(L"DefaultProfile0"))->IsSelected());
    EXPECT_FALSE(dynamic_cast<COptionUI*>(Find(L"DefaultProfile1"))->IsSelected());
    EXPECT_EQ(kb.State().slot, 0);
    EXPECT_EQ(m_wnd->KBPage.ReaderSnapshot()->slot, 0);
    const auto log = m_sim->Log();
    const auto key = std::find_if(log.begin(), log.end(), [&](const SimLogEntry& e) {
        return e.direction == SimDirection::Input && e.device == kb.Name() &&
               (e.bytes[1] >> 4) == 3;
    });
    ASSERT_NE(key, log.end());
    EXPECT_TRUE(std::none_of(key, log.end(), [](const SimLogEntry& e) {
        return e.direction == SimDirection::SetFeature && e.bytes[3] == kOpDeviceValues &&
               e.bytes[5] == kSubProfile && e.bytes[9] == 1;
    })) << "the keyboard is not told the older slot after its key";
}

INSTANTIATE_TEST_SUITE_P(Links, SlotKeyDuringAPushTest,
                         ::testing::Values(SimDeviceKind::Keyboard, SimDeviceKind::BleKeyboard),
                         [](const auto& info) {
                             return info.param == SimDeviceKind::Keyboard ? "Cable" : "Ble";
                         });

// The user leaves the keyboard on its second slot, whose A types a B, and quits. While the
// program is closed the keyboard's own slot key puts it on another slot; at the next start the
// lit slot button, the painted caps and the keyboard name the slot the keyboard is on, and the
// keyboard is never told the slot the program had.
TEST_F(BleLinkTest, EveryStartFollowsTheSlotTheKeyboardIsOn) {
    OpenLinked();
    auto click = [this](const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, name)) << WideToUtf8(name);
        uitest::ProcessEvents(10);
        uitest::FinishAnimations(m_wnd->m_pm);
        m_wnd->m_pm.UpdateLayout();
    };
    click(L"btn_kb");
    click(L"DefaultProfile1");
    ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
    ASSERT_EQ(m_ble->State().slot, 1);
    if (KBPageProbe::Model(m_wnd->KBPage).FnEn) click(L"btn_FnEn0");
    const std::wstring factory = programfolder::PaintedText(m_wnd->GetHWND(), L"btn_KBKey_A");
    click(L"btn_KBKey_A");
    click(L"opt_KBSet_SoftKb");
    click(L"ItemValue0x05_B");
    ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
    uitest::ProcessEvents(30);
    const std::wstring remapped = programfolder::PaintedText(m_wnd->GetHWND(), L"btn_KBKey_A");
    ASSERT_NE(remapped, factory) << "the cap shows the remap";

    for (const int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        programfolder::EndWindow(m_wnd);
        m_ble->ModifyState([slot](SimDeviceState& s) { s.ChangeSlot(static_cast<std::uint8_t>(slot)); });
        m_sim->ClearLog();
        OpenMain();
        ASSERT_TRUE(WaitLinked());
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        uitest::ProcessEvents(30);
        EXPECT_EQ(m_ble->State().slot, slot) << "the keyboard stays where it is";
        for (const auto& r : SentToKeyboard()) {
            if (r[3] == kOpDeviceValues && r[5] == kSubProfile) EXPECT_EQ(r[9], slot) << "a slot written";
        }
        EXPECT_EQ(KBPageProbe::CurrentSlot(m_wnd->KBPage), slot);
        EXPECT_EQ(dynamic_cast<COptionUI*>(Find(L"DefaultProfile1"))->IsSelected(), slot == 1);
        EXPECT_EQ(dynamic_cast<COptionUI*>(Find(L"DefaultProfile0"))->IsSelected(), slot == 0);
        EXPECT_EQ(programfolder::PaintedText(m_wnd->GetHWND(), L"btn_KBKey_A"),
                  slot == 1 ? remapped : factory);
    }
}

// Answers are taken for what they say they are, whatever was asked for last; texts that are no
// answer change nothing.
TEST_F(BleLinkTest, AnswersOutOfOrderAndMalformed) {
    OpenLinked();
    CKBPageCtrl& page = m_wnd->KBPage;
    KBPageProbe::Model(page).SleepTime = 7;
    const int slot = KBPageProbe::CurrentSlot(page);

    // A stamp answer after the slot was asked for: the stamps change, the slot does not.
    DeviceRequest slotRead;
    slotRead.opcode = kOpDeviceValues;
    slotRead.subOp = kSubProfile;
    m_sim->ClearLog();
    EXPECT_EQ(m_wnd->KeyboardLink().Read(slotRead), 1) << "over the bridge a read only asks";
    ASSERT_EQ(SentToKeyboard().size(), 1u);
    EXPECT_EQ(SentToKeyboard()[0][3], 0x82);
    EXPECT_EQ(SentToKeyboard()[0][5], kSubProfile);
    Deliver(kBleAnswer + 2, AnswerText(0x82, kSubStamp, 0, {0x12, 0x34, 0, 0, 0, 0, 0xAB, 0xCD}));
    EXPECT_EQ(KBPageProbe::DeviceStamps(page)[0], 0x1234);
    EXPECT_EQ(KBPageProbe::DeviceStamps(page)[3], 0xABCD);
    EXPECT_EQ(KBPageProbe::CurrentSlot(page), slot);

    const std::string good = AnswerText(0x82, kSubSleep, 0, {0x2C, 0x01});  // 300 s
    std::string tail;  // 41 + 30 bytes: more than any report
    for (int i = 0; i < 30; ++i) tail += " 00";
    const struct {
        const char* what;
        int code;
        std::string text;
    } bad[] = {
        {"bad hex", kBleAnswer + 2, "06 00 01 82 00 03 00 00 02 ZZ 01"},
        {"a piece of one digit", kBleAnswer + 2, "06 00 01 82 00 03 00 00 02 2 01"},
        {"blanks doubled", kBleAnswer + 2, "06 00 01 82 00 03 00 00 02  2C 01"},
        {"more than a report", kBleAnswer + 2, good + tail},
        {"another read's answer", kBleAnswer + 2, AnswerText(0x81, kSubSleep, 0, {0x2C, 0x01})},
        {"no report ID", kBleAnswer + 2, "07" + good.substr(2)},
        {"too short", kBleAnswer + 2, "06 00 01 82"},
        {"empty", kBleAnswer + 2, ""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        Deliver(c.code, c.text);
        EXPECT_EQ(KBPageProbe::Model(page).SleepTime, 7);
    }
    Deliver(kBleAnswer + 2, good);
    EXPECT_EQ(KBPageProbe::Model(page).SleepTime, 5) << "the well-formed answer is taken";

    // Battery texts of other than one byte leave the card as it was.
    const std::wstring battery = Battery();
    for (const char* text : {"5A 00", "5", "", "G0"}) {
        SCOPED_TRACE(text);
        Deliver(kBleBattery, text);
        EXPECT_EQ(Battery(), battery);
    }
}

// What each answer does to the model, as the keyboard words it.
TEST_F(BleLinkTest, AnswersReachTheModel) {
    OpenLinked();
    CKBPageCtrl& page = m_wnd->KBPage;
    CKBConfig& model = KBPageProbe::Model(page);

    const struct {
        int seconds;
        int minutes;
    } sleeps[] = {{30, 1}, {7200, 1}, {3600, 60}, {90, 1}, {600, 10}};
    for (const auto& c : sleeps) {
        SCOPED_TRACE(c.seconds);
        Deliver(kBleAnswer + 2, AnswerText(0x82, kSubSleep, 0,
                                           {std::uint8_t(c.seconds & 0xFF), std::uint8_t(c.seconds >> 8)}));
        EXPECT_EQ(model.SleepTime, c.minutes);
    }
    Deliver(kBleAnswer + 2, AnswerText(0x82, kSubPowerDown, 0, {0x10, 0x0E}));
    EXPECT_EQ(model.PDTime, 0x0E10);
    Deliver(kBleAnswer + 2, AnswerText(0x82, kSubProfile, 0, {5}));
    EXPECT_EQ(KBPageProbe::CurrentSlot(page), 0) << "no slot 5";
    EXPECT_EQ(model.curporfile, 0);
    Deliver(kBleAnswer + 2, AnswerText(0x82, kSubProfile, 0, {2}));
    EXPECT_EQ(KBPageProbe::CurrentSlot(page), 2);
    Deliver(kBleAnswer + 2, AnswerText(0x82, kSubProfile, 0, {0}));

    // Key records and the 0x0A values are never asked for: their answers change nothing and
    // ask for nothing.
    const auto keyMaps = model.slotKeyMaps;
    const auto lighting = model.lighting;
    m_sim->ClearLog();
    Deliver(kBleAnswer + 4, AnswerText(0x84, 0, 8, {1, 2, 3, 4}));
    Deliver(kBleAnswer + 10, AnswerText(0x8A, 5, 0, {9}));
    m_wnd->KeyboardLink().Drain();
    EXPECT_EQ(model.slotKeyMaps, keyMaps);
    EXPECT_EQ(model.lighting, lighting);
    EXPECT_EQ(KBPageProbe::CurrentSlot(page), 0);
    EXPECT_TRUE(SentToKeyboard().empty());

    // A lighting record: speed, direction, brightness counted down from 6, colours in wire order.
    KBLedMode& led = model.LightingOf(KBPageProbe::CurrentSlot(page))[KBPageProbe::CurrentLedMode(page)];
    const KBLedMode before = led;
    std::vector<std::uint8_t> record = {3, 1, 1, 0x05};
    for (int j = 0; j < 7; ++j) record.insert(record.end(), {0x11, 0x22, std::uint8_t(0x30 + j)});
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 25, record));
    EXPECT_EQ(led, before) << "a record no read asked for";
    AskLighting(2, 1);
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 25, {8, 1, 1, 0x7F}));
    EXPECT_EQ(led, before) << "no speed 8";
    AskLighting(2, 1);
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 25, record));
    EXPECT_EQ(led.frequencyvalue, 3);
    EXPECT_EQ(led.directionsel, 1);
    EXPECT_EQ(led.brightnessvalue, 5);
    EXPECT_EQ(led.colours[0].enabled, 1);
    EXPECT_EQ(led.colours[1].enabled, 0);
    EXPECT_EQ(led.colours[2].enabled, 1);
    EXPECT_EQ(led.colours[0].colour, 0xFF221130u);

    // A lighting header: the mode of its effect code (bit 6 aside) becomes the page's, and the
    // record of the mode it names is asked for next.
    ASSERT_FALSE(model.LedEffectMap.empty());
    const auto [mode, effect] = *std::prev(model.LedEffectMap.end());
    int expected = mode;
    for (const auto& [m, e] : model.LedEffectMap)
        if (e == effect) {
            expected = m;
            break;
        }
    const std::uint8_t named = static_cast<std::uint8_t>(effect | 0x40);
    AskLighting(1);
    m_sim->ClearLog();
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 0, {named, 0x34, 0x12}));
    EXPECT_EQ(KBPageProbe::CurrentLedMode(page), expected);
    EXPECT_EQ(model.LightingOf(KBPageProbe::CurrentSlot(page))[0].curselmode, expected);
    EXPECT_EQ(model.ledEffectMask, 0x1234);
    // The record is asked for from the keyboard link's own thread.
    m_wnd->KeyboardLink().Drain();
    const auto asked = SentToKeyboard();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][3], 0x89);
    EXPECT_EQ(asked[0][6] | asked[0][7] << 8, (named & 0x7F) * 25);
    // No mode has the effect: the mode stays, the record is still asked for.
    uitest::ProcessEvents(30);
    AskLighting(1);
    m_sim->ClearLog();
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 0, {0x7E, 0, 0}));
    EXPECT_EQ(KBPageProbe::CurrentLedMode(page), expected);
    m_wnd->KeyboardLink().Drain();
    ASSERT_EQ(SentToKeyboard().size(), 1u);
    EXPECT_EQ(SentToKeyboard()[0][6] | SentToKeyboard()[0][7] << 8, 0x7E * 25);

    // A header answer no read waits for asks for nothing.
    uitest::ProcessEvents(30);
    m_sim->ClearLog();
    Deliver(kBleAnswer + 9, AnswerText(0x89, 0, 0, {named, 0x34, 0x12}));
    m_wnd->KeyboardLink().Drain();
    EXPECT_TRUE(SentToKeyboard().empty());

    // The status answer after a link shows the level and the charge mark once.
    m_wnd->BleAnswered = 1;
    Deliver(kBleAnswer + 1, AnswerText(0x81, 0, 0, {1, 0xE4, 3}));
    EXPECT_EQ(Battery(), L"100");
    EXPECT_TRUE(Visible(L"in_charge"));
    EXPECT_EQ(model.liftOffValue, 3);
    Deliver(kBleAnswer + 1, AnswerText(0x81, 0, 0, {1, 0x14, 2}));
    EXPECT_EQ(Battery(), L"100") << "without the answered flag the level stays";
    EXPECT_FALSE(Visible(L"in_charge"));
    EXPECT_EQ(model.liftOffValue, 2);
}

// The keyboard's lighting is in mode 0 (the mode byte 0x80): its header answer asks for the
// mode's record, which lies at the header's own address, and that record's answer is taken as
// the record: exactly one record read follows the header read.
TEST_F(BleLinkTest, AHeaderOfModeZeroAsksForItsRecordOnce) {
    OpenLinked();
    CKBPageCtrl& page = m_wnd->KBPage;
    m_ble->ModifyState([](SimDeviceState& s) { s.lighting[0] = 0x80; });
    const int slot = KBPageProbe::CurrentSlot(page);
    // The keyboard holds the stored profile as far as the page knows: the full apply reads the
    // keyboard's lighting instead of pushing.
    KBPageProbe::DeviceStamps(page)[slot] = KBPageProbe::Model(page).storedStamps[slot];
    m_sim->ClearLog();
    m_codes.clear();
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, slot);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Count(kBleAnswer + kOpLighting) >= 2; }, kWaitMs));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !page.ApplyRunning(); }, kWaitMs));
    // Whatever the record's answer asked for has reached the keyboard.
    m_wnd->KeyboardLink().Drain();
    uitest::ProcessEvents(30);
    m_wnd->KeyboardLink().Drain();

    std::vector<int> addresses;
    for (const auto& r : SentToKeyboard())
        if (r[3] == 0x89) addresses.push_back(r[6] | r[7] << 8);
    EXPECT_EQ(addresses, (std::vector<int>{0, 0})) << "the header, then mode 0's record";
}

}  // namespace

// The keyboard takes no macros over Bluetooth LE: a push takes the macro bindings out of the
// page's model and its profile files too, so that no cable apply later believes the keyboard
// holds a binding it never got.
TEST_F(BleLinkTest, APushTakesMacroBindingsOutOfThePageAndItsFiles) {
    OpenLinked();
    CKBPageCtrl& page = m_wnd->KBPage;
    const auto& groups = m_wnd->MacroLibrary.groups;
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(groups[0].MacroInfo.empty());
    const int slot = KBPageProbe::CurrentSlot(page);
    KBKeyRecord& key = KBPageProbe::Model(page).slotKeyMaps[slot].at(L"btn_KBKey_A");
    key.KBKey = kKBCodeMacro;
    key.grpGuid = groups[0].GrpGuid;
    key.macGuid = groups[0].MacroInfo[0].MacroGuid;
    key.MemMacId = 1;
    page.SaveCurrentProfile();
    // The keyboard's stamp as the bridge last gave it is not the stored one: the apply pushes.
    KBPageProbe::DeviceStamps(page)[slot] = static_cast<std::uint16_t>(KBPageProbe::Model(page).storedStamps[slot] ^ 0x5A5A);
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, slot);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !page.ApplyRunning(); }, kWaitMs));
    uitest::ProcessEvents(30);

    const KBKeyRecord& after = KBPageProbe::Model(page).slotKeyMaps[slot].at(L"btn_KBKey_A");
    EXPECT_FALSE(IsMacroCode(after.KBKey));
    EXPECT_TRUE(after.grpGuid.IsEmpty());
    EXPECT_TRUE(after.macGuid.IsEmpty());
    EXPECT_EQ(after.MemMacId, 0);
    for (const auto& entry :
         std::filesystem::directory_iterator(DuiToUtf8(KBPageProbe::DevicePath(page)) + "/Config")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Profile", 0) != 0 || entry.path().extension() != ".json") continue;
        SCOPED_TRACE(name);
        std::ifstream in(entry.path());
        const auto doc = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        const auto& code = doc["KBconfig"]["KBKey"]["btn_KBKey_A"];
        if (code.is_number_integer()) EXPECT_FALSE(IsMacroCode(code.get<int>()));
    }
    for (const auto& report : SentToKeyboard()) EXPECT_NE(report[3], 0x08) << "no macro stream";
}

// A key of each slot is bound to the same macro when the keyboard comes over Bluetooth LE: the
// push takes both bindings away, and everything that speaks of them follows: both slots'
// profiles (in the list and in their files), the macro's bound keys in the library, and one
// notice that names the keys. A later push has nothing to take and says nothing.
TEST_F(BleLinkTest, APushTellsOnceWhichKeysLostTheirMacroAndEveryListFollows) {
    OpenLinked();
    CKBPageCtrl& page = m_wnd->KBPage;
    CKBConfig& model = KBPageProbe::Model(page);
    const auto& groups = m_wnd->MacroLibrary.groups;
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(groups[0].MacroInfo.empty());
    const CDuiString group = groups[0].GrpGuid;
    const CDuiString macro = groups[0].MacroInfo[0].MacroGuid;
    const struct {
        int slot;
        const wchar_t* key;
    } bound[] = {{0, L"btn_KBKey_A"}, {1, L"btn_KBKey_T"}};
    // Bound while the keyboard was on its cable; each slot's profile file holds its binding.
    for (const auto& b : bound) {
        KBKeyRecord& key = model.slotKeyMaps[b.slot].at(b.key);
        key.KBKey = kKBCodeMacro;
        key.text = L"M:" + groups[0].MacroInfo[0].MacroName;
        key.grpGuid = group;
        key.macGuid = macro;
        key.MemMacId = 0;
    }
    auto profileFile = [&](int slot) {
        return DuiToUtf8(KBPageProbe::DevicePath(page)) + "/Config/" +
               DuiToUtf8(page.SlotProfileKeys()[slot]) + ".json";
    };
    for (const auto& b : bound) {
        model.saveOverride = true;
        model.overrideSlot = b.slot;
        ASSERT_TRUE(model.SaveProfileFile(Utf8ToDui(profileFile(b.slot))));
    }
    page.SaveAndNotify();
    uitest::ProcessEvents(30);
    ASSERT_EQ(groups[0].MacroInfo[0].BindKeys, 2);

    const int slot = KBPageProbe::CurrentSlot(page);
    auto push = [&] {
        KBPageProbe::DeviceStamps(page)[slot] =
            static_cast<std::uint16_t>(model.storedStamps[slot] ^ 0x5A5A);
        ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, slot);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !page.ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(30);
    };
    push();

    EXPECT_EQ(groups[0].MacroInfo[0].BindKeys, 0);
    const auto info = groups[0].MacroInfo[0].BindKeysInfo.find(page.DeviceName());
    EXPECT_TRUE(info == groups[0].MacroInfo[0].BindKeysInfo.end() || info->second.empty());
    for (const auto& b : bound) {
        SCOPED_TRACE(DuiToUtf8(b.key));
        std::ifstream in(profileFile(b.slot));
        const auto doc = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        const std::string name = DuiToUtf8(b.key);
        EXPECT_FALSE(IsMacroCode(doc["KBconfig"]["KBKey"][name].get<int>()));
        EXPECT_EQ(doc["KBconfig"]["KBKeyMacro"][name]["macGuid"], "");
        for (const ProfileRecord& p : page.Profiles()) {
            if (p.key != page.SlotProfileKeys()[b.slot]) continue;
            EXPECT_FALSE(IsMacroCode(p.keys.at(b.key).KBKey)) << "the profile list's record";
            EXPECT_TRUE(p.keys.at(b.key).macGuid.IsEmpty());
        }
    }
    CMsgWnd* notice = m_wnd->CurrentNotice();
    ASSERT_TRUE(notice && IsWindow(notice->GetHWND()));
    std::wstring shown;
    for (const auto& t : uitest::ShownTexts(notice->GetHWND())) shown += t.text.str() + L"\n";
    EXPECT_NE(shown.find(page.GetText(L"BleMacrosLost").str()), std::wstring::npos)
        << WideToUtf8(shown);
    for (const wchar_t* key : {L": A", L": T"})
        EXPECT_NE(shown.find(key), std::wstring::npos) << WideToUtf8(key);

    // Nothing left to take: no second notice.
    ::SendMessage(notice->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return m_wnd->CurrentNotice() == nullptr; }, kWaitMs));
    push();
    EXPECT_EQ(m_wnd->CurrentNotice(), nullptr);
}

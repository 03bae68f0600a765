// The main window with simulated keyboards and mice: which page and link show at start for
// every way a device can be there (cable, receiver with and without its keyboard, a mouse alone,
// nothing), the battery as the devices report it, unplugging and plugging back while the window
// runs, and what the devices report of themselves reaching the models.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/BleBridge.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

constexpr int kWaitMs = 15000;

const std::wstring kCable = L"res/Home/UsbConnect.png";
const std::wstring kDongleUp = L"res/Home/2.4GConnect.png";
const std::wstring kDongleDown = L"res/Home/2.4GNoConnect.png";

// What a device is given before the window starts.
struct Plugged {
    SimDeviceKind kind;
    bool linkUp = true;
    int battery = 100;
};

class DeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override { programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse"); }

    void TearDown() override {
        programfolder::Leave(m_wnd);
    }

    SimDevice& Add(const Plugged& p) {
        SimDevice& d = m_sim->AddDevice(p.kind);
        if (!p.linkUp) d.SetLink(false);
        d.ModifyState([&](SimDeviceState& s) { s.battery = static_cast<std::uint8_t>(p.battery); });
        return d;
    }

    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        uitest::ProcessEvents(30);
        for (size_t i = 0; i < m_wnd->Finder.Records.size(); ++i)
            if (m_wnd->Finder.Records[i].DevType == kDeviceTypeMouse) m_mouseIndex = int(i);
        ASSERT_GE(m_mouseIndex, 0);
    }

    CControlUI* Find(const wchar_t* name) const { return m_wnd->m_pm.FindControl(name); }
    std::wstring Icon() const { return Find(L"connect_state")->GetBkImage().str(); }
    bool Visible(const wchar_t* name) const { return Find(name) && Find(name)->IsVisible(); }
    bool Enabled(const wchar_t* name) const { return Find(name) && Find(name)->IsEnabled(); }
    // A recording begun as the user begins one: on the macro page (opened unless it shows),
    // a new group's first macro is chosen, then the record button.
    void BeginRecording() {
        CPaintManagerUI& pm = m_wnd->m_pm;
        if (!Visible(L"tre_Macro_GroupDisplay")) {
            ASSERT_TRUE(uitest::Click(pm, L"btn_Mac"));
            if (auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(pm.FindControl(L"tab_main")))
                tab->StopAnimation();
            uitest::ProcessEvents(20);
        }
        ASSERT_TRUE(Visible(L"tre_Macro_GroupDisplay"));
        ASSERT_TRUE(uitest::Click(pm, L"opt_Macro_AddMacGroup"));
        ASSERT_NE(m_wnd->MacroPage.SelectedMacro(), -1);
        ASSERT_TRUE(uitest::Click(pm, L"btn_Macro_Record"));
        ASSERT_TRUE(m_wnd->MacroPage.IsRecording());
    }
    // The level as the card shows it; empty while it shows none.
    std::wstring Battery() const { return programfolder::BatteryDigits(m_wnd->m_pm); }
    int MessageKind() const {
        CMsgWnd* m = m_wnd->CurrentMessageWindow();
        return m && IsWindow(m->GetHWND()) ? m->Kind : 0;
    }
    bool MousePageShown() { return m_wnd->IsMousePageShown(); }
    DWORD BarColour() const {
        return dynamic_cast<CProgressUI*>(Find(L"battery_progress"))->GetForeColor();
    }

    // True once the answers of the keyboard link queries asked so far, asked on the link's
    // own thread, are taken.
    bool LinkAnswersTaken() {
        return uitest::WaitUntil([&] { return m_wnd->KeyboardLinkQueriesWaiting() == 0; }, kWaitMs);
    }
    // True once the answers of the mouse link queries asked so far, asked on the mouse link's
    // own thread, are taken.
    bool MouseAnswersTaken() {
        return uitest::WaitUntil([&] { return m_wnd->MouseLinkQueriesWaiting() == 0; }, kWaitMs);
    }
    // A keyboard link query as the link timer sends it; returns once its answer is taken.
    void AskKeyboardLink() {
        SendMessage(m_wnd->GetHWND(), MSG_KB_LINK, 0, 0);
        ASSERT_TRUE(LinkAnswersTaken());
    }

    // Waits until the window has handled the device change that made connected true.
    bool Settled(int record, int connected) {
        return uitest::WaitUntil(
            [&] {
                return m_wnd->Finder.Records[record].Connected == connected &&
                       !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0;
            },
            kWaitMs);
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
    int m_mouseIndex = -1;
};

// ---- Start with each device present or absent

struct StartCase {
    const char* what;
    std::vector<Plugged> devices;
    bool mousePage;
    std::wstring icon;
    bool charge;
    std::wstring battery;
    int message;  // 0 none, 1 no device, 2 the receiver without its keyboard
    bool keyboardCard;
    bool mouseCard;
};

class DeviceLinkStartTest : public DeviceLinkTest,
                            public ::testing::WithParamInterface<StartCase> {};

TEST_P(DeviceLinkStartTest, PageLinkAndBatteryAtStart) {
    const StartCase& c = GetParam();
    for (const Plugged& p : c.devices) Add(p);
    OpenMain();
    EXPECT_EQ(MousePageShown(), c.mousePage);
    EXPECT_EQ(Icon(), c.icon);
    EXPECT_EQ(Visible(L"in_charge"), c.charge);
    EXPECT_EQ(Battery(), c.battery);
    EXPECT_EQ(MessageKind(), c.message);
    EXPECT_EQ(Visible(L"tranWnd"), c.message != 0);
    EXPECT_EQ(Enabled(L"btn_kb"), c.keyboardCard);
    EXPECT_EQ(Enabled(L"btn_Null"), c.mouseCard);
    EXPECT_EQ(Enabled(L"btn_Mac"), c.message == 0);
}

const Plugged kKeyboard57{SimDeviceKind::Keyboard, true, 57};
const Plugged kMouse80{SimDeviceKind::Mouse, true, 80};

INSTANTIATE_TEST_SUITE_P(
    EveryLink, DeviceLinkStartTest,
    ::testing::Values(
        // By cable the keyboard charges: the mark shows whatever the answer's bit 7 says.
        StartCase{"cable keyboard", {kKeyboard57}, false, kCable, true, L"57", 0, true, false},
        StartCase{"receiver, keyboard charging",
                  {{SimDeviceKind::KeyboardDongle, true, 0x80 | 40}},
                  false, kDongleUp, true, L"40", 0, true, false},
        StartCase{"receiver, keyboard on battery",
                  {{SimDeviceKind::KeyboardDongle, true, 63}},
                  false, kDongleUp, false, L"63", 0, true, false},
        StartCase{"receiver, keyboard switched off",
                  {{SimDeviceKind::KeyboardDongle, false, 63}},
                  false, kDongleDown, false, L"", 2, false, false},
        StartCase{"mouse alone", {kMouse80}, true, kCable, true, L"80", 0, false, true},
        StartCase{"keyboard and mouse", {kKeyboard57, kMouse80}, false, kCable, true, L"57", 0,
                  true, true},
        StartCase{"nothing", {}, false, kDongleDown, false, L"", 1, false, false}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The status card follows the page: the mouse's card shows the mouse's link and battery.
TEST_F(DeviceLinkTest, StatusCardFollowsTheShownDevice) {
    Add(kKeyboard57);
    Add({SimDeviceKind::Mouse, true, 12});
    OpenMain();
    EXPECT_EQ(Battery(), L"57");
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
    uitest::ProcessEvents(20);
    ASSERT_TRUE(MousePageShown());
    // The mouse's link thread asks it; the card shows its answer once the window takes it.
    ASSERT_TRUE(MouseAnswersTaken());
    EXPECT_EQ(Battery(), L"12");
    EXPECT_EQ(Icon(), kCable);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_kb"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(Battery(), L"57");
}

// ---- Battery reports at the boundaries

TEST_F(DeviceLinkTest, BatteryLevelsAndTheLowColour) {
    SimDevice& kb = Add({SimDeviceKind::KeyboardDongle, true, 50});
    OpenMain();
    auto* colours = dynamic_cast<CProgressUI*>(Find(L"battery_progress2"));
    ASSERT_NE(colours, nullptr);
    const DWORD normal = colours->GetBkColor(), low = colours->GetForeColor();
    ASSERT_NE(normal, low);
    const struct {
        int answer;
        std::wstring text;
        DWORD colour;
        bool charge;
    } cases[] = {
        {26, L"26", normal, false},        {25, L"25", low, false},
        {0, L"0", low, false},             {100, L"100", normal, false},
        {120, L"100", normal, false},      {127, L"100", normal, false},
        {0x80 | 25, L"25", low, true},     {0x80 | 100, L"100", normal, true},
        {0xFF, L"100", normal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        kb.ModifyState([&](SimDeviceState& s) { s.battery = static_cast<std::uint8_t>(c.answer); });
        // As the link timer asks.
        AskKeyboardLink();
        EXPECT_EQ(Battery(), c.text);
        EXPECT_EQ(dynamic_cast<CProgressUI*>(Find(L"battery_progress"))->GetValue(),
                  std::stoi(c.text));
        EXPECT_EQ(BarColour(), c.colour);
        EXPECT_EQ(Visible(L"in_charge"), c.charge);
    }
    // The keyboard goes out of reach of its receiver: an explicit query finds it lost.
    kb.SetLink(false);
    ASSERT_TRUE(uitest::WaitUntil([&] { return MessageKind() == 2; }, kWaitMs));
    EXPECT_EQ(Icon(), kDongleDown);
    EXPECT_FALSE(Visible(L"in_charge"));
    EXPECT_FALSE(Enabled(L"btn_kb"));
    // Back in reach: the message goes and the level shows again.
    kb.SetLink(true);
    ASSERT_TRUE(uitest::WaitUntil([&] { return MessageKind() == 0; }, kWaitMs));
    EXPECT_EQ(Icon(), kDongleUp);
    EXPECT_TRUE(Enabled(L"btn_kb"));
    // The apply that follows the link's return has its own overlay while it runs.
    programfolder::WaitForStartApply(m_wnd);
    EXPECT_FALSE(Visible(L"tranWnd"));
}

// A query that finds the keyboard page busy is dropped; the next one asks again.
TEST_F(DeviceLinkTest, LinkQueryWhilePageIsBusyIsDropped) {
    SimDevice& kb = Add(kKeyboard57);
    OpenMain();
    kb.ModifyState([](SimDeviceState& s) { s.battery = 33; });
    KBPageProbe::Busy(m_wnd->KBPage) = 1;
    m_sim->ClearLog();
    SendMessage(m_wnd->GetHWND(), MSG_KB_LINK, 0, 0);
    EXPECT_EQ(m_wnd->KeyboardLinkQueriesWaiting(), 0);
    EXPECT_TRUE(m_sim->Log().empty());
    EXPECT_EQ(Battery(), L"57");
    KBPageProbe::Busy(m_wnd->KBPage) = 0;
    AskKeyboardLink();
    EXPECT_EQ(Battery(), L"33");
    EXPECT_EQ(KBPageProbe::Busy(m_wnd->KBPage), 0);
}

// ---- Unplugging and plugging back while the window runs

TEST_F(DeviceLinkTest, UnplugAndPlugBackEachDevice) {
    SimDevice& kb = Add(kKeyboard57);
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 1);

    // The keyboard goes: its card goes off and the mouse's page shows; nothing asks to quit.
    m_sim->Unplug(kb);
    ASSERT_TRUE(Settled(0, 0));
    EXPECT_FALSE(Enabled(L"btn_kb"));
    EXPECT_TRUE(MousePageShown());
    EXPECT_EQ(MessageKind(), 0);
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 0);
    EXPECT_EQ(Battery(), L"80");

    // It comes back: its card works again and its timer runs; the mouse's page stays.
    m_sim->Plug(kb);
    ASSERT_TRUE(Settled(0, 1));
    EXPECT_TRUE(Enabled(L"btn_kb"));
    // The keyboard's timer stops while the apply that follows its return runs.
    programfolder::WaitForStartApply(m_wnd);
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 1);
    EXPECT_TRUE(MousePageShown());

    // The mouse goes while its page shows: the keyboard's page takes over.
    m_sim->Unplug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    EXPECT_FALSE(MousePageShown());
    EXPECT_FALSE(Enabled(L"btn_Null"));
    EXPECT_FALSE(m_wnd->MousePage.LinkTimerArmed());
    EXPECT_EQ(Icon(), kCable);
    EXPECT_EQ(Battery(), L"57");

    // Both gone: the no-device message.
    m_sim->Unplug(kb);
    ASSERT_TRUE(Settled(0, 0));
    EXPECT_EQ(MessageKind(), 1);
    EXPECT_FALSE(Enabled(L"btn_Mac"));

    // One back: the message goes.
    m_sim->Plug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 1));
    EXPECT_EQ(MessageKind(), 0);
    EXPECT_TRUE(Enabled(L"btn_Null"));
    EXPECT_TRUE(Enabled(L"btn_Mac"));
    // The mouse page's requests go to the mouse's link, which writes to its new handle.
    const DeviceRecord& record = m_wnd->Finder.Records[m_mouseIndex];
    ASSERT_NE(m_wnd->MousePage.Device(), nullptr);
    EXPECT_EQ(m_wnd->MousePage.Device(), record.Link);
    EXPECT_EQ(m_wnd->MousePage.Device()->WriteHandle(), record.WriteHandle);
    EXPECT_TRUE(IsHidHandleOpen(record.WriteHandle));
}

// ---- The mouse's link question, asked from the mouse link's own thread

// The mouse's status question as the mouse sees it: command 0x81 with the link's next sequence
// number, three bytes asked.
std::vector<std::uint8_t> MouseStatusQuestion(std::uint8_t seq) {
    std::vector<std::uint8_t> r(41, 0);
    r[0] = 6;
    r[2] = 1;
    r[3] = 0x81;
    r[4] = seq;
    r[8] = 3;
    return r;
}

class MouseQuestionTest : public DeviceLinkTest {
protected:
    // The reports the mouse received since the log was cleared, reads' requests included.
    std::vector<std::vector<std::uint8_t>> ToMouse(const SimDevice& mouse) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == mouse.Name())
                out.push_back(e.bytes);
        return out;
    }
    std::size_t StatusQuestions(const SimDevice& mouse) const {
        const auto sent = ToMouse(mouse);
        return std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r[3] == 0x81; });
    }
    // The mouse link's thread sent the question and waits in the pause that follows it.
    bool QuestionSent(const SimDevice& mouse, std::size_t n) {
        return uitest::WaitUntil([&] { return StatusQuestions(mouse) >= n; }, kWaitMs);
    }
    bool Quiet() {
        return uitest::WaitUntil(
                   [&] {
                       return m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->HasPendingSteps() &&
                              !m_wnd->MousePage.ApplyRunning();
                   },
                   kWaitMs) &&
               programfolder::WaitForStartApply(m_wnd);
    }
};

// A mouse alone comes back by cable while its page shows. The window asks it from the mouse
// link's thread and goes on meanwhile: the mouse shows as not connected, the queries that come
// (the reader's, the timer's) wait as one question, and the link timer stays off. The answer
// links the mouse; the first apply follows the first question.
TEST_F(MouseQuestionTest, ArrivingMouseIsAskedOffTheWindowsThread) {
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    ASSERT_TRUE(MousePageShown());
    m_sim->Unplug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    ASSERT_EQ(MessageKind(), 1);
    mouse.ModifyState([](SimDeviceState& s) { s.battery = 44; });
    // The change's models come from files read off the window's thread.
    m_wnd->MouseModels.clear();

    m_sim->ClearLog();
    // The link's lock is held while its thread asks: its number is read before.
    const std::uint8_t seq = static_cast<std::uint8_t>(m_wnd->MouseLink().Sequence() + 1);
    {
        pagetest::HeldSleeper held;
        m_sim->Plug(mouse);
        ASSERT_TRUE(QuestionSent(mouse, 1));
        // The window's loop runs while the link's thread waits in the device's pause.
        uitest::ProcessEvents(50);
        EXPECT_EQ(m_wnd->MouseLinkQueriesWaiting(), 1);
        EXPECT_EQ(m_wnd->MouseLinked, 0);
        EXPECT_FALSE(Enabled(L"btn_Null"));
        EXPECT_EQ(MessageKind(), 1);
        EXPECT_FALSE(m_wnd->MousePage.LinkTimerArmed());
        // As the reader and the link timer ask meanwhile: one question waits for them all.
        SendMessage(m_wnd->GetHWND(), MSG_MOUSE_LINK, 1, 1);
        SendMessage(m_wnd->GetHWND(), MSG_MOUSE_LINK, 0, 1);
        SendMessage(m_wnd->GetHWND(), WM_TIMER, kMouseLinkTimer, 0);
        EXPECT_EQ(m_wnd->MouseLinkQueriesWaiting(), 2);
        EXPECT_EQ(StatusQuestions(mouse), 1u);
        EXPECT_FALSE(m_wnd->MousePage.LinkTimerArmed());
    }
    ASSERT_TRUE(Quiet());
    const auto sent = ToMouse(mouse);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), MouseStatusQuestion(seq)) << "the question goes first";
    EXPECT_EQ(StatusQuestions(mouse), 2u)
        << "the first question, and one for the queries meanwhile";
    EXPECT_GT(sent.size(), 2u) << "the linked mouse got its apply";
    // The window follows the answer.
    EXPECT_EQ(m_wnd->MouseLinked, 1);
    EXPECT_TRUE(Enabled(L"btn_Null"));
    EXPECT_EQ(MessageKind(), 0);
    EXPECT_EQ(Battery(), L"44");
    EXPECT_EQ(Icon(), kCable);
    EXPECT_TRUE(m_wnd->MousePage.LinkTimerArmed());
    ASSERT_EQ(m_wnd->MouseModels.size(), m_wnd->Finder.Records.size());
    EXPECT_EQ(m_wnd->MouseModels[m_mouseIndex].KeyMaps.size(), std::size_t{kMouseKeyMaps})
        << "the mouse's configuration file was read";

    // The link timer's own question: the timer is off until its answer is taken.
    m_sim->ClearLog();
    {
        pagetest::HeldSleeper held;
        SendMessage(m_wnd->GetHWND(), WM_TIMER, kMouseLinkTimer, 0);
        ASSERT_TRUE(QuestionSent(mouse, 1));
        EXPECT_FALSE(m_wnd->MousePage.LinkTimerArmed());
        EXPECT_EQ(m_wnd->MouseLinkQueriesWaiting(), 1);
    }
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(StatusQuestions(mouse), 1u);
    EXPECT_TRUE(m_wnd->MousePage.LinkTimerArmed());
    EXPECT_EQ(m_wnd->MouseLinked, 1);
}

// Holds a link's own thread in a job posted before what the test then asks of the link, until
// it is opened (at the latest when it goes).
class LinkGate {
public:
    explicit LinkGate(DeviceLink& link) : state_(std::make_shared<State>()) {
        link.Post([state = state_](DeviceLink&) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->changed.wait(lock, [&state] { return state->open; });
        });
    }
    ~LinkGate() { Open(); }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

// The mouse goes while its question is out (waiting on the link's thread): the answer is
// dropped and the window shows the mouse as not connected, with nothing sent to it.
TEST_F(MouseQuestionTest, MouseLeavingBeforeItsAnswerShowsNotConnected) {
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(m_wnd->MouseLinked, 1);
    m_sim->ClearLog();
    {
        LinkGate gate(m_wnd->MouseLink());
        // As the reader asks when the mouse's link changes.
        SendMessage(m_wnd->GetHWND(), MSG_MOUSE_LINK, 1, 1);
        uitest::ProcessEvents(20);
        ASSERT_EQ(m_wnd->MouseLinkQueriesWaiting(), 1);
        m_sim->Unplug(mouse);
        ASSERT_TRUE(uitest::WaitUntil(
            [&] {
                return m_wnd->Finder.Records[m_mouseIndex].Connected == 0 &&
                       !m_wnd->HasPendingSteps();
            },
            kWaitMs));
        EXPECT_EQ(m_wnd->MouseLinkQueriesWaiting(), 1) << "the answer is still out";
        EXPECT_EQ(m_wnd->MouseLinked, 0);
        EXPECT_EQ(MessageKind(), 1);
    }
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(m_wnd->MouseLinked, 0);
    EXPECT_EQ(m_wnd->MouseLink().RadioUp(), 0);
    EXPECT_FALSE(Enabled(L"btn_Null"));
    EXPECT_EQ(MessageKind(), 1);
    EXPECT_EQ(Battery(), L"");
    EXPECT_FALSE(m_wnd->MousePage.LinkTimerArmed());
    EXPECT_TRUE(ToMouse(mouse).empty()) << "nothing reaches a mouse that went";
}

// A mouse alone goes: the no-device message, in the language file's words; hidden in the tray,
// the window opens none until it is shown again.
TEST_F(DeviceLinkTest, LosingTheLastDeviceTellsUnlessHidden) {
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    m_sim->Unplug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    ASSERT_EQ(MessageKind(), 1);
    CMsgWnd* msg = m_wnd->CurrentMessageWindow();
    EXPECT_EQ(msg->m_pm.FindControl(L"MessageTextNoDevice")->GetText(),
              L"No device found. Connect your keyboard or mouse.");
    EXPECT_TRUE(Visible(L"tranWnd"));

    m_sim->Plug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 1));
    // The returning mouse's first push shows the overlay too, until it ends.
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return !m_wnd->MousePage.ApplyRunning() && !m_wnd->MousePage.Busy(); }, kWaitMs));
    EXPECT_EQ(MessageKind(), 0);
    EXPECT_FALSE(Visible(L"tranWnd"));

    m_wnd->HideToTray();
    ASSERT_EQ(m_wnd->Hidden, 1);
    m_wnd->SavedWindowRect = m_wnd->GetWindowRect();
    m_sim->Unplug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    EXPECT_EQ(m_wnd->CurrentMessageWindow(), nullptr);
    EXPECT_TRUE(::IsRectEmpty(m_wnd->SavedWindowRect));
    // Shown again from the tray: now it tells.
    SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(L"show"), 0);
    EXPECT_EQ(MessageKind(), 1);
}

// The keyboard leaves its receiver without a report (out of reach while the window sat on the
// taskbar): the display only follows once the window asks, when it is activated from there.
TEST_F(DeviceLinkTest, ActivationFromTheTaskbarAsksAgain) {
    SimDevice& kb = Add({SimDeviceKind::KeyboardDongle, true, 70});
    OpenMain();
    ASSERT_EQ(Icon(), kDongleUp);
    kb.ModifyState([](SimDeviceState& s) { s.linkState = 0; });
    SendMessage(m_wnd->GetHWND(), MSG_KB_LINK_REFRESH, 0, 0);
    EXPECT_EQ(Icon(), kDongleUp) << "a refresh shows, it does not ask";
    SendMessage(m_wnd->GetHWND(), WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_TRUE(LinkAnswersTaken());
    EXPECT_EQ(Icon(), kDongleUp) << "activated, but not from the taskbar";
    SendMessage(m_wnd->GetHWND(), WM_ACTIVATE, WA_ACTIVE | 0x10000, 0);
    ASSERT_TRUE(LinkAnswersTaken());
    EXPECT_EQ(Icon(), kDongleDown);
    EXPECT_EQ(MessageKind(), 2);
}

// A keyboard linked over Bluetooth LE: the Bluetooth icon, no macro card and no keyboard timer
// (the bridge reports the link itself); a status query sends its question through the bridge
// and leaves the keyboard's state to the bridge's answer.
TEST_F(DeviceLinkTest, BluetoothLinkDisplay) {
    Add(kMouse80);
    OpenMain();
    m_wnd->SelectDevice(0, L"ClickOption");
    auto bridge = std::make_shared<SimBleBridge>();
    SetBleBridgeObject(bridge);
    m_wnd->KeyboardLink().SetBridge(bridge);
    m_wnd->KeyboardLink().UseBle(true);
    m_wnd->DeviceLinked = 1;
    m_wnd->UpdateKeyboardConnectionUi(0);
    EXPECT_EQ(Icon(), L"res/Home/bluetooth.png");
    EXPECT_FALSE(Visible(L"btn_Mac"));
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 0);
    EXPECT_EQ(MessageKind(), 0);

    // The link's first apply goes over the bridge too; the query waits for its end. (The
    // window's own first apply never ran here: the keyboard came by no link of the window's.)
    ASSERT_TRUE(uitest::WaitUntil(
        [&] {
            return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                   m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->KBPage.ApplyRunning() &&
                   !m_wnd->MousePage.ApplyRunning();
        },
        kWaitMs));
    const std::size_t sent = bridge->Texts().size();
    const std::wstring before = Battery();
    SendMessage(m_wnd->GetHWND(), MSG_KB_LINK, 0, 1);
    // The question goes from the keyboard link's own thread.
    EXPECT_TRUE(uitest::WaitUntil([&] { return bridge->Texts().size() >= sent + 1; }, kWaitMs))
        << "the question went to the bridge";
    EXPECT_EQ(Battery(), before);
    EXPECT_EQ(Icon(), L"res/Home/bluetooth.png");
}

TEST_F(DeviceLinkTest, RemovalDuringARecordingCancelsIt) {
    SimDevice& kb = Add(kKeyboard57);
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    BeginRecording();
    m_sim->Unplug(mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    EXPECT_FALSE(m_wnd->MacroPage.IsRecording());

    // A keyboard restarting after its factory reset goes and comes back: no removal for the
    // user, the recording goes on, and the keyboard's timer runs again afterwards.
    BeginRecording();
    m_wnd->ResetPending = 1;
    m_sim->Unplug(kb);
    ASSERT_TRUE(Settled(0, 0));
    EXPECT_TRUE(m_wnd->MacroPage.IsRecording());
    m_sim->Plug(kb);
    ASSERT_TRUE(Settled(0, 1));
    EXPECT_EQ(m_wnd->ResetPending, 0);
    EXPECT_EQ(m_wnd->KeyboardLinkTimerArmed(), 1);
}

// A device unplugged in the middle of a push: the push stops at the first write that finds it
// gone, the window shows it gone within a second (long before its removal is noticed and
// handled), and once it is plugged back the push it missed goes to it in full.
TEST_F(DeviceLinkTest, AnUnplugInTheMiddleOfAPushStopsItAndShowsTheDeviceGone) {
    SimDevice& kb = Add(kKeyboard57);
    SimDevice& mouse = Add(kMouse80);
    OpenMain();
    CPaintManagerUI& pm = m_wnd->m_pm;
    const struct Case {
        const char* what;
        SimDevice* device;
        int record;
        const wchar_t* card;
        // The stored stamp of the slot or profile the user goes to next.
        std::function<std::uint16_t()> storedStamp;
        // The user goes to slot 2 or profile 2, which the device does not hold: a full push.
        std::function<void()> push;
        // The stamp the device holds where the user went.
        std::function<std::uint16_t()> deviceStamp;
    } cases[] = {
        {"keyboard", &kb, 0, L"btn_kb",
         [&] { return KBPageProbe::Model(m_wnd->KBPage).storedStamps[1]; },
         [&] {
             programfolder::ClickAndFinishSlides(pm, L"btn_kb");
             programfolder::ClickAndFinishSlides(pm, L"DefaultProfile1");
         },
         [&] { return kb.State().stamps[1]; }},
        {"mouse", &mouse, m_mouseIndex, L"btn_Null",
         [&] { return m_wnd->MousePage.Model().ProfileStamps[1]; },
         [&] {
             programfolder::ClickAndFinishSlides(pm, L"btn_Null");
             ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Mouse_SelProfile", 1));
         },
         [&] { return mouse.State().stamps[1]; }},
    };
    // The writes tried on a device since the log was cleared.
    auto tried = [&](const SimDevice& d) {
        std::vector<SimLogEntry> out;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == d.Name()) out.push_back(e);
        return out;
    };
    auto goneTried = [&](const SimDevice& d) {
        const auto all = tried(d);
        return std::count_if(all.begin(), all.end(), [](const SimLogEntry& e) { return e.gone; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        SimDevice& device = *c.device;
        const std::uint16_t stored = c.storedStamp();
        device.ModifyState([&](SimDeviceState& s) { s.stamps[1] = stored ^ 0x5555; });
        m_sim->ClearLog();
        // Gone after the questions of the full apply and a few writes of its push.
        device.UnplugAfterSets(6);
        c.push();
        ASSERT_TRUE(uitest::WaitUntil([&] { return goneTried(device) > 0; }, kWaitMs));
        EXPECT_TRUE(uitest::WaitUntil([&] { return !Enabled(c.card); }, 1000))
            << "the device shows gone within a second";
        ASSERT_TRUE(Settled(c.record, 0));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        const auto before = tried(device);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(goneTried(device), 1) << "nothing is tried after the write that found it gone";
        EXPECT_TRUE(before.back().gone);

        // Back: what the push left out reaches it.
        m_sim->ClearLog();
        m_sim->Plug(device);
        ASSERT_TRUE(Settled(c.record, 1));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        EXPECT_TRUE(Enabled(c.card));
        const auto after = tried(device);
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [](const SimLogEntry& e) { return e.bytes[3] == 0x04 && e.ok; }))
            << "the keys were pushed again";
        EXPECT_EQ(c.deviceStamp(), c.storedStamp()) << "the device holds the stored profile";
    }
}

// ---- What the devices report reaching the models

class DeviceEventTest : public DeviceLinkTest {
protected:
    void OpenBoth() {
        m_kb = &Add(kKeyboard57);
        m_mouse = &Add(kMouse80);
        OpenMain();
        // The mouse's page shows its model; loading the files stands for the page's own load.
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
        uitest::ProcessEvents(20);
        CMousePage& page = m_wnd->MousePage;
        const CDuiString path = page.DevicePath();
        bool loaded = false;
        page.EditModel([&](CMouseConfig& m) {
            m.LoadDeviceFeature(path);
            loaded = m.LoadConfigFile(path);
            m.KeyMaps.resize(kMouseProfiles);
            for (auto& stage : m.Profile(0).stages) stage.enabled = 1;
        });
        ASSERT_TRUE(loaded);
    }

    // Gives page button 3 a function in profile 0, then presses and releases it with the
    // report's profile, rate, stage and lighting fields.
    void PressButton3(int function, std::uint8_t profile, std::uint8_t rate, std::uint8_t stage,
                      std::uint8_t lighting) {
        CMousePage& page = m_wnd->MousePage;
        page.EditModel([function](CMouseConfig& m) {
            m.KeyMaps[0][L"btn_MouseKey_Click3"].Code = function;
        });
        m_mouse->SendMouseReport(1u << 3, profile, rate, stage, lighting);
        m_mouse->SendMouseReport(0, profile, rate, stage, lighting);
    }

    void Push(int index, int type, int code) {
        m_wnd->DeviceThreads()->Queue().Push(DeviceEvent{index, type, -1, code});
    }

    SimDevice* m_kb = nullptr;
    SimDevice* m_mouse = nullptr;
};

TEST_F(DeviceEventTest, MouseReportsReachTheModels) {
    OpenBoth();
    CMousePage& page = m_wnd->MousePage;
    CMouseConfig& record = m_wnd->MouseModels.at(m_mouseIndex);

    // DPI stage 3 (counted from 1) on the stage button.
    PressButton3(6, 0, 0, 3, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return page.Model().Profile(0).cruseldpi == 2; }, kWaitMs));
    EXPECT_EQ(record.Profile(record.curporfile).cruseldpi, 2);

    // Lighting: the device's effect 0x83 is mode 2 of the lighting map.
    PressButton3(16, 0, 0, 0, 0x83);
    ASSERT_TRUE(uitest::WaitUntil([&] { return page.CurrentLedMode() == 2; }, kWaitMs));
    EXPECT_EQ(page.Model().SelectedLedMode(0), 2);

    // Report rate: code 1 is the fourth option.
    PressButton3(10, 0, 1, 0, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return page.Model().Profile(0).rateusbvalue == 3; }, kWaitMs));

    // Profile 2.
    PressButton3(22, 2, 0, 0, 0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return page.CurrentProfile() == 2; }, kWaitMs));
    EXPECT_EQ(page.Model().curporfile, 2);
    EXPECT_EQ(record.curporfile, 2);
}

// Values outside their ranges select nothing; messages for records that are no device of the
// kind, or gone, change nothing.
TEST_F(DeviceEventTest, MouseValuesOutsideTheirRangesChangeNothing) {
    OpenBoth();
    CMousePage& page = m_wnd->MousePage;
    HWND w = m_wnd->GetHWND();
    const LPARAM mouse = m_mouseIndex;
    page.EditModel([](CMouseConfig& m) {
        m.Profile(0).cruseldpi = 4;
        m.Profile(0).rateusbvalue = 1;
        m.KeyMaps[0][L"btn_MouseKey_Click3"].Code = 10;
    });
    m_wnd->KeyMap = {{4, 3}};

    const struct {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } ignored[] = {
        {MSG_DEVICE_DPI_STAGE, 0, mouse},               // stage 0 is no stage
        {MSG_DEVICE_DPI_STAGE, 9, mouse},               // past the eighth
        {MSG_DEVICE_DPI_STAGE, 0x300 | 0xFF, mouse},    // 255
        {MSG_DEVICE_DPI_STAGE, 2, 99},                  // no such record
        {MSG_DEVICE_DPI_STAGE, 2, -1},
        {MSG_DEVICE_DPI_STAGE, 2, 0},                   // the keyboard's record
        {MSG_DEVICE_REPORT_RATE, 0x300 | 3, mouse},     // rate code 3 names no option
        {MSG_DEVICE_REPORT_RATE, 0x300 | 16, mouse},
        {MSG_DEVICE_REPORT_RATE, 0x2000 | 1, mouse},    // button 32
        {MSG_DEVICE_REPORT_RATE, 0x500 | 1, mouse},     // a button the key map lacks
        {MSG_DEVICE_LIGHTING, 0x83, 99},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(testing::Message() << c.msg << " " << c.wParam << " " << c.lParam);
        SendMessage(w, c.msg, c.wParam, c.lParam);
        EXPECT_EQ(page.Model().Profile(0).cruseldpi, 4);
        EXPECT_EQ(page.Model().Profile(0).rateusbvalue, 1);
        EXPECT_EQ(page.CurrentProfile(), 0);
    }
    // A profile past the third counts as the first.
    page.SelectProfile(1);
    SendMessage(w, MSG_DEVICE_PROFILE, 0x300 | 3, mouse);
    EXPECT_EQ(page.CurrentProfile(), 0);
    // An effect the lighting map lacks selects mode 0.
    page.EditModel([](CMouseConfig& m) { m.LedMode(0, 0).curselmode = 5; });
    SendMessage(w, MSG_DEVICE_LIGHTING, 0x3F, mouse);
    EXPECT_EQ(page.Model().SelectedLedMode(0), 0);

    // A gone mouse's reports change nothing.
    m_sim->Unplug(*m_mouse);
    ASSERT_TRUE(Settled(m_mouseIndex, 0));
    page.SelectProfile(1);
    page.EditModel([](CMouseConfig& m) { m.Profile(1).cruseldpi = 5; });
    SendMessage(w, MSG_DEVICE_PROFILE, 0x300 | 2, mouse);
    SendMessage(w, MSG_DEVICE_DPI_STAGE, 0x300 | 1, mouse);
    EXPECT_EQ(page.CurrentProfile(), 1);
    EXPECT_EQ(page.Model().Profile(1).cruseldpi, 5);
}

TEST_F(DeviceEventTest, KeyboardSlotKeysReachTheModel) {
    OpenBoth();
    CKBPageCtrl& kb = m_wnd->KBPage;
    // The slot keys' messages the window has handled: the dispatch thread posts each one, and
    // the window has acted on it once the loop has passed it.
    int handled = 0;
    m_wnd->SetMessageObserver([&](UINT msg, WPARAM, LPARAM) {
        if (msg == MSG_DEVICE_PROFILE) ++handled;
    });
    const struct {
        int code;
        int slotBefore;
        int slotAfter;
    } cases[] = {
        {313, 1, 0}, {314, 0, 1}, {312, 0, 1}, {312, 1, 0},
        {315, 1, 1},  // names no slot
        {0x132, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The apply the last slot key started has ended: nothing of it changes the slot below.
        ASSERT_TRUE(uitest::WaitUntil(
            [&] {
                return !kb.ApplyRunning() && KBPageProbe::Busy(kb) == 0 &&
                       !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0;
            },
            kWaitMs));
        kb.SelectSlot(c.slotBefore);
        KBPageProbe::DeviceReportedSlot(kb) = 0;
        const int before = handled;
        // The page marks a reported slot until the apply that answers it ends, which with the
        // tests' short pauses may come before the look below: that apply waits at its first
        // pause until the mark has been seen.
        pagetest::HeldSleeper held;
        // Through the queue and the dispatch thread, as a key press arrives.
        Push(0, 2, c.code);
        ASSERT_TRUE(uitest::WaitUntil([&] { return handled > before; }, kWaitMs));
        EXPECT_EQ(KBPageProbe::CurrentSlot(kb), c.slotAfter);
        EXPECT_EQ(KBPageProbe::Model(kb).curporfile, c.slotAfter);
        EXPECT_EQ(KBPageProbe::DeviceReportedSlot(kb), c.slotAfter != c.slotBefore ? 1 : 0);
    }
    m_wnd->SetMessageObserver({});
}

TEST_F(DeviceEventTest, KeyboardLightingKeysStayInRange) {
    OpenBoth();
    CKBPageCtrl& kb = m_wnd->KBPage;
    kb.SelectSlot(0);
    KBLedMode* led = KBPageProbe::Model(kb).LightingOf(0);
    ASSERT_NE(led, nullptr);
    const struct {
        const char* what;
        int code;
        int mode;
        int speed, bright;
        int modeAfter, speedAfter, brightAfter;
    } cases[] = {
        {"mode loop wraps after 8", 0x132, 8, 3, 3, 0, 3, 3},
        {"mode loop steps", 0x132, 2, 3, 3, 3, 3, 3},
        {"mode loop from past 8", 0x132, 13, 3, 3, 0, 3, 3},
        {"speed loop wraps at 7", 0x133, 1, 7, 3, 1, 1, 3},
        {"speed loop from a bad value", 0x133, 1, 40, 3, 1, 1, 3},
        {"speed up stops at 7", 0x141, 1, 7, 3, 1, 7, 3},
        {"speed down stops at 1", 0x142, 1, 1, 3, 1, 1, 3},
        {"speed up from a bad value", 0x141, 1, -5, 3, 1, 1, 3},
        {"brightness loop wraps at 6", 0x134, 1, 3, 6, 1, 3, 1},
        {"brightness up stops at 6", 0x13F, 1, 3, 6, 1, 3, 6},
        {"brightness down stops at 1", 0x140, 1, 3, 1, 1, 3, 1},
        {"brightness down from a bad value", 0x140, 1, 3, 99, 1, 3, 6},
        {"lights on from off", 0x135, 8, 3, 3, 0, 3, 3},
        {"lights key in mode 3 changes nothing", 0x135, 3, 3, 3, 3, 3, 3},
        {"colour up changes nothing", 0x146, 3, 3, 3, 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        led[0].curselmode = c.mode;
        kb.SelectLedMode(c.mode);
        led[c.mode].frequencyvalue = c.speed;
        led[c.mode].brightnessvalue = c.bright;
        // Sent by the dispatch thread, which waits until it is handled.
        Push(0, 3, c.code);
        ASSERT_TRUE(uitest::WaitUntil(
            [&] { return m_wnd->DeviceThreads()->Queue().Size() == 0; }, kWaitMs));
        uitest::ProcessEvents(30);
        EXPECT_EQ(KBPageProbe::CurrentLedMode(kb), c.modeAfter);
        EXPECT_EQ(led[c.mode].frequencyvalue, c.speedAfter);
        EXPECT_EQ(led[c.mode].brightnessvalue, c.brightAfter);
        if (c.code == 0x132 || c.code == 0x135) {
            EXPECT_EQ(led[0].curselmode, c.modeAfter);
        }
    }

    // A current mode outside the table is not used as an index.
    KBPageProbe::CurrentLedMode(kb) = 40;
    const auto before = KBPageProbe::Model(kb).lighting;
    SendMessage(m_wnd->GetHWND(), MSG_DEVICE_LIGHTING, 0x133, 0);
    EXPECT_EQ(KBPageProbe::Model(kb).lighting, before);

    // The colour loop in a single-colour mode moves the one enabled colour on, past the last to
    // the first; a stored colour index out of range moves nothing.
    KBPageProbe::Model(kb).LedEffectMap[5] = 0x81;
    KBPageProbe::Model(kb).singleModeA = 5;
    for (const auto& [stored, enabledAfter] : {std::pair{2, 3}, std::pair{6, 0}}) {
        KBPageProbe::Model(kb).singleColourA = stored;
        for (auto& colour : led[5].colours) colour.enabled = 0;
        led[5].colours[stored].enabled = 1;
        kb.SelectLedMode(5);
        SendMessage(m_wnd->GetHWND(), MSG_DEVICE_LIGHTING, 0x145, 0);
        EXPECT_EQ(led[5].colours[stored].enabled, 0);
        EXPECT_EQ(led[5].colours[enabledAfter].enabled, 1);
        // The key leaves the stored index; the panel's refresh that follows takes the enabled
        // colour as the single one.
        EXPECT_EQ(KBPageProbe::Model(kb).singleColourA, enabledAfter);
    }
    KBPageProbe::Model(kb).singleColourA = 9;
    const auto colours = led[5].colours;
    SendMessage(m_wnd->GetHWND(), MSG_DEVICE_LIGHTING, 0x145, 0);
    EXPECT_EQ(led[5].colours, colours);
}

}  // namespace

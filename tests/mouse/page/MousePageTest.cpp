// The mouse page in the real main window with a simulated Talq M8: each change made on the
// page's controls reaches the mouse as its own command followed by the profile's new stamp,
// the apply worker hands its control updates to the UI thread, a full apply pushes or adopts
// by the stamps, a failed push leaves the page usable, changes made while an apply runs follow
// it, the busy flag ends with the apply, the window may go while one runs, and an import of
// another mouse's file changes nothing. Checked in the simulator's report log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/DeviceEvents.h"
#include "device/DeviceRequest.h"
#include "device/Sleeper.h"
#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "mouse/MouseFeature.h"
#include "mouse/MouseSettingsProgram.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "prefs/SettingWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UIServices.h"
#include "toolkit/UITestDriver.h"
#include "ui/UiMessages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWaitMs = 5000;

// Command, sub-command, address and payload of one write the mouse took.
struct Report {
    int command;
    int sub;
    int address;
    Bytes payload;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
    os << "cmd " << r.command << " sub " << r.sub << " @" << r.address << " [";
    for (std::uint8_t b : r.payload) os << " " << int(b);
    return os << " ]";
}

class FakeDialogs : public ISystemDialogs {
public:
    int MessageBox(HWND, const CDuiString&, const CDuiString&, UINT) override { return IDOK; }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString&, const CDuiString&, bool) override {
        return open.IsEmpty() ? std::vector<CDuiString>{} : std::vector<CDuiString>{open};
    }
    CDuiString SaveFile(HWND, const CDuiString&, const CDuiString&, const CDuiString&,
                        bool) override {
        return save;
    }
    CDuiString open, save;
};

// Holds the mouse's apply worker in the device layer's pause after one of its reports to the
// mouse until the test lets it go: an apply that stays in progress for as long as the test
// needs. The UI thread, threads writing to the other devices and the worker once let go pass.
class ApplyHold {
public:
    ApplyHold(const Simulator& sim, std::string mouse) : m_state(std::make_shared<State>()) {
        m_state->sim = &sim;
        m_state->mouse = std::move(mouse);
        m_state->ui = std::this_thread::get_id();
        m_state->previous = SetDeviceSleeper([state = m_state](int ms) { state->Pause(ms); });
    }
    ~ApplyHold() {
        Release();
        SetDeviceSleeper(m_state->previous);
    }
    ApplyHold(const ApplyHold&) = delete;
    ApplyHold& operator=(const ApplyHold&) = delete;

    bool Held() const {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->held;
    }
    // Waits, the UI thread's events going on meanwhile, until the worker is held.
    bool WaitUntilHeld(int ms) {
        return uitest::WaitUntil([this] { return Held(); }, ms);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->armed = false;
        m_state->released = true;
        m_state->cv.notify_all();
    }
    // The held worker goes by itself once done() holds; it looks while it waits.
    void ReleaseWhen(std::function<bool()> done) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->releaseWhen = std::move(done);
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable cv;
        const Simulator* sim = nullptr;
        std::string mouse;
        std::thread::id ui;
        SleepFunction previous;
        bool armed = true;
        bool held = false;
        bool released = false;
        std::function<bool()> releaseWhen;

        // The pause comes after the report, under the transport's lock: the last feature
        // report in the log is the pausing thread's own.
        bool LastReportWasTheMouses() const {
            const auto log = sim->Log();
            for (auto it = log.rbegin(); it != log.rend(); ++it)
                if (it->direction != SimDirection::Input) return it->device == mouse;
            return false;
        }
        void Pause(int ms) {
            if (std::this_thread::get_id() != ui && LastReportWasTheMouses()) Hold();
            if (previous) previous(ms);
        }
        void Hold() {
            std::unique_lock<std::mutex> lock(mutex);
            if (!armed) return;
            armed = false;
            held = true;
            // A test that never lets go fails on what it checks rather than hanging.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released && std::chrono::steady_clock::now() < limit) {
                if (releaseWhen && releaseWhen()) break;
                cv.wait_for(lock, std::chrono::milliseconds(releaseWhen ? 2 : 200));
            }
            released = true;
            held = false;
        }
    };
    std::shared_ptr<State> m_state;
};

class MousePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
        SetSystemDialogs(&m_dialogs);
        OpenMain();
    }
    void TearDown() override {
        if (m_wnd) {
            // The worker's last steps run on the UI thread: let them, then join.
            uitest::WaitUntil([this] { return !m_wnd->MousePage.ApplyRunning(); }, kWaitMs);
            m_wnd->MousePage.WaitForApply();
        }
        programfolder::Leave(m_wnd);
        SetSystemDialogs(nullptr);
    }

    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        programfolder::WaitForStartApply(m_wnd);
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
        uitest::ProcessEvents(20);
        ASSERT_EQ(Page().DevicePath(), Utf8ToDui(userfiles::MouseFolder("TalqM8")));
        // The shell asks for the load with message 2034; the page's load is what is tested.
        Page().LoadConfig(&m_wnd->MacroLibrary);
        m_repeat = m_wnd->ActiveDeviceKind == 1 ? 1 : Page().Model().WriteTimes;
        Settle();
        m_sim->ClearLog();
        // The tests count the applies their own steps start.
        m_applyBase = Page().ApplyStarts();
    }

    CMousePage& Page() { return m_wnd->MousePage; }
    // The applies the page took on since the window opened.
    int ApplyStarts() { return Page().ApplyStarts() - m_applyBase; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    template <typename T>
    T* Control(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }

    // Waits until no apply runs and the UI thread has done what the worker handed it.
    // Clicks the colour swatch and, once the colour picker shows, runs drive on it; returns when
    // drive ran.
    void WithColourPicker(const std::wstring& swatch,
                          const std::function<void(CPaintManagerUI&)>& drive) {
        bool driven = false;
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> again = step;
        *step = [&, again] {
            CPaintManagerUI* picker = nullptr;
            for (auto* pm : CPaintManagerUI::GetPaintManagers())
                if (pm->GetPaintWindow() == FindWindow(L"PopColorWnd", nullptr)) picker = pm;
            if (!picker) {
                if (auto next = again.lock()) m_wnd->RunAfter(20, [next] { (*next)(); });
                return;
            }
            uitest::ProcessEvents(10);
            drive(*picker);
            driven = true;
        };
        m_wnd->RunAfter(20, [step] { (*step)(); });
        ASSERT_TRUE(uitest::Click(Pm(), swatch.c_str()));
        ASSERT_TRUE(uitest::WaitUntil([&] { return driven; }, kWaitMs));
    }
    void Settle() {
        // The busy flag alone is not enough: the link display clears it while a worker runs,
        // and the page is free while the mouse link's thread asks the mouse.
        ASSERT_TRUE(uitest::WaitUntil(
            [this] {
                return !Page().Busy() && !Page().ApplyRunning() &&
                       m_wnd->MouseLinkQueriesWaiting() == 0;
            },
            kWaitMs));
        Page().WaitForApply();
        uitest::ProcessEvents(20);
    }

    std::vector<Report> Sets() {
        std::vector<Report> out;
        for (const auto& e : m_sim->Log()) {
            if (e.direction != SimDirection::SetFeature || e.device != m_mouse->Name()) continue;
            const Bytes& r = e.bytes;
            if (r[3] & 0x80) continue;  // a read's request, not a write
            out.push_back({r[3], r[5], r[6] | r[7] << 8, Bytes(r.begin() + 9, r.begin() + 9 + r[8])});
        }
        return out;
    }
    std::vector<int> Commands() {
        std::vector<int> out;
        for (const Report& r : Sets()) out.push_back(r.command << 8 | r.sub);
        return out;
    }
    // What one single setting sends: its command, then the profile's new stamp, each repeated.
    std::vector<int> SingleSetting(std::vector<int> commands) {
        std::vector<int> out;
        for (int c : commands)
            for (int i = 0; i < m_repeat; ++i) out.push_back(c);
        for (int i = 0; i < m_repeat; ++i) out.push_back(0x0201);
        return out;
    }
    void Notify(CControlUI* c, const wchar_t* type) {
        ASSERT_NE(c, nullptr);
        Pm().SendNotify(c, type);
        uitest::ProcessEvents(10);
    }
    std::uint16_t StoredStamp(int p) { return Page().Model().ProfileStamps[p]; }
    // Every feature report that reached the mouse, reads' requests included.
    std::vector<Bytes> MouseFeatureReports() {
        std::vector<Bytes> out;
        for (const auto& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == m_mouse->Name())
                out.push_back(e.bytes);
        return out;
    }
    std::vector<Bytes> Payloads(int command) {
        std::vector<Bytes> out;
        for (const Report& r : Sets())
            if ((r.command << 8 | r.sub) == command) out.push_back(r.payload);
        return out;
    }
    // One push of the whole profile: made current first, each part once (repeated as every
    // command is), then the new stamp.
    // The held apply (a report rate) went first, then what was asked meanwhile: after, or the
    // whole profile when after is empty.
    void ExpectRateApplyThen(const std::vector<int>& after) {
        const std::vector<int> sent = Commands();
        const std::vector<int> apply = SingleSetting({0x0300});
        ASSERT_GE(sent.size(), apply.size());
        EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + apply.size()), apply);
        const std::vector<int> rest(sent.begin() + apply.size(), sent.end());
        if (after.empty())
            ExpectWholeProfile(rest);
        else
            EXPECT_EQ(rest, after);
    }
    void ExpectWholeProfile(const std::vector<int>& sent) {
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), 0x0202);
        EXPECT_EQ(sent.back(), 0x0201);
        const auto count = [&](int c) { return std::count(sent.begin(), sent.end(), c); };
        for (int c : {0x0202, 0x0300, 0x0600, 0x0700, 0x0203, 0x0205, 0x0206})
            EXPECT_EQ(count(c), m_repeat) << "command " << c;
        EXPECT_EQ(count(0x0900), 2 * m_repeat);  // the lighting header and record
        EXPECT_EQ(count(0x0201), 2 * m_repeat);  // within the push and the new one after it
    }

    // Starts an apply by choosing a report rate on the page (the option the profile does not
    // hold yet), holds it after its first report to the mouse, runs change while it is held,
    // waits until taken() says the page has the change, then lets the apply end and waits
    // until the page is idle. Returns the report rate option the apply sent.
    int DuringAnApply(const std::function<void()>& change, const std::function<bool()>& taken) {
        EXPECT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
        uitest::ProcessEvents(10);
        const int option = Page().Model().Profile(Page().CurrentProfile()).rateusbvalue == 1 ? 2 : 1;
        ApplyHold hold(*m_sim, m_mouse->Name());
        m_sim->ClearLog();
        const std::wstring rate = L"opt_MouseAdv_Rate" + std::to_wstring(option);
        EXPECT_TRUE(uitest::Click(Pm(), rate.c_str()));
        EXPECT_TRUE(hold.WaitUntilHeld(kWaitMs));
        EXPECT_TRUE(Page().ApplyRunning());
        change();
        EXPECT_TRUE(uitest::WaitUntil(taken, kWaitMs));
        EXPECT_TRUE(hold.Held()) << "the apply was still held when the change was made";
        hold.Release();
        Settle();
        return option;
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    FakeDialogs m_dialogs;
    int m_repeat = 1;
    int m_applyBase = 0;
};

}  // namespace

// Each kind of change made on the page's controls sends its own command and then the
// profile's new stamp, which the mouse then holds; the change shows in the mouse's memory.
TEST_F(MousePageTest, EveryChangeKindReachesTheMouse) {
    const int p = Page().CurrentProfile();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<int> commands;
        std::function<void(const SimDeviceState&)> check;
    };
    const Case cases[] = {
        {"report rate",
         [&] { ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi")); uitest::ProcessEvents(10);
               ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseAdv_Rate1")); },
         {0x0300},
         [](const SimDeviceState& s) { EXPECT_EQ(s.rateCode, 4); }},
        {"current DPI stage",
         [&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_MouseAdv_SelDPI3")); },
         {0x0600},
         [](const SimDeviceState& s) { EXPECT_EQ(s.dpiCurrent, 4); }},
        {"DPI slider",
         [&] {
             auto* slider = Control<CSliderUI>(L"btn_MouseAdv_DpiSlider");
             ASSERT_NE(slider, nullptr);
             slider->SetValue(20);
             Notify(slider, DUI_MSGTYPE_VALUECHANGED);
         },
         {0x0600},
         [&](const SimDeviceState& s) {
             EXPECT_EQ(Page().Model().Profile(p).stages[3].gear, 20);
             EXPECT_EQ(s.dpiValues[3], Page().Model().GearTable.firstValues.at(20));
         }},
        {"stage switched on",
         [&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_MouseAdv_PDIEn7")); },
         {0x0600},
         [](const SimDeviceState& s) { EXPECT_TRUE(s.dpiMask & 0x80); }},
        {"stage colour",
         [&] {
             Page().BeginColourEdit(L"btn_MouseAdv_Color2");
             ::SendMessage(m_wnd->GetHWND(), MSG_POPCOLOR_OK, 1, 0xFF112233);
         },
         {0x0700},
         [](const SimDeviceState& s) {
             // green, red, blue on the wire
             EXPECT_EQ(Bytes(s.colourTable + 6, s.colourTable + 9), (Bytes{0x22, 0x11, 0x33}));
         }},
        {"lighting mode",
         [&] {
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode1"));
         },
         {0x0900, 0x0900},
         [&](const SimDeviceState& s) {
             EXPECT_EQ(Page().Model().SelectedLedMode(p), 1);
             EXPECT_EQ(s.lighting[0], 0x82);
         }},
        {"brightness",
         [&] {
             auto* slider = Control<CSliderUI>(L"slider_MouseLed_BrightVal");
             ASSERT_NE(slider, nullptr);
             slider->SetValue(4);
             Notify(slider, DUI_MSGTYPE_VALUECHANGED);
         },
         {0x0900, 0x0900},
         [&](const SimDeviceState&) {
             EXPECT_EQ(Page().Model().LedMode(p, 1).brightnessvalue, 4);
         }},
        {"button function",
         [&] {
             programfolder::ChooseMouseButtonFunction(Pm(), L"btn_MouseKey_Click3",
                                                      L"opt_MouseKey_Media", L"ItemValue32_VolUp");
         },
         {0x0400},
         [&](const SimDeviceState& s) {
             EXPECT_EQ(Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click3").Code, 32);
             EXPECT_EQ(Pm().FindControl(L"btn_MouseKey_Click3")->GetText(), L"Volume up");
             ASSERT_FALSE(s.keyBanks.empty());
             EXPECT_EQ(Bytes(s.keyBanks[0].begin() + 12, s.keyBanks[0].begin() + 15),
                       (Bytes{0x04, 0xE9, 0x00}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim->ClearLog();
        c.change();
        Settle();
        EXPECT_EQ(Commands(), SingleSetting(c.commands));
        const SimDeviceState s = m_mouse->State();
        c.check(s);
        EXPECT_EQ(s.stamps[p], StoredStamp(p)) << "the mouse holds the profile's new stamp";
    }
}

// The fire value goes out as the macro of every button holding the fire function.
TEST_F(MousePageTest, FireValueSendsEachFireButton) {
    const int p = Page().CurrentProfile();
    Page().EditModel([p](CMouseConfig& m) {
        m.KeyMaps[p].at(L"btn_MouseKey_Click3").Code = kMouseCodeFire;
        m.KeyMaps[p].at(L"btn_MouseKey_Click4").Code = kMouseCodeFire;
    });
    auto* slider = Control<CSliderUI>(L"btn_MouseAdv_FireCtrl");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(40);
    Notify(slider, DUI_MSGTYPE_VALUECHANGED);
    Settle();
    EXPECT_EQ(Page().Model().Profile(p).firevalue, 40);
    int keyWrites = 0;
    for (int c : Commands()) keyWrites += c == 0x0400;
    EXPECT_EQ(keyWrites, 2 * m_repeat);
    EXPECT_EQ(Page().ApplyRequest().fireChanged, 0);
    EXPECT_EQ(Page().CommandBuilder().FireFlag, 0);
}

// A profile chosen on the page is made current on the mouse and pushed whole (its stamp on
// the mouse differs); afterwards the mouse holds the page's stamp for it.
TEST_F(MousePageTest, ProfileSwitchPushesTheWholeProfile) {
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 1));
    Settle();
    EXPECT_EQ(Page().CurrentProfile(), 1);
    EXPECT_FALSE(Page().ProfileSwitchPending());
    const std::vector<int> sent = Commands();
    ASSERT_FALSE(sent.empty());
    // the whole profile: buttons, DPI table and colours, rate and lighting, then the stamp
    for (int command : {0x0400, 0x0600, 0x0700, 0x0300, 0x0900})
        EXPECT_NE(std::find(sent.begin(), sent.end(), command), sent.end()) << command;
    EXPECT_EQ(sent.back(), 0x0201);
    EXPECT_EQ(m_mouse->State().stamps[1], StoredStamp(1));
    // Rendered by the UI thread: the selector shows the profile.
    EXPECT_EQ(Control<CComboUI>(L"btn_Mouse_SelProfile")->GetCurSel(), 1);
}

// A full apply on a mouse that already holds the profile (equal stamps) sends nothing.
TEST_F(MousePageTest, EqualStampsSendNothing) {
    const int p = Page().CurrentProfile();
    m_mouse->ModifyState([&](SimDeviceState& s) {
        s.slot = static_cast<std::uint8_t>(p);
        for (int i = 0; i < 4; ++i) s.stamps[i] = StoredStamp(i);
    });
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    Settle();
    EXPECT_EQ(ApplyStarts(), 1);
    EXPECT_TRUE(Sets().empty()) << Sets().size() << " reports, first " << Sets()[0];
    EXPECT_EQ(m_mouse->State().stamps[p], StoredStamp(p));
}

// A push the mouse refuses leaves the page idle and usable; the next full apply finds the
// stamps still apart and pushes again.
TEST_F(MousePageTest, FailedPushLeavesThePageUsable) {
    const int p = Page().CurrentProfile();
    m_mouse->FailSets(-1);
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    Settle();
    EXPECT_FALSE(Page().Busy());
    EXPECT_TRUE(Page().LinkTimerArmed());
    EXPECT_NE(m_mouse->State().stamps[p], StoredStamp(p));
    m_mouse->FailSets(0);
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    Settle();
    EXPECT_FALSE(Sets().empty());
    EXPECT_EQ(m_mouse->State().stamps[p], StoredStamp(p));
}

// A request the shell drops (no mouse linked) takes its flags with it: the next change is
// sent as itself, not as a fire or profile push, and later requests are not blocked.
TEST_F(MousePageTest, DroppedRequestsClearTheirFlags) {
    m_wnd->DeviceLinked = 0;
    m_wnd->MouseLinked = 0;
    auto* fire = Control<CSliderUI>(L"btn_MouseAdv_FireCtrl");
    ASSERT_NE(fire, nullptr);
    fire->SetValue(30);
    Notify(fire, DUI_MSGTYPE_VALUECHANGED);
    EXPECT_EQ(Page().ApplyRequest().fireChanged, 0);
    EXPECT_EQ(Page().CommandBuilder().FireFlag, 0);
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 2));
    uitest::ProcessEvents(10);
    EXPECT_FALSE(Page().ProfileSwitchPending());
    EXPECT_EQ(ApplyStarts(), 0);
    EXPECT_TRUE(Sets().empty());

    m_wnd->DeviceLinked = 1;
    m_wnd->MouseLinked = 1;
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseAdv_Rate2"));
    Settle();
    EXPECT_EQ(Commands(), SingleSetting({0x0300}));
}

// While the worker runs, an edit on the page goes into the model at once (the worker has its
// own copy) and waits for the run to end: then it goes to the mouse, after the run's reports.
TEST_F(MousePageTest, EditsWaitForTheWorker) {
    const int p = Page().CurrentProfile();
    const int fire = Page().Model().Profile(p).firevalue;
    Page().EditModel(
        [p](CMouseConfig& m) { m.KeyMaps[p].at(L"btn_MouseKey_Click3").Code = kMouseCodeFire; });
    auto* slider = Control<CSliderUI>(L"btn_MouseAdv_FireCtrl");
    ASSERT_NE(slider, nullptr);
    DuringAnApply(
        [&] {
            ASSERT_TRUE(Page().Busy());
            slider->SetValue(fire + 25);
            Pm().SendNotify(slider, DUI_MSGTYPE_VALUECHANGED);
            EXPECT_EQ(Page().Model().Profile(p).firevalue, fire + 25);
        },
        [] { return true; });
    EXPECT_EQ(Page().Model().Profile(p).firevalue, fire + 25);
    EXPECT_EQ(slider->GetValue(), fire + 25);
    EXPECT_EQ(ApplyStarts(), 2);
    // The report rate and its stamp, then the fire button with its macro and the new stamp.
    const std::vector<int> sent = Commands();
    const std::vector<int> rate = SingleSetting({0x0300});
    ASSERT_GT(sent.size(), rate.size());
    EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + rate.size()), rate);
    const std::vector<int> after(sent.begin() + rate.size(), sent.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), 0x0400), m_repeat);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0x0201), m_repeat);
    EXPECT_EQ(after.back(), 0x0201);
    EXPECT_EQ(m_mouse->State().stamps[p], StoredStamp(p));
}

// Every kind of change made while an apply runs, on the page or by the mouse, reaches the
// mouse once the apply has ended, after all of the apply's reports, and once.
TEST_F(MousePageTest, EveryChangeMadeDuringAnApplyFollowsIt) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<void()> change;
        std::function<bool()> taken;
        // Sent after the apply; empty: the whole profile.
        std::vector<int> after;
        std::function<void(const SimDeviceState&)> check;
    };
    int stage = 0;
    int other = 0;
    const auto always = [] { return true; };
    const Case cases[] = {
        {"DPI stage",
         [&] { stage = Page().Model().Profile(Page().CurrentProfile()).cruseldpi == 3 ? 2 : 3; },
         [&] {
             const std::wstring name = L"chk_MouseAdv_SelDPI" + std::to_wstring(stage);
             ASSERT_TRUE(uitest::Click(Pm(), name.c_str()));
         },
         always, SingleSetting({0x0600}),
         [&](const SimDeviceState& s) { EXPECT_EQ(s.dpiCurrent, stage + 1); }},
        {"report rate", [] {}, [&] { ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseAdv_Rate3")); },
         always, SingleSetting({0x0300}),
         [&](const SimDeviceState& s) {
             EXPECT_EQ(s.rateCode, ReportRateCodeFromIndex(3));
             EXPECT_EQ(Payloads(0x0300).back(), Bytes{std::uint8_t(ReportRateCodeFromIndex(3))});
         }},
        {"button", [] {},
         [&] {
             programfolder::ChooseMouseButtonFunction(Pm(), L"btn_MouseKey_Click3",
                                                      L"opt_MouseKey_Media", L"ItemValue32_VolUp");
         },
         always, SingleSetting({0x0400}),
         [&](const SimDeviceState& s) {
             ASSERT_FALSE(s.keyBanks.empty());
             EXPECT_EQ(Bytes(s.keyBanks[0].begin() + 12, s.keyBanks[0].begin() + 15),
                       (Bytes{0x04, 0xE9, 0x00}));
         }},
        {"lighting", [] {},
         [&] {
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode1"));
         },
         always, SingleSetting({0x0900, 0x0900}),
         [&](const SimDeviceState& s) { EXPECT_EQ(s.lighting[0], 0x82); }},
        {"profile chosen on the page",
         [&] {
             // The mouse holds that profile already: the switch makes it current, nothing more.
             other = (Page().CurrentProfile() + 1) % kMouseProfiles;
             m_mouse->ModifyState([&](SimDeviceState& s) { s.stamps[other] = StoredStamp(other); });
         },
         [&] { ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", other)); },
         [&] { return Page().CurrentProfile() == other; }, std::vector<int>(m_repeat, 0x0202),
         [&](const SimDeviceState& s) {
             EXPECT_EQ(s.slot, other);
             EXPECT_FALSE(Page().ProfileSwitchPending());
         }},
        {"profile the mouse reports",
         [&] {
             // Button 3 switches profiles; the mouse holds an older state of the new profile.
             other = (Page().CurrentProfile() + 1) % kMouseProfiles;
             const int current = Page().CurrentProfile();
             Page().EditModel([current](CMouseConfig& m) {
                 m.KeyMaps[current].at(L"btn_MouseKey_Click3").Code = 22;
             });
             m_mouse->ModifyState([&](SimDeviceState& s) {
                 s.stamps[other] = static_cast<std::uint16_t>(StoredStamp(other) + 1);
             });
         },
         [&] {
             m_mouse->SendMouseReport(1u << 3, static_cast<std::uint8_t>(other), 0, 0, 0);
             m_mouse->SendMouseReport(0, static_cast<std::uint8_t>(other), 0, 0, 0);
         },
         [&] { return Page().CurrentProfile() == other; },
         {},
         [&](const SimDeviceState& s) { EXPECT_EQ(s.slot, other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        const int option = DuringAnApply(c.change, c.taken);
        ExpectRateApplyThen(c.after);
        EXPECT_EQ(Payloads(0x0300).front(), Bytes{std::uint8_t(ReportRateCodeFromIndex(option))});
        const SimDeviceState s = m_mouse->State();
        c.check(s);
        const int p = Page().CurrentProfile();
        EXPECT_EQ(s.stamps[p], StoredStamp(p)) << "the mouse holds the profile's stamp";
    }
}

// Changes waiting for an apply to end are merged: the same setting twice goes once, with its
// latest value; settings of two kinds both go, in the order they were made; a full apply
// asked for meanwhile covers a setting of its profile, which it pushes whole.
TEST_F(MousePageTest, ChangesWaitingForAnApplyAreMerged) {
    const auto clickStage = [&](int stage) {
        const std::wstring name = L"chk_MouseAdv_SelDPI" + std::to_wstring(stage);
        ASSERT_TRUE(uitest::Click(Pm(), name.c_str()));
    };
    const struct {
        const char* what;
        std::function<void()> changes;
        std::vector<int> after;  // empty: the whole profile
        int stage;
    } cases[] = {
        {"one stage, then another",
         [&] {
             clickStage(3);
             clickStage(2);
         },
         SingleSetting({0x0600}), 2},
        {"a stage and the lighting",
         [&] {
             clickStage(3);
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode1"));
         },
         [&] {
             std::vector<int> both = SingleSetting({0x0600});
             const std::vector<int> light = SingleSetting({0x0900, 0x0900});
             both.insert(both.end(), light.begin(), light.end());
             return both;
         }(),
         3},
        {"a stage, then a full apply",
         [&] {
             clickStage(2);
             ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, Page().CurrentProfile());
         },
         {},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the first stage and mode, sent before its apply.
        ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
        uitest::ProcessEvents(10);
        ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode0"));
        ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
        uitest::ProcessEvents(10);
        clickStage(0);
        Settle();
        DuringAnApply(c.changes, [] { return true; });
        ExpectRateApplyThen(c.after);
        const SimDeviceState s = m_mouse->State();
        EXPECT_EQ(s.dpiCurrent, c.stage + 1);
        const int p = Page().CurrentProfile();
        EXPECT_EQ(s.stamps[p], StoredStamp(p));
    }
}

// The busy flag is the UI thread's: a run holds it from its start until the run's end has been
// handled there, however long after the worker thread is done, and whatever the page did
// meanwhile that once lent itself the flag (the mouse's reports, a reload). Then it is free:
// later changes go out and the link display asks the mouse again.
TEST_F(MousePageTest, BusyFlagEndsWithTheApplyOnTheUiThread) {
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
    uitest::ProcessEvents(10);
    const int p = Page().CurrentProfile();
    const int option = Page().Model().Profile(p).rateusbvalue == 1 ? 2 : 1;
    ApplyHold hold(*m_sim, m_mouse->Name());
    m_sim->ClearLog();
    ASSERT_TRUE(uitest::Click(Pm(), (L"opt_MouseAdv_Rate" + std::to_wstring(option)).c_str()));
    ASSERT_TRUE(hold.WaitUntilHeld(kWaitMs));
    // This thread handles no event from here on: the worker sends everything, and ends.
    hold.Release();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Commands() != SingleSetting({0x0300}) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ(Commands(), SingleSetting({0x0300}));
    Page().WaitForApply();
    EXPECT_TRUE(Page().Busy());
    EXPECT_TRUE(Page().ApplyRunning());

    const HWND w = m_wnd->GetHWND();
    const LPARAM mouse = m_wnd->MouseIndex;
    m_sim->ClearLog();
    ::SendMessage(w, MSG_DEVICE_DPI_STAGE, 3, mouse);
    EXPECT_EQ(Page().Model().Profile(p).cruseldpi, 2);
    EXPECT_TRUE(Page().Busy());
    ::SendMessage(w, MSG_DEVICE_CONFIG, 1, 1);
    EXPECT_TRUE(Page().Busy());
    ::SendMessage(w, MSG_MOUSE_LINK, 0, 1);
    EXPECT_TRUE(Page().Busy());
    EXPECT_TRUE(MouseFeatureReports().empty()) << "nothing asks the mouse before the apply is done";

    // The run's end, on this thread.
    ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
    EXPECT_FALSE(Page().Busy());
    Settle();
    m_sim->ClearLog();
    ::SendMessage(w, MSG_MOUSE_LINK, 0, 1);
    EXPECT_FALSE(Page().Busy()) << "the mouse link's own thread asks";
    Settle();
    const auto asked = MouseFeatureReports();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const Bytes& r) {
        return r[3] == 0x81;
    })) << "the link display asks the mouse for its status";
    Settle();
    // The reload took the file's rate: another one is a change.
    const int next = Page().Model().Profile(p).rateusbvalue == 3 ? 0 : 3;
    m_sim->ClearLog();
    ASSERT_TRUE(uitest::Click(Pm(), (L"opt_MouseAdv_Rate" + std::to_wstring(next)).c_str()));
    Settle();
    EXPECT_EQ(Commands(), SingleSetting({0x0300}));
    EXPECT_EQ(m_mouse->State().rateCode, ReportRateCodeFromIndex(next));
}

// The settings window's feature values land in the mouse model and become mouse change
// requests of their kind for the current profile; the power-down time, which the mouse does
// not take, asks for none. While a profile chosen on the page waits to be made the mouse's,
// they change nothing and ask for nothing.
TEST_F(MousePageTest, SettingsWindowValuesBecomeRequestsOfTheCurrentProfile) {
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 2));
    Settle();
    ASSERT_EQ(Page().CurrentProfile(), 2);
    const HWND w = m_wnd->GetHWND();
    const struct {
        UINT msg;
        int kind;  // 0: no request
        int CMouseConfig::*value;
    } cases[] = {{MSG_POWER_SAVING, 9, &CMouseConfig::SavePowerSelect},
                 {MSG_SLEEP_TIME, 2, &CMouseConfig::SleepTime},
                 {MSG_STRAIGHT_RIPPLE, 2, &CMouseConfig::StraightLineCorrectEn},
                 {MSG_LIFT_OFF, 2, &CMouseConfig::LODHeight},
                 {MSG_MOUSE_POWER_DOWN, 0, &CMouseConfig::PDTime}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // Each request starts the mouse's apply worker; the next waits until it has ended.
        Settle();
        const int before = ApplyStarts();
        const int kindBefore = Page().PendingKind();
        ::SendMessage(w, c.msg, 1, 0);
        EXPECT_EQ(Page().Model().*c.value, 1);
        EXPECT_EQ(Page().PendingKind(), c.kind ? c.kind : kindBefore);
        EXPECT_EQ(Page().PendingProfile(), 2);
        EXPECT_EQ(ApplyStarts(), before + (c.kind ? 1 : 0));
    }
    DuringAnApply(
        [&] {
            ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 1));
            ASSERT_TRUE(Page().ProfileSwitchPending());
            const int before = ApplyStarts();
            // (Each apply's save took the settings file's values meanwhile.)
            for (const auto& c : cases) {
                SCOPED_TRACE(c.msg);
                const int held = Page().Model().*c.value;
                ::SendMessage(w, c.msg, held + 1, 0);
                EXPECT_EQ(Page().Model().*c.value, held);
                EXPECT_EQ(Page().PendingKind(), 0x82);
            }
            EXPECT_EQ(ApplyStarts(), before);
        },
        [] { return true; });
}

// The program may exit and the window may go while a mouse apply runs: the mouse's worker
// ends with the device threads, before anything it uses goes (AddressSanitizer watches: the
// run pushes a button bound to a macro of the library after the window began to go), and
// nothing it handed to the UI thread runs afterwards.
TEST_F(MousePageTest, ProgramExitsOrWindowGoesWhileAnApplyRuns) {
    for (const bool exit : {true, false}) {
        SCOPED_TRACE(exit ? "the program exits" : "the window is destroyed");
        if (!m_wnd) OpenMain();
        auto& groups = m_wnd->MacroLibrary.groups;
        groups.resize(1);
        groups[0].GrpGuid = L"G-0";
        groups[0].MacroInfo.resize(1);
        groups[0].MacroInfo[0].MacroGuid = L"M-0";
        groups[0].MacroInfo[0].macData.num = 2;
        const int other = (Page().CurrentProfile() + 1) % kMouseProfiles;
        Page().EditModel([other](CMouseConfig& m) {
            MouseKeyRecord& rec = m.KeyMaps[other].at(L"btn_MouseKey_Click4");
            rec.Code = kMouseCodeMacro;
            rec.GrpGuid = L"G-0";
            rec.MacGuid = L"M-0";
        });
        // The mouse holds an older state of the profile: choosing it pushes it whole.
        m_mouse->ModifyState([&](SimDeviceState& s) {
            s.stamps[other] = static_cast<std::uint16_t>(StoredStamp(other) + 1);
        });
        ApplyHold hold(*m_sim, m_mouse->Name());
        CDeviceThreads* threads = m_wnd->DeviceThreads();
        ASSERT_NE(threads, nullptr);
        // Held until the window begins to stop its threads.
        hold.ReleaseWhen([threads] { return threads->Stopping(); });
        m_sim->ClearLog();
        ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", other));
        ASSERT_TRUE(hold.WaitUntilHeld(kWaitMs));

        if (exit) {
            m_wnd->ExitApplication();
            // The worker has ended: the whole profile went out, the macro's button with it.
            ExpectWholeProfile(Commands());
        }
        const HWND hwnd = m_wnd->GetHWND();
        DestroyWindow(hwnd);
        EXPECT_TRUE(uitest::WaitUntil([&] { return !IsWindow(hwnd); }, kWaitMs));
        m_wnd = nullptr;
        uitest::ProcessEvents(50);
        if (exit) programfolder::ForgetQuit();
        EXPECT_FALSE(hold.Held());
        ExpectWholeProfile(Commands());
    }
}

// An export of this mouse imports again; a file of another mouse is refused and changes
// nothing: no reload, no apply, no report.
TEST_F(MousePageTest, ImportOfAnotherMouseIsRefused) {
    const std::string config = DuiToUtf8(Page().ConfigPath());
    const auto before = ReadFileBytes(config);
    ASSERT_TRUE(before);
    const std::string exported = m_dir.path() + "/mine.Mouse.Config";
    m_dialogs.save = Utf8ToDui(exported);
    // Export as the user reaches it: the More button, then the menu's item.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mouse_More"));
    uitest::ProcessEvents(20);
    ASSERT_NE(Page().MoreMenu(), nullptr);
    ASSERT_TRUE(uitest::Click(Page().MoreMenu()->m_pm, L"Export"));
    uitest::ProcessEvents(20);
    ASSERT_TRUE(std::filesystem::exists(exported));
    const wchar_t* item = L"Import";

    auto doc = nlohmann::json::parse(*ReadFileBytes(exported));
    doc["MouseName"] = {79, 116, 104, 101, 114};  // "Other"
    const std::string other = m_dir.path() + "/other.Mouse.Config";
    std::ofstream(other) << doc.dump(4);
    m_dialogs.open = Utf8ToDui(other);
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(item), 0);
    Settle();
    EXPECT_EQ(ReadFileBytes(config), before);
    EXPECT_EQ(ApplyStarts(), 0);
    EXPECT_TRUE(Sets().empty());
    if (CMsgWnd* msg = m_wnd->CurrentMessageWindow()) (void)msg;

    // The mouse's own file is taken: reloaded, new stamps, and a full push.
    m_dialogs.open = Utf8ToDui(exported);
    ::SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(item), 0);
    Settle();
    EXPECT_EQ(ApplyStarts(), 1);
    EXPECT_FALSE(Sets().empty());
    EXPECT_EQ(m_mouse->State().stamps[Page().CurrentProfile()], StoredStamp(Page().CurrentProfile()));
}

// The assignment panel set back on a macro button shows that button's own macro.
TEST_F(MousePageTest, MacroButtonShowsItsOwnMacro) {
    auto& groups = m_wnd->MacroLibrary.groups;
    for (int g = groups.size(); g < 2; ++g) groups.push_back(MacroGroupRecord{});
    groups[1].GrpGuid = L"G-1";
    groups[1].GrpName = L"Second";
    groups[1].MacroInfo.resize(3);
    for (int m = 0; m < 3; ++m) {
        groups[1].MacroInfo[m].MacroGuid = CDuiString((L"M-" + std::to_wstring(m)).c_str());
        groups[1].MacroInfo[m].MacroName = CDuiString((L"Macro " + std::to_wstring(m)).c_str());
    }
    const int p = Page().CurrentProfile();
    Page().EditModel([p](CMouseConfig& m) {
        MouseKeyRecord& rec = m.KeyMaps[p].at(L"btn_MouseKey_Click4");
        rec.Code = kMouseCodeMacro;
        rec.GrpGuid = L"G-1";
        rec.MacGuid = L"M-2";
    });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Click4"));
    uitest::ProcessEvents(10);
    Page().KeyPanel().SelectFunctionItem(kMouseCodeMacro);
    EXPECT_EQ(Control<CListUI>(L"macrogrp_list_layout")->GetCurSel(), 1);
    EXPECT_EQ(Control<CListUI>(L"macro_list_layout")->GetCurSel(), 2);
    EXPECT_EQ(Pm().FindControl(L"btn_MouseKey_MacroVal")->GetText(), L"Macro 2");
}

// A stage change made on the mouse shows the indicator at the bottom right of the work area
// when the settings ask for it; a second change within its time only changes the texts.
TEST_F(MousePageTest, DpiIndicatorShowsTheStageAtTheCorner) {
    const std::string settings = DuiToUtf8(Page().SettingsFile());
    IniWriteInt(settings, "Set", "DpiPopEn", 0);
    Page().ShowDpiIndicator(2);
    EXPECT_EQ(Page().DpiIndicator(), nullptr);

    IniWriteInt(settings, "Set", "DpiPopEn", 1);
    Page().ShowDpiIndicator(2);
    CDpiPopWnd* pop = Page().DpiIndicator();
    ASSERT_NE(pop, nullptr);
    auto text = [pop](const wchar_t* name) { return pop->Manager().FindControl(name)->GetText(); };
    EXPECT_TRUE(::IsWindowVisible(pop->GetHWND()));
    EXPECT_EQ(text(L"dpilevel"), L"3");
    const int gear = Page().Model().Profile(Page().CurrentProfile()).stages[2].gear;
    EXPECT_EQ(text(L"dpivalue"), Page().DpiGearText(gear));
    EXPECT_EQ(text(L"dev_name"), Page().DeviceName());
    ASSERT_TRUE(uitest::WaitUntil([pop] { return pop->IsShowing(); }, kWaitMs));
    uitest::ProcessEvents(400);  // the entry slide ends
    const RECT work = ::GetWorkArea();
    const RECT placed = pop->GetWindowRect();
    EXPECT_EQ(placed.right, work.right);
    EXPECT_EQ(placed.bottom, work.bottom);

    Page().ShowDpiIndicator(4);
    EXPECT_EQ(text(L"dpilevel"), L"5");
    const RECT again = pop->GetWindowRect();
    EXPECT_EQ(again.left, placed.left);
    EXPECT_EQ(again.top, placed.top);
    // its own timer hides it
    ::SendMessage(pop->GetHWND(), WM_TIMER, CDpiPopWnd::kHideTimer, 0);
    EXPECT_FALSE(::IsWindowVisible(pop->GetHWND()));
    EXPECT_FALSE(pop->IsShowing());
}

// The mouse's DPI button, pressed on the mouse: its report becomes message 2031, the page takes
// the stage and, as the settings ask, the indicator appears at the work area's corner with its
// entry effect and goes by itself after its time; with DpiPopEn 0 nothing appears.
TEST_F(MousePageTest, DpiButtonOnTheMouseShowsTheIndicatorForItsTime) {
    const std::string settings = DuiToUtf8(Page().SettingsFile());
    const UINT savedHideMs = CDpiPopWnd::HideMs;
    CDpiPopWnd::HideMs = 400;
    const int p = Page().CurrentProfile();
    // Button 3 steps through the DPI stages.
    Page().EditModel([p](CMouseConfig& m) { m.KeyMaps[p][L"btn_MouseKey_Click3"].Code = 6; });
    auto pressDpiButton = [&](int stage) {
        m_mouse->SendMouseReport(1u << 3, static_cast<std::uint8_t>(p), 0,
                                 static_cast<std::uint8_t>(stage), 0);
        m_mouse->SendMouseReport(0, static_cast<std::uint8_t>(p), 0,
                                 static_cast<std::uint8_t>(stage), 0);
    };
    struct Case {
        int dpiPopEn;
        int stage;  // as the mouse reports it, counted from 1
    };
    for (const Case c : {Case{0, 4}, Case{1, 3}}) {
        SCOPED_TRACE(c.dpiPopEn);
        IniWriteInt(settings, "Set", "DpiPopEn", c.dpiPopEn);
        const auto pressedAt = std::chrono::steady_clock::now();
        pressDpiButton(c.stage);
        ASSERT_TRUE(uitest::WaitUntil(
            [&] { return Page().Model().Profile(p).cruseldpi == c.stage - 1; }, kWaitMs));
        uitest::ProcessEvents(20);
        CDpiPopWnd* pop = Page().DpiIndicator();
        if (!c.dpiPopEn) {
            EXPECT_TRUE(pop == nullptr || !pop->IsShowing());
            continue;
        }
        ASSERT_NE(pop, nullptr);
        EXPECT_TRUE(pop->IsShowing());
        EXPECT_TRUE(::IsWindowVisible(pop->GetHWND()));
        auto text = [pop](const wchar_t* name) { return pop->Manager().FindControl(name)->GetText(); };
        EXPECT_EQ(text(L"dpilevel"), L"3");
        EXPECT_EQ(text(L"dpivalue"), Page().DpiGearText(Page().Model().Profile(p).stages[2].gear));
        EXPECT_EQ(text(L"dev_name"), Page().DeviceName());
        EXPECT_EQ(text(L"curmode"), m_wnd->WindowText((L"MouseProfile" + std::to_wstring(p + 1)).c_str()));
        EXPECT_EQ(text(L"DPIText"), m_wnd->WindowText(L"DpiCurrentPosition"));
        // Placed at once in the corner of the screen's available area; the content rises in.
        const RECT work = ::GetWorkArea();
        const RECT placed = pop->GetWindowRect();
        EXPECT_EQ(placed.right, work.right);
        EXPECT_EQ(placed.bottom, work.bottom);
        CAnimationLayoutUI* effect = pop->EffectLayout();
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->IsPlaying());
        EXPECT_EQ(effect->FrameCount(), CAnimationLayoutUI::kFrames);
        // Gone after its time, not before.
        ASSERT_TRUE(uitest::WaitUntil([pop] { return !pop->IsShowing(); }, kWaitMs));
        EXPECT_GE(std::chrono::steady_clock::now() - pressedAt,
                  std::chrono::milliseconds(CDpiPopWnd::HideMs));
        EXPECT_FALSE(::IsWindowVisible(pop->GetHWND()));
        EXPECT_FALSE(effect->IsPlaying());
    }
    CDpiPopWnd::HideMs = savedHideMs;
}

// The indicator's slider spans the gears of the mouse's sensor chip: a link query that finds
// another chip (2053) and a load (2034) give it the new gear count.
TEST_F(MousePageTest, DpiIndicatorSliderFollowsTheGearCount) {
    IniWriteInt(DuiToUtf8(Page().SettingsFile()), "Set", "DpiPopEn", 1);
    ::PostMessage(m_wnd->GetHWND(), MSG_DEVICE_DPI_STAGE, 2,
                  static_cast<LPARAM>(m_wnd->MouseIndex));
    ASSERT_TRUE(uitest::WaitUntil([this] { return Page().DpiIndicator() != nullptr; }, kWaitMs));
    auto* slider =
        dynamic_cast<CSliderUI*>(Page().DpiIndicator()->Manager().FindControl(L"slider_dpi"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMaxValue(), Page().Model().DPI_GEAR_NUM);
    struct Case {
        int chip;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        int gears;  // of the chip's table in the device's feature file
    };
    for (const Case c : {Case{6, MSG_MOUSE_LINK, 0, 1, 160}, Case{7, MSG_DEVICE_CONFIG, 1, 1, 260},
                         Case{0, MSG_MOUSE_LINK, 0, 1, 120}}) {
        SCOPED_TRACE(c.msg);
        m_mouse->ModifyState([&](SimDeviceState& s) { s.chipIndex = static_cast<std::uint8_t>(c.chip); });
        ::SendMessage(m_wnd->GetHWND(), c.msg, c.wParam, c.lParam);
        Settle();
        EXPECT_EQ(Page().Model().DPI_GEAR_NUM, c.gears);
        EXPECT_EQ(slider->GetMaxValue(), c.gears);
    }
}

// The button-assignment panel applies a choice at once and has Close: a function picked in a
// list goes to the mouse once; neither Close nor the page's Apply sends it again; Close alone
// changes and sends nothing.
TEST_F(MousePageTest, AssignmentPanelChoiceGoesOnceAndCloseSendsNothing) {
    const int p = Page().CurrentProfile();
    const int before = Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click4").Code;
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Keys"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Click4"));
    uitest::ProcessEvents(10);
    EXPECT_TRUE(Pm().FindControl(L"ver_mousekeysel")->IsVisible());
    EXPECT_EQ(Pm().FindControl(L"btn_MouseKey_Apply"), nullptr);
    EXPECT_EQ(Pm().FindControl(L"btn_MouseKey_Cancel"), nullptr);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Close"));
    Settle();
    EXPECT_FALSE(Pm().FindControl(L"ver_mousekeysel")->IsVisible());
    EXPECT_TRUE(Pm().FindControl(L"ver_mousehid")->IsVisible());
    EXPECT_EQ(Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click4").Code, before);
    EXPECT_TRUE(MouseFeatureReports().empty());

    programfolder::ChooseMouseButtonFunction(Pm(), L"btn_MouseKey_Click4", L"opt_MouseKey_Media",
                                             L"ItemValue36_Mute");
    Settle();
    const std::vector<int> once = SingleSetting({0x0400});
    EXPECT_EQ(Commands(), once);
    const std::vector<Bytes> keyWrites = Payloads(0x0400);
    ASSERT_EQ(keyWrites.size(), static_cast<size_t>(m_repeat));
    EXPECT_EQ(Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click4").Code, 36);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Close"));
    Settle();
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mouse_Apply"));
    Settle();
    EXPECT_EQ(Commands(), once);
    EXPECT_EQ(Payloads(0x0400), keyWrites);
    EXPECT_EQ(Pm().FindControl(L"btn_MouseKey_Click4")->GetText(), L"Mute");
    EXPECT_EQ(Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click4").Code, 36);
}

// The desktop's own mouse settings, started without a shell; none where the desktop is not
// known or its program is missing.
TEST(MouseSettingsProgram, DesktopsAndTheirPrograms) {
    const auto onPath = [](const std::string& name) -> std::string {
        return name == "gnome-control-center" || name == "systemsettings5" ||
                       name == "xfce4-mouse-settings"
                   ? "/usr/bin/" + name
                   : std::string();
    };
    const struct {
        const char* desktop;
        const char* path;
        std::vector<std::string> args;
    } cases[] = {
        {"ubuntu:GNOME", "/usr/bin/gnome-control-center", {"mouse"}},
        {"KDE", "/usr/bin/systemsettings5", {"kcm_mouse"}},
        {"XFCE", "/usr/bin/xfce4-mouse-settings", {}},
        {"MATE", "", {}},
        {"", "", {}},
        {"; rm -rf ~", "", {}},
    };
    for (const auto& c : cases) {
        const MouseSettingsProgram p = FindMouseSettingsProgram(c.desktop, onPath);
        EXPECT_EQ(p.path, c.path) << c.desktop;
        EXPECT_EQ(p.args, c.args) << c.desktop;
    }
    // Programs start from an absolute path only, found in absolute PATH entries.
    EXPECT_FALSE(StartDetached("sh", {"-c", "true"}));
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", ".:bin:/bin:/usr/bin", 1);
    const std::string sh = FindProgramOnPath("sh");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(sh == "/bin/sh" || sh == "/usr/bin/sh") << sh;
    EXPECT_EQ(FindProgramOnPath("../sh"), "");
    // A relative path from the look-up is never taken.
    EXPECT_FALSE(
        FindMouseSettingsProgram("GNOME", [](const std::string&) { return std::string("bin/x"); })
            .Found());
}

// The colour picker of the lighting panel opens with the colour's own values in its fields;
// entering and leaving the fields changes nothing, and OK sends the colour as it was.
TEST_F(MousePageTest, TheColourPickerOpensWithTheColourAndOkKeepsIt) {
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode0"));
    Settle();
    const int p = Page().CurrentProfile();
    const auto& mode = Page().Model().LedMode(p, Page().Model().SelectedLedMode(p));
    int c = 0;
    while (c < 6 && !mode.colours[c].enabled) ++c;
    ASSERT_TRUE(mode.colours[c].enabled);
    const DWORD colour = mode.colours[c].colour;
    ASSERT_NE(colour & 0xFFFFFF, 0u) << "a black colour would not show the fault";
    const std::vector<std::uint8_t> before = m_mouse->State().lighting;
    const std::wstring swatch = L"btn_MouseLed_ColVal" + std::to_wstring(c);

    struct Field {
        const wchar_t* name;
        CDuiString shown;
    };
    std::vector<Field> fields;
    WithColourPicker(swatch, [&](CPaintManagerUI& picker) {
        for (const wchar_t* n : {L"colorHex", L"colorR", L"colorG", L"colorB"})
            fields.push_back({n, picker.FindControl(n)->GetText()});
        // Into each field and out of it again.
        for (const wchar_t* n : {L"colorR", L"colorG", L"colorB", L"colorHex", L"colorR"})
            EXPECT_TRUE(uitest::Click(picker, n));
        m_sim->ClearLog();
        EXPECT_TRUE(uitest::Click(picker, L"popok"));
    });
    Settle();

    wchar_t hex[8];
    std::swprintf(hex, 8, L"%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].shown, CDuiString(hex));
    EXPECT_EQ(fields[1].shown, CDuiString(std::to_wstring((colour >> 16) & 0xFF).c_str()));
    EXPECT_EQ(fields[2].shown, CDuiString(std::to_wstring((colour >> 8) & 0xFF).c_str()));
    EXPECT_EQ(fields[3].shown, CDuiString(std::to_wstring(colour & 0xFF).c_str()));
    EXPECT_EQ(Commands(), SingleSetting({0x0900, 0x0900}));
    EXPECT_EQ(Page().Model().LedMode(p, Page().Model().SelectedLedMode(p)).colours[c].colour & 0xFFFFFF,
              colour & 0xFFFFFF);
    EXPECT_EQ(m_mouse->State().lighting, before) << "the mouse's lighting is as it was";
    EXPECT_EQ(Pm().FindControl(swatch.c_str())->GetBkColor() & 0xFFFFFF, colour & 0xFFFFFF);
}

// The lighting preview shows the mode in the colour the user chose for it: Steady in red lights
// the preview red, with nothing of the animation's own colour left.
TEST_F(MousePageTest, TheLightingPreviewShowsTheChosenColour) {
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(Pm(), L"list_MouseLed_Mode0"));
    Settle();
    const int p = Page().CurrentProfile();
    const auto& mode = Page().Model().LedMode(p, Page().Model().SelectedLedMode(p));
    int c = 0;
    while (c < 6 && !mode.colours[c].enabled) ++c;
    ASSERT_TRUE(mode.colours[c].enabled);
    const std::wstring swatch = L"btn_MouseLed_ColVal" + std::to_wstring(c);

    WithColourPicker(swatch, [](CPaintManagerUI& picker) {
        EXPECT_TRUE(uitest::TypeText(picker, L"colorHex", L"FF0000"));
        EXPECT_TRUE(uitest::PressEnter(picker, L"colorHex"));
        EXPECT_TRUE(uitest::Click(picker, L"popok"));
    });
    Settle();
    ASSERT_EQ(mode.colours[c].colour & 0xFFFFFF, 0xFF0000u);

    CControlUI* preview = Pm().FindControl(L"gif_light");
    ASSERT_TRUE(preview && preview->IsVisible());
    bool red = false;
    bool otherHue = false;
    for (DWORD px : uitest::PixelsIn(m_wnd->GetHWND(), preview->GetPos())) {
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        if (hi < 40 || hi - lo < hi / 3) continue;  // grey: outlines, the mouse, the paper
        if (r == hi && g < r / 3 && b < r / 3)
            red = true;
        else
            otherHue = true;
    }
    EXPECT_TRUE(red) << "the preview shows the chosen red";
    EXPECT_FALSE(otherHue) << "the preview shows a colour the user did not choose";
}

// Every function of the Clicks tab reaches the mouse as its key record followed by a macro
// stream of left-button clicks in the device's own codes, into the button's slot.
TEST_F(MousePageTest, ClickFunctionsSendTheirClicks) {
    const Bytes click = {0xE8, 0x0A, 0xE8, 0x8A};
    const auto stream = [](std::uint16_t repeat, const Bytes& events) {
        Bytes s = {std::uint8_t(repeat & 0xFF), std::uint8_t(repeat >> 8),
                   std::uint8_t(events.size() & 0xFF), std::uint8_t(events.size() >> 8)};
        s.insert(s.end(), events.begin(), events.end());
        return s;
    };
    Bytes twice = click;
    twice.insert(twice.end(), click.begin(), click.end());
    const struct {
        const wchar_t* item;
        int code;
        Bytes stream;
    } cases[] = {
        {L"ItemValue100_Click", 100, stream(1, click)},
        {L"ItemValue103_ClickOnce", 103, stream(1, click)},
        {L"ItemValue104_ClickTwice", 104, stream(1, twice)},
        {L"ItemValue105_ClickBurst", 105, stream(3, click)},
    };
    const int p = Page().CurrentProfile();
    // Button 3 is the mouse's key 3: its record at 12, its macro in slot 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.item));
        // From another function, so that each choice is a change.
        Page().EditModel([p](CMouseConfig& m) { m.KeyMaps[p].at(L"btn_MouseKey_Click3").Code = 2; });
        m_sim->ClearLog();
        programfolder::ChooseMouseButtonFunction(Pm(), L"btn_MouseKey_Click3",
                                                 L"opt_MouseKey_ShortCut", c.item);
        Settle();
        EXPECT_EQ(Page().Model().KeyMaps[p].at(L"btn_MouseKey_Click3").Code, c.code);
        std::vector<Report> sent;
        for (const Report& r : Sets())
            if (r.command == 0x04 || r.command == 0x08) sent.push_back(r);
        std::vector<Report> expected;
        for (int i = 0; i < m_repeat; ++i) {
            expected.push_back({0x04, 0, 12, Bytes{0x0A, 0x00, 0x03, 0x00}});
            expected.push_back({0x08, 3, 0, c.stream});
        }
        EXPECT_EQ(sent, expected);
        const SimDeviceState s = m_mouse->State();
        ASSERT_FALSE(s.keyBanks.empty());
        EXPECT_EQ(Bytes(s.keyBanks[0].begin() + 12, s.keyBanks[0].begin() + 16),
                  (Bytes{0x0A, 0x00, 0x03, 0x00}));
        EXPECT_EQ(Bytes(s.macroSlots[3].begin(), s.macroSlots[3].begin() + c.stream.size()),
                  c.stream);
        EXPECT_EQ(s.stamps[p], StoredStamp(p));
    }
}

// A lighting change made on the page shows the apply's progress while it goes; the power
// saving changed in the settings window goes with the lighting without it. Checked in what the
// window draws where the progress display sits.
TEST_F(MousePageTest, PowerSavingGoesWithoutTheProgressDisplay) {
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Light"));
    uitest::ProcessEvents(10);
    CControlUI* ring = Pm().FindControl(L"gif_vertical");
    CControlUI* bar = Pm().FindControl(L"apply_progress");
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(bar, nullptr);
    const HWND w = m_wnd->GetHWND();
    RECT area{};
    const auto ink = [&] {
        uitest::ProcessEvents(10);
        return uitest::InkBounds(w, area);
    };
    const auto same = [](RECT a, RECT b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool shown;
    } cases[] = {
        {"lighting mode chosen on the page",
         [&] {
             const bool first = Page().Model().SelectedLedMode(Page().CurrentProfile()) == 0;
             ASSERT_TRUE(uitest::Click(Pm(), first ? L"list_MouseLed_Mode1" : L"list_MouseLed_Mode0"));
         },
         true},
        {"power saving from the settings window",
         [&] {
             ::SendMessage(w, MSG_POWER_SAVING, Page().Model().SavePowerSelect ? 0 : 1, 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settle();
        // The display's place is taken in the first case, where it shows.
        const RECT idle = c.shown ? RECT{} : ink();
        ApplyHold hold(*m_sim, m_mouse->Name());
        m_sim->ClearLog();
        c.change();
        ASSERT_TRUE(hold.WaitUntilHeld(kWaitMs));
        uitest::ProcessEvents(50);
        EXPECT_EQ(ring->IsVisible(), c.shown);
        EXPECT_EQ(bar->IsVisible(), c.shown);
        if (c.shown) {
            const RECT r = ring->GetPos(), b = bar->GetPos();
            area = {std::min(r.left, b.left) - 2, std::min(r.top, b.top) - 2,
                    std::max(r.right, b.right) + 2, std::max(r.bottom, b.bottom) + 2};
            EXPECT_FALSE(same(ink(), RECT{})) << "the progress display is drawn";
        } else {
            EXPECT_TRUE(same(ink(), idle)) << "nothing drawn where the progress display sits";
        }
        hold.Release();
        Settle();
        EXPECT_FALSE(ring->IsVisible());
        EXPECT_EQ(Commands(), SingleSetting({0x0900, 0x0900}));
    }
}

// A DPI typed into the editor goes to the mouse once, whether the edit ends with Enter (which
// also moves the focus away) or with a click elsewhere; an unchanged value sends nothing; a text
// that is no number keeps the stage's value, shows it again and says so.
TEST_F(MousePageTest, TypedDpiGoesOnceAndOnlyWhenChanged) {
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
    uitest::ProcessEvents(10);
    const int p = Page().CurrentProfile();
    const auto gear = [&] {
        const MouseAdvProfile& prof = Page().Model().Profile(p);
        return prof.stages[prof.cruseldpi].gear;
    };
    const auto other = [&] { return gear() == 10 ? 11 : 10; };
    const auto notice = [&] {
        CControlUI* n = Pm().FindControl(L"lab_notice");
        return n && n->IsVisible() ? n->GetText() : CDuiString();
    };
    const CDuiString notANumber = m_wnd->WindowText(L"DpiNotANumber");
    ASSERT_NE(notANumber, L"DpiNotANumber");
    const struct {
        const char* what;
        std::function<std::wstring()> typed;  // nothing typed when empty
        bool enter;                           // else the focus goes to the stage's colour
        bool changes;
        bool toldNotANumber;
    } cases[] = {
        {"another gear's label, Enter", [&] { return Page().DpiGearText(other()).str(); }, true,
         true, false},
        // Gear g is labelled g x 100: the number goes to the nearest gear.
        {"a number, focus leaves",
         [&] { return std::wstring(other() == 10 ? L"1049" : L"1051"); }, false, true, false},
        {"in and out, nothing typed", [] { return std::wstring(); }, false, false, false},
        {"the same gear again, Enter", [&] { return Page().DpiGearText(gear()).str(); }, true,
         false, false},
        {"no number, Enter", [] { return std::wstring(L"abc"); }, true, false, true},
        {"no number, focus leaves", [] { return std::wstring(L"x1600"); }, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settle();
        const int before = gear();
        const std::wstring typed = c.typed();
        const int expected = c.changes ? other() : before;
        m_sim->ClearLog();
        ASSERT_TRUE(uitest::Click(Pm(), L"CurrentDpiEditor"));
        if (!typed.empty()) {
            Pm().FindControl(L"CurrentDpiEditor")->SetText(L"");
            ASSERT_TRUE(uitest::TypeText(Pm(), L"CurrentDpiEditor", typed.c_str()));
        }
        if (c.enter)
            ASSERT_TRUE(uitest::PressEnter(Pm(), L"CurrentDpiEditor"));
        else
            ASSERT_TRUE(uitest::Click(Pm(), L"lab_MouseAdv_DpiSliderValue"));
        uitest::ProcessEvents(20);
        // Whatever ends the edit, the focus leaving it afterwards changes nothing more.
        ASSERT_TRUE(uitest::Click(Pm(), L"lab_MouseAdv_DpiSliderValue"));
        Settle();
        EXPECT_EQ(gear(), expected);
        EXPECT_EQ(Pm().FindControl(L"CurrentDpiEditor")->GetText(), Page().DpiGearText(gear()));
        EXPECT_EQ(Commands(), c.changes ? SingleSetting({0x0600}) : std::vector<int>{});
        if (c.changes) {
            EXPECT_EQ(m_mouse->State().dpiValues[Page().Model().Profile(p).cruseldpi],
                      Page().Model().GearTable.firstValues.at(expected));
        }
        EXPECT_EQ(notice() == notANumber, c.toldNotANumber) << DuiToUtf8(notice());
        if (CControlUI* n = Pm().FindControl(L"lab_notice")) n->SetVisible(false);
    }
}

// The mouse's options of the settings window reach the mouse once per change: the lift-off
// choice as the code of the mouse's sensor chip, ripple control and straight-line correction
// as the sensor options.
TEST_F(MousePageTest, SettingsWindowMouseOptionsReachTheMouseOnce) {
    const auto withSettings = [&](const std::function<void(CPaintManagerUI&)>& drive) {
        bool ran = false;
        m_wnd->RunAfter(30, [&] {
            Setting* s = m_wnd->SettingsWindow;
            ASSERT_NE(s, nullptr);
            uitest::ProcessEvents(20);
            ASSERT_TRUE(uitest::Click(s->m_pm, L"opt_more"));
            drive(s->m_pm);
            ran = true;
            if (m_wnd->SettingsWindow) uitest::Click(m_wnd->SettingsWindow->m_pm, L"btn_close");
        });
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_set"));
        uitest::ProcessEvents(20);
        EXPECT_TRUE(ran);
    };
    const struct {
        int chip;
        const wchar_t* option;
        int code;
    } liftOff[] = {{6, L"opt_LODHeight_High", 2}, {6, L"opt_LODHeight_Low", 0},
                   {7, L"opt_LODHeight_High", 3}, {7, L"opt_LODHeight_Low", 2}};
    for (const auto& c : liftOff) {
        SCOPED_TRACE(c.chip);
        SCOPED_TRACE(DuiToUtf8(c.option));
        // The mouse's chip, as the link query finds it.
        m_mouse->ModifyState([&](SimDeviceState& s) {
            s.chipIndex = static_cast<std::uint8_t>(c.chip);
            s.liftOffCode = 0xEE;
        });
        ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_LINK, 0, 1);
        Settle();
        ASSERT_EQ(Page().Model().ChipIndex, c.chip);
        withSettings([&](CPaintManagerUI& pm) {
            // From the other choice, so that this one is a change.
            auto* o = dynamic_cast<COptionUI*>(pm.FindControl(c.option));
            ASSERT_NE(o, nullptr);
            if (o->IsSelected()) {
                const bool high = std::wstring(c.option) == L"opt_LODHeight_High";
                ASSERT_TRUE(uitest::Click(pm, high ? L"opt_LODHeight_Low" : L"opt_LODHeight_High"));
                Settle();
            }
            m_sim->ClearLog();
            ASSERT_TRUE(uitest::Click(pm, c.option));
            Settle();
            EXPECT_EQ(Commands(), SingleSetting({0x0206}));
            EXPECT_EQ(m_mouse->State().liftOffCode, c.code);
        });
    }
    const struct {
        const wchar_t* option;
        std::uint8_t bit;
    } sensor[] = {{L"RippleControlEn", 2}, {L"StraightLineCorrection", 1}};
    for (const auto& c : sensor) {
        SCOPED_TRACE(DuiToUtf8(c.option));
        withSettings([&](CPaintManagerUI& pm) {
            for (int turn = 0; turn < 2; ++turn) {
                auto* o = dynamic_cast<COptionUI*>(pm.FindControl(c.option));
                ASSERT_NE(o, nullptr);
                const bool on = !o->IsSelected();
                m_sim->ClearLog();
                ASSERT_TRUE(uitest::Click(pm, c.option));
                Settle();
                EXPECT_EQ(Commands(), SingleSetting({0x0205}));
                EXPECT_EQ((m_mouse->State().sensorOptions & c.bit) != 0, on);
            }
        });
    }
}

// A link answer read from the feature file before a reset, and taken after it, leaves the
// stamps the reset gave: the page keeps what the file holds, and the next profile chosen,
// which the mouse holds only as it was before the reset, is pushed whole.
TEST_F(MousePageTest, LinkAnswerFromBeforeAResetKeepsTheResetsStamps) {
    const HWND w = m_wnd->GetHWND();
    const int p = Page().CurrentProfile();
    const int other = (p + 1) % kMouseProfiles;
    m_mouse->ModifyState([&](SimDeviceState& s) {
        s.slot = static_cast<std::uint8_t>(p);
        for (int i = 0; i < kMouseStamps; ++i) s.stamps[i] = StoredStamp(i);
    });
    // The user confirms the reset's question. While its window closes, the link timer's
    // question goes (sent at once here): the mouse link's thread reads the feature file before
    // the reset renews the stamps, and its answer reaches the window as the thread delivers it,
    // after the window's closing, which ends the question's own loop: once the reset is done.
    bool asked = false;
    std::function<void(int)> confirm = [&](int tries) {
        m_wnd->RunAfter(20, [&, tries] {
            const HWND question = FindWindow(L"MsgWnd", nullptr);
            CPaintManagerUI* pm = pagetest::ManagerOf(question);
            if (!pm || !IsWindowVisible(question)) {
                if (tries > 0) confirm(tries - 1);
                return;
            }
            uitest::Click(*pm, L"confirm_btn");
            ::SendMessage(w, MSG_MOUSE_LINK, 0, 1);
            ::SendMessage(w, MSG_MOUSE_LINK_ANSWER, 0, 0);
            m_wnd->MouseLink().Drain();
            asked = true;
        });
    };
    confirm(300);
    const wchar_t* reset = L"Reset";
    ::SendMessage(w, WM_USER + 3, reinterpret_cast<WPARAM>(reset), 0);
    ASSERT_TRUE(asked);
    Settle();
    const std::string feature = DuiToUtf8(Page().DevicePath()) + "/Config/DeviceFeature.ini";
    for (int i = 0; i < kMouseProfiles; ++i)
        EXPECT_EQ(StoredStamp(i), IniReadInt(feature, "RANDOM", "Profile" + std::to_string(i)))
            << "profile " << i;

    m_sim->ClearLog();
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", other));
    Settle();
    ASSERT_EQ(Page().CurrentProfile(), other);
    const std::vector<int> sent = Commands();
    for (int command : {0x0400, 0x0600, 0x0700, 0x0300, 0x0900})
        EXPECT_NE(std::find(sent.begin(), sent.end(), command), sent.end()) << command;
    EXPECT_EQ(m_mouse->State().stamps[other], StoredStamp(other));
}

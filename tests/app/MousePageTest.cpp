// The mouse page in the real main window with a simulated Talq M8: each change made on the
// page's controls reaches the mouse as its own command followed by the profile's new stamp,
// the apply worker hands its control updates to the UI thread, a full apply pushes or adopts
// by the stamps, a failed push leaves the page usable, and an import of another mouse's file
// changes nothing. Checked in the simulator's report log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/DeviceRequest.h"
#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "mouse/MouseSettingsProgram.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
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
        ASSERT_EQ(Page().DevicePath, L"./res/MouseVorn/TalqM8");
        // The shell asks for the load with message 2034; the page's load is what is tested.
        Page().LoadConfig(&m_wnd->MacroPage.Store);
        m_repeat = m_wnd->ActiveDeviceKind == 1 ? 1 : Page().Model.WriteTimes;
        Settle();
        m_sim->ClearLog();
        // The tests count the applies their own steps start.
        Page().ApplyStarts = 0;
    }

    CMousePage& Page() { return m_wnd->MousePage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    template <typename T>
    T* Control(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }

    // Waits until no apply runs and the UI thread has done what the worker handed it.
    void Settle() {
        // The busy flag alone is not enough: the link display clears it while a worker runs.
        ASSERT_TRUE(uitest::WaitUntil(
            [this] { return Page().Busy == 0 && !Page().ApplyRunning(); }, kWaitMs));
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
    std::uint16_t StoredStamp(int p) { return Page().Model.ProfileStamps[p]; }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    FakeDialogs m_dialogs;
    int m_repeat = 1;
};

}  // namespace

// Each kind of change made on the page's controls sends its own command and then the
// profile's new stamp, which the mouse then holds; the change shows in the mouse's memory.
TEST_F(MousePageTest, EveryChangeKindReachesTheMouse) {
    const int p = Page().CurrentProfile;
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
             EXPECT_EQ(Page().Model.Profile(p).stages[3].gear, 20);
             EXPECT_EQ(s.dpiValues[3], Page().Model.GearTable.firstValues.at(20));
         }},
        {"stage switched on",
         [&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_MouseAdv_PDIEn7")); },
         {0x0600},
         [](const SimDeviceState& s) { EXPECT_TRUE(s.dpiMask & 0x80); }},
        {"stage colour",
         [&] {
             Page().EditedColourControl = L"btn_MouseAdv_Color2";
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
             EXPECT_EQ(Page().Model.SelectedLedMode(p), 1);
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
             EXPECT_EQ(Page().Model.LedMode(p, 1).brightnessvalue, 4);
         }},
        {"button function",
         [&] {
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Keys"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Click3"));
             ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseKey_Media"));
             uitest::ProcessEvents(10);
             ASSERT_TRUE(uitest::Click(Pm(), L"ItemValue32_VolUp"));
         },
         {0x0400},
         [&](const SimDeviceState& s) {
             EXPECT_EQ(Page().Model.KeyMaps[p].at(L"btn_MouseKey_Click3").Code, 32);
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
    const int p = Page().CurrentProfile;
    auto& keys = Page().Model.KeyMaps[p];
    keys.at(L"btn_MouseKey_Click3").Code = kMouseCodeFire;
    keys.at(L"btn_MouseKey_Click4").Code = kMouseCodeFire;
    auto* slider = Control<CSliderUI>(L"btn_MouseAdv_FireCtrl");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(40);
    Notify(slider, DUI_MSGTYPE_VALUECHANGED);
    Settle();
    EXPECT_EQ(Page().Model.Profile(p).firevalue, 40);
    int keyWrites = 0;
    for (int c : Commands()) keyWrites += c == 0x0400;
    EXPECT_EQ(keyWrites, 2 * m_repeat);
    EXPECT_EQ(Page().Apply.fireChanged, 0);
    EXPECT_EQ(Page().Link.FireFlag, 0);
}

// A profile chosen on the page is made current on the mouse and pushed whole (its stamp on
// the mouse differs); afterwards the mouse holds the page's stamp for it.
TEST_F(MousePageTest, ProfileSwitchPushesTheWholeProfile) {
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 1));
    Settle();
    EXPECT_EQ(Page().CurrentProfile, 1);
    EXPECT_EQ(Page().ProfileSwitchPending, 0);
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
    const int p = Page().CurrentProfile;
    m_mouse->ModifyState([&](SimDeviceState& s) {
        s.slot = static_cast<std::uint8_t>(p);
        for (int i = 0; i < 4; ++i) s.stamps[i] = StoredStamp(i);
    });
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    Settle();
    EXPECT_EQ(Page().ApplyStarts, 1);
    EXPECT_TRUE(Sets().empty()) << Sets().size() << " reports, first " << Sets()[0];
    EXPECT_EQ(m_mouse->State().stamps[p], StoredStamp(p));
}

// A push the mouse refuses leaves the page idle and usable; the next full apply finds the
// stamps still apart and pushes again.
TEST_F(MousePageTest, FailedPushLeavesThePageUsable) {
    const int p = Page().CurrentProfile;
    m_mouse->FailSets(-1);
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    Settle();
    EXPECT_EQ(Page().Busy, 0);
    EXPECT_EQ(Page().TimerArmed, 1);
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
    EXPECT_EQ(Page().Apply.fireChanged, 0);
    EXPECT_EQ(Page().Link.FireFlag, 0);
    ASSERT_TRUE(uitest::ChooseComboItem(Pm(), L"btn_Mouse_SelProfile", 2));
    uitest::ProcessEvents(10);
    EXPECT_EQ(Page().ProfileSwitchPending, 0);
    EXPECT_EQ(Page().ApplyStarts, 0);
    EXPECT_TRUE(Sets().empty());

    m_wnd->DeviceLinked = 1;
    m_wnd->MouseLinked = 1;
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseNav_Dpi"));
    uitest::ProcessEvents(10);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_MouseAdv_Rate2"));
    Settle();
    EXPECT_EQ(Commands(), SingleSetting({0x0300}));
}

// While the worker runs, an edit on the page would race with it: it is refused, and the
// control shows the model again once the worker is done.
TEST_F(MousePageTest, EditsWaitForTheWorker) {
    const int p = Page().CurrentProfile;
    const int fire = Page().Model.Profile(p).firevalue;
    auto* slider = Control<CSliderUI>(L"btn_MouseAdv_FireCtrl");
    ASSERT_NE(slider, nullptr);
    // The worker's first control update waits for this thread: it is running now.
    ::SendMessage(m_wnd->GetHWND(), MSG_MOUSE_SETTING, 0x80, p);
    ASSERT_EQ(Page().Busy, 1);
    slider->SetValue(fire + 25);
    Pm().SendNotify(slider, DUI_MSGTYPE_VALUECHANGED);
    EXPECT_EQ(Page().Model.Profile(p).firevalue, fire);
    Settle();
    EXPECT_EQ(Page().Model.Profile(p).firevalue, fire);
    EXPECT_EQ(slider->GetValue(), fire);
    EXPECT_EQ(Page().ApplyStarts, 1);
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
    ASSERT_NE(Page().MoreMenu, nullptr);
    ASSERT_TRUE(uitest::Click(Page().MoreMenu->m_pm, L"Export"));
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
    EXPECT_EQ(Page().ApplyStarts, 0);
    EXPECT_TRUE(Sets().empty());
    if (CMsgWnd* msg = m_wnd->CurrentMessageWindow()) (void)msg;

    // The mouse's own file is taken: reloaded, new stamps, and a full push.
    m_dialogs.open = Utf8ToDui(exported);
    ::SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(item), 0);
    Settle();
    EXPECT_EQ(Page().ApplyStarts, 1);
    EXPECT_FALSE(Sets().empty());
    EXPECT_EQ(m_mouse->State().stamps[Page().CurrentProfile], StoredStamp(Page().CurrentProfile));
}

// The assignment panel set back on a macro button shows that button's own macro.
TEST_F(MousePageTest, MacroButtonShowsItsOwnMacro) {
    auto& groups = m_wnd->MacroPage.Store.groups;
    for (int g = groups.size(); g < 2; ++g) groups.push_back(MacroGroupRecord{});
    groups[1].GrpGuid = L"G-1";
    groups[1].GrpName = L"Second";
    groups[1].MacroInfo.resize(3);
    for (int m = 0; m < 3; ++m) {
        groups[1].MacroInfo[m].MacroGuid = CDuiString((L"M-" + std::to_wstring(m)).c_str());
        groups[1].MacroInfo[m].MacroName = CDuiString((L"Macro " + std::to_wstring(m)).c_str());
    }
    MouseKeyRecord& rec = Page().Model.KeyMaps[Page().CurrentProfile].at(L"btn_MouseKey_Click4");
    rec.Code = kMouseCodeMacro;
    rec.GrpGuid = L"G-1";
    rec.MacGuid = L"M-2";
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_MouseKey_Click4"));
    uitest::ProcessEvents(10);
    Page().KeyCtrl.SelectFunctionItem(kMouseCodeMacro);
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
    const int gear = Page().Model.Profile(Page().CurrentProfile).stages[2].gear;
    EXPECT_EQ(text(L"dpivalue"), Page().DpiGearText(gear));
    EXPECT_EQ(text(L"dev_name"), Page().DeviceName);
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

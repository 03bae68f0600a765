// The preference windows opened from the real main window on the offscreen platform: every
// setting of the settings window reaches "Set.ini" and the start-at-login entry, the sleep-time
// popup reaches the keyboard model, the version window reads, downloads and starts the upgrade
// through the normal exit, and the updater starts off the UI thread. Pictures of each window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/CloseWnd.h"
#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "platform/Autostart.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "prefs/SettingWnd.h"
#include "prefs/SleepTimePopup.h"
#include "prefs/VersionWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "tests/prefs/LocalHttpServer.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/PageTestSupport.h"

namespace fs = std::filesystem;

using programfolder::Shot;

namespace {

// Message boxes are recorded and answered with OK.
class RecordingDialogs : public ISystemDialogs {
public:
    int MessageBox(HWND, const CDuiString& text, const CDuiString& caption, UINT) override {
        texts.push_back(text.str());
        captions.push_back(caption.str());
        return IDOK;
    }
    std::vector<CDuiString> OpenFile(HWND, const CDuiString&, const CDuiString&, bool) override {
        return {};
    }
    CDuiString SaveFile(HWND, const CDuiString&, const CDuiString&, const CDuiString&,
                        bool) override {
        return {};
    }
    std::vector<std::wstring> texts, captions;
};

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A stand-in outside program that leaves a mark beside itself.
void WriteMarkingProgram(const std::string& path) {
    WriteText(path, "#!/bin/sh\ntouch \"$0.started\"\n");
    fs::permissions(path, fs::perms::owner_all);
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A linked keyboard: without a device the window covers itself with its no-device
        // message.
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        const char* src = std::getenv("TALQ_SOURCE_DIR");
        fs::copy(fs::path(src) / "ship", m_dir.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_settings = m_dir / "config/talq/Set.ini";
        IniWriteString(m_settings, "Set", "SoftName", "talq-test");
        SetSystemDialogs(&m_dialogs);
    }

    void TearDown() override {
        m_answering = false;
        programfolder::Leave(m_wnd);
        SetSystemDialogs(nullptr);
    }

    // What a message window said, and the buttons it showed, as painted.
    struct Told {
        std::wstring text;
        std::vector<std::wstring> buttons;
    };
    // Until m_answering is cleared, every message window that shows is answered with its
    // confirm button, what it painted kept in m_told.
    void AnswerMessages() {
        m_answering = true;
        PollMessages();
    }
    void PollMessages() {
        m_wnd->RunAfter(20, [this] {
            if (!m_answering) return;
            HWND h = FindWindow(L"MsgWnd", nullptr);
            CPaintManagerUI* pm = pagetest::ManagerOf(h);
            if (pm && IsWindowVisible(h)) {
                Told t;
                for (const uitest::ShownText& s : uitest::ShownTexts(h)) {
                    if (s.control == L"MessageText") t.text = s.text.str();
                    if (s.control == L"confirm_btn" || s.control == L"cancel_btn")
                        t.buttons.push_back(s.text.str());
                }
                m_told.push_back(t);
                uitest::Click(*pm, L"confirm_btn");
            }
            PollMessages();
        });
    }

    CTalqMainWnd* OpenMain(const wchar_t* commandLine = L"") {
        m_wnd = new CTalqMainWnd();
        m_wnd->CommandLine = commandLine;
        m_wnd->SetMessageObserver([this](UINT m, WPARAM w, LPARAM l) {
            if (m >= 2025 && m <= 2075) m_seen.push_back(Seen{m, w, l});
        });
        EXPECT_TRUE(m_wnd->Create(nullptr, MainWindowClassName.GetData(),
                                  programfolder::kMainStyle, 0, 0, 0, 990, 690));
        m_wnd->CenterWindow();
        EXPECT_TRUE(uitest::WaitUntil([this] { return !m_wnd->SettingsPath.IsEmpty(); }, 10000));
        programfolder::WaitForStartApply(m_wnd);
        uitest::ProcessEvents(30);
        m_seen.clear();
        return m_wnd;
    }

    HWND Main() const { return m_wnd->GetHWND(); }
    int Set(const char* key) { return IniReadInt(m_settings, "Set", key); }
    std::vector<Seen> SeenOf(UINT msg) {
        std::vector<Seen> out;
        for (const auto& s : m_seen)
            if (s.msg == msg) out.push_back(s);
        return out;
    }

    // Opens the settings window from the main window and runs drive on it; returns when the
    // window is gone again.
    void WithSettings(const std::function<void(Setting&)>& drive) {
        programfolder::WithSettingsWindow(m_wnd, drive);
        EXPECT_EQ(m_wnd->SettingsWindow, nullptr);
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    std::string m_settings;
    CTalqMainWnd* m_wnd = nullptr;
    std::vector<Seen> m_seen;
    RecordingDialogs m_dialogs;
    bool m_answering = false;
    std::vector<Told> m_told;
};

CDuiString TextOf(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* c = pm.FindControl(name);
    return c ? c->GetText() : CDuiString(L"<missing>");
}

bool Selected(CPaintManagerUI& pm, const wchar_t* name) {
    auto* o = dynamic_cast<COptionUI*>(pm.FindControl(name));
    return o && o->IsSelected();
}

}  // namespace

TEST_F(PreferencesTest, SettingsWindowHoldsEveryControlAndTheLanguages) {
    // A language whose file is missing is listed but cannot be chosen.
    std::filesystem::remove(std::filesystem::path(m_dir.path()) / "res/Language/lan_th.ini");
    std::filesystem::remove(std::filesystem::path(m_dir.path()) / "res/Language/lan_sl.ini");
    OpenMain();
    WithSettings([&](Setting& s) {
        for (const wchar_t* name :
             {L"btn_language", L"opt_automaticallyOpen", L"opt_automaticallyHide", L"opt_dpipopck",
              L"Minimize", L"Exit", L"RemindAgain", L"opt_routine", L"opt_more", L"opt_about",
              L"opt_lightmode", L"intell_save_power", L"StraightLineCorrection",
              L"RippleControlEn", L"opt_LODHeight_Low", L"opt_LODHeight_High",
              L"Slider_Sleep_Time", L"Slider_PD_Time", L"Edit_Sleep_Time", L"Edit_PD_Time",
              L"Value_Sleep_Time", L"Value_PD_Time", L"ChargeCntLabel", L"btn_close",
              L"btn_update", L"link_website", L"link_manual", L"setting_red_point",
              L"setting_about_red_point"})
            EXPECT_NE(s.m_pm.FindControl(name), nullptr) << DuiToUtf8(name);
        auto* combo = dynamic_cast<CComboUI*>(s.m_pm.FindControl(L"btn_language"));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->GetCount(), kLanguageCount);
        for (int i = 0; i < kLanguageCount; ++i) {
            CControlUI* item = combo->GetItemAt(i);
            EXPECT_EQ(item->GetName(), LanguageCodeFromIndex(i));
            EXPECT_FALSE(item->GetText().IsEmpty());
            const bool hasFile = i != 10 && i != 22;
            EXPECT_EQ(item->IsEnabled(), hasFile) << i;
        }
        EXPECT_EQ(combo->GetCurSel(), 1);  // the settings' language, English
        // The window behind keeps its texts while this one answers the text queries.
        EXPECT_EQ(TextOf(m_wnd->m_pm, L"opt_nav_keys"), L"Keys");
        // No mouse here: the count cannot be read and says so.
        EXPECT_EQ(TextOf(s.m_pm, L"ChargeCntLabel"), L"--");
        EXPECT_TRUE(Shot(s.GetHWND(), "settings.png"));
        ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_more"));
        EXPECT_TRUE(Shot(s.GetHWND(), "settings-devices.png"));
        ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_about"));
        EXPECT_TRUE(Shot(s.GetHWND(), "settings-about.png"));
    });
    // Closing sent 2056 and brought the main window back as the text provider.
    EXPECT_EQ(SeenOf(MSG_SETTINGS_CLOSED).size(), 1u);
    EXPECT_FALSE(m_wnd->m_pm.FindControl(L"tranWnd_setting")->IsVisible());
}

TEST_F(PreferencesTest, EveryGeneralSettingReachesTheFileAndTheStartEntry) {
    IniWriteInt(m_settings, "Set", "DpiPopEn", 1);
    OpenMain();
    std::string exec;
    WithSettings([&](Setting& s) {
        auto& pm = s.m_pm;
        EXPECT_FALSE(pm.FindControl(L"opt_automaticallyHide")->IsEnabled());
        ASSERT_TRUE(uitest::Click(pm, L"opt_automaticallyOpen"));
        EXPECT_EQ(Set("AutomaticallyOpenEn"), 1);
        ASSERT_TRUE(talq::QueryAutostart("talq-test", &exec));
        EXPECT_EQ(exec.find("-silent"), std::string::npos) << exec;
        EXPECT_EQ(exec, *talq::AutostartExecLine(RunningExecutablePath(), false));

        ASSERT_TRUE(uitest::Click(pm, L"opt_automaticallyHide"));
        EXPECT_EQ(Set("AutomaticallyHideEn"), 1);
        ASSERT_TRUE(talq::QueryAutostart("talq-test", &exec));
        EXPECT_NE(exec.find(" -silent"), std::string::npos) << exec;

        // "opt_routine" shows the flags as held; the DPI popup then toggles off.
        ASSERT_TRUE(uitest::Click(pm, L"opt_routine"));
        EXPECT_TRUE(Selected(pm, L"opt_dpipopck"));
        ASSERT_TRUE(uitest::Click(pm, L"opt_dpipopck"));
        EXPECT_EQ(Set("DpiPopEn"), 0);

        ASSERT_TRUE(uitest::Click(pm, L"Exit"));
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "CloseOption"), 1);
        EXPECT_EQ(m_wnd->CloseOption, 1);
        ASSERT_TRUE(uitest::Click(pm, L"RemindAgain"));
        uitest::ProcessEvents(20);
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "Remind"), 0);
        ASSERT_TRUE(uitest::Click(pm, L"Minimize"));
        EXPECT_EQ(IniReadInt(m_settings, "CloseConfig", "CloseOption"), 0);

        // Starting at login off: the hide option goes with it and the entry is removed.
        ASSERT_TRUE(uitest::Click(pm, L"opt_automaticallyOpen"));
        EXPECT_EQ(Set("AutomaticallyOpenEn"), 0);
        EXPECT_EQ(Set("AutomaticallyHideEn"), 0);
        EXPECT_FALSE(Selected(pm, L"opt_automaticallyHide"));
        EXPECT_FALSE(pm.FindControl(L"opt_automaticallyHide")->IsEnabled());
        EXPECT_FALSE(fs::exists(talq::AutostartEntryPath("talq-test")));

        // The language: the code goes to the main window, which stores its index.
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_language", 0));
    });
    EXPECT_EQ(Set("Language"), 0);
    EXPECT_EQ(m_wnd->CurrentLanguageIndex, 0);
    ASSERT_EQ(SeenOf(MSG_LANGUAGE).size(), 1u);
}

TEST_F(PreferencesTest, EveryDeviceSettingReachesTheFileAndTheMainWindow) {
    OpenMain();
    WithSettings([&](Setting& s) {
        auto& pm = s.m_pm;
        ASSERT_TRUE(uitest::Click(pm, L"opt_more"));
        ASSERT_TRUE(uitest::Click(pm, L"opt_lightmode"));
        EXPECT_EQ(Set("OverallLightControlEn"), 0);  // the shipped settings have it on
        ASSERT_TRUE(uitest::Click(pm, L"intell_save_power"));
        EXPECT_EQ(Set("SavePowerSelect"), 1);
        ASSERT_TRUE(uitest::Click(pm, L"StraightLineCorrection"));
        ASSERT_TRUE(uitest::Click(pm, L"RippleControlEn"));
        EXPECT_EQ(Set("StraightLineCorrectEn"), 1);
        EXPECT_EQ(Set("RippleCtrlEn"), 1);
        ASSERT_TRUE(uitest::Click(pm, L"opt_LODHeight_High"));
        EXPECT_EQ(Set("LODHeight"), 1);

        // Typed values are clamped, put back and always sent, also while the keyboard page
        // applies; power-down follows its slider's range.
        programfolder::WaitForStartApply(m_wnd);  // a real apply would clear the flag
        KBPageProbe::Busy(m_wnd->KBPage) = 1;
        struct {
            const wchar_t* edit;
            const wchar_t* typed;
            const char* key;
            int stored;
        } edits[] = {{L"Edit_Sleep_Time", L"0", "SleepTime", 1},
                     {L"Edit_Sleep_Time", L"75", "SleepTime", 60},
                     {L"Edit_Sleep_Time", L"", "SleepTime", 1},
                     {L"Edit_PD_Time", L"99", "PDTime", 60},
                     {L"Edit_PD_Time", L"7", "PDTime", 7}};
        for (const auto& e : edits) {
            if (auto* c = pm.FindControl(e.edit)) c->SetText(L"");
            ASSERT_TRUE(uitest::TypeText(pm, e.edit, e.typed));
            ASSERT_TRUE(uitest::PressEnter(pm, e.edit));
            EXPECT_EQ(Set(e.key), e.stored) << DuiToUtf8(e.typed);
            EXPECT_EQ(TextOf(pm, e.edit), Utf8ToDui(std::to_string(e.stored)));
        }
        EXPECT_EQ(dynamic_cast<CSliderUI*>(pm.FindControl(L"Slider_PD_Time"))->GetValue(), 7);
        // Each mouse option reached the main window with its values.
        ASSERT_FALSE(SeenOf(MSG_POWER_SAVING).empty());
        EXPECT_EQ(SeenOf(MSG_POWER_SAVING).back().wParam, 1u);
        ASSERT_FALSE(SeenOf(MSG_STRAIGHT_RIPPLE).empty());
        EXPECT_EQ(SeenOf(MSG_STRAIGHT_RIPPLE).back().wParam, 1u);
        EXPECT_EQ(SeenOf(MSG_STRAIGHT_RIPPLE).back().lParam, 1);
        ASSERT_FALSE(SeenOf(MSG_LIFT_OFF).empty());
        EXPECT_EQ(SeenOf(MSG_LIFT_OFF).back().wParam, 1u);
        ASSERT_FALSE(SeenOf(MSG_MOUSE_POWER_DOWN).empty());
        EXPECT_EQ(SeenOf(MSG_MOUSE_POWER_DOWN).back().wParam, 7u);
        // A drag writes at every move but sends only when it ends; what the keyboard page
        // does has no say over the mouse's settings.
        // The values sent above started applies, which take the flag down when they end.
        programfolder::WaitForStartApply(m_wnd);
        for (const int keyboardBusy : {1, 0}) {
            SCOPED_TRACE(keyboardBusy);
            KBPageProbe::Busy(m_wnd->KBPage) = keyboardBusy;
            m_seen.clear();
            const int to = 20 + 10 * keyboardBusy;
            ASSERT_TRUE(uitest::DragSlider(pm, L"Slider_Sleep_Time", to));
            EXPECT_EQ(Set("SleepTime"), to);
            ASSERT_EQ(SeenOf(MSG_SLEEP_TIME).size(), 1u);
            EXPECT_EQ(SeenOf(MSG_SLEEP_TIME)[0].wParam, static_cast<WPARAM>(to));
            EXPECT_EQ(TextOf(pm, L"Value_Sleep_Time"), Utf8ToDui(std::to_string(to)));
        }
    });
}

// The mouse's options open as "Set.ini" holds them, each time the window opens, and opening
// sends nothing to the mouse.
TEST_F(PreferencesTest, SettingsWindowOpensWithTheStoredMouseValues) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;  // value nullptr: no key
        bool powerSaving, high, straight, ripple;
        int sleep, powerDown;
    } cases[] = {
        {"all on",
         {{"SavePowerSelect", "1"}, {"SleepTime", "17"}, {"PDTime", "42"}, {"LODHeight", "1"},
          {"StraightLineCorrectEn", "1"}, {"RippleCtrlEn", "1"}},
         true, true, true, true, 17, 42},
        {"out of range",
         {{"SavePowerSelect", "0"}, {"SleepTime", "75"}, {"PDTime", "0"}, {"LODHeight", "2"},
          {"StraightLineCorrectEn", "0"}, {"RippleCtrlEn", "3"}},
         false, false, false, true, 60, 1},
        {"missing",
         {{"SavePowerSelect", nullptr}, {"SleepTime", nullptr}, {"PDTime", nullptr},
          {"LODHeight", nullptr}, {"StraightLineCorrectEn", nullptr}, {"RippleCtrlEn", nullptr}},
         false, false, false, false, 1, 1},
    };
    OpenMain();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, value] : c.stored) {
            if (value)
                IniWriteString(m_settings, "Set", key, value);
            else
                IniDeleteKey(m_settings, "Set", key);
        }
        m_seen.clear();
        WithSettings([&](Setting& s) {
            auto& pm = s.m_pm;
            ASSERT_TRUE(uitest::Click(pm, L"opt_more"));
            EXPECT_EQ(Selected(pm, L"intell_save_power"), c.powerSaving);
            EXPECT_EQ(Selected(pm, L"opt_LODHeight_High"), c.high);
            EXPECT_EQ(Selected(pm, L"opt_LODHeight_Low"), !c.high);
            EXPECT_EQ(Selected(pm, L"StraightLineCorrection"), c.straight);
            EXPECT_EQ(Selected(pm, L"RippleControlEn"), c.ripple);
            for (const auto& [what, value] : {std::pair{L"Sleep", c.sleep}, {L"PD", c.powerDown}}) {
                const CDuiString suffix = CDuiString(what) + L"_Time";
                auto* slider = dynamic_cast<CSliderUI*>(pm.FindControl((L"Slider_" + suffix).GetData()));
                ASSERT_NE(slider, nullptr);
                EXPECT_EQ(slider->GetValue(), value) << DuiToUtf8(suffix);
                const CDuiString text = Utf8ToDui(std::to_string(value));
                EXPECT_EQ(TextOf(pm, (L"Edit_" + suffix).GetData()), text);
                EXPECT_EQ(TextOf(pm, (L"Value_" + suffix).GetData()), text);
            }
        });
        for (UINT msg : {MSG_POWER_SAVING, MSG_SLEEP_TIME, MSG_STRAIGHT_RIPPLE, MSG_LIFT_OFF,
                         MSG_MOUSE_POWER_DOWN})
            EXPECT_TRUE(SeenOf(msg).empty()) << msg;
    }
}

// The language list opens at the language in use with whole rows and a scroll bar (on the left
// right to left), and the wheel and the bar move it by whole rows to either end.
TEST_F(PreferencesTest, LanguageListOpensAtTheCurrentLanguageAndScrolls) {
    OpenMain();
    for (const int index : {0, 1, 13, 22}) {
        const CDuiString code = LanguageCodeFromIndex(index);
        SCOPED_TRACE(DuiToUtf8(code));
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.GetData()), 0);
        ASSERT_EQ(Set("Language"), index);
        WithSettings([&](Setting& s) {
            auto& pm = s.m_pm;
            auto* combo = dynamic_cast<CComboUI*>(pm.FindControl(L"btn_language"));
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->GetCurSel(), index);
            ASSERT_TRUE(uitest::Click(pm, L"btn_language"));
            uitest::DropListView view = uitest::DropList(pm, L"btn_language");
            ASSERT_TRUE(view.open);
            const auto& shown = view.wholeItems;
            EXPECT_NE(std::find(shown.begin(), shown.end(), index), shown.end());
            EXPECT_TRUE(view.partItems.empty());
            EXPECT_GE(shown.size(), 8u);
            EXPECT_LT(shown.size(), static_cast<size_t>(kLanguageCount));
            ASSERT_FALSE(IsRectEmpty(view.scrollBar));
            const RECT& bar = view.scrollBar;
            if (index == 13)  // Arabic, right to left
                EXPECT_LE(bar.right, view.rows.left);
            else
                EXPECT_GE(bar.left, view.rows.right);
            if (index == 1) Shot(s.GetHWND(), "settings-language-list.png");

            // The wheel to either end, whole rows all the way.
            ASSERT_TRUE(uitest::WheelOnDropList(pm, L"btn_language", 40));
            view = uitest::DropList(pm, L"btn_language");
            ASSERT_FALSE(view.wholeItems.empty());
            EXPECT_EQ(view.wholeItems.back(), kLanguageCount - 1);
            EXPECT_TRUE(view.partItems.empty());
            ASSERT_TRUE(uitest::WheelOnDropList(pm, L"btn_language", -40));
            view = uitest::DropList(pm, L"btn_language");
            ASSERT_FALSE(view.wholeItems.empty());
            EXPECT_EQ(view.wholeItems.front(), 0);
            // A press on the bar below its thumb pages down.
            const POINT low{(bar.left + bar.right) / 2, bar.bottom - 3};
            ASSERT_TRUE(uitest::MouseOnOpenPopup(pm, low, true));
            ASSERT_TRUE(uitest::MouseOnOpenPopup(pm, low, false));
            view = uitest::DropList(pm, L"btn_language");
            ASSERT_TRUE(view.open) << "a press on the bar keeps the list open";
            ASSERT_FALSE(view.wholeItems.empty());
            EXPECT_EQ(view.wholeItems.front(), static_cast<int>(shown.size()));
            EXPECT_TRUE(view.partItems.empty());
            combo->CloseDropDown();
        });
    }
}

// A slider's end waits only on the mouse: while a profile chosen on the mouse page waits to be
// made the mouse's, the time is stored but not sent (the page would drop it); once the switch
// is through it is sent again.
TEST_F(PreferencesTest, SliderEndWaitsOnlyOnTheMouse) {
    setenv("TALQ_SIMULATE", "keyboard,mouse", 1);
    m_sim->AddDevice(SimDeviceKind::Mouse);
    OpenMain();
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_Null"));
    uitest::ProcessEvents(20);
    programfolder::WaitForStartApply(m_wnd);
    WithSettings([&](Setting& s) {
        auto& pm = s.m_pm;
        ASSERT_TRUE(uitest::Click(pm, L"opt_more"));
        {
            // The switch's run stays at its first pause until released.
            pagetest::HeldSleeper held;
            // (The settings window covers the main window: its profile list takes the choice
            // as its drop-down would give it.)
            auto* profiles = dynamic_cast<CComboUI*>(m_wnd->m_pm.FindControl(L"btn_Mouse_SelProfile"));
            ASSERT_NE(profiles, nullptr);
            ASSERT_TRUE(profiles->SelectItem(1, false, true));
            uitest::ProcessEvents(0);
            ASSERT_TRUE(m_wnd->MousePage.ProfileSwitchPending());
            m_seen.clear();
            ASSERT_TRUE(uitest::DragSlider(pm, L"Slider_Sleep_Time", 33));
            EXPECT_EQ(Set("SleepTime"), 33);
            EXPECT_TRUE(SeenOf(MSG_SLEEP_TIME).empty());
            held.Release();
        }
        EXPECT_TRUE(uitest::WaitUntil(
            [&] { return !m_wnd->MousePage.ProfileSwitchPending() && !m_wnd->MousePage.Busy(); },
            30000));
        m_seen.clear();
        ASSERT_TRUE(uitest::DragSlider(pm, L"Slider_Sleep_Time", 44));
        ASSERT_EQ(SeenOf(MSG_SLEEP_TIME).size(), 1u);
        EXPECT_EQ(SeenOf(MSG_SLEEP_TIME)[0].wParam, 44u);
    });
    uitest::WaitUntil([&] { return !m_wnd->MousePage.ApplyRunning(); }, 30000);
    m_wnd->MousePage.WaitForApply();
}

// Link values open only as web addresses or existing documents, never as commands.
TEST(LinkTargets, OnlyWebAddressesAndDocuments) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    WriteText(folder + "tool.sh", "#!/bin/sh\n");
    fs::permissions(folder + "tool.sh", fs::perms::owner_all);
    WriteText(folder + "start.desktop", "[Desktop Entry]\nExec=x\n");
    WriteText(folder + "ReadMe.txt", "read me\n");
    struct {
        std::string path;
        bool document;
    } cases[] = {{folder + "ReadMe.txt", true},   {folder + "tool.sh", false},
                 {folder + "start.desktop", false}, {folder + "missing.txt", false},
                 {folder, false},                  {folder + "ReadMe.txt\n", false}};
    for (const auto& c : cases) EXPECT_EQ(IsOpenableDocument(c.path), c.document) << c.path;
    for (const char* v : {"", "ftp://host/x", "javascript:alert(1)", "tool.sh", "missing.txt",
                          "sh -c 'touch x'", "file:///etc/passwd"})
        EXPECT_FALSE(OpenLinkTarget(v, folder)) << v;
    EXPECT_FALSE(StartDetached("relative/program"));
}

TEST(StartAtLogin, ResultsOfSetAutoRun) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    Setting s({}, 0, 1, [] { return false; });
    s.ExecutablePath = "/opt/talq/talq";
    EXPECT_EQ(s.SetAutoRun(false, "talq"), -1);  // nothing to remove
    EXPECT_EQ(s.SetAutoRun(true, "talq"), 1);
    std::string exec;
    ASSERT_TRUE(talq::QueryAutostart("talq", &exec));
    EXPECT_EQ(exec, "\"/opt/talq/talq\"");
    s.AutoHide = 1;
    EXPECT_EQ(s.SetAutoRun(true, "talq"), 1);
    ASSERT_TRUE(talq::QueryAutostart("talq", &exec));
    EXPECT_EQ(exec, "\"/opt/talq/talq\" -silent");
    EXPECT_EQ(s.SetAutoRun(false, "talq"), 1);
    EXPECT_FALSE(talq::QueryAutostart("talq"));
    for (const char* bad : {"", "..", "a/b"}) EXPECT_EQ(s.SetAutoRun(true, bad), 0) << bad;
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(PreferencesTest, SleepPopupStoresTheTimeAndAsksForTheKeyboardChange) {
    IniWriteInt(m_settings, "Set", "SleepTime", 500);
    OpenMain();
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"KbSet"));
    uitest::ProcessEvents(20);
    CKBSpecialFuncSet* popup = m_wnd->SleepPopupWindow;
    ASSERT_NE(popup, nullptr);
    // Under the button, 300 by 350.
    RECT r;
    ASSERT_TRUE(GetWindowRect(popup->GetHWND(), &r));
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 350);
    EXPECT_EQ(TextOf(popup->m_pm, L"Value_Sleep_Time"), L"60");  // 500 shows as the maximum
    EXPECT_TRUE(Shot(popup->GetHWND(), "sleep-time.png"));
    // Opening again while it is open makes no second one.
    m_wnd->OpenSleepTimePopup(m_wnd->m_pm.FindControl(L"KbSet"));
    EXPECT_EQ(m_wnd->SleepPopupWindow, popup);

    m_wnd->DeviceLinked = 1;
    KBPageProbe::CurrentSlot(m_wnd->KBPage) = 1;
    popup->m_pm.FindControl(L"Edit_Sleep_Time")->SetText(L"");
    ASSERT_TRUE(uitest::TypeText(popup->m_pm, L"Edit_Sleep_Time", L"0"));
    ASSERT_TRUE(uitest::PressEnter(popup->m_pm, L"Edit_Sleep_Time"));
    EXPECT_EQ(Set("SleepTime"), 1);
    ASSERT_EQ(SeenOf(MSG_KB_SLEEP_TIME).size(), 1u);
    EXPECT_EQ(SeenOf(MSG_KB_SLEEP_TIME)[0].wParam, 1u);
    // The model holds the time before the apply is asked for, kind 2 on the current slot.
    EXPECT_EQ(KBPageProbe::Model(m_wnd->KBPage).SleepTime, 1);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 2);
    EXPECT_EQ(KBPageProbe::PendingSlot(m_wnd->KBPage), 1);

    // While the keyboard page applies, a drag writes the file and the window keeps the time in
    // the model for the apply's end (the edit's losing the focus sends its value first).
    popup->m_pm.SetFocus(nullptr);
    m_seen.clear();
    programfolder::WaitForStartApply(m_wnd);  // a real apply would clear the flag
    KBPageProbe::Busy(m_wnd->KBPage) = 1;
    KBPageProbe::PendingKind(m_wnd->KBPage) = 0;
    m_seen.clear();
    ASSERT_TRUE(uitest::DragSlider(popup->m_pm, L"Slider_Sleep_Time", 25));
    EXPECT_EQ(Set("SleepTime"), 25);
    ASSERT_EQ(SeenOf(MSG_KB_SLEEP_TIME).size(), 1u);
    EXPECT_EQ(KBPageProbe::Model(m_wnd->KBPage).SleepTime, 25);
    EXPECT_EQ(KBPageProbe::PendingKind(m_wnd->KBPage), 0) << "no apply starts while one runs";
    KBPageProbe::Busy(m_wnd->KBPage) = 0;
    ASSERT_TRUE(uitest::DragSlider(popup->m_pm, L"Slider_Sleep_Time", 12));
    EXPECT_EQ(KBPageProbe::Model(m_wnd->KBPage).SleepTime, 12);

    // A press in the main window closes it; the next click opens a new one.
    POINT inside{500, 400};
    ASSERT_TRUE(uitest::ClickAt(m_wnd->m_pm, inside));
    uitest::ProcessEvents(20);
    EXPECT_EQ(m_wnd->SleepPopupWindow, nullptr);
    IniWriteInt(m_settings, "Set", "SleepTime", 0);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"KbSet"));
    uitest::ProcessEvents(20);
    ASSERT_NE(m_wnd->SleepPopupWindow, nullptr);
    EXPECT_EQ(TextOf(m_wnd->SleepPopupWindow->m_pm, L"Value_Sleep_Time"), L"1");

    // Escape closes it as a press outside does, pressed over the popup or over the window
    // that opened it.
    for (bool overPopup : {true, false}) {
        SCOPED_TRACE(overPopup ? "Escape over the popup" : "Escape over the main window");
        if (!m_wnd->SleepPopupWindow) {
            ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"KbSet"));
            uitest::ProcessEvents(20);
        }
        CKBSpecialFuncSet* open = m_wnd->SleepPopupWindow;
        ASSERT_NE(open, nullptr);
        const HWND shown = open->GetHWND();
        ASSERT_TRUE(IsWindowVisible(shown));
        const HWND target = overPopup ? shown : m_wnd->GetHWND();
        ASSERT_TRUE(uitest::SendNativeKey(target, 0x01, true));
        if (IsWindow(target)) uitest::SendNativeKey(target, 0x01, false);
        EXPECT_TRUE(uitest::WaitUntil([&] { return m_wnd->SleepPopupWindow == nullptr; }));
        EXPECT_FALSE(IsWindow(shown) && IsWindowVisible(shown));
    }
}

TEST_F(PreferencesTest, VersionWindowComparesDownloadsAndStartsTheUpgrade) {
    LocalHttpServer server;
    server.Add("/version/SeverVersion.json", {200, R"({"SeverVersion": {"MaxVersion": "2.0.0"}})"});
    server.Add("/download/TalqTest.bin", {200, std::string(1300, 't')});
    auto localVersion = [&](const std::string& url) {
        WriteText(m_dir / "Version/LocalVersion.json",
                  R"({"LocalVersion": {"CurVersion": "1.0.0", "SeverCenterURL": ")" + url + R"("}})");
    };
    localVersion(server.Url("/version/SeverVersion.json"));
    IniWriteString(m_settings, "Set", "TestDownloadUrl", server.Url("/download/TalqTest.bin"));
    fs::remove(m_dir / "SeverVersion.json");
    OpenMain();
    bool ran = false;
    m_wnd->RunAfter(30, [&] {
        SoftVersion* v = m_wnd->VersionWindow;
        ASSERT_NE(v, nullptr);
        auto& pm = v->m_pm;
        uitest::ProcessEvents(20);
        AnswerMessages();
        // No server file yet: said so, and the values held so far are shown.
        ASSERT_TRUE(uitest::Click(pm, L"btn_IndexVersion"));
        EXPECT_EQ(TextOf(pm, L"lab_IndexVersion"), L"Installed 0, newest 0");
        ASSERT_TRUE(uitest::Click(pm, L"btn_DownVersion"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return !v->DownloadRunning(); }, 5000));
        ASSERT_TRUE(uitest::Click(pm, L"btn_IndexVersion"));
        EXPECT_EQ(TextOf(pm, L"lab_IndexVersion"), L"Installed 1.0.0, newest 2.0.0");
        ASSERT_TRUE(uitest::Click(pm, L"btn_TempBtn"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return !v->DownloadRunning(); }, 5000));
        ASSERT_TRUE(uitest::Click(pm, L"btn_Online"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return m_told.size() == 2; }));
        EXPECT_TRUE(Shot(v->GetHWND(), "version.png"));
        // No upgrade program: nothing to start.
        EXPECT_FALSE(pm.FindControl(L"btn_StartUpdata")->IsEnabled());
        EXPECT_FALSE(uitest::Click(pm, L"btn_StartUpdata"));
        // A server that cannot be reached: said so.
        localVersion("http://127.0.0.1:1/version/SeverVersion.json");
        ASSERT_TRUE(uitest::Click(pm, L"btn_DownVersion"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return !v->DownloadRunning() && m_told.size() == 3; }, 5000));
        m_answering = false;
        ASSERT_TRUE(uitest::Click(pm, L"closebtn"));
        ran = true;
    });
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"modal_popwnd_btn"));
    uitest::ProcessEvents(30);
    EXPECT_TRUE(ran);
    EXPECT_EQ(m_wnd->VersionWindow, nullptr);
    // Fetched into the user's cache; the program's folder is not written.
    EXPECT_FALSE(fs::exists(m_dir / "SeverVersion.json"));
    EXPECT_FALSE(fs::exists(m_dir / "123"));
    EXPECT_EQ(ReadFileBytes(m_dir / "cache/talq/SeverVersion.json").value_or("").find("2.0.0") !=
                  std::string::npos,
              true);
    EXPECT_EQ(ReadFileBytes(m_dir / "cache/talq/123/TalqTest.bin"), std::string(1300, 't'));
    struct stat st;
    ASSERT_EQ(stat((m_dir / "cache/talq/123/TalqTest.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    // Told in the program's own message window, each with one button.
    EXPECT_TRUE(m_dialogs.texts.empty());
    ASSERT_EQ(m_told.size(), 3u);
    EXPECT_EQ(m_told[0].text, L"The file does not exist.");
    EXPECT_TRUE(m_told[1].text == L"Online." || m_told[1].text == L"Offline.");
    EXPECT_EQ(m_told[2].text, m_wnd->WindowText(L"VersionFetchFailed").str());
    for (const Told& t : m_told) EXPECT_EQ(t.buttons, std::vector<std::wstring>{L"OK"});

    // With the upgrade program there, the window offers it; it runs and the program ends the
    // normal way.
    WriteMarkingProgram(m_dir / "Upgrade");
    bool started = false;
    m_wnd->RunAfter(30, [&] {
        SoftVersion* v = m_wnd->VersionWindow;
        ASSERT_NE(v, nullptr);
        uitest::ProcessEvents(20);
        EXPECT_TRUE(v->m_pm.FindControl(L"btn_StartUpdata")->IsEnabled());
        ASSERT_TRUE(uitest::Click(v->m_pm, L"btn_StartUpdata"));
        started = true;
    });
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"modal_popwnd_btn"));
    uitest::ProcessEvents(30);
    EXPECT_TRUE(started);
    EXPECT_EQ(m_wnd->VersionWindow, nullptr);
    EXPECT_TRUE(uitest::WaitUntil([&] { return fs::exists(m_dir / "Upgrade.started"); }, 3000));
    ASSERT_NE(m_wnd->DeviceThreads(), nullptr);
    EXPECT_TRUE(m_wnd->DeviceThreads()->Stopping());
    EXPECT_FALSE(m_wnd->Tray.IsVisible());
    programfolder::ForgetQuit();
}

// The version window's title keeps its distance from the icon beside it in either direction.
TEST_F(PreferencesTest, VersionTitleStandsClearOfItsIcon) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    OpenMain();
    for (const wchar_t* code : {L"lan_en", L"lan_ar"}) {
        SCOPED_TRACE(WideToUtf8(code));
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code), 0);
        uitest::ProcessEvents(20);
        bool seen = false;
        m_wnd->RunAfter(30, [&] {
            SoftVersion* v = m_wnd->VersionWindow;
            ASSERT_NE(v, nullptr);
            auto& pm = v->m_pm;
            uitest::ProcessEvents(20);
            pm.UpdateLayout();
            const RECT icon = pm.FindControl(L"version_logo")->GetPos();
            const RECT t = pm.FindControl(L"lab_VersionTitle")->GetPos();
            const RECT title = uitest::InkBounds(v->GetHWND(), RECT{t.left, t.top + 4, t.right, t.bottom - 4});
            ASSERT_FALSE(IsRectEmpty(title));
            const int gap = title.left >= icon.right ? title.left - icon.right : icon.left - title.right;
            EXPECT_GE(gap, 8) << "icon " << icon.left << ".." << icon.right << ", title " << title.left
                              << ".." << title.right;
            if (std::wstring(code) == L"lan_ar") Shot(v->GetHWND(), "version-ar.png");
            EXPECT_TRUE(uitest::Click(pm, L"closebtn"));
            seen = true;
        });
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"modal_popwnd_btn"));
        uitest::ProcessEvents(30);
        EXPECT_TRUE(seen);
    }
}

// Version files that are folders, empty, cut short or of the wrong kinds, the server's coming
// over the network: read without a fault, and only what reads as a text is shown.
TEST_F(PreferencesTest, VersionWindowShowsOnlyWhatItCanReadOfHostileVersionFiles) {
    LocalHttpServer server;
    const std::string url = server.Url("/version/SeverVersion.json");
    const std::string local =
        R"({"LocalVersion": {"CurVersion": "1.0.0", "SeverCenterURL": ")" + url + R"("}})";
    struct Case {
        const char* what;
        std::optional<std::string> localFile;   // nothing: a folder in the file's place
        std::optional<std::string> serverBody;  // nothing: a folder in the downloaded file's place
        const wchar_t* label;
    } cases[] = {
        {"both folders", std::nullopt, std::nullopt, L"Installed 0, newest 0"},
        {"server file a folder", local, std::nullopt, L"Installed 1.0.0, newest 0"},
        {"empty local file", "", R"({"SeverVersion": {"MaxVersion": "2.0.0"}})",
         L"Installed 0, newest 0"},
        {"huge number for the version",
         R"({"LocalVersion": {"CurVersion": 1e300, "SeverCenterURL": ")" + url + R"("}})",
         R"({"SeverVersion": {"MaxVersion": "2.0.0"}})", L"Installed 0, newest 0"},
        {"empty answer", local, "", L"Installed 1.0.0, newest 0"},
        {"cut short", local, R"({"SeverVersion": {"MaxVer)", L"Installed 1.0.0, newest 0"},
        {"number", local, R"({"SeverVersion": {"MaxVersion": 4294967296}})",
         L"Installed 1.0.0, newest 0"},
        {"boolean", local, R"({"SeverVersion": {"MaxVersion": true}})",
         L"Installed 1.0.0, newest 0"},
        {"null", local, R"({"SeverVersion": {"MaxVersion": null}})", L"Installed 1.0.0, newest 0"},
        {"nested list", local, R"({"SeverVersion": ["2.0.0"]})", L"Installed 1.0.0, newest 0"},
        {"well formed", local, R"({"SeverVersion": {"MaxVersion": "2.0.0"}})",
         L"Installed 1.0.0, newest 2.0.0"},
    };
    OpenMain();
    for (const auto& c : cases) {
        fs::remove_all(m_dir / "Version/LocalVersion.json");
        // Neither a fetched nor a shipped server file.
        fs::remove_all(m_dir / "cache/talq/SeverVersion.json");
        fs::remove_all(m_dir / "SeverVersion.json");
        if (c.localFile)
            WriteText(m_dir / "Version/LocalVersion.json", *c.localFile);
        else
            fs::create_directories(m_dir / "Version/LocalVersion.json");
        if (c.serverBody)
            server.Add("/version/SeverVersion.json", {200, *c.serverBody});
        else
            fs::create_directories(m_dir / "cache/talq/SeverVersion.json");
        CDuiString label;
        m_wnd->RunAfter(30, [&] {
            SoftVersion* v = m_wnd->VersionWindow;
            ASSERT_NE(v, nullptr);
            auto& pm = v->m_pm;
            // What cannot be fetched or read is told; answered here.
            AnswerMessages();
            uitest::Click(pm, L"btn_DownVersion");
            EXPECT_TRUE(uitest::WaitUntil([&] { return !v->DownloadRunning(); }, 5000));
            uitest::ProcessEvents(60);
            uitest::Click(pm, L"btn_IndexVersion");
            label = TextOf(pm, L"lab_IndexVersion");
            uitest::ProcessEvents(60);
            m_answering = false;
            uitest::Click(pm, L"closebtn");
        });
        ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"modal_popwnd_btn"));
        uitest::ProcessEvents(30);
        EXPECT_EQ(m_wnd->VersionWindow, nullptr) << c.what;
        EXPECT_EQ(label, c.label) << c.what;
    }
}

TEST_F(PreferencesTest, UpdateCheckRunsOffTheWindowAndStartsTheUpdater) {
    LocalHttpServer server;
    server.Add("/api/Talq/1.0.0", {200, R"({"code": 200, "data": {"total": 1}})", "", 300});
    WriteText(m_dir / "AutoUpdate/res/version/VersionInfo.json",
              R"({"product_name": "Talq", "version": "1.0.0", "update_url": ")" +
                  server.Url("/api/") + R"("})");
    OpenMain();
    // Without the updater: the settings' button says so, and asking for it tells.
    WithSettings([&](Setting& s) {
        ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_about"));
        EXPECT_FALSE(s.m_pm.FindControl(L"btn_update")->IsEnabled());
        EXPECT_EQ(TextOf(s.m_pm, L"btn_update"), L"Updater not installed");
    });
    SendMessage(Main(), MSG_UPDATE, 1, 0);
    ASSERT_EQ(m_dialogs.texts.size(), 1u);
    EXPECT_EQ(m_dialogs.texts[0], L"The updater is not installed.");

    WriteMarkingProgram(m_dir / "AutoUpdate/AutoUpdate");
    // The check leaves the window at once; the server answers later.
    SendMessage(Main(), MSG_UPDATE, 0, 0);
    EXPECT_TRUE(m_wnd->UpdateCheck.Running());
    EXPECT_TRUE(uitest::WaitUntil(
        [&] { return fs::exists(m_dir / "AutoUpdate/AutoUpdate.started"); }, 5000));
    ASSERT_GE(SeenOf(MSG_UPDATE).size(), 2u);
    EXPECT_EQ(SeenOf(MSG_UPDATE).back().wParam, 1u);

    // The settings' button starts it at once and closes the window.
    fs::remove(m_dir / "AutoUpdate/AutoUpdate.started");
    uitest::WaitUntil(
        [&] { return !IsProgramRunning(UpdaterPath(m_dir.path() + "/")); }, 3000);
    WithSettings([&](Setting& s) {
        ASSERT_TRUE(uitest::Click(s.m_pm, L"opt_about"));
        ASSERT_TRUE(uitest::Click(s.m_pm, L"btn_update"));
    });
    EXPECT_TRUE(uitest::WaitUntil(
        [&] { return fs::exists(m_dir / "AutoUpdate/AutoUpdate.started"); }, 5000));
}

// Without a system tray nothing may hide the window for good.
TEST_F(PreferencesTest, WithoutATrayTheWindowMinimisesInstead) {
    CTalqMainWnd::TrayOverride = 0;
    IniWriteInt(m_settings, "Set", "AutomaticallyOpenEn", 1);
    IniWriteInt(m_settings, "Set", "AutomaticallyHideEn", 1);
    IniWriteInt(m_settings, "CloseConfig", "Remind", 0);
    OpenMain(L"-silent");
    uitest::ProcessEvents(20);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_TRUE(IsIconic(Main()));
    m_wnd->Restore();
    uitest::ProcessEvents(20);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(IsWindowVisible(Main()));
    EXPECT_TRUE(IsIconic(Main()));
    m_wnd->Restore();
    uitest::ProcessEvents(20);
    WithSettings([&](Setting& s) {
        EXPECT_EQ(TextOf(s.m_pm, L"Minimize"), L"Minimise to the task bar");
    });
    m_wnd->Remind = 1;
    bool saw = false;
    m_wnd->RunAfter(30, [&] {
        CCloseWnd* q = m_wnd->CloseWindow();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(TextOf(q->m_pm, L"Minimize"), L"Minimise to the task bar");
        saw = true;
        uitest::Click(q->m_pm, L"CancelButton");
    });
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_close"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(saw);
}

TEST(VersionTexts, LinesFileNamesAndTheLanguageFiles) {
    EXPECT_EQ(FormatVersionLine(L"当前版本%s，最新版本：%s", L"1.0", L"2.0"),
              L"当前版本1.0，最新版本：2.0");
    EXPECT_EQ(FormatVersionLine(L"%d %s %n %s %s", L"a%s", L"b"), L"%d a%s %n b %s");
    struct {
        const char* url;
        const char* name;
    } names[] = {{"http://h/d/Setup.bin", "Setup.bin"},
                 {"http://h/d/", ""},
                 {"http://h/d/..", ""},
                 {"http://h/d/.", ""},
                 {"0", "0"}};
    for (const auto& n : names) EXPECT_EQ(DownloadFileName(n.url), n.name) << n.url;
    // Every text of the preference windows survives the section limit of the language files.
    const char* src = std::getenv("TALQ_SOURCE_DIR");
    ASSERT_TRUE(src);
    for (const char* file : {"lan_en.ini", "lan_cn.ini"}) {
        const LanguageTexts t =
            LoadLanguageFile(Utf8ToDui(std::string(src) + "/res/Language/" + file));
        for (const wchar_t* id : {L"SettingsTitle", L"LanguageName_lan_sl", L"UpdaterMissingText",
                                  L"VersionLine"})
            EXPECT_NE(FindControlText(t, id), nullptr) << file << " " << DuiToUtf8(id);
        EXPECT_NE(FindText(t.KeyboardUI, L"KeyboardSleepTitle"), nullptr) << file;
    }
}

// Right to left a radio button's circle and a check box's box both stand on the right of
// their texts, as the rows holding them are mirrored.
TEST_F(PreferencesTest, RightToLeftRadiosAndCheckBoxesKeepTheirMarkersOnTheTextsRight) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    OpenMain();
    SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(L"lan_ar"), 0);
    uitest::ProcessEvents(20);
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    WithSettings([&](Setting& s) {
        const struct Case {
            const wchar_t* page;
            const wchar_t* control;
        } cases[] = {{L"opt_routine", L"Minimize"},
                     {L"opt_routine", L"opt_automaticallyOpen"},
                     {L"opt_more", L"opt_LODHeight_Low"},
                     {L"opt_more", L"StraightLineCorrection"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(DuiToUtf8(c.control));
            ASSERT_TRUE(uitest::Click(s.m_pm, c.page));
            uitest::ProcessEvents(10);
            s.m_pm.UpdateLayout();
            const RECT r = s.m_pm.FindControl(c.control)->GetPos();
            uitest::PaintNow(s.GetHWND());
            RECT room{};
            for (const auto& t : uitest::ShownTexts(s.GetHWND()))
                if (t.control == c.control) room = t.room;
            ASSERT_FALSE(IsRectEmpty(room));
            // The text's ink lies in the room it is given; the marker's ink outside it.
            const RECT text = uitest::InkBounds(s.GetHWND(), RECT{room.left, r.top + 1, room.right, r.bottom - 1});
            const RECT leftOfText = uitest::InkBounds(s.GetHWND(), RECT{r.left, r.top + 1, room.left, r.bottom - 1});
            const RECT rightOfText = uitest::InkBounds(s.GetHWND(), RECT{room.right, r.top + 1, r.right, r.bottom - 1});
            ASSERT_FALSE(IsRectEmpty(text));
            EXPECT_TRUE(IsRectEmpty(leftOfText)) << "ink at " << leftOfText.left << ".." << leftOfText.right;
            ASSERT_FALSE(IsRectEmpty(rightOfText)) << "no marker on the text's right";
            EXPECT_GE(rightOfText.left, text.right + 2);
        }
        Shot(s.GetHWND(), "settings-devices-ar.png");
    });
}

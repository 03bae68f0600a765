// Every window in every language: each text that a window shows fits the room its control
// gives it (no text cut, elided or running over its control). One main window with a
// simulated keyboard and mouse switches through the languages as the settings window asks,
// and in each one visits the pages, panels, menus and popups that show texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "macro/page/PopMacroSetWnd.h"
#include "platform/KeyboardLayout.h"
#include "platform/TextCodec.h"
#include "prefs/Language.h"
#include "prefs/PrefsMessages.h"
#include "prefs/SettingWnd.h"
#include "prefs/SleepTimePopup.h"
#include "prefs/VersionWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000;
// Text metrics round to whole pixels on both sides of a text.
constexpr int kSlack = 1;

using pagetest::ManagerOf;

class LanguageWidthTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_sim->AddDevice(SimDeviceKind::Mouse);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
    }
    void TearDown() override { programfolder::Leave(m_wnd); }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    HWND Main() const { return m_wnd->GetHWND(); }

    // Clicks a control of the main window (or of pm) and lets the window settle.
    void Click(const wchar_t* name) { Click(Pm(), name); }
    void Click(CPaintManagerUI& pm, const wchar_t* name) {
        uitest::FinishAnimations(pm);
        CControlUI* c = pm.FindControl(name);
        EXPECT_TRUE(uitest::Click(pm, name)) << m_code << " " << m_state << ": " << WideToUtf8(name)
                                             << (c ? (c->IsVisible() ? " visible" : " hidden") : " missing")
                                             << (c && c->IsEnabled() ? " enabled" : " disabled");
        uitest::ProcessEvents(20);
        // A click may start an apply, whose overlay covers the page until it ends.
        programfolder::WaitForStartApply(m_wnd);
    }

    // Every visible window's texts, each one that does not fit reported once per language.
    void Check(const std::string& state) {
        m_state = state;
        uitest::ProcessEvents(10);
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            HWND h = pm->GetPaintWindow();
            if (!h || !IsWindowVisible(h)) continue;
            if (std::getenv("TALQ_WIDTH_SHOTS")) {
                static int n = 0;
                programfolder::Shot(h, ("width-" + std::to_string(++n) + "-" + m_code + "-" + state + ".png").c_str());
            }
            for (const auto& t : uitest::ShownTexts(h)) {
                if (t.Fits(kSlack)) continue;
                std::string key = m_code + WideToUtf8(t.window.GetData()) + WideToUtf8(t.control.GetData()) +
                                  WideToUtf8(t.text.GetData());
                if (!m_seen.insert(key).second) continue;
                std::ostringstream line;
                line << m_code << " " << state << " " << WideToUtf8(t.window.GetData()) << ":"
                     << WideToUtf8(t.control.GetData()) << " needs " << t.Needed(kSlack) << " px, has "
                     << t.Has(kSlack) << (t.wrapped && t.Needed(kSlack) == t.need.cy ? " (height)" : "")
                     << "  \"" << WideToUtf8(t.text.GetData()) << "\"";
                m_overflows.push_back(line.str());
            }
        }
    }

    // Runs drive once the modal window that click opens is up; returns when it is gone.
    void InModal(const wchar_t* opener, const std::function<void()>& drive) {
        auto ran = std::make_shared<bool>(false);
        m_wnd->RunAfter(30, [this, drive, ran] {
            uitest::ProcessEvents(20);
            drive();
            *ran = true;
        });
        EXPECT_TRUE(uitest::Click(Pm(), opener)) << WideToUtf8(opener);
        EXPECT_TRUE(uitest::WaitUntil([ran] { return *ran; })) << m_code << " " << WideToUtf8(opener);
        uitest::ProcessEvents(20);
    }

    void CloseWindows(const wchar_t* cls) {
        for (int i = 0; i < 5; ++i) {
            HWND h = FindWindow(cls, nullptr);
            if (!h) break;
            ::DestroyWindow(h);
            uitest::ProcessEvents(20);
        }
    }
    CPaintManagerUI* WindowOfClass(const wchar_t* cls) { return ManagerOf(FindWindow(cls, nullptr)); }

    void KeyboardPage() {
        Click(L"btn_kb");
        Click(L"opt_nav_keys");
        Check("keyboard keys");
        Click(L"btn_KBKey_A");
        for (const wchar_t* tab :
             {L"opt_KBSet_SoftKb", L"opt_KBSet_Special", L"opt_KBSet_MacroTab", L"opt_KBSet_Profile"}) {
            Click(tab);
            Check("keyboard panel " + WideToUtf8(tab));
        }
        Click(L"btn_KB_More");
        Check("keyboard menu");
        CloseWindows(L"MenuWnd");
        Click(L"opt_nav_light");
        Check("keyboard lighting");
        InModal(L"btn_KBLed_ColVal1", [&] {
            Check("colour popup");
            if (CPaintManagerUI* color = WindowOfClass(L"PopColorWnd")) uitest::Click(*color, L"popcancel");
        });
        Click(L"KbSet");
        Check("sleep-time popup");
        if (m_wnd->SleepPopupWindow) ::DestroyWindow(m_wnd->SleepPopupWindow->GetHWND());
        uitest::ProcessEvents(20);
    }

    void MousePage() {
        Click(L"btn_Null");
        Click(L"opt_MouseNav_Keys");
        Check("mouse buttons");
        Click(L"btn_MouseKey_Click3");
        for (const wchar_t* tab : {L"opt_MouseKey_Mouse", L"opt_MouseKey_ShortCut", L"opt_KBSet_Macro",
                                   L"opt_MouseKey_Media", L"opt_MouseKey_DPI", L"opt_MouseKey_Mode",
                                   L"opt_MouseKey_Led"}) {
            Click(tab);
            Check("mouse panel " + WideToUtf8(tab));
        }
        Click(L"opt_MouseNav_Dpi");
        Check("mouse performance");
        Click(L"opt_MouseNav_Light");
        Check("mouse lighting");
        Click(L"btn_Mouse_More");
        Check("mouse menu");
        CloseWindows(L"MenuWnd");
    }

    void MacroPage() {
        Click(L"btn_Mac");
        Check("macro library");
        // Without a macro chosen, the page says so in a message box.
        InModal(L"btn_Macro_InsertKey", [&] {
            Check("macro message");
            CloseWindows(L"MsgWnd");
        });
        InModal(L"opt_Macro_AddNewMac", [&] {
            Check("macro new");
            CloseWindows(L"MsgWnd");
        });
        Check("macro steps");
        InModal(L"btn_Macro_InsertKey", [&] {
            Check("macro insert menu");
            CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
            if (!menu) return;
            m_wnd->MacroPage.OnStepEditorOpened = [&](CPopMacroSetWnd* wnd) {
                Check("macro step editor");
                uitest::Click(wnd->m_pm, L"btn_Motify_Cancel");
            };
            uitest::Click(*menu, L"menu_Macro_InsertKB");
            uitest::ProcessEvents(30);
            m_wnd->MacroPage.OnStepEditorOpened = nullptr;
            CloseWindows(L"MenuWnd");
        });
        Click(L"btn_kb_main");
    }

    void SettingsWindow() {
        InModal(L"btn_set", [&] {
            Setting* s = m_wnd->SettingsWindow;
            ASSERT_NE(s, nullptr);
            for (const wchar_t* tab : {L"opt_routine", L"opt_more", L"opt_about"}) {
                Click(s->m_pm, tab);
                Check("settings " + WideToUtf8(tab));
            }
            uitest::Click(s->m_pm, L"btn_close");
        });
    }

    void VersionWindow() {
        InModal(L"modal_popwnd_btn", [&] {
            SoftVersion* v = m_wnd->VersionWindow;
            ASSERT_NE(v, nullptr);
            Check("version window");
            ::DestroyWindow(v->GetHWND());
        });
    }

    void TrayMenu() {
        SendMessage(Main(), WM_USER + 1, 0, WM_RBUTTONUP);
        uitest::ProcessEvents(20);
        Check("tray menu");
        if (m_wnd->TrayMenu()) ::DestroyWindow(m_wnd->TrayMenu()->GetHWND());
        uitest::ProcessEvents(20);
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
    std::string m_code;
    std::string m_state;
    std::set<std::string> m_seen;
    std::vector<std::string> m_overflows;
};

}  // namespace

TEST_F(LanguageWidthTest, EveryTextFitsItsControlInEveryLanguage) {
    const fs::path languages = fs::path(std::getenv("TALQ_SOURCE_DIR")) / "res/Language";
    for (int index = 0; index < kLanguageCount; ++index) {
        const CDuiString code = LanguageCodeFromIndex(index);
        m_code = WideToUtf8(code.GetData());
        if (!fs::exists(languages / (m_code + ".ini"))) {
            ADD_FAILURE() << m_code << ": no language file";
            continue;
        }
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.GetData()), 0);
        uitest::ProcessEvents(20);
        ASSERT_EQ(m_wnd->CurrentLanguageIndex, index);
        KeyboardPage();
        MousePage();
        MacroPage();
        SettingsWindow();
        VersionWindow();
        TrayMenu();
    }
    std::ostringstream all;
    for (const auto& line : m_overflows) all << line << "\n";
    EXPECT_TRUE(m_overflows.empty()) << m_overflows.size() << " texts do not fit:\n" << all.str();
}

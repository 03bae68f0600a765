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

// The languages are checked in groups, one group per test program run, so that the runs can
// go side by side (tests/app/CMakeLists.txt gives each group its own ctest entry).
#ifndef TALQ_WIDTH_GROUPS
#define TALQ_WIDTH_GROUPS 1
#endif
constexpr int kGroups = TALQ_WIDTH_GROUPS;

class LanguageWidthTest : public ::testing::TestWithParam<int> {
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
    // shows: the class of a window the state must show (its texts are checked with the rest);
    // without it a broken way there would pass unseen.
    void Check(const std::string& state, const wchar_t* shows = nullptr) {
        m_state = state;
        uitest::ProcessEvents(10);
        if (shows) {
            HWND h = FindWindow(shows, nullptr);
            EXPECT_TRUE(h && IsWindowVisible(h)) << m_code << " " << state << ": no " << WideToUtf8(shows);
        }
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

    // Runs drive once the window of class modal that opener opens is up (any time after the
    // click when modal is null), and returns when it is gone. However drive ends, a modal window
    // still open is closed, so a missed click can fail the test but never leave it waiting.
    void InModal(const wchar_t* opener, const wchar_t* modal, const std::function<void()>& drive) {
        auto ran = std::make_shared<bool>(false);
        auto step = std::make_shared<std::function<void()>>();
        auto tries = std::make_shared<int>(0);
        std::weak_ptr<std::function<void()>> again = step;
        *step = [this, drive, ran, modal, tries, again] {
            // The timer may fire before the click has opened the window: look again later.
            if (modal && !FindWindow(modal, nullptr) && ++*tries < 300) {
                if (auto next = again.lock()) m_wnd->RunAfter(30, [next] { (*next)(); });
                return;
            }
            uitest::ProcessEvents(20);
            drive();
            if (modal) CloseWindows(modal);
            *ran = true;
        };
        m_wnd->RunAfter(30, [step] { (*step)(); });
        EXPECT_TRUE(uitest::Click(Pm(), opener)) << WideToUtf8(opener);
        EXPECT_TRUE(uitest::WaitUntil([ran] { return *ran; })) << m_code << " " << WideToUtf8(opener);
        uitest::ProcessEvents(20);
    }

    // Opens a combo's list, checks its items with the rest, and closes it again.
    void OpenList(CPaintManagerUI& pm, const wchar_t* combo, const std::string& state) {
        Click(pm, combo);
        auto* c = dynamic_cast<CComboUI*>(pm.FindControl(combo));
        ASSERT_TRUE(c && c->IsDroppedDown()) << m_code << " " << state;
        Check(state);
        c->CloseDropDown();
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
        Check("keyboard menu", L"MenuWnd");
        CloseWindows(L"MenuWnd");
        Click(L"opt_nav_light");
        Check("keyboard lighting");
        InModal(L"btn_KBLed_ColVal1", L"PopColorWnd", [&] {
            Check("colour popup", L"PopColorWnd");
            if (CPaintManagerUI* color = WindowOfClass(L"PopColorWnd")) uitest::Click(*color, L"popcancel");
        });
        // The overlay a push shows while it runs.
        {
            pagetest::HeldSleeper held;
            m_wnd->KBPage.StartApplyThread(1);
            EXPECT_TRUE(uitest::WaitUntil([&] {
                CControlUI* c = Pm().FindControl(L"text_apply");
                return c && c->IsVisible();
            })) << m_code << ": no apply overlay";
            Check("apply overlay");
            held.Release();
        }
        programfolder::WaitForStartApply(m_wnd);
        Click(L"KbSet");
        Check("sleep-time popup", L"KBSpecialFuncSet");
        if (m_wnd->SleepPopupWindow) ::DestroyWindow(m_wnd->SleepPopupWindow->GetHWND());
        uitest::ProcessEvents(20);
    }

    // Texts that must show on one line (headings and prompts that a wrap would break up).
    void CheckOneLine(const wchar_t* control) {
        bool seen = false;
        for (const auto& t : uitest::ShownTexts(Main())) {
            if (t.control != control) continue;
            seen = true;
            if (t.lines > 1)
                m_overflows.push_back(m_code + " " + m_state + " " + WideToUtf8(control) + " wraps onto " +
                                      std::to_string(t.lines) + " lines in " +
                                      std::to_string(t.room.right - t.room.left) + " px  \"" +
                                      WideToUtf8(t.text.GetData()) + "\"");
        }
        EXPECT_TRUE(seen) << m_code << " " << m_state << ": no " << WideToUtf8(control);
    }

    // Rows whose control's name starts with prefix show whole, none cut off by its list.
    void CheckWholeRows(const std::wstring& prefix) {
        for (const auto& t : uitest::ShownTexts(Main())) {
            if (std::wstring(t.control.GetData()).rfind(prefix, 0) != 0) continue;
            const int room = t.room.bottom - t.room.top;
            const int shown = t.visible.bottom - t.visible.top;
            if (shown + kSlack < room)
                m_overflows.push_back(m_code + " " + m_state + " " + WideToUtf8(t.control.GetData()) +
                                      " shows " + std::to_string(shown) + " of " + std::to_string(room) +
                                      " px of its row  \"" + WideToUtf8(t.text.GetData()) + "\"");
        }
    }

    void MousePage() {
        Click(L"btn_Null");
        Click(L"opt_MouseNav_Keys");
        Check("mouse buttons");
        // The prompt shows while no button is chosen.
        CheckOneLine(L"lab_mousehint_title");
        Click(L"btn_MouseKey_Click3");
        for (const wchar_t* tab : {L"opt_MouseKey_Mouse", L"opt_MouseKey_ShortCut", L"opt_KBSet_Macro",
                                   L"opt_MouseKey_Media", L"opt_MouseKey_DPI", L"opt_MouseKey_Mode",
                                   L"opt_MouseKey_Led"}) {
            Click(tab);
            Check("mouse panel " + WideToUtf8(tab));
            CheckWholeRows(L"ItemValue");
            CheckWholeRows(L"btn_MouseKey_Click");
        }
        Click(L"opt_MouseNav_Dpi");
        Check("mouse performance");
        Click(L"opt_MouseNav_Light");
        Check("mouse lighting");
        OpenList(Pm(), L"btn_Mouse_SelProfile", "mouse profile list");
        Click(L"btn_Mouse_More");
        Check("mouse menu", L"MenuWnd");
        CloseWindows(L"MenuWnd");
    }

    void MacroPage() {
        Click(L"btn_Mac");
        Check("macro library");
        // Only while no macro is chosen (the first language); the message boxes below show its
        // text in every language.
        const bool chosen = m_wnd->MacroPage.SelectedMacro() != -1;
        InModal(L"btn_Macro_InsertKey", nullptr, [&] {
            Check("macro message", chosen ? nullptr : L"MsgWnd");
            CloseWindows(L"MsgWnd");
            CloseWindows(L"MenuWnd");
        });
        InModal(L"opt_Macro_AddNewMac", nullptr, [&] {
            Check("macro new");
            CloseWindows(L"MsgWnd");
        });
        Check("macro steps");
        // The menus of a group and of a macro in the library.
        for (int macro : {-1, 0}) {
            auto* tree = dynamic_cast<CTreeViewUI*>(Pm().FindControl(L"tre_Macro_GroupDisplay"));
            CTreeNodeUI* node = tree ? tree->GetRootNode(0) : nullptr;
            if (node && macro >= 0) node = node->GetChildNode(macro);
            ASSERT_TRUE(node) << m_code;
            Pm().UpdateLayout();
            const RECT r = node->GetPos();
            uitest::RightClickAt(Pm(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            uitest::ProcessEvents(20);
            Check(macro < 0 ? "macro group menu" : "macro menu", L"MenuWnd");
            CloseWindows(L"MenuWnd");
        }
        InModal(L"btn_Macro_InsertKey", nullptr, [&] {
            Check("macro insert menu", L"MenuWnd");
            CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
            if (!menu) return;
            m_wnd->MacroPage.SetStepEditorObserver([&](CPopMacroSetWnd* wnd) {
                Check("macro step editor", L"CPopMacroSetWnd");
                uitest::Click(wnd->m_pm, L"btn_Motify_Cancel");
            });
            uitest::Click(*menu, L"menu_Macro_InsertKB");
            uitest::ProcessEvents(30);
            m_wnd->MacroPage.SetStepEditorObserver(nullptr);
            CloseWindows(L"MenuWnd");
        });
        Click(L"btn_kb_main");
    }

    // What the window shows when no device is there, its message boxes of each kind, and the
    // close question.
    void Messages() {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"tab_device"))) tab->SelectItem(2);
        Check("no-device page");
        Click(L"btn_kb");
        struct Box {
            const char* state;
            int style, kind;
            CDuiString title, text, confirm, cancel;
        } boxes[] = {
            {"no-device message", 2, 1, KB(L"Tip"), KB(L"NoDevice"), {}, {}},
            {"wireless message", 2, 2, KB(L"Tip"),
             KB(L"WireLessUnconnectTip") + L"\n" + KB(L"WireLessUnconnectTip1") + L"\n" +
                 KB(L"WireLessUnconnectTip2") + L"\n" + KB(L"WireLessUnconnectTip3"),
             {}, {}},
            {"question message", 1, 0, KB(L"Tip"), KB(L"Json Warn"), KB(L"MessageOK"), {}},
            {"error message", 0, 0, KB(L"Error"), KB(L"Json Warn"), {}, KB(L"MessageOK")},
            {"macro question", 1, 0, m_wnd->MacroPage.GetText(L"Tip"), m_wnd->MacroPage.GetText(L"SelWarn"),
             m_wnd->MacroPage.GetText(L"MessageOK"), {}},
        };
        for (const auto& b : boxes) {
            auto* msg = new CMsgWnd(b.style);
            msg->Kind = b.kind;
            ASSERT_TRUE(msg->Create(Main(), L"msgwnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
            msg->SetTitle(b.title);
            msg->SetMessageText(b.text);
            msg->SetButtonTexts(b.confirm, b.cancel);
            Check(b.state, L"MsgWnd");
            ::DestroyWindow(msg->GetHWND());
            uitest::ProcessEvents(20);
        }
        m_wnd->Remind = 1;
        InModal(L"btn_close", L"CloseWnd", [&] {
            Check("close question", L"CloseWnd");
            if (CPaintManagerUI* q = WindowOfClass(L"CloseWnd")) uitest::Click(*q, L"CancelButton");
        });
    }
    CDuiString KB(const wchar_t* id) { return m_wnd->KBPage.GetText(id); }

    void SettingsWindow() {
        InModal(L"btn_set", L"setting", [&] {
            Setting* s = m_wnd->SettingsWindow;
            ASSERT_NE(s, nullptr);
            for (const wchar_t* tab : {L"opt_routine", L"opt_more", L"opt_about"}) {
                Click(s->m_pm, tab);
                Check("settings " + WideToUtf8(tab), L"setting");
            }
            // The open language list: where it opens (at this language), then at either end,
            // so every language's name is seen.
            Click(s->m_pm, L"opt_routine");
            Click(s->m_pm, L"btn_language");
            auto* combo = dynamic_cast<CComboUI*>(s->m_pm.FindControl(L"btn_language"));
            ASSERT_TRUE(combo && combo->IsDroppedDown()) << m_code;
            Check("settings language list");
            for (const int notches : {40, -40}) {
                EXPECT_TRUE(uitest::WheelOnDropList(s->m_pm, L"btn_language", notches)) << m_code;
                Check(notches > 0 ? "settings language list end" : "settings language list start");
            }
            combo->CloseDropDown();
            uitest::ProcessEvents(20);

            uitest::Click(s->m_pm, L"btn_close");
        });
    }

    void VersionWindow() {
        InModal(L"modal_popwnd_btn", L"SoftVersion", [&] {
            SoftVersion* v = m_wnd->VersionWindow;
            ASSERT_NE(v, nullptr);
            Check("version window", L"SoftVersion");
            ::DestroyWindow(v->GetHWND());
        });
    }

    void TrayMenu() {
        SendMessage(Main(), WM_USER + 1, 0, WM_RBUTTONUP);
        uitest::ProcessEvents(20);
        Check("tray menu", L"MenuWnd");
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

TEST_P(LanguageWidthTest, EveryTextFitsItsControlInEveryLanguage) {
    const fs::path languages = fs::path(std::getenv("TALQ_SOURCE_DIR")) / "res/Language";
    // Group g takes the g-th share of the language table, in table order.
    const int first = GetParam() * kLanguageCount / kGroups;
    const int end = (GetParam() + 1) * kLanguageCount / kGroups;
    for (int index = first; index < end; ++index) {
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
        Messages();
        SettingsWindow();
        VersionWindow();
        TrayMenu();
    }
    std::ostringstream all;
    for (const auto& line : m_overflows) all << line << "\n";
    EXPECT_TRUE(m_overflows.empty()) << m_overflows.size() << " texts do not fit:\n" << all.str();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageWidthTest, ::testing::Range(0, kGroups));

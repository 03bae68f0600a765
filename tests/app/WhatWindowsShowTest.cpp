// What the windows show after the user or a device changed something, as the window paints it:
// message windows with the buttons their message needs (one to inform, two named by what they
// do to ask, and a question before work is destroyed), pages that follow a change of slot,
// language, DPI stage or link, and the mouse's button panel that never shows a function the
// button does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "macro/MacroStore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "ui/FileExchange.h"
#include "ui/MsgWnd.h"
#include "ui/Notice.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A message window as it is painted: its text and the captions of the buttons it shows.
struct MessageSeen {
    std::wstring text;
    std::vector<std::wstring> buttons;
};

MessageSeen SeenIn(HWND message) {
    MessageSeen seen;
    for (const uitest::ShownText& t : uitest::ShownTexts(message)) {
        if (t.control == L"MessageText") seen.text = t.text.str();
        if (t.control == L"confirm_btn" || t.control == L"cancel_btn") seen.buttons.push_back(t.text.str());
    }
    return seen;
}

using programfolder::PaintedText;

class WindowsShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        SetSystemDialogs(&m_dialogs);
    }
    void TearDown() override {
        pagetest::CloseMessageWindows();
        if (m_wnd && IsWindow(m_wnd->GetHWND())) {
            uitest::WaitUntil([this] { return !m_wnd->MousePage.ApplyRunning() && !KB().ApplyRunning(); },
                              kWaitMs);
            m_wnd->MousePage.WaitForApply();
        }
        programfolder::Leave(m_wnd);
    }

    void Open(std::initializer_list<SimDeviceKind> devices = {SimDeviceKind::Keyboard,
                                                              SimDeviceKind::Mouse}) {
        for (SimDeviceKind kind : devices) m_sim->AddDevice(kind);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        uitest::ProcessEvents(30);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    HWND Main() { return m_wnd->GetHWND(); }
    CKBPageCtrl& KB() { return m_wnd->KBPage; }
    CMousePage& Mouse() { return m_wnd->MousePage; }
    template <typename T = CControlUI>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }
    bool Shown(const wchar_t* name) {
        CControlUI* c = Find(name);
        return c && c->IsVisible();
    }
    std::string Config(const char* device, const char* file) {
        return programfolder::UserData(m_dir) + "/" + device + "/Config/" + file;
    }

    void Click(const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(Pm(), name)) << WideToUtf8(name);
        uitest::ProcessEvents(10);
        uitest::FinishAnimations(Pm());
        Pm().UpdateLayout();
    }
    bool WaitClickable(const wchar_t* name) {
        return uitest::WaitUntil(
            [&] {
                Pm().UpdateLayout();
                CControlUI* c = Find(name);
                return c && c->IsVisible() && c->IsEnabled() && !KB().ApplyRunning() &&
                       !Mouse().ApplyRunning();
            },
            kWaitMs);
    }
    void Settle() {
        uitest::ProcessEvents(30);
        EXPECT_TRUE(uitest::WaitUntil(
            [this] { return !KB().Loading() && !KB().ApplyRunning() && !Mouse().ApplyRunning(); },
            kWaitMs));
        uitest::ProcessEvents(30);
    }
    void Language(const wchar_t* code) {
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code), 0);
        uitest::ProcessEvents(20);
    }
    // The item of the page's "..." menu, chosen as a click on it.
    void ChooseInMore(bool keyboard, const wchar_t* item) {
        Click(keyboard ? L"btn_KB_More" : L"btn_Mouse_More");
        CMenuWnd* menu = keyboard ? KBPageProbe::MoreMenu(KB()).get() : Mouse().MoreMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(uitest::Click(menu->m_pm, item)) << WideToUtf8(item);
        uitest::ProcessEvents(20);
    }
    // The next message window that opens is answered with button once it shows; what it
    // showed is kept in seen. A later call takes the place of one still waiting.
    void AnswerNext(const wchar_t* button, MessageSeen* seen) { Answer(button, seen, ++m_answer, 300); }
    void Answer(const wchar_t* button, MessageSeen* seen, int which, int tries) {
        m_wnd->RunAfter(20, [this, button, seen, which, tries] {
            if (which != m_answer) return;
            HWND h = FindWindow(L"MsgWnd", nullptr);
            CPaintManagerUI* pm = pagetest::ManagerOf(h);
            if (!pm || !IsWindowVisible(h)) {
                if (tries > 0) Answer(button, seen, which, tries - 1);
                return;
            }
            *seen = SeenIn(h);
            uitest::Click(*pm, button);
        });
    }
    // The modeless message window that shows now, as painted, closed afterwards.
    MessageSeen TakeMessage() {
        HWND h = nullptr;
        EXPECT_TRUE(uitest::WaitUntil([&] { return (h = FindWindow(L"MsgWnd", nullptr)) != nullptr; }));
        if (!h) return {L"(none)", {}};
        MessageSeen seen = SeenIn(h);
        pagetest::CloseMessageWindows();
        return seen;
    }
    CDuiString WindowText(const wchar_t* id) { return m_wnd->WindowText(id); }

    TempDir m_dir;
    ScopedSimulator m_sim;
    pagetest::FakeDialogs m_dialogs;
    CTalqMainWnd* m_wnd = nullptr;
    int m_answer = 0;
};

}  // namespace

// Where a click would destroy what the user made for good, the window asks first, with the
// question's confirm button named by what it does beside Cancel: Cancel leaves everything as
// it was, the confirm button does it.
TEST_F(WindowsShowTest, DestroyingTheUsersWorkIsAskedFirst) {
    Open();
    // A third profile, shown by no slot, so that it may be deleted.
    Click(L"btn_kb");
    Click(L"DefaultProfile0");
    Click(L"Btn_AddProfile");
    Settle();
    pagetest::CloseMessageWindows();
    const int profiles = KBPageProbe::ProfileNum(KB());
    ASSERT_GE(profiles, 3);
    ASSERT_FALSE(m_wnd->MacroLibrary.groups.empty());
    ASSERT_FALSE(m_wnd->MacroLibrary.groups[0].MacroInfo.empty());
    const size_t groups = m_wnd->MacroLibrary.groups.size();

    // A reset says it is done in the notice at the bottom of the window.
    auto noticeShown = [this] {
        CControlUI* n = Find(kNoticeLabel);
        return n && n->IsVisible() && !n->GetText().IsEmpty();
    };
    auto kbText = [this](const wchar_t* id) { return KB().GetText(id).str(); };
    auto macroText = [this](const wchar_t* id) { return m_wnd->MacroPage.GetText(id).str(); };
    auto mouseText = [this](const wchar_t* id) { return m_wnd->WindowText(id).str(); };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
        std::function<std::wstring(const wchar_t*)> text;
        const wchar_t* question;
        const wchar_t* confirm;
        const wchar_t* cancel;
    };
    auto profileList = [this] { return Find<CListUI>(L"list_KBSet_ProfileVal"); };
    const Case cases[] = {
        {"reset this slot",
         [&] {
             Click(L"btn_kb");
             ChooseInMore(true, L"Reset");
         },
         noticeShown, kbText, L"ResetSlotAsk", L"AskReset", L"MessageCancel"},
        {"delete a profile",
         [&] {
             Click(L"btn_kb");
             Click(L"DefaultProfile0");
             CListUI* list = profileList();
             ASSERT_TRUE(list);
             ASSERT_EQ(list->GetCount(), profiles);
             CControlUI* del = Pm().FindSubControlByName(list->GetItemAt(profiles - 1), L"DeleteProfile");
             ASSERT_TRUE(del && del->IsVisible());
             ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(del->GetPos())));
         },
         [&] { return KBPageProbe::ProfileNum(KB()) != profiles; }, kbText, L"DelProfileAsk",
         L"AskDelete", L"MessageCancel"},
        {"delete a group with its macros",
         [&] {
             if (Shown(L"btn_Mac")) Click(L"btn_Mac");
             CTreeViewUI* tree = Find<CTreeViewUI>(L"tre_Macro_GroupDisplay");
             ASSERT_TRUE(tree);
             CTreeNodeUI* node = tree->GetRootNode(0);
             ASSERT_TRUE(node);
             Pm().UpdateLayout();
             ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(node->GetPos())));
             ASSERT_TRUE(uitest::RightClickAt(Pm(), Centre(node->GetPos())));
             uitest::ProcessEvents(10);
             CPaintManagerUI* menu = pagetest::ManagerOf(FindWindow(L"MenuWnd", nullptr));
             ASSERT_TRUE(menu);
             ASSERT_TRUE(uitest::Click(*menu, L"GroupDelete"));
         },
         [&] { return m_wnd->MacroLibrary.groups.size() != groups; }, macroText, L"DelGroupAsk",
         L"AskDelete", L"MessageCancel"},
        {"reset the mouse",
         [&] {
             if (Shown(L"btn_kb_main")) Click(L"btn_kb_main");
             // The group's delete pushes to both devices: the cards take clicks once it ends.
             ASSERT_TRUE(WaitClickable(L"btn_Null"));
             Click(L"btn_Null");
             ASSERT_TRUE(WaitClickable(L"btn_Mouse_More"));
             ChooseInMore(false, L"Reset");
         },
         noticeShown, mouseText, L"MouseResetAsk", L"MouseMsgReset", L"MouseMsgCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (CControlUI* n = Find(kNoticeLabel)) n->SetVisible(false);
        MessageSeen asked;
        AnswerNext(L"cancel_btn", &asked);
        c.act();
        Settle();
        ASSERT_FALSE(c.done()) << "done without asking";
        ASSERT_EQ(asked.buttons.size(), 2u);
        EXPECT_EQ(asked.buttons[0], c.text(c.cancel));
        EXPECT_EQ(asked.buttons[1], c.text(c.confirm));
        const std::wstring question = c.text(c.question);
        EXPECT_EQ(asked.text.substr(0, std::min(asked.text.size(), question.find(L'%'))),
                  question.substr(0, question.find(L'%')));
        MessageSeen confirmed;
        AnswerNext(L"confirm_btn", &confirmed);
        c.act();
        Settle();
        EXPECT_EQ(confirmed.text, asked.text);
        EXPECT_TRUE(uitest::WaitUntil(c.done, kWaitMs));
        ++m_answer;
        pagetest::CloseMessageWindows();
    }
}

// A message that only informs has one button; what it says names what it is about.
TEST_F(WindowsShowTest, InformingMessagesHaveOneButton) {
    Open();
    const std::wstring ok = WindowText(L"OK").str();

    // The last left click stays: the rule is told, and the panel still shows the left click
    // chosen, not the function refused.
    Click(L"btn_Null");
    Click(L"opt_MouseNav_Keys");
    Click(L"btn_MouseKey_Click0");
    Click(L"opt_MouseKey_Mouse");
    MessageSeen rule;
    AnswerNext(L"confirm_btn", &rule);
    Click(L"ItemValue3_Right");
    Settle();
    EXPECT_EQ(rule.text, WindowText(L"MouseMsgLastLeft").str());
    EXPECT_EQ(rule.buttons, std::vector<std::wstring>{WindowText(L"MouseMsgOk").str()});
    auto* list = Find<CListUI>(L"list_MouseKey_Mouse");
    ASSERT_TRUE(list);
    CControlUI* left = Find(L"ItemValue1_Left");
    CControlUI* right = Find(L"ItemValue3_Right");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(list->GetItemAt(list->GetCurSel()), left);
    // Drawn so: the left click's row has the selected row's colour, the right click's not.
    const DWORD selectedRow = 0xFF2F3542;
    auto rowColour = [this](CControlUI* row) {
        const RECT r = row->GetPos();
        return uitest::PixelAt(Main(), r.right - 6, (r.top + r.bottom) / 2);
    };
    EXPECT_EQ(rowColour(left), selectedRow);
    EXPECT_NE(rowColour(right), selectedRow);
    EXPECT_EQ(Mouse().Model().KeyMaps[0].at(L"btn_MouseKey_Click0").Code, 1);
    Click(L"btn_MouseKey_Close");

    // A keyboard settings file that is not one: told with the file and the reason, one OK.
    const std::string bad = m_dir.path() + "/bad.KB.Config";
    ASSERT_TRUE(WriteFileAtomic(bad, "not a settings file"));
    m_dialogs.open = {Utf8ToDui(bad)};
    Click(L"btn_kb");
    ChooseInMore(true, L"Import");
    MessageSeen failed = TakeMessage();
    EXPECT_NE(failed.text.find(L"bad.KB.Config"), std::wstring::npos) << WideToUtf8(failed.text);
    EXPECT_EQ(failed.buttons, std::vector<std::wstring>{ok});

    // A key matrix that places no key of this keyboard: the file is named, in the language's
    // words also in its dialog.
    Language(L"lan_fr");
    const std::string matrix = m_dir.path() + "/nokeys.ini";
    ASSERT_TRUE(WriteFileAtomic(matrix, "[KEYMAP]\nnothing=1\n"));
    m_dialogs.open = {Utf8ToDui(matrix)};
    ChooseInMore(true, L"ImportMatrix");
    EXPECT_EQ(m_dialogs.lastFilter, KB().GetText(L"FilterMatrix"));
    EXPECT_EQ(m_dialogs.lastFilter.Find(L"All Files"), -1);
    MessageSeen refused = TakeMessage();
    EXPECT_NE(refused.text.find(L"nokeys.ini"), std::wstring::npos) << WideToUtf8(refused.text);
    EXPECT_NE(refused.text.find(KB().GetText(L"MatrixImportErr").str()), std::wstring::npos)
        << WideToUtf8(refused.text);
    EXPECT_EQ(refused.buttons, std::vector<std::wstring>{WindowText(L"OK").str()});
}

// Every window opened over the main window belongs to it as the window manager understands
// it, opened the way the user opens it: it is kept above the main window (a click there does
// not bury it), is a dialog or a utility window with no frame but its skin's and no minimise
// or maximise, carries the title it draws (a message's own title, never an inner name), and
// shows centred over the main window, or, a popup, where its opener puts it inside the window.
TEST_F(WindowsShowTest, WindowsOpenedOverTheMainWindowBelongToIt) {
    using Type = uitest::WindowManagerView::Type;
    // A data folder that cannot be written: the start says so, and a change's save fails.
    std::optional<programfolder::ReadOnlyFolder> readOnly;
    readOnly.emplace(programfolder::UserData(m_dir));
    Open();
    const HWND startNotice = m_wnd->CurrentNotice() ? m_wnd->CurrentNotice()->GetHWND() : nullptr;
    ASSERT_TRUE(startNotice && IsWindowVisible(startNotice));
    const std::wstring mainTitle = uitest::WindowManagerSees(Main()).title.str();
    ASSERT_FALSE(mainTitle.empty());
    auto clickIn = [](const wchar_t* control) {
        return [control](HWND h) {
            CPaintManagerUI* pm = pagetest::ManagerOf(h);
            ASSERT_TRUE(pm);
            ASSERT_TRUE(uitest::Click(*pm, control)) << WideToUtf8(control);
        };
    };
    auto destroy = [](HWND h) { DestroyWindow(h); };
    KBKeyRecord lostKey;
    struct Row {
        const char* what;
        std::function<void()> open;  // the user's way there
        const wchar_t* cls;           // null: the start's notice
        Type type;
        const wchar_t* titleControl;  // the title it draws; null: it has the main window's
        bool centred;                 // else placed by its opener, inside the main window
        std::function<void(HWND)> leave;
    };
    const Row rows[] = {
        {"the start's notice of a folder that cannot be written", [] {}, nullptr, Type::Utility,
         L"MessageTitle", true,
         [&](HWND h) {
             clickIn(L"confirm_btn")(h);
             // A save the start made fails too (said in its own message): not this row's.
             pagetest::CloseMessageWindows();
         }},
        {"a change whose save fails",
         [&] {
             Click(L"btn_kb");
             if (KBPageProbe::Model(KB()).FnEn) Click(L"btn_FnEn0");
             Click(L"btn_KBKey_A");
             Click(L"opt_KBSet_SoftKb");
             Click(L"ItemValue0x05_B");
         },
         L"MsgWnd", Type::Dialog, L"MessageTitle", true,
         [&](HWND h) {
             clickIn(L"confirm_btn")(h);
             pagetest::CloseMessageWindows();
             readOnly.reset();
         }},
        {"the question before a slot is reset", [&] { ChooseInMore(true, L"Reset"); }, L"MsgWnd",
         Type::Utility, L"MessageTitle", true, clickIn(L"cancel_btn")},
        {"a key's tip", [&] { ASSERT_TRUE(uitest::Hover(Pm(), L"btn_KBKey_A")); }, L"PopTipWnd",
         Type::Utility, nullptr, false,
         [](HWND h) { SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)); }},
        {"the message of a key its profile has no record of",
         [&] {
             // The slot without the key's record, as a page without its keyboard's files has it
             // (a file in place of their folder); a profile file missing the key gets it back from
             // the keyboard's template when it is read.
             auto& keys = KBPageProbe::Model(KB()).slotKeyMaps[KBPageProbe::CurrentSlot(KB())];
             lostKey = keys.at(L"btn_KBKey_Q");
             keys.erase(L"btn_KBKey_Q");
             Click(L"btn_KBKey_Q");
         },
         L"MsgWnd", Type::Utility, L"MessageTitle", true,
         [&](HWND h) {
             clickIn(L"confirm_btn")(h);
             KBPageProbe::Model(KB()).slotKeyMaps[KBPageProbe::CurrentSlot(KB())][L"btn_KBKey_Q"] =
                 lostKey;
         }},
        {"the colour picker",
         [&] {
             Click(L"opt_nav_light");
             Click(L"btn_KBLed_ColVal1");
         },
         L"PopColorWnd", Type::Utility, L"color_title", false, clickIn(L"popcancel")},
        {"the sleep time popup", [&] { Click(L"KbSet"); }, L"KBSpecialFuncSet", Type::Utility,
         L"sleep_title", false, destroy},
        {"the settings", [&] { Click(L"btn_set"); }, L"setting", Type::Dialog, L"setting_title",
         true, clickIn(L"btn_close")},
        {"the version window", [&] { Click(L"modal_popwnd_btn"); }, L"SoftVersion", Type::Utility,
         L"lab_VersionTitle", true, clickIn(L"closebtn")},
        {"the close question",
         [&] {
             m_wnd->Remind = 1;
             Click(L"btn_close");
         },
         L"CloseWnd", Type::Dialog, L"close_title", true, clickIn(L"CancelButton")},
        {"the step editor",
         [&] {
             Click(L"btn_Mac");
             auto* tree = Find<CTreeViewUI>(L"tre_Macro_GroupDisplay");
             CTreeNodeUI* group = tree ? tree->GetRootNode(0) : nullptr;
             CTreeNodeUI* macro = group ? group->GetChildNode(0) : nullptr;
             ASSERT_TRUE(macro);
             Pm().UpdateLayout();
             ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(macro->GetPos())));
             Click(L"btn_Macro_InsertKey");
             CPaintManagerUI* menu = pagetest::ManagerOf(FindWindow(L"MenuWnd", nullptr));
             ASSERT_TRUE(menu);
             ASSERT_TRUE(uitest::Click(*menu, L"menu_Macro_InsertKB"));
         },
         L"CPopMacroSetWnd", Type::Utility, L"lab_Motify_Title", true,
         clickIn(L"btn_Motify_Cancel")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bool seen = false;
        // Looked at as soon as it shows, inside whatever loop runs then (a modal window's own).
        std::function<void(int)> look = [&](int tries) {
            m_wnd->RunAfter(20, [&, tries] {
                HWND h = row.cls ? FindWindow(row.cls, nullptr) : startNotice;
                if (!h || !IsWindowVisible(h)) {
                    if (tries > 0) look(tries - 1);
                    return;
                }
                const uitest::WindowManagerView told = uitest::WindowManagerSees(h);
                const uitest::WindowManagerView main = uitest::WindowManagerSees(Main());
                EXPECT_EQ(told.owner, Main());
                EXPECT_EQ(static_cast<int>(told.type), static_cast<int>(row.type));
                EXPECT_FALSE(told.framed);
                EXPECT_FALSE(told.minimise);
                EXPECT_FALSE(told.maximise);
                const std::wstring title =
                    row.titleControl ? PaintedText(h, row.titleControl) : mainTitle;
                EXPECT_EQ(told.title.str(), title);
                const RECT& f = told.frame;
                const RECT& m = main.frame;
                if (row.centred) {
                    EXPECT_LE(std::abs((f.left + f.right) - (m.left + m.right)), 2);
                    EXPECT_LE(std::abs((f.top + f.bottom) - (m.top + m.bottom)), 2);
                } else {
                    EXPECT_TRUE(f.left >= m.left && f.right <= m.right && f.top >= m.top &&
                                f.bottom <= m.bottom)
                        << f.left << "," << f.top << " " << f.right << "," << f.bottom;
                }
                row.leave(h);
                seen = true;
            });
        };
        look(300);
        row.open();
        EXPECT_TRUE(uitest::WaitUntil([&] { return seen; }, kWaitMs));
        uitest::ProcessEvents(20);
        EXPECT_TRUE(uitest::WaitUntil([&] {
            HWND h = row.cls ? FindWindow(row.cls, nullptr) : startNotice;
            return !IsWindow(h) || !IsWindowVisible(h);
        }));
    }
}

// Unticking the selected DPI stage moves the selection to the next stage that is on, and the
// slider and the selected stage's value show that stage.
TEST_F(WindowsShowTest, UntickingTheSelectedStageMovesEverythingToTheNext) {
    Open();
    Click(L"btn_Null");
    Click(L"opt_MouseNav_Dpi");
    const MouseAdvProfile& prof = Mouse().Model().Profile(Mouse().CurrentProfile());
    const int from = prof.cruseldpi;
    int to = -1;
    for (int i = 1; i < 8 && to < 0; ++i)
        if (prof.stages[(from + i) % 8].enabled) to = (from + i) % 8;
    ASSERT_GE(to, 0);
    ASSERT_NE(prof.stages[to].gear, prof.stages[from].gear);
    CDuiString box;
    box.Format(L"chk_MouseAdv_PDIEn%d", from);
    Click(box.GetData());
    Settle();
    EXPECT_EQ(Mouse().Model().Profile(Mouse().CurrentProfile()).cruseldpi, to);
    const std::wstring gear = Mouse().DpiGearText(prof.stages[to].gear).str();
    EXPECT_EQ(PaintedText(Main(), L"lab_MouseAdv_DpiSliderValue"), gear);
    EXPECT_EQ(PaintedText(Main(), L"CurrentDpiEditor"), gear);
    auto* slider = Find<CSliderUI>(L"btn_MouseAdv_DpiSlider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->GetValue(), prof.stages[to].gear);
    CDuiString option;
    option.Format(L"chk_MouseAdv_SelDPI%d", to);
    EXPECT_TRUE(Find<COptionUI>(option.GetData())->IsSelected());
}

// After a language change the pages speak the new language at once: the caps of changed keys
// (media keys too) and the mouse's list of buttons.
TEST_F(WindowsShowTest, PagesFollowALanguageChange) {
    Open();
    Click(L"btn_kb");
    // Through the panel: a system key and a media key.
    struct {
        const wchar_t* key;
        const wchar_t* tab;
        const wchar_t* item;
        const wchar_t* capId;
    } keys[] = {{L"btn_KBKey_A", L"opt_KBSet_Special", L"ItemValue0x12C_SysPower", L"KeyFn_SysPower"},
                {L"btn_KBKey_B", L"opt_KBSet_Special", L"ItemValue0xCD_PlayPause", L"KeyFn_PlayPause"}};
    for (const auto& k : keys) {
        Click(k.key);
        Click(k.tab);
        Click(k.item);
        Settle();
    }
    for (const wchar_t* code : {L"lan_cn", L"lan_ar", L"lan_en"}) {
        Language(code);
        Settle();
        for (const auto& k : keys)
            EXPECT_EQ(PaintedText(Main(), k.key), KB().GetText(k.capId).str())
                << WideToUtf8(code) << " " << WideToUtf8(k.key);
    }
    // The mouse's buttons, named by its function lists in the language in use.
    Click(L"btn_Null");
    Click(L"opt_MouseNav_Keys");
    for (const wchar_t* code : {L"lan_de", L"lan_cn"}) {
        Language(code);
        EXPECT_EQ(PaintedText(Main(), L"btn_MouseKey_Click1"), WindowText(L"MouseFnRight").str())
            << WideToUtf8(code);
    }
}

// The mouse links again while its button panel is open: the panel shows the button's function
// and the button shows chosen.
TEST_F(WindowsShowTest, AnOpenButtonPanelFollowsTheMouseLinkingAgain) {
    Open({SimDeviceKind::Mouse});
    SimDevice* mouse = m_sim->Find(SimDeviceKind::Mouse);
    ASSERT_TRUE(mouse);
    Click(L"opt_MouseNav_Keys");
    Click(L"btn_MouseKey_Click1");
    auto* list = Find<CListUI>(L"list_MouseKey_Mouse");
    ASSERT_TRUE(list && list->GetCurSel() >= 0);
    ASSERT_EQ(list->GetItemAt(list->GetCurSel())->GetName(), L"ItemValue3_Right");
    programfolder::Shot(Main(), "panel-before.png");
    m_sim->Unplug(*mouse);
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->MouseLinked == 0; }, kWaitMs));
    uitest::ProcessEvents(100);
    pagetest::CloseMessageWindows();
    programfolder::Shot(Main(), "panel-gone.png");
    m_sim->Plug(*mouse);
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->MouseLinked == 1; }, kWaitMs));
    Settle();
    programfolder::Shot(Main(), "panel-after.png");
    ASSERT_TRUE(Shown(L"ver_mousekeysel"));
    ASSERT_TRUE(list->GetCurSel() >= 0);
    EXPECT_EQ(list->GetItemAt(list->GetCurSel())->GetName(), L"ItemValue3_Right");
    EXPECT_TRUE(Find<COptionUI>(L"btn_MouseKey_Click1")->IsSelected());
}

// Every device went and the mouse came back: its page shows with its card chosen.
TEST_F(WindowsShowTest, TheMouseComingBackHasItsCardChosen) {
    Open();
    Click(L"btn_Null");
    auto* card = Find<COptionUI>(L"btn_Null");
    ASSERT_TRUE(card && card->IsSelected());
    const RECT r = card->GetPos();
    const POINT spot{r.left + 6, (r.top + r.bottom) / 2};
    const DWORD chosen = uitest::PixelAt(Main(), spot.x, spot.y);
    SimDevice* keyboard = m_sim->Find(SimDeviceKind::Keyboard);
    SimDevice* mouse = m_sim->Find(SimDeviceKind::Mouse);
    ASSERT_TRUE(keyboard && mouse);
    m_sim->Unplug(*mouse);
    m_sim->Unplug(*keyboard);
    ASSERT_TRUE(uitest::WaitUntil(
        [this] { return m_wnd->MouseLinked == 0 && m_wnd->DeviceLinked == 0 && m_wnd->CurrentMessageWindow(); },
        kWaitMs));
    m_sim->Plug(*mouse);
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->MouseLinked == 1; }, kWaitMs));
    Settle();
    EXPECT_TRUE(m_wnd->IsMousePageShown());
    EXPECT_TRUE(card->IsSelected());
    EXPECT_EQ(uitest::PixelAt(Main(), spot.x, spot.y), chosen);
}

// The panel opens on the tab of the key's function with that function in view: the special
// functions' list scrolls to a function far down it.
TEST_F(WindowsShowTest, TheKeysFunctionIsScrolledIntoView) {
    Open();
    Click(L"btn_kb");
    // A function far down the list, given to the key through the panel first.
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_Special");
    auto* box = Find<CContainerUI>(L"ver_KBSet_Special");
    ASSERT_TRUE(box);
    CControlUI* item = Find(L"ItemValue0x147_LedColorDn");
    ASSERT_TRUE(item);
    box->EnsureVisible(item);
    Pm().UpdateLayout();
    Click(L"ItemValue0x147_LedColorDn");
    Settle();
    // Another key, then the changed one again: its function shows where it is, scrolled to.
    Click(L"btn_KBKey_B");
    box->SetScrollPos(SIZE{0, 0});
    Click(L"btn_KBKey_A");
    Pm().UpdateLayout();
    auto* option = dynamic_cast<COptionUI*>(item);
    ASSERT_TRUE(option && option->IsSelected());
    const RECT shown = box->GetClientPos();
    const RECT at = item->GetPos();
    EXPECT_GE(at.top, shown.top);
    EXPECT_LE(at.bottom, shown.bottom);
    // And painted there, in its selected look.
    EXPECT_NE(PaintedText(Main(), L"ItemValue0x147_LedColorDn"), L"(none)");
}

// The columns of a text's row that hold ink, as runs [first, last] from left to right, and for
// each run the highest row its ink reaches (0 the top of area); paper is the colour behind it.
struct InkRun {
    int first, last, top;
};
std::vector<InkRun> InkRuns(HWND hwnd, RECT area, DWORD paper) {
    const std::vector<DWORD> px = uitest::PixelsIn(hwnd, area);
    const int w = area.right - area.left, h = area.bottom - area.top;
    auto differs = [&](DWORD c) {
        for (int shift : {0, 8, 16}) {
            const int a = (c >> shift) & 0xFF, b = (paper >> shift) & 0xFF;
            if (std::abs(a - b) > 48) return true;
        }
        return false;
    };
    std::vector<InkRun> runs;
    for (int x = 0; x < w; ++x) {
        int top = -1;
        for (int y = 0; y < h && top < 0; ++y)
            if (differs(px[static_cast<size_t>(y) * w + x])) top = y;
        if (top < 0) continue;
        if (!runs.empty() && runs.back().last == x - 1) {
            runs.back().last = x;
            runs.back().top = std::min(runs.back().top, top);
        } else {
            runs.push_back(InkRun{x, x, top});
        }
    }
    return runs;
}

// A profile name too long for its row: the row's tooltip gives the whole name, and the
// ellipsis where it is cut stands apart from the last letter, wherever the cut falls.
TEST_F(WindowsShowTest, ALongProfileNameShowsWholeInItsTooltip) {
    Open();
    Click(L"btn_kb");
    Click(L"DefaultProfile0");
    auto* list = Find<CListUI>(L"list_KBSet_ProfileVal");
    ASSERT_TRUE(list && list->GetCount() > 0);
    const std::wstring names[] = {
        L"WEEKEND WARRIOR MMO MOUSE MODE WITH MACROS AND WASD KEYS MAXIMUM",  // cut between words
        L"WEEKEND WARRIOR MMO MOUSE MODE WITH MACROS AND WASDKEYSMAXIMUMPO",  // cut inside a word
    };
    for (const std::wstring& name : names) {
        SCOPED_TRACE(DuiToUtf8(name.c_str()));
        CControlUI* rename = Pm().FindSubControlByName(list->GetItemAt(0), L"RenameProfile");
        ASSERT_TRUE(rename && rename->IsVisible());
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(rename->GetPos())));
        uitest::ProcessEvents(20);
        auto* edit = Find<CEditUI>(L"RenameAddProfileEdit");
        ASSERT_TRUE(edit && edit->IsEnabled());
        edit->SetText(L"");
        ASSERT_TRUE(uitest::TypeText(Pm(), L"RenameAddProfileEdit", name.c_str()));
        ASSERT_TRUE(uitest::PressEnter(Pm(), L"RenameAddProfileEdit"));
        Settle();
        pagetest::CloseMessageWindows();
        Pm().UpdateLayout();
        auto* label = dynamic_cast<CLabelUI*>(Pm().FindSubControlByName(list->GetItemAt(0), L"ProfileName"));
        ASSERT_TRUE(label);
        ASSERT_EQ(label->GetText().str(), name);
        const auto shown = uitest::ShownTexts(Main());
        const auto painted = std::find_if(shown.begin(), shown.end(), [&](const uitest::ShownText& t) {
            return t.control == L"ProfileName" && t.text.str() == name;
        });
        ASSERT_NE(painted, shown.end());
        ASSERT_GT(painted->need.cx, painted->room.right - painted->room.left) << "the name fits";

        // As drawn: the last three marks are the ellipsis's dots, low in the line; the letters
        // end further from the first dot than the dots stand from each other.
        const RECT at = label->GetPos();
        const RECT ink = uitest::InkBounds(Main(), at);
        ASSERT_FALSE(IsRectEmpty(ink));
        programfolder::Shot(Main(), "profile-long-name.png");
        const std::vector<InkRun> runs = InkRuns(Main(), RECT{at.left, ink.top, at.right, ink.bottom},
                                                    uitest::PixelAt(Main(), at.left, at.top + 1));
        ASSERT_GE(runs.size(), 4u);
        const size_t n = runs.size();
        const int height = ink.bottom - ink.top;
        for (size_t d = n - 3; d < n; ++d) EXPECT_GT(runs[d].top, height / 2) << "not a dot";
        const int dotGap = std::max(runs[n - 2].first - runs[n - 3].last, runs[n - 1].first - runs[n - 2].last) - 1;
        const int letterGap = runs[n - 3].first - runs[n - 4].last - 1;
        EXPECT_GT(letterGap, dotGap);
        EXPECT_GE(letterGap, 3);
        EXPECT_LE(runs[n - 1].last + at.left, at.right - 1);

        ASSERT_TRUE(uitest::MoveMouseTo(Pm(), Centre(label->GetPos())));
        EXPECT_EQ(uitest::ShownToolTip(Main()).str(), name);
    }
    // A name that shows whole needs none.
    ASSERT_GT(list->GetCount(), 1);
    CControlUI* other = Pm().FindSubControlByName(list->GetItemAt(1), L"ProfileName");
    ASSERT_TRUE(other);
    ASSERT_TRUE(uitest::MoveMouseTo(Pm(), Centre(other->GetPos())));
    EXPECT_EQ(uitest::ShownToolTip(Main()).str(), L"");

    // Right to left, the slot's button cuts the (left-to-right) name at its end: the dots are
    // the rightmost marks, apart from the letters before them.
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    Language(L"lan_ar");
    uitest::FinishAnimations(Pm());
    Pm().UpdateLayout();
    CControlUI* slot = Find(L"DefaultProfile0");
    ASSERT_TRUE(slot && slot->IsVisible());
    // The slot's mark is at its right end, beyond the name's room.
    const RECT s = [&] {
        RECT r = slot->GetPos();
        r.right -= 20;
        return r;
    }();
    const RECT sInk = uitest::InkBounds(Main(), RECT{s.left + 16, s.top + 8, s.right, s.bottom - 8});
    ASSERT_FALSE(IsRectEmpty(sInk));
    programfolder::Shot(Main(), "profile-long-name-ar.png");
    // The button's paper changes along it: each column is read against its own paper above.
    std::vector<InkRun> runs;
    for (int x = s.left + 2; x < s.right; ++x) {
        const DWORD paper = uitest::PixelAt(Main(), x, sInk.top - 3);
        const std::vector<InkRun> column = InkRuns(Main(), RECT{x, sInk.top, x + 1, sInk.bottom}, paper);
        if (column.empty()) continue;
        if (!runs.empty() && runs.back().last == x - 1) {
            runs.back().last = x;
            runs.back().top = std::min(runs.back().top, column.front().top);
        } else {
            runs.push_back(InkRun{x, x, column.front().top});
        }
    }
    ASSERT_GE(runs.size(), 4u);
    const size_t n = runs.size();
    const int height = sInk.bottom - sInk.top;
    for (size_t d = n - 3; d < n; ++d) EXPECT_GT(runs[d].top, height / 2) << "not a dot at " << runs[d].first;
    EXPECT_GE(runs[n - 3].first - runs[n - 4].last - 1, 3);
}

// The repeat rule belongs to a macro: with a group chosen in the tree neither the rule's
// options nor its count are drawn; with a macro chosen both are.
TEST_F(WindowsShowTest, TheRepeatRuleShowsOnlyForAMacro) {
    Open();
    if (Shown(L"btn_Mac")) Click(L"btn_Mac");
    auto* tree = Find<CTreeViewUI>(L"tre_Macro_GroupDisplay");
    ASSERT_TRUE(tree);
    CTreeNodeUI* group = tree->GetRootNode(0);
    ASSERT_TRUE(group && !group->ChildNodes().empty());
    CTreeNodeUI* macro = group->ChildNodes().front();
    const struct {
        const char* what;
        CTreeNodeUI* node;
        bool shown;
    } cases[] = {{"a macro", macro, true}, {"its group", group, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pm().UpdateLayout();
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(c.node->GetPos())));
        uitest::ProcessEvents(10);
        Pm().UpdateLayout();
        for (const wchar_t* control : {L"opt_Macro_CycleTimes", L"Edit_Macro_Time"})
            EXPECT_EQ(PaintedText(Main(), control) != L"(none)", c.shown) << WideToUtf8(control);
    }
}
namespace {

// The page tabs at the top of the device pages, as drawn: each tab's text inside its tab with
// room to spare, and neighbouring texts clearly apart, in the languages with long tab names
// and in both skins.
TEST_F(WindowsShowTest, PageTabTextsStandApartInEveryLanguage) {
    Open();
    struct Strip {
        const wchar_t* page;
        std::vector<const wchar_t*> tabs;
    };
    const Strip strips[] = {
        {L"btn_kb", {L"opt_nav_keys", L"opt_nav_light"}},
        {L"btn_Null", {L"opt_MouseNav_Keys", L"opt_MouseNav_Dpi", L"opt_MouseNav_Light"}},
    };
    const wchar_t* languages[] = {L"lan_ru", L"lan_de"};
    for (int skin = 0; skin < 2; ++skin) {
        if (skin == 1) {
            m_wnd->ChangeSkin();
            Settle();
        }
        for (const wchar_t* language : languages) {
            Language(language);
            for (const Strip& strip : strips) {
                SCOPED_TRACE(DuiToUtf8(language) + (skin ? " light " : " dark ") + DuiToUtf8(strip.tabs[0]));
                Click(strip.page);
                Settle();
                pagetest::CloseMessageWindows();
                Pm().UpdateLayout();
                programfolder::Shot(Main(), (DuiToUtf8(language) + (skin ? "-light-" : "-dark-") +
                                             DuiToUtf8(strip.tabs[0]) + ".png").c_str());
                std::vector<RECT> tabs, inks;
                for (const wchar_t* name : strip.tabs) {
                    CControlUI* tab = Find(name);
                    ASSERT_TRUE(tab && tab->IsVisible()) << DuiToUtf8(name);
                    const RECT r = tab->GetPos();
                    const int mid = (r.top + r.bottom) / 2;
                    // The text's band, read against the tab's own paper above it.
                    const DWORD paper = uitest::PixelAt(Main(), (r.left + r.right) / 2, r.top + 3);
                    const std::vector<InkRun> runs = InkRuns(Main(), RECT{r.left + 1, mid - 7, r.right - 1, mid + 7}, paper);
                    ASSERT_FALSE(runs.empty()) << DuiToUtf8(name);
                    tabs.push_back(r);
                    inks.push_back(RECT{r.left + 1 + runs.front().first, mid - 7, r.left + 1 + runs.back().last + 1, mid + 7});
                }
                for (size_t i = 0; i < tabs.size(); ++i) {
                    EXPECT_GE(inks[i].left - tabs[i].left, 6) << DuiToUtf8(strip.tabs[i]);
                    EXPECT_GE(tabs[i].right - inks[i].right, 6) << DuiToUtf8(strip.tabs[i]);
                    if (i > 0) EXPECT_GE(inks[i].left - inks[i - 1].right, 16) << DuiToUtf8(strip.tabs[i]);
                }
            }
        }
    }
}

// The n lines a text shows in area, as drawn: its ink split into n bands of equal height, each
// with the left and right of its ink.
std::vector<RECT> InkLines(HWND hwnd, RECT area, DWORD paper, int n) {
    const std::vector<DWORD> px = uitest::PixelsIn(hwnd, area);
    const int w = area.right - area.left, h = area.bottom - area.top;
    auto differs = [&](DWORD c) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((c >> shift) & 0xFF) - int((paper >> shift) & 0xFF)) > 48) return true;
        return false;
    };
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(h), {-1, -1});
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (differs(px[static_cast<size_t>(y) * w + x])) {
                if (rows[y].first < 0) rows[y].first = x;
                rows[y].second = x;
                if (top < 0) top = y;
                bottom = y;
            }
    std::vector<RECT> lines;
    if (top < 0 || n < 1) return lines;
    const int pitch = (bottom - top + 1 + n - 1) / n;
    for (int i = 0; i < n; ++i) {
        RECT l{w, top + i * pitch, -1, std::min(bottom + 1, top + (i + 1) * pitch)};
        for (int y = l.top; y < l.bottom; ++y)
            if (rows[y].first >= 0) {
                l.left = std::min<int>(l.left, rows[y].first);
                l.right = std::max<int>(l.right, rows[y].second + 1);
            }
        if (l.right < 0) continue;
        OffsetRect(&l, area.left, area.top);
        lines.push_back(l);
    }
    return lines;
}

// The hint under the mouse picture, as drawn in each language: inside its field, and when it
// wraps, its last line is not a lone word left over from a full line above.
TEST_F(WindowsShowTest, MousePictureHintWrapsIntoEvenLines) {
    Open();
    Click(L"btn_Null");
    Settle();
    for (const auto& entry : fs::directory_iterator(m_dir.path() + "/res/Language")) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".ini") continue;
        const std::wstring code = Utf8ToDui(entry.path().stem().string()).str();
        SCOPED_TRACE(file);
        Language(code.c_str());
        pagetest::CloseMessageWindows();
        Pm().UpdateLayout();
        CControlUI* hint = Find(L"lab_mouse_hint");
        ASSERT_TRUE(hint && hint->IsVisible());
        const RECT r = hint->GetPos();
        const RECT frame = Find(L"con_mousepicture")->GetPos();
        const auto shown = uitest::ShownTexts(Main());
        const auto text = std::find_if(shown.begin(), shown.end(),
                                       [](const uitest::ShownText& t) { return t.control == L"lab_mouse_hint"; });
        ASSERT_NE(text, shown.end());
        // Read against the picture panel's paper above the text.
        const DWORD paper = uitest::PixelAt(Main(), (r.left + r.right) / 2, r.top + 1);
        const std::vector<RECT> lines =
            InkLines(Main(), RECT{frame.left + 2, r.top - 20, frame.right - 2, frame.bottom - 2}, paper, text->lines);
        ASSERT_EQ(lines.size(), static_cast<size_t>(text->lines));
        programfolder::Shot(Main(), ("mouse-hint-" + DuiToUtf8(code.c_str()) + ".png").c_str());
        int widest = 0;
        for (const RECT& l : lines) widest = std::max<int>(widest, l.right - l.left);
        for (const RECT& l : lines) {
            EXPECT_GE(l.left, r.left - 1);
            EXPECT_LE(l.right, r.right + 1);
            EXPECT_GE(l.top, r.top);
            EXPECT_LE(l.bottom, r.bottom);
        }
        EXPECT_LE(lines.size(), 2u);
        if (lines.size() > 1) EXPECT_GE(3 * (lines.back().right - lines.back().left), widest) << "a lone word";
    }
}

// A click function and the built-in macro that sends the same clicks read differently in
// every language: the single click (100) and the first built-in macro (103), the double click
// (101) and the second built-in macro (104). Buttons stored with either show theirs, a
// built-in macro opens the panel on its entry, and only the macros say that they are one.
TEST_F(WindowsShowTest, ClickFunctionsAndTheirBuiltInMacrosReadDifferently) {
    const struct Pair {
        const wchar_t* functionButton;
        int function;
        const wchar_t* functionItem;
        const wchar_t* macroButton;
        int macro;
        const wchar_t* macroItem;
    } pairs[] = {{L"btn_MouseKey_Click3", 100, L"ItemValue100_Click", L"btn_MouseKey_Click4", 103,
                  L"ItemValue103_ClickOnce"},
                 {L"btn_MouseKey_Click5", 101, L"ItemValue101_Double", L"btn_MouseKey_Click6", 104,
                  L"ItemValue104_ClickTwice"}};
    const std::string path = Config("MouseVorn/TalqM8", "MouseConfig.json");
    auto bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes);
    nlohmann::json config = nlohmann::json::parse(*bytes);
    for (const Pair& p : pairs) {
        config["mouseconfig"]["mousekey"][DuiToUtf8(p.functionButton)] = {p.function, p.function, p.function, p.function};
        config["mouseconfig"]["mousekey"][DuiToUtf8(p.macroButton)] = {p.macro, p.macro, p.macro, p.macro};
    }
    ASSERT_TRUE(WriteFileAtomic(path, config.dump(4)));
    Open();
    Click(L"btn_Null");
    Settle();
    for (const auto& entry : fs::directory_iterator(m_dir.path() + "/res/Language")) {
        if (entry.path().extension() != ".ini") continue;
        const std::wstring code = Utf8ToDui(entry.path().stem().string()).str();
        SCOPED_TRACE(entry.path().filename().string());
        Language(code.c_str());
        pagetest::CloseMessageWindows();
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.macro);
            Click(p.macroButton);
            auto* list = Find<CListUI>(L"list_MouseKey_ShortCut");
            ASSERT_TRUE(list && list->IsVisible());
            ASSERT_GE(list->GetCurSel(), 0);
            EXPECT_EQ(list->GetItemAt(list->GetCurSel())->GetName(), p.macroItem);
            const std::wstring function = PaintedText(Main(), p.functionButton);
            const std::wstring macro = PaintedText(Main(), p.macroItem);
            EXPECT_NE(function, L"(none)");
            EXPECT_NE(macro, L"(none)");
            EXPECT_NE(function, macro);
            // The built-in macro says so, in the word the panel's macro tab uses.
            const std::wstring word = PaintedText(Main(), L"opt_KBSet_Macro");
            ASSERT_NE(word, L"(none)");
            EXPECT_NE(macro.find(word), std::wstring::npos) << DuiToUtf8(macro.c_str());
            EXPECT_EQ(function.find(word), std::wstring::npos) << DuiToUtf8(function.c_str());
            // The buttons stored with each show the entry's own text (the function's where its
            // list shows beside the macro's).
            EXPECT_EQ(PaintedText(Main(), p.macroButton), macro);
            const std::wstring functionItem = PaintedText(Main(), p.functionItem);
            if (functionItem != L"(none)") EXPECT_EQ(function, functionItem);
            // Whole, on the buttons as in the list.
            for (const uitest::ShownText& t : uitest::ShownTexts(Main())) {
                if (t.control == p.functionButton || t.control == p.macroButton || t.control == p.macroItem ||
                    t.control == p.functionItem)
                    EXPECT_TRUE(t.WidthFits(1)) << DuiToUtf8(t.control) << " needs " << t.Needed(1) << ", has " << t.Has(1);
            }
        }
    }
}

}  // namespace

// The user leaves the keyboard page on its second slot, whose A types a B, and quits. Each
// later start finds the keyboard on a slot of its own (kept, changed by its own slot key while
// the program was closed, changed back, changed by the key just after the start asked the
// keyboard for its slot): the lit slot button, the painted caps and the keyboard all name the
// slot the keyboard is on.
TEST_F(WindowsShowTest, EveryStartShowsTheSlotTheKeyboardIsOn) {
    Open();
    Click(L"btn_kb");
    Click(L"DefaultProfile1");
    Settle();
    ASSERT_EQ(KBPageProbe::CurrentSlot(KB()), 1);
    if (KBPageProbe::Model(KB()).FnEn) Click(L"btn_FnEn0");
    const std::wstring factory = PaintedText(Main(), L"btn_KBKey_A");
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_SoftKb");
    Click(L"ItemValue0x05_B");
    Settle();
    const std::wstring remapped = PaintedText(Main(), L"btn_KBKey_A");
    ASSERT_NE(remapped, factory) << "the cap shows the remap";

    SimDevice* keyboard = m_sim->Find(SimDeviceKind::Keyboard);
    ASSERT_NE(keyboard, nullptr);
    const struct {
        int closed;  // the slot the keyboard is put on while the program is closed
        int keyed;   // the slot its key chooses as the start has asked for its slot; -1 none
    } starts[] = {{1, -1}, {0, -1}, {1, -1}, {0, 1}};
    for (const auto& start : starts) {
        const int slot = start.keyed >= 0 ? start.keyed : start.closed;
        SCOPED_TRACE(testing::Message() << start.closed << " then " << start.keyed);
        pagetest::CloseMessageWindows();
        programfolder::EndWindow(m_wnd);
        // As the keyboard's own slot key does while the program is closed.
        keyboard->ModifyState(
            [&](SimDeviceState& s) { s.ChangeSlot(static_cast<std::uint8_t>(start.closed)); });
        if (start.keyed >= 0) keyboard->SlotKeyAfterSlotRead(static_cast<std::uint8_t>(start.keyed));
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        Settle();
        EXPECT_EQ(keyboard->State().slot, slot) << "the keyboard stays where it is";
        EXPECT_EQ(Find<COptionUI>(L"DefaultProfile1")->IsSelected(), slot == 1);
        EXPECT_EQ(Find<COptionUI>(L"DefaultProfile0")->IsSelected(), slot == 0);
        EXPECT_EQ(PaintedText(Main(), L"btn_KBKey_A"), slot == 1 ? remapped : factory);
    }
}

// The macro page in the main window on the offscreen platform, driven as a user drives it:
// clicks, menus, the step editor, typed text and keys of the physical keyboard. Every case
// reads the library file afterwards.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/TalqMainWnd.h"
#include "macro/KeyCodes.h"
#include "macro/MacroFileText.h"
#include "macro/page/MacroPage.h"
#include "macro/page/PopMacroSetWnd.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "prefs/PrefsMessages.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/macro/MacroTestSupport.h"
#include "toolkit/UIKeyCapture.h"
#include "toolkit/UIKeyboardLayout.h"
#include "toolkit/UITestDriver.h"
#include "toolkit/UIlib.h"

namespace fs = std::filesystem;

namespace {

using pagetest::FakeDialogs;
using pagetest::ManagerOf;

constexpr DWORD kA = 0x1E, kTab = 0x0F, kRCtrl = 0xE01D;
// The key right of T (Y on a US keyboard, Z on a German one) and the one right of left Shift.
constexpr DWORD kKeyY = 0x15, kKeyZ = 0x2C;

CPaintManagerUI* WindowOfClass(const wchar_t* cls) {
    return ManagerOf(FindWindow(cls, nullptr));
}

POINT Centre(const CControlUI* c) {
    const RECT r = c->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

MacroRecord Bound(MacroRecord m) {
    m.BindKeysInfo[L"Talq K104"] = {{L"KBProfile1", L"F5"}, {L"KBProfile2", L"Fn + F6"}};
    m.BindKeys = 2;
    return m;
}

class MacroPageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentKeyboardLayout(MakeUsKeyboardLayout());
        // A linked keyboard: without a device the window covers itself with its no-device
        // message.
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_library = m_dir.path() + "/data/talq/MacroVorn/MacroData/macroConfig.json";
        m_factory = m_dir.path() + "/res/MacroVorn/MacroDataReset/macroConfigReset.json";
        CMacroStore seed(m_dir.path() + "/data/talq/MacroVorn");
        seed.groups = {
            MakeGroup(L"G-WORK", L"Work",
                      {MakeMacro(L"M-KEYS", L"Keys",
                                 {{0x04, 1, 100},
                                  {0x04, 2, 20},
                                  {kMacEvDpi, kMacStaDpiSet, 0, 3, 0},
                                  {kMacEvLed, 13, 5, 1, 7},
                                  {kMacEvUnknownKey, 1, 10, 9, 9}}),
                       Bound(MakeMacro(L"M-BOUND", L"Bound", {{0x05, 1, 10}}))}),
            MakeGroup(L"G-PLAY", L"Play",
                      {MakeMacro(L"M-MOVE", L"Move", {{kMacEvMove, 4, 10, 10, 20}})}),
        };
        seed.RebuildMacroJson();
        ASSERT_TRUE(seed.SaveMacroConfig());
        SetSystemDialogs(&m_dialogs);

        // The keyboard's first apply covers the window with its overlay until it ends.
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, 10000));
        m_wnd->CenterWindow();
        uitest::ProcessEvents(30);
        CloseMessageWindows();
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mac"));
        auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(Pm().FindControl(L"tab_main"));
        ASSERT_TRUE(tab);
        tab->StopAnimation();
        uitest::ProcessEvents(30);
        ASSERT_TRUE(Pm().FindControl(L"tre_Macro_GroupDisplay")->IsVisible());
    }

    void TearDown() override {
        SetSystemDialogs(nullptr);
        CloseMessageWindows();
        programfolder::Leave(m_wnd);
    }

    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    CMacroPage& Page() { return m_wnd->MacroPage; }
    HWND Main() { return m_wnd->GetHWND(); }
    CTreeViewUI* Tree() { return dynamic_cast<CTreeViewUI*>(Pm().FindControl(L"tre_Macro_GroupDisplay")); }
    CListUI* Steps() { return dynamic_cast<CListUI*>(Pm().FindControl(L"list_Macro_KeyDisplay")); }

    void CloseMessageWindows() {
        for (int i = 0; i < 5; ++i) {
            HWND h = FindWindow(L"MsgWnd", nullptr);
            if (!h) break;
            DestroyWindow(h);
            uitest::ProcessEvents(5);
        }
    }

    // The library as the file holds it now.
    std::vector<MacroGroupRecord> File() {
        m_wnd->MacroLibrary.FlushSaves();  // saves leave the UI thread
        std::vector<MacroGroupRecord> groups;
        auto bytes = ReadFileBytes(m_library);
        EXPECT_TRUE(bytes);
        if (bytes) ParseMacroLibrary(nlohmann::json::parse(*bytes), groups);
        return groups;
    }

    void ClickNode(int g, int m = -1) {
        CTreeNodeUI* node = Tree()->GetRootNode(g);
        ASSERT_TRUE(node);
        if (m >= 0) node = node->GetChildNode(m);
        ASSERT_TRUE(node);
        Pm().UpdateLayout();
        Tree()->EnsureVisible(Tree()->GetItemIndex(node));
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(node)));
    }

    void RightClickNode(int g, int m = -1) {
        CTreeNodeUI* node = Tree()->GetRootNode(g);
        if (m >= 0) node = node->GetChildNode(m);
        ASSERT_TRUE(node);
        Pm().UpdateLayout();
        ASSERT_TRUE(uitest::RightClickAt(Pm(), Centre(node)));
        uitest::ProcessEvents(10);
    }

    // Chooses an item of the open menu as a click on it does.
    void ChooseMenuItem(const wchar_t* item) {
        CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
        ASSERT_TRUE(menu) << "no menu open";
        ASSERT_TRUE(uitest::Click(*menu, item));
        uitest::ProcessEvents(20);
    }

    // Answers the next modal message window with a button, and remembers its text.
    void AnswerNextMessage(const wchar_t* button, CDuiString* text = nullptr) {
        m_wnd->RunAfter(40, [button, text] {
            CPaintManagerUI* pm = WindowOfClass(L"MsgWnd");
            if (!pm) return;
            if (text) *text = pm->FindControl(L"MessageText")->GetText();
            uitest::Click(*pm, button);
        });
    }

    // The text of the modeless message window now open, closing it.
    CDuiString TakeMessage() {
        uitest::ProcessEvents(20);
        CPaintManagerUI* pm = WindowOfClass(L"MsgWnd");
        if (!pm) return L"(none)";
        CDuiString text = pm->FindControl(L"MessageText")->GetText();
        CloseMessageWindows();
        return text;
    }

    // Opens the step editor of row through its edit button, runs drive inside it.
    void EditRow(int row, const std::function<void(CPopMacroSetWnd*, CPaintManagerUI&)>& drive) {
        Page().SetStepEditorObserver([&](CPopMacroSetWnd* wnd) {
            uitest::ProcessEvents(10);
            drive(wnd, wnd->m_pm);
        });
        CControlUI* item = Steps()->GetItemAt(row);
        ASSERT_TRUE(item);
        Steps()->EnsureVisible(row);
        Pm().UpdateLayout();
        CControlUI* modify = Pm().FindSubControlByName(item, L"modify");
        ASSERT_TRUE(modify);
        ASSERT_TRUE(uitest::ClickAt(Pm(), Centre(modify)));
        uitest::ProcessEvents(20);
        Page().SetStepEditorObserver(nullptr);
    }

    // Opens the insert menu, picks the place and the kind, and applies the editor as it is.
    void InsertStep(const wchar_t* place, const wchar_t* kind,
                    const std::function<void(CPopMacroSetWnd*, CPaintManagerUI&)>& drive = {}) {
        Page().SetStepEditorObserver([&](CPopMacroSetWnd* wnd) {
            uitest::ProcessEvents(10);
            if (drive) drive(wnd, wnd->m_pm);
            uitest::Click(wnd->m_pm, L"btn_Motify_Apply");
        });
        ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_InsertKey"));
        uitest::ProcessEvents(20);
        CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(uitest::Click(*menu, place));
        ASSERT_TRUE(IsWindowVisible(menu->GetPaintWindow())) << "the place option keeps the menu";
        ASSERT_TRUE(uitest::Click(*menu, kind));
        uitest::ProcessEvents(30);
        Page().SetStepEditorObserver(nullptr);
    }

    std::vector<std::wstring> RowTexts() {
        std::vector<std::wstring> out;
        for (int i = 0; i < Steps()->GetCount(); ++i)
            out.push_back(Pm().FindSubControlByName(Steps()->GetItemAt(i), L"key")->GetText().str());
        return out;
    }
    std::wstring RowDelay(int i) {
        return Pm().FindSubControlByName(Steps()->GetItemAt(i), L"delay")->GetText().str();
    }

    void Key(DWORD scan, bool down, bool repeat = false) {
        ASSERT_TRUE(uitest::SendNativeKey(Main(), scan, down, repeat));
        uitest::ProcessEvents(5);
    }

    bool Recording() { return Page().IsRecording(); }
    bool RecordTicked() {
        return dynamic_cast<CCheckBoxUI*>(Pm().FindControl(L"btn_Macro_Record"))->GetCheck();
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    std::string m_library, m_factory;
    FakeDialogs m_dialogs;
    CTalqMainWnd* m_wnd = nullptr;
};

// ---------------------------------------------------------------- recording

// The page opens on the library's first group, shown as chosen.
TEST_F(MacroPageWindowTest, OpensOnTheFirstGroup) {
    ASSERT_GT(Tree()->GetRootCount(), 0);
    EXPECT_EQ(Tree()->GetCurSel(), 0);
    auto* first = Tree()->GetRootNode(0);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_EQ(Page().SelectedGroup(), 0);
}

TEST_F(MacroPageWindowTest, RecordsOwnKeysWithTheirPausesAndStoresThemOnStop) {
    ClickNode(0, 0);
    std::int64_t now = 1000;
    m_wnd->MacroLibrary.SetClockForTests([&] { return now; });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    ASSERT_TRUE(Recording());
    EXPECT_TRUE(RecordTicked());
    EXPECT_EQ(Steps()->GetCount(), 0);

    Key(kA, true);
    now += 300;
    Key(kA, true, true);  // the key repeats while held: one press only
    Key(kA, false);
    now += 40;
    Key(kRCtrl, true);
    now += 120'000;  // a long pause is kept as 50 s
    Key(kRCtrl, false);
    now += 15;
    Key(kTab, true);
    Key(kTab, false);
    // Keys go to the recording only: the repeat count never saw them.
    EXPECT_EQ(Pm().FindControl(L"Edit_Macro_Time")->GetText(), L"1");
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"A", L"A", L"R-Ctrl", L"R-Ctrl", L"Tab",
                                                      L"Tab"}));
    EXPECT_EQ(RowDelay(0), L"300 ms");
    EXPECT_EQ(RowDelay(5), L"20 ms");
    const auto changeButton = [&](int row) {
        return Pm().FindSubControlByName(Steps()->GetItemAt(row), L"modify");
    };
    EXPECT_FALSE(changeButton(0)->IsEnabled());  // not while recording

    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(RecordTicked());
    // The rows on show are the stored steps, each one's change button usable again.
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"A", L"A", L"R-Ctrl", L"R-Ctrl", L"Tab",
                                                      L"Tab"}));
    for (int i = 0; i < Steps()->GetCount(); ++i) EXPECT_TRUE(changeButton(i)->IsEnabled()) << i;
    const MacroDataBlock b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 6);
    const int codes[] = {0x04, 0x04, 0xE4, 0xE4, 0x2B, 0x2B};
    const int delays[] = {300, 40, 50000, 15, 0, 20};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.macVal[i], codes[i]) << i;
        EXPECT_EQ(b.macSta[i], i % 2 ? 2 : 1) << i;
        EXPECT_EQ(b.macDly[i], delays[i]) << i;
    }
    EXPECT_EQ(b.macRpt, 1);
    // After the stop the keys reach the window again.
    Key(kA, true);
    EXPECT_EQ(File()[0].MacroInfo[0].macData.num, 6);
}

// A desktop with two layouts, US and German, of which the test switches the active one.
class LayoutPair {
public:
    LayoutPair() {
        std::vector<std::shared_ptr<const KeyboardLayout>> layouts{Layout("us"), Layout("de")};
        m_source = std::make_shared<SwitchableKeyboardLayoutSource>(std::move(layouts));
        FollowKeyboardLayout(m_source);
    }
    ~LayoutPair() { FollowKeyboardLayout(nullptr); }
    void Select(std::size_t index) { m_source->SelectLayout(index); }

private:
    // xkbcommon's keymap where the system has its data, else the same keys by hand.
    static std::shared_ptr<const KeyboardLayout> Layout(const std::string& name) {
        if (auto xkb = MakeXkbKeyboardLayout(name, "")) return xkb;
        class Swapped : public KeyboardLayout {
        public:
            std::optional<KeyChar> CharacterOf(std::uint32_t scan) const override {
                if (scan == kKeyY) return KeyChar{U'z'};
                if (scan == kKeyZ) return KeyChar{U'y'};
                return m_us->CharacterOf(scan);
            }
            std::unique_ptr<KeyboardLayout> m_us = MakeUsKeyboardLayout();
        };
        if (name == "de") return std::make_shared<Swapped>();
        return MakeUsKeyboardLayout();
    }
    std::shared_ptr<SwitchableKeyboardLayoutSource> m_source;
};

// While recording, the button offers to stop, the empty list's picture is gone, and each row
// arrives with its kind icon and its texts under their column headings, as the stored steps
// show after the stop.
TEST_F(MacroPageWindowTest, RecordingRowsArriveInTheirColumnsAndTheButtonOffersToStop) {
    const CDuiString picture = Steps()->GetBkImage();  // the group shows no steps
    ASSERT_FALSE(picture.IsEmpty());
    ClickNode(0, 0);
    auto* record = Pm().FindControl(L"btn_Macro_Record");
    const CDuiString recordText = record->GetText();
    ASSERT_FALSE(recordText.IsEmpty());
    std::int64_t now = 1000;
    m_wnd->MacroLibrary.SetClockForTests([&] { return now += 30; });

    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    ASSERT_TRUE(Recording());
    EXPECT_EQ(record->GetText(), CResourceManager::GetInstance()->GetText(L"StopRecording"));
    EXPECT_NE(record->GetText(), recordText);
    EXPECT_EQ(Steps()->GetCount(), 0);
    EXPECT_TRUE(Steps()->GetBkImage().IsEmpty()) << "the empty list's picture shows while recording";

    // Each column's span, client coordinates.
    struct Columns {
        RECT type, key, option, delay;
        bool typeShown;
        CDuiString typeImage;
    };
    auto columns = [&](int row) {
        Pm().UpdateLayout();
        CControlUI* item = Steps()->GetItemAt(row);
        auto sub = [&](const wchar_t* name) { return Pm().FindSubControlByName(item, name); };
        return Columns{sub(L"type")->GetPos(),   sub(L"key")->GetPos(), sub(L"option")->GetPos(),
                       sub(L"delay")->GetPos(),  sub(L"type")->IsVisible(),
                       sub(L"type")->GetBkImage()};
    };
    std::vector<Columns> arrived;
    for (DWORD scan : {kA, kRCtrl}) {
        Key(scan, true);
        arrived.push_back(columns(Steps()->GetCount() - 1));
        Key(scan, false);
        arrived.push_back(columns(Steps()->GetCount() - 1));
    }
    ASSERT_EQ(Steps()->GetCount(), 4);
    EXPECT_TRUE(Steps()->GetBkImage().IsEmpty());
    // Under the headings: the step's text where "STEP" stands, the delay under "DELAY".
    const RECT stepHead = Pm().FindControl(L"lab_macro_col_step")->GetPos();
    const RECT delayHead = Pm().FindControl(L"lab_macro_col_delay")->GetPos();
    for (const Columns& c : arrived) {
        EXPECT_TRUE(c.typeShown);
        EXPECT_EQ(c.typeImage, L"MacroVorn/png/KB2.png");
        EXPECT_EQ(c.key.left, stepHead.left);
        EXPECT_EQ(c.delay.right, delayHead.right);
    }

    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    ASSERT_FALSE(Recording());
    EXPECT_EQ(record->GetText(), recordText);
    ASSERT_EQ(Steps()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const Columns stored = columns(i);
        for (auto [a, b] : {std::pair{arrived[i].type, stored.type}, {arrived[i].key, stored.key},
                            {arrived[i].option, stored.option}, {arrived[i].delay, stored.delay}}) {
            EXPECT_EQ(a.left, b.left) << "row " << i;
            EXPECT_EQ(a.right, b.right) << "row " << i;
        }
    }
    // A group shows no steps: the picture is back.
    ClickNode(0);
    EXPECT_EQ(Steps()->GetCount(), 0);
    EXPECT_EQ(Steps()->GetBkImage(), picture);
}

// The user switches from the US layout to the German one in the middle of a recording: the rows
// are shown again with the German names, the key just recorded among them, every delay on its
// row, and the recording goes on where it was.
TEST_F(MacroPageWindowTest, ALayoutSwitchDuringARecordingKeepsEveryRowAndDelayInPlace) {
    LayoutPair layouts;
    ClickNode(0, 0);
    std::int64_t now = 1000;
    m_wnd->MacroLibrary.SetClockForTests([&] { return now; });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    Key(kKeyZ, true);
    now += 100;
    Key(kKeyZ, false);
    now += 50;
    Key(kKeyY, true);
    ASSERT_EQ(RowTexts(), (std::vector<std::wstring>{L"Z", L"Z", L"Y"}));

    layouts.Select(1);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !RowTexts().empty() && RowTexts()[0] == L"Y"; }, 10000))
        << "the rows kept the names of the layout before";
    EXPECT_TRUE(Recording());
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"Y", L"Y", L"Z"}));
    EXPECT_EQ(RowDelay(0), L"100 ms");
    EXPECT_EQ(RowDelay(1), L"50 ms");
    EXPECT_EQ(RowDelay(2), L"20 ms");
    EXPECT_TRUE(Steps()->GetBkImage().IsEmpty());
    EXPECT_TRUE(Pm().FindSubControlByName(Steps()->GetItemAt(2), L"type")->IsVisible());
    // The repeat rule chosen for the recording stays chosen.
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Pm().FindControl(kOptCycleTimes))->IsSelected());

    now += 70;
    Key(kKeyY, false);
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"Y", L"Y", L"Z", L"Z"}));
    EXPECT_EQ(RowDelay(2), L"70 ms") << "the pause before the next key lands on its own row";
    EXPECT_EQ(RowDelay(3), L"20 ms");

    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    const MacroDataBlock b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 4);
    const int codes[] = {0x1D, 0x1D, 0x1C, 0x1C};  // the usages stay those of the keys' places
    const int delays[] = {100, 50, 70, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.macVal[i], codes[i]) << i;
        EXPECT_EQ(b.macDly[i], delays[i]) << i;
    }
}

// Key names follow the layout in use: the shown steps and a key captured in the step editor
// take the names of the layout switched to, and back.
TEST_F(MacroPageWindowTest, KeyNamesFollowTheLayoutSwitchedTo) {
    LayoutPair layouts;
    ClickNode(0, 0);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    Key(kKeyZ, true);
    Key(kKeyZ, false);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    ASSERT_EQ(RowTexts(), (std::vector<std::wstring>{L"Z", L"Z"}));

    struct Case {
        std::size_t layout;
        const wchar_t* name;
    };
    for (const Case& c : {Case{1, L"Y"}, Case{0, L"Z"}}) {
        layouts.Select(c.layout);
        EXPECT_TRUE(uitest::WaitUntil([&] { return RowTexts()[0] == c.name; }, 10000))
            << "layout " << c.layout;
        EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{c.name, c.name}));
    }

    // In the step editor: a key captured on the US layout is renamed when German comes in.
    EditRow(0, [&](CPopMacroSetWnd* wnd, CPaintManagerUI& pm) {
        ASSERT_TRUE(uitest::Click(pm, L"chk_Modify_KeyboardValue"));
        ASSERT_TRUE(uitest::SendNativeKey(wnd->GetHWND(), kKeyZ, true));
        ASSERT_TRUE(uitest::SendNativeKey(wnd->GetHWND(), kKeyZ, false));
        uitest::ProcessEvents(10);
        EXPECT_EQ(pm.FindControl(L"chk_Modify_KeyboardValue")->GetText(), L"Z");
        layouts.Select(1);
        EXPECT_TRUE(uitest::WaitUntil(
            [&] { return pm.FindControl(L"chk_Modify_KeyboardValue")->GetText() == L"Y"; }, 10000));
        uitest::Click(pm, L"btn_Motify_Cancel");
    });
}

TEST_F(MacroPageWindowTest, RecordingStopsAtTheDeviceMemoryBudgetAndKeepsTheEvents) {
    ClickNode(0, 0);
    std::int64_t now = 0;
    m_wnd->MacroLibrary.SetClockForTests([&] { return now += 10; });
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    for (int i = 0; i < 124; ++i) {
        Key(kA, true);
        Key(kA, false);
    }
    Key(kA, true);  // event 249 still fits
    ASSERT_TRUE(Recording());
    CDuiString warning;
    AnswerNextMessage(L"confirm_btn", &warning);
    Key(kA, false);  // event 250 does not
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(RecordTicked());
    EXPECT_EQ(warning, Page().GetText(L"RecordWarn"));
    EXPECT_EQ(File()[0].MacroInfo[0].macData.num, 250);
    EXPECT_EQ(Steps()->GetCount(), 250);
}

TEST_F(MacroPageWindowTest, RecordingAGroupIsRefusedAndTheBoxStaysUnticked) {
    ClickNode(0);
    CDuiString text;
    AnswerNextMessage(L"confirm_btn", &text);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    EXPECT_EQ(text, Page().GetText(L"SelMacro"));
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(RecordTicked());
}

// ---------------------------------------------------------------- the step editor

TEST_F(MacroPageWindowTest, StepEditorChangesEachKindItShows) {
    ClickNode(0, 0);
    // A key: captured by pressing it in the editor, with a new delay.
    EditRow(0, [&](CPopMacroSetWnd* wnd, CPaintManagerUI& pm) {
        EXPECT_EQ(pm.FindControl(L"chk_Modify_KeyboardValue")->GetText(), L"A");
        ASSERT_TRUE(uitest::Click(pm, L"chk_Modify_KeyboardValue"));
        EXPECT_TRUE(wnd->IsCapturing());
        ASSERT_TRUE(uitest::SendNativeKey(wnd->GetHWND(), kRCtrl, true));
        ASSERT_TRUE(uitest::SendNativeKey(wnd->GetHWND(), kRCtrl, false));
        uitest::ProcessEvents(10);
        EXPECT_EQ(pm.FindControl(L"chk_Modify_KeyboardValue")->GetText(), L"R-Ctrl");
        // A click elsewhere ends the capture; typed digits then reach the delay.
        pm.FindControl(L"edit_Motify_Delay")->SetText(L"");
        ASSERT_TRUE(uitest::TypeText(pm, L"edit_Motify_Delay", L"70000"));
        EXPECT_FALSE(wnd->IsCapturing());
        EXPECT_EQ(pm.FindControl(L"edit_Motify_Delay")->GetText(), L"50000");
        uitest::Click(pm, L"btn_Motify_Apply");
    });
    auto b = File()[0].MacroInfo[0].macData;
    EXPECT_EQ(b.macVal[0], 0xE4);
    EXPECT_EQ(b.macSta[0], 1);
    EXPECT_EQ(b.macDly[0], 50000);
    EXPECT_EQ(RowTexts()[0], L"R-Ctrl");

    // A key step becomes a pointer button release.
    EditRow(1, [&](CPopMacroSetWnd*, CPaintManagerUI& pm) {
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Modify_ListKeyType", 0));
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Modify_MouseType", 2));
        dynamic_cast<CCheckBoxUI*>(pm.FindControl(L"btn_Motify_Status"))->SetCheck(true, false);
        uitest::Click(pm, L"btn_Motify_Apply");
    });
    b = File()[0].MacroInfo[0].macData;
    EXPECT_EQ(b.macVal[1], kMacEvRightButton);
    EXPECT_EQ(b.macSta[1], 2);
    EXPECT_EQ(RowTexts()[1], L"Right Click");

    // A move: direction and distances, and back to a key leaves no distances behind.
    ClickNode(1, 0);
    EditRow(0, [&](CPopMacroSetWnd*, CPaintManagerUI& pm) {
        EXPECT_EQ(pm.FindControl(L"edit_Motify_Xvalue")->GetText(), L"10");
        EXPECT_EQ(pm.FindControl(L"edit_Motify_Yvalue")->GetText(), L"20");
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Motify_XYType", 2));
        EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(pm.FindControl(L"chk_Motify_XDirect"))->GetCheck());
        EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(pm.FindControl(L"chk_Motify_YDirect"))->GetCheck());
        pm.FindControl(L"edit_Motify_Xvalue")->SetText(L"");
        ASSERT_TRUE(uitest::TypeText(pm, L"edit_Motify_Xvalue", L"99999"));
        pm.FindControl(L"edit_Motify_Yvalue")->SetText(L"40");
        uitest::Click(pm, L"btn_Motify_Apply");
    });
    b = File()[1].MacroInfo[0].macData;
    EXPECT_EQ(b.macVal[0], kMacEvMove);
    EXPECT_EQ(b.macSta[0], kMacStaMoveRightUp);
    EXPECT_EQ(b.extVal[0][0], 65535);
    EXPECT_EQ(b.extVal[0][1], 40);
    EXPECT_EQ(RowTexts()[0], L"[→]:65535,[↑]:40");
    EditRow(0, [&](CPopMacroSetWnd*, CPaintManagerUI& pm) {
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Modify_ListKeyType", 1));
        uitest::Click(pm, L"btn_Motify_Apply");
    });
    b = File()[1].MacroInfo[0].macData;
    EXPECT_NE(b.macVal[0], kMacEvMove);
    EXPECT_EQ(b.extVal[0][0], 0);
    EXPECT_EQ(b.extVal[0][1], 0);
    EXPECT_EQ(b.numXY, 0);
}

TEST_F(MacroPageWindowTest, StepEditorKeepsStepsItCannotShow) {
    ClickNode(0, 0);
    const MacroDataBlock before = MacroDataBlock(File()[0].MacroInfo[0].macData);
    // DPI, lighting and an unknown code: applied unchanged, or with a new delay only.
    for (int row : {2, 3, 4}) {
        EditRow(row, [&](CPopMacroSetWnd*, CPaintManagerUI& pm) {
            if (row == 3) pm.FindControl(L"edit_Motify_Delay")->SetText(L"77");
            uitest::Click(pm, L"btn_Motify_Apply");
        });
    }
    const MacroDataBlock after = File()[0].MacroInfo[0].macData;
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(after.macVal[i], before.macVal[i]) << i;
        EXPECT_EQ(after.macSta[i], before.macSta[i]) << i;
        EXPECT_EQ(after.extVal[i][0], before.extVal[i][0]) << i;
        EXPECT_EQ(after.extVal[i][1], before.extVal[i][1]) << i;
        EXPECT_EQ(after.macDly[i], i == 3 ? 77 : before.macDly[i]) << i;
    }
    EXPECT_EQ(after.numCpi, before.numCpi);
    EXPECT_EQ(after.numLed, before.numLed);
}

TEST_F(MacroPageWindowTest, CancelledEditorChangesNothing) {
    ClickNode(0, 0);
    const std::string before = *ReadFileBytes(m_library);
    std::uintptr_t capture = 0;
    EditRow(0, [&](CPopMacroSetWnd* wnd, CPaintManagerUI& pm) {
        ASSERT_TRUE(uitest::Click(pm, L"chk_Modify_KeyboardValue"));
        capture = m_wnd->MacroLibrary.captureHook;
        EXPECT_TRUE(IsKeyCaptureActive(capture));
        ASSERT_TRUE(uitest::SendNativeKey(wnd->GetHWND(), kRCtrl, true));
        ASSERT_TRUE(uitest::ChooseComboItem(pm, L"btn_Modify_ListKeyType", 2));
        uitest::Click(pm, L"btn_Motify_Cancel");
    });
    EXPECT_EQ(*ReadFileBytes(m_library), before);
    EXPECT_EQ(FindWindow(L"CPopMacroSetWnd", nullptr), nullptr);
    // The capture ended with its window: keys reach the page's controls again.
    EXPECT_FALSE(IsKeyCaptureActive(capture));
    EXPECT_EQ(m_wnd->MacroLibrary.captureHook, 0u);
    auto* edit = Pm().FindControl(L"Edit_Macro_Time");
    edit->SetText(L"");
    ASSERT_TRUE(uitest::TypeText(Pm(), L"Edit_Macro_Time", L"5"));
    EXPECT_EQ(edit->GetText(), L"5");
}

// ---------------------------------------------------------------- steps and repeat rule

TEST_F(MacroPageWindowTest, InsertBeforeAndAfterAndDeleteSteps) {
    ClickNode(0, 0);
    // Nothing selected: the new step goes first.
    InsertStep(L"opt_InsertAfter", L"menu_Macro_InsertMouse");
    auto b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 6);
    EXPECT_EQ(b.macVal[0], kMacEvLeftButton);
    EXPECT_EQ(b.macDly[0], 10);
    EXPECT_EQ(Steps()->GetCurSel(), 0);

    // After the last step: it ends the macro and is selected.
    Steps()->SelectItem(5, false, false);
    InsertStep(L"opt_InsertAfter", L"menu_Macro_InsertXY");
    b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 7);
    EXPECT_EQ(b.macVal[6], kMacEvMove);
    EXPECT_EQ(b.macSta[6], kMacStaMoveLeftDown);
    EXPECT_EQ(b.extVal[6][1], 1);
    EXPECT_EQ(Steps()->GetCurSel(), 6);

    // Before row 2.
    Steps()->SelectItem(2, false, false);
    InsertStep(L"opt_InsertBefor", L"menu_Macro_InsertKB");
    b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 8);
    EXPECT_EQ(b.macVal[2], 0x04);
    EXPECT_EQ(Steps()->GetCurSel(), 2);
    EXPECT_EQ(Page().InsertMode(), kStepInsertBefore);

    // Delete the selected step; the one after it is selected then.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Delete"));
    b = File()[0].MacroInfo[0].macData;
    ASSERT_EQ(b.num, 7);
    EXPECT_EQ(b.macVal[2], 0x04);
    EXPECT_EQ(b.macSta[2], 2);
    EXPECT_EQ(Steps()->GetCurSel(), 2);
    EXPECT_EQ(Steps()->GetCount(), 7);

    // Deleting without a selection only says so.
    Steps()->SelectItem(-1, false, false);
    CDuiString text;
    AnswerNextMessage(L"confirm_btn", &text);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Delete"));
    EXPECT_EQ(text, Page().GetText(L"SelOne"));
    EXPECT_EQ(File()[0].MacroInfo[0].macData.num, 7);
}

TEST_F(MacroPageWindowTest, RepeatRuleFollowsTheOptionsAndTheCountNeverBecomesZero) {
    ClickNode(0, 0);
    auto* edit = Pm().FindControl(L"Edit_Macro_Time");
    ASSERT_TRUE(uitest::Click(Pm(), kOptCycleUntilClick));
    EXPECT_EQ(File()[0].MacroInfo[0].macData.rptType & 3, kMacRptUntilClick);
    EXPECT_FALSE(edit->IsEnabled());
    ASSERT_TRUE(uitest::Click(Pm(), kOptCycleUntilRelease));
    EXPECT_EQ(File()[0].MacroInfo[0].macData.rptType & 3, kMacRptWhileHeld);
    ASSERT_TRUE(uitest::Click(Pm(), kOptCycleTimes));
    EXPECT_EQ(File()[0].MacroInfo[0].macData.rptType & 3, kMacRptCount);
    ASSERT_TRUE(edit->IsEnabled());

    const struct {
        const wchar_t* typed;
        const wchar_t* shown;
        int stored;
    } cases[] = {{L"70000", L"65535", 65535}, {L"0", L"1", 1}, {L"12abc", L"12", 12}, {L"x", L"1", 1}};
    for (const auto& c : cases) {
        edit->SetText(L"");
        ASSERT_TRUE(uitest::TypeText(Pm(), L"Edit_Macro_Time", c.typed));
        EXPECT_EQ(edit->GetText(), c.shown) << DuiToUtf8(c.typed);
        ASSERT_TRUE(uitest::PressEnter(Pm(), L"Edit_Macro_Time"));
        EXPECT_EQ(File()[0].MacroInfo[0].macData.macRpt, c.stored) << DuiToUtf8(c.typed);
    }
}

// ---------------------------------------------------------------- groups and macros

TEST_F(MacroPageWindowTest, RenamesGroupsAndMacrosByTheMenu) {
    auto rename = [&](int g, int m, const wchar_t* item, const wchar_t* text) {
        ClickNode(g, m);
        RightClickNode(g, m);
        ChooseMenuItem(item);
        auto* edit = Pm().FindControl(L"EditGrpNodeAll");
        ASSERT_TRUE(edit->IsEnabled());
        edit->SetText(L"");
        ASSERT_TRUE(uitest::TypeText(Pm(), L"EditGrpNodeAll", text));
        ASSERT_TRUE(uitest::PressEnter(Pm(), L"EditGrpNodeAll"));
        EXPECT_FALSE(edit->IsEnabled());
    };
    rename(0, -1, L"group_rename", L"  Office  ");
    EXPECT_EQ(File()[0].GrpName, L"Office");
    EXPECT_EQ(Tree()->GetRootNode(0)->GetItemText(), L"Office");
    rename(0, -1, L"group_rename", L"   ");  // blanks only: the old name stays
    EXPECT_EQ(File()[0].GrpName, L"Office");
    rename(0, 1, L"marco_rename", L"Keys");  // a sibling's name gets a number
    EXPECT_EQ(File()[0].MacroInfo[1].MacroName, L"Keys0");
    EXPECT_EQ(Tree()->GetRootNode(0)->GetChildNode(1)->GetItemText(), L"Keys0");
    // The name a macro is given is never a control name of the page.
    rename(1, 0, L"marco_rename", L"btn_Macro_Record");
    EXPECT_EQ(File()[1].MacroInfo[0].MacroName, L"btn_Macro_Record");
    EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(Pm().FindControl(L"btn_Macro_Record")));
}

// The rename edit lies over the name it renames, so the old name does not show beside it;
// Escape drops what was typed and keeps the old name.
TEST_F(MacroPageWindowTest, RenameEditCoversTheNameAndEscapeKeepsIt) {
    for (int m : {-1, 0}) {
        ClickNode(0, m);
        RightClickNode(0, m);
        ChooseMenuItem(m < 0 ? L"group_rename" : L"marco_rename");
        CTreeNodeUI* node = m < 0 ? Tree()->GetRootNode(0) : Tree()->GetRootNode(0)->GetChildNode(0);
        auto* edit = Pm().FindControl(L"EditGrpNodeAll");
        ASSERT_TRUE(edit->IsEnabled());
        Pm().UpdateLayout();
        const RECT row = node->GetPos(), box = edit->GetPos();
        // Between the row's start and the edit only the indent and the expand marker show.
        const RECT before = uitest::InkBounds(Main(), RECT{row.left, row.top + 2, box.left, row.bottom - 2});
        const int markerEnd = row.left + node->GetTreeLevel() * 18 + 14;
        EXPECT_TRUE(IsRectEmpty(before) || before.right <= markerEnd)
            << m << ": ink up to " << before.right << ", marker ends at " << markerEnd;
        const std::wstring old = node->GetItemText().str();
        ASSERT_TRUE(uitest::TypeText(Pm(), L"EditGrpNodeAll", L"Typed"));
        ASSERT_TRUE(uitest::SendNativeKey(Main(), 0x01, true));  // Escape
        ASSERT_TRUE(uitest::SendNativeKey(Main(), 0x01, false));
        uitest::ProcessEvents(10);
        EXPECT_FALSE(edit->IsEnabled()) << m;
        EXPECT_EQ(node->GetItemText().str(), old) << m;
        EXPECT_EQ(m < 0 ? File()[0].GrpName.str() : File()[0].MacroInfo[0].MacroName.str(), old) << m;
    }
}

// Right to left the library tree runs from the right: each expand marker beside its name, a
// macro indented from its group's start, names clear of the scroll bar.
TEST_F(MacroPageWindowTest, RightToLeftTreeKeepsMarkersBesideNamesAndIndents) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    std::wstring code = L"lan_ar";
    SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
    uitest::ProcessEvents(20);
    uitest::FinishAnimations(Pm());
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    Pm().UpdateLayout();
    CTreeNodeUI* group = Tree()->GetRootNode(0);
    CTreeNodeUI* macro = group->GetChildNode(0);
    const RECT g = group->GetPos(), k = macro->GetPos();
    const RECT gInk = uitest::InkBounds(Main(), RECT{g.left, g.top + 2, g.right, g.bottom - 2});
    const RECT kInk = uitest::InkBounds(Main(), RECT{k.left, k.top + 2, k.right, k.bottom - 2});
    ASSERT_FALSE(IsRectEmpty(gInk));
    ASSERT_FALSE(IsRectEmpty(kInk));
    // The group's marker starts its row at the right, the macro's name starts further in.
    EXPECT_GE(gInk.right, g.right - 14);
    EXPECT_LE(kInk.right, gInk.right - 14);
    // The group's name is beside its marker, not across the row.
    const RECT name = group->GetTextRect();
    const RECT nameInk = uitest::InkBounds(Main(), RECT{name.left, name.top + 2, name.right, name.bottom - 2});
    EXPECT_GE(nameInk.right, name.right - 12);
    // No row reaches under the tree's scroll bar.
    if (CScrollBarUI* bar = Tree()->GetVerticalScrollBar(); bar && bar->IsVisible()) {
        const RECT b = bar->GetPos();
        EXPECT_TRUE(k.right <= b.left || k.left >= b.right);
    }
    programfolder::Shot(Main(), "macro-tree-ar.png");

    // A step's delay reads number first: the digits, taller than "ms", on the left.
    ClickNode(0, 0);
    Pm().UpdateLayout();
    CControlUI* delay = Pm().FindSubControlByName(Steps()->GetItemAt(0), L"delay");
    ASSERT_TRUE(delay);
    const RECT d = delay->GetPos();
    const RECT ink = uitest::InkBounds(Main(), RECT{d.left, d.top + 1, d.right, d.bottom - 1});
    ASSERT_FALSE(IsRectEmpty(ink));
    const RECT tall = uitest::InkBounds(Main(), RECT{ink.left - 1, ink.top, ink.right, ink.top + 2});
    ASSERT_FALSE(IsRectEmpty(tall));
    EXPECT_LT((tall.left + tall.right) / 2, (ink.left + ink.right) / 2);
}

// The step editor's skin may hold the option that is also a container.
TEST_F(MacroPageWindowTest, StepEditorSkinBuildsTheOptionContainer) {
    const std::string skin = m_dir.path() + "/res/skin/dark/popmacroset.xml";
    auto bytes = ReadFileBytes(skin);
    ASSERT_TRUE(bytes);
    std::string text = *bytes;
    const std::string body = "<VerticalLayout name=\"motify_body\"";
    const auto at = text.find(body);
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "<VerticalLayoutEx name=\"probe_vex\" height=\"1\"><Control name=\"probe_child\"/></VerticalLayoutEx>");
    ASSERT_TRUE(WriteFileAtomic(skin, text));
    ClickNode(0, 0);
    bool built = false;
    EditRow(0, [&](CPopMacroSetWnd*, CPaintManagerUI& pm) {
        CControlUI* c = pm.FindControl(L"probe_vex");
        built = c && c->GetInterface(L"CVerticalLayoutExUI") && pm.FindControl(L"probe_child");
        uitest::Click(pm, L"btn_Motify_Cancel");
    });
    EXPECT_TRUE(built);
}

TEST_F(MacroPageWindowTest, AddsAndDeletesGroupsAndMacros) {
    ClickNode(0, 0);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_AddMacGroup"));
    auto file = File();
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[1].GrpName, Page().GetText(L"New Group"));
    ASSERT_EQ(file[1].MacroInfo.size(), 1u);
    EXPECT_EQ(file[1].MacroInfo[0].macData.macRpt, 1);
    EXPECT_EQ(Page().SelectedGroup(), 1);
    EXPECT_EQ(Page().SelectedMacro(), 0);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_AddNewMac"));
    EXPECT_EQ(File()[1].MacroInfo[1].MacroName, Page().GetText(L"New Macro") + L"0");

    // A bound macro asks first; cancel keeps it, confirm deletes it, gives up its place in
    // the memory of the keyboard's current slot and marks the keyboard for a push.
    CKBConfig& keyboard = KBPageProbe::Model(m_wnd->KBPage);
    const int slot = keyboard.curporfile;
    ASSERT_FALSE(keyboard.slotKeyMaps[slot].empty());
    KBKeyRecord& key = keyboard.slotKeyMaps[slot].begin()->second;
    key.KBKey = kKBCodeMacro;
    key.grpGuid = L"G-WORK";
    key.macGuid = L"M-BOUND";
    key.MemMacId = 0;
    keyboard.macroBindings.Rebuild(keyboard.slotKeyMaps);
    ClickNode(0, 1);
    RightClickNode(0, 1);
    AnswerNextMessage(L"cancel_btn");
    ChooseMenuItem(L"marco_delete");
    EXPECT_EQ(File()[0].MacroInfo.size(), 2u);
    EXPECT_FALSE(m_wnd->BoundMacroPending());
    EXPECT_NE(keyboard.macroBindings.Find(slot, L"G-WORK", L"M-BOUND"), nullptr);
    RightClickNode(0, 1);
    AnswerNextMessage(L"confirm_btn");
    ChooseMenuItem(L"marco_delete");
    ASSERT_EQ(File()[0].MacroInfo.size(), 1u);
    EXPECT_TRUE(m_wnd->BoundMacroPending());
    EXPECT_EQ(keyboard.macroBindings.Find(slot, L"G-WORK", L"M-BOUND"), nullptr);
    EXPECT_EQ(Tree()->GetRootNode(0)->GetCountChild(), 1);
    EXPECT_EQ(Page().SelectedMacro(), 0);

    ClickNode(2);
    RightClickNode(2);
    // Its macros go with it: asked first.
    pagetest::AnswerNextQuestion(m_wnd);
    ChooseMenuItem(L"GroupDelete");
    file = File();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1].GrpName, Page().GetText(L"New Group"));
    EXPECT_EQ(Tree()->GetRootCount(), 2);
}

TEST_F(MacroPageWindowTest, AMacroBoundToKeysShowsThem) {
    ClickNode(0, 0);
    EXPECT_FALSE(Pm().FindControl(L"VLayout_BindKeys_Info")->IsVisible());
    ClickNode(0, 1);
    EXPECT_TRUE(Pm().FindControl(L"VLayout_BindKeys_Info")->IsVisible());
    EXPECT_TRUE(Pm().FindControl(L"label_bindkeys")->IsVisible());
    EXPECT_EQ(Pm().FindControl(L"label_bindkeys_num")->GetText(), L"2");
    auto* list = dynamic_cast<CContainerUI*>(Pm().FindControl(L"VLayout_BindKeys"));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(Pm().FindSubControlByName(list->GetItemAt(1), L"DeviceName")->GetText(), L"Talq K104");
    EXPECT_EQ(Pm().FindSubControlByName(list->GetItemAt(1), L"DeviceConfig")->GetText(), L"KBProfile2");
    EXPECT_EQ(Pm().FindSubControlByName(list->GetItemAt(1), L"DeviceKey")->GetText(), L"Fn + F6");
    // A change of a bound macro marks the keyboard for a push.
    ASSERT_TRUE(uitest::Click(Pm(), kOptCycleUntilClick));
    EXPECT_TRUE(m_wnd->BoundMacroPending());
}

// What destroys work is written in the warning colour in both context menus of the tree, as
// drawn: the group menu's delete item as the macro menu's.
TEST_F(MacroPageWindowTest, DeleteItemsOfBothMenusReadInTheWarningColour) {
    // The ink furthest from the item's paper.
    auto ink = [](HWND menu, const CControlUI* item) {
        const std::vector<DWORD> px = uitest::PixelsIn(menu, item->GetPos());
        std::map<DWORD, int> counts;
        for (DWORD c : px) ++counts[c];
        DWORD paper = px.front();
        for (const auto& [c, n] : counts)
            if (n > counts[paper]) paper = c;
        auto channel = [](DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
        DWORD best = paper;
        int far = 0;
        for (DWORD c : px) {
            int d = 0;
            for (int shift : {0, 8, 16}) d += std::abs(channel(c, shift) - channel(paper, shift));
            if (d > far) far = d, best = c;
        }
        return std::array<int, 3>{channel(best, 16), channel(best, 8), channel(best, 0)};
    };
    const struct {
        int group, macro;
        const wchar_t* item;
    } cases[] = {{0, 1, L"marco_delete"}, {1, -1, L"GroupDelete"}};
    for (int skin = 0; skin < 2; ++skin) {
        if (skin == 1) {
            m_wnd->ChangeSkin();
            uitest::ProcessEvents(20);
            ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mac"));
            uitest::FinishAnimations(Pm());
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(DuiToUtf8(c.item) + (skin ? " light" : " dark"));
            ClickNode(c.group, c.macro);
            RightClickNode(c.group, c.macro);
            CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
            ASSERT_TRUE(menu);
            menu->UpdateLayout();
            CControlUI* item = menu->FindControl(c.item);
            ASSERT_TRUE(item && item->IsVisible());
            const auto [r, g, b] = ink(menu->GetPaintWindow(), item);
            EXPECT_GT(r, g + 60) << r << "," << g << "," << b;
            EXPECT_GT(r, b + 60) << r << "," << g << "," << b;
            DestroyWindow(menu->GetPaintWindow());
            uitest::ProcessEvents(10);
        }
    }
}

// The step editor's buttons leave room around their texts in every language, as drawn.
TEST_F(MacroPageWindowTest, StepEditorButtonsLeaveRoomAroundTheirTextsInEveryLanguage) {
    for (const auto& entry : fs::directory_iterator(m_dir.path() + "/res/Language")) {
        if (entry.path().extension() != ".ini") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::wstring code = Utf8ToDui(entry.path().stem().string()).str();
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        uitest::ProcessEvents(10);
        CloseMessageWindows();
        uitest::FinishAnimations(Pm());
        ClickNode(0, 0);
        bool measured = false;
        EditRow(0, [&](CPopMacroSetWnd* wnd, CPaintManagerUI& pm) {
            pm.UpdateLayout();
            for (const wchar_t* button : {L"btn_Motify_Apply", L"btn_Motify_Cancel"}) {
                CControlUI* b = pm.FindControl(button);
                ASSERT_TRUE(b && b->IsVisible());
                const auto [left, right] = pagetest::TextRoomInButton(wnd->GetHWND(), b->GetPos());
                EXPECT_GE(left, 8) << DuiToUtf8(b->GetText());
                EXPECT_GE(right, 8) << DuiToUtf8(b->GetText());
            }
            measured = true;
            uitest::Click(pm, L"btn_Motify_Cancel");
        });
        EXPECT_TRUE(measured);
    }
}

// The bound-key heading and its count keep their row between the step list and the bound-key
// list in every language and skin, also after the language changed while they were shown.
TEST_F(MacroPageWindowTest, BoundKeyHeadingSitsAboveItsListInEveryLanguage) {
    struct Case {
        bool otherSkin;
        const wchar_t* language;
        const char* shot;
    };
    const Case cases[] = {
        {false, L"lan_cn", "macro-bindkeys-cn-dark.png"},
        {false, L"lan_en", "macro-bindkeys-en-dark.png"},
        {true, L"lan_cn", "macro-bindkeys-cn-light.png"},
        {true, L"lan_de", "macro-bindkeys-de-light.png"},
    };
    bool switched = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.language) + (c.otherSkin ? " light" : " dark"));
        if (c.otherSkin && !switched) {
            m_wnd->ChangeSkin();
            uitest::ProcessEvents(20);
            ASSERT_TRUE(uitest::Click(Pm(), L"btn_Mac"));
            uitest::FinishAnimations(Pm());
            switched = true;
        }
        // Shown once before the language changes, as a user who looked at it first sees it.
        ClickNode(0, 1);
        std::wstring code = c.language;
        SendMessage(Main(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        uitest::ProcessEvents(20);
        CloseMessageWindows();
        uitest::FinishAnimations(Pm());
        ClickNode(0, 0);
        ClickNode(0, 1);
        Pm().UpdateLayout();
        const RECT steps = Steps()->GetPos();
        const RECT heading = Pm().FindControl(L"label_bindkeys")->GetPos();
        const RECT count = Pm().FindControl(L"label_bindkeys_num")->GetPos();
        const RECT list = Pm().FindControl(L"VLayout_BindKeys")->GetPos();
        programfolder::Shot(Main(), c.shot);
        // Below the steps, above the list, the count beside the heading on the same row.
        EXPECT_GE(heading.top, steps.bottom);
        EXPECT_LE(heading.bottom, list.top);
        EXPECT_LE(count.bottom, list.top);
        EXPECT_GE(count.left, heading.left);
        EXPECT_LT(count.top, heading.bottom);
        EXPECT_GT(count.bottom, heading.top);
        // As drawn: the heading's letters stand whole in the gap above the list, and the count's
        // badge shows there too.
        const RECT above{list.left, steps.bottom, list.right, list.top};
        const RECT headInk = uitest::InkBounds(Main(), RECT{heading.left, above.top + 12, heading.right, above.bottom});
        ASSERT_FALSE(IsRectEmpty(headInk));
        EXPECT_GE(headInk.bottom - headInk.top, 10);
        EXPECT_GE(uitest::InkContrast(Main(), heading), 3.0);
        const RECT countInk = uitest::InkBounds(Main(), RECT{count.left - 2, above.top + 12, count.right + 2, above.bottom});
        EXPECT_GE(countInk.bottom - countInk.top, count.bottom - count.top - 2);
    }
}

// ---------------------------------------------------------------- import, export, reset

TEST_F(MacroPageWindowTest, ImportsSeveralFilesExportsAndReportsABadFile) {
    ClickNode(0);
    const std::string a = m_dir.path() + "/a.Macro.Config", b = m_dir.path() + "/b.Macro.Config";
    // Export: the group without its bindings.
    m_dialogs.save = Utf8ToDui(a);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_exportMacGroup"));
    EXPECT_EQ(m_dialogs.lastFilter, m_wnd->WindowText(L"FilterMacro"));
    EXPECT_EQ(m_dialogs.lastExt, L"Macro.Config");
    auto exported = nlohmann::json::parse(*ReadFileBytes(a));
    for (const auto& m : exported["MacroInfo"]) {
        EXPECT_EQ(m["BindKeys"], 0);
        EXPECT_FALSE(m.contains("BindKeysInfo"));
    }
    ClickNode(1);
    m_dialogs.save = Utf8ToDui(b);
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_exportMacGroup"));

    // Both files at once, after the selected group: the last read comes first.
    ClickNode(0);
    m_dialogs.open = {Utf8ToDui(a), Utf8ToDui(b)};
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_importMacGroup"));
    EXPECT_TRUE(m_dialogs.lastMulti);
    auto file = File();
    ASSERT_EQ(file.size(), 4u);
    EXPECT_EQ(file[1].GrpName, L"Play (2)");
    EXPECT_EQ(file[2].GrpName, L"Work (2)");
    EXPECT_TRUE(file[2].MacroInfo[1].BindKeysInfo.empty());
    EXPECT_EQ(Tree()->GetRootCount(), 4);

    // A broken file among them: nothing is added and the message names it.
    const std::string bad = m_dir.path() + "/broken.Macro.Config";
    std::ofstream(bad) << "{ \"GrpName\": [66, 97";
    const std::string before = *ReadFileBytes(m_library);
    m_dialogs.open = {Utf8ToDui(a), Utf8ToDui(bad)};
    ASSERT_TRUE(uitest::Click(Pm(), L"opt_Macro_importMacGroup"));
    const CDuiString message = TakeMessage();
    EXPECT_GE(message.Find(Page().GetText(L"ImportErr").GetData()), 0) << DuiToUtf8(message);
    EXPECT_GE(message.Find(L"broken.Macro.Config"), 0) << DuiToUtf8(message);
    EXPECT_EQ(*ReadFileBytes(m_library), before);
    EXPECT_EQ(Tree()->GetRootCount(), 4);
}

TEST_F(MacroPageWindowTest, ResetWithABrokenFactoryLibraryLosesNothing) {
    const auto before = File();
    std::ofstream(m_factory, std::ios::trunc) << "{ not json";
    ClickNode(0);
    RightClickNode(0);
    AnswerNextMessage(L"confirm_btn");
    ChooseMenuItem(L"group_reset");
    const CDuiString message = TakeMessage();
    EXPECT_EQ(message, Page().GetText(L"ResetErr"));
    const auto after = File();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t g = 0; g < after.size(); ++g) {
        EXPECT_EQ(after[g].GrpName, before[g].GrpName);
        EXPECT_EQ(after[g].MacroInfo.size(), before[g].MacroInfo.size());
    }
    EXPECT_EQ(Tree()->GetRootCount(), static_cast<int>(before.size()));

    // With the factory library whole, the reset takes it and keeps the old one as backup.
    CMacroStore factory(m_dir.path() + "/fac");
    factory.groups = {MakeGroup(L"G-F", L"Factory", {MakeMacro(L"M-F", L"One", {{0x04, 1, 5}})})};
    factory.RebuildMacroJson();
    std::ofstream(m_factory, std::ios::trunc) << factory.SerializedDoc();
    RightClickNode(0);
    AnswerNextMessage(L"confirm_btn");
    ChooseMenuItem(L"group_reset");
    ASSERT_EQ(File().size(), 1u);
    EXPECT_EQ(File()[0].GrpName, L"Factory");
    EXPECT_EQ(Tree()->GetRootCount(), 1);
    std::vector<MacroGroupRecord> backup;
    ParseMacroLibrary(nlohmann::json::parse(*ReadFileBytes(m_library + ".bak")), backup);
    EXPECT_EQ(backup.size(), before.size());
}

// A library read from a text the program did not write (here the factory library a reset
// takes, on one line, with members the program does not know): each edit of the page writes
// the whole file as the program writes the library it holds, the groups the edit left alone
// included, and what the program does not know stays in it.
TEST_F(MacroPageWindowTest, EditsAfterAResetWriteTheFactoryLibraryAsTheProgramWritesIt) {
    nlohmann::json factory = nlohmann::json::parse(*ReadFileBytes(m_library));
    factory["Zone"] = {{"list", {1, -2, 1.5, nullptr}}, {"text", "ü \"q\"\n"}};
    factory["MacroGrpInfo"][0]["Colour"] = "blue";
    factory["MacroGrpInfo"][1]["MacroInfo"][0]["Note"] = {{"weights", {-7, 2.25}}};
    factory["MacroGrpInfo"][1]["GrpGuid"] = "{8C1F-0A2B-11D0}";
    std::ofstream(m_factory, std::ios::trunc) << factory.dump();
    ClickNode(0);
    RightClickNode(0);
    AnswerNextMessage(L"confirm_btn");
    ChooseMenuItem(L"group_reset");
    ASSERT_EQ(*ReadFileBytes(m_library), factory.dump());

    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"repeat until click",
         [&] {
             ClickNode(0, 0);
             ASSERT_TRUE(uitest::Click(Pm(), kOptCycleUntilClick));
         }},
        {"rename a group",
         [&] {
             ClickNode(1, -1);
             RightClickNode(1, -1);
             ChooseMenuItem(L"group_rename");
             Pm().FindControl(L"EditGrpNodeAll")->SetText(L"");
             ASSERT_TRUE(uitest::TypeText(Pm(), L"EditGrpNodeAll", L"Renamed"));
             ASSERT_TRUE(uitest::PressEnter(Pm(), L"EditGrpNodeAll"));
         }},
        {"a recording",
         [&] {
             ClickNode(1, 0);
             ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
             Key(kA, true);
             Key(kA, false);
             ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        e.edit();
        m_wnd->MacroLibrary.FlushSaves();
        const std::string bytes = ReadFileBytes(m_library).value_or("");
        EXPECT_EQ(bytes, JsonText(m_wnd->MacroLibrary.doc));
        const nlohmann::json file = nlohmann::json::parse(bytes);
        EXPECT_EQ(file["Zone"], factory["Zone"]);
        EXPECT_EQ(file["MacroGrpInfo"][0]["Colour"], "blue");
        EXPECT_EQ(file["MacroGrpInfo"][1]["MacroInfo"][0]["Note"], factory["MacroGrpInfo"][1]["MacroInfo"][0]["Note"]);
    }
    const auto groups = File();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].MacroInfo[0].macData.rptType & 3, kMacRptUntilClick);
    EXPECT_EQ(groups[1].GrpName, L"Renamed");
    EXPECT_EQ(groups[1].MacroInfo[0].macData.num, 2);
}

}  // namespace

namespace {

// The skin switch builds every control anew: the tree, the selection and the steps come back.
TEST_F(MacroPageWindowTest, SkinSwitchRebuildsTheTreeAndTheShownMacro) {
    ClickNode(1, 0);
    m_wnd->ChangeSkin();
    uitest::ProcessEvents(20);
    ASSERT_EQ(Tree()->GetRootCount(), 2);
    EXPECT_EQ(Tree()->GetRootNode(1)->GetChildNode(0)->GetItemText(), L"Move");
    EXPECT_EQ(Page().SelectedGroup(), 1);
    EXPECT_EQ(Page().SelectedMacro(), 0);
    ASSERT_EQ(Steps()->GetCount(), 1);
    EXPECT_EQ(RowTexts()[0], L"[←]:10,[↓]:20");
}

}  // namespace

namespace {

// A protected macro is shown without its steps and cannot be edited, recorded or repeated.
TEST_F(MacroPageWindowTest, AProtectedMacroShowsNoStepsAndTakesNoEdits) {
    m_wnd->MacroLibrary.groups[1].MacroInfo[0].ForbidView = 1;
    ClickNode(1, 0);
    EXPECT_EQ(Steps()->GetCount(), 0);
    for (const wchar_t* option : {kOptCycleUntilRelease, kOptCycleUntilClick, kOptCycleTimes})
        EXPECT_FALSE(Pm().FindControl(option)->IsVisible());
    for (const wchar_t* name :
         {L"Edit_Macro_Time", L"btn_Macro_InsertKey", L"btn_Macro_Record", L"btn_Macro_Delete"})
        EXPECT_FALSE(Pm().FindControl(name)->IsEnabled()) << DuiToUtf8(name);
    // Its menu offers no rename.
    RightClickNode(1, 0);
    CPaintManagerUI* menu = WindowOfClass(L"MenuWnd");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->FindControl(L"marco_rename")->IsVisible());
    EXPECT_TRUE(menu->FindControl(L"marco_delete")->IsVisible());
}

// Edits one right after another, none waited for, all reach the file in the order they were
// made; and the window's end waits for the last of them. The file is read only after the
// window is gone.
TEST_F(MacroPageWindowTest, QuickEditsAllLandAndTheEndWaitsForTheLastSave) {
    ClickNode(0, 0);
    const wchar_t* const rules[] = {kOptCycleUntilClick, kOptCycleUntilRelease, kOptCycleTimes,
                                    kOptCycleUntilClick};
    for (const wchar_t* option : rules) ASSERT_TRUE(uitest::Click(Pm(), option));
    ClickNode(1, -1);
    RightClickNode(1, -1);
    ChooseMenuItem(L"group_rename");
    Pm().FindControl(L"EditGrpNodeAll")->SetText(L"");
    ASSERT_TRUE(uitest::TypeText(Pm(), L"EditGrpNodeAll", L"Fast"));
    ASSERT_TRUE(uitest::PressEnter(Pm(), L"EditGrpNodeAll"));
    ClickNode(1, 0);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    Key(kA, true);
    Key(kA, false);
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_Macro_Record"));
    ASSERT_FALSE(Recording());

    programfolder::Leave(m_wnd);
    m_wnd = nullptr;
    const auto bytes = ReadFileBytes(m_library);
    ASSERT_TRUE(bytes);
    std::vector<MacroGroupRecord> file;
    ParseMacroLibrary(nlohmann::json::parse(*bytes), file);
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].MacroInfo[0].macData.rptType & 3, kMacRptUntilClick);
    EXPECT_EQ(file[1].GrpName, L"Fast");
    ASSERT_EQ(file[1].MacroInfo[0].macData.num, 2);
    EXPECT_EQ(file[1].MacroInfo[0].macData.macVal[0], 0x04);
}

}  // namespace

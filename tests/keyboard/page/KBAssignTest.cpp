// The key-assignment panel in the real main window with a simulated keyboard: remapping keys on
// both layers and a knob, binding macros with their device macro slots and the keyboard's limit
// of macros per slot, each checked in the keyboard's report log and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "device/MacroStream.h"
#include "device/Sleeper.h"
#include "keyboard/KBApplyBuilder.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "prefs/PrefsMessages.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/keyboard/KBTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "ui/PopTipWnd.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

using pagetest::HeldSleeper;

constexpr int kWaitMs = 8000;
using Bytes = std::vector<std::uint8_t>;

// The 41-byte key or knob report (sequence number blanked).
Bytes KeyReport(int command, int sub, int address, const Bytes& record) {
    return CommandReport(command, sub, address, record);
}

// A macro typing the key of HID usage code.
MacroRecord TypingMacro(const wchar_t* guid, const CDuiString& name, std::uint8_t code) {
    MacroRecord m;
    m.MacroGuid = guid;
    m.MacroName = name;
    m.macData.num = 2;
    m.macData.macVal[0] = m.macData.macVal[1] = code;
    m.macData.macSta[0] = 1;
    m.macData.macSta[1] = 2;
    m.macData.macDly[0] = m.macData.macDly[1] = 20;
    return m;
}

class KBAssignTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        // A library of two groups: "Work" with 26 macros, "Games" with one.
        Store().groups.clear();
        MacroGroupRecord work;
        work.GrpGuid = L"G-WORK";
        work.GrpName = L"Work";
        for (int i = 0; i < 26; ++i) {
            CDuiString guid, name;
            guid.Format(L"M-%02d", i);
            name.Format(L"Macro %d", i);
            work.MacroInfo.push_back(TypingMacro(guid.GetData(), name, 0x04 + i));
        }
        MacroGroupRecord games;
        games.GrpGuid = L"G-GAMES";
        games.GrpName = L"Games";
        games.MacroInfo.push_back(TypingMacro(L"M-JUMP", L"Jump", 0x2C));
        Store().groups = {work, games};
        Store().RebuildMacroJson();
        KBPageProbe::LoadAndWait(Page(), &Store());
        ASSERT_GT(KBPageProbe::ProfileNum(Page()), 0);
        uitest::ProcessEvents(20);
        if (KBPageProbe::Model(Page()).FnEn) Click(L"btn_FnEn0");
    }

    void TearDown() override {
        if (m_wnd) uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
        programfolder::Leave(m_wnd);
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    CMacroStore& Store() { return m_wnd->MacroLibrary; }
    KBKeyRecord& Key(const wchar_t* name) { return KBPageProbe::Model(Page()).slotKeyMaps[0].at(name); }
    const std::vector<MemMacroEntry>& Memory() { return KBPageProbe::Model(Page()).macroBindings.Entries(0); }
    template <typename T = CControlUI>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }

    // The writes to the keyboard that an action causes, once its apply has ended.
    std::vector<Bytes> AfterApply(const std::function<void()>& action) {
        m_sim->ClearLog();
        action();
        uitest::ProcessEvents(20);
        EXPECT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(20);
        std::vector<Bytes> out;
        for (const auto& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && !(e.bytes[3] & 0x80)) {
                Bytes b = e.bytes;
                b[4] = 0;
                out.push_back(b);
            }
        return out;
    }
    static std::vector<Bytes> OfCommand(const std::vector<Bytes>& writes, int command) {
        std::vector<Bytes> out;
        for (const Bytes& b : writes)
            if (b[3] == command) out.push_back(b);
        return out;
    }

    void Click(const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(Pm(), name)) << WideToUtf8(name);
        uitest::ProcessEvents(10);
        // The panel slides in under the picture; clicks go where it comes to rest.
        if (auto* slide = Find<CAnimationTabLayoutUI>(L"anima_kb")) slide->StopAnimation();
        Pm().UpdateLayout();
    }
    // Clicks item index of a list, as a user would.
    void ClickItem(const wchar_t* list, int index) {
        auto* l = Find<CListUI>(list);
        ASSERT_TRUE(l);
        ASSERT_LT(index, l->GetCount());
        l->EnsureVisible(index);
        Pm().UpdateLayout();
        const RECT r = l->GetItemAt(index)->GetPos();
        ASSERT_TRUE(uitest::ClickAt(Pm(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        uitest::ProcessEvents(10);
    }
    int CurrentTab() { return Find<CTabLayoutUI>(L"KB_tab_switch")->GetCurSel(); }
    bool Shown(const wchar_t* name) {
        CControlUI* c = Find(name);
        return c && c->IsVisible();
    }
    bool MarkShown(int macroIndex) {
        auto* l = Find<CListUI>(L"list_KBSet_MacroVal");
        if (!l || macroIndex >= l->GetCount()) return false;
        CControlUI* mark = Pm().FindSubControlByName(l->GetItemAt(macroIndex), L"MacroUsed");
        return mark && mark->IsVisible();
    }
    // Opens the panel on a key and binds macro (group, macro) to it through the lists.
    void BindThroughPanel(const wchar_t* key, int group, int macro) {
        Click(key);
        Click(L"opt_KBSet_MacroTab");
        ClickItem(L"list_KBSet_MacroGroupVal", group);
        ClickItem(L"list_KBSet_MacroVal", macro);
    }
    // Key index of a key (row x 8 + column of its matrix place), Fn layer + 160.
    int KeyIndex(const wchar_t* name) {
        const std::string pos = DuiToUtf8(Key(name).matrixPos);
        return std::stoi(pos) * 8 + std::stoi(pos.substr(pos.find('_') + 1));
    }
    // Binds macros 0..n-1 of "Work" to n keys of slot 0 in the model, as a loaded file would.
    std::vector<CDuiString> FillMemory(int n) {
        std::vector<CDuiString> keys;
        for (auto& [name, key] : KBPageProbe::Model(Page()).slotKeyMaps[0]) {
            if (static_cast<int>(keys.size()) == n) break;
            if (CDuiString(name).Find(L"btn_KBKey_") != 0 || name == L"btn_KBKey_A" || name == L"btn_KBKey_B" ||
                name == L"btn_KBKey_Fn")
                continue;
            key.KBKey = kKBCodeMacro;
            key.grpGuid = L"G-WORK";
            key.macGuid = Store().groups[0].MacroInfo[keys.size()].MacroGuid;
            key.MemMacId = static_cast<int>(keys.size());
            keys.push_back(name);
        }
        KBPageProbe::RebuildMemMacroLists(Page());
        Page().ResolveMacroBindings(&Store());
        return keys;
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_F(KBAssignTest, RemapsAKeyOnEachLayerAndAKnob) {
    const struct Case {
        const char* name;
        bool fnLayer;
        const wchar_t* button;
        const wchar_t* tabOption;
        const wchar_t* item;
        int code;
        int command;  // 0x04 key, 0x05 knob key
        Bytes record;
    } cases[] = {
        {"normal layer", false, L"btn_KBKey_A", L"opt_KBSet_SoftKb", L"ItemValue0x05_B", 0x05, 0x04,
         {0x02, 0x05, 0x00, 0x00}},
        {"Fn layer", true, L"btn_KBKey_A", L"opt_KBSet_Special", L"ItemValue0x12F_Mute", 0x12F, 0x04,
         {0x04, 0xE2, 0x00, 0x00}},
        {"knob", false, L"btn_KB_Scr_Up", L"opt_KBSet_Special", L"ItemValue0x140_LedBrightDn", 0x140,
         0x05, {0x07, 0x03, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.fnLayer ? L"btn_FnEn1" : L"btn_FnEn0");
        Click(c.button);
        ASSERT_TRUE(Shown(L"ver_popset"));
        EXPECT_FALSE(Shown(L"ver_on_blanks"));
        EXPECT_TRUE(Shown(L"KBKeyLabel")) << "the keyboard picture stays in sight";
        Click(c.tabOption);
        const auto writes = AfterApply([&] { Click(c.item); });

        const bool knob = c.command == 0x05;
        const CDuiString name = knob ? CDuiString(c.button) + L"0" : CDuiString(c.button);
        KBKeyRecord& key = Key(name.GetData());
        EXPECT_EQ(c.fnLayer ? key.FnKey : key.KBKey, c.code);
        int sub = 0, address = 0;
        if (!knob) {
            const int index = KeyIndex(c.button) + (c.fnLayer ? kKBFnLayerOffset : 0);
            sub = index / 160;
            address = index % 160 * 4;
        }
        const auto sent = OfCommand(writes, c.command);
        ASSERT_EQ(sent.size(), 1u) << "one write of the changed key alone";
        EXPECT_EQ(sent[0], KeyReport(c.command, sub, address, c.record));
        EXPECT_TRUE(OfCommand(writes, 0x04 + 0x05 - c.command).empty());
        // The slot gets a new stamp after the key.
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back()[3], 0x02);
        EXPECT_EQ(m_keyboard->State().stamps[0], KBPageProbe::Model(Page()).storedStamps[0]);
    }
    // "btn_KBKey_Fn" and the panel's Fn item cannot be used on the Fn layer.
    Click(L"btn_FnEn1");
    EXPECT_FALSE(Find(L"ItemValue0xF1_Fn")->IsEnabled());
    Click(L"btn_FnEn0");
    EXPECT_TRUE(Find(L"ItemValue0xF1_Fn")->IsEnabled());
}

// A feature file may say FnEn=2: the page shows the Fn layer, and what is chosen there goes to
// the keyboard's Fn layer.
TEST_F(KBAssignTest, AnyFnEnButZeroEditsTheFnLayerOnThePageAndOnTheKeyboard) {
    IniWriteString(DuiToUtf8(KBPageProbe::DevicePath(Page())) + "/Config/DeviceFeature.ini", "Init",
                   "FnEn", "2");
    ASSERT_TRUE(KBPageProbe::LoadAndWait(Page(), &Store()));
    ASSERT_EQ(KBPageProbe::Model(Page()).FnEn, 2);
    uitest::ProcessEvents(20);
    ASSERT_TRUE(Find<COptionUI>(L"btn_FnEn1")->IsSelected());
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_Special");
    const auto writes = AfterApply([&] { Click(L"ItemValue0x12F_Mute"); });
    EXPECT_EQ(Key(L"btn_KBKey_A").FnKey, 0x12F);
    EXPECT_EQ(Key(L"btn_KBKey_A").KBKey, 0x04);
    const int index = KeyIndex(L"btn_KBKey_A");
    const auto sent = OfCommand(writes, 0x04);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], KeyReport(0x04, 1, index * 4, {0x04, 0xE2, 0x00, 0x00}));
    const auto fnBank = m_keyboard->State().keyBanks.at(1);
    EXPECT_EQ(Bytes(fnBank.begin() + index * 4, fnBank.begin() + index * 4 + 4),
              (Bytes{0x04, 0xE2, 0x00, 0x00}));
}

// The panel applies a choice at once, as every assignment panel of the program: the key goes
// to the keyboard once, and the panel's Close only closes it.
TEST_F(KBAssignTest, CloseClosesThePanelAndSendsNothing) {
    Click(L"btn_FnEn0");
    Click(L"btn_KBKey_A");
    ASSERT_TRUE(Shown(L"ver_popset"));
    Click(L"opt_KBSet_SoftKb");
    const auto chosen = AfterApply([&] { Click(L"ItemValue0x06_C"); });
    EXPECT_EQ(OfCommand(chosen, 0x04).size(), 1u);
    EXPECT_EQ(Key(L"btn_KBKey_A").KBKey, 0x06);
    const auto closed = AfterApply([&] { Click(L"btn_KBSet_Close"); });
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(Find<CTabLayoutUI>(L"anima_kb")->GetCurSel(), 0);
    EXPECT_TRUE(Shown(L"ver_on_blanks"));
    EXPECT_EQ(Key(L"btn_KBKey_A").KBKey, 0x06);
}

TEST_F(KBAssignTest, ThePanelOpensOnTheTabOfTheKeysFunction) {
    KBKeyRecord& a = Key(L"btn_KBKey_A");
    const struct Case {
        int code;
        int tab;  // 1 soft keyboard, 2 macros, 3 special functions
        const wchar_t* selected;
    } cases[] = {{0xE9, 3, L"ItemValue0xE9_VolAdd"},
                 {0x04, 1, L"ItemValue0x04_A"},
                 {300, 3, L"ItemValue0x12C_SysPower"},
                 {0x52, 1, L"ItemValue0x52_Up"},
                 {700, 2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        a.KBKey = c.code;
        a.grpGuid = c.code == 700 ? L"G-WORK" : L"";
        a.macGuid = c.code == 700 ? L"M-03" : L"";
        Click(L"btn_KBKey_A");
        EXPECT_EQ(CurrentTab(), c.tab);
        if (c.selected) {
            auto* item = Find<COptionUI>(c.selected);
            ASSERT_TRUE(item);
            EXPECT_TRUE(item->IsSelected());
        } else {
            EXPECT_EQ(Find<CListUI>(L"list_KBSet_MacroGroupVal")->GetCurSel(), 0);
            EXPECT_EQ(Find<CListUI>(L"list_KBSet_MacroVal")->GetCurSel(), 3);
        }
    }
    // Only the chosen function is shown selected.
    EXPECT_FALSE(Find<COptionUI>(L"ItemValue0x04_A")->IsSelected());

    // A knob shows the knob row, with volume up as its wheel item.
    Click(L"btn_KB_Scr_Up");
    EXPECT_EQ(CurrentTab(), 3);
    EXPECT_TRUE(Shown(L"scrollFuncHor"));
    EXPECT_FALSE(Shown(L"normalFuncHor1"));
    EXPECT_FALSE(Find(L"opt_KBSet_SoftKb")->IsEnabled());
    EXPECT_TRUE(Find<COptionUI>(L"ItemValue0xE9_VolAddWheel")->IsSelected());
    EXPECT_FALSE(Find<COptionUI>(L"ItemValue0xE9_VolAdd")->IsSelected());
}

TEST_F(KBAssignTest, TheLayerSwitchKeepsThePanelOnTheSameKey) {
    KBKeyRecord& a = Key(L"btn_KBKey_A");
    a.KBKey = 0x04;
    a.FnKey = 0xE9;
    Click(L"btn_KBKey_A");
    EXPECT_EQ(CurrentTab(), 1);
    // A press on the layer switch is not a press outside the panel: it stays open and shows
    // the same key's function on the other layer.
    Click(L"btn_FnEn1");
    EXPECT_EQ(Find<CTabLayoutUI>(L"anima_kb")->GetCurSel(), 1);
    EXPECT_EQ(KBPageProbe::EditedControl(Page()), CDuiString(L"btn_KBKey_A"));
    EXPECT_EQ(CurrentTab(), 3);
    EXPECT_TRUE(Find<COptionUI>(L"ItemValue0xE9_VolAdd")->IsSelected());
    Click(L"btn_FnEn0");
    EXPECT_EQ(Find<CTabLayoutUI>(L"anima_kb")->GetCurSel(), 1);
    EXPECT_EQ(CurrentTab(), 1);
    EXPECT_TRUE(Find<COptionUI>(L"ItemValue0x04_A")->IsSelected());
    // A press elsewhere on the page closes it.
    Click(L"lab_kblayer");
    EXPECT_EQ(Find<CTabLayoutUI>(L"anima_kb")->GetCurSel(), 0);
}

TEST_F(KBAssignTest, BindingAMacroSendsTheKeyRecordAndTheMacroStream) {
    const auto writes = AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 1, 0); });
    KBKeyRecord& a = Key(L"btn_KBKey_A");
    EXPECT_EQ(a.KBKey, kKBCodeMacro);
    EXPECT_EQ(a.grpGuid, L"G-GAMES");
    EXPECT_EQ(a.macGuid, L"M-JUMP");
    EXPECT_EQ(a.text, L"M:Jump");
    EXPECT_EQ(a.MemMacId, 0);
    ASSERT_EQ(Memory().size(), 1u);
    EXPECT_EQ(Memory()[0].useCount, 1);
    EXPECT_TRUE(MarkShown(0));
    EXPECT_EQ(Store().groups[1].MacroInfo[0].BindKeys, 1);
    ASSERT_EQ(Store().groups[1].MacroInfo[0].BindKeysInfo[KBPageProbe::DeviceName(Page())].size(), 1u);
    // Listed under the name of the profile the slot shows.
    CDuiString slotProfile;
    for (const ProfileRecord& p : KBPageProbe::Profiles(Page()))
        if (p.key == KBPageProbe::SlotProfileKeys(Page())[0]) slotProfile = p.name;
    ASSERT_FALSE(slotProfile.IsEmpty());
    EXPECT_EQ(Store().groups[1].MacroInfo[0].BindKeysInfo[KBPageProbe::DeviceName(Page())][0].Config, slotProfile);

    // The key record names device macro slot 0; the macro's stream goes to that slot.
    const int index = KeyIndex(L"btn_KBKey_A");
    const auto keys = OfCommand(writes, 0x04);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], KeyReport(0x04, 0, index * 4, {0x0A, 0x00, 0x00, 0x00}));
    Bytes stream;
    ASSERT_TRUE(BuildMacroStream(Store().groups[1].MacroInfo[0].macData, stream));
    const auto macros = OfCommand(writes, 0x08);
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0][5], 0) << "device macro slot";
    EXPECT_EQ(Bytes(macros[0].begin() + 9, macros[0].begin() + 9 + stream.size()), stream);
    const auto memory = m_keyboard->State().macroSlots[0];
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + stream.size()), stream);

    // Unbinding (a soft-keyboard key for it) frees the device macro slot.
    Click(L"opt_KBSet_SoftKb");
    AfterApply([&] { Click(L"ItemValue0x05_B"); });
    EXPECT_EQ(a.KBKey, 0x05);
    EXPECT_TRUE(a.grpGuid.IsEmpty());
    EXPECT_EQ(a.MemMacId, 0);
    EXPECT_TRUE(Memory().empty());
    EXPECT_EQ(Store().groups[1].MacroInfo[0].BindKeys, 0);
}

TEST_F(KBAssignTest, OneMacroOnTwoKeysSharesItsSlotUntilBothLetGo) {
    AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 0, 2); });
    AfterApply([&] { BindThroughPanel(L"btn_KBKey_B", 0, 2); });
    ASSERT_EQ(Memory().size(), 1u);
    EXPECT_EQ(Memory()[0].useCount, 2);
    EXPECT_EQ(Key(L"btn_KBKey_A").MemMacId, Key(L"btn_KBKey_B").MemMacId);
    EXPECT_EQ(Store().groups[0].MacroInfo[2].BindKeys, 2);

    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_SoftKb");
    AfterApply([&] { Click(L"ItemValue0x06_C"); });
    ASSERT_EQ(Memory().size(), 1u);
    EXPECT_EQ(Memory()[0].useCount, 1);
    Click(L"btn_KBKey_B");
    Click(L"opt_KBSet_SoftKb");
    AfterApply([&] { Click(L"ItemValue0x07_D"); });
    EXPECT_TRUE(Memory().empty());
}

TEST_F(KBAssignTest, NewMacrosTakeTheLowestFreeSlotNumber) {
    // Slots 0, 1 and 3 in use: the next macro gets 2, placed between 1 and 3; then 4.
    FillMemory(4);
    ASSERT_EQ(Memory().size(), 4u);
    // Free number 2 by unbinding its key in the model and rebuilding, as a load would.
    for (auto& [name, key] : KBPageProbe::Model(Page()).slotKeyMaps[0])
        if (key.macGuid == L"M-02") {
            key.KBKey = key.ownCode;
            key.grpGuid.Empty();
            key.macGuid.Empty();
            key.MemMacId = 0;
        }
    KBPageProbe::RebuildMemMacroLists(Page());
    ASSERT_EQ(Memory().size(), 3u);

    AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 0, 10); });
    EXPECT_EQ(Key(L"btn_KBKey_A").MemMacId, 2);
    std::vector<int> ids;
    for (const MemMacroEntry& e : Memory()) ids.push_back(e.MemMacId);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));

    AfterApply([&] { BindThroughPanel(L"btn_KBKey_B", 0, 11); });
    EXPECT_EQ(Key(L"btn_KBKey_B").MemMacId, 4);
    EXPECT_EQ(Memory().back().MemMacId, 4);
}

TEST_F(KBAssignTest, TheKeyboardKeepsAtMostTwentyFourMacrosPerSlot) {
    const std::vector<CDuiString> bound = FillMemory(CKBMacroBindings::kMaxMacros);
    ASSERT_EQ(Memory().size(), 24u);

    // A 25th macro for a key without one: the notice, nothing bound, nothing sent.
    auto writes = AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 0, 24); });
    EXPECT_TRUE(Shown(L"MacroNumOverflow_Ver"));
    EXPECT_FALSE(Shown(L"MacroGrpList_Ver"));
    EXPECT_FALSE(Shown(L"MacroList_Ver"));
    EXPECT_NE(Key(L"btn_KBKey_A").KBKey, kKBCodeMacro);
    EXPECT_EQ(Memory().size(), 24u);
    EXPECT_TRUE(writes.empty());
    Click(L"ConfirmMacroOverflow");
    EXPECT_FALSE(Shown(L"MacroNumOverflow_Ver"));
    EXPECT_TRUE(Shown(L"MacroList_Ver"));
    EXPECT_EQ(Find<CListUI>(L"list_KBSet_MacroVal")->GetCount(), 26);

    // A macro already in the keyboard is always accepted.
    writes = AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 0, 5); });
    EXPECT_EQ(Key(L"btn_KBKey_A").KBKey, kKBCodeMacro);
    EXPECT_EQ(Key(L"btn_KBKey_A").MemMacId, 5);
    EXPECT_EQ(Memory().size(), 24u);
    EXPECT_EQ(Memory()[5].useCount, 2);
    EXPECT_EQ(OfCommand(writes, 0x04).size(), 1u);

    // A 25th macro in place of one that only this key used: accepted, in the freed slot.
    const CDuiString only = bound[7];
    Click(only.GetData());
    Click(L"opt_KBSet_MacroTab");
    ClickItem(L"list_KBSet_MacroGroupVal", 0);
    writes = AfterApply([&] { ClickItem(L"list_KBSet_MacroVal", 25); });
    EXPECT_FALSE(Shown(L"MacroNumOverflow_Ver"));
    EXPECT_EQ(Key(only.GetData()).macGuid, L"M-25");
    EXPECT_EQ(Key(only.GetData()).MemMacId, 7);
    EXPECT_EQ(Memory().size(), 24u);
    EXPECT_EQ(OfCommand(writes, 0x08).size(), 1u);

    // Key A shares macro 5 with another key: its binding cannot make room for a new macro.
    writes = AfterApply([&] { BindThroughPanel(L"btn_KBKey_A", 0, 24); });
    EXPECT_TRUE(Shown(L"MacroNumOverflow_Ver"));
    EXPECT_EQ(Key(L"btn_KBKey_A").macGuid, L"M-05");
    EXPECT_TRUE(writes.empty());
}

TEST_F(KBAssignTest, MacroTabOffersToCreateAMacroAndNoBindingOverBluetooth) {
    // An empty library: the panel offers to create a macro, which leads to the macro page.
    Store().groups.clear();
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_MacroTab");
    EXPECT_TRUE(Shown(L"Btn_gotoCreateMacro"));
    EXPECT_TRUE(Shown(L"lab_ChooseMacroGroupText"));
    Click(L"Btn_gotoCreateMacro");
    EXPECT_EQ(Find<CTabLayoutUI>(L"tab_main")->GetCurSel(), 1);
}

TEST_F(KBAssignTest, OverBluetoothTheMacroListsAreDisabled) {
    KBKeyRecord& a = Key(L"btn_KBKey_A");
    a.KBKey = kKBCodeMacro;
    a.grpGuid = L"G-WORK";
    a.macGuid = L"M-01";
    // The keyboard's link goes through the bridge, as after the bridge reported the link up.
    ASSERT_TRUE(KBPageProbe::Link(Page()));
    auto bridge = std::make_shared<SimBleBridge>();
    KBPageProbe::Link(Page())->SetBridge(bridge);
    KBPageProbe::Link(Page())->UseBle(true);
    Click(L"btn_KBKey_A");
    auto* groups = Find<CListUI>(L"list_KBSet_MacroGroupVal");
    auto* macros = Find<CListUI>(L"list_KBSet_MacroVal");
    ASSERT_GT(groups->GetCount(), 0);
    ASSERT_GT(macros->GetCount(), 0);
    for (CListUI* list : {groups, macros})
        for (int i = 0; i < list->GetCount(); ++i) EXPECT_FALSE(list->GetItemAt(i)->IsEnabled());
    // The panel says why a click on a macro does nothing, where the macros are.
    auto saysWhy = [&] {
        for (const auto& t : uitest::ShownTexts(m_wnd->GetHWND()))
            if (t.control == L"txt_KBSet_BleNoMacros" && t.visible.right > t.visible.left)
                return t.text.str().find(L"Bluetooth LE") != std::wstring::npos;
        return false;
    };
    Click(L"opt_KBSet_MacroTab");
    EXPECT_TRUE(saysWhy());
    ClickItem(L"list_KBSet_MacroVal", 0);
    EXPECT_EQ(Key(L"btn_KBKey_A").macGuid, L"M-01");
    Store().groups.clear();
    Click(L"btn_KBKey_B");
    Click(L"opt_KBSet_MacroTab");
    EXPECT_FALSE(Shown(L"Btn_gotoCreateMacro"));
    EXPECT_TRUE(saysWhy());
    // Linked by cable again: nothing to say.
    KBPageProbe::Link(Page())->UseBle(false);
    Click(L"btn_KBKey_C");
    Click(L"opt_KBSet_MacroTab");
    EXPECT_FALSE(saysWhy());
}

// A key changed while an apply runs reaches the keyboard once that apply has ended.
TEST_F(KBAssignTest, AKeyChangedWhileAnApplyRunsIsSentAfterIt) {
    // Equal stamps: the running apply itself sends no keys.
    m_keyboard->ModifyState([&](SimDeviceState& s) {
        s.stamps[0] = KBPageProbe::Model(Page()).storedStamps[0];
        s.slot = 0;
    });
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_SoftKb");
    const int index = KeyIndex(L"btn_KBKey_A");
    {
        HeldSleeper held;
        Page().StartApplyThread(1);
        ASSERT_TRUE(Page().ApplyRunning());
        Click(L"ItemValue0x05_B");
        EXPECT_EQ(Key(L"btn_KBKey_A").KBKey, 0x05);
        held.Release();
        ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
    }
    uitest::ProcessEvents(50);
    ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
    const auto bank = m_keyboard->State().keyBanks[0];
    EXPECT_EQ(Bytes(bank.begin() + index * 4, bank.begin() + index * 4 + 4),
              (Bytes{0x02, 0x05, 0x00, 0x00}));
}

namespace {

// The image of a key button's place cut from another sheet of the key picture.
CDuiString Sheet(COptionUI* key, const wchar_t* file) {
    const CDuiString hot = key->GetHotImage();
    return L"file='KeyboardVorn/TalqK104/" + CDuiString(file) + L"'" + hot.Mid(hot.Find(L" source="));
}

}  // namespace

// A remapped key writes its new function on its cap and in its tip, on the layer it was
// changed on; the other layer shows that layer's caps, and the caption says which one shows.
TEST_F(KBAssignTest, ARemappedKeyShowsItsFunctionOnItsCapOnTheLayerShown) {
    auto* a = Find<COptionUI>(L"btn_KBKey_A");
    auto* s = Find<COptionUI>(L"btn_KBKey_S");
    auto* d = Find<COptionUI>(L"btn_KBKey_D");
    ASSERT_TRUE(a && s && d);
    auto tipOf = [this](const wchar_t* key) {
        EXPECT_TRUE(uitest::Hover(Pm(), key));
        uitest::ProcessEvents(20);
        CPaintManagerUI* tip = pagetest::ManagerOf(m_wnd->TipWindow()->GetHWND());
        return tip ? tip->FindControl(L"displaytext")->GetText() : CDuiString(L"(no tip)");
    };
    // The 4-byte record the keyboard keeps at a key index (Fn layer + 160).
    auto KeyInMemory = [this](int index) {
        const std::vector<std::uint8_t> bank = m_keyboard->State().keyBanks.at(index / 160);
        const auto at = bank.begin() + index % 160 * 4;
        return Bytes(at, at + 4);
    };
    const CDuiString mute =
        KBPageProbe::KeyNames(Page()).GetKeyDisplayName(0x12F, KBPageProbe::Model(Page()).extKeys);

    // A becomes B on the standard layer: one key record goes to the keyboard.
    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_SoftKb");
    const auto writes = AfterApply([&] { Click(L"ItemValue0x05_B"); });
    EXPECT_EQ(OfCommand(writes, 0x04).size(), 1u);
    EXPECT_EQ(KeyInMemory(KeyIndex(L"btn_KBKey_A")), (Bytes{0x02, 0x05, 0x00, 0x00}));
    // The clicked key: the pressed changed look, "B" on it.
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(a->GetText(), L"B");
    EXPECT_EQ(a->GetSelectedImage(), Sheet(a, L"kb_changed_down.png"));
    // D gets a macro; A keeps its changed look.
    BindThroughPanel(L"btn_KBKey_D", 1, 0);
    ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
    EXPECT_EQ(d->GetText(), L"Jump");
    EXPECT_EQ(tipOf(L"btn_KBKey_D"), L"M:Jump");
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(a->GetText(), L"B");
    EXPECT_EQ(a->GetSelectedImage(), Sheet(a, L"kb_changed.png"));
    EXPECT_EQ(tipOf(L"btn_KBKey_A"), L"B");
    EXPECT_FALSE(s->IsSelected());
    EXPECT_EQ(s->GetText(), L"");
    EXPECT_TRUE(Shown(L"lab_kbediting_std"));
    EXPECT_FALSE(Shown(L"lab_kbediting_fn"));

    // The Fn layer: A and D are unchanged there; S becomes Mute.
    Click(L"btn_FnEn1");
    EXPECT_TRUE(Shown(L"lab_kbediting_fn"));
    EXPECT_FALSE(Shown(L"lab_kbediting_std"));
    EXPECT_EQ(a->GetText(), L"");
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(d->GetText(), L"");
    Click(L"btn_KBKey_S");
    Click(L"opt_KBSet_Special");
    AfterApply([&] { Click(L"ItemValue0x12F_Mute"); });
    EXPECT_EQ(s->GetText(), mute);
    EXPECT_EQ(tipOf(L"btn_KBKey_S"), mute);
    EXPECT_EQ(KeyInMemory(KeyIndex(L"btn_KBKey_S") + kKBFnLayerOffset), (Bytes{0x04, 0xE2, 0x00, 0x00}));

    // Back on the standard layer: A reads B again, S its own legend.
    Click(L"btn_FnEn0");
    EXPECT_TRUE(Shown(L"lab_kbediting_std"));
    EXPECT_EQ(a->GetText(), L"B");
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(a->GetSelectedImage(), Sheet(a, L"kb_changed.png"));
    EXPECT_EQ(d->GetText(), L"Jump");
    EXPECT_EQ(s->GetText(), L"");
    EXPECT_EQ(tipOf(L"btn_KBKey_A"), L"B");

    // A function the language names more briefly than the key-name table: the cap takes the
    // brief name, the tip the whole one.
    Click(L"btn_KBKey_F5");
    Click(L"opt_KBSet_Special");
    AfterApply([&] { Click(L"ItemValue0x12C_SysPower"); });
    const CDuiString power =
        KBPageProbe::KeyNames(Page()).GetKeyDisplayName(0x12C, KBPageProbe::Model(Page()).extKeys);
    ASSERT_LT(Page().GetText(L"KeyFn_SysPower").GetLength(), power.GetLength());
    EXPECT_EQ(Find(L"btn_KBKey_F5")->GetText(), Page().GetText(L"KeyFn_SysPower"));
    EXPECT_EQ(tipOf(L"btn_KBKey_F5"), power);
}

// A remapped key's cap is written in the language shown, in every language: the language's
// name for the function, whole in the cap's own type or its smaller one, or cut short with an
// ellipsis where a narrow cap holds neither, never the English word in its place.
TEST_F(KBAssignTest, RemappedCapsShowTheLanguagesNames) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    const struct Remap {
        const wchar_t* key;
        const wchar_t* item;
        const char* id;       // the language's name for the function
        const char* english;  // what a cap showed in every language
        bool wide;            // a cap wide enough for the name in German and Russian
    } remaps[] = {{L"btn_KBKey_Caps", L"ItemValue0x12F_Mute", "KeyFn_Mute", "Mute", true},
                  {L"btn_KBKey_Enter", L"ItemValue0x221_Search", "KeyFn_Search", "WWWSearch", true},
                  {L"btn_KBKey_S", L"ItemValue0x183_Player", "KeyFn_Player", "Player", false}};
    for (const Remap& r : remaps) {
        Click(r.key);
        Click(L"opt_KBSet_Special");
        AfterApply([&] { Click(r.item); });
    }
    Click(L"btn_KBSet_Close");
    // The size of a cap's own type.
    const int capSize = Pm().GetFontInfo(Find<CLabelUI>(L"btn_KBKey_S")->GetFont())->iSize;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() + "/res/Language")) {
        if (entry.path().extension() != ".ini") continue;
        const std::string language = entry.path().stem().string();
        SCOPED_TRACE(language);
        std::wstring code = Utf8ToDui(language).str();
        SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        uitest::ProcessEvents(10);
        pagetest::CloseMessageWindows();
        const std::vector<uitest::ShownText> shown = uitest::ShownTexts(m_wnd->GetHWND());
        for (const Remap& r : remaps) {
            SCOPED_TRACE(r.id);
            const std::wstring named =
                Utf8ToDui(IniReadString(entry.path().string(), "KeyboardPopUI", r.id, "")).str();
            ASSERT_FALSE(named.empty()) << "the language names the function";
            const auto cap = std::find_if(shown.begin(), shown.end(),
                                          [&](const uitest::ShownText& t) { return t.control == r.key; });
            ASSERT_NE(cap, shown.end()) << "nothing written on the cap";
            EXPECT_EQ(cap->text.str(), named);
            if (named != Utf8ToDui(r.english).str()) EXPECT_NE(cap->text.str(), Utf8ToDui(r.english).str());
            const bool whole = cap->Fits(1);
            EXPECT_TRUE(whole || (cap->elides && Pm().GetFontInfo(cap->font)->iSize < capSize))
                << "needs " << cap->Needed(1) << ", has " << cap->Has(1) << " in font " << cap->font
                << (cap->wrapped ? ", wrapped" : "") << (cap->elides ? ", elided" : "");
            if (r.wide && (language == "lan_de" || language == "lan_ru")) EXPECT_TRUE(whole);
        }
        if (language == "lan_de") programfolder::Shot(m_wnd->GetHWND(), "keyboard-remapped-de.png");
        if (language == "lan_ru") programfolder::Shot(m_wnd->GetHWND(), "keyboard-remapped-ru.png");
    }
}

// The panel's media keys are pictures without words, named in the language shown by their
// tips: their drawn pictures are the same in English and German and sit in the middle of their
// keys (a word sat at a key's top left, as a key's legend does).
TEST_F(KBAssignTest, MediaKeysOfThePanelAreNamedInTheLanguageShown) {
    const struct Media {
        const wchar_t* item;
        const char* id;
    } media[] = {{L"ItemValue0xCD_PlayPause", "KeyFn_PlayPause"}, {L"ItemValue0xB6_Previous", "KeyFn_Previous"},
                 {L"ItemValue0xB5_Next", "KeyFn_Next"},           {L"ItemValue0xB7_Stop", "KeyFn_Stop"},
                 {L"ItemValue0x12F_Mute", "KeyFn_Mute"},          {L"ItemValue0xE9_VolAdd", "KeyFn_VolAdd"},
                 {L"ItemValue0xEA_VolSub", "KeyFn_VolSub"},       {L"ItemValue0x183_Player", "KeyFn_Player"},
                 {L"ItemValue0x18A_Mail", "KeyFn_Mail"},          {L"ItemValue0x192_Calculator", "KeyFn_Calculator"},
                 {L"ItemValue0x194_MyComputer", "KeyFn_MyComputer"}, {L"ItemValue0x223_Browser", "KeyFn_Browser"}};
    std::map<std::wstring, std::vector<DWORD>> english;
    for (const char* language : {"lan_en", "lan_de"}) {
        SCOPED_TRACE(language);
        std::wstring code = Utf8ToDui(language).str();
        SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        uitest::ProcessEvents(10);
        pagetest::CloseMessageWindows();
        Click(L"btn_KBKey_A");
        Click(L"opt_KBSet_Special");
        const std::string file = m_dir.path() + "/res/Language/" + language + ".ini";
        for (const Media& m : media) {
            SCOPED_TRACE(DuiToUtf8(m.item));
            CControlUI* key = Find(m.item);
            ASSERT_TRUE(key && key->IsVisible());
            Pm().UpdateLayout();
            const RECT r = key->GetPos();
            const std::vector<DWORD> picture = uitest::PixelsIn(m_wnd->GetHWND(), r);
            if (std::string(language) == "lan_en")
                english[m.item] = picture;
            else
                EXPECT_EQ(picture, english[m.item]) << "the picture holds no words";
            // The picture's ink on the cap's top face (each row read against the face at its
            // left end) is centred across the key.
            const int w = r.right - r.left, h = r.bottom - r.top;
            int first = -1, last = -1;
            for (int y = 6; y < h - 8; ++y)
                for (int x = 6; x < w - 6; ++x) {
                    const DWORD face = picture[static_cast<size_t>(y * w + 5)];
                    const DWORD c = picture[static_cast<size_t>(y * w + x)];
                    bool differs = false;
                    for (int shift : {0, 8, 16})
                        differs = differs || std::abs(int((c >> shift) & 0xFF) - int((face >> shift) & 0xFF)) > 48;
                    if (!differs) continue;
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
            ASSERT_GE(first, 0) << "nothing drawn on the key";
            EXPECT_LE(std::abs(first - (w - 1 - last)), 3) << "ink from " << first << " to " << last << " of " << w;
            // Its tip names it in the language.
            EXPECT_EQ(DuiToUtf8(key->GetToolTip()), IniReadString(file, "KeyboardPopUI", m.id, "(none)"));
        }
        if (std::string(language) == "lan_de") programfolder::Shot(m_wnd->GetHWND(), "keyboard-media-de.png");
        Click(L"btn_KBSet_Close");
    }
}

// The macro tab follows the user's picks: once a group is picked, its macros take the place of
// the prompt to choose a group, in either reading direction.
TEST_F(KBAssignTest, PickingAMacroGroupShowsItsMacrosInsteadOfThePrompt) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    // The texts drawn in the macro tab's lists and prompt.
    auto drawn = [this](const wchar_t* control) {
        std::vector<std::wstring> out;
        uitest::PaintNow(m_wnd->GetHWND());
        for (const auto& t : uitest::ShownTexts(m_wnd->GetHWND()))
            if (t.control.str().find(control) == 0 && t.visible.right > t.visible.left &&
                t.visible.bottom > t.visible.top)
                out.push_back(t.text.str());
        return out;
    };
    auto holds = [](const std::vector<std::wstring>& texts, const std::wstring& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const struct Case {
        const wchar_t* language;
        const wchar_t* key;
        bool fromMacroLibrary;  // the user comes back from the macro library's page
    } cases[] = {{L"lan_en", L"btn_KBKey_A", false},
                 {L"lan_ar", L"btn_KBKey_B", false},
                 {L"lan_en", L"btn_KBKey_C", true},
                 {L"lan_ar", L"btn_KBKey_D", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.language));
        std::wstring code = c.language;
        SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
        uitest::ProcessEvents(20);
        uitest::FinishAnimations(Pm());
        if (c.fromMacroLibrary) {
            Click(L"btn_Mac");
            ASSERT_EQ(Find<CTabLayoutUI>(L"tab_main")->GetCurSel(), 1);
            Click(L"btn_kb");
            uitest::FinishAnimations(Pm());
            ASSERT_EQ(Find<CTabLayoutUI>(L"tab_main")->GetCurSel(), 0);
        }
        Click(c.key);
        Click(L"opt_KBSet_MacroTab");
        const std::wstring prompt = Find(L"lab_ChooseMacroGroupText")->GetText().str();
        ASSERT_FALSE(prompt.empty());
        EXPECT_TRUE(holds(drawn(L"lab_ChooseMacroGroupText"), prompt)) << "nothing picked yet";

        const struct Pick {
            int group;
            const wchar_t* groupName;
            const wchar_t* firstMacro;
        } picks[] = {{1, L"Games", L"Jump"}, {0, L"Work", L"Macro 0"}};
        for (const Pick& p : picks) {
            SCOPED_TRACE(DuiToUtf8(p.groupName));
            ClickItem(L"list_KBSet_MacroGroupVal", p.group);
            EXPECT_EQ(Find<CListUI>(L"list_KBSet_MacroGroupVal")->GetCurSel(), p.group);
            EXPECT_FALSE(holds(drawn(L"lab_ChooseMacroGroupText"), prompt));
            EXPECT_TRUE(holds(drawn(L"list_KBSet_MacroGroupVal"), p.groupName));
            EXPECT_TRUE(holds(drawn(L"MacroName"), p.firstMacro));
        }
        Click(L"btn_KBSet_Close");
    }
}

// The keyboard page's user profiles and its two slots in the real main window with the
// simulated keyboard: adding, renaming and deleting profiles in the panel's profile list (the
// profile files, section AddProfile of the feature file and the list), assigning a profile to
// the current slot and switching slots (what the keyboard then holds), and saving the profile
// the current slot shows.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/Sleeper.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "prefs/PrefsMessages.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "toolkit/UITestDriver.h"
#include "ui/UiMessages.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Writes;

constexpr int kWaitMs = 15000;
constexpr int kCodeA = 0x04;
constexpr int kVolumeUp = 0xE9;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Has(const std::vector<int>& writes, int commandAndSub) {
    for (int w : writes)
        if (w == commandAndSub) return true;
    return false;
}

// One profile of the example keyboard's folder as a test sets it up: its name and the
// normal-layer code of key A in its file.
struct ProfileSetup {
    const char* name;
    int keyA;
};

class KBProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
    }
    void TearDown() override {
        if (m_wnd) uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
        programfolder::Leave(m_wnd);
    }

    std::string Config(const std::string& file) const {
        return m_dir / ("data/talq/KeyboardVorn/TalqK104/Config/" + file);
    }
    std::string Feature() const { return Config("DeviceFeature.ini"); }
    std::string Section(const std::string& key) const {
        return IniReadString(Feature(), "AddProfile", key, "<none>");
    }

    // Profiles 0.. with their names and key A; slot 0 and slot 1 show the profiles named.
    void SetProfiles(const std::vector<ProfileSetup>& profiles, int slot0, int slot1,
                     int current = 0) {
        const nlohmann::json base = nlohmann::json::parse(ReadAll(Config("Profile0.json")));
        for (size_t n = 0; n < profiles.size(); ++n) {
            nlohmann::json doc = base;
            doc["KBconfig"]["KBKey"]["btn_KBKey_A"] = profiles[n].keyA;
            std::ofstream(Config("Profile" + std::to_string(n) + ".json"), std::ios::trunc)
                << doc.dump(4);
            IniWriteString(Feature(), "AddProfile", "Profile" + std::to_string(n),
                           profiles[n].name);
        }
        IniWriteInt(Feature(), "AddProfile", "ProfileNum", static_cast<int>(profiles.size()));
        IniWriteString(Feature(), "AddProfile", "ApplyProfile0", "Profile" + std::to_string(slot0));
        IniWriteString(Feature(), "AddProfile", "ApplyProfile1", "Profile" + std::to_string(slot1));
        IniWriteInt(Feature(), "AddProfile", "CurProfile", current);
    }

    int FileKeyA(int n) const {
        const std::string text = ReadAll(Config("Profile" + std::to_string(n) + ".json"));
        if (text.empty()) return -1;
        return nlohmann::json::parse(text)["KBconfig"]["KBKey"]["btn_KBKey_A"].get<int>();
    }

    // The window as the program makes it, the page loaded and its profile tab open (a click on
    // the current slot's option opens it).
    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        m_wnd->SetMessageObserver([this](UINT msg, WPARAM w, LPARAM) {
            if (msg == MSG_UPDATE_PROFILE_LIST)
                m_messages.push_back({static_cast<int>(msg), static_cast<int>(w)});
        });
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        programfolder::WaitForStartApply(m_wnd);
        // The page tells the macro library of its changes through its host.
        m_host.Wrap(Page(), [this] { m_messages.push_back({MSG_MACRO_CHANGED, 2}); });
        ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
        KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        uitest::ProcessEvents(20);
        const CDuiString current = KBPageProbe::CurrentSlot(Page()) ? L"DefaultProfile1" : L"DefaultProfile0";
        ASSERT_TRUE(uitest::Click(Pm(), current.GetData()));
        ASSERT_TRUE(uitest::WaitUntil([this] { return List()->IsVisible() && List()->GetCount() > 0; },
                                      kWaitMs));
        SettleTabs();
        m_messages.clear();
    }

    // Waits until the key view and the panel have slid into place.
    void SettleTabs() {
        auto* tab = dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"anima_kb"));
        ASSERT_TRUE(tab);
        long last = -1;
        ASSERT_TRUE(uitest::WaitUntil(
            [&] {
                uitest::ProcessEvents(40);
                Pm().UpdateLayout();
                const long left = tab->GetItemAt(tab->GetCurSel())->GetPos().left;
                return std::exchange(last, left) == left;
            },
            kWaitMs));
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    CListUI* List() { return dynamic_cast<CListUI*>(Pm().FindControl(L"list_KBSet_ProfileVal")); }
    CControlUI* InItem(int i, const wchar_t* name) {
        return Pm().FindSubControlByName(List()->GetItemAt(i), name);
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (int i = 0; i < List()->GetCount(); ++i)
            names.push_back(DuiToUtf8(InItem(i, L"ProfileName")->GetText()));
        return names;
    }
    std::vector<bool> DeleteShown() {
        std::vector<bool> shown;
        for (int i = 0; i < List()->GetCount(); ++i)
            shown.push_back(InItem(i, L"DeleteProfile")->IsVisible());
        return shown;
    }
    bool ClickInItem(int i, const wchar_t* name) {
        CControlUI* c = InItem(i, name);
        if (!c || !c->IsVisible()) return false;
        const RECT r = c->GetPos();
        return uitest::ClickAt(Pm(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    CDuiString OptionText(int slot) {
        return Pm().FindControl(slot ? L"DefaultProfile1" : L"DefaultProfile0")->GetText();
    }
    CEditUI* Edit() { return dynamic_cast<CEditUI*>(Pm().FindControl(L"RenameAddProfileEdit")); }

    // Runs an action and waits for the apply it starts.
    std::vector<int> AfterApply(const std::function<void()>& action) {
        return pagetest::AfterApply(*m_sim, Page(), action, kWaitMs);
    }
    // The normal-layer key record of a key of the current slot as the keyboard holds it.
    std::vector<int> DeviceRecord(const wchar_t* key) {
        const KBKeyRecord& rec = KBPageProbe::Model(Page()).slotKeyMaps[KBPageProbe::CurrentSlot(Page())].at(key);
        int row = 0, column = 0;
        EXPECT_EQ(std::swscanf(rec.matrixPos.GetData(), L"%d_%d", &row, &column), 2);
        const auto bank = m_keyboard->State().keyBanks[0];
        const size_t at = static_cast<size_t>(row * 8 + column) * 4;
        return {bank[at], bank[at + 1], bank[at + 2], bank[at + 3]};
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    RecordingSleeper m_sleeper;
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    std::vector<std::pair<int, int>> m_messages;  // message, wParam
    KBHostRecorder m_host;
};

}  // namespace

// The new profile is "Profile<n>" of the next number, named after its key, or after its key
// with the smallest free "(k)"; it starts from the slot's factory keys, in its file as well.
TEST_F(KBProfilesTest, AddNamesTheProfileAfterItsKeyWithTheFirstFreeSuffix) {
    SetProfiles({{"Default", kVolumeUp}, {"Game", kCodeA}, {"Work", kCodeA}}, 0, 1);
    OpenMain();
    const struct {
        std::vector<const char*> names;  // of profiles 0..2 before the add
        const char* expected;
    } cases[] = {
        {{"Default", "Game", "Work"}, "Profile3"},
        {{"Default", "Profile3", "Work"}, "Profile3(1)"},
        {{"Profile3", "Profile3(1)", "Profile3(2)"}, "Profile3(3)"},
        {{"Profile3(2)", "Profile3", "x"}, "Profile3(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        for (int n = 0; n < 3; ++n) KBPageProbe::Profiles(Page())[n].name = Utf8ToDui(c.names[n]);
        KBPageProbe::FillProfileList(Page());
        ASSERT_TRUE(uitest::Click(Pm(), L"Btn_AddProfile"));
        uitest::ProcessEvents(20);

        ASSERT_EQ(KBPageProbe::Profiles(Page()).size(), 4u);
        const ProfileRecord& p = KBPageProbe::Profiles(Page())[3];
        EXPECT_EQ(p.key, L"Profile3");
        EXPECT_EQ(DuiToUtf8(p.name), c.expected);
        EXPECT_EQ(p.inUse, 0);
        EXPECT_EQ(p.keys.at(L"btn_KBKey_A").KBKey, kCodeA);  // factory, not slot 0's Vol+
        EXPECT_EQ(KBPageProbe::ProfileNum(Page()), 4);
        EXPECT_EQ(Section("ProfileNum"), "4");
        EXPECT_EQ(Section("Profile3"), c.expected);
        EXPECT_EQ(FileKeyA(3), kCodeA);
        EXPECT_EQ(nlohmann::json::parse(ReadAll(Config("Profile3.json")))["SingleProfile"], 1);
        ASSERT_EQ(List()->GetCount(), 4);
        EXPECT_EQ(ListNames().back(), c.expected);
        EXPECT_TRUE(DeleteShown().back());

        // Deleted again for the next case: the last profile goes without renumbering.
        pagetest::AnswerNextQuestion(m_wnd);
        ASSERT_TRUE(ClickInItem(3, L"DeleteProfile"));
        uitest::ProcessEvents(20);
        ASSERT_EQ(KBPageProbe::ProfileNum(Page()), 3);
        EXPECT_FALSE(fs::exists(Config("Profile3.json")));
        EXPECT_EQ(Section("Profile3"), "<none>");
        EXPECT_EQ(Section("ProfileNum"), "3");
    }
}

// A profile file that cannot be created adds no profile: no record, no key, no item.
TEST_F(KBProfilesTest, AProfileFileThatCannotBeCreatedAddsNothing) {
    SetProfiles({{"Default", kCodeA}, {"Game", kCodeA}}, 0, 1);
    OpenMain();
    fs::create_directory(Config("Profile2.json"));  // the file's name is taken by a folder
    const std::string before = ReadAll(Feature());

    ASSERT_TRUE(uitest::Click(Pm(), L"Btn_AddProfile"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(KBPageProbe::ProfileNum(Page()), 2);
    EXPECT_EQ(KBPageProbe::Profiles(Page()).size(), 2u);
    EXPECT_EQ(ReadAll(Feature()), before);
    EXPECT_EQ(List()->GetCount(), 2);

    // Once the name is free the same click adds it.
    fs::remove(Config("Profile2.json"));
    ASSERT_TRUE(uitest::Click(Pm(), L"Btn_AddProfile"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(KBPageProbe::ProfileNum(Page()), 3);
    EXPECT_EQ(Section("Profile2"), "Profile2");
}

// Renaming through the name edit: the record, the feature file, the list item and the option
// of the slot that shows the profile take the trimmed name; blanks or the same name change
// nothing; a line break cannot add a key to the feature file. The edit closes every time.
TEST_F(KBProfilesTest, RenameTakesTheTrimmedNameOrChangesNothing) {
    SetProfiles({{"Default", kCodeA}, {"Game", kCodeA}, {"Work", kCodeA}}, 0, 1);
    OpenMain();
    const struct {
        int item;
        const wchar_t* typed;
        const char* name;  // the profile's name afterwards
        bool changes;
    } cases[] = {
        {1, L"  Travel  ", "Travel", true},
        {1, L"   ", "Travel", false},
        {1, L"Travel", "Travel", false},
        {2, L"Office", "Office", true},
        {2, L"Road\nProfileNum=99", "Road ProfileNum=99", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DuiToUtf8(c.typed));
        const std::string before = ReadAll(Feature());
        ASSERT_TRUE(ClickInItem(c.item, L"RenameProfile"));
        uitest::ProcessEvents(20);
        ASSERT_EQ(KBPageProbe::RenameActive(Page()), 1);
        ASSERT_TRUE(Edit()->IsEnabled());
        EXPECT_EQ(Edit()->GetText(), KBPageProbe::Profiles(Page())[c.item].name);
        const RECT label = InItem(c.item, L"ProfileName")->GetPos();
        EXPECT_EQ(Edit()->GetPos().top, label.top);

        Edit()->SetText(c.typed);
        ASSERT_TRUE(uitest::PressEnter(Pm(), L"RenameAddProfileEdit"));
        uitest::ProcessEvents(20);

        EXPECT_EQ(KBPageProbe::RenameActive(Page()), 0);
        EXPECT_FALSE(Edit()->IsEnabled());
        EXPECT_TRUE(IsRectEmpty(Edit()->GetPos()));
        EXPECT_EQ(DuiToUtf8(KBPageProbe::Profiles(Page())[c.item].name), c.name);
        EXPECT_EQ(ListNames()[c.item], c.name);
        EXPECT_EQ(Section("Profile" + std::to_string(c.item)), c.name);
        if (!c.changes) EXPECT_EQ(ReadAll(Feature()), before);
    }
    EXPECT_EQ(Section("ProfileNum"), "3");
    // Profile 1 is slot 1's: its option shows the new name; slot 0's keeps its own.
    EXPECT_EQ(OptionText(1), L"Travel");
    EXPECT_EQ(OptionText(0), L"Default");
}

// Deleting profile 1 of four moves profiles 2 and 3 down: files, names and the slot that showed
// profile 3. A profile a slot shows cannot be deleted.
TEST_F(KBProfilesTest, DeleteRenumbersLaterProfilesTheirFilesAndSlots) {
    SetProfiles({{"Default", 0x04}, {"Game", 0x05}, {"Work", 0x06}, {"Travel", 0x07}}, 0, 3);
    OpenMain();
    ASSERT_EQ(DeleteShown(), (std::vector<bool>{false, true, true, false}));
    List()->SelectItem(3, false, false);

    pagetest::AnswerNextQuestion(m_wnd);
    ASSERT_TRUE(ClickInItem(1, L"DeleteProfile"));
    uitest::ProcessEvents(20);

    EXPECT_EQ(KBPageProbe::ProfileNum(Page()), 3);
    EXPECT_EQ(FileKeyA(0), 0x04);
    EXPECT_EQ(FileKeyA(1), 0x06);  // Work's file
    EXPECT_EQ(FileKeyA(2), 0x07);  // Travel's file
    EXPECT_FALSE(fs::exists(Config("Profile3.json")));
    EXPECT_EQ(Section("ProfileNum"), "3");
    EXPECT_EQ(Section("Profile0"), "Default");
    EXPECT_EQ(Section("Profile1"), "Work");
    EXPECT_EQ(Section("Profile2"), "Travel");
    EXPECT_EQ(Section("Profile3"), "<none>");
    EXPECT_EQ(Section("ApplyProfile0"), "Profile0");
    EXPECT_EQ(Section("ApplyProfile1"), "Profile2");
    EXPECT_EQ(KBPageProbe::SlotProfileKeys(Page()), (std::vector<CDuiString>{L"Profile0", L"Profile2"}));
    ASSERT_EQ(KBPageProbe::Profiles(Page()).size(), 3u);
    EXPECT_EQ(KBPageProbe::Profiles(Page())[2].key, L"Profile2");
    EXPECT_EQ(KBPageProbe::Profiles(Page())[2].inUse, 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Default", "Work", "Travel"}));
    EXPECT_EQ(DeleteShown(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(List()->GetCurSel(), 2);  // Travel stays selected
    EXPECT_EQ(OptionText(1), L"Travel");

    // Slot 1's saves now go to Travel's new file.
    Page().SelectSlot(1);
    KBPageProbe::Model(Page()).slotKeyMaps[1].at(L"btn_KBKey_A").KBKey = 0x08;
    Page().SaveCurrentProfile();
    EXPECT_EQ(FileKeyA(2), 0x08);
    EXPECT_EQ(FileKeyA(1), 0x06);

    // Profiles the slots show are kept whatever asks.
    const std::string before = ReadAll(Feature());
    KBPageProbe::DeleteProfile(Page(), 0);
    KBPageProbe::DeleteProfile(Page(), 2);
    KBPageProbe::DeleteProfile(Page(), 7);
    EXPECT_EQ(KBPageProbe::ProfileNum(Page()), 3);
    EXPECT_EQ(ReadAll(Feature()), before);
    EXPECT_TRUE(fs::exists(Config("Profile0.json")));
}

// A profile chosen for the current slot replaces the slot's keys and lighting, after the slot's
// own profile took what the slot held; the panel is told to list again, the macro library to
// save, and a full apply pushes the slot to the keyboard. An index outside the list changes
// nothing.
TEST_F(KBProfilesTest, AssigningAProfilePushesItIntoTheCurrentSlot) {
    SetProfiles({{"Default", kCodeA}, {"Game", kVolumeUp}, {"Work", kCodeA}}, 0, 1);
    OpenMain();
    CKBPageCtrl& p = Page();
    KBLedMode* led = KBPageProbe::Model(p).LightingOf(0);
    ASSERT_TRUE(led);
    ASSERT_EQ(DeviceRecord(L"btn_KBKey_A"), (std::vector<int>{0x02, kCodeA, 0, 0}));
    // What slot 0 holds now, which its profile takes before it goes.
    KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_B").KBKey = 0x06;
    KBPageProbe::Profiles(p)[1].lighting[0].curselmode = 3;

    for (long bad : {3L, -1L, 99L}) {
        SCOPED_TRACE(bad);
        // A name being edited is dropped, whatever the index.
        ASSERT_TRUE(ClickInItem(2, L"RenameProfile"));
        uitest::ProcessEvents(20);
        ASSERT_EQ(KBPageProbe::RenameActive(p), 1);
        Edit()->SetText(L"Dropped");
        const auto w = AfterApply([&] {
            ::SendMessage(m_wnd->GetHWND(), MSG_POP_SEL_PROFILE, 2, bad);
        });
        EXPECT_EQ(KBPageProbe::RenameActive(p), 0);
        EXPECT_FALSE(Edit()->IsEnabled());
        EXPECT_EQ(KBPageProbe::Profiles(p)[2].name, L"Work");
        EXPECT_EQ(Section("Profile2"), "Work");
        EXPECT_TRUE(w.empty());
        EXPECT_EQ(KBPageProbe::SlotProfileKeys(p)[0], L"Profile0");
        EXPECT_TRUE(m_messages.empty());
    }

    const std::uint16_t stampBefore = KBPageProbe::Model(p).storedStamps[0];
    const auto w = AfterApply([&] { ::SendMessage(m_wnd->GetHWND(), MSG_POP_SEL_PROFILE, 2, 1); });

    // The profile left behind took slot 0's keys, in its record and its file.
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].keys.at(L"btn_KBKey_B").KBKey, 0x06);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(Config("Profile0.json")))["KBconfig"]["KBKey"]
                                                                          ["btn_KBKey_B"],
              0x06);
    // Slot 0 shows Game now.
    EXPECT_EQ(KBPageProbe::SlotProfileKeys(p)[0], L"Profile1");
    EXPECT_EQ(Section("ApplyProfile0"), "Profile1");
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_A").KBKey, kVolumeUp);
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_B").KBKey, 0x05);
    EXPECT_EQ(KBPageProbe::Model(p).SelectedMode(0), 3);
    EXPECT_EQ(KBPageProbe::CurrentLedMode(p), 3);
    EXPECT_EQ(OptionText(0), L"Game");
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].inUse, 0);
    EXPECT_EQ(DeleteShown(), (std::vector<bool>{true, false, true}));
    // No key of either profile is bound to a macro: the library has nothing new to save.
    EXPECT_EQ(m_messages, (std::vector<std::pair<int, int>>{{MSG_UPDATE_PROFILE_LIST, 2}}));
    // The push: the slot made current with a new stamp, its keys and lighting.
    EXPECT_TRUE(Has(w, 0x0202));
    EXPECT_TRUE(Has(w, 0x0201));
    EXPECT_TRUE(Has(w, 0x0400));
    EXPECT_TRUE(Has(w, 0x0900));
    EXPECT_EQ(DeviceRecord(L"btn_KBKey_A"), (std::vector<int>{0x04, kVolumeUp, 0, 0}));
    EXPECT_NE(KBPageProbe::Model(p).storedStamps[0], stampBefore);
    EXPECT_EQ(m_keyboard->State().stamps[0], KBPageProbe::Model(p).storedStamps[0]);
    EXPECT_EQ(KBPageProbe::ProfileAssigned(p), 0);
}

// Choosing slot 1: slot 0's profile is saved first, slot 1 becomes current in the page and the
// feature file, the panel opens on its profile tab, and a full apply tells the keyboard its new
// slot.
TEST_F(KBProfilesTest, SwitchingToSlotOneSavesSlotZeroAndTellsTheKeyboard) {
    SetProfiles({{"Default", kCodeA}, {"Game", kVolumeUp}}, 0, 1);
    OpenMain();
    CKBPageCtrl& p = Page();
    // Back to the key view, as the user leaves the panel.
    p.RefreshKeyPage();
    SettleTabs();
    KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_B").KBKey = 0x06;
    ASSERT_EQ(m_keyboard->State().slot, 0);

    const auto w = AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"DefaultProfile1")); });

    EXPECT_EQ(FileKeyA(0), kCodeA);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(Config("Profile0.json")))["KBconfig"]["KBKey"]
                                                                          ["btn_KBKey_B"],
              0x06);
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].keys.at(L"btn_KBKey_B").KBKey, 0x06);
    EXPECT_EQ(KBPageProbe::CurrentSlot(p), 1);
    EXPECT_EQ(KBPageProbe::Model(p).curporfile, 1);
    EXPECT_EQ(Section("CurProfile"), "1");
    EXPECT_EQ(KBPageProbe::EditedControl(p), L"btn_KBKey_KeyPad1");
    EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"anima_kb"))->GetCurSel(), 1);
    EXPECT_FALSE(Pm().FindControl(L"ver_on_blanks")->IsVisible());
    EXPECT_TRUE(List()->IsVisible());
    EXPECT_TRUE(Has(w, 0x0202));
    EXPECT_EQ(m_keyboard->State().slot, 1);
    EXPECT_EQ(KBPageProbe::SlotSwitchPending(p), 0);
    EXPECT_EQ(p.ReaderSnapshot()->slot, 1);
}

// Each slot keeps its own effect and, in a single-colour effect, its own colour when the user
// goes to the other slot and back: on the page, in the profile files and in the keyboard.
TEST_F(KBProfilesTest, EachSlotKeepsItsLightingThroughASlotRoundTrip) {
    SetProfiles({{"Road trip", kCodeA}, {"Work", kCodeA}}, 0, 1);
    OpenMain();
    CKBPageCtrl& p = Page();
    struct Lighting {
        const wchar_t* effect;
        int mode;
        std::uint8_t code;
        int colour;  // the single colour chosen, -1 for none
    };
    const struct Case {
        const char* what;
        Lighting slot[2];
    } cases[] = {
        {"two effects",
         {{L"btn_KBLed_ModeRaindrop", 7, 0x88, -1}, {L"btn_KBLed_ModeRipple", 4, 0x85, -1}}},
        {"one single-colour effect in two colours",
         {{L"btn_KBLed_ModeStatic", 0, 0x81, 2}, {L"btn_KBLed_ModeStatic", 0, 0x81, 5}}},
    };
    auto click = [&](const wchar_t* name) {
        AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), name)) << WideToUtf8(name); });
        SettleTabs();
    };
    auto colourOption = [](int i) {
        return std::wstring(L"opt_KBLed_ColSel") + std::to_wstring(i);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int slot : {0, 1}) {
            click(slot ? L"DefaultProfile1" : L"DefaultProfile0");
            ASSERT_EQ(KBPageProbe::CurrentSlot(p), slot);
            click(L"opt_nav_light");
            click(c.slot[slot].effect);
            if (c.slot[slot].colour >= 0) click(colourOption(c.slot[slot].colour).c_str());
            click(L"opt_nav_keys");
        }
        click(L"DefaultProfile0");
        click(L"opt_nav_light");
        ASSERT_EQ(KBPageProbe::CurrentSlot(p), 0);
        const SimDeviceState kb = m_keyboard->State();
        for (int slot : {0, 1}) {
            SCOPED_TRACE(slot);
            const Lighting& l = c.slot[slot];
            EXPECT_EQ(KBPageProbe::Model(p).SelectedMode(slot), l.mode);
            const nlohmann::json file =
                nlohmann::json::parse(ReadAll(Config("Profile" + std::to_string(slot) + ".json")));
            EXPECT_EQ(file["KBconfig"]["KBled"][0]["curselmode"], l.mode);
            EXPECT_EQ(kb.MemoryOf(slot).lighting.at(0), l.code);
            if (l.colour < 0) continue;
            const KBLedMode& m = KBPageProbe::Model(p).LightingOf(slot)[l.mode];
            for (int i = 0; i < kKBLedColourCount; ++i) {
                EXPECT_EQ(m.colours[i].enabled, i == l.colour ? 1 : 0) << i;
                EXPECT_EQ(file["KBconfig"]["KBled"][l.mode]["ctrl_KBLed_Col" + std::to_string(i)][0],
                          i == l.colour ? 1 : 0)
                    << i;
            }
        }
        // The page shows slot 0's effect and colour.
        EXPECT_EQ(dynamic_cast<CListUI*>(Pm().FindControl(L"btn_KBLed_LedMode"))->GetCurSel(),
                  c.slot[0].mode);
        if (c.slot[0].colour >= 0)
            EXPECT_TRUE(dynamic_cast<COptionUI*>(
                            Pm().FindControl(colourOption(c.slot[0].colour).c_str()))
                            ->IsSelected());
        click(L"opt_nav_keys");
    }
}

// The file written at the end of an apply, at the tray and at exit is the one of the profile
// the current slot shows; its record stays as it was.
TEST_F(KBProfilesTest, SaveCurrentProfileWritesTheFileTheSlotShows) {
    SetProfiles({{"Default", kCodeA}, {"Game", kCodeA}, {"Work", kCodeA}, {"Travel", 0x07}}, 0, 3,
                1);
    m_keyboard->ModifyState([](SimDeviceState& s) { s.slot = 1; });  // the keyboard agrees
    OpenMain();
    CKBPageCtrl& p = Page();
    ASSERT_EQ(KBPageProbe::CurrentSlot(p), 1);
    KBPageProbe::Model(p).slotKeyMaps[1].at(L"btn_KBKey_A").KBKey = 0x09;
    IniWriteInt(Feature(), "AddProfile", "CurProfile", 0);

    p.SaveCurrentProfile();

    EXPECT_EQ(FileKeyA(3), 0x09);
    EXPECT_EQ(FileKeyA(1), kCodeA);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(Config("Profile3.json")))["KBconfig"]["KBmain"]
                                                                          ["curporfile"],
              1);
    EXPECT_EQ(KBPageProbe::Profiles(p)[3].keys.at(L"btn_KBKey_A").KBKey, 0x07);
    EXPECT_EQ(Section("CurProfile"), "1");

    // The shell's save request (2034 for the keyboard) saves the same file; the macro library
    // only when a key's macro binding changed, which none did.
    KBPageProbe::Model(p).slotKeyMaps[1].at(L"btn_KBKey_A").KBKey = 0x0A;
    ::SendMessage(m_wnd->GetHWND(), MSG_DEVICE_CONFIG, 2, 2);
    uitest::ProcessEvents(20);
    EXPECT_EQ(FileKeyA(3), 0x0A);
    EXPECT_TRUE(m_messages.empty());
}

// Right to left the slot buttons keep their marker dot apart from their names, however long;
// the tool bar is turned, so the dot is at the right end, where a right-to-left name starts.
class KBSlotButtonLookTest : public KBProfilesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KBSlotButtonLookTest, RightToLeftSlotButtonsKeepTheirDotApartFromTheirNames) {
    struct Restore {
        ~Restore() { CPaintManagerUI::SetRightToLeft(false); }
    } restore;
    // Runs of columns [first, last] of a button that hold ink: a pixel of the middle band that
    // stands out from the button's own face above it in the same column.
    auto inkRuns = [this](const RECT& r) {
        const RECT area{r.left + 6, r.top + 4, r.right - 6, r.bottom - 6};
        const int w = area.right - area.left, h = area.bottom - area.top;
        const std::vector<DWORD> px = uitest::PixelsIn(m_wnd->GetHWND(), area);
        auto differs = [](DWORD a, DWORD b) {
            int d = 0;
            for (int shift : {0, 8, 16}) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            return d > 90;
        };
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < w; ++x) {
            bool ink = false;
            for (int y = 4; y < h && !ink; ++y) ink = differs(px[y * w + x], px[x]);
            if (!ink) continue;
            if (!runs.empty() && runs.back().second == area.left + x - 1)
                runs.back().second = area.left + x;
            else
                runs.push_back({area.left + x, area.left + x});
        }
        return runs;
    };
    const std::string skin = GetParam();
    // Names as long as the buttons hold.
    SetProfiles({{"Evening session", kCodeA}, {"Weekend gaming", kCodeA}}, 0, 1);
    IniWriteString(programfolder::UserSettings(m_dir), "Init", "ResPath", "res/skin/" + skin);
    OpenMain();
    std::wstring code = L"lan_ar";
    SendMessage(m_wnd->GetHWND(), MSG_LANGUAGE, reinterpret_cast<WPARAM>(code.c_str()), 0);
    uitest::ProcessEvents(20);
    ASSERT_TRUE(CPaintManagerUI::IsRightToLeft());
    for (const wchar_t* slot : {L"DefaultProfile0", L"DefaultProfile1"}) {
        SCOPED_TRACE(DuiToUtf8(slot));
        Pm().UpdateLayout();
        const auto runs = inkRuns(Pm().FindControl(slot)->GetPos());
        ASSERT_GE(runs.size(), 2u) << "a dot and a name";
        // The dot is the narrow run at the right end; the name ends some pixels away from it.
        const RECT button = Pm().FindControl(slot)->GetPos();
        ASSERT_LE(runs.back().second - runs.back().first, 8);
        EXPECT_GE(runs.back().first, button.right - 20);
        EXPECT_GE(runs.back().first - runs[runs.size() - 2].second - 1, 4);
    }
    programfolder::Shot(m_wnd->GetHWND(), ("slots-ar-" + skin + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Skins, KBSlotButtonLookTest, ::testing::Values("dark", "light"));

// The keyboard page in the real main window with the simulated keyboard: loading the example
// keyboard's profiles and slots, its profile stamps, the factory reset, position files that
// cannot be read, the key buttons over the keyboard picture, and the page's reactions to what
// the keyboard reports. Each check also looks at the snapshot the reader threads answer from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/TalqMainWnd.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/TempDir.h"
#include "tools/drawimages/KeyGeometry.h"
#include "toolkit/UITestDriver.h"
#include "ui/UiMessages.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class KBPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
    }
    void TearDown() override {
        programfolder::Leave(m_wnd);
    }

    std::string Config(const std::string& file) const {
        return m_dir / ("data/talq/KeyboardVorn/TalqK104/Config/" + file);
    }
    // The factory copy beside the program.
    std::string Factory(const std::string& file) const {
        return m_dir / ("res/KeyboardVorn/TalqK104/Config/" + file);
    }
    std::string Feature() const { return Config("DeviceFeature.ini"); }
    std::string Settings() const { return m_dir / "config/talq/Set.ini"; }

    // Rewrites one member of a key in a profile file ("KBKey" or "FnKey").
    void SetProfileKey(const std::string& profile, const char* layer, const char* key, int code) {
        nlohmann::json doc = nlohmann::json::parse(ReadAll(Config(profile)));
        doc["KBconfig"][layer][key] = code;
        std::ofstream(Config(profile), std::ios::trunc) << doc.dump(4);
    }

    // The window as the program makes it; the page then loads the keyboard.
    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        programfolder::WaitForStartApply(m_wnd);
        // The page tells the macro library of its changes through its host.
        m_host.Wrap(Page(), [this] { m_macroChanged.push_back(2); });
        ASSERT_EQ(m_wnd->Finder.Records[0].Connected, 1);
        KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        uitest::ProcessEvents(20);
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    std::shared_ptr<const KBReaderSnapshot> Snapshot() { return Page().ReaderSnapshot(); }
    int SnapshotKey(const wchar_t* name) { return SnapshotKeyOfSlot(0, name); }
    // The normal-layer code the readers are told for the key's matrix place.
    int SnapshotKeyOfSlot(int slot, const wchar_t* name) {
        const KBKeyRecord& rec = KBPageProbe::Model(Page()).slotKeyMaps[slot].at(name);
        int row = 0, column = 0;
        EXPECT_EQ(std::swscanf(rec.matrixPos.GetData(), L"%d_%d", &row, &column), 2);
        int normal = 0, fn = 0;
        Snapshot()->KeyAtMatrix(row, column, normal, fn);
        return normal;
    }
    template <class T>
    T* Control(const wchar_t* name) {
        return dynamic_cast<T*>(m_wnd->m_pm.FindControl(name));
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    std::vector<int> m_macroChanged;
    KBHostRecorder m_host;
};

// ---- loading

TEST_F(KBPageTest, LoadsProfilesSlotsCurrentSlotAndSleepTime) {
    // Slot 1 shows profile 1, which maps A to Vol+; the feature file makes slot 1 current.
    SetProfileKey("Profile1.json", "KBKey", "btn_KBKey_A", 0xE9);
    IniWriteString(Feature(), "AddProfile", "CurProfile", "1");
    // The user left the page on the Fn layer.
    IniWriteString(Feature(), "Init", "FnEn", "1");
    // The keyboard is in slot 1 as well: the first apply takes the keyboard's slot and the
    // end of every apply writes it back.
    m_keyboard->ModifyState([](SimDeviceState& s) { s.slot = 1; });
    IniWriteString(Settings(), "Set", "SleepTime", "12");
    OpenMain();
    CKBPageCtrl& p = Page();

    ASSERT_EQ(KBPageProbe::ProfileNum(p), 2);
    ASSERT_EQ(KBPageProbe::Profiles(p).size(), 2u);
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].key, L"Profile0");
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].name, L"Default");
    EXPECT_EQ(KBPageProbe::Profiles(p)[1].key, L"Profile1");
    EXPECT_EQ(KBPageProbe::Profiles(p)[1].name, L"Game");
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].inUse, 1);
    EXPECT_EQ(KBPageProbe::Profiles(p)[1].inUse, 1);
    EXPECT_EQ(KBPageProbe::SlotProfileKeys(p), (std::vector<CDuiString>{L"Profile0", L"Profile1"}));
    // The profiles' keys know their matrix places again.
    EXPECT_EQ(KBPageProbe::Profiles(p)[1].keys.at(L"btn_KBKey_A").matrixPos,
              KBPageProbe::Model(p).GetMatrixPosByCode(0x04));

    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_A").KBKey, 0x04);
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[1].at(L"btn_KBKey_A").KBKey, 0xE9);
    EXPECT_EQ(KBPageProbe::CurrentSlot(p), 1);
    EXPECT_EQ(KBPageProbe::Model(p).curporfile, 1);
    EXPECT_EQ(KBPageProbe::CurrentLedMode(p), KBPageProbe::Model(p).SelectedMode(1));
    EXPECT_EQ(KBPageProbe::Model(p).SleepTime, 12);
    EXPECT_EQ(KBPageProbe::WriteCount(p), 3);  // the feature file's WriteTimes
    EXPECT_FALSE(KBPageProbe::KeyNames(p).Entries().empty());  // built at window initialisation
    EXPECT_EQ(KBPageProbe::Busy(p), 0);

    // The slot options name their profiles; slot 1's is selected.
    auto* slot0 = Control<COptionUI>(L"DefaultProfile0");
    auto* slot1 = Control<COptionUI>(L"DefaultProfile1");
    ASSERT_TRUE(slot0 && slot1);
    EXPECT_EQ(slot0->GetText(), L"Default");
    EXPECT_EQ(slot1->GetText(), L"Game");
    EXPECT_TRUE(slot1->IsSelected());
    // The feature file's FnEn 1: the Fn layer is shown and the Fn key cannot be changed there.
    EXPECT_TRUE(Control<COptionUI>(L"btn_FnEn1")->IsSelected());
    EXPECT_FALSE(Control<CControlUI>(L"btn_KBKey_Fn")->IsEnabled());

    // The readers answer from slot 1.
    auto s = Snapshot();
    EXPECT_EQ(s->slot, 1);
    EXPECT_EQ(s->ledMode, KBPageProbe::CurrentLedMode(p));
    int normal = 0, fn = 0;
    const KBKeyRecord& a = KBPageProbe::Model(p).slotKeyMaps[1].at(L"btn_KBKey_A");
    int row = 0, column = 0;
    ASSERT_EQ(std::swscanf(a.matrixPos.GetData(), L"%d_%d", &row, &column), 2);
    EXPECT_TRUE(s->KeyAtMatrix(row, column, normal, fn));
    EXPECT_EQ(normal, 0xE9);
    EXPECT_EQ(s->LightingModeForEffect(0x83), 2);
}

TEST_F(KBPageTest, ProfileStampsAreMadeOnlyWhenAllAreZero) {
    const struct {
        const char* stamps[4];
        bool renewed;
    } cases[] = {
        {{"0", "0", "0", "0"}, true},
        {{"0", "0", "7", "0"}, false},
        {{"255", "255", "255", "255"}, false},
    };
    for (const auto& c : cases) {
        for (int s = 0; s < 4; ++s)
            IniWriteString(Feature(), "RANDOM", "Profile" + std::to_string(s), c.stamps[s]);
        if (!m_wnd) {
            OpenMain();
        } else {
            KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        }
        for (int s = 0; s < 4; ++s) {
            const int stamp = IniReadInt(Feature(), "RANDOM", "Profile" + std::to_string(s));
            EXPECT_EQ(stamp, KBPageProbe::Model(Page()).storedStamps[s]) << c.stamps[0] << c.stamps[2];
            if (c.renewed) {
                EXPECT_GE(stamp, 1);
                EXPECT_LE(stamp, 65535);
            } else {
                EXPECT_EQ(stamp, std::stoi(c.stamps[s]));
            }
        }
    }
}

// The status read of a load asks the keyboard once; while an apply holds the request block the
// load leaves the block alone and keeps the apply's busy flag.
TEST_F(KBPageTest, LoadReadsTheStatusUnlessAnApplyHoldsTheRequestBlock) {
    OpenMain();
    CKBPageCtrl& p = Page();
    auto statusAsks = [&] {
        int n = 0;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.bytes.size() > 3 && e.bytes[3] == 0x81)
                ++n;
        return n;
    };
    m_keyboard->ModifyState([](SimDeviceState& s) { s.chipIndex = 17; });
    m_sim->ClearLog();
    KBPageProbe::LoadAndWait(p, &m_wnd->MacroLibrary);
    EXPECT_EQ(statusAsks(), 1);
    EXPECT_EQ(KBPageProbe::Model(p).liftOffValue, 17);
    EXPECT_EQ(KBPageProbe::Busy(p), 0);

    m_keyboard->ModifyState([](SimDeviceState& s) { s.chipIndex = 3; });
    m_sim->ClearLog();
    KBPageProbe::Busy(p) = 1;
    KBPageProbe::LoadAndWait(p, &m_wnd->MacroLibrary);
    EXPECT_EQ(statusAsks(), 0);
    EXPECT_EQ(KBPageProbe::Model(p).liftOffValue, 17);
    EXPECT_EQ(KBPageProbe::Busy(p), 1);
    EXPECT_EQ(KBPageProbe::ProfileNum(p), 2);  // the files are loaded all the same
    KBPageProbe::Busy(p) = 0;
}

// An "ApplyProfile" key that names no profile shows profile 0 and names it from then on;
// without profiles a slot keeps what the configuration file gave it.
TEST_F(KBPageTest, SlotNamingNoProfileFallsBackToProfileZero) {
    SetProfileKey("Profile0.json", "KBKey", "btn_KBKey_B", 0xEA);
    IniWriteString(Feature(), "AddProfile", "ApplyProfile0", "Profile7");
    IniWriteString(Feature(), "AddProfile", "ApplyProfile1", "Game");
    OpenMain();
    CKBPageCtrl& p = Page();
    EXPECT_EQ(KBPageProbe::SlotProfileKeys(p), (std::vector<CDuiString>{L"Profile0", L"Profile0"}));
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_B").KBKey, 0xEA);
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[1].at(L"btn_KBKey_B").KBKey, 0xEA);
    EXPECT_EQ(KBPageProbe::Profiles(p)[0].inUse, 1);
    EXPECT_EQ(KBPageProbe::Profiles(p)[1].inUse, 0);
    // The feature file keeps what it said.
    EXPECT_EQ(IniReadString(Feature(), "AddProfile", "ApplyProfile0", ""), "Profile7");

    IniWriteString(Feature(), "AddProfile", "ProfileNum", "0");
    KBPageProbe::LoadAndWait(p, &m_wnd->MacroLibrary);
    EXPECT_EQ(KBPageProbe::ProfileNum(p), 0);
    EXPECT_TRUE(KBPageProbe::Profiles(p).empty());
    // The configuration file's own slot maps stay.
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_B").KBKey, 0x05);
    EXPECT_EQ(SnapshotKey(L"btn_KBKey_B"), 0x05);
}

// The page's message texts and the import dialog's come from its language texts, whatever
// the case of their ids; other ids are not taken.
TEST(KBPageTexts, MessageAndDialogTextsComeFromTheLanguageTexts) {
    CKBPageCtrl page;
    KBPageProbe::LanguageTexts(page) = {{L"json warn", L"No layout"},  {L"TIP", L"Hint"},
                          {L"MessageOK", L"Fine"},       {L"messagecancel", L"Back"},
                          {L"Error", L"Oops"},           {L"ImportErr", L"Bad file"},
                          {L"WireLessUnconnectTip3", L"3."}, {L"KeyHintTitle", L"not mine"}};
    page.LoadLanguageTexts();
    EXPECT_EQ(page.GetText(L"Json Warn"), L"No layout");
    EXPECT_EQ(page.GetText(L"Tip"), L"Hint");
    EXPECT_EQ(page.GetText(L"WireLessUnconnectTip3"), L"3.");
    EXPECT_EQ(KBPageProbe::MessageTexts(page).count(L"KeyHintTitle"), 0u);
    EXPECT_EQ(KBPageProbe::Helper(page).ErrorText, L"Oops");
    EXPECT_EQ(KBPageProbe::Helper(page).ImportErrText, L"Bad file");
    EXPECT_EQ(KBPageProbe::Helper(page).MessageOKText, L"Fine");
    EXPECT_EQ(KBPageProbe::Helper(page).MessageCancelText, L"Back");
    EXPECT_EQ(KBPageProbe::Helper(page).Model, &KBPageProbe::Model(page));
}

// ---- factory reset

TEST_F(KBPageTest, ResetCopiesTheFactoryFileMarksStampsAndTakesTheResetSleepTime) {
    IniWriteString(m_dir / "res/Set.ini", "Reset", "SleepTime", "9");
    OpenMain();
    CKBPageCtrl& p = Page();
    // The current configuration differs from the factory one.
    KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_A").KBKey = 0xE9;
    p.PublishReaderSnapshot();
    std::ofstream(Config("KBConfig.json"), std::ios::trunc) << "{}";
    m_macroChanged.clear();

    p.ResetConfig();
    EXPECT_EQ(ReadAll(Config("KBConfig.json")), ReadAll(Factory("ResetKBConfig.json")));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(IniReadInt(Feature(), "RANDOM", "Profile" + std::to_string(s)), 255);
        EXPECT_EQ(KBPageProbe::Model(p).storedStamps[s], 255);
    }
    EXPECT_EQ(KBPageProbe::Model(p).SleepTime, 9);
    EXPECT_EQ(IniReadString(Settings(), "Set", "SleepTime", ""), "9");
    EXPECT_EQ(m_macroChanged, std::vector<int>{2});
    EXPECT_EQ(KBPageProbe::Model(p).slotKeyMaps[0].at(L"btn_KBKey_A").KBKey, 0x04);
    EXPECT_EQ(SnapshotKey(L"btn_KBKey_A"), 0x04);
}

// The keyboard reports the reset: the same, through the reader and the window.
TEST_F(KBPageTest, ResetReportedByTheKeyboard) {
    OpenMain();
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return m_wnd->DeviceThreads() && m_wnd->DeviceThreads()->RunningReaders() == 1; },
        kWaitMs));
    std::ofstream(Config("KBConfig.json"), std::ios::trunc) << "{}";
    m_keyboard->SendStateReport(1, 0, 0);
    EXPECT_TRUE(uitest::WaitUntil(
        [&] { return ReadAll(Config("KBConfig.json")) == ReadAll(Factory("ResetKBConfig.json")); },
        kWaitMs));
    EXPECT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::Model(Page()).storedStamps[3] == 255; }, kWaitMs));
}

// ---- position files and the keyboard picture

TEST_F(KBPageTest, UnreadablePositionFileIsReportedAndTheOthersArePlaced) {
    OpenMain();
    CKBPageCtrl& p = Page();
    const fs::path skin = m_dir / "res/skin/dark";
    fs::remove(skin / "KeyboardVorn/TalqK104/Position/KBMain.json");
    fs::remove(skin / "KeyboardVorn/KBSmallKey.json");
    std::vector<std::pair<std::string, bool>> reports;
    p.SetPositionFileReporter([&](const CDuiString& path, bool modal) {
        reports.push_back({fs::path(DuiToUtf8(path)).filename().string(), modal});
    });
    // A button moved away must come back from the key file that is still there.
    auto* a = Control<COptionUI>(L"btn_KBKey_A");
    ASSERT_NE(a, nullptr);
    a->SetAttribute(L"pos", L"0,0,1,1");

    // The lighting panel's file is not what this test is about: make sure it is there.
    const fs::path light = skin / "KeyboardVorn/TalqK104/Position/KBlight.json";
    if (!fs::exists(light))
        std::ofstream(light) << R"({"Containerinfo": {"containname": "ver_kblight", "width": 0,
            "height": 0, "bkimage": "", "normalimage": "", "overimage": "", "downimage": ""}})";

    p.LoadPositionFiles(L"./res/skin/dark/KeyboardVorn/TalqK104");
    const std::vector<std::pair<std::string, bool>> want = {{"KBMain.json", false},
                                                            {"KBSmallKey.json", true}};
    EXPECT_EQ(reports, want);
    EXPECT_EQ(KBPageProbe::KeyControls(p).size(), static_cast<size_t>(keygeom::kKeyCount));
    for (const keygeom::Key& k : keygeom::kKeys)
        if (std::string(k.control) == "btn_KBKey_A") {
            const keygeom::PixelRect r = keygeom::KeyRect(k);
            EXPECT_EQ(a->GetFixedXY().cx, r.x);
            EXPECT_EQ(a->GetFixedXY().cy, r.y);
            EXPECT_EQ(a->GetFixedWidth(), r.w);
        }
}

// Every key of the keyboard has a button, named as the key template names it, sitting exactly
// over the cap the picture draws for it, with its images cut from the sheets at that place.
TEST_F(KBPageTest, EveryKeyButtonSitsOverItsKey) {
    OpenMain();
    CKBPageCtrl& p = Page();
    auto* area = Control<CControlUI>(L"ver_kbkeys");
    ASSERT_NE(area, nullptr);
    const RECT box = area->GetPos();
    EXPECT_EQ(box.right - box.left, keygeom::kPictureWidth);
    EXPECT_EQ(box.bottom - box.top, keygeom::kPictureHeight);

    std::set<int> codes;
    std::vector<keygeom::PixelRect> rects;
    for (const keygeom::Key& k : keygeom::kKeys) {
        const CDuiString name = Utf8ToDui(k.control);
        SCOPED_TRACE(k.control);
        auto* button = Control<COptionUI>(name.GetData());
        ASSERT_NE(button, nullptr);
        const keygeom::PixelRect r = keygeom::KeyRect(k);
        const RECT pos = button->GetPos();
        EXPECT_EQ(pos.left - box.left, r.x);
        EXPECT_EQ(pos.top - box.top, r.y);
        EXPECT_EQ(pos.right - pos.left, r.w);
        EXPECT_EQ(pos.bottom - pos.top, r.h);
        CDuiString source;
        source.Format(L"source='%d,%d,%d,%d'", r.x, r.y, r.x + r.w, r.y + r.h);
        EXPECT_GE(button->GetNormalImage().Find(source.GetData()), 0);
        EXPECT_GE(button->GetHotImage().Find(L"kb_hot.png"), 0);
        // Inside the picture, and clear of every other key.
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= keygeom::kPictureWidth &&
                    r.y + r.h <= keygeom::kPictureHeight);
        for (const keygeom::PixelRect& o : rects)
            EXPECT_FALSE(r.x < o.x + o.w && o.x < r.x + r.w && r.y < o.y + o.h && o.y < r.y + r.h)
                << "overlaps a key at " << o.x << "," << o.y;
        rects.push_back(r);
        if (k.shape == keygeom::Shape::KnobTurn) continue;
        // A key of the template, whose own code is the table's.
        const auto t = KBPageProbe::Model(p).KBKeyTemplate.find(name);
        ASSERT_NE(t, KBPageProbe::Model(p).KBKeyTemplate.end());
        EXPECT_EQ(t->second.ownCode, k.code);
        EXPECT_TRUE(codes.insert(k.code).second) << "a second button for the code";
    }
    // Every place of the key matrix has its button.
    for (const auto& [place, code] : KBPageProbe::Model(p).KBMatrixMap) {
        if (code != 0) {
            EXPECT_EQ(codes.count(code), 1u) << DuiToUtf8(place) << " " << code;
        }
    }
}

// A key click marks that key pressed; changed keys keep the hover look.
TEST_F(KBPageTest, ClickedKeyIsMarkedAndChangedKeysStayMarked) {
    SetProfileKey("Profile0.json", "FnKey", "btn_KBKey_Q", 0xE9);
    IniWriteString(Feature(), "Init", "FnEn", "1");
    OpenMain();
    auto* q = Control<COptionUI>(L"btn_KBKey_Q");
    auto* w = Control<COptionUI>(L"btn_KBKey_W");
    ASSERT_TRUE(q && w);
    EXPECT_TRUE(q->IsSelected());
    // The changed look: Q's place on the sheet of changed keys, with its new function on it.
    const CDuiString hot = q->GetHotImage();
    EXPECT_EQ(q->GetSelectedImage(),
              L"file='KeyboardVorn/TalqK104/kb_changed.png'" + hot.Mid(hot.Find(L" source=")));
    // A media key's cap is written in the language's words ("Vol+").
    EXPECT_EQ(q->GetText(), Page().GetText(L"KeyFn_VolAdd"));
    EXPECT_EQ(w->GetText(), L"");
    EXPECT_FALSE(w->IsSelected());
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_KBKey_W"));
    uitest::ProcessEvents(20);
    EXPECT_TRUE(w->IsSelected());
    EXPECT_EQ(w->GetSelectedImage(), w->GetPushedImage());
    EXPECT_TRUE(q->IsSelected());
    EXPECT_EQ(KBPageProbe::MarkedKeys(Page()), std::vector<CDuiString>{L"btn_KBKey_W"});
    // The next key takes the mark; W is unchanged and loses it.
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_KBKey_E"));
    uitest::ProcessEvents(20);
    EXPECT_FALSE(w->IsSelected());
    EXPECT_TRUE(q->IsSelected());
}

// The layer switch shows the keys of the other layer and keeps the choice in the feature file.
TEST_F(KBPageTest, LayerSwitchChangesTheEditedLayer) {
    IniWriteString(Feature(), "Init", "FnEn", "1");
    OpenMain();
    ASSERT_EQ(KBPageProbe::Model(Page()).FnEn, 1);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"btn_FnEn0"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(KBPageProbe::Model(Page()).FnEn, 0);
    EXPECT_EQ(IniReadString(Feature(), "Init", "FnEn", ""), "0");
    EXPECT_TRUE(Control<CControlUI>(L"btn_KBKey_Fn")->IsEnabled());
    // The keys' texts are those of the normal layer now.
    EXPECT_EQ(KBPageProbe::Model(Page()).slotKeyMaps[0].at(L"btn_KBKey_A").text,
              KBPageProbe::KeyNames(Page()).GetKeyDisplayName(0x04, KBPageProbe::Model(Page()).extKeys));
    EXPECT_NE(KBPageProbe::Model(Page()).slotKeyMaps[0].at(L"btn_KBKey_A").text, L"Unknown Key");
}

// Choosing the other slot's option makes that slot current, keeps it in the feature file and
// tells the readers at once.
TEST_F(KBPageTest, SlotOptionMakesItsSlotCurrent) {
    SetProfileKey("Profile1.json", "KBKey", "btn_KBKey_A", 0xE9);
    OpenMain();
    ASSERT_EQ(KBPageProbe::CurrentSlot(Page()), 0);
    ASSERT_TRUE(uitest::Click(m_wnd->m_pm, L"DefaultProfile1"));
    uitest::ProcessEvents(20);
    EXPECT_EQ(KBPageProbe::CurrentSlot(Page()), 1);
    EXPECT_EQ(KBPageProbe::Model(Page()).curporfile, 1);
    EXPECT_EQ(IniReadString(Feature(), "AddProfile", "CurProfile", ""), "1");
    EXPECT_EQ(Snapshot()->slot, 1);
    EXPECT_EQ(SnapshotKeyOfSlot(1, L"btn_KBKey_A"), 0xE9);
}

// The example keyboard as shipped: the page opens on the standard layer and its caption says so.
TEST_F(KBPageTest, TheShippedKeyboardOpensOnTheStandardLayer) {
    EXPECT_EQ(IniReadString(Feature(), "Init", "FnEn", ""), "0");
    OpenMain();
    EXPECT_EQ(KBPageProbe::Model(Page()).FnEn, 0);
    EXPECT_TRUE(Control<COptionUI>(L"btn_FnEn0")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"btn_FnEn1")->IsSelected());
    EXPECT_TRUE(Control<CControlUI>(L"btn_KBKey_Fn")->IsEnabled());
    EXPECT_TRUE(Control<CControlUI>(L"lab_kbediting_std")->IsVisible());
    EXPECT_FALSE(Control<CControlUI>(L"lab_kbediting_fn")->IsVisible());
    EXPECT_FALSE(Control<CControlUI>(L"lab_kbediting_std")->GetText().IsEmpty());
}

// After a slot switch the panel shows the profiles: the list marks the one the slot keeps, no
// key looks chosen (not even after a layer switch), and the key tabs wait for a key.
TEST_F(KBPageTest, AfterASlotSwitchTheListMarksTheSlotsProfileAndNoKeyLooksChosen) {
    OpenMain();
    auto& pm = m_wnd->m_pm;
    auto* list = Control<CListUI>(L"list_KBSet_ProfileVal");
    ASSERT_TRUE(list);
    auto marked = [&] {
        std::vector<int> out;
        for (int i = 0; i < list->GetCount(); ++i)
            if (CControlUI* m = pm.FindSubControlByName(list->GetItemAt(i), L"ProfileInSlot");
                m && m->IsVisible())
                out.push_back(i);
        return out;
    };
    auto click = [&](const wchar_t* name) {
        ASSERT_TRUE(uitest::Click(pm, name));
        uitest::ProcessEvents(20);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !Page().ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(20);
    };
    auto* w = Control<COptionUI>(L"btn_KBKey_W");
    auto* keypad1 = Control<COptionUI>(L"btn_KBKey_KeyPad1");
    const struct {
        const wchar_t* option;
        int profile;
    } cases[] = {{L"DefaultProfile1", 1}, {L"DefaultProfile0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        click(L"btn_KBKey_W");
        ASSERT_TRUE(w->IsSelected());
        click(c.option);
        EXPECT_EQ(Control<CTabLayoutUI>(L"anima_kb")->GetCurSel(), 1);
        EXPECT_EQ(marked(), std::vector<int>{c.profile});
        EXPECT_FALSE(w->IsSelected());
        EXPECT_FALSE(keypad1->IsSelected());
        for (const wchar_t* tab : {L"opt_KBSet_SoftKb", L"opt_KBSet_MacroTab", L"opt_KBSet_Special"})
            EXPECT_FALSE(Control<CControlUI>(tab)->IsEnabled());
        // The layer switch keeps the profiles in the panel.
        click(L"btn_FnEn1");
        click(L"btn_FnEn0");
        EXPECT_FALSE(keypad1->IsSelected());
        EXPECT_EQ(marked(), std::vector<int>{c.profile});
        EXPECT_TRUE(Control<CControlUI>(L"opt_KBSet_Profile")->IsVisible());
        // A key clicked: the key tabs work again.
        click(L"btn_KBKey_E");
        EXPECT_TRUE(Control<COptionUI>(L"btn_KBKey_E")->IsSelected());
        for (const wchar_t* tab : {L"opt_KBSet_SoftKb", L"opt_KBSet_MacroTab", L"opt_KBSet_Special"})
            EXPECT_TRUE(Control<CControlUI>(tab)->IsEnabled());
    }
}

// "btn_Cfg1" (no skin places it) goes to the first slot as that slot's option does: the page,
// the model, the option and the keyboard agree on the slot afterwards.
TEST_F(KBPageTest, TheFirstSlotButtonSwitchesAsTheFirstSlotsOptionDoes) {
    IniWriteString(Feature(), "AddProfile", "CurProfile", "1");
    m_keyboard->ModifyState([](SimDeviceState& s) { s.slot = 1; });
    OpenMain();
    ASSERT_EQ(KBPageProbe::CurrentSlot(Page()), 1);
    CButtonUI button;
    button.SetName(L"btn_Cfg1");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TNotifyUI click;
        click.sType = DUI_MSGTYPE_CLICK;
        click.pSender = &button;
        Page().Notify(click);
        uitest::ProcessEvents(20);
        ASSERT_TRUE(uitest::WaitUntil([&] { return !Page().ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(20);
        EXPECT_EQ(KBPageProbe::CurrentSlot(Page()), 0);
        EXPECT_EQ(KBPageProbe::Model(Page()).curporfile, 0);
        EXPECT_TRUE(Control<COptionUI>(L"DefaultProfile0")->IsSelected());
        EXPECT_EQ(IniReadString(Feature(), "AddProfile", "CurProfile", ""), "0");
        EXPECT_EQ(m_keyboard->State().slot, 0);
        EXPECT_EQ(Snapshot()->slot, 0);
    }
}

// ---- reactions to keyboard reports

// The keyboard's lighting state, through its reader: the current slot's mode, then another slot.
TEST_F(KBPageTest, LightingStateReportsChangeModeAndSlot) {
    OpenMain();
    CKBPageCtrl& p = Page();
    ASSERT_EQ(KBPageProbe::CurrentSlot(p), 0);
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return m_wnd->DeviceThreads() && m_wnd->DeviceThreads()->RunningReaders() == 1; },
        kWaitMs));

    m_keyboard->SendStateReport(0, 0, 0x81 + 5);  // mode 5 on the current slot
    ASSERT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentLedMode(p) == 5; }, kWaitMs));
    EXPECT_EQ(KBPageProbe::Model(p).SelectedMode(0), 5);
    EXPECT_EQ(KBPageProbe::CurrentSlot(p), 0);
    EXPECT_EQ(Snapshot()->ledMode, 5);

    m_keyboard->SendStateReport(0, 1, 0x81 + 7);  // slot 1 in mode 7
    ASSERT_TRUE(uitest::WaitUntil([&] { return KBPageProbe::CurrentSlot(p) == 1; }, kWaitMs));
    EXPECT_EQ(KBPageProbe::Model(p).curporfile, 1);
    EXPECT_EQ(KBPageProbe::CurrentLedMode(p), 7);
    EXPECT_EQ(KBPageProbe::Model(p).SelectedMode(1), 7);
    EXPECT_EQ(KBPageProbe::Model(p).SelectedMode(0), 5);
    EXPECT_TRUE(Control<COptionUI>(L"DefaultProfile1")->IsSelected());
    EXPECT_EQ(Snapshot()->slot, 1);
    EXPECT_EQ(Snapshot()->ledMode, 7);
}

// A slot chosen from outside the page (a profile key the keyboard reports, the apply worker):
// the page, the slot options and the readers' snapshot follow; a slot the page does not offer
// changes nothing.
TEST_F(KBPageTest, SelectingASlotFromOutsideReachesTheSnapshot) {
    SetProfileKey("Profile1.json", "KBKey", "btn_KBKey_A", 0xE9);
    OpenMain();
    CKBPageCtrl& p = Page();
    if (KBLedMode* led = KBPageProbe::Model(p).LightingOf(1)) led[0].curselmode = 4;
    if (KBLedMode* led = KBPageProbe::Model(p).LightingOf(0)) led[0].curselmode = 2;
    const struct {
        int slot;
        int current, mode, keyA;
    } cases[] = {
        {1, 1, 4, 0xE9}, {0, 0, 2, 0x04}, {2, 0, 2, 0x04}, {-1, 0, 2, 0x04}, {1, 1, 4, 0xE9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        p.SelectSlot(c.slot);
        p.RefreshKeyPage();
        EXPECT_EQ(KBPageProbe::CurrentSlot(p), c.current);
        EXPECT_EQ(KBPageProbe::Model(p).curporfile, c.current);
        EXPECT_EQ(KBPageProbe::CurrentLedMode(p), c.mode);
        EXPECT_TRUE(Control<COptionUI>(c.current ? L"DefaultProfile1" : L"DefaultProfile0")
                        ->IsSelected());
        auto s = Snapshot();
        EXPECT_EQ(s->slot, c.current);
        EXPECT_EQ(s->ledMode, c.mode);
        EXPECT_EQ(SnapshotKeyOfSlot(c.current, L"btn_KBKey_A"), c.keyA);
    }
}

}  // namespace

// The keyboard page's lighting panel and apply worker in the real main window with a simulated
// keyboard: what each change of the panel puts into the keyboard's memory and report log, what
// a full apply sends for equal and differing stamps, what a failed push leaves behind, and what
// happens to requests made while an apply runs.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/DeviceLink.h"
#include "device/Sleeper.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/keyboard/KBTestSupport.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UITestDriver.h"
#include "ui/ControlAttributes.h"
#include "ui/UiMessages.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

using pagetest::HeldSleeper;
using pagetest::Writes;

constexpr int kWaitMs = 8000;
constexpr int kRecordBytes = 25;
using Bytes = std::vector<std::uint8_t>;

int Count(const std::vector<int>& writes, int commandAndSub) {
    return static_cast<int>(std::count(writes.begin(), writes.end(), commandAndSub));
}

class KBLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
        ASSERT_TRUE(programfolder::OpenMainWindow(m_wnd, kWaitMs));
        ASSERT_EQ(m_wnd->DeviceLinked, 1);
        LoadKeyboardPage();
        Page().SetColourPickerOpener([this](const CDuiString& name, DWORD) { m_picked = name; });
        ASSERT_TRUE(uitest::Click(Pm(), L"opt_nav_light"));
        uitest::ProcessEvents(20);
        ASSERT_TRUE(Pm().FindControl(L"ver_kblight")->IsVisible());
    }

    void TearDown() override {
        if (m_wnd) uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
        programfolder::Leave(m_wnd);
    }

    // The keyboard's configuration, as the window loads it for a keyboard (its position files
    // were placed when the window selected the keyboard).
    void LoadKeyboardPage() {
        KBPageProbe::LoadAndWait(Page(), &m_wnd->MacroLibrary);
        ASSERT_GT(KBPageProbe::ProfileNum(Page()), 0);
        ASSERT_GT(Pm().FindControl(L"btn_KBLed_LedMode")->GetFixedHeight(), 0);
        uitest::ProcessEvents(20);
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }
    KBLedMode& Mode(int mode) { return KBPageProbe::Model(Page()).LightingOf(KBPageProbe::CurrentSlot(Page()))[mode]; }

    // Runs a user action and waits for the apply it starts (and any it left for later).
    std::vector<int> AfterApply(const std::function<void()>& action) {
        return pagetest::AfterApply(*m_sim, Page(), action, kWaitMs);
    }
    void ChooseMode(const wchar_t* item) {
        ASSERT_TRUE(uitest::Click(Pm(), item)) << WideToUtf8(item);
    }

    // The lighting record of an effect code and the header, as the keyboard holds them.
    std::vector<std::uint8_t> Record(std::uint8_t effect) const {
        const auto s = m_keyboard->State();
        const int at = (effect & 0x3F) * kRecordBytes;
        return {s.lighting.begin() + at, s.lighting.begin() + at + kRecordBytes};
    }
    std::uint8_t HeaderEffect() const { return m_keyboard->State().lighting[0]; }

    std::uint16_t FileStamp(int slot) {
        return static_cast<std::uint16_t>(
            IniReadInt(DuiToUtf8(KBPageProbe::DevicePath(Page())) + "/Config/DeviceFeature.ini", "RANDOM",
                       "Profile" + std::to_string(slot)));
    }
    void DeviceStamps(std::uint16_t slot0) {
        m_keyboard->ModifyState([&](SimDeviceState& s) {
            s.stamps[0] = slot0;
            s.slot = 0;
        });
    }

    // Clicks opener and, once the colour picker it opens shows, runs drive on the picker's
    // window (which closes it); returns when the picker has gone.
    void InPicker(const wchar_t* opener, const std::function<void(CPaintManagerUI&)>& drive) {
        Page().SetColourPickerOpener(nullptr);
        auto done = std::make_shared<bool>(false);
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> again = step;
        *step = [this, drive, done, again] {
            CPaintManagerUI* picker = pagetest::ManagerOf(FindWindow(L"PopColorWnd", nullptr));
            if (!picker) {
                if (auto next = again.lock()) m_wnd->RunAfter(20, [next] { (*next)(); });
                return;
            }
            uitest::ProcessEvents(10);
            drive(*picker);
            *done = true;
        };
        m_wnd->RunAfter(20, [step] { (*step)(); });
        ASSERT_TRUE(uitest::Click(Pm(), opener)) << WideToUtf8(opener);
        ASSERT_TRUE(uitest::WaitUntil([done] { return *done; }, kWaitMs));
        ASSERT_TRUE(uitest::WaitUntil([] { return !FindWindow(L"PopColorWnd", nullptr); }, kWaitMs));
        uitest::ProcessEvents(20);
    }
    static void TypeHex(CPaintManagerUI& picker, const wchar_t* hex) {
        picker.FindControl(L"colorHex")->SetText(L"");
        EXPECT_TRUE(uitest::TypeText(picker, L"colorHex", hex));
        EXPECT_TRUE(uitest::PressEnter(picker, L"colorHex"));
    }
    // The lighting record reports the keyboard received (command 9 at a record's address; the
    // header sits at address 0).
    std::vector<Bytes> RecordReports() const {
        std::vector<Bytes> out;
        for (const auto& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.bytes[3] == 0x09 &&
                (e.bytes[6] | e.bytes[7] << 8) != 0)
                out.push_back(e.bytes);
        return out;
    }
    // The report that writes mode's lighting record as the model holds it, colour n the one
    // colour on (green, red, blue on the wire); seq as the device saw it.
    Bytes ExpectedRecordReport(int mode, std::uint8_t effect, int n, std::uint8_t seq) {
        const KBLedMode& m = Mode(mode);
        const int at = (effect & 0x3F) * kRecordBytes;
        Bytes r(41, 0);
        const Bytes head{0x06, 0x00, 0x01, 0x09, seq, 0x00, static_cast<std::uint8_t>(at & 0xFF),
                         static_cast<std::uint8_t>(at >> 8), kRecordBytes,
                         static_cast<std::uint8_t>(m.frequencyvalue),
                         static_cast<std::uint8_t>(m.directionsel),
                         static_cast<std::uint8_t>(6 - m.brightnessvalue),
                         static_cast<std::uint8_t>(1 << n)};
        std::copy(head.begin(), head.end(), r.begin());
        for (int j = 0; j < kKBLedColourCount; ++j) {
            const DWORD c = m.colours[j].colour;
            r[13 + 3 * j] = (c >> 8) & 0xFF;
            r[14 + 3 * j] = (c >> 16) & 0xFF;
            r[15 + 3 * j] = c & 0xFF;
        }
        return r;
    }
    // Where a control sits in the lighting panel, as laid out now.
    int TopInPanel(const wchar_t* name) {
        Pm().UpdateLayout();
        CControlUI* c = Pm().FindControl(name);
        CControlUI* panel = Pm().FindControl(L"ver_kblight");
        EXPECT_TRUE(c && panel) << WideToUtf8(name);
        return c && panel ? c->GetPos().top - panel->GetPos().top : -1;
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    RecordingSleeper m_sleeper;
    SimDevice* m_keyboard = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    CDuiString m_picked;
};

}  // namespace

TEST_F(KBLightingTest, EachPanelChangeReachesTheKeyboardsLightingMemory) {
    // Ripple (effect 0x85) offers colours, speed, brightness and direction.
    auto w = AfterApply([&] { ChooseMode(L"btn_KBLed_ModeRipple"); });
    EXPECT_EQ(KBPageProbe::Model(Page()).SelectedMode(0), 4);
    EXPECT_EQ(w, (std::vector<int>{0x0900, 0x0900, 0x0201}));  // header, record, new stamp
    EXPECT_EQ(HeaderEffect(), 0x85);
    EXPECT_EQ(m_keyboard->State().stamps[0], FileStamp(0));

    w = AfterApply([&] { ASSERT_TRUE(uitest::DragSlider(Pm(), L"slider_KBLed_SpeedVal", 4)); });
    EXPECT_EQ(Count(w, 0x0900), 2);  // one send, at the release
    EXPECT_EQ(Mode(4).frequencyvalue, 4);
    EXPECT_EQ(Pm().FindControl(L"label_KBLed_SpeedValText")->GetText(), L"4");
    EXPECT_EQ(Record(0x85)[0], 4);

    w = AfterApply([&] { ASSERT_TRUE(uitest::DragSlider(Pm(), L"slider_KBLed_BrightVal", 2)); });
    EXPECT_EQ(Mode(4).brightnessvalue, 2);
    EXPECT_EQ(Record(0x85)[2], 6 - 2);

    // The slider starts at 1: its thumb for 1 sits at the track's start, under the label "1".
    w = AfterApply([&] { ASSERT_TRUE(uitest::DragSlider(Pm(), L"slider_KBLed_BrightVal", 1)); });
    EXPECT_EQ(Mode(4).brightnessvalue, 1);
    auto* bright = static_cast<CSliderUI*>(Pm().FindControl(L"slider_KBLed_BrightVal"));
    EXPECT_EQ(bright->GetValue(), 1);
    EXPECT_EQ(bright->GetThumbRect().left, bright->GetPos().left);
    EXPECT_EQ(Record(0x85)[2], 5);

    w = AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"opt_KBLed_TwowayVal")); });
    EXPECT_EQ(Mode(4).directionsel, 2);
    EXPECT_EQ(Record(0x85)[1], 2);

    // A colour from the picker, on the wire as green, red, blue.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_KBLed_ColVal1"));
    EXPECT_EQ(m_picked, L"btn_KBLed_ColVal1");
    w = AfterApply([&] { ::SendMessage(m_wnd->GetHWND(), MSG_POPCOLOR_OK, 2, 0xFF112233); });
    EXPECT_EQ(Mode(4).colours[1].colour, 0xFF112233u);
    const auto rec = Record(0x85);
    EXPECT_EQ((std::vector<int>{rec[4 + 3], rec[5 + 3], rec[6 + 3]}),
              (std::vector<int>{0x22, 0x11, 0x33}));

    // Unticking a colour takes its bit out of the record's colour mask.
    ASSERT_EQ(Mode(4).colours[3].enabled, 1);
    w = AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_KBLed_ColEn3")); });
    EXPECT_EQ(Mode(4).colours[3].enabled, 0);
    EXPECT_EQ(Record(0x85)[3] & (1 << 3), 0);
    EXPECT_FALSE(Pm().FindControl(L"btn_KBLed_ColVal3")->IsEnabled());
}

TEST_F(KBLightingTest, TheLastColourStaysOnAndIsStillSent) {
    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeRipple"); });
    for (int i = 1; i < kKBLedColourCount; ++i) Mode(4).colours[i].enabled = 0;
    Mode(4).colours[0].enabled = 1;
    Page().RefreshLedPanel();
    const auto w = AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"chk_KBLed_ColEn0")); });
    EXPECT_EQ(Mode(4).colours[0].enabled, 1);
    EXPECT_TRUE(static_cast<COptionUI*>(Pm().FindControl(L"chk_KBLed_ColEn0"))->IsSelected());
    EXPECT_EQ(Count(w, 0x0900), 2);
    EXPECT_EQ(Record(0x85)[3], 1);
}

TEST_F(KBLightingTest, SingleColourEffectSendsOnlyTheChosenColour) {
    // Static (effect 0x81) is the single-colour effect: a choice of one instead of enable boxes.
    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeStatic"); });
    EXPECT_TRUE(Pm().FindControl(L"opt_KBLed_ColSel3")->IsVisible());
    EXPECT_FALSE(Pm().FindControl(L"chk_KBLed_ColEn3")->IsVisible());
    const int before = KBPageProbe::Model(Page()).singleColourA;
    ASSERT_NE(before, 3);
    auto w = AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"opt_KBLed_ColSel3")); });
    EXPECT_EQ(KBPageProbe::Model(Page()).singleColourA, 3);
    EXPECT_EQ(Mode(0).colours[3].enabled, 1);
    EXPECT_EQ(Mode(0).colours[before].enabled, 0);
    EXPECT_EQ(Record(0x81)[3], 1 << 3);
    EXPECT_EQ(Count(w, 0x0900), 2);

    // A new value for another colour makes it the chosen colour, and it is sent.
    ASSERT_TRUE(uitest::Click(Pm(), L"btn_KBLed_ColVal5"));
    w = AfterApply([&] { ::SendMessage(m_wnd->GetHWND(), MSG_POPCOLOR_OK, 2, 0xFF00FF00); });
    EXPECT_EQ(Mode(0).colours[5].colour, 0xFF00FF00u);
    EXPECT_EQ(KBPageProbe::Model(Page()).singleColourA, 5);
    EXPECT_EQ(Mode(0).colours[3].enabled, 0);
    EXPECT_EQ(Record(0x81)[3], 1 << 5);
    EXPECT_EQ(Count(w, 0x0900), 2);
}

// Editing a swatch through the picker in the single-colour effect: the edited colour becomes
// the chosen one, goes to the keyboard as one lighting record, and is in the slot's profile.
TEST_F(KBLightingTest, AnEditedSwatchBecomesTheChosenColourIsSentAndSaved) {
    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeStatic"); });
    ASSERT_NE(KBPageProbe::Model(Page()).singleColourA, 5);
    m_sim->ClearLog();
    InPicker(L"btn_KBLed_ColVal5", [&](CPaintManagerUI& picker) {
        TypeHex(picker, L"12ab34");
        EXPECT_TRUE(uitest::Click(picker, L"popok"));
    });
    EXPECT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
    uitest::ProcessEvents(20);
    EXPECT_EQ(Writes(*m_sim), (std::vector<int>{0x0900, 0x0900, 0x0201}));
    EXPECT_EQ(Mode(0).colours[5].colour, 0xFF12AB34u);
    EXPECT_EQ(KBPageProbe::Model(Page()).singleColourA, 5);
    EXPECT_TRUE(static_cast<COptionUI*>(Pm().FindControl(L"opt_KBLed_ColSel5"))->IsSelected());
    EXPECT_EQ(Pm().FindControl(L"btn_KBLed_ColVal5")->GetBkColor(), 0xFF12AB34u);
    const auto records = RecordReports();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], ExpectedRecordReport(0, 0x81, 5, records[0][4]));
    EXPECT_EQ(Bytes(records[0].begin() + 28, records[0].begin() + 31), (Bytes{0xAB, 0x12, 0x34}));

    // The slot's profile file holds it, on and with its value.
    bool saved = false;
    const std::filesystem::path config =
        std::filesystem::path(DuiToUtf8(KBPageProbe::DevicePath(Page()))) / "Config";
    for (const auto& f : std::filesystem::directory_iterator(config)) {
        const std::string name = f.path().filename().string();
        if (name.rfind("Profile", 0) != 0 || f.path().extension() != ".json") continue;
        std::ifstream in(f.path());
        const auto doc = nlohmann::json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.contains("KBconfig")) continue;
        const auto& led = doc["KBconfig"]["KBled"];
        if (led.is_array() && !led.empty() &&
            led[0].value("ctrl_KBLed_Col5", nlohmann::json()) == nlohmann::json::array({1, 0xFF12AB34u}))
            saved = true;
    }
    EXPECT_TRUE(saved);
}

// The picker's Cancel (and its close button) closes it and changes nothing: no report, no
// colour in the model or on the swatch.
TEST_F(KBLightingTest, ThePickersCancelChangesNothing) {
    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeRipple"); });
    const DWORD before = Mode(4).colours[2].colour;
    for (const wchar_t* button : {L"popcancel", L"popclose"}) {
        SCOPED_TRACE(WideToUtf8(button));
        m_sim->ClearLog();
        InPicker(L"btn_KBLed_ColVal2", [&](CPaintManagerUI& picker) {
            EXPECT_NE(picker.FindControl(L"popcancel")->GetText(), L"");
            TypeHex(picker, L"0000ff");
            EXPECT_TRUE(uitest::Click(picker, button));
        });
        uitest::ProcessEvents(50);
        EXPECT_FALSE(Page().ApplyRunning());
        EXPECT_TRUE(Writes(*m_sim).empty());
        EXPECT_EQ(Mode(4).colours[2].colour, before);
        EXPECT_EQ(Pm().FindControl(L"btn_KBLed_ColVal2")->GetBkColor(), before);
    }
}

// Each effect shows its rows one after the other: the rows it leaves out leave no band, a rule
// stands only between two groups shown, and the symmetry switch never shows.
TEST_F(KBLightingTest, TheEffectsRowsCloseUpAndTheSymmetrySwitchStaysHidden) {
    constexpr int kHidden = -1;
    struct Case {
        const wchar_t* effect;
        int colours, bright, speed, direction, rule0, rule1;  // tops in the panel
    };
    const Case cases[] = {
        // everything: colours, brightness and speed, direction
        {L"btn_KBLed_ModeWave", 168, 304, 352, 418, 289, 403},
        // no direction: nothing under the speed
        {L"btn_KBLed_ModeBreathing", 168, 304, 352, kHidden, 289, kHidden},
        // no speed, no direction
        {L"btn_KBLed_ModeStatic", 168, 304, kHidden, kHidden, 289, kHidden},
        // no colours: brightness takes their place
        {L"btn_KBLed_ModeSpectrum", kHidden, 168, 216, kHidden, kHidden, kHidden},
        {L"btn_KBLed_ModeRipple", 168, 304, 352, 418, 289, 403},
    };
    auto top = [&](const wchar_t* name) {
        CControlUI* c = Pm().FindControl(name);
        return c && c->IsVisible() ? TopInPanel(name) : kHidden;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.effect));
        AfterApply([&] { ChooseMode(c.effect); });
        EXPECT_EQ(top(L"label_KBLed_ColText"), c.colours);
        EXPECT_EQ(top(L"label_KBLed_BrightText"), c.bright);
        EXPECT_EQ(top(L"label_KBLed_SpeedText"), c.speed);
        EXPECT_EQ(top(L"label_KBLed_DirtectText"), c.direction);
        EXPECT_EQ(top(L"ctl_KBLed_Rule0"), c.rule0);
        EXPECT_EQ(top(L"ctl_KBLed_Rule1"), c.rule1);
        // the row's other controls go with its label
        if (c.speed != kHidden) {
            EXPECT_EQ(top(L"slider_KBLed_SpeedVal"), c.speed + 3);
            EXPECT_EQ(top(L"label_KBLed_SpeedMax"), c.speed + 22);
            EXPECT_EQ(Pm().FindControl(L"label_KBLed_SpeedMax")->GetText(), L"5");
            EXPECT_EQ(Pm().FindControl(L"label_KBLed_SpeedMin")->GetText(), L"1");
        }
        if (c.direction != kHidden) EXPECT_EQ(top(L"opt_KBLed_CoverVal"), c.direction + 34);
        EXPECT_EQ(top(L"label_KBLed_SymmeText"), kHidden);
        EXPECT_EQ(top(L"Chk_KBLed_SymnetryVal"), kHidden);
    }
}

// The preview is the keyboard of the key view, a cap per key, lit in the chosen colour; a
// moving effect runs while the panel shows.
TEST_F(KBLightingTest, ThePreviewShowsTheKeyboardInTheEffectsColours) {
    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeStatic"); });
    AfterApply([&] { ASSERT_TRUE(uitest::DragSlider(Pm(), L"slider_KBLed_BrightVal", 5)); });
    AfterApply([&] { ASSERT_TRUE(uitest::Click(Pm(), L"opt_KBLed_ColSel4")); });
    auto* keys = dynamic_cast<CContainerUI*>(Pm().FindControl(L"ctl_KBLed_PreviewKeys"));
    ASSERT_NE(keys, nullptr);
    const auto& placed = KBPageProbe::KeyControls(Page());
    ASSERT_GT(placed.size(), 100u);
    ASSERT_EQ(keys->GetCount(), static_cast<int>(placed.size()) + 1);  // the body, then the caps
    const DWORD chosen = Mode(0).colours[4].colour | 0xFF000000u;
    for (int i = 1; i < keys->GetCount(); ++i) EXPECT_EQ(keys->GetItemAt(i)->GetBkColor(), chosen) << i;

    AfterApply([&] { ChooseMode(L"btn_KBLed_ModeWave"); });
    const DWORD first = keys->GetItemAt(1)->GetBkColor();
    EXPECT_TRUE(uitest::WaitUntil([&] { return keys->GetItemAt(1)->GetBkColor() != first; }, kWaitMs));
}

TEST_F(KBLightingTest, FullApplyPushesOnlyWhenTheStampDiffers) {
    // Equal stamps: nothing is sent, no new stamp.
    const std::uint16_t stored = KBPageProbe::Model(Page()).storedStamps[0];
    DeviceStamps(stored);
    auto w = AfterApply([&] { Page().StartApplyThread(1); });
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(KBPageProbe::Model(Page()).storedStamps[0], stored);
    EXPECT_EQ(FileStamp(0), stored);

    // A differing stamp: the whole profile, then the slot's new stamp everywhere.
    DeviceStamps(static_cast<std::uint16_t>(stored ^ 0x5555));
    w = AfterApply([&] { Page().StartApplyThread(1); });
    EXPECT_EQ(Count(w, 0x0400) + Count(w, 0x0401), 40);
    EXPECT_EQ(Count(w, 0x0500) + Count(w, 0x0501), 8);
    EXPECT_EQ(w.back(), 0x0201);
    EXPECT_NE(KBPageProbe::Model(Page()).storedStamps[0], stored);
    EXPECT_EQ(m_keyboard->State().stamps[0], KBPageProbe::Model(Page()).storedStamps[0]);
    EXPECT_EQ(FileStamp(0), KBPageProbe::Model(Page()).storedStamps[0]);
    EXPECT_EQ(KBPageProbe::LastApplyFailed(Page()), 0);
    // The overlay came and went.
    EXPECT_FALSE(Pm().FindControl(L"tranWnd")->IsVisible());
}

TEST_F(KBLightingTest, AFailedPushLeavesTheStampOutOfStepUntilRepaired) {
    DeviceStamps(static_cast<std::uint16_t>(KBPageProbe::Model(Page()).storedStamps[0] ^ 0x5555));
    m_keyboard->UnplugAfterSets(12);
    AfterApply([&] { Page().StartApplyThread(1); });
    EXPECT_EQ(KBPageProbe::LastApplyFailed(Page()), 1);
    EXPECT_NE(m_keyboard->State().stamps[0], FileStamp(0));
    EXPECT_EQ(FileStamp(0), KBPageProbe::Model(Page()).storedStamps[0]);

    m_sim->Plug(*m_keyboard);
    ASSERT_TRUE(KBPageProbe::Link(Page()));
    KBPageProbe::Link(Page())->UseHid(HidOpen(m_keyboard->FeaturePath(), HidAccess::Write));
    auto w = AfterApply([&] { Page().StartApplyThread(1); });
    EXPECT_EQ(Count(w, 0x0202), 1);  // pushed again
    EXPECT_EQ(KBPageProbe::LastApplyFailed(Page()), 0);
    EXPECT_EQ(m_keyboard->State().stamps[0], FileStamp(0));
}

TEST_F(KBLightingTest, RequestsMadeWhileAnApplyRunsWaitForItsEnd) {
    DeviceStamps(static_cast<std::uint16_t>(KBPageProbe::Model(Page()).storedStamps[0] ^ 0x5555));
    m_sim->ClearLog();
    {
        HeldSleeper held;
        Page().StartApplyThread(1);
        ASSERT_TRUE(Page().ApplyRunning());
        // The user changes the effect and imports a profile while the push runs.
        ChooseMode(L"btn_KBLed_ModeRaindrop");
        KBPageProbe::ConfigReplaced(Page()) = 1;
        Page().StartApplyThread(1);
        uitest::ProcessEvents(50);
        EXPECT_EQ(KBPageProbe::Model(Page()).SelectedMode(0), 7);
        EXPECT_EQ(KBPageProbe::Busy(Page()).load(), 1);
        held.Release();
        ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
        // The panel's refreshes on the UI thread never cleared the busy flag meanwhile.
    }
    uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
    uitest::ProcessEvents(50);
    uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs);
    const auto w = Writes(*m_sim);
    // The first push, then the import's push, which carries the new effect: once.
    const auto push_end = std::find(w.begin(), w.end(), 0x0203);
    ASSERT_NE(push_end, w.end());
    const std::vector<int> after(push_end + 1, w.end());
    EXPECT_EQ(Count(after, 0x0202), 1);
    EXPECT_EQ(Count(after, 0x0203), 1);
    EXPECT_EQ(Count(after, 0x0900), 2);
    EXPECT_EQ(HeaderEffect(), 0x88);
    EXPECT_EQ(KBPageProbe::ConfigReplaced(Page()), 0);
    EXPECT_EQ(KBPageProbe::Busy(Page()).load(), 0);
}

TEST_F(KBLightingTest, AnEffectChangedOnTheKeyboardReachesThePanel) {
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceThreads()->RunningReaders() == 1; },
                                  kWaitMs));
    m_keyboard->SendStateReport(0, 0, 0x87);  // Starlight, mode 6
    ASSERT_TRUE(uitest::WaitUntil([this] { return KBPageProbe::CurrentLedMode(Page()) == 6; }, kWaitMs));
    uitest::ProcessEvents(20);
    auto* list = static_cast<CListUI*>(Pm().FindControl(L"btn_KBLed_LedMode"));
    EXPECT_EQ(list->GetCurSel(), 6);
    EXPECT_EQ(KBPageProbe::Model(Page()).SelectedMode(0), 6);
}

TEST_F(KBLightingTest, EachEffectShowsOnlyTheControlsItsListAllows) {
    CKBPageHelper& helper = KBPageProbe::Helper(Page());
    auto shown = [&](const wchar_t* name) {
        CControlUI* c = Pm().FindControl(name);
        EXPECT_NE(c, nullptr) << WideToUtf8(name);
        return c && c->IsVisible();
    };
    std::vector<CDuiString> list(38, L"1");
    list[0] = L"btn_KBLed_ModeStatic";
    list[21] = list[22] = list[23] = L"0";  // no speed
    list[18] = L"2";                        // any number but 0 shows
    list[19] = L"x";                        // not a number: hidden
    list[20] = L"";
    helper.LedModeVisibilityTable = {{0, list}, {1, std::vector<CDuiString>(37, L"0")}};
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const wchar_t* n : {L"LedSpeedButton", L"label_KBLed_SpeedText",
                                 L"slider_KBLed_SpeedVal", L"label_KBLed_SpeedValText",
                                 L"slider_KBLed_BrightVal", L"label_KBLed_BrightValText"})
            EXPECT_FALSE(shown(n)) << WideToUtf8(n);
        for (const wchar_t* n : {L"LedBrightButton", L"label_KBLed_BrightText",
                                 L"opt_KBLed_CoverVal", L"opt_KBLed_ColSel6"})
            EXPECT_TRUE(shown(n)) << WideToUtf8(n);
    };
    helper.ApplyLedModeVisibility(&Pm(), 0);
    check("mode with its list");
    // A list one entry short, and a mode without a list, leave the panel as it was.
    helper.ApplyLedModeVisibility(&Pm(), 1);
    check("short list");
    helper.ApplyLedModeVisibility(&Pm(), 9);
    check("no list");
}

// The keyboard keeps a lighting record (speed, direction, brightness, colours) for eight effects;
// the others take the effect alone, and the panel offers nothing for them but the choice.
TEST_F(KBLightingTest, ThePanelOffersOnlySettingsTheKeyboardTakes) {
    const struct Case {
        const wchar_t* item;
        bool settings;  // the keyboard keeps a record of the effect
    } cases[] = {
        {L"btn_KBLed_ModeRipple", true},    {L"btn_KBLed_ModeRaindrop", true},
        {L"btn_KBLed_ModeSnake", false},    {L"btn_KBLed_ModeNeon", false},
        {L"btn_KBLed_ModeFireworks", false}, {L"btn_KBLed_ModeLaser", false},
        {L"btn_KBLed_ModeAurora", false},   {L"btn_KBLed_ModeFlash", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.item));
        const auto w = AfterApply([&] { ChooseMode(c.item); });
        if (c.settings)
            EXPECT_EQ(w, (std::vector<int>{0x0900, 0x0900, 0x0201}));
        else
            EXPECT_EQ(w, (std::vector<int>{0x0900, 0x0201}));  // header and stamp
        uitest::ProcessEvents(20);
        std::set<std::wstring> painted;
        for (const uitest::ShownText& t : uitest::ShownTexts(m_wnd->GetHWND()))
            painted.insert(t.control.GetData());
        for (const wchar_t* label : {L"label_KBLed_ColText", L"label_KBLed_BrightText",
                                     L"label_KBLed_BrightValText"})
            EXPECT_EQ(painted.count(label) == 1, c.settings) << WideToUtf8(label);
        // Nothing a record would carry stays on offer.
        for (const auto& entry : LedVisibilityControls())
            for (const CDuiString& name : entry)
                if (!c.settings) EXPECT_FALSE(Pm().FindControl(name)->IsVisible()) << DuiToUtf8(name);
    }
}

// The panel's skin and its position file give every control the same place, and the skin has
// every control the effects' lists and the visibility entries name.
TEST(KBLightingSkin, SkinAndPositionFileAgree) {
    const std::string root = std::getenv("TALQ_SOURCE_DIR") ? std::getenv("TALQ_SOURCE_DIR") : ".";
    const auto lists = ReadLedModeLists(Utf8ToDui(root + "/res/KeyboardVorn/TalqK104"));
    for (const char* skin : {"dark", "light"}) {
        SCOPED_TRACE(skin);
        const std::string dir = root + "/res/skin/" + std::string(skin);
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_file((dir + "/KB_light.xml").c_str()));
        bool opened = false;
        const auto doc =
            ReadLayoutFile(dir + "/KeyboardVorn/TalqK104/Position/KBlight.json", &opened);
        ASSERT_TRUE(opened);
        std::map<std::string, std::string> placed;
        for (const auto& e : doc["Controlinfo"]) {
            const auto& p = e["pos"];
            placed[e["ctrlname"].get<std::string>()] =
                std::to_string(p[0].get<int>()) + "," + std::to_string(p[1].get<int>()) + "," +
                std::to_string(p[0].get<int>() + p[2].get<int>()) + "," +
                std::to_string(p[1].get<int>() + p[3].get<int>());
        }
        std::set<std::string> names;
        for (const auto& n : xml.select_nodes("//*[@name]")) {
            const std::string name = n.node().attribute("name").value();
            names.insert(name);
            const char* pos = n.node().attribute("pos").value();
            if (*pos) EXPECT_EQ(placed[name], pos) << name;
        }
        for (const auto& [name, pos] : placed) EXPECT_TRUE(names.count(name)) << name;
        for (const auto& entry : LedVisibilityControls())
            for (const auto& n : entry) EXPECT_TRUE(names.count(DuiToUtf8(n))) << DuiToUtf8(n);
        for (const auto& [mode, pieces] : lists)
            EXPECT_TRUE(names.count(DuiToUtf8(pieces[0]))) << mode;
    }
}

TEST_F(KBLightingTest, ASleepTimeChangeIsSentOnceWithoutOverlayAndItsFlagsEnd) {
    // While each apply is held halfway: is its progress shown?
    auto progressShown = [&](const std::function<void()>& action) {
        m_sim->ClearLog();
        bool shown = false;
        {
            HeldSleeper held;
            action();
            uitest::ProcessEvents(50);
            shown = Pm().FindControl(L"gif_vertical")->IsVisible();
        }
        EXPECT_TRUE(uitest::WaitUntil([this] { return !Page().ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(20);
        return shown;
    };
    EXPECT_FALSE(progressShown([&] { ::SendMessage(m_wnd->GetHWND(), MSG_KB_SLEEP_TIME, 0, 0); }));
    EXPECT_EQ(Writes(*m_sim), (std::vector<int>{0x0203, 0x0201}));
    EXPECT_EQ(KBPageProbe::SleepChanged(Page()), 0);
    EXPECT_EQ(KBPageProbe::SleepChangedForDevice(Page()), 0);
    // The next change is a lighting one again, with its progress and no sleep time.
    EXPECT_TRUE(progressShown([&] { ChooseMode(L"btn_KBLed_ModeBreathing"); }));
    EXPECT_EQ(Writes(*m_sim), (std::vector<int>{0x0900, 0x0900, 0x0201}));
    EXPECT_FALSE(Pm().FindControl(L"gif_vertical")->IsVisible());
}

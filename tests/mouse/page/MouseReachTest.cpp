// A keyboard and a mouse connected at once: each request reaches its own device whatever page
// shows, and the main window's device cards turn the pages, select the mouse record and route
// the clicks of each page to its controller. Checked in the simulated devices' report logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/TalqMainWnd.h"
#include "tests/app/ProgramFolder.h"
#include "device/DeviceLink.h"
#include "device/DeviceRequest.h"
#include "keyboard/KBApplyBuilder.h"
#include "mouse/MouseConfig.h"
#include "mouse/MouseDeviceLink.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "sim/Simulator.h"
#include "tests/keyboard/KBTestSupport.h"
#include "tests/platform/TempDir.h"
#include "tests/protocol/ProtocolFixture.h"
#include "toolkit/OptionHelpers.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/pages/PageTestSupport.h"

namespace fs = std::filesystem;

namespace {

// One feature report as a device received it.
struct Sent {
    std::string device;
    Bytes bytes;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << s.device << ":";
    for (std::size_t i = 0; i < 10 && i < s.bytes.size(); ++i) os << " " << int(s.bytes[i]);
    return os;
}

std::vector<Sent> FeatureSets(const Simulator& sim) {
    std::vector<Sent> out;
    for (const auto& e : sim.Log())
        if (e.direction == SimDirection::SetFeature) out.push_back({e.device, e.bytes});
    return out;
}

// ---- The links: a request reaches the device of the link it is handed to, and no other.

using RequestDeviceTest = ProtocolTest;

TEST_F(RequestDeviceTest, EachRequestReachesItsOwnLinksDevice) {
    const std::uint8_t rec[4] = {0x02, 0x04, 0x00, 0x00};
    std::uint8_t directRecords[32];
    for (int i = 0; i < 32; ++i) directRecords[i] = static_cast<std::uint8_t>(0x40 + i);
    struct Case {
        const char* what;
        DeviceLink* link;
        std::function<int(DeviceLink&)> send;
        const SimDevice* device;
        std::function<Bytes(std::uint8_t seq)> report;
    };
    const Case cases[] = {
        {"keyboard key on the Fn layer", &kbLink,
         [&](DeviceLink& link) {
             DeviceRequest r;
             r.opcode = kOpKey;
             r.keyIndex = 200;
             r.knobKey = 0;
             std::memcpy(r.keyRecord, rec, 4);
             return link.Write(r);
         },
         keyboard,
         [&](std::uint8_t s) { return CommandReport(0x04, s, 1, 160, Bytes(rec, rec + 4)); }},
        {"keyboard's eight direct keys", &kbLink,
         [&](DeviceLink& link) { return link.WriteKeys(152, directRecords, 32); }, keyboard,
         [&](std::uint8_t s) {
             return CommandReport(0x04, s, 0, 608, Bytes(directRecords, directRecords + 32));
         }},
        {"keyboard macro past the mouse's sixteen keys", &kbLink,
         [](DeviceLink& link) {
             DeviceRequest r;
             r.opcode = kOpMacro;
             r.subOp = 3;
             r.macroId = 40;
             r.knobKey = 0;
             r.macro = MacroDataBlock{};
             r.macro.macRpt = 0x0102;
             return link.Write(r);
         },
         keyboard,
         [](std::uint8_t s) {
             return CommandReport(0x08, s, 3, 0, {0x02, 0x01, 0, 0});
         }},
        {"mouse key", &mouseLink,
         [&](DeviceLink& link) {
             DeviceRequest r;
             r.opcode = kOpKey;
             r.keyIndex = 3;
             r.knobKey = 0;
             std::memcpy(r.keyRecord, rec, 4);
             return link.Write(r);
         },
         mouse, [&](std::uint8_t s) { return CommandReport(0x04, s, 0, 12, Bytes(rec, rec + 4)); }},
        {"mouse report rate", &mouseLink,
         [](DeviceLink& link) {
             DeviceRequest r;
             r.opcode = kOpReportRate;
             r.rateCode = 4;
             return link.Write(r);
         },
         mouse, [](std::uint8_t s) { return CommandReport(0x03, s, 0, 0, {0x04}); }},
        {"mouse status read", &mouseLink,
         [](DeviceLink& link) {
             DeviceRequest r;
             r.opcode = kOpBleLink;
             return link.Read(r);
         },
         mouse, [](std::uint8_t s) { return CommandReport(0x81, s, 0, 0, {}, 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->ClearLog();
        const std::uint8_t seq = static_cast<std::uint8_t>(c.link->Sequence() + 1);
        EXPECT_EQ(c.send(*c.link), 1);
        EXPECT_EQ(FeatureSets(*sim), (std::vector<Sent>{{c.device->Name(), c.report(seq)}}));
    }
    // A bare command goes to its link's device as well.
    for (auto [link, device] : {std::pair{&mouseLink, mouse}, std::pair{&kbLink, keyboard}}) {
        sim->ClearLog();
        SendCommand(*link, 0x03, 0, 0, 0);
        ASSERT_EQ(FeatureSets(*sim).size(), 1u);
        EXPECT_EQ(FeatureSets(*sim)[0].device, device->Name());
    }
}

// A mouse link without a device of its own (the window's while no mouse is selected) reaches no
// device, the keyboard least of all; a device opened by IDs takes the link's commands before the
// link's own device until it is closed.
TEST_F(RequestDeviceTest, MouseRequestsWithoutSelectedMouseOrOpenedByIds) {
    SimDevice& second = sim->AddDevice(SimDeviceKind::Mouse);
    DeviceRequest rate;
    rate.opcode = kOpReportRate;
    rate.rateCode = 2;

    DeviceLink none(KeyBank::Mouse);
    sim->ClearLog();
    EXPECT_EQ(none.Write(rate), 0);
    DeviceRequest status;
    status.opcode = kOpBleLink;
    EXPECT_EQ(none.Read(status), 0);
    EXPECT_TRUE(sim->Log().empty())
        << sim->Log().size() << " reports, first to " << sim->Log()[0].device;

    // The link's own device is the second mouse; the open by IDs finds the first one listed.
    DeviceLink link(KeyBank::Mouse);
    link.UseHid(HidOpen(second.FeaturePath(), HidAccess::Write));
    DeviceRequest open;
    open.opcode = kOpOpenByIds;
    open.productId = kTalqM8ProductId;
    open.vendorId = kTalqVendorId;
    std::strcpy(open.productName, "Talq M8 Mouse");
    ASSERT_EQ(link.Write(open), 1);
    sim->ClearLog();
    EXPECT_EQ(link.Write(rate), 1);
    DeviceRequest close;
    close.opcode = kOpCloseOpened;
    EXPECT_EQ(link.Write(close), 1);
    rate.rateCode = 8;
    EXPECT_EQ(link.Write(rate), 1);
    const auto sets = FeatureSets(*sim);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].device, mouse->Name());
    EXPECT_EQ(sets[1].device, second.Name());
    EXPECT_EQ(mouse->State().rateCode, 2);
    EXPECT_EQ(second.State().rateCode, 8);
    EXPECT_EQ(keyboard->State().rateCode, 0);
}

// ---- The main window with both devices.

constexpr int kWaitMs = 15000;

struct Routed {
    NotifyPage page;
    std::wstring type;
    std::wstring sender;
    bool operator==(const Routed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Routed& r) {
    return os << static_cast<int>(r.page) << " " << WideToUtf8(r.type) << " "
              << WideToUtf8(r.sender);
}

// The program's resources and catalogue in a temporary folder standing for the executable's
// folder, a simulated keyboard and mouse in place of hidraw, and the main window made as the
// program makes it.
class MouseReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, "keyboard,mouse");
        m_keyboard = &m_sim->AddDevice(SimDeviceKind::Keyboard);
        m_mouse = &m_sim->AddDevice(SimDeviceKind::Mouse);
    }

    void TearDown() override {
        // A click on the probe key, which no profile holds, is told in a message that outlives
        // the window; the next test's questions must not find it.
        pagetest::CloseMessageWindows();
        programfolder::Leave(m_wnd);
    }

    void OpenMain() {
        m_wnd = new CTalqMainWnd();
        m_wnd->SetRouteObserver([this](NotifyPage page, const TNotifyUI& n) {
            const std::wstring sender = n.pSender ? n.pSender->GetName().str() : std::wstring();
            // Hover and focus traffic is not what these tests look at.
            if (n.sType == DUI_MSGTYPE_CLICK || n.sType == L"MyMenuClick")
                m_routed.push_back({page, n.sType.str(), sender});
        });
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        const auto& records = m_wnd->Finder.Records;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].DevType == kDeviceTypeMouse) m_mouseIndex = int(i);
        ASSERT_GE(m_mouseIndex, 0);
        ASSERT_EQ(records[0].DevType, kDeviceTypeKeyboard);
        ASSERT_EQ(records[0].Connected, 1);
        ASSERT_EQ(records[m_mouseIndex].Connected, 1);
        // A control of each page stands for the ones the pages place from their position files.
        AddButton(L"ver_mousekeysel", L"btn_MouseKey_Click1");
        AddButton(L"ver_on_blanks", L"btn_KBKey_Probe");
        uitest::ProcessEvents(20);
    }

    void AddButton(const wchar_t* parent, const wchar_t* name) {
        auto* box = dynamic_cast<CContainerUI*>(m_wnd->m_pm.FindControl(parent));
        ASSERT_NE(box, nullptr) << WideToUtf8(parent);
        auto* button = new CButtonUI();
        button->SetName(name);
        button->SetText(name);
        button->SetFixedHeight(30);
        box->Add(button);
    }

    int DevicePage() {
        auto* tab = dynamic_cast<CTabLayoutUI*>(m_wnd->m_pm.FindControl(L"tab_device"));
        return tab ? tab->GetCurSel() : -1;
    }
    bool Shown(const wchar_t* name) {
        auto* c = m_wnd->m_pm.FindControl(name);
        return c && c->IsVisible();
    }

    bool CardSelected(const wchar_t* name) {
        auto* o = dynamic_cast<COptionUI*>(m_wnd->m_pm.FindControl(name));
        return o && o->IsSelected();
    }

    // A click through the toolkit's input path, once the work of the last one has ended (an
    // apply keeps the window behind its overlay while it runs) and the page it turned has come
    // to rest (a click in the middle of a slide lands where the page is passing by); returns
    // what reached the pages.
    std::vector<Routed> ClickOn(const wchar_t* name) {
        Quiet();
        uitest::FinishAnimations(m_wnd->m_pm);
        m_routed.clear();
        EXPECT_TRUE(uitest::Click(m_wnd->m_pm, name)) << WideToUtf8(name);
        uitest::ProcessEvents(20);
        return m_routed;
    }

    // Waits until nothing the window started still talks to a device: no step pending, no
    // apply running on either page, and no job left on either link's own thread.
    void Quiet() {
        ASSERT_TRUE(uitest::WaitUntil(
            [&] {
                return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->KBPage.ApplyRunning() &&
                       !m_wnd->MousePage.ApplyRunning() && KBPageProbe::Busy(m_wnd->KBPage) == 0 &&
                       !m_wnd->MousePage.Busy();
            },
            kWaitMs));
        m_wnd->KeyboardLink().Drain();
        if (m_wnd->MousePage.Device()) m_wnd->MousePage.Device()->Drain();
    }

    // One key of the keyboard page's model, sent as the keyboard apply sends a single key.
    Sent SendKeyboardKey() {
        CKBConfig& kb = KBPageProbe::Model(m_wnd->KBPage);
        if (!m_kbLoaded) {
            LoadKeyboard(kb, KBPageProbe::DevicePath(m_wnd->KBPage));
            kb.macroStore = &m_wnd->MacroLibrary;
            m_kbLoaded = true;
        }
        kb.FnEn = 0;
        kb.slotKeyMaps[0].at(L"btn_KBKey_A").KBKey = 0xE9;
        CKBApplyBuilder builder;
        builder.keyName = L"btn_KBKey_A";
        builder.LoadProfile(kb, &m_wnd->MacroLibrary);
        const int index = builder.CurrentKeyIndex();
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 160);
        DeviceLink& link = m_wnd->KeyboardLink();
        const std::uint8_t seq = static_cast<std::uint8_t>(link.Sequence() + 1);
        builder.BuildKeyboardCommand(4, 0, 0);
        EXPECT_EQ(link.Run(builder.TakeCommands()), 0);
        return {m_keyboard->Name(), CommandReport(0x04, seq, 0, index * 4, {0x04, 0xE9, 0, 0})};
    }

    // The report rate of the mouse's model (profile 0), sent as the mouse apply sends it: over
    // the link of the mouse the page shows. Returns the number of failed writes in failures.
    Sent SendMouseRate(int rateOption, std::uint8_t code, int* failures = nullptr) {
        CMouseConfig mouse;
        mouse.LoadDeviceFeature(m_wnd->MousePage.DevicePath());
        EXPECT_TRUE(mouse.LoadConfigFile(m_wnd->MousePage.DevicePath()));
        mouse.Profile(0).rateusbvalue = rateOption;
        CMouseDeviceLink link;
        link.LoadMouseKeyTables(mouse, &m_wnd->MacroLibrary);
        const std::shared_ptr<DeviceLink> device = m_wnd->MousePage.Device();
        if (!device) {
            ADD_FAILURE() << "no mouse link";
            return {};
        }
        const std::uint8_t seq = static_cast<std::uint8_t>(device->Sequence() + 1);
        link.SendMouseSetting(kMouseSetRate, 0, 0);
        const int failed = device->Run(link.TakeCommands());
        if (failures) {
            *failures = failed;
        } else {
            EXPECT_EQ(failed, 0);
        }
        return {m_mouse->Name(), CommandReport(0x03, seq, 0, 0, {code})};
    }

    // What each device received for one change: exactly the expected report, nothing else.
    void ExpectOnly(const std::function<Sent()>& change) {
        Quiet();
        m_sim->ClearLog();
        const Sent expected = change();
        EXPECT_EQ(FeatureSets(*m_sim), std::vector<Sent>{expected});
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_keyboard = nullptr;
    SimDevice* m_mouse = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    int m_mouseIndex = -1;
    bool m_kbLoaded = false;
    std::vector<Routed> m_routed;
};

TEST_F(MouseReachTest, DeviceCardsTurnThePagesAndEachChangeReachesOnlyItsDevice) {
    OpenMain();
    using P = NotifyPage;
    // At start the keyboard page shows and no mouse is selected.
    EXPECT_EQ(DevicePage(), 0);
    EXPECT_EQ(m_wnd->MouseIndex, -1);
    EXPECT_EQ(m_wnd->MousePage.Device(), nullptr);
    EXPECT_EQ(ClickOn(L"btn_KBKey_Probe"),
              (std::vector<Routed>{{P::Keyboard, L"click", L"btn_KBKey_Probe"}}));

    // The mouse's card selects the mouse record and shows its page.
    ClickOn(L"btn_Null");
    EXPECT_EQ(DevicePage(), 1);
    EXPECT_TRUE(CardSelected(L"btn_Null"));
    EXPECT_FALSE(CardSelected(L"btn_kb"));
    EXPECT_FALSE(Shown(L"hor_navigation"));  // the keyboard's keys/lighting switch
    EXPECT_EQ(m_wnd->MouseIndex, m_mouseIndex);
    EXPECT_EQ(m_wnd->CurrentPageKind, 1);
    ASSERT_NE(m_wnd->MousePage.Device(), nullptr);
    EXPECT_EQ(m_wnd->MousePage.Device(), m_wnd->Finder.Records[m_mouseIndex].Link);
    EXPECT_EQ(m_wnd->MousePage.Device()->WriteHandle(),
              m_wnd->Finder.Records[m_mouseIndex].WriteHandle);
    EXPECT_TRUE(IsHidHandleOpen(m_wnd->MousePage.Device()->WriteHandle()));
    EXPECT_EQ(m_wnd->MousePage.DevicePath(), Utf8ToDui(userfiles::MouseFolder("TalqM8")));
    EXPECT_EQ(m_wnd->m_pm.FindControl(L"lab_devname")->GetText(),
              m_wnd->Finder.Records[m_mouseIndex].UITextName);
    // Its controls and the menu commands reach the mouse page now.
    EXPECT_EQ(ClickOn(L"btn_MouseKey_Click1"),
              (std::vector<Routed>{{P::Mouse, L"click", L"btn_MouseKey_Click1"}}));
    EXPECT_EQ(m_wnd->CurrentPageKind, 1);
    EXPECT_FALSE(uitest::Click(m_wnd->m_pm, L"btn_KBKey_Probe")) << "the keyboard page is hidden";
    m_routed.clear();
    const wchar_t* item = L"Import";
    SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(item), 0);
    ASSERT_EQ(m_routed.size(), 1u);
    EXPECT_EQ(m_routed[0].page, P::Mouse);

    // The mouse's change reaches only the mouse, the keyboard's (an apply still running when
    // the page turned) only the keyboard.
    ExpectOnly([&] { return SendMouseRate(1, 4); });
    ExpectOnly([&] { return SendKeyboardKey(); });
    EXPECT_EQ(m_mouse->State().rateCode, 4);
    EXPECT_EQ(m_keyboard->State().rateCode, 0);

    // The keyboard's card shows the keyboard page again; its clicks go to the keyboard page.
    ClickOn(L"btn_kb");
    EXPECT_EQ(DevicePage(), 0);
    EXPECT_EQ(m_wnd->m_pm.FindControl(L"lab_devname")->GetText(),
              m_wnd->Finder.Records[m_wnd->ActiveIndex].UITextName);
    EXPECT_TRUE(CardSelected(L"btn_kb"));
    EXPECT_FALSE(CardSelected(L"btn_Null"));
    EXPECT_TRUE(Shown(L"hor_navigation"));
    EXPECT_EQ(m_wnd->CurrentPageKind, 2);
    EXPECT_EQ(ClickOn(L"btn_KBKey_Probe"),
              (std::vector<Routed>{{P::Keyboard, L"click", L"btn_KBKey_Probe"}}));
    ExpectOnly([&] { return SendKeyboardKey(); });
    // The mouse stays selected for the mouse's own requests.
    ExpectOnly([&] { return SendMouseRate(2, 2); });
    EXPECT_EQ(m_mouse->State().rateCode, 2);
    EXPECT_EQ(m_keyboard->State().rateCode, 0);
}

// From the macro tab the way back leads to the mouse page when it was showing, and the mouse
// page's profile controls beside the macro tab reach the mouse page.
TEST_F(MouseReachTest, MacroTabKeepsItsRoutingWhileTheMousePageShows) {
    OpenMain();
    using P = NotifyPage;
    ClickOn(L"btn_Null");
    ASSERT_EQ(DevicePage(), 1);
    ClickOn(L"btn_Mac");
    m_routed.clear();
    const wchar_t* groupImport = L"group_import";
    // The macro page asks for the files to import; the program folder's dialogs cancel it.
    const wchar_t* reset = L"Reset";
    SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(groupImport), 0);
    pagetest::AnswerNextQuestion(m_wnd);
    SendMessage(m_wnd->GetHWND(), WM_USER + 3, reinterpret_cast<WPARAM>(reset), 0);
    ASSERT_EQ(m_routed.size(), 2u);
    EXPECT_EQ(m_routed[0].page, P::Macro);
    EXPECT_EQ(m_routed[1].page, P::Mouse);
    // The mouse page's Reset pushes the factory settings; the check below starts after it.
    ASSERT_TRUE(uitest::WaitUntil([&] { return !m_wnd->MousePage.Busy(); }, kWaitMs));

    EXPECT_EQ(ClickOn(L"btn_kb_main"), (std::vector<Routed>{{P::Macro, L"click", L"btn_kb_main"}}));
    EXPECT_EQ(DevicePage(), 1);
    EXPECT_EQ(m_wnd->CurrentPageKind, 1);
    EXPECT_EQ(m_wnd->MouseIndex, m_mouseIndex);
    ExpectOnly([&] { return SendMouseRate(3, 1); });
}

// The selected mouse unplugged: its requests reach no device; plugged back, they reach it
// through its new handle.
TEST_F(MouseReachTest, SelectedMouseFollowsUnplugAndReplug) {
    OpenMain();
    ClickOn(L"btn_Null");
    ASSERT_EQ(m_wnd->MouseIndex, m_mouseIndex);
    // Settled: the record follows the mouse and what its coming asked for is done, the
    // mouse's apply among it (the sends below use the mouse's request block too).
    auto settled = [&](int connected) {
        return uitest::WaitUntil(
            [&] {
                return m_wnd->Finder.Records[m_mouseIndex].Connected == connected &&
                       !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       m_wnd->MouseLinkQueriesWaiting() == 0 && !m_wnd->MousePage.ApplyRunning();
            },
            kWaitMs);
    };

    m_sim->Unplug(*m_mouse);
    ASSERT_TRUE(settled(0));
    ASSERT_NE(m_wnd->MousePage.Device(), nullptr);
    EXPECT_EQ(m_wnd->MousePage.Device()->WriteHandle(), kNoHidHandle);
    Quiet();
    m_sim->ClearLog();
    int failures = 0;
    SendMouseRate(1, 4, &failures);
    EXPECT_EQ(failures, 1) << "the write reached no device";
    EXPECT_TRUE(FeatureSets(*m_sim).empty()) << FeatureSets(*m_sim)[0];

    m_sim->Plug(*m_mouse);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(m_wnd->MousePage.Device(), m_wnd->Finder.Records[m_mouseIndex].Link);
    EXPECT_TRUE(IsHidHandleOpen(m_wnd->MousePage.Device()->WriteHandle()));
    EXPECT_EQ(m_wnd->MousePage.Device()->WriteHandle(),
              m_wnd->Finder.Records[m_mouseIndex].WriteHandle);
    ExpectOnly([&] { return SendMouseRate(1, 4); });
}

// A DPI stage chosen with the mouse's own button while the keyboard's page shows, before the
// mouse's page was ever opened and after it was: the page opens on it, an export writes it,
// and nothing sends the mouse an older stage, neither the push when the page opens nor the one
// after the mouse was unplugged and plugged again (by then its stored profile is another's).
TEST_F(MouseReachTest, DpiStageChosenOnTheMouseStaysWhateverPageShows) {
    pagetest::FakeDialogs dialogs;
    OpenMain();
    SetSystemDialogs(&dialogs);
    constexpr int kDpiButton = 7;  // the M8's DPI button
    const int profile = 0;
    m_mouse->ModifyState([](SimDeviceState& s) { s.slot = 0; });
    // The current stage of every DPI table the mouse took since the last look.
    auto pushedStages = [&] {
        std::vector<int> stages;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == m_mouse->Name() &&
                e.bytes[3] == 0x06)
                stages.push_back(e.bytes[10]);
        m_sim->ClearLog();
        return stages;
    };
    auto press = [&](int stage) {
        ClickOn(L"btn_kb");
        ASSERT_EQ(DevicePage(), 0);
        m_sim->ClearLog();
        // The mouse steps to the stage and reports it when the button is let go.
        m_mouse->ModifyState([&](SimDeviceState& s) { s.dpiCurrent = static_cast<std::uint8_t>(stage); });
        m_mouse->SendMouseReport(1u << kDpiButton, profile, 1, static_cast<std::uint8_t>(stage), 0);
        m_mouse->SendMouseReport(0, profile, 1, static_cast<std::uint8_t>(stage), 0);
        ASSERT_TRUE(uitest::WaitUntil(
            [&] {
                const CMouseConfig& model = m_wnd->MouseIndex == m_mouseIndex
                                                ? m_wnd->MousePage.Model()
                                                : m_wnd->MouseModels[m_mouseIndex];
                return model.Profile(profile).cruseldpi == stage - 1;
            },
            kWaitMs));
    };
    auto expectShown = [&](int stage) {
        ClickOn(L"btn_Null");
        Quiet();
        ASSERT_EQ(DevicePage(), 1);
        const CMousePage& page = m_wnd->MousePage;
        EXPECT_EQ(GetSelectedOptionIndex(&m_wnd->m_pm, L"MouseDPIOption"), stage - 1);
        const int gear = page.Model().Profile(profile).stages[stage - 1].gear;
        EXPECT_EQ(m_wnd->m_pm.FindControl(L"CurrentDpiEditor")->GetText(), page.DpiGearText(gear));
    };

    // Before the mouse's page was ever opened, then after it was.
    for (const int stage : {3, 5}) {
        SCOPED_TRACE(stage);
        press(stage);
        expectShown(stage);
        // The export writes the stage the mouse chose.
        const std::string exported = m_dir.path() + "/dpi" + std::to_string(stage);
        dialogs.save = Utf8ToDui(exported);
        ClickOn(L"btn_Mouse_More");
        ASSERT_NE(m_wnd->MousePage.MoreMenu(), nullptr);
        ASSERT_TRUE(uitest::Click(m_wnd->MousePage.MoreMenu()->m_pm, L"Export"));
        Quiet();
        const auto text = ReadFileBytes(exported + ".Mouse.Config");
        ASSERT_TRUE(text);
        const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["mouseconfig"]["mouseadv"][profile]["cruseldpi"], stage - 1);
        for (const int pushed : pushedStages()) EXPECT_EQ(pushed, stage);
        EXPECT_EQ(m_mouse->State().dpiCurrent, stage);
    }

    // Unplugged, set up elsewhere meanwhile (its profile's stamp is another), plugged again:
    // the page's profile is pushed, with the stage the mouse chose.
    m_sim->Unplug(*m_mouse);
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return m_wnd->Finder.Records[m_mouseIndex].Connected == 0; }, kWaitMs));
    Quiet();
    m_mouse->ModifyState([&](SimDeviceState& s) { ++s.stamps[profile]; });
    m_sim->ClearLog();
    m_sim->Plug(*m_mouse);
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return m_wnd->Finder.Records[m_mouseIndex].Connected == 1; }, kWaitMs));
    ClickOn(L"btn_Null");
    Quiet();
    const std::vector<int> pushed = pushedStages();
    EXPECT_FALSE(pushed.empty()) << "the plugged mouse was not pushed";
    for (const int stage : pushed) EXPECT_EQ(stage, 5);
    EXPECT_EQ(m_mouse->State().dpiCurrent, 5);
    SetSystemDialogs(nullptr);
}

}  // namespace

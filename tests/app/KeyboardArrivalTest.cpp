// A keyboard arriving while the window runs, by cable (its first arrival: the page has shown no
// keyboard yet) and over Bluetooth LE (its link coming back), on the real main window with the
// simulated keyboard: the page loads the keyboard's files on its loader thread, and the window
// keeps handling everything meanwhile.
//   - the keyboard hears its status question, then the push of the loaded profile, and the page
//     shows that profile;
//   - a request that comes while the files load waits for them and reaches the keyboard once
//     after the push;
//   - a keyboard that leaves while its files load: nothing of that load is used, no file
//     changes, nothing is pushed, and the window says the keyboard is not connected.
// Loads are held at the loader's hook (after the files are read) for as long as a case needs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/PrivateMessages.h"
#include "app/TalqMainWnd.h"
#include "device/BleBridge.h"
#include "platform/Ini.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/WaitFor.h"
#include "toolkit/UITestDriver.h"
#include "ui/MsgWnd.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 30000;
constexpr std::uint8_t kStatusQuestion = 0x81;
constexpr std::uint8_t kLighting = 0x09;
constexpr std::uint8_t kValues = 0x02;
constexpr std::uint8_t kStampSub = 1;
constexpr std::uint8_t kSleepSub = 3;
// The name the arriving keyboard's first profile has in its files.
const wchar_t kArrivedName[] = L"Arrived";

struct Link {
    const char* name;
    bool overBle;
};

class KeyboardArrivalTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, GetParam().overBle ? "ble" : "keyboard");
        m_kb = &m_sim->AddDevice(GetParam().overBle ? SimDeviceKind::BleKeyboard
                                                    : SimDeviceKind::Keyboard);
        // By cable the keyboard comes after the start; its page loaded its files at the start
        // (its arrival loads nothing more). Over Bluetooth LE every link coming up loads them:
        // the keyboard is there at the start and goes before the case begins.
        if (!GetParam().overBle) {
            m_sim->Unplug(*m_kb);
            NameFirstProfile();
        }
        m_wnd = new CTalqMainWnd();
        m_wnd->BleRetryMs = 20;
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
        ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
        if (GetParam().overBle) {
            ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceLinked == 1; }, kWaitMs));
            ASSERT_TRUE(programfolder::WaitForStartApply(m_wnd));
            m_sim->Unplug(*m_kb);
            ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceLinked == 0; }, kWaitMs));
            ASSERT_TRUE(Settled());
        }
        Page().SetLoadHook([this] {
            // On the loader thread, its files read.
            ++m_loadsRead;
            testwait::WaitFor([this] { return !m_holding.load(); });
            ++m_loadsLeft;
        });
        // Over Bluetooth LE the keyboard's files now say something the page has not shown yet.
        if (GetParam().overBle) NameFirstProfile();
    }

    static void NameFirstProfile() {
        for (const fs::path& feature : FeatureFiles())
            IniWriteString(feature.string(), "AddProfile", "Profile0", DuiToUtf8(kArrivedName));
    }

    void TearDown() override {
        m_holding = false;
        programfolder::Leave(m_wnd);
    }

    CKBPageCtrl& Page() { return m_wnd->KBPage; }
    CPaintManagerUI& Pm() { return m_wnd->m_pm; }

    // Every keyboard's feature file in the user's folder.
    static std::vector<fs::path> FeatureFiles() {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(userfiles::KeyboardFolder(".")))
            if (e.is_regular_file() && e.path().filename() == "DeviceFeature.ini") out.push_back(e.path());
        return out;
    }
    // The keyboards' files, path by path, as they stand.
    static std::map<std::string, std::string> KeyboardFiles() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(userfiles::KeyboardFolder("."))) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out[e.path().string()] = s.str();
        }
        return out;
    }

    // Nothing runs, waits or is held any more.
    bool Settled() {
        return uitest::WaitUntil(
            [this] {
                return !m_wnd->HasPendingSteps() && m_wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       !Page().Loading() && !Page().ApplyRunning() &&
                       KBPageProbe::Busy(Page()).load() == 0;
            },
            kWaitMs);
    }

    // The keyboard comes; with hold set its load stops once its files are read.
    void Arrive(bool hold) {
        m_holding = hold;
        m_sim->ClearLog();
        m_sim->Plug(*m_kb);
    }
    bool WaitLoadHeld() {
        return uitest::WaitUntil([this] { return m_loadsRead.load() > m_loadsLeft.load() && Page().Loading(); },
                                 kWaitMs);
    }

    // The feature reports the keyboard heard, in order.
    std::vector<std::vector<std::uint8_t>> Heard() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == m_kb->Name()) out.push_back(e.bytes);
        return out;
    }
    static bool Is(const std::vector<std::uint8_t>& r, std::uint8_t command, int sub = -1) {
        return r.size() > 5 && r[3] == command && (sub < 0 || r[5] == sub);
    }
    // Index of the first report of command at or after from; size() when none.
    static std::size_t Find(const std::vector<std::vector<std::uint8_t>>& heard, std::uint8_t command,
                            int sub = -1, std::size_t from = 0) {
        for (std::size_t i = from; i < heard.size(); ++i)
            if (Is(heard[i], command, sub)) return i;
        return heard.size();
    }
    // Lighting headers (address 0) heard in [from, to).
    static int LightingHeaders(const std::vector<std::vector<std::uint8_t>>& heard, std::size_t from,
                               std::size_t to) {
        int n = 0;
        for (std::size_t i = from; i < to && i < heard.size(); ++i)
            if (Is(heard[i], kLighting) && heard[i][6] == 0 && heard[i][7] == 0) ++n;
        return n;
    }

    // Command, sub-command and address of each report from from on, for failure messages.
    static std::string Describe(const std::vector<std::vector<std::uint8_t>>& heard, std::size_t from) {
        std::ostringstream s;
        s << std::hex;
        for (std::size_t i = from; i < heard.size(); ++i)
            s << " " << int(heard[i][3]) << "/" << int(heard[i][5]) << "@" << int(heard[i][6] | heard[i][7] << 8);
        return s.str();
    }

    CDuiString SlotText(int slot) {
        CControlUI* c = Pm().FindControl((L"DefaultProfile" + std::to_wstring(slot)).c_str());
        return c ? c->GetText() : CDuiString();
    }

    TempDir m_dir;
    ScopedSimulator m_sim;
    SimDevice* m_kb = nullptr;
    CTalqMainWnd* m_wnd = nullptr;
    std::atomic<bool> m_holding{false};
    std::atomic<int> m_loadsRead{0};
    std::atomic<int> m_loadsLeft{0};
};

// The keyboard hears the status question, then the push of the loaded profile, which ends with
// the slot's stamp; the page shows the profile its files name.
TEST_P(KeyboardArrivalTest, StatusQuestionThenThePushOfTheLoadedProfile) {
    Arrive(false);
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceLinked == 1; }, kWaitMs));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_loadsRead.load(), GetParam().overBle ? 1 : 0) << "one load over Bluetooth LE";

    const auto heard = Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(Is(heard.front(), kStatusQuestion)) << "the status question goes first";
    const std::size_t firstWrite = [&] {
        for (std::size_t i = 0; i < heard.size(); ++i)
            if ((heard[i][3] & 0x80) == 0) return i;
        return heard.size();
    }();
    ASSERT_LT(firstWrite, heard.size()) << "no push";
    EXPECT_LT(Find(heard, kStatusQuestion), firstWrite);
    EXPECT_GT(LightingHeaders(heard, firstWrite, heard.size()), 0) << "the lighting went";
    const int slot = Page().CurrentSlot();
    EXPECT_TRUE(Is(heard.back(), kValues, kStampSub)) << "the stamp is written last";
    EXPECT_EQ(m_kb->State().stamps[slot], KBPageProbe::Model(Page()).storedStamps[slot]);

    EXPECT_EQ(KBPageProbe::Profiles(Page()).at(0).name, kArrivedName);
    EXPECT_EQ(SlotText(0), kArrivedName) << "the slot shows the loaded profile's name";
}

// The cases below hold a load while the keyboard arrives: over Bluetooth LE, where every
// arrival loads.
class KeyboardLoadOnArrivalTest : public KeyboardArrivalTest {};

// A lighting change asked for while the files load (as the settings window asks for it) goes
// after the push of the loaded profile, exactly as one asked for later does: once.
TEST_P(KeyboardLoadOnArrivalTest, ARequestDuringTheLoadReachesTheKeyboardOnceAfterThePush) {
    Arrive(true);
    ASSERT_TRUE(WaitLoadHeld());
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_wnd->DeviceLinked == 1; }, kWaitMs));
    uitest::ProcessEvents(30);
    EXPECT_TRUE(Page().Loading());
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, kLighting, 0);
    uitest::ProcessEvents(30);
    // Nothing was written while the files loaded: the push waits for the whole model.
    for (const auto& r : Heard()) EXPECT_NE(r[3] & 0x80, 0) << "a write during the load";
    m_holding = false;
    ASSERT_TRUE(Settled());

    const auto heard = Heard();
    // The push ends with the sleep time and the slot's new stamp.
    const std::size_t pushEnd = Find(heard, kValues, kStampSub, Find(heard, kValues, kSleepSub));
    ASSERT_LT(pushEnd, heard.size()) << "no push";
    const int held = LightingHeaders(heard, pushEnd + 1, heard.size());

    // The same request once more, the keyboard idle: what one request sends.
    m_sim->ClearLog();
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, kLighting, 0);
    ASSERT_TRUE(Settled());
    const auto again = Heard();
    const int one = LightingHeaders(again, 0, again.size());
    ASSERT_GT(one, 0);
    EXPECT_EQ(held, one) << "the held request went once, after the push:" << Describe(heard, pushEnd + 1)
                         << "\nalone:" << Describe(again, 0);
    EXPECT_EQ(m_loadsRead.load(), 1);
}

// The keyboard leaves while its files load: the load's result goes unused, no file changes,
// nothing reaches the keyboard but its status question, and the window says that no keyboard
// is connected.
TEST_P(KeyboardLoadOnArrivalTest, LeavingDuringTheLoadUsesNothingOfIt) {
    const auto files = KeyboardFiles();
    const CDuiString shownBefore = SlotText(0);
    Arrive(true);
    ASSERT_TRUE(WaitLoadHeld());
    // A request of the user's that came during the load, too.
    ::SendMessage(m_wnd->GetHWND(), MSG_KB_SETTING, 0x80, 0);
    m_sim->Unplug(*m_kb);
    ASSERT_TRUE(uitest::WaitUntil([this] { return !Page().Loading(); }, kWaitMs))
        << "the load ends with the keyboard";
    m_holding = false;
    ASSERT_TRUE(uitest::WaitUntil([this] { return m_loadsLeft.load() == m_loadsRead.load(); }, kWaitMs));
    ASSERT_TRUE(Settled());
    uitest::ProcessEvents(50);

    EXPECT_EQ(m_wnd->DeviceLinked, 0);
    EXPECT_NE(KBPageProbe::Profiles(Page()).empty() ? CDuiString() : KBPageProbe::Profiles(Page())[0].name,
              kArrivedName)
        << "the load's profiles were not taken";
    EXPECT_EQ(SlotText(0), shownBefore);
    for (const auto& r : Heard()) EXPECT_TRUE(Is(r, kStatusQuestion)) << "only the status question";
    EXPECT_EQ(KeyboardFiles(), files) << "the files are as they were";
    CMsgWnd* msg = m_wnd->CurrentMessageWindow();
    EXPECT_TRUE(msg && IsWindow(msg->GetHWND())) << "the window tells that no keyboard is there";
    CControlUI* card = Pm().FindControl(L"btn_kb");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->IsEnabled()) << "the keyboard's card shows it not connected";
}

INSTANTIATE_TEST_SUITE_P(Links, KeyboardArrivalTest,
                         ::testing::Values(Link{"Cable", false}, Link{"Bluetooth", true}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Links, KeyboardLoadOnArrivalTest, ::testing::Values(Link{"Bluetooth", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

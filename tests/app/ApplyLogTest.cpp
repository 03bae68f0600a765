// What TALQ_LOG=apply,files shows of a change: the keyboard paired over Bluetooth LE, or a
// keyboard and a mouse by cable, on the real main window, changes made by clicks, the standard
// error captured meanwhile. Every write is one line naming the device, the request as it went
// on the wire and its result, each the device received is there once, a setting the device
// does not take is neither sent nor stamped and is said once, and every save says its file and
// its result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "mouse/MouseConfig.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "prefs/SettingWnd.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/keyboard/page/KBPageProbe.h"
#include "tests/platform/CapturedOutput.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"

namespace {

constexpr int kWaitMs = 15000;

std::vector<std::string> Lines(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
}

int CountHolding(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

class ApplyLogTest : public ::testing::Test {
protected:
    void TearDown() override {
        programfolder::Leave(m_wnd);
        unsetenv("TALQ_LOG");
        ReadLogEnvironment();
    }
    // The program's folder and the devices; the log is captured from the window's start on.
    void Start(const char* simulate, std::initializer_list<SimDeviceKind> devices) {
        programfolder::Prepare(m_dir, TALQ_BIN_DIR, simulate);
        setenv("TALQ_LOG", "apply,files", 1);
        ReadLogEnvironment();
        for (SimDeviceKind kind : devices) m_sim->AddDevice(kind);
        m_capture = std::make_unique<CapturedOutput>(m_files / "out", m_files / "err");
        ASSERT_TRUE(m_capture->Capturing());
        m_wnd = new CTalqMainWnd();
        ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
    }
    void Settle() { programfolder::SettleWindow(m_wnd, kWaitMs); }
    void Click(const wchar_t* name) { programfolder::ClickAndFinishSlides(m_wnd->m_pm, name); }
    // The writes the keyboard received (reads left out), in order.
    std::vector<std::vector<std::uint8_t>> Writes() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const SimLogEntry& e : m_sim->Log())
            if (e.direction == SimDirection::SetFeature && e.device == "blekeyboard" &&
                !(e.bytes[3] & 0x80))
                out.push_back(e.bytes);
        return out;
    }

    // The devices' writes from entry first on, in order.
    std::vector<std::vector<std::uint8_t>> WritesOf(const std::string& device,
                                                    std::size_t first = 0) const {
        std::vector<std::vector<std::uint8_t>> out;
        const std::vector<SimLogEntry> log = m_sim->Log();
        for (std::size_t i = first; i < log.size(); ++i)
            if (log[i].direction == SimDirection::SetFeature && log[i].device == device &&
                !(log[i].bytes[3] & 0x80))
                out.push_back(log[i].bytes);
        return out;
    }

    TempDir m_dir;
    TempDir m_files;
    ScopedSimulator m_sim;
    std::unique_ptr<CapturedOutput> m_capture;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_F(ApplyLogTest, AKeyRemapAndALightingChangeShowEachWriteOnceWithItsResult) {
    Start("ble", {SimDeviceKind::BleKeyboard});
    CapturedOutput& capture = *m_capture;
    ASSERT_TRUE(uitest::WaitUntil(
        [this] { return m_wnd->KeyboardLink().OverBle() && m_wnd->DeviceLinked == 1; }, kWaitMs));
    programfolder::WaitForStartApply(m_wnd);
    Click(L"btn_kb");
    Settle();
    if (KBPageProbe::Model(m_wnd->KBPage).FnEn) Click(L"btn_FnEn0");
    Settle();
    const std::string before = capture.Err();
    m_sim->ClearLog();

    Click(L"btn_KBKey_A");
    Click(L"opt_KBSet_SoftKb");
    Click(L"ItemValue0x05_B");
    Settle();
    Click(L"opt_nav_light");
    Click(L"btn_KBLed_ModeRaindrop");
    Settle();
    // An effect without a settings record goes as its header alone, which the keyboard takes.
    Click(L"btn_KBLed_ModeSnake");
    Settle();
    capture.Stop();
    const std::string err = capture.Err().substr(before.size());

    for (char c : err)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << "a byte that is no text: " << int{static_cast<unsigned char>(c)};
    const std::vector<std::string> writes =
        Lines(err, "talq apply: keyboard (Bluetooth LE) write, ");
    ASSERT_FALSE(writes.empty()) << err;
    for (const std::string& w : writes)
        EXPECT_EQ(w.substr(w.size() - 6), ": sent") << w;
    // The key, the lighting and a stamp after each: every one of them once.
    EXPECT_EQ(CountHolding(writes, "opcode 0x04 sub "), 1) << err;
    EXPECT_EQ(CountHolding(writes, ", key "), 1) << err;
    EXPECT_EQ(CountHolding(writes, " = 02 05 00 00: sent"), 1) << err;
    EXPECT_EQ(CountHolding(writes, "opcode 0x09 sub 0, "), 2) << err;
    EXPECT_EQ(CountHolding(writes, ", lighting mode 0x88, brightness "), 1) << err;
    EXPECT_EQ(CountHolding(writes, ", lighting mode 0x89, header only: sent"), 1) << err;
    EXPECT_EQ(CountHolding(writes, "opcode 0x02 sub 1, stamp of slot 0 = "), 3) << err;
    // The keyboard received what the lines say: a step sends one report, Raindrop's lighting
    // two (header and record), Snake's its header.
    EXPECT_EQ(Writes().size(), writes.size() + 1) << err;

    const std::vector<std::string> saves = Lines(err, "talq files: saved ");
    EXPECT_GE(CountHolding(saves, "/Config/Profile0.json ("), 2) << err;
    EXPECT_EQ(Lines(err, "talq files: cannot save ").size(), 0u) << err;
}

// The mouse by cable: a button chosen on its page and the same command in a push read alike,
// a push has a line for each write and each was sent, and the power-down time, which the
// mouse does not take, sends nothing, makes no stamp and is said once.
TEST_F(ApplyLogTest, MouseLinesNameWhatWentAndThePowerDownTimeIsNotSent) {
    Start("keyboard,mouse", {SimDeviceKind::Keyboard, SimDeviceKind::Mouse});
    SimDevice& mouse = *m_sim->Find(SimDeviceKind::Mouse);
    programfolder::WaitForStartApply(m_wnd);
    Click(L"btn_Null");
    Settle();
    CMousePage& page = m_wnd->MousePage;
    const int other = (page.CurrentProfile() + 1) % kMouseProfiles;
    const std::string feature = DuiToUtf8(page.DevicePath()) + "/Config/DeviceFeature.ini";
    auto storedStamp = [&](int profile) {
        return IniReadInt(feature, "RANDOM", "Profile" + std::to_string(profile));
    };
    // What the log said from here on, and where the simulator's log stood.
    auto mark = [&] { return std::make_pair(m_capture->Err().size(), m_sim->Log().size()); };

    // One button: its key command and the profile's new stamp.
    const auto single = mark();
    programfolder::ChooseMouseButtonFunction(m_wnd->m_pm, L"btn_MouseKey_Click3",
                                             L"opt_MouseKey_Media", L"ItemValue32_VolUp");
    Settle();
    // The mouse holds another state of the other profile (set elsewhere): choosing it on the
    // page pushes that profile whole.
    mouse.ModifyState([&](SimDeviceState& s) {
        s.stamps[other] = static_cast<std::uint16_t>(storedStamp(other) + 1);
    });
    const auto push = mark();
    const bool chosen = uitest::ChooseComboItem(m_wnd->m_pm, L"btn_Mouse_SelProfile", other);
    Settle();
    const std::size_t pushedReports = WritesOf(mouse.Name(), push.second).size();
    // The power-down slider moved in the settings window.
    const int stamp = storedStamp(other);
    const auto powerDown = mark();
    bool dragged = false;
    programfolder::WithSettingsWindow(m_wnd, [&](Setting& settings) {
        uitest::Click(settings.m_pm, L"opt_more");
        auto* slider = dynamic_cast<CSliderUI*>(settings.m_pm.FindControl(L"Slider_PD_Time"));
        if (!slider) return;
        const int to = slider->GetValue() == slider->GetMinValue() ? slider->GetMaxValue()
                                                                   : slider->GetMinValue();
        dragged = uitest::DragSlider(settings.m_pm, L"Slider_PD_Time", to);
        Settle();
    });
    Settle();
    m_capture->Stop();
    const std::string err = m_capture->Err();
    auto said = [&](std::size_t from, std::size_t to = std::string::npos) {
        return err.substr(from, to == std::string::npos ? to : to - from);
    };

    const std::string singleText = said(single.first, push.first);
    const std::vector<std::string> singleWrites = Lines(singleText, "talq apply: mouse write, ");
    ASSERT_EQ(CountHolding(singleWrites, ", key "), 1) << singleText;
    std::string keyLine;
    for (const std::string& w : singleWrites)
        if (w.find(", key ") != std::string::npos) keyLine = w;
    EXPECT_NE(keyLine.find("opcode 0x04 sub 0, key "), std::string::npos) << keyLine;
    EXPECT_EQ(keyLine.substr(keyLine.size() - 6), ": sent") << keyLine;
    // The key's own words up to its record: the push's line for that key starts alike.
    const std::string keyCommand = keyLine.substr(0, keyLine.find(" = ") + 3);

    ASSERT_TRUE(chosen);
    const std::string pushText = said(push.first, powerDown.first);
    const std::vector<std::string> pushWrites = Lines(pushText, "talq apply: mouse write, ");
    ASSERT_FALSE(pushWrites.empty()) << pushText;
    for (const std::string& w : pushWrites) EXPECT_EQ(w.substr(w.size() - 6), ": sent") << w;
    EXPECT_GE(CountHolding(pushWrites, keyCommand), 1) << keyCommand << "\n" << pushText;
    EXPECT_EQ(pushedReports, pushWrites.size() + CountHolding(pushWrites, ", brightness "))
        << pushText;

    ASSERT_TRUE(dragged);
    const std::string powerDownText = said(powerDown.first);
    EXPECT_TRUE(WritesOf(mouse.Name(), powerDown.second).empty()) << powerDownText;
    EXPECT_TRUE(Lines(powerDownText, "talq apply: mouse write, ").empty()) << powerDownText;
    EXPECT_EQ(storedStamp(other), stamp);
    EXPECT_EQ(page.Model().ProfileStamps[other], stamp);
    const std::vector<std::string> told =
        Lines(powerDownText, "talq apply: mouse power-down time ");
    ASSERT_EQ(told.size(), 1u) << powerDownText;
    EXPECT_NE(told[0].find(": not sent, the mouse takes none"), std::string::npos) << told[0];
}

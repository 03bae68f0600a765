// What TALQ_LOG=apply,files shows of a change: the keyboard paired over Bluetooth LE on the real
// main window, a key remapped and a lighting effect chosen by clicks, the standard error
// captured meanwhile. Every write is one line naming the device, the request and its result,
// each the keyboard received is there once, and every save says its file and its result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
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
    void SetUp() override { programfolder::Prepare(m_dir, TALQ_BIN_DIR, "ble"); }
    void TearDown() override {
        programfolder::Leave(m_wnd);
        unsetenv("TALQ_LOG");
        ReadLogEnvironment();
    }
    void Settle() {
        uitest::ProcessEvents(20);
        EXPECT_TRUE(uitest::WaitUntil(
            [this] { return !m_wnd->KBPage.Loading() && !m_wnd->KBPage.ApplyRunning(); }, kWaitMs));
        uitest::ProcessEvents(20);
    }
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

    TempDir m_dir;
    ScopedSimulator m_sim;
    CTalqMainWnd* m_wnd = nullptr;
};

}  // namespace

TEST_F(ApplyLogTest, AKeyRemapAndALightingChangeShowEachWriteOnceWithItsResult) {
    setenv("TALQ_LOG", "apply,files", 1);
    ReadLogEnvironment();
    m_sim->AddDevice(SimDeviceKind::BleKeyboard);
    TempDir files;
    CapturedOutput capture(files / "out", files / "err");
    ASSERT_TRUE(capture.Capturing());
    m_wnd = new CTalqMainWnd();
    ASSERT_TRUE(programfolder::CreateMainWindow(m_wnd, kWaitMs));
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
    EXPECT_EQ(CountHolding(writes, "opcode 0x09 sub "), 1) << err;
    EXPECT_EQ(CountHolding(writes, ", lighting mode 0x88, "), 1) << err;
    EXPECT_EQ(CountHolding(writes, "opcode 0x02 sub 1, stamp of slot 0 = "), 2) << err;
    // The keyboard received what the lines say: a step sends one report, the lighting two.
    EXPECT_EQ(Writes().size(), writes.size() + 1) << err;

    const std::vector<std::string> saves = Lines(err, "talq files: saved ");
    EXPECT_GE(CountHolding(saves, "/Config/Profile0.json ("), 2) << err;
    EXPECT_EQ(Lines(err, "talq files: cannot save ").size(), 0u) << err;
}

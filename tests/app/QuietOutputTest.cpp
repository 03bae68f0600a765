// The program says nothing on its standard output and error unless its log is asked for: the
// real main window with a simulated keyboard and mouse starts (without a Bluetooth name list),
// takes one change on each page by clicks, and exits, with both streams captured to files the
// whole time. With TALQ_LOG=all the same run writes the log's lines there, which shows that the
// capture sees what the program writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "macro/page/MacroPage.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/app/ProgramFolder.h"
#include "tests/platform/CapturedOutput.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "toolkit/UIlib.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;

struct Streams {
    std::string out, err;
};

// The command of every write a device took.
std::vector<int> Commands(const Simulator& sim, const SimDevice& device) {
    std::vector<int> out;
    for (const auto& e : sim.Log())
        if (e.direction == SimDirection::SetFeature && e.device == device.Name())
            out.push_back(e.bytes[3]);
    return out;
}

bool Has(const std::vector<int>& commands, int command) {
    for (int c : commands)
        if (c == command) return true;
    return false;
}

class QuietOutputTest : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("TALQ_LOG");
        ReadLogEnvironment();
    }

    // talqLog: TALQ_LOG's value for the run, null to leave it unset.
    Streams RunOneChangePerPage(const char* talqLog) {
        TempDir dir;
        ScopedSimulator sim;
        programfolder::Prepare(dir, TALQ_BIN_DIR, "keyboard,mouse");
        // The name list is optional: a start without it is an ordinary start.
        fs::remove(dir / "res/Home/Icons/ble.json");
        // The close button ends the program.
        IniWriteInt(dir / "config/talq/Set.ini", "CloseConfig", "Remind", 0);
        IniWriteInt(dir / "config/talq/Set.ini", "CloseConfig", "CloseOption", 1);
        if (talqLog)
            setenv("TALQ_LOG", talqLog, 1);
        else
            unsetenv("TALQ_LOG");
        ReadLogEnvironment();  // as the program's start reads it
        SimDevice& keyboard = sim->AddDevice(SimDeviceKind::Keyboard);
        SimDevice& mouse = sim->AddDevice(SimDeviceKind::Mouse);
        const std::string library = dir / "data/talq/MacroVorn/MacroData/macroConfig.json";
        const std::optional<std::string> libraryBefore = ReadFileBytes(library);

        TempDir files;
        CapturedOutput capture(files / "out", files / "err");
        EXPECT_TRUE(capture.Capturing());
        CTalqMainWnd* wnd = nullptr;
        if (programfolder::OpenMainWindow(wnd, kWaitMs) && wnd->DeviceLinked == 1) {
            CPaintManagerUI& pm = wnd->m_pm;
            auto settle = [&] {
                EXPECT_TRUE(uitest::WaitUntil(
                    [&] {
                        return !wnd->KBPage.ApplyRunning() && !wnd->MousePage.ApplyRunning() &&
                               !wnd->MousePage.Busy();
                    },
                    kWaitMs));
                uitest::ProcessEvents(20);
            };
            // A click, as a user makes it once the page or panel it opens has come to rest.
            auto click = [&](const wchar_t* name) {
                EXPECT_TRUE(uitest::Click(pm, name)) << WideToUtf8(name);
                uitest::ProcessEvents(10);
                for (const wchar_t* slide : {L"tab_main", L"anima_kb"})
                    if (auto* s = dynamic_cast<CAnimationTabLayoutUI*>(pm.FindControl(slide)))
                        s->StopAnimation();
                pm.UpdateLayout();
            };

            // Keyboard: key A becomes B on the soft keyboard of the assignment panel.
            click(L"btn_kb");
            sim->ClearLog();
            click(L"btn_KBKey_A");
            click(L"opt_KBSet_SoftKb");
            click(L"ItemValue0x05_B");
            settle();
            EXPECT_TRUE(Has(Commands(*sim, keyboard), 0x04)) << "the key record reached it";

            // Mouse: its third button turns volume up.
            click(L"btn_Null");
            settle();
            sim->ClearLog();
            programfolder::ChooseMouseButtonFunction(pm, L"btn_MouseKey_Click3",
                                                     L"opt_MouseKey_Media", L"ItemValue32_VolUp");
            settle();
            EXPECT_TRUE(Has(Commands(*sim, mouse), 0x04)) << "the button reached it";

            // Macros: the first macro repeats until the next press.
            click(L"btn_Mac");
            auto* tree = dynamic_cast<CTreeViewUI*>(pm.FindControl(L"tre_Macro_GroupDisplay"));
            CTreeNodeUI* group = tree ? tree->GetRootNode(0) : nullptr;
            CTreeNodeUI* macro = group ? group->GetChildNode(0) : nullptr;
            EXPECT_TRUE(macro);
            if (macro) {
                tree->EnsureVisible(tree->GetItemIndex(macro));
                pm.UpdateLayout();
                const RECT r = macro->GetPos();
                EXPECT_TRUE(uitest::ClickAt(pm, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
                uitest::ProcessEvents(10);
            }
            click(kOptCycleUntilClick);
            wnd->MacroLibrary.FlushSaves();
            EXPECT_NE(ReadFileBytes(library), libraryBefore) << "the library was saved";

            // The close button ends the program, as its settings say.
            click(L"btn_close");
        } else {
            ADD_FAILURE() << "the main window did not come up with its devices";
        }
        programfolder::ForgetQuit();
        programfolder::Leave(wnd);
        capture.Stop();
        return {capture.Out(), capture.Err()};
    }
};

}  // namespace

TEST_F(QuietOutputTest, OneChangePerPageWritesNothingToTheStandardStreams) {
    const Streams s = RunOneChangePerPage(nullptr);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, "");
}

TEST_F(QuietOutputTest, TalqLogAllWritesTheLinesOfEachCategory) {
    const Streams s = RunOneChangePerPage("all");
    EXPECT_EQ(s.out, "") << "the log writes to the standard error only";
    for (const char* line : {
             "talq files: device catalogue: unpacking",
             "talq files: no Bluetooth name list at ",
             "talq device: reader thread started for device ",
             "talq apply: keyboard push: slot ",
             "talq apply: mouse: new profile stamp ",
         })
        EXPECT_NE(s.err.find(line), std::string::npos) << line << "\nin:\n" << s.err;
}

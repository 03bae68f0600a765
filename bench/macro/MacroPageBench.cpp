// How long the window stops answering while the macro page handles one user action, with a
// library of 100 macros (10 groups of 10, 120 steps each; TALQ_BENCH_GROUPS=100 makes it 1000
// macros in 100 groups): a repeat-rule change (an edit), a
// macro rename, and the stop of a recording. The action runs as the user triggers it (a click,
// Enter, a key of the keyboard) and the pause is the time the UI thread spends on that event
// before it can handle the next one. Goal: at most 16 ms, one frame.
// Counters: median_pause_ms, max_pause_ms (the longest pause seen), mean_pause_ms, macros.
// Run with QT_QPA_PLATFORM=offscreen for figures without a display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/TalqMainWnd.h"
#include "macro/MacroStore.h"
#include "platform/UserFiles.h"
#include "platform/Allocator.h"
#include "platform/TextCodec.h"
#include "sim/Simulator.h"
#include "tests/platform/TempDir.h"
#include "toolkit/UITestDriver.h"
#include "toolkit/UIlib.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMacrosPerGroup = 10, kSteps = 120;

int GroupCount() {
    static const int n = [] {
        const char* v = std::getenv("TALQ_BENCH_GROUPS");
        const int groups = v ? std::atoi(v) : 10;
        return groups > 0 ? groups : 10;
    }();
    return n;
}

// One program folder and one main window for every benchmark of this run.
// A simulated keyboard is linked: without a device the window covers its pages with the
// no-device message.
struct Program {
    TempDir dir;
    CTalqMainWnd* wnd = nullptr;
    std::shared_ptr<Simulator> sim;

    Program() {
        fs::copy(fs::path(TALQ_SOURCE_DIR) / "res", fs::path(dir.path()) / "res",
                 fs::copy_options::recursive);
        fs::create_directories(fs::path(dir.path()) / "res/Home/Icons");
        for (const char* f : {"Ndevice.zip", "ble.json"})
            fs::copy_file(fs::path(TALQ_BIN_DIR) / "res/Home/Icons" / f,
                          fs::path(dir.path()) / "res/Home/Icons" / f,
                          fs::copy_options::overwrite_existing);
        setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir.path() + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
        setenv("TALQ_SIMULATE", "keyboard", 1);
        sim = Simulator::Install();
        sim->AddDevice(SimDeviceKind::Keyboard);
        fs::current_path(dir.path());
        // The user's folders as after a first start, the library in them.
        userfiles::SetProgramFolderForTests(dir.path());
        userfiles::PrepareUserFolders();
        CMacroStore seed(userfiles::MacroFolder());
        for (int g = 0; g < GroupCount(); ++g) {
            MacroGroupRecord grp;
            grp.GrpGuid = CMacroStore::NewGuidString();
            grp.GrpName = CDuiString(L"Group ") + CDuiString(std::to_wstring(g));
            for (int m = 0; m < kMacrosPerGroup; ++m) {
                MacroRecord mac;
                mac.MacroGuid = CMacroStore::NewGuidString();
                mac.MacroName = CDuiString(L"Macro ") + CDuiString(std::to_wstring(m));
                for (int i = 0; i < kSteps; ++i) {
                    mac.macData.macVal[i] = static_cast<std::uint8_t>(4 + i % 26);
                    mac.macData.macSta[i] = static_cast<std::uint8_t>(1 + i % 2);
                    mac.macData.macDly[i] = 20 + i;
                }
                mac.macData.num = kSteps;
                mac.macData.macRpt = 1;
                grp.MacroInfo.push_back(mac);
            }
            seed.groups.push_back(grp);
        }
        seed.RebuildMacroJson();
        seed.SaveMacroConfig();

        CPaintManagerUI::SetInstance();
        CPaintManagerUI::SetInstancePath(Utf8ToDui(dir.path() + "/").GetData());
        CPaintManagerUI::SetResourcePath(Utf8ToDui(dir.path() + "/res/skin/dark/").GetData());
        MainWindowClassName = L"TalqConfigurator";
        ResourceFolder = L"./res/skin/dark";
        wnd = new CTalqMainWnd();
        wnd->Create(nullptr, MainWindowClassName.GetData(),
                    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 990, 690);
        uitest::WaitUntil([this] { return !wnd->SettingsPath.IsEmpty(); }, 10000);
        // The keyboard's first apply holds the window behind its overlay until it ends.
        uitest::WaitUntil(
            [this] {
                return !wnd->HasPendingSteps() && wnd->KeyboardLinkQueriesWaiting() == 0 &&
                       !wnd->KBPage.ApplyRunning() && !wnd->KBPage.FirstApplyPending();
            },
            30000);
        uitest::ProcessEvents(50);
        uitest::Click(wnd->m_pm, L"btn_Mac");
        if (auto* tab = dynamic_cast<CAnimationTabLayoutUI*>(wnd->m_pm.FindControl(L"tab_main")))
            tab->StopAnimation();
        uitest::ProcessEvents(20);
        auto* tree = dynamic_cast<CTreeViewUI*>(Pm().FindControl(L"tre_Macro_GroupDisplay"));
        if (!tree || !tree->IsVisible() || !tree->GetRootNode(GroupCount() - 1) ||
            wnd->MacroLibrary.groups.size() != static_cast<std::size_t>(GroupCount())) {
            std::fprintf(stderr, "the macro page with its library did not open\n");
            std::exit(1);
        }
    }

    CPaintManagerUI& Pm() { return wnd->m_pm; }
    CMacroPage& Page() { return wnd->MacroPage; }

    void ClickMacro(int g, int m) {
        auto* tree = dynamic_cast<CTreeViewUI*>(Pm().FindControl(L"tre_Macro_GroupDisplay"));
        CTreeNodeUI* node = tree->GetRootNode(g)->GetChildNode(m);
        tree->EnsureVisible(tree->GetItemIndex(node));
        Pm().UpdateLayout();
        const RECT r = node->GetPos();
        uitest::ClickAt(Pm(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
};

Program& TheProgram() {
    static Program* p = new Program();
    return *p;
}

// Times one action; the queued work it leaves behind counts too.
double PauseMs(const std::function<void()>& action) {
    const auto t0 = std::chrono::steady_clock::now();
    action();
    uitest::ProcessEvents(0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Every pause of a benchmark's run, for its median and its longest.
struct Pauses {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    void Report(benchmark::State& state) {
        if (ms.empty()) return;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        double sum = 0;
        for (double v : sorted) sum += v;
        state.counters["median_pause_ms"] = median;
        state.counters["max_pause_ms"] = sorted.back();
        state.counters["mean_pause_ms"] = sum / static_cast<double>(n);
        state.counters["macros"] = GroupCount() * kMacrosPerGroup;
    }
};

void BM_EditRepeatRule(benchmark::State& state) {
    Program& p = TheProgram();
    p.ClickMacro(5, 5);
    Pauses pauses;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const double ms = PauseMs([&] {
            uitest::Click(p.Pm(), flip ? L"opt_Macro_CycleUntilClick" : L"opt_Macro_CycleTimes");
        });
        pauses.Add(ms);
    }
    pauses.Report(state);
}

void BM_RenameMacro(benchmark::State& state) {
    Program& p = TheProgram();
    Pauses pauses;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.ClickMacro(3, 4);
        auto* tree = dynamic_cast<CTreeViewUI*>(p.Pm().FindControl(L"tre_Macro_GroupDisplay"));
        CTreeNodeUI* node = tree->GetRootNode(3)->GetChildNode(4);
        const RECT r = node->GetPos();
        uitest::RightClickAt(p.Pm(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        uitest::ProcessEvents(5);
        for (auto* pm : CPaintManagerUI::GetPaintManagers())
            if (pm->GetPaintWindow() == FindWindow(L"MenuWnd", nullptr))
                uitest::Click(*pm, L"marco_rename");
        uitest::ProcessEvents(5);
        p.Pm().FindControl(L"EditGrpNodeAll")->SetText(L"");
        uitest::TypeText(p.Pm(), L"EditGrpNodeAll", n % 2 ? L"Renamed" : L"Again");
        state.ResumeTiming();
        const double ms = PauseMs([&] { uitest::PressEnter(p.Pm(), L"EditGrpNodeAll"); });
        pauses.Add(ms);
        ++n;
    }
    pauses.Report(state);
}

void BM_StopRecording(benchmark::State& state) {
    Program& p = TheProgram();
    p.ClickMacro(7, 2);
    Pauses pauses;
    for (auto _ : state) {
        state.PauseTiming();
        uitest::Click(p.Pm(), L"btn_Macro_Record");
        for (int i = 0; i < 20; ++i) {
            uitest::SendNativeKey(p.wnd->GetHWND(), 0x1E + (i % 10), true);
            uitest::SendNativeKey(p.wnd->GetHWND(), 0x1E + (i % 10), false);
        }
        state.ResumeTiming();
        const double ms = PauseMs([&] { uitest::Click(p.Pm(), L"btn_Macro_Record"); });
        pauses.Add(ms);
    }
    pauses.Report(state);
}

// For comparison: one synchronous write of the same library, the part of each action above
// that a save off the UI thread takes away.
void BM_LibrarySaveAlone(benchmark::State& state) {
    Program& p = TheProgram();
    p.wnd->MacroLibrary.FlushSaves();
    Pauses pauses;
    for (auto _ : state) {
        const double ms = PauseMs([&] { p.wnd->MacroLibrary.SaveMacroConfig(); });
        pauses.Add(ms);
    }
    pauses.Report(state);
}

BENCHMARK(BM_EditRepeatRule)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameMacro)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopRecording)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySaveAlone)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    UseCompactHeap();  // the heap as the program sets it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

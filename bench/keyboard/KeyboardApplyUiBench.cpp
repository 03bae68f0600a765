// The keyboard page's apply worker in the real main window (offscreen) with the simulated
// keyboard and the real 50 ms pause after every report:
//   - the longest pause of the UI event loop while a whole profile is pushed (goal <= 16 ms),
//     and the push's time set against its pauses (goal: within 1 %);
//   - the same over Bluetooth LE: the keyboard paired through the desktop's bridge, whose
//     answers reach the window while the push runs (goal <= 16 ms);
//   - the longest pause of the UI event loop while the keyboard arrives (goal <= 16 ms), once
//     by cable (its page loaded at start) and over Bluetooth LE (the link coming up loads the
//     keyboard's configuration and profiles from their files);
//   - the longest pause of the UI event loop while a mouse arrives alone by cable (its page
//     shows, the window asks the mouse for its link and pushes its profile), and while the
//     mouse's link timer asks it (goal <= 16 ms).
// The loop's pauses are measured as the largest gap between ticks of a 2 ms timer of the
// window, less the tick itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/TalqMainWnd.h"
#include "device/CommandTable.h"
#include "device/Sleeper.h"
#include "platform/Allocator.h"
#include "platform/TextCodec.h"
#include "platform/UserFiles.h"
#include "sim/Simulator.h"
#include "toolkit/UITestDriver.h"
#include "tests/keyboard/page/KBPageProbe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr UINT kProbeTimer = 4711;
constexpr UINT kProbeMs = 2;

// Sleeps for real and adds up what the device layer asked for.
// The push itself runs from the first report (its pause begins right after it) to the end of
// the last pause.
struct CountingSleeper {
    std::atomic<long long> totalMs{0};
    Clock::time_point first, last;
    bool any = false;
    SleepFunction previous;
    CountingSleeper() {
        previous = SetDeviceSleeper([this](int ms) {
            if (!any) first = Clock::now();
            any = true;
            totalMs += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            last = Clock::now();
        });
    }
    ~CountingSleeper() { SetDeviceSleeper(previous); }
};

// The program's folder in a temporary directory, the main window made as the program makes it,
// and the largest gap between the probe timer's ticks.
class Window {
public:
    // overBle: the keyboard paired over Bluetooth LE instead of its cable; mouse: a mouse by
    // cable alone instead of the keyboard.
    explicit Window(bool overBle = false, bool mouse = false) {
        char tmpl[] = "/tmp/talq-bench-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::copy(fs::path(TALQ_SOURCE_DIR) / "res", root_ / "res", fs::copy_options::recursive);
        fs::create_directories(root_ / "res/Home/Icons");
        for (const char* f : {"Ndevice.zip", "ble.json"})
            fs::copy_file(fs::path(TALQ_BIN_DIR) / "res/Home/Icons" / f,
                          root_ / "res/Home/Icons" / f, fs::copy_options::overwrite_existing);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        userfiles::SetProgramFolderForTests(root_.string());
        setenv("TALQ_SIMULATE", mouse ? "mouse" : overBle ? "ble" : "keyboard", 1);
        fs::current_path(root_);
        CPaintManagerUI::SetInstance();
        CPaintManagerUI::SetInstancePath(Utf8ToDui(root_.string() + "/").GetData());
        CPaintManagerUI::SetResourcePath(Utf8ToDui(root_.string() + "/res/skin/dark/").GetData());
        MainWindowClassName = L"TalqConfigurator";
        ResourceFolder = L"./res/skin/dark";

        sim_ = Simulator::Install();
        if (mouse)
            mouse_ = &sim_->AddDevice(SimDeviceKind::Mouse);
        else
            keyboard_ =
                &sim_->AddDevice(overBle ? SimDeviceKind::BleKeyboard : SimDeviceKind::Keyboard);
        wnd_ = new CTalqMainWnd();
        wnd_->SetMessageObserver([this](UINT msg, WPARAM w, LPARAM) {
            if (msg != WM_TIMER || w != kProbeTimer) return;
            const auto now = Clock::now();
            if (measuring_) {
                const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
                worstMs_ = std::max(worstMs_, gap - kProbeMs);
            }
            last_ = now;
        });
        const DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_VISIBLE |
                            WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        wnd_->Create(nullptr, MainWindowClassName.GetData(), style, 0, 0, 0, 990, 690);
        uitest::WaitUntil([this] { return !wnd_->SettingsPath.IsEmpty(); }, 8000);
        if (overBle) {
            uitest::WaitUntil([this] { return wnd_->KeyboardLink().OverBle(); }, 8000);
            uitest::WaitUntil([this] { return wnd_->KBPage.ApplyRunning(); }, 8000);
        }
        // The link query's answer comes from the link's thread; the first apply follows it.
        const auto settled = [this] { return Settled(); };
        uitest::WaitUntil(settled, 30000);
        if (!mouse) wnd_->KBPage.LoadProfiles(&wnd_->MacroLibrary);
        uitest::WaitUntil(settled, 30000);
        uitest::ProcessEvents(200);
        ::SetTimer(wnd_->GetHWND(), kProbeTimer, kProbeMs);
    }
    ~Window() {
        ::KillTimer(wnd_->GetHWND(), kProbeTimer);
        if (IsWindow(wnd_->GetHWND())) DestroyWindow(wnd_->GetHWND());
        uitest::ProcessEvents(10);
        PostQuitMessage(0);
        CPaintManagerUI::MessageLoop();
        unsetenv("TALQ_SIMULATE");
        fs::current_path(fs::temp_directory_path());
        Simulator::Uninstall();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void StartMeasuring() {
        uitest::ProcessEvents(20);
        worstMs_ = 0;
        last_ = Clock::now();
        measuring_ = true;
    }
    double StopMeasuring() {
        measuring_ = false;
        return worstMs_;
    }

    // The link questions are answered and no apply or step waits.
    bool Settled() {
        return wnd_->KeyboardLinkQueriesWaiting() == 0 && wnd_->MouseLinkQueriesWaiting() == 0 &&
               !wnd_->HasPendingSteps() && !wnd_->KBPage.Loading() &&
               !wnd_->KBPage.ApplyRunning() &&
               !wnd_->MousePage.ApplyRunning() && !wnd_->MousePage.Busy();
    }

    CTalqMainWnd& Main() { return *wnd_; }
    Simulator& Sim() { return *sim_; }
    SimDevice& Keyboard() { return *keyboard_; }
    SimDevice& Mouse() { return *mouse_; }
    // The mouse's catalogue record.
    int MouseRecord() const {
        const auto& recs = wnd_->Finder.Records;
        for (size_t i = 0; i < recs.size(); ++i)
            if (recs[i].DevType == kDeviceTypeMouse) return static_cast<int>(i);
        return -1;
    }

private:
    fs::path root_;
    std::shared_ptr<Simulator> sim_;
    SimDevice* keyboard_ = nullptr;
    SimDevice* mouse_ = nullptr;
    CTalqMainWnd* wnd_ = nullptr;
    bool measuring_ = false;
    Clock::time_point last_;
    double worstMs_ = 0;
};

void FullPush(benchmark::State& state, bool overBle) {
    Window w(overBle);
    CKBPageCtrl& page = w.Main().KBPage;
    double worst = 0, overPct = 0, wallMs = 0, pushMs = 0, pausesMs = 0, reportsMs = 0;
    for (auto _ : state) {
        // A stamp the keyboard does not hold: the whole profile goes. Over Bluetooth LE the
        // page knows the keyboard's stamps from the bridge's last answers.
        const auto stale =
            static_cast<std::uint16_t>(KBPageProbe::Model(page).storedStamps[KBPageProbe::CurrentSlot(page)] ^ 0x5A5A);
        w.Keyboard().ModifyState([&](SimDeviceState& s) { s.stamps[KBPageProbe::CurrentSlot(page)] = stale; });
        if (overBle) KBPageProbe::DeviceStamps(page)[KBPageProbe::CurrentSlot(page)] = stale;
        w.Sim().ClearLog();
        CountingSleeper sleeper;
        w.StartMeasuring();
        const auto start = Clock::now();
        page.StartApplyThread(1);
        while (page.ApplyRunning()) uitest::ProcessEvents(1);
        wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        worst = std::max(worst, w.StopMeasuring());
        pausesMs = static_cast<double>(sleeper.totalMs.load());
        reportsMs = static_cast<double>(w.Sim().SentCount()) * kReportPauseMs;
        pushMs = std::chrono::duration<double, std::milli>(sleeper.last - sleeper.first).count();
        overPct = 100.0 * (pushMs - reportsMs) / reportsMs;
    }
    state.counters["ui_pause_max_ms"] = worst;
    state.counters["push_ms"] = pushMs;
    // From the start request to the last control update on the UI thread.
    state.counters["start_to_done_ms"] = wallMs;
    state.counters["reports_x_50ms"] = reportsMs;
    state.counters["pauses_ms"] = pausesMs;
    state.counters["over_pct"] = overPct;
}

void BM_FullPushThroughThePage(benchmark::State& state) {
    FullPush(state, false);
}

void BM_FullPushOverBluetooth(benchmark::State& state) {
    FullPush(state, true);
}

void BM_IdleAndOverlay(benchmark::State& state) {
    Window w;
    double idle = 0, overlay = 0;
    for (auto _ : state) {
        w.StartMeasuring();
        uitest::ProcessEvents(1000);
        idle = std::max(idle, w.StopMeasuring());
        w.StartMeasuring();
        w.Main().KBPage.ShowApplyProgress(1, 1);
        uitest::ProcessEvents(500);
        w.Main().KBPage.ShowApplyProgress(1, 0);
        uitest::ProcessEvents(500);
        overlay = std::max(overlay, w.StopMeasuring());
    }
    state.counters["idle_max_ms"] = idle;
    state.counters["overlay_max_ms"] = overlay;
}

void BM_KeyboardArrival(benchmark::State& state) {
    Window w;
    double worst = 0;
    for (auto _ : state) {
        w.Sim().Unplug(w.Keyboard());
        uitest::WaitUntil([&] { return w.Main().Finder.Records[0].Connected == 0; }, 8000);
        uitest::ProcessEvents(1500);
        w.StartMeasuring();
        w.Sim().Plug(w.Keyboard());
        uitest::WaitUntil([&] { return w.Main().Finder.Records[0].Connected == 1; }, 8000);
        // The window's pause after an arrival, then the keyboard's page and its load.
        uitest::ProcessEvents(2500);
        worst = std::max(worst, w.StopMeasuring());
    }
    state.counters["ui_pause_max_ms"] = worst;
}

// Each round's longest UI pause, as the median and the longest of the rounds.
void ReportPauses(benchmark::State& state, std::vector<double> worst) {
    std::sort(worst.begin(), worst.end());
    state.counters["ui_pause_median_ms"] = worst.empty() ? 0 : worst[worst.size() / 2];
    state.counters["ui_pause_max_ms"] = worst.empty() ? 0 : worst.back();
}

// The keyboard comes over Bluetooth LE: its link coming up makes the page load the keyboard's
// configuration and profiles from their files, then the first apply follows. (A keyboard on its
// cable has its page loaded at start; its arrival loads nothing.) Each round's longest pause
// from the keyboard's return to the end of the first apply; the median and the longest.
void BM_KeyboardArrivalOverBluetooth(benchmark::State& state) {
    Window w(true);
    w.Main().BleRetryMs = 300;
    std::vector<double> worst;
    for (auto _ : state) {
        w.Sim().Unplug(w.Keyboard());
        uitest::WaitUntil([&] { return !w.Main().KeyboardLink().OverBle(); }, 8000);
        uitest::WaitUntil([&] { return !w.Main().KBPage.ApplyRunning(); }, 30000);
        uitest::ProcessEvents(1000);
        w.StartMeasuring();
        w.Sim().Plug(w.Keyboard());
        uitest::WaitUntil(
            [&] { return w.Main().KeyboardLink().OverBle() && w.Main().DeviceLinked != 0; }, 8000);
        uitest::WaitUntil([&] { return w.Main().KBPage.ApplyRunning(); }, 2000);
        uitest::WaitUntil([&] { return !w.Main().KBPage.ApplyRunning(); }, 30000);
        uitest::ProcessEvents(200);
        worst.push_back(w.StopMeasuring());
    }
    ReportPauses(state, std::move(worst));
}


// A mouse alone comes back by cable while its page shows: the window's pause after an arrival,
// the mouse's link question and the first apply that a linked mouse gets. Each round's longest
// pause from the plug to the apply's end; the median and the longest.
void BM_MouseArrival(benchmark::State& state) {
    Window w(false, true);
    const int record = w.MouseRecord();
    auto& recs = w.Main().Finder.Records;
    std::vector<double> worst;
    for (auto _ : state) {
        w.Sim().Unplug(w.Mouse());
        uitest::WaitUntil([&] { return recs[record].Connected == 0 && w.Main().MouseLinked == 0; },
                          8000);
        uitest::WaitUntil([&] { return w.Settled(); }, 30000);
        uitest::ProcessEvents(1000);
        w.StartMeasuring();
        w.Sim().Plug(w.Mouse());
        uitest::WaitUntil([&] { return recs[record].Connected == 1; }, 8000);
        uitest::WaitUntil([&] { return w.Main().MouseLinked == 1; }, 8000);
        uitest::WaitUntil([&] { return w.Settled(); }, 30000);
        uitest::ProcessEvents(200);
        worst.push_back(w.StopMeasuring());
    }
    ReportPauses(state, std::move(worst));
}

// The mouse's link timer fires: the window asks the linked mouse for its link and battery.
void BM_MouseLinkTimer(benchmark::State& state) {
    Window w(false, true);
    std::vector<double> worst;
    for (auto _ : state) {
        uitest::WaitUntil([&] { return w.Settled(); }, 30000);
        const std::size_t before = w.Sim().Log().size();
        w.StartMeasuring();
        ::PostMessage(w.Main().GetHWND(), WM_TIMER, kMouseLinkTimer, 0);
        // The question's report and answer reach the simulator's log, and the answer is taken.
        uitest::WaitUntil([&] { return w.Sim().Log().size() > before; }, 8000);
        uitest::WaitUntil([&] { return w.Settled(); }, 30000);
        uitest::ProcessEvents(100);
        worst.push_back(w.StopMeasuring());
    }
    ReportPauses(state, std::move(worst));
}

}  // namespace

BENCHMARK(BM_FullPushThroughThePage)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullPushOverBluetooth)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleAndOverlay)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyboardArrival)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyboardArrivalOverBluetooth)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MouseArrival)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MouseLinkTimer)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    UseCompactHeap();  // the heap as the program sets it
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
